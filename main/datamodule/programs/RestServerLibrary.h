#pragma once
// TRestServerLibrary: the local data server of the tablets (libLmRestSvr.so
// beside the program), loaded on first use and kept until the program ends or
// the general settings let it go. A failed load is told once and not tried
// again until then. Made once by the data module as its child; Of(dm) finds it.
#include <QObject>
#include <memory>

class TDMClt;
namespace loader {
class OnDemandLibrary;
}

class TRestServerLibrary : public QObject {
  Q_OBJECT
public:
  explicit TRestServerLibrary(QObject& owner);
  ~TRestServerLibrary() override;
  // The one of that owner, made on first use as its child.
  static TRestServerLibrary& Of(QObject& owner);
  // The data module's (DMCltProgramsContext.cpp).
  static TRestServerLibrary& Of(TDMClt& dm);

  // 1 when loaded, -1 when it cannot be ("Impossibile caricare LmRestSvr.dll)" shown once).
  int LoadRestServerLibrary();
  // An entry of the loaded library; nullptr when not loaded or missing.
  void* Entry(const char* name);
  // Stops the server, unloads the library and clears the handle: the next use loads it again.
  void Unload();

  // The entries, typed (texts go as UTF-16). Each is skipped (false) when the
  // library is not loaded or lacks it; none loads the library.
  bool StartServer();
  bool StartServerImmagini(int code, const QString& db, const QString& host, const QString& fullName,
                           const QString& badge, int folder, int image);
  bool StartServerAnamnesi(int code, const QString& db, const QString& host, const QString& fullName,
                           const QString& badge, const QString& sex, const QString& firstName);
  bool StartServerDoc(int code, const QString& db, const QString& host, const QString& fullName, const QString& badge,
                      const QString& documents);
  bool CancellaDati(const QString& badge);
  bool Loaded() const { return m_handle > 0; }

private:
  std::unique_ptr<loader::OnDemandLibrary> m_lib;
  int m_handle = 0;  // 0 before the first load, 1 loaded, -1 after a failed load
};
