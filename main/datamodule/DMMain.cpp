/*
 * Prepares and tears down the process-wide state that other code reads through plain globals.
 * UnitStartup registers the message identifiers, creates the locks, lists the module libraries,
 * sets the switches and makes the user data folder; UnitShutdown destroys the locks and the
 * library list again. Start-up records library paths without loading anything, and DelayLoadEntry
 * later finds a record, loads its file on demand and resolves the function. UnitStartup therefore
 * has to run before a lock is taken or an entry is requested. The other functions read and write
 * setup.ini and build lock identifiers.
 */
#include "DMMain.h"
#include "WriteConflict.h"
#include "LogFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

#include "Folders.h"
#include "LmError.h"
#include "IniFile.h"
#include "LMCommon.h"
#include "Session.h"
#include "UserDataFolder.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

// Zero until UnitStartup stores the registered values; UnitShutdown leaves them as they are.
quint16 MsgHttpLocaleServiziId = 0;
quint16 MsgAgRefreshRestId = 0;
quint16 MsgCercaAppuntPazienteId = 0;
quint16 MsgSelectAgendaId = 0;
quint16 MsgCercaPazienteNomId = 0;
quint16 MsgDatiPazienteId = 0;
quint16 MsgDatiLabPazienteId = 0;
quint16 MsgElencoPrescrId = 0;
quint16 MsgElencoPrescrPazId = 0;
quint16 MsgAcqDenoptixId = 0;
quint16 MsgNuovoPazienteDaAgendaId = 0;
quint16 MsgNuovaPrestazioneDaAgendaId = 0;
quint16 MsgEmailDaAgendaId = 0;
quint16 MsgListaPazId = 0;
quint16 MsgListaAgId = 0;

// Null except between UnitStartup and UnitShutdown, so code that locks one must run inside that
// span.
QRecursiveMutex* CloudCallLock = nullptr;
QRecursiveMutex* DocumentUploadLock = nullptr;
QRecursiveMutex* HomonymSearchLock = nullptr;

bool AcqCollegaSubito = true;
bool AcqSaveToJpeg = true;
bool AcqImportInCorso = false;
double AcqDpiDefault = -1;
bool FatturazioneNoAnno = false;
bool WindowsNT5 = true;

namespace {

// A plain bool without synchronisation, so start-up and shutdown belong on the same thread.
bool g_started = false;

quint16 reg(const char* name) { return quint16(ipc::RegisterWindowMessage(QString::fromLatin1(name))); }

}  // namespace

// Defined here because the header just forward-declares QLibrary, and unique_ptr needs the
// complete type to delete it. The unload is explicit since destroying a QLibrary object leaves the
// library loaded.
TDelayLoadLibrary::~TDelayLoadLibrary() {
  if (library && library->isLoaded()) library->unload();
}

std::vector<std::unique_ptr<TDelayLoadLibrary>>& DelayLoadLibraries() {
  static std::vector<std::unique_ptr<TDelayLoadLibrary>> list;
  return list;
}

TDelayLoadLibrary* DelayLoadLibrary(const QString& fileName) {
  // Compares the last path component alone and ignores case, so "liblmortod.so" finds the record
  // of libLMOrtod.so whatever the program folder is.
  for (auto& l : DelayLoadLibraries())
    if (QFileInfo(l->path).fileName().compare(fileName, Qt::CaseInsensitive) == 0) return l.get();
  return nullptr;
}

void* DelayLoadEntry(const QString& fileName, const char* entry) {
  TDelayLoadLibrary* t = DelayLoadLibrary(fileName);
  if (!t) throw lm::Error(QStringLiteral("Libreria %1 non prevista").arg(fileName));
  if (!t->library || !t->library->isLoaded()) {
    // A library that is not installed is said so plainly, without the loader's own text.
    if (!QFileInfo::exists(t->path))
      throw lm::Error(QStringLiteral("Modulo non installato: il file %1 non si trova nella cartella del programma.")
                          .arg(QFileInfo(t->path).fileName()));
    auto lib = std::make_unique<QLibrary>(t->path);
    if (!lib->load()) throw lm::Error(QStringLiteral("Impossibile caricare %1: %2").arg(t->path, lib->errorString()));
    // Stored only after a successful load, so a failed attempt leaves the record empty and the
    // next call starts over.
    t->library = std::move(lib);
  }
  void* fn = reinterpret_cast<void*>(t->library->resolve(entry));
  // The library stays loaded when an entry is missing, so a later call for another entry goes
  // straight to resolve.
  if (!fn)
    throw lm::Error(QStringLiteral("Funzione %1 non trovata in %2: %3")
                        .arg(QString::fromLatin1(entry), t->path, t->library->errorString()));
  return fn;
}

QString GetWindowsUserName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
    return QString::fromLocal8Bit(pw->pw_name).left(255);
  const QString env = qEnvironmentVariable("USER");
  return env.isEmpty() ? QStringLiteral("Unknown") : env.left(255);
}

QString GetComputerNameText() { return ComputerName(); }

QString MakeLockIdentifier(const QString& workstationCode, const QString& user, const QString& computer) {
  // IDENTIFIER is VARCHAR(100): the code and the computer are kept whole, the user yields.
  const QString c = computer.left(40);
  // The user gets what remains of 100 after the code, the '@' and the computer. With the code "12"
  // and a 40-character computer that is 100 - 1 - 40 - 2 = 57, and 2 + 57 + 1 + 40 makes exactly
  // 100. The count is not negative as long as the code has at most 59 characters.
  return workstationCode + user.left(100 - 1 - c.size() - workstationCode.size()) + '@' + c;
}

QString MakeLockIdentifier(const QString& workstationCode) {
  return MakeLockIdentifier(workstationCode, GetWindowsUserName(), GetComputerNameText());
}

int ReadSetupInt(const QString& section, const QString& key, int def, settings::IniFile* ini) {
  if (ini) return ini->ReadInteger(section, key, def);
  settings::IniFile own(GetUserDataFolder() + QStringLiteral("/setup.ini"));
  return own.ReadInteger(section, key, def);
}

void WriteSetupInt(const QString& section, const QString& key, int value, settings::IniFile* ini) {
  if (ini) {
    ini->WriteInteger(section, key, value);
    return;
  }
  QDir().mkpath(GetUserDataFolder());
  settings::IniFile own(GetUserDataFolder() + QStringLiteral("/setup.ini"));
  own.WriteInteger(section, key, value);
}

void UnitStartup() {
  if (g_started) return;
  g_started = true;
  // 1. the list of delay-loaded libraries exists from here (filled in step 6.1)
  DelayLoadLibraries().clear();

  // 2. toolbar captions (ToolbarLabelsOn): on unless the key says otherwise
  ReadToolbarLabelsSetting();

  // 3. connection unit; the engine's text of a write another workstation got to
  // first goes to the message log (the user reads it in Italian)
  ds::SetWriteConflictLog([](const QString& line) { WriteLogLine(line, QStringLiteral("messaggi")); });
  MsgHttpLocaleServiziId = reg("MSGHttpLocaleServizi");

  // 5. cloud link unit
  CloudCallLock = new QRecursiveMutex;
  DocumentUploadLock = new QRecursiveMutex;
  MsgAgRefreshRestId = reg("MsgAgRefreshRest");

  // 6. data module unit
  const QString bin = settings::programFolder() + '/';
  struct Table {
    const char* file;
    QStringList entries;
  };
  const Table tables[] = {{"libLMModule.so", {"ShowModule", "ShowModuleElenco"}},
                          {"libLMOrtod.so", {"ShowOrtod"}},
                          {"libLMPerio.so", {"ShowPerioFrm", "ShowPerioFrm"}},
                          {"libLMImplant.so", {"ShowImplantFrm"}}};
  // Missing files go unnoticed here; they surface in DelayLoadEntry when an entry is first
  // requested.
  for (const Table& t : tables) {
    auto lib = std::make_unique<TDelayLoadLibrary>();
    lib->path = bin + QLatin1String(t.file);
    lib->entries = t.entries;
    DelayLoadLibraries().push_back(std::move(lib));
  }
  MsgCercaAppuntPazienteId = reg("CERCAAPPUNTPAZIENTE");
  MsgSelectAgendaId = reg("SELECTAGENDA");
  MsgCercaPazienteNomId = reg("CERCAPAZIENTENOM");
  MsgDatiPazienteId = reg("DATIPAZIENTE");
  MsgDatiLabPazienteId = reg("DATILABPAZIENTE");
  MsgElencoPrescrId = reg("MsgElencoPrescr");
  MsgElencoPrescrPazId = reg("MsgElencoPrescrPaz");
  MsgAcqDenoptixId = reg("WM_ACQ_DENOPTIX");
  MsgNuovoPazienteDaAgendaId = reg("NUOVOPAZIENTEDAAGENDA");
  MsgNuovaPrestazioneDaAgendaId = reg("NUOVOPPRESTAZIONEDAAGENDA");
  MsgEmailDaAgendaId = reg("EMAILDAAGENDA");
  MsgListaPazId = reg("MsgListaPaz");
  MsgListaAgId = reg("MsgListaAg");

  // Assigned again although the definitions hold the same values, so a start after a shutdown does
  // not inherit changes from the previous run.
  AcqCollegaSubito = true;
  FatturazioneNoAnno = false;
  AcqSaveToJpeg = true;
  AcqImportInCorso = false;

  CacheUserDataFolder();
  QDir().mkpath(GetUserDataFolder());  // a failure is reported by the first writer

  HomonymSearchLock = new QRecursiveMutex;
}

void UnitShutdown() {
  if (!g_started) return;
  g_started = false;
  // Deleting a locked mutex is undefined behaviour, so threads that use these locks must have
  // finished by now. Nulling each pointer keeps a deleted address from staying behind.
  delete HomonymSearchLock;
  HomonymSearchLock = nullptr;
  ForgetUserDataFolder();
  delete DocumentUploadLock;
  DocumentUploadLock = nullptr;
  delete CloudCallLock;
  CloudCallLock = nullptr;
  // Destroying the records unloads their libraries, so function pointers obtained from
  // DelayLoadEntry must not be called after this.
  DelayLoadLibraries().clear();
}
