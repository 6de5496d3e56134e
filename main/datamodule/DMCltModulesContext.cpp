// The data module's side of TModulesContext (modules/ModulesContext.h): the chart
// libraries' gateway sees the data module through it.
#include "DMClt.h"
#include "DMCltReport.h"
#include "DMDialogs.h"
#include "DMMain.h"
#include "DocumentWindows.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "modules/ModuleCommands.h"
#include "modules/ModulesContext.h"
#include "modules/ModulesGateway.h"

namespace {

// Answers the chart gateway's questions from one TDMClt: each override returns a dataset, flag or
// command of the data module, or passes the call on to it. The adapter keeps nothing but a
// reference, so the data module has to outlive it. TModulesGateway::Of hands an adapter over to
// the gateway it creates, while the queries that take a TDMClt put one on the stack for a single
// call. The command functions at the end go through Of.
class DataModuleModules final : public TModulesContext {
public:
  explicit DataModuleModules(TDMClt& dm) : m_dm(dm) {}

  QObject& Owner() override { return m_dm; }

  int CurId() const override { return m_dm.CurId(); }
  int CurIdFile() const override { return m_dm.CurIdFile(); }
  db::Database* PatientFile(int index) override {
    // The bounds test makes any index outside the list answer null; with two open files, 0 and 1
    // give a database and -1 and 2 give null.
    return index >= 0 && index < int(m_dm.listDB.size()) ? m_dm.listDB[size_t(index)].get() : nullptr;
  }
  // Handed out untyped, so the caller must cast it back to the exact type of listDB; changes made
  // through it land in the data module's own list.
  void* PatientFileList() override { return &m_dm.listDB; }
  void MakeFirstFileCurrent() override { m_dm.MakeFirstFileCurrent(); }
  ds::SqlDataSet* Folder() override { return m_dm.IBCart; }
  ds::SqlDataSet* ChartRows() override { return m_dm.IBClin; }
  ds::SqlDataSet* ChartSymbols() override { return m_dm.IBSClin; }
  ds::SqlDataSet* Images() override { return m_dm.IBImmagini; }
  bool LoadingData() const override { return m_dm.IsLoadingData; }
  void Timer1Timer() override { m_dm.Timer1Timer(); }
  void MostraWidegt() override { m_dm.MostraWidegt(); }
  // A reference to the flag itself, so the gateway can set it as well as read it.
  bool& ChangeFromAccounts() override { return m_dm.isChangeFromContab; }

  db::Database* ConfigurationDatabase() override { return m_dm.IBDatabaseConfig; }
  ds::SqlDataSet* ChartSettings() override { return m_dm.IBIMP_CLIN; }
  ds::SqlDataSet* ModuleDefaults() override { return m_dm.IBModuliDef; }
  ds::SqlDataSet* Operators() override { return m_dm.IBDSOperatori; }
  ds::SqlDataSet* ChartOperators() override { return m_dm.IBDSOperatoriClin; }
  QString& DefaultBackground() override { return m_dm.defSfondo; }
  void ScegliSfondo(const QString& name, int module) override { m_dm.ScegliSfondo(name, module); }

  bool OPAv() const override { return m_dm.OPAv(); }
  const TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool IsOpLoggedIn() override { return m_dm.IsOpLoggedIn(); }
  bool CanOpenSection(int section) override { return m_dm.CanOpenSection(section); }
  bool Operating() const override { return m_dm.Operating(); }
  void SetOperating(bool value) override { m_dm.SetOperating(value); }
  bool SupplierSide() const override { return m_dm.IsContabForn; }
  bool WebEnabled() const override { return m_dm.IsWebEnabled; }

  QAction* Action(const char* name) override { return m_dm.Action(QString::fromLatin1(name)); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  void ScheduleActionStates() override { m_dm.ScheduleActionStates(); }
  const char* ModuleAction(int module) const override { return TDMClt::ModuleAction(module); }
  // The leading :: is needed: without it the name would resolve to this override and the call
  // would recurse without end.
  QWidget* DocumentWindowOf(TDocumentWindowKind kind) override { return ::DocumentWindowOf(kind); }
  // ChartHost is a hook that may be unset, so it is tested before it is called.
  QWidget* ChartHost() override { return DMDialogs().ChartHost ? DMDialogs().ChartHost() : nullptr; }
  void RefreshReports(bool post) override { ::RefreshReports(m_dm, post); }
  void* DelayLoadEntry(const QString& fileName, const char* entry) override {
    return ::DelayLoadEntry(fileName, entry);
  }

private:
  TDMClt& m_dm;
};

}  // namespace

TModulesGateway& TModulesGateway::Of(TDMClt& dm) {
  // Only a direct child with this object name is found, so the constructor has to give the gateway
  // that name and parent, or every call would build another one.
  if (auto* g = dm.findChild<TModulesGateway*>(QStringLiteral("ModulesGateway"), Qt::FindDirectChildrenOnly))
    return *g;
  return *new TModulesGateway(std::make_unique<DataModuleModules>(dm));
}

QString TModulesGateway::OperatorCode(TDMClt& dm) {
  // The context dies on return, so the overload called with it must not keep a reference.
  DataModuleModules context(dm);
  return OperatorCode(context);
}

int TModulesGateway::ChartModule(TDMClt& dm, int module) {
  DataModuleModules context(dm);
  return ChartModule(context, module);
}

bool TModulesGateway::ChartAvailable(TDMClt& dm, int module) {
  DataModuleModules context(dm);
  return ChartAvailable(context, module);
}

namespace modules {

void BindModuleCommands(TDMClt& dm) { TModulesGateway::Of(dm).BindCommands(); }
void UpdateModuleCommands(TDMClt& dm) { TModulesGateway::Of(dm).UpdateCommands(); }

}  // namespace modules
