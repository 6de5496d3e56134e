/*
 * Reads and writes the last synchronisation time in the settings document, telling a missing entry
 * from one that cannot be parsed.
 */
#include "CalendarSync.h"

#include <QTimeZone>

#include "TypedText.h"

namespace agenda {

namespace {
const QString kSection = QStringLiteral("LoginGoogle");
const QString kKey = QStringLiteral("LastSync2");
}  // namespace

QString SyncDateText(const QDateTime& dt) { return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

LastSyncState ReadLastSync2(const settings::IniFile& ini, QDateTime& utc) {
  if (!ini.ValueExists(kSection, kKey)) return LastSyncState::Absent;
  QDateTime v = settings::parseDateTime(ini.ReadString(kSection, kKey));
  if (!v.isValid()) return LastSyncState::Unreadable;
  // The parsed date and time are labelled UTC without conversion; a local interpretation would
  // shift them by the computer's offset.
  utc = QDateTime(v.date(), v.time(), QTimeZone::utc());
  return LastSyncState::Read;
}

void WriteLastSync2(settings::IniFile& ini, const QDateTime& utc) {
  ini.WriteString(kSection, kKey, SyncDateText(utc.toUTC()));
}

}  // namespace agenda
