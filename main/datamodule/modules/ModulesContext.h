#pragma once
// TModulesContext: what the chart libraries' side of the main program reads and asks of
// the data module it sits under. The data module implements it (DMCltModulesContext.cpp),
// so this folder never includes the facade's headers. Commands are named as the data
// module names them ("ActionCartellaOrtod" ...); an unknown name throws there.
#include <QString>
#include <functional>

#include "DocumentWindows.h"

class QAction;
class QObject;
class QWidget;
class TRecOp;
namespace db {
class Database;
}  // namespace db
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

class TModulesContext {
public:
  virtual ~TModulesContext() = default;

  // The data module as an object: the gateway's parent, the receiver of its connections.
  virtual QObject& Owner() = 0;

  // --- the loaded patient, his folder and data files
  virtual int CurId() const = 0;                 // the loaded patient, 0 when none
  virtual int CurIdFile() const = 0;             // the current data file's index
  virtual db::Database* PatientFile(int index) = 0;  // a data file, nullptr outside the list
  // The data files' list as the prescriptions library takes it (the data module's listDB).
  virtual void* PatientFileList() = 0;
  virtual void MakeFirstFileCurrent() = 0;
  virtual ds::SqlDataSet* Folder() = 0;          // IBCart: the patient's folders
  virtual ds::SqlDataSet* ChartRows() = 0;       // IBClin
  virtual ds::SqlDataSet* ChartSymbols() = 0;    // IBSClin
  virtual ds::SqlDataSet* Images() = 0;          // IBImmagini
  virtual bool LoadingData() const = 0;          // a patient or folder is being loaded
  virtual void Timer1Timer() = 0;                // the deferred folder reload
  virtual void MostraWidegt() = 0;               // the patient's side panels shown again
  // Set while a folder is switched from the accounts window (isChangeFromContab).
  virtual bool& ChangeFromAccounts() = 0;

  // --- the configuration database and its settings rows
  virtual db::Database* ConfigurationDatabase() = 0;
  virtual ds::SqlDataSet* ChartSettings() = 0;   // IBIMP_CLIN
  virtual ds::SqlDataSet* ModuleDefaults() = 0;  // IBModuliDef: LISTINODEF, a row per module
  virtual ds::SqlDataSet* Operators() = 0;       // IBDSOperatori
  virtual ds::SqlDataSet* ChartOperators() = 0;  // IBDSOperatoriClin
  virtual QString& DefaultBackground() = 0;      // defSfondo
  virtual void ScegliSfondo(const QString& name, int module) = 0;

  // --- the operator and the practice
  virtual bool OPAv() const = 0;                 // operators are in use (rights apply)
  virtual const TRecOp& RecOpState() = 0;
  virtual bool IsOpLoggedIn() = 0;
  virtual bool CanOpenSection(int section) = 0;
  virtual bool Operating() const = 0;
  virtual void SetOperating(bool value) = 0;
  virtual bool SupplierSide() const = 0;         // the supplier folder is the current one
  virtual bool WebEnabled() const = 0;           // the cloud link is on (IsWebEnabled)

  // --- commands, windows and libraries
  virtual QAction* Action(const char* name) = 0;
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  virtual void ScheduleActionStates() = 0;
  virtual const char* ModuleAction(int module) const = 0;  // the command that opens a module's chart
  virtual QWidget* DocumentWindowOf(TDocumentWindowKind kind) = 0;  // the open one of that kind, nullptr when none
  virtual QWidget* ChartHost() = 0;                // a new chart host (TtestMdiFrm), nullptr when none made
  virtual void RefreshReports(bool post) = 0;      // the report lists read again after a library's work
  // An entry of a library loaded on first use from the program's folder; a missing one throws.
  virtual void* DelayLoadEntry(const QString& fileName, const char* entry) = 0;
};
