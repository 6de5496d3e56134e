// The data module as the local server's side and the tablet offers see it
// (tablet/TabletContext.h).
#include "DMCltTabletContext.h"

#include "CloudLink.h"
#include "DMClt.h"
#include "DMCltContextOf.h"
#include "DMMain.h"
#include "DMShared.h"
#include "Json.h"
#include "Report.h"
#include "money/Money.h"
#include "patient/PatientSession.h"
#include "tablet/TabletContext.h"

namespace {

// Lets the tablet code work on the data module through the tablet::TTabletContext interface. Calls
// are forwarded to the one TDMClt given at construction, to its tables, report, dialogs and
// commands, so what they return follows the module's current state. The adapter holds no data of
// its own, only a reference to the module. TabletContextOf hands it out, and the module is also
// its QObject parent and so its owner.
class DataModuleTablet final : public QObject, public tablet::TTabletContext {
public:
  explicit DataModuleTablet(TDMClt& dm) : QObject(&dm), m_dm(dm) {}

  QObject& Owner() override { return m_dm; }
  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  int DataFileCount() override { return dmshared::DataFileCount(m_dm); }
  db::Database* DataFile(int index) override { return dmshared::DataFile(m_dm, index); }
  db::Transaction* DataFileTransaction(int index) override { return dmshared::DataFileTransaction(m_dm, index); }
  void OpenDefaultDataFiles() override {
    // The data files are opened first and the list is looked at afterwards: index 0 is selected
    // only when the list has an entry, otherwise the current file stays as it was.
    m_dm.OpenArchiveList(QStringLiteral("0"));
    if (!m_dm.listDB.empty()) m_dm.SetCurIdFile(0);
  }
  db::Database* ConfigurationDatabase() override { return m_dm.IBDatabaseConfig; }
  void PatientNewRecord(ds::DataSet& row) override { m_dm.IBANNewRecord(row); }
  void PatientBeforePost(ds::DataSet& row) override { m_dm.IBANBeforePost(row); }
  void UpdateAge(ds::DataSet& row) override { m_dm.Patient().AggiornaEta(&row); }
  void RegisterOnCloud(int code, ds::DataSet& row) override { CloudLink().RegistraDaModDig(code, row, QString(), QString()); }
  ui::AlertWindowManager* Alerts() override { return m_dm.dxAlertWindowManager1; }
  quint16 LocalServerMessage() override { return MsgHttpLocaleServiziId; }
  IRegFatDialog* OpenInvoiceDialog() override { return m_dm.Money().OpenInvoiceDialog(); }
  bool CanSavePdf() override { return m_dm.CanMeSavePdf(); }
  bool CurrentDocumentJpg(QString& text) override { return m_dm.ReportToJpg(text); }
  rpt::Report* CurrentReport() override { return m_dm.frxReport; }
  ds::SqlDataSet* PatientRow() override { return m_dm.IBAn; }
  json::Object ExportJpg(const QString& docName, bool fileExport, bool sign, const QString& title, rpt::Report* report,
                         ds::DataSet* patient, ds::DataSet* document) override {
    return m_dm.doEsportajpg(docName, fileExport, sign, title, report, patient, document);
  }
  void LoadReport(rpt::Report* report, const QString& group, const QString& name) override {
    m_dm.CaricaTipoReport(report, group, name);
  }
  ds::SqlDataSet* DigitalFormsSettings() override { return m_dm.IBModulDig; }
  ds::SqlDataSet* DocumentsToIssue() override { return m_dm.IBDocTemp; }
  void AddDocumentToIssue(int templateId, int patientCode, ds::DataSet* target) override {
    // The second argument is fixed to false, so callers of the context cannot choose it.
    m_dm.AggiungiDocEmettere(templateId, false, patientCode, target);
  }

private:
  // As a child, the adapter can live until the QObject base destructor of the data module runs,
  // when the TDMClt part is already gone. A destructor added here must not use this reference.
  TDMClt& m_dm;
};

}  // namespace

tablet::TTabletContext& TabletContextOf(TDMClt& dm) {
  return ContextAdapterOf<DataModuleTablet>(dm);
}
