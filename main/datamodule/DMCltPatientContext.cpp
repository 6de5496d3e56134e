// The data module as the patient session and the patient commands see it
// (patient/PatientContext.h).
#include "patient/PatientContext.h"

#include "DMClt.h"
#include "DMCltContextOf.h"
#include "DMMain.h"
#include "DMShared.h"
#include "Window.h"
#include "patient/PatientSession.h"

namespace {

// Lets the patient session and its commands work on the data module through the TPatientContext
// interface. DataModulePatient holds a reference to one TDMClt and passes calls on to it, to the
// dmshared helpers or to a few globals; apart from that reference it stores nothing. Many getters
// return references, so a write through them changes the module's own field at once.
// PatientContextOf is the way in: it hands out the adapter that belongs to a module and remembers
// the last pair of module and adapter, and the adapter's destructor clears that memory.
class DataModulePatient final : public QObject, public TPatientContext {
public:
  // The data module becomes the QObject parent, so Qt deletes the adapter together with it and no
  // caller may delete it. That happens in the base destructor of the module, when the members of
  // TDMClt are already gone.
  explicit DataModulePatient(TDMClt& dm) : QObject(&dm), m_dm(dm) {}
  // Defined below the class, because it needs lastModule and lastContext, which are declared after
  // it.
  ~DataModulePatient() override;

  TDMClt& DataModule() override { return m_dm; }
  TPatientSession& Patient() override { return m_dm.Patient(); }
  QAction* Action(const QString& name) override { return m_dm.Action(name); }
  void BindCommand(const char* name, std::function<void()> fn) override { m_dm.BindCommand(name, std::move(fn)); }
  void UpdateActionStates() override { m_dm.UpdateActionStates(); }
  void ScheduleActionStates() override { m_dm.ScheduleActionStates(); }
  bool IsOpLoggedIn() override { return m_dm.IsOpLoggedIn(); }
  bool OPAv() override { return m_dm.OPAv(); }
  TRecOp& RecOpState() override { return m_dm.RecOpState(); }
  bool Operating() override { return m_dm.Operating(); }
  void SetOperating(bool value) override { m_dm.SetOperating(value); }
  bool ReadOnly() override { return m_dm.ReadOnly(); }
  void SetReadOnly(bool value) override { m_dm.SetReadOnly(value); }
  // A reference, not a copy: assigning to the result sets the module's flag. The other getters
  // that return bool&, int& or QString& work the same way, so their results must not be kept
  // beyond the life of the module.
  bool& IsLoadingData() override { return m_dm.IsLoadingData; }
  bool& IsContabForn() override { return m_dm.IsContabForn; }
  bool& IsImmagini() override { return m_dm.IsImmagini; }
  bool& IsUnione() override { return m_dm.IsUnione; }
  bool& IsFullLock() override { return m_dm.IsFullLock; }
  bool& IsMenuVeloce() override { return m_dm.IsMenuVeloce; }
  bool& IsAreaWeb() override { return m_dm.IsAreaWeb; }
  bool& AlwaysDBClosed() override { return m_dm.AlwaysDBClosed; }
  bool& isChangeFromContab() override { return m_dm.isChangeFromContab; }
  bool& medicinagenerale() override { return m_dm.medicinagenerale; }
  int& FCurModulo() override { return m_dm.FCurModulo; }
  bool& pazHasImg() override { return m_dm.pazHasImg; }
  bool& pazHasPerio() override { return m_dm.pazHasPerio; }
  bool& pazHasPresc() override { return m_dm.pazHasPresc; }
  bool& pazHasImplant() override { return m_dm.pazHasImplant; }
  bool& pazHasCeph() override { return m_dm.pazHasCeph; }
  int& pazHasDocEv() override { return m_dm.pazHasDocEv; }
  // The const reference makes this string read-only here, unlike the two below it.
  const QString& strSincroWeb() override { return m_dm.strSincroWeb; }
  QString& defSfondo() override { return m_dm.defSfondo; }
  QString& cursfondo() override { return m_dm.cursfondo; }
  QStringList& listLastPaz() override { return m_dm.listLastPaz; }
  int& IndexLastPazSelected() override { return m_dm.IndexLastPazSelected; }
  // Hands out the smart pointer itself, so a caller can create, replace or reset the list while
  // the module goes on owning it. The pointer may be empty; test it before use.
  std::unique_ptr<QStringList>& listOpenDoc() override { return m_dm.listOpenDoc; }
  // Dereferenced here without a test, as are the datasets below that are returned by reference:
  // the module must have created the object before the getter is called.
  QTimer& Timer1() override { return *m_dm.Timer1; }
  // The leading :: is needed. Inside the class the plain name means this member function, which
  // hides the global of the same name; the next two getters need it for the same reason.
  QRecursiveMutex* HomonymSearchLock() override { return ::HomonymSearchLock; }
  bool& PatientHeldElsewhere() override { return ::PatientHeldElsewhere; }
  Pazdata& LastCardData() override { return ::LastCardData; }
  int DataFileCount() override { return dmshared::DataFileCount(m_dm); }
  db::Database* DataFile(int index) override { return dmshared::DataFile(m_dm, index); }
  void SetCurIdFile(int index) override { m_dm.SetCurIdFile(index); }
  db::Database& ConfigDatabase() override { return *m_dm.IBDatabaseConfig; }
  db::Transaction* ConfigTransaction() override { return m_dm.IBTransactionConfig; }
  ds::SqlDataSet& IBAn() override { return *m_dm.IBAn; }
  ds::SqlDataSet& IBCart() override { return *m_dm.IBCart; }
  ds::SqlDataSet& IBCartNote() override { return *m_dm.IBCartNote; }
  ds::SqlDataSet& IBCartNoteCont() override { return *m_dm.IBCartNoteCont; }
  ds::SqlDataSet& IBClin() override { return *m_dm.IBClin; }
  ds::SqlDataSet& IBSClin() override { return *m_dm.IBSClin; }
  ds::SqlDataSet& IBAnmnesi() override { return *m_dm.IBAnmnesi; }
  ds::SqlDataSet& IBImmagini() override { return *m_dm.IBImmagini; }
  ds::SqlDataSet& IBImmaginiDet() override { return *dmshared::IBImmaginiDet(m_dm); }
  ds::SqlDataSet& IBDoc() override { return *m_dm.IBDoc; }
  ds::SqlDataSet& IBDocAudio() override { return *dmshared::IBDocAudio(m_dm); }
  ds::SqlDataSet& IBNote() override { return *m_dm.IBNote; }
  ds::SqlDataSet& IBNoteClinGen() override { return *m_dm.IBNoteClinGen; }
  ds::SqlDataSet& IBContabPrev() override { return *m_dm.IBContabPrev; }
  ds::SqlDataSet& IBContabPag() override { return *m_dm.IBContabPag; }
  ds::SqlDataSet& IBContabDep() override { return *m_dm.IBContabDep; }
  ds::SqlDataSet& IBContabFat() override { return *m_dm.IBContabFat; }
  ds::SqlDataSet& IBDetFat() override { return *m_dm.IBDetFat; }
  ds::SqlDataSet& IBContabScad() override { return *m_dm.IBContabScad; }
  // The size 32 is part of the type and must equal that of the module's array, or the reference
  // does not bind and the code does not compile.
  std::array<ds::DataSet*, 32>& PatientFileDatasets() override { return m_dm.PatientFileDatasets; }
  std::vector<ds::DataSet*>& LoadDatasetsDefault() override { return m_dm.LoadDatasetsDefault; }
  std::vector<ds::DataSet*>& LoadDatasetsImages() override { return m_dm.LoadDatasetsImages; }
  std::vector<ds::DataSet*>& LoadDatasetsSupplier() override { return m_dm.LoadDatasetsSupplier; }
  ds::SqlDataSet& IBIMP_CLIN() override { return *m_dm.IBIMP_CLIN; }
  ds::SqlDataSet& IB_IMPIMG() override { return *dmshared::IB_IMPIMG(m_dm); }
  ds::SqlDataSet& IBImpCont() override { return *m_dm.IBImpCont; }
  ds::SqlDataSet& IBImpAnamnesiAll() override { return *m_dm.IBImpAnamnesiAll; }
  ds::SqlDataSet& IBIntestazioni() override { return *m_dm.IBIntestazioni; }
  ds::SqlDataSet& IBModuliDef() override { return *m_dm.IBModuliDef; }
  ds::SqlDataSet& IBTIPI_CART() override { return *m_dm.IBTIPI_CART; }
  ds::SqlDataSet& IBReparti() override { return *m_dm.IBReparti; }
  ds::SqlDataSet& IBConv() override { return *m_dm.IBConv; }
  ds::SqlDataSet& IBDSOperatori() override { return *m_dm.IBDSOperatori; }
  ds::SqlDataSet& IBDSOperatoriClin() override { return *m_dm.IBDSOperatoriClin; }
  ds::SqlDataSet& IBOpLogged() override { return *m_dm.IBOpLogged; }
  // Stays a pointer, unlike its neighbours. SetupPatientDatasets assigns it, so a caller that may
  // run earlier has to test it.
  ds::SqlDataSet* IBDataSetComuni() override { return m_dm.IBDataSetComuni; }
  ds::MemDataSet& MemDBCod() override { return *m_dm.MemDBCod; }
  TPrezziStruct& Prices() override { return m_dm.ps; }
  IDentalChart* DentalChart() override { return m_dm.DentalChart(); }
  void SetCurrentPatient(int id) override { m_dm.SetCurrentPatient(id); }
  bool CaricaPazientePerCodice(const QString& badge, bool load, QString* contacts) override {
    return m_dm.CaricaPazientePerCodice(badge, load, contacts);
  }
  void CaricaTotaliCartella() override { m_dm.CaricaTotaliCartella(); }
  void MostraNote() override { m_dm.MostraNote(); }
  void ScegliSfondo() override { m_dm.ScegliSfondo(); }
  void LoadFolderBackground() override { m_dm.LoadFolderBackground(); }
  void AggiungiDocEmettere(int templateId, bool showAlert) override { m_dm.AggiungiDocEmettere(templateId, showAlert); }
  void EliminaImmagini(int code, db::Database* database, db::Transaction* tr, int folder, bool confirm) override {
    m_dm.EliminaImmagini(code, database, tr, folder, confirm);
  }
  QString NomeAutoSalvataggio(bool ftp) override { return m_dm.NomeAutoSalvataggio(ftp); }
  void SalvaUltimoReport(bool memPos) override { m_dm.SalvaUltimoReport(memPos); }
  void AvviaAgenda(int mode) override { m_dm.AvviaAgenda(mode); }
  // The tag chooses the message. Tag 10 sends MsgListaAgId with a zero first parameter; another
  // tag, say 3, sends MsgListaPazId with 3 as that parameter. The second parameter carries the
  // main window handle in both cases, so the receiver knows which window asked.
  void PostAgendaListRequest(ipc::HWND agenda, int tag) override {
    if (tag == 10)
      ipc::PostMessage(agenda, MsgListaAgId, 0, ipc::LPARAM(TDMClt::MainWindowHandle));
    else
      ipc::PostMessage(agenda, MsgListaPazId, ipc::WPARAM(tag), ipc::LPARAM(TDMClt::MainWindowHandle));
  }
  void terminateApplication() override { m_dm.terminateApplication(); }
  ui::AlertWindowManager& Alerts() override { return *m_dm.dxAlertWindowManager1; }

private:
  // Stays valid as long as the adapter is in use, since the adapter is a child of this same
  // object.
  TDMClt& m_dm;
};

// The patient steps ask for the context at every call (a folder's scroll and calculated
// fields among them): the last one found is kept.
TDMClt* lastModule = nullptr;
// Does not own the adapter. It is meaningful only together with lastModule: the two are set
// together and cleared together.
DataModulePatient* lastContext = nullptr;

// Empties the memory when the remembered adapter goes away. Otherwise a later data module created
// at the same address would match lastModule and get a pointer to the deleted adapter.
DataModulePatient::~DataModulePatient() {
  // Another module's adapter may have been remembered since; that entry is still good and stays.
  if (lastContext != this) return;
  lastModule = nullptr;
  lastContext = nullptr;
}

}  // namespace

// Compares addresses first, so repeated calls for one module cost a single test. With modules A
// and B, the calls A, A, B look up A, reuse it, then look up B, which replaces A; a further call
// for A looks it up again.
TPatientContext& PatientContextOf(TDMClt& dm) {
  if (lastModule != &dm) {
    // The lookup comes before lastModule is set. If it throws, both variables still hold the
    // earlier matching pair; in the reverse order the next call would return the wrong module's
    // adapter.
    lastContext = &ContextAdapterOf<DataModulePatient>(dm);
    lastModule = &dm;
  }
  // Not null here: lastModule starts as null and so differs from the first module passed in, which
  // forces a lookup.
  return *lastContext;
}
