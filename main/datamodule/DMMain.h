#pragma once
// Process-wide values of the main program, prepared by the unit start-up before
// any window exists and shared by every later part through plain globals: the
// registered message identifiers, the delay-load tables of the module
// libraries, the in-process locks, a few switches, the per-user data folder
// and the identity of this program in the patient lock table.
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "UserDataFolder.h"  // GetUserDataFolder, shared with the programs of their own
#include "patient/LockIdentity.h"  // LockIdentifier, this program's identity in the patient lock table

class QLibrary;
namespace settings {
class IniFile;
}

// Private messages of the main window used by the start-up.
constexpr unsigned MsgAvvioCompletato = 1147;

// Registered message identifiers (16-bit, as the window messages carry them).
extern quint16 MsgHttpLocaleServiziId;
extern quint16 MsgAgRefreshRestId;
extern quint16 MsgCercaAppuntPazienteId;
extern quint16 MsgSelectAgendaId;
extern quint16 MsgCercaPazienteNomId;
extern quint16 MsgDatiPazienteId;
extern quint16 MsgDatiLabPazienteId;
extern quint16 MsgElencoPrescrId;
extern quint16 MsgElencoPrescrPazId;
extern quint16 MsgAcqDenoptixId;
extern quint16 MsgNuovoPazienteDaAgendaId;
extern quint16 MsgNuovaPrestazioneDaAgendaId;
extern quint16 MsgEmailDaAgendaId;
extern quint16 MsgListaPazId;
extern quint16 MsgListaAgId;

// Taken on the main thread before the thread that needs them starts and
// released by its end handler, also on the main thread (re-entrant there).
extern QRecursiveMutex* CloudCallLock;
extern QRecursiveMutex* DocumentUploadLock;
extern QRecursiveMutex* HomonymSearchLock;

extern bool AcqCollegaSubito;
extern bool AcqSaveToJpeg;
extern bool AcqImportInCorso;
// Resolution given to pictures received from acquisition programs; -1 keeps the picture's own.
extern double AcqDpiDefault;
extern bool FatturazioneNoAnno;
extern bool WindowsNT5;

// A module library bound through a delay-load table: nothing is loaded until
// the first call of one of its entries.
struct TDelayLoadLibrary {
  QString path;           // program folder + file name
  QStringList entries;    // in table order
  std::unique_ptr<QLibrary> library;  // loaded on first call; none at start
  ~TDelayLoadLibrary();
};
std::vector<std::unique_ptr<TDelayLoadLibrary>>& DelayLoadLibraries();
// The table of a library by file name ("libLMOrtod.so"); nullptr when none.
TDelayLoadLibrary* DelayLoadLibrary(const QString& fileName);
// An entry of a delay-loaded library: the first call of any entry loads the library
// (kept to the end). A library or entry that cannot be had raises an error naming
// it with the system's reason; the library stays unloaded and the next call tries again.
void* DelayLoadEntry(const QString& fileName, const char* entry);

// The login name of the user running the program; "Unknown" when it cannot be read.
QString GetWindowsUserName();
// The computer's name as the workstation table (POSTAZIONI.NETBIOSNAME) knows it.
QString GetComputerNameText();
// The lock identity from the workstation code and the user and computer names,
// at most 100 characters: unique per workstation even when two computers miss
// from POSTAZIONI and the same user works on both.
QString MakeLockIdentifier(const QString& workstationCode);
QString MakeLockIdentifier(const QString& workstationCode, const QString& user, const QString& computer);

// Integer access to setup.ini in the per-user data folder; a given ini file is
// used instead and stays the caller's.
int ReadSetupInt(const QString& section, const QString& key, int def, settings::IniFile* ini = nullptr);
void WriteSetupInt(const QString& section, const QString& key, int value, settings::IniFile* ini = nullptr);

// The unit start-up in the program's fixed order, then its reverse at the end.
// Both are idempotent; tests call them around a data module.
void UnitStartup();
void UnitShutdown();
