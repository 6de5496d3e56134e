#pragma once
// The calendar and contacts connector library (libLMAgGoogle.so beside the
// program) as the settings dialog drives it, and the start of the next calendar
// synchronisation kept in the agenda configuration ([LoginGoogle] LastSync2, UTC).
#include <QDateTime>
#include <QString>
#include <memory>

class QLibrary;
namespace settings {
class IniFile;
}

namespace settingsdlg {

// Loaded on first use from the program's folder and kept until destroyed; each
// entry is looked up by name on every call and a missing one is skipped.
class TAgGoogleLib {
public:
  TAgGoogleLib();
  ~TAgGoogleLib();  // unloads
  static QString FileName();  // programFolder()/libLMAgGoogle.so
  // Throws lm::Error "Impossibile aprire libLMAgGoogle.so" when it cannot be loaded.
  void Load();
  bool Loaded() const;
  // void entry(): false when the entry is missing.
  bool Call(const char* entry);
  // void entry(const char16_t* text): the text as zero-terminated UTF-16.
  bool Call(const char* entry, const QString& text);

private:
  std::unique_ptr<QLibrary> m_lib;
};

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
