// The data module's side of TChartRowsContext (chartrows/ChartRowsContext.h): the chart
// tools see the data module through it. One context per data module, its child, so the
// commands bound over it live as long as the data module.
#include <QObject>

#include "DMClt.h"
#include "DMCltContextOf.h"
#include "SqlDataSet.h"
#include "chartrows/ChartRowsContext.h"
#include "chartrows/ChartTools.h"

namespace {

// An adapter without state of its own: each call goes straight to the data module, so the tools
// see its current values and not a copy.
class DataModuleChartRows final : public QObject, public chartrows::TChartRowsContext {
public:
  // The data module is also the QObject parent and deletes this object, so the reference kept here
  // does not outlive its target.
  explicit DataModuleChartRows(TDMClt& dm) : QObject(&dm), m_dm(dm) {
    setObjectName(QStringLiteral("ChartRowsContext"));
  }
  static DataModuleChartRows& Of(TDMClt& dm) { return ContextAdapterOf<DataModuleChartRows>(dm); }

  QObject& Owner() override { return m_dm; }

  int CurId() const override { return m_dm.CurId(); }
  bool ReadOnly() const override { return m_dm.ReadOnly(); }
  ds::SqlDataSet* Folder() override { return m_dm.IBCart; }
  ds::SqlDataSet* ChartRows() override { return m_dm.IBClin; }
  ds::SqlDataSet* ChartSymbols() override { return m_dm.IBSClin; }
  // Only the list is new at each call; the datasets in it still belong to the data module.
  QList<ds::SqlDataSet*> MoneyRows() override {
    return {m_dm.IBContabPag, m_dm.IBContabFat, m_dm.IBContabScad, m_dm.IBContabDep};
  }
  // Returned by reference, so an assignment by a chart tool changes the data module's own
  // IsUnione.
  bool& Unione() override { return m_dm.IsUnione; }
  void SalvaPaziente() override { m_dm.Patient().Salva(false); }
  void RicalcoloTotali(bool folder, bool accounts) override { m_dm.RicalcoloTotali(folder, accounts); }

  QString Prezzario() const override { return m_dm.Prezzario(); }
  void SetPrezzario(const QString& list) override { m_dm.SetPrezzario(list); }
  void AssegnaPrezziario() override { m_dm.AssegnaPrezziario(); }
  ds::SqlDataSet* TreatmentCodes() override { return m_dm.IBDSCodici; }
  // Passes the same dataset that TreatmentCodes() hands out, so the call sees it in whatever state
  // the tool left it.
  void AggiungiPrestazione(const QString& zone) override {
    m_dm.AggiungiPrestazione(zone, *m_dm.IBDSCodici, nullptr, false);
  }

  db::Database* ConfigurationDatabase() override { return m_dm.IBDatabaseConfig; }
  db::Transaction* ConfigurationTransaction() override { return m_dm.IBTransactionConfig; }

  bool OPAv() const override { return m_dm.OPAv(); }
  bool SupplierSide() const override { return m_dm.IsContabForn; }
  QAction* Action(const char* name) override { return m_dm.Action(QString::fromLatin1(name)); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  // The tool windows take the data module itself, not this context.
  bool SostituisciPrest() override { return chartrows::ChartToolWindows().SostituisciPrest(m_dm); }
  bool Tabellare(bool editable) override { return chartrows::ChartToolWindows().Tabellare(m_dm, editable); }

private:
  TDMClt& m_dm;
};

}  // namespace

namespace chartrows {

// These overloads let callers holding only a TDMClt use the tools. Converting the argument to the
// context type selects the other overload; passing dm on unchanged would make the function call
// itself.
int ApplyReplacePlan(TDMClt& dm, const TReplacePlan& plan) { return ApplyReplacePlan(DataModuleChartRows::Of(dm), plan); }
void ActionMostraUnioneExecute(TDMClt& dm) { ActionMostraUnioneExecute(DataModuleChartRows::Of(dm)); }
int StoreCase(TDMClt& dm, const QString& name) { return StoreCase(DataModuleChartRows::Of(dm), name); }
int ImportCase(TDMClt& dm, int idCaso) { return ImportCase(DataModuleChartRows::Of(dm), idCaso); }
void BindChartToolCommands(TDMClt& dm) { BindChartToolCommands(DataModuleChartRows::Of(dm)); }
// Refreshes the state of the ActionMostraUnione command only, although the name speaks of the
// chart tool commands in general.
void UpdateChartToolCommands(TDMClt& dm) { ActionMostraUnioneUpdate(DataModuleChartRows::Of(dm)); }

}  // namespace chartrows
