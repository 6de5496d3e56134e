/*
 * Implements free functions that each take the data module and pass the request on to one of its
 * members or methods, so that callers compile against forward declarations alone. The full class
 * definition is needed here, because this is where members are read and calls are made. Hardly any
 * logic is added: a few functions check a pointer or an index, collect names or reset two related
 * fields. Functions returning a reference or a plain pointer expose the data module's own state,
 * so what they return must not be used after that module is gone.
 */
#include "DMShared.h"

#include "DMClt.h"
#include "DMCltMenu.h"
#include "FbDatabase.h"

namespace dmshared {
// Turns one list name into one accessor: IBIva becomes ds::SqlDataSet* IBIva(TDMClt& dm) { return
// dm.IBIva; }. Function and member share the name, so a listed name must match a TDMClt member
// exactly.
#define LM_DEFINE_SHARED_DATASET(name) \
  ds::SqlDataSet* name(TDMClt& dm) { return dm.name; }
// The header expands the same list into declarations, so adding a name to LM_SHARED_DATASETS
// yields both halves. A name without a matching member stops the build here.
LM_SHARED_DATASETS(LM_DEFINE_SHARED_DATASET)
#undef LM_DEFINE_SHARED_DATASET

ds::MemDataSet* kbmEmailMsg(TDMClt& dm) { return dm.kbmEmailMsg; }
ds::MemDataSet* MemDBCod(TDMClt& dm) { return dm.MemDBCod; }
void RiempiMemDBCod(TDMClt& dm, const QString& positionOn) { dm.RiempiMemDBCod(positionOn); }
// Returns the member itself and not a copy, so changes made by the caller are seen by everyone who
// uses the data module.
std::vector<QImage>& ImageListIcoClin(TDMClt& dm) { return dm.ImageListIcoClin; }
QStringList& Sensori(TDMClt& dm) { return dm.listSensori; }
std::vector<QImage>& ImageListAg(TDMClt& dm) { return dm.ImageListAg; }
const QStringList& listColoriOp(TDMClt& dm) { return dm.listColoriOp; }
const QStringList& listColoriTip(TDMClt& dm) { return dm.listColoriTip; }
// The pointer is tested first, so ColorByOperator is read only when the list exists.
bool ColorByOperator(TDMClt& dm) { return dm.cxDBTreeListClin && dm.cxDBTreeListClin->ColorByOperator; }
int AltezzaRigaTerapie(TDMClt& dm) { return dm.AltezzaRigaTerapie(); }
// A reference to the owning pointer, which lets the caller create, replace or reset the list as
// well as fill it. It may be empty, so test it before following it.
std::unique_ptr<QStringList>& listOpenDoc(TDMClt& dm) { return dm.listOpenDoc; }
ds::MemDataSet* kbmMemStCart(TDMClt& dm) { return dm.kbmMemStCart; }
ds::MemDataSet* kbmMemTipoSconto(TDMClt& dm) { return dm.kbmMemTipoSconto; }
ds::MemDataSet* kbmPatologie(TDMClt& dm) { return dm.kbmPatologie; }
void CaricaIconeAn(TDMClt& dm) { dm.CaricaIconeAn(); }
// Lends the object while the data module keeps ownership; the caller must not delete it.
chart::TPatologie* Patologie(TDMClt& dm) { return dm.Patologie.get(); }
ds::MemDataSet* MemCurPrezz(TDMClt& dm) { return dm.MemCurPrezz; }
TPrezziStruct& ps(TDMClt& dm) { return dm.ps; }
// Writable through the reference, so an assignment by the caller changes the data module's own
// total.
Currency& curPrev(TDMClt& dm) { return dm.curPrev; }
void AssegnaPrezziario(TDMClt& dm) { dm.AssegnaPrezziario(); }
void SetPrezzario(TDMClt& dm, const QString& name) { dm.SetPrezzario(name); }

db::Database* ConfigDatabase(TDMClt& dm) { return dm.IBDatabaseConfig; }
db::Transaction* ConfigTransaction(TDMClt& dm) { return dm.IBTransactionConfig; }
// Reads a static member, which is why it takes no data module and can be called before one exists.
quint64 MainWindowHandle() { return TDMClt::MainWindowHandle; }
QAction* Command(TDMClt& dm, const QString& name) { return dm.Action(name); }
// The handler is taken by value and moved on, which spares a second copy of whatever it captured.
// Objects captured by reference must live as long as the handler can still be called.
void BindCommand(TDMClt& dm, const char* name, std::function<void()> fn) { dm.BindCommand(name, std::move(fn)); }
qint64 SendReportOwner(TDMClt& dm, unsigned msg, quint64 wParam, qint64 lParam) {
  return dm.SendReportOwner(msg, wParam, lParam);
}
// The conversion to QObject compiles only where the class definition is visible; with the forward
// declaration alone a caller could not make it.
QObject& Object(TDMClt& dm) { return dm; }
const QObject& Object(const TDMClt& dm) { return dm; }
db::Database* ExtCodDatabase(TDMClt& dm) { return dm.IBDatabaseExtCod; }
db::Transaction* ExtCodTransaction(TDMClt& dm) { return dm.IBTransactionExtCod; }
bool IsOpLoggedIn(TDMClt& dm) { return dm.IsOpLoggedIn(); }
bool CanOpenSection(TDMClt& dm, int section) { return dm.CanOpenSection(section); }
void CloseAllChildren(TDMClt& dm, bool clearRights) { dm.CloseAllChildren(clearRights); }
bool nodontoiatria(TDMClt& dm) { return dm.nodontoiatria; }
bool& IsModPagdaFattura(TDMClt& dm) { return dm.IsModPagdaFattura; }
const QPoint& PtInsPrest(TDMClt& dm) { return dm.PtInsPrest; }
const QString& FormWidgetOwner(TDMClt& dm) { return dm.FormWidgetOwner; }
void DeleteStoreFile(TDMClt& dm, const QString& stored, bool image) { dm.DeleteStoreFile(stored, image); }
TMoney& Money(TDMClt& dm) { return dm.Money(); }
TPatientSession& Patient(TDMClt& dm) { return dm.Patient(); }
TSignature& Firma(TDMClt& dm) { return dm.Firma(); }
// Returned by reference, so a caller that keeps it sees a function assigned later. Test it before
// the call, since calling an empty std::function throws std::bad_function_call.
const std::function<QString(const QString& file)>& GetHashFileSHA256(TDMClt& dm) { return dm.GetHashFileSHA256; }
const TRecOp& RecOpState(TDMClt& dm) { return dm.RecOpState(); }
QStringList OpenDataFileNames(TDMClt& dm) {
  QStringList names;
  // Keeps the order of listDB, so position n in the result is the file that DataFile(dm, n)
  // returns, until the list changes. The names are copies and do not follow later changes.
  for (const auto& d : dm.listDB) names << d->databaseName();
  return names;
}
int DataFileCount(TDMClt& dm) { return int(dm.listDB.size()); }
db::Database* DataFile(TDMClt& dm, int index) {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. With
  // three open files, 0 to 2 return a database, while -1 and 3 return nullptr.
  return index >= 0 && index < int(dm.listDB.size()) ? dm.listDB[size_t(index)].get() : nullptr;
}
db::Transaction* DataFileTransaction(TDMClt& dm, int index) {
  // Checked against the size of listTR itself and not that of listDB, so the access stays in
  // bounds even while the two lists differ in length.
  return index >= 0 && index < int(dm.listTR.size()) ? dm.listTR[size_t(index)].get() : nullptr;
}
void execcommand(TDMClt& dm, const QString& sql, db::Database* database) { dm.execcommand(sql, database); }
bool IsContabForn(TDMClt& dm) { return dm.IsContabForn; }
bool& printTablet(TDMClt& dm) { return dm.printTablet; }
void SetContabForn(TDMClt& dm, bool on) { dm.IsContabForn = on; }
void UpdateActionStates(TDMClt& dm) { dm.UpdateActionStates(); }
void StatoActionListContabForn(TDMClt& dm) { dm.StatoActionListContabForn(); }
// Reaches the same field that SetPrintDocBozza writes; this form also lets a caller read the old
// value and put it back afterwards.
bool& printDocBozza(TDMClt& dm) { return dm.printDocBozza; }
bool NoContOld(TDMClt& dm) { return dm.NoContOld(); }
bool OPAv(TDMClt& dm) { return dm.OPAv(); }
bool ReadOnly(TDMClt& dm) { return dm.ReadOnly(); }
bool IsAreaWeb(TDMClt& dm) { return dm.IsAreaWeb; }
bool IsWebEnabled(TDMClt& dm) { return dm.IsWebEnabled; }
ui::AlertWindowManager* AlertManagerMsg(TDMClt& dm) { return dm.dxAlertWindowManagerMsg; }
const QString& strSincroWeb(TDMClt& dm) { return dm.strSincroWeb; }
QObject* CloudLinkObject(TDMClt& dm) { return dm.DMCltWeb.get(); }
// The leading :: selects the global flag. Without it the name would mean this function, whose
// address converts to true, and the result would be true whatever the flag holds.
bool PatientHeldElsewhere() { return ::PatientHeldElsewhere; }
void ForgetLastPatients(TDMClt& dm) {
  // The list and the selected index are reset together, so that no index is left pointing into an
  // emptied list.
  dm.listLastPaz.clear();
  dm.IndexLastPazSelected = -1;
}

void ListaReportFromTable(TDMClt& dm, const QString& tipo, QStringList& list) { dm.ListaReportFromTable(tipo, list); }
bool ImportReportFile(TDMClt& dm, const QString& file, const QString& reportName, bool savePdf, bool addToDiario) {
  return dm.ImportReportFile(file, reportName, savePdf, addToDiario);
}
void RiempiStampaClinica(TDMClt& dm, const QString& sortField) { dm.RiempiStampaClinica(sortField); }
bool ConvenzioniAN(TDMClt& dm, int page) { return dm.ConvenzioniAN(page); }
bool ExportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& file, bool single) {
  return dm.ExportDataSetXml(dataSet, file, single);
}
bool ImportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& path, bool single, bool clear) {
  return dm.ImportDataSetXml(dataSet, path, single, clear);
}
void SetCurIdFile(TDMClt& dm, int index) { dm.SetCurIdFile(index); }
void ChiudiConnessioniDB(TDMClt& dm) { dm.ChiudiConnessioniDB(); }
void ApriConnessioniDB(TDMClt& dm) { dm.ApriConnessioniDB(); }
// The file argument is a non-const reference, so the caller has to pass a variable and the method
// may change its text.
bool CreaNuovoFile(TDMClt& dm, int tipo, QString& file) { return dm.CreaNuovoFile(tipo, file); }
void SelezionaConti(TDMClt& dm, int tipo) { dm.SelezionaConti(tipo); }
void ImpostaPwdDatabase(TDMClt& dm, int index, const QString& fileDB, bool confirm, ds::DataSet* datasetDB) {
  dm.ImpostaPwdDatabase(index, fileDB, confirm, datasetDB);
}
bool CanMeFirm(TDMClt& dm) { return dm.CanMeFirm(); }
// Writes the same field that printDocBozza exposes by reference, for callers that only need to set
// it.
void SetPrintDocBozza(TDMClt& dm, bool on) { dm.printDocBozza = on; }
void ActivateReport(TDMClt& dm, const QString& group, qintptr combo, QObject* report, QObject* submenu,
                    QObject* older) {
  dm.ActivateReport(group, combo, report, submenu, older);
}
bool ApriFilePdf(TDMClt& dm, const QString& link, bool open, QString& path) { return dm.ApriFilePdf(link, open, path); }
void AggiungiThumb2i(TDMClt& dm, IThumbStrip& view, ds::DataSet& images, const QString& extra) {
  dm.AggiungiThumb2i(view, images, extra);
}
int FillThumbView2(TDMClt& dm, IThumbStrip& view, ds::DataSet& images, int limitCode, const QStringList* zones) {
  return dm.FillThumbView2(view, images, limitCode, zones);
}
void AggiungiDocEmettere(TDMClt& dm, int templateId, bool showAlert, int patientCode, ds::DataSet* target,
                         const QByteArray* text) {
  dm.AggiungiDocEmettere(templateId, showAlert, patientCode, target, text);
}
void AggiungiRisEsterna(TDMClt& dm, int idDoc) { dm.AggiungiRisEsterna(idDoc); }
void ContiDelTipo(TDMClt& dm, const QString& type) { dm.ContiDelTipo(type); }
bool ActionStampaExecute(TDMClt& dm, int mode) { return dm.ActionStampaExecute(mode); }
int TrovaDocumento(TDMClt& dm, const QString& therapy, const QString& field) { return dm.TrovaDocumento(therapy, field); }
void CaricaReportFromTable(TDMClt& dm, const QString& tipo, QComboBox* comboReport, QObject* report, QObject* submenu,
                           rpt::Report* report4) {
  dm.CaricaReportFromTable(tipo, comboReport, report, submenu, report4);
}
void StampaConsensi(TDMClt& dm, const QStringList& typologies) { dm.StampaConsensi(typologies); }
TAlias* Alias(TDMClt& dm) { return dm.Alias.get(); }
QString NomeAutoSalvataggio(TDMClt& dm, bool ftp) { return dm.NomeAutoSalvataggio(ftp); }
QString PercorsoAutosalvataggio(TDMClt& dm) { return dm.PercorsoAutosalvataggio(); }
int salvadocumento(TDMClt& dm, QString& path, bool save, quint64 sender) {
  return dm.salvadocumento(path, save, sender);
}
// Chosen when the caller passes the stored text; the overload below takes a numeric id. The
// argument type alone decides between them, so a number held as text ends up here.
QString RecuperaFileImgDoc(TDMClt& dm, const QString& stored, ds::DataSet* settings) {
  return dm.RecuperaFileImgDoc(stored, settings);
}
QString RecuperaFileImgDoc(TDMClt& dm, int autoid, ds::DataSet* settings) {
  return dm.RecuperaFileImgDoc(autoid, settings);
}
bool InsertImgFromStream(TDMClt& dm, const QByteArray& jpeg, const QString& file, bool csubito, bool origPath) {
  return dm.InsertImgFromStream(jpeg, file, csubito, origPath);
}
void LoadThumbnail(TDMClt& dm, int index, IThumbStrip& view, bool details) { dm.LoadThumbnail(index, view, details); }
void ImageEnMViewImageDraw2(TDMClt& dm, IThumbStrip& view, int index, int left, int top, QPainter& canvas) {
  dm.ImageEnMViewImageDraw2(view, index, left, top, canvas);
}
void FtpScaricaFile(TDMClt& dm, const QString& remote, const QString& local) { dm.FtpScaricaFile(remote, local); }
// Refers to the live host field, so a kept reference shows later changes; copy it to hold on to
// the present value.
const QString& FtpStoreHost(TDMClt& dm) { return dm.IdFTP1.host; }
bool FtpStoreMode(TDMClt& dm) { return dm.FtpStoreMode(); }
// Hands out a share in the ownership, so the client stays alive for as long as the caller keeps
// the pointer, even if the data module drops its own.
std::shared_ptr<net::FtpClient> FtpStore(TDMClt& dm) { return dm.FtpStore(); }
// Unlike FtpStore this gives no share in the ownership, so use the reference at once and do not
// store it.
net::FtpClient& ConnectedFtpStore(TDMClt& dm) { return dm.ConnectedFtpStore(); }
QString FtpCacheFolder(TDMClt& dm) { return dm.FtpCacheFolder(); }
void ImpostaServerFtp(TDMClt& dm) { dm.ImpostaServerFtp(); }
void PutFileOnFtpStore(TDMClt& dm, const QString& stored, const QString& local, net::FtpClient* client,
                       bool makeThumb, bool inBackground, bool deleteLocal, const QString& signatureFile) {
  dm.PutFileOnFtpStore(stored, local, client, makeThumb, inBackground, deleteLocal, signatureFile);
}
QObject* FindComponent(TDMClt& dm, const QString& name) { return dm.FindComponent(name); }
void AggiungiThumb2(TDMClt& dm, IThumbStrip& view, ds::DataSet& images) { dm.AggiungiThumb2(view, images); }
void SetOperating(TDMClt& dm, bool value) { dm.SetOperating(value); }
bool& IsMenuVeloce(TDMClt& dm) { return dm.IsMenuVeloce; }
QString Prezzario(TDMClt& dm) { return dm.Prezzario(); }
// QPointer becomes null by itself when the editor is destroyed, so test it before each use. The
// reference lets a window put its own editor in or clear it.
QPointer<QTextEdit>& EditorClin(TDMClt& dm) { return dm.EditorClin; }
QString MakePersonalCode(TDMClt& dm) { return dm.MakePersonalCode(); }
// The reference allows a caller to assign the function as well as call it.
std::function<QString(const QString&, const QString&, const QStringList&)>& InviaEmailSingola(TDMClt& dm) {
  return dm.InviaEmailSingola;
}
TAgendaGateway& Agenda(TDMClt& dm) { return dm.Agenda(); }
TQuorDevice& QuorDevice(TDMClt& dm) { return dm.QuorDevice(); }
db::Database* PatientDatabase(TDMClt& dm) { return dm.IBDatabasePaz; }
db::Transaction* PatientTransaction(TDMClt& dm) { return dm.IBTransactionPaz; }
void execcommandconfig(TDMClt& dm, const QString& sql) { dm.execcommandconfig(sql); }
QString DocumentsFolder(TDMClt& dm) { return dm.DocumentsFolder(); }
bool CaricaFirmaMedico(TDMClt& dm, QImage& image, const QString& strop) { return dm.CaricaFirmaMedico(image, strop); }
}  // namespace dmshared
