// The data module's side of TAgendaContext (agenda/AgendaContext.h): the appointment
// book's gateway sees the data module through it.
#include "CloudLink.h"
#include "DMClt.h"
#include "DMCltEmail.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DMMain.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "agenda/AgendaContext.h"
#include "agenda/AgendaGateway.h"
#include "mail/QuorEmail.h"

namespace {

// Adapts one TDMClt, held by reference, to the interface the appointment book calls. It keeps no
// state of its own, so answers are read from the data module or from globals at the moment of the
// call. Most methods only forward. The few with logic reduce a dialog or command to a bool, with
// out parameters written only on success. Patient files and their transactions go out as plain
// pointers still owned by the data module's lists.
class DataModuleAgenda final : public TAgendaContext {
public:
  explicit DataModuleAgenda(TDMClt& dm) : m_dm(dm) {}

  int CurId() const override { return m_dm.CurId(); }
  int CurIdFile() const override { return m_dm.CurIdFile(); }
  ds::DataSet* PatientRow() override { return m_dm.IBAn; }
  ds::DataSet* Folder() override { return m_dm.IBCart; }
  ds::DataSet* ChartRows() override { return m_dm.IBClin; }
  // The selection counts only from two rows up. With one row selected, or without a tree list, the
  // result is empty, so an empty list does not mean that nothing is selected.
  QList<int> SelectedChartRows() override {
    const TClinList* list = m_dm.cxDBTreeListClin;
    return list && list->SelectionCount() > 1 ? list->SelectedIds : QList<int>();
  }
  TPatientSession& Patient() override { return m_dm.Patient(); }
  int PatientFileCount() const override { return int(m_dm.listDB.size()); }
  db::Database* PatientFile(int index) override {
    return index >= 0 && index < int(m_dm.listDB.size()) ? m_dm.listDB[size_t(index)].get() : nullptr;
  }
  // The bound is the size of listTR itself, not PatientFileCount(), so a null result has to be
  // checked separately from PatientFile().
  db::Transaction* PatientFileTransaction(int index) override {
    return index >= 0 && index < int(m_dm.listTR.size()) ? m_dm.listTR[size_t(index)].get() : nullptr;
  }

  db::Database* ConfigurationDatabase() override { return m_dm.IBDatabaseConfig; }
  db::Transaction* ConfigurationTransaction() override { return m_dm.IBTransactionConfig; }
  ds::DataSet* ChartSettings() override { return m_dm.IBIMP_CLIN; }
  ds::DataSet* Agreements() override { return m_dm.IBConv; }
  ds::DataSet* Operators() override { return m_dm.IBDSOperatori; }

  const TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool CanOpenSection(int section) override { return m_dm.CanOpenSection(section); }
  bool SupplierSide() const override { return m_dm.IsContabForn; }
  bool WebArea() const override { return m_dm.IsAreaWeb; }

  QAction* Action(const char* name) override { return m_dm.Action(QString::fromLatin1(name)); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  quint64 MainWindowHandle() const override { return TDMClt::MainWindowHandle; }
  quint16 CercaAppuntPazienteMessage() const override { return MsgCercaAppuntPazienteId; }
  quint16 SelectAgendaMessage() const override { return MsgSelectAgendaId; }
  quint16 EmailDaAgendaMessage() const override { return MsgEmailDaAgendaId; }

  bool CaricaPazientePerCodice(const QString& code, bool load) override {
    return m_dm.CaricaPazientePerCodice(code, load, nullptr);
  }
  QString CercaPazienteTelefoni(const QString& badge, int kind) override {
    return m_dm.CercaPazienteTelefoni(badge, kind);
  }
  QString CercaPazienteCompleanni() override { return m_dm.CercaPazienteCompleanni(); }
  void SyncAnamnesisTable() override { m_dm.SyncAnamnesisTable(); }
  bool NuovaAnagrafica() override {
    // ActionNuovaAnExecute can return before its own reset, for example when no operator is logged
    // in. Without this line a code left by an earlier new patient would then pass for success.
    m_dm.newCod = -1;
    m_dm.ActionNuovaAnExecute();
    return m_dm.newCod != -1;
  }
  bool ChoosePatient(int& fileIndex, int& patientCode) override {
    std::unique_ptr<ISearchAnDialog> dlg = DMDialogs().SearchAn();
    dlg->SetVisual(false);
    dlg->ShowTutti();
    if (!dlg->Execute()) return false;
    fileIndex = dlg->IDFile();
    patientCode = dlg->ID();
    return true;
  }
  bool ChooseTreatment(QString& treatment, QString& minutes) override {
    m_dm.AssegnaPrezziario();
    std::unique_ptr<IFatAddPrestDialog> dlg = DMDialogs().FatAddPrest();
    if (!dlg->Execute()) return false;
    // The choice is read from the current row of IBDSCodici, not from the dialog, so nothing may
    // move that cursor between Execute() and these two reads.
    treatment = FieldText(m_dm.IBDSCodici, "TERAPIA");
    minutes = FieldText(m_dm.IBDSCodici, "TEMPO");
    return true;
  }
  void SendMail(const QString& recipient, const QString& subject, const QStringList& attachments) override {
    if (TQuorEmail* mail = QuorEmailOf(m_dm))
      mail->InviaEmailSingola(recipient, subject, attachments, true, false, false);
    else
      m_dm.InviaEmailSingola(recipient, subject, attachments);
  }
  // The reference is to the owning pointer itself: the caller can create, replace or reset the
  // list, and may find it null.
  std::unique_ptr<QStringList>& SentImages() override { return m_dm.listOpenJpeg; }
  std::unique_ptr<QStringList>& SentDocuments() override { return m_dm.listOpenDoc; }
  void UpdateCloudApp(const QString& text) override { CloudLink().AggiornaApp(text); }

private:
  TDMClt& m_dm;
};

}  // namespace

// Ownership of the adapter passes to the delegated constructor. The adapter keeps a reference to
// dm, so the data module must outlive it.
TAgendaGateway::TAgendaGateway(TDMClt& dm) : TAgendaGateway(std::make_unique<DataModuleAgenda>(dm)) {}
