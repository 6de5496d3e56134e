#pragma once
// What a small window, or a gateway or command file of the data module itself,
// asks of the facade without its header (DMClt.h): the shared datasets by their
// component names, the gateways, the commands (asked and bound), the operator's
// rights and a few switches. A file that includes only this header is not
// rebuilt when the facade changes. Code that already holds the data module
// passes it (`dmshared::IBIva(dm)`); code reaching the global writes
// `if (DMClt) dmshared::IBIva(*DMClt)`.
// This is no second facade: what a concern does is asked of its gateway
// (`dmshared::Money(dm).MemorizzaScadenze(...)`), and a window that needs a
// gateway takes it by reference. A forwarder is added here only for a shared
// dataset or list, a switch, a right or a command of the facade, under its group.
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class Currency;
class QAction;
class QComboBox;
class QImage;
class QObject;
class QPainter;
class QTextEdit;
class TAgendaGateway;
class TAlias;
class TDMClt;
class TMoney;
class TPatientSession;
class TPrezziStruct;
class TQuorDevice;
class TRecOp;
class TSignature;
class IThumbStrip;
namespace chart {
class TPatologie;
}
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace net {
class FtpClient;
}
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace rpt {
class Report;
}  // namespace rpt
namespace ui {
class AlertWindowManager;
}

extern TDMClt* DMClt;

#define LM_SHARED_DATASETS(X) \
  X(IB_IMPIMG)                \
  X(IBAn)                     \
  X(IBAnmnesi)                \
  X(IBAspetto)                \
  X(IBCart)                   \
  X(IBCartNote)               \
  X(IBCartNoteCont)           \
  X(IBCassaBanche)            \
  X(IBCat)                    \
  X(IBClin)                   \
  X(IBClinAll)                \
  X(IBContabPag)              \
  X(IBContabPrev)             \
  X(IBConti)                  \
  X(IBControlloGestione)      \
  X(IBConv)                   \
  X(IBConvAnEnte)             \
  X(IBDataSetComuni)          \
  X(IBDoc)                    \
  X(IBDocAudio)               \
  X(IBDocTemp)                \
  X(IBDSCodici)               \
  X(IBDSOperatori)            \
  X(IBDSOperatoriClin)        \
  X(IBDSTipologie)            \
  X(IBEmailImp)               \
  X(IBFile)                   \
  X(IBIcone)                  \
  X(IBIcone_AN)               \
  X(IBImmagini)               \
  X(IBImmaginiDet)            \
  X(IBIMP_CLIN)               \
  X(IBImpAnamnesiAll)         \
  X(IBImpCont)                \
  X(IBIntestazioni)           \
  X(IBIva)                    \
  X(IBLocalSfondi1)           \
  X(IBModulDig)               \
  X(IBModuliDef)              \
  X(IBNote)                   \
  X(IBNoteClinGen)            \
  X(IBPost)                   \
  X(IBPwd)                    \
  X(IBReparti)                \
  X(IBRepLis)                 \
  X(IBRepOp)                  \
  X(IBRichiami)               \
  X(IBSaldi)                  \
  X(IBSClin)                  \
  X(IBSimboliServer)          \
  X(IBSQLDB)                  \
  X(IBStampe)                 \
  X(IBStudiSettore)           \
  X(IBStudiSettQuery)         \
  X(IBSuff_an)                \
  X(IBTIPI_CART)              \
  X(IBTipoPag)

namespace dmshared {
// --- the shared datasets above, the lists and the picture lists
#define LM_DECLARE_SHARED_DATASET(name) ds::SqlDataSet* name(TDMClt& dm);
LM_SHARED_DATASETS(LM_DECLARE_SHARED_DATASET)
#undef LM_DECLARE_SHARED_DATASET
ds::MemDataSet* kbmEmailMsg(TDMClt& dm);
ds::MemDataSet* MemDBCod(TDMClt& dm);  // the price lists ("COD" relations)
void RiempiMemDBCod(TDMClt& dm, const QString& positionOn = QString());
std::vector<QImage>& ImageListIcoClin(TDMClt& dm);
QStringList& Sensori(TDMClt& dm);  // listSensori: the acquisition devices
std::vector<QImage>& ImageListAg(TDMClt& dm);  // the patient categories' icons (ICONE_AN)
const QStringList& listColoriOp(TDMClt& dm);   // the therapies' colours by operator ("SIGLA=colour")
const QStringList& listColoriTip(TDMClt& dm);  // the therapies' colours by typology
bool ColorByOperator(TDMClt& dm);  // the chart's therapy list colours by operator (no list: false)
int AltezzaRigaTerapie(TDMClt& dm);  // the therapy rows' height, 0 the style's
std::unique_ptr<QStringList>& listOpenDoc(TDMClt& dm);  // temporary files deleted when the patient closes
ds::MemDataSet* kbmMemStCart(TDMClt& dm);
ds::MemDataSet* kbmPatologie(TDMClt& dm);
void CaricaIconeAn(TDMClt& dm);
chart::TPatologie* Patologie(TDMClt& dm);  // the pathology table, nullptr before it is made
ds::MemDataSet* MemCurPrezz(TDMClt& dm);       // the price list in use (one row)
ds::MemDataSet* kbmMemTipoSconto(TDMClt& dm);  // the kinds of discount
TPrezziStruct& ps(TDMClt& dm);                 // the current folder's price summary (PrezziStruct.h)
Currency& curPrev(TDMClt& dm);                 // the quote total the quote editor computed last
void AssegnaPrezziario(TDMClt& dm);            // the current folder's (or department's) price list in use
void SetPrezzario(TDMClt& dm, const QString& name);
QObject* FindComponent(TDMClt& dm, const QString& name);  // a dataset of the facade by its component name
void AggiungiThumb2(TDMClt& dm, IThumbStrip& view, ds::DataSet& images);  // a thumbnail of the image row

// --- the gateways (money/Money.h, patient/PatientSession.h): the current patient and
//     file are the session's (Patient(dm).CurId(), .CurIdFile())
QObject& Object(TDMClt& dm);  // the facade as the parent of a gateway's helpers (findChild, setParent)
const QObject& Object(const TDMClt& dm);
TMoney& Money(TDMClt& dm);
TPatientSession& Patient(TDMClt& dm);
void ForgetLastPatients(TDMClt& dm);  // empties the quick list of the last patients
TSignature& Firma(TDMClt& dm);        // digital signatures (signature/Signature.h)
// the signature library's digest of a file; empty until the library is loaded
const std::function<QString(const QString& file)>& GetHashFileSHA256(TDMClt& dm);
TAgendaGateway& Agenda(TDMClt& dm);   // agenda/AgendaGateway.h
TQuorDevice& QuorDevice(TDMClt& dm);  // QuorDevice.h: the program's one device object

// --- the configuration database and the listed data files
db::Database* ConfigDatabase(TDMClt& dm);        // IBDatabaseConfig
db::Transaction* ConfigTransaction(TDMClt& dm);  // IBTransactionConfig
db::Database* ExtCodDatabase(TDMClt& dm);        // IBDatabaseExtCod: the outside price codes
db::Transaction* ExtCodTransaction(TDMClt& dm);  // IBTransactionExtCod
QStringList OpenDataFileNames(TDMClt& dm);       // the listed data files (listDB), in order
int DataFileCount(TDMClt& dm);
db::Database* DataFile(TDMClt& dm, int index);  // listDB[index]; nullptr out of range
db::Transaction* DataFileTransaction(TDMClt& dm, int index);  // listTR[index]; nullptr out of range
void SetCurIdFile(TDMClt& dm, int index);       // makes a listed data file current
void execcommand(TDMClt& dm, const QString& sql, db::Database* database);
void ChiudiConnessioniDB(TDMClt& dm);
void ApriConnessioniDB(TDMClt& dm);  // throws when the reopening fails
bool CreaNuovoFile(TDMClt& dm, int tipo, QString& file);  // a new data file (0) or accounting file (2)
void ContiDelTipo(TDMClt& dm, const QString& type);  // IBConti limited to one kind: "R" revenues, "C" costs
void SelezionaConti(TDMClt& dm, int tipo);  // IBConti of revenues (0) or costs (1), and the sector list
void ImpostaPwdDatabase(TDMClt& dm, int index, const QString& fileDB, bool confirm, ds::DataSet* datasetDB);
db::Database* PatientDatabase(TDMClt& dm);        // IBDatabasePaz
db::Transaction* PatientTransaction(TDMClt& dm);  // IBTransactionPaz
void execcommandconfig(TDMClt& dm, const QString& sql);
QString DocumentsFolder(TDMClt& dm);

// --- commands, the logged operator and the facade's switches
QAction* Command(TDMClt& dm, const QString& name);  // TDMClt::Action (Commands.h names)
void BindCommand(TDMClt& dm, const char* name, std::function<void()> fn);  // TDMClt::BindCommand
qint64 SendReportOwner(TDMClt& dm, unsigned msg, quint64 wParam, qint64 lParam);  // to the report's owner window
quint64 MainWindowHandle();                          // TDMClt::MainWindowHandle: the main window, 0 none
const TRecOp& RecOpState(TDMClt& dm);               // the logged operator's rights (RecOp.h)
bool OPAv(TDMClt& dm);
bool IsOpLoggedIn(TDMClt& dm);                 // asks for a login when nobody is logged
bool CanOpenSection(TDMClt& dm, int section);  // the operator's right to a section, refused aloud
void CloseAllChildren(TDMClt& dm, bool clearRights);  // the document windows closed
bool nodontoiatria(TDMClt& dm);                // the practice keeps no dental chart
bool& IsModPagdaFattura(TDMClt& dm);           // a payment is being edited from its invoice
const QPoint& PtInsPrest(TDMClt& dm);          // where the chart window places its next widget
const QString& FormWidgetOwner(TDMClt& dm);    // the window owning the chart's widgets
bool NoContOld(TDMClt& dm);
bool ReadOnly(TDMClt& dm);
bool IsContabForn(TDMClt& dm);  // the accounting window shows a supplier
bool PatientHeldElsewhere();    // another workstation holds the current patient (the global flag)
bool CanMeFirm(TDMClt& dm);     // the logged operator may sign documents
void SetPrintDocBozza(TDMClt& dm, bool on);  // letters print as a draft
bool& printTablet(TDMClt& dm);  // the next print goes to the signature tablet
void SetContabForn(TDMClt& dm, bool on);   // the supplier accounting window opens (true) or closes
void UpdateActionStates(TDMClt& dm);        // the commands' update handlers, now
void StatoActionListContabForn(TDMClt& dm);  // the supplier accounting window's commands
bool& printDocBozza(TDMClt& dm);  // documents print as drafts
void SetOperating(TDMClt& dm, bool value);  // a window's own edit is under way (Operating())
bool& IsMenuVeloce(TDMClt& dm);             // the quick menu of the last patients
QString Prezzario(TDMClt& dm);             // the price list in use
QPointer<QTextEdit>& EditorClin(TDMClt& dm);  // the chart window's diary editor, lent by a window
QString MakePersonalCode(TDMClt& dm);         // a new patient badge
// The e-mail of one message (recipient, subject, attachments); empty without a mail service.
std::function<QString(const QString&, const QString&, const QStringList&)>& InviaEmailSingola(TDMClt& dm);

// --- the cloud service
bool IsAreaWeb(TDMClt& dm);                // switched on
bool IsWebEnabled(TDMClt& dm);             // the practice's cloud account is enabled
ui::AlertWindowManager* AlertManagerMsg(TDMClt& dm);  // the cloud messages' alerts (dxAlertWindowManagerMsg)
const QString& strSincroWeb(TDMClt& dm);  // its switches (WEB_SINCRONIZZA)
QObject* CloudLinkObject(TDMClt& dm);     // the cloud link (DMCltWeb), nullptr until made

// --- reports, agreements, the chart print and XML settings files
void ListaReportFromTable(TDMClt& dm, const QString& tipo, QStringList& list);
bool ImportReportFile(TDMClt& dm, const QString& file, const QString& reportName, bool savePdf, bool addToDiario);
void RiempiStampaClinica(TDMClt& dm, const QString& sortField = QString());
bool ConvenzioniAN(TDMClt& dm, int page);
bool ExportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& file, bool single);
bool ImportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& path, bool single, bool clear);
void ActivateReport(TDMClt& dm, const QString& group, qintptr combo, QObject* report, QObject* submenu,
                    QObject* older);
bool ApriFilePdf(TDMClt& dm, const QString& link, bool open, QString& path);  // a stored PDF made local
bool CaricaFirmaMedico(TDMClt& dm, QImage& image, const QString& strop);  // the doctor's signature picture

// --- the patient's stored documents and the thumbnail strips (documents/)
void AggiungiThumb2i(TDMClt& dm, IThumbStrip& view, ds::DataSet& images, const QString& extra);
int FillThumbView2(TDMClt& dm, IThumbStrip& view, ds::DataSet& images, int limitCode,
                   const QStringList* zones = nullptr);
void AggiungiDocEmettere(TDMClt& dm, int templateId, bool showAlert, int patientCode = -1,
                         ds::DataSet* target = nullptr, const QByteArray* text = nullptr);
void AggiungiRisEsterna(TDMClt& dm, int idDoc);
bool ActionStampaExecute(TDMClt& dm, int mode);  // 0 printer, 1 stored PDF, 2 PDF without printing
int TrovaDocumento(TDMClt& dm, const QString& therapy, const QString& field);  // -1 none
void CaricaReportFromTable(TDMClt& dm, const QString& tipo, QComboBox* comboReport, QObject* report, QObject* submenu,
                           rpt::Report* report4);
void StampaConsensi(TDMClt& dm, const QStringList& typologies);  // the consents of those typologies
TAlias* Alias(TDMClt& dm);  // the stored files' folder aliases (Alias.h)
QString NomeAutoSalvataggio(TDMClt& dm, bool ftp);  // a new automatic name of a stored picture
QString PercorsoAutosalvataggio(TDMClt& dm);  // the current patient's folder of stored files
int salvadocumento(TDMClt& dm, QString& path, bool save, quint64 sender);
// a stored file made local (an FTP store's file downloaded to the cache)
QString RecuperaFileImgDoc(TDMClt& dm, const QString& stored, ds::DataSet* settings);
QString RecuperaFileImgDoc(TDMClt& dm, int autoid, ds::DataSet* settings);
bool InsertImgFromStream(TDMClt& dm, const QByteArray& jpeg, const QString& file, bool csubito, bool origPath);
void LoadThumbnail(TDMClt& dm, int index, IThumbStrip& view, bool details);
void ImageEnMViewImageDraw2(TDMClt& dm, IThumbStrip& view, int index, int left, int top, QPainter& canvas);
void FtpScaricaFile(TDMClt& dm, const QString& remote, const QString& local);  // at once, from the FTP store
const QString& FtpStoreHost(TDMClt& dm);  // the FTP image store's host, empty when none is set
bool FtpStoreMode(TDMClt& dm);  // the current data file keeps its pictures on the FTP store
std::shared_ptr<net::FtpClient> FtpStore(TDMClt& dm);
net::FtpClient& ConnectedFtpStore(TDMClt& dm);
QString FtpCacheFolder(TDMClt& dm);  // with a trailing "/"
void ImpostaServerFtp(TDMClt& dm);
void DeleteStoreFile(TDMClt& dm, const QString& stored, bool image);  // a stored file (or FTP file) removed
void PutFileOnFtpStore(TDMClt& dm, const QString& stored, const QString& local, net::FtpClient* client,
                       bool makeThumb = false, bool inBackground = false, bool deleteLocal = false,
                       const QString& signatureFile = QString());
}  // namespace dmshared
