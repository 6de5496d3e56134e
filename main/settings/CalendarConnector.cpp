/*
 * Works out where the next calendar synchronisation starts and stores a start chosen by the user.
 * Times are UTC in the settings and in TSyncStart, and local only in the label and in the argument
 * of WriteSyncStart.
 */
#include "CalendarConnector.h"


#include "CalendarSync.h"
#include "Folders.h"
#include "IniFile.h"
#include "LmError.h"
#include "TimeUtils.h"
#include "TypedText.h"

namespace settingsdlg {

QString SyncDateText(const QDateTime& dt) { return agenda::SyncDateText(dt); }

QString TSyncStart::Label() const {
  return (first ? QStringLiteral("Prima sincronizzazione: dal ") : QStringLiteral("Prossima sincronizzazione: dal ")) +
         SyncDateText(UTCToLocal(utc));
}

TSyncStart SyncStart(const settings::IniFile& ini, const QDateTime& nowUtc) {
  TSyncStart s;
  QDateTime v;
  const agenda::LastSyncState state = agenda::ReadLastSync2(ini, v);
  if (state == agenda::LastSyncState::Absent) {
    s.first = true;
    s.utc = nowUtc.addDays(-7);
    return s;
  }
  if (state == agenda::LastSyncState::Unreadable) v = nowUtc;
  // Only dates are compared: with now on 10/05/2024, a stored 09/05/2023 gives 03/05/2024, while
  // any hour of 10/05/2023 is kept.
  if (v.date() < nowUtc.date().addYears(-1)) v = nowUtc.addDays(-7);
  s.utc = v;
  return s;
}

void WriteSyncStart(settings::IniFile& ini, const QDateTime& local) {
  agenda::WriteLastSync2(ini, LocalToUTC(local));
  ini.WriteString(QStringLiteral("LoginGoogle"), QStringLiteral("ForceDate"), QStringLiteral("1"));
}

}  // namespace settingsdlg
