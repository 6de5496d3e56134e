#pragma once
// The calendar and contacts connector library (libLMAgGoogle.so beside the
// program) as the settings dialog drives it, and the start of the next calendar
// synchronisation kept in the agenda configuration ([LoginGoogle] LastSync2, UTC).
#include <QDateTime>
#include <QString>
#include <memory>

#include "AgGoogleLib.h"

namespace settings {
class IniFile;
}

namespace settingsdlg {

// The connector library's one loader (main/foundation).
using ::TAgGoogleLib;

struct TSyncStart {
  QDateTime utc;        // start of the next synchronisation
  bool first = false;   // no LastSync2 yet
  QString Label() const;  // "Prossima/Prima sincronizzazione: dal " + local date-time
};
// From [LoginGoogle] LastSync2: a malformed text gives now; one older than a
// year before today gives now minus 7 days; none gives now minus 7 days (first).
TSyncStart SyncStart(const settings::IniFile& ini, const QDateTime& nowUtc);
// Writes a chosen local start as UTC into LastSync2 and sets ForceDate "1".
void WriteSyncStart(settings::IniFile& ini, const QDateTime& local);
// The date-time text of LastSync2 ("dd/MM/yyyy hh:mm:ss").
QString SyncDateText(const QDateTime& dt);

}  // namespace settingsdlg
