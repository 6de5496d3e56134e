#pragma once
// TProgramsContext: what the commands starting the suite's other programs and the
// outside programs read and ask of the data module. The data module implements it
// (DMCltProgramsContext.cpp) and hands it to the gateway it makes, so this folder
// never includes the facade's headers.
#include <QString>
#include <functional>

class QAction;
class QObject;
class TRecOp;

class TProgramsContext {
public:
  virtual ~TProgramsContext() = default;
  // A command by name; an unknown name throws (the facade's list of commands).
  virtual QAction* Action(const QString& name) = 0;
  // What the command runs when triggered.
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  // The current patient, 0 when none.
  virtual int CurId() = 0;
  // A patient or folder is being loaded.
  virtual bool LoadingData() = 0;
  // A column of the patient's row (IBAn) or of the current folder (IBCart), trimmed;
  // empty when the row is closed or has no such column.
  virtual QString PatientText(const char* column) = 0;
  virtual QString FolderText(const char* column) = 0;
  // The logged operator's rights; operators are in use (OPAv).
  virtual const TRecOp& RecOpState() = 0;
  virtual bool OPAv() = 0;
  // Asks for a log-in when nobody is logged; false when none followed.
  virtual bool IsOpLoggedIn() = 0;
  // The operator's right to a section, refused aloud.
  virtual bool CanOpenSection(int section) = 0;
  // The main window's handle, as the other programs answer it (0 none).
  virtual quint64 MainWindowHandle() = 0;
  // The main window, handed to a library beside the program.
  virtual QObject* MainForm() = 0;
  // The first listed data file made current (the summaries read it).
  virtual void MakeFirstFileCurrent() = 0;
  // The patient closed, then every data file's connection (the file check works on them).
  virtual void ClosePatient() = 0;
  virtual void CloseDataFiles() = 0;
  // The reminders' timer stopped for good (the updater replaces the program).
  virtual void StopReminderTimer() = 0;
  // The reports of the open windows read again (a library may have changed them).
  virtual void RefreshReports() = 0;
};
