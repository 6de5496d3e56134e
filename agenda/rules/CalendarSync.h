#pragma once
// The start of the last completed calendar synchronisation, kept in the agenda
// settings document as [LoginGoogle] LastSync2 (UTC, "dd/MM/yyyy hh:mm:ss"): one
// reader and one writer for the settings page and the synchronisation engine.
#include <QDateTime>
#include <QString>

#include "IniFile.h"

namespace agenda {

enum class LastSyncState { Absent, Unreadable, Read };
// utc gets the stored instant when Read; untouched otherwise.
LastSyncState ReadLastSync2(const settings::IniFile& ini, QDateTime& utc);
void WriteLastSync2(settings::IniFile& ini, const QDateTime& utc);
// The text LastSync2 is written in.
QString SyncDateText(const QDateTime& dt);

}  // namespace agenda
