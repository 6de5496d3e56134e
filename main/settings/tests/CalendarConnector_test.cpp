// The calendar connector without a window: the start of the next
// synchronisation and the connector library.
#include <gtest/gtest.h>

#include "CalendarConnector.h"
#include "Folders.h"
#include "IniFile.h"
#include "LmError.h"
#include "TestSupport.h"
#include "TimeUtils.h"

using namespace settingsdlg;

// Checks how SyncStart picks the next start from LastSync2 and a fixed now, and how TAgGoogleLib
// reports a library it cannot open. With now at 12/12/2026 10:00 UTC, a missing or too old value
// gives 05/12/2026 10:00, while an unreadable one gives now itself. Both tests use in-memory
// settings or an empty temporary folder, so no window or database is needed.
TEST(CalendarConnector, StartOfTheNextSynchronisation) {
  const QDateTime now(QDate(2026, 12, 12), QTime(10, 0), QTimeZone::utc());
  const struct {
    const char* stored;  // nullptr: no LastSync2
    QDateTime start;
    bool first;
  } cases[] = {
      {nullptr, now.addDays(-7), true},
      {"01/12/2026 08:15:00", QDateTime(QDate(2026, 12, 1), QTime(8, 15), QTimeZone::utc()), false},
      {"2026-03-05T09:30:00", QDateTime(QDate(2026, 3, 5), QTime(9, 30), QTimeZone::utc()), false},
      {"31/12/2024 10:00:00", now.addDays(-7), false},  // more than a year old
      {"ieri", now, false},                             // malformed
  };
  for (const auto& c : cases) {
    settings::IniFile ini;
    if (c.stored) ini.WriteString("LoginGoogle", "LastSync2", c.stored);
    const TSyncStart s = SyncStart(ini, now);
    EXPECT_EQ(s.utc, c.start) << (c.stored ? c.stored : "none");
    EXPECT_EQ(s.first, c.first);
    EXPECT_TRUE(s.Label().startsWith(c.first ? "Prima sincronizzazione: dal " : "Prossima sincronizzazione: dal "));
  }
  settings::IniFile ini;
  const QDateTime local(QDate(2026, 11, 20), QTime(7, 0));
  // This ini has no LastSync2, so without the forced date SyncStart would answer now minus seven
  // days. The date goes in as local time and comes back as UTC.
  WriteSyncStart(ini, local);
  EXPECT_EQ(ini.ReadString("LoginGoogle", "ForceDate"), "1");
  EXPECT_EQ(SyncStart(ini, now).utc, LocalToUTC(local));
}

TEST(CalendarConnector, MissingConnectorLibraryIsReportedAndNothingRuns) {
  lmtest::TempDir dir;
  settings::setProgramFolder(dir.path());
  TAgGoogleLib lib;
  try {
    lib.Call("GetAuth");
    ADD_FAILURE() << "no error";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Impossibile aprire libLMAgGoogle.so");
  }
  EXPECT_FALSE(lib.Loaded());
  // The program folder outlives this test, so it is reset before the temporary folder goes.
  settings::setProgramFolder(QString());
}
