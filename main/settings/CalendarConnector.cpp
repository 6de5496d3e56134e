#include "CalendarConnector.h"

#include <QLibrary>

#include "CalendarSync.h"
#include "Folders.h"
#include "IniFile.h"
#include "LmError.h"
#include "TimeUtils.h"
#include "TypedText.h"

namespace settingsdlg {

TAgGoogleLib::TAgGoogleLib() = default;

TAgGoogleLib::~TAgGoogleLib() {
  if (m_lib && m_lib->isLoaded()) m_lib->unload();
}

QString TAgGoogleLib::FileName() { return settings::programFolder() + QStringLiteral("/libLMAgGoogle.so"); }

void TAgGoogleLib::Load() {
  if (Loaded()) return;
  auto lib = std::make_unique<QLibrary>(FileName());
  if (!lib->load()) throw lm::Error(QStringLiteral("Impossibile aprire libLMAgGoogle.so"));
  m_lib = std::move(lib);
}

bool TAgGoogleLib::Loaded() const { return m_lib && m_lib->isLoaded(); }

bool TAgGoogleLib::Call(const char* entry) {
  Load();
  auto f = reinterpret_cast<void (*)()>(m_lib->resolve(entry));
  if (!f) return false;
  f();
  return true;
}

bool TAgGoogleLib::Call(const char* entry, const QString& text) {
  Load();
  auto f = reinterpret_cast<void (*)(const char16_t*)>(m_lib->resolve(entry));
  if (!f) return false;
  const std::u16string s = text.toStdU16String();
  f(s.c_str());
  return true;
}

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
  if (v.date() < nowUtc.date().addYears(-1)) v = nowUtc.addDays(-7);
  s.utc = v;
  return s;
}

void WriteSyncStart(settings::IniFile& ini, const QDateTime& local) {
  agenda::WriteLastSync2(ini, LocalToUTC(local));
  ini.WriteString(QStringLiteral("LoginGoogle"), QStringLiteral("ForceDate"), QStringLiteral("1"));
}

}  // namespace settingsdlg
