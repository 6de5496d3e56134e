#pragma once
// What a small window asks of the data module, without the facade's header
// (DMClt.h): the shared datasets by their component names, the gateways, the
// commands and a few switches. A file that includes only this header is not
// rebuilt when the facade changes. Code that already holds the data module
// passes it (`dmshared::IBIva(dm)`); code reaching the global writes
// `if (DMClt) dmshared::IBIva(*DMClt)`.
// This is no second facade: what a concern does is asked of its gateway
// (`dmshared::Money(dm).MemorizzaScadenze(...)`), and a window that needs a
// gateway takes it by reference. A forwarder is added here only for a shared
// dataset or a switch of the facade a small window reads, under its group.
#include <QPointer>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class QComboBox;
class QImage;
class QObject;
class QTextEdit;
class TAgendaGateway;
class TAlias;
class IThumbStrip;
class TDMClt;
class TMoney;
class TPatientSession;
class TQuorDevice;
class TRecOp;
class TSignature;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace rpt {
class Report;
}  // namespace rpt

extern TDMClt* DMClt;

#define LM_SHARED_DATASETS(X) \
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
  X(IBConti)                  \
  X(IBConv)                   \
  X(IBConvAnEnte)             \
  X(IBDSCodici)               \
  X(IBDSOperatori)            \
  X(IBDSTipologie)            \
  X(IBDataSetComuni)          \
  X(IBDoc)                    \
  X(IBDocAudio)               \
  X(IBIMP_CLIN)               \
  X(IBIcone)                  \
  X(IBIcone_AN)               \
  X(IBImmagini)               \
  X(IBImpAnamnesiAll)         \
  X(IBImpCont)                \
  X(IBIntestazioni)           \
  X(IBIva)                    \
  X(IBModulDig)               \
  X(IBModuliDef)              \
  X(IBNote)                   \
  X(IBNoteClinGen)            \
  X(IBPwd)                    \
  X(IBRichiami)               \
  X(IBSimboliServer)          \
  X(IBStudiSettQuery)         \
  X(IBStudiSettore)           \
  X(IBSuff_an)                \
  X(IBTipoPag)                \
  X(IB_IMPIMG)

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
std::vector<QImage>& ImageListAg(TDMClt& dm);
QObject* FindComponent(TDMClt& dm, const QString& name);  // a dataset of the facade by its component name
void AggiungiThumb2(TDMClt& dm, IThumbStrip& view, ds::DataSet& images);  // a thumbnail of the image row

// --- the gateways (money/Money.h, patient/PatientSession.h): the current patient and
//     file are the session's (Patient(dm).CurId(), .CurIdFile())
TMoney& Money(TDMClt& dm);
TPatientSession& Patient(TDMClt& dm);
void ForgetLastPatients(TDMClt& dm);  // empties the quick list of the last patients
TAgendaGateway& Agenda(TDMClt& dm);   // agenda/AgendaGateway.h
TSignature& Firma(TDMClt& dm);        // signature/Signature.h
TQuorDevice& QuorDevice(TDMClt& dm);  // QuorDevice.h: the program's one device object

// --- the configuration database and the listed data files
db::Database* ConfigDatabase(TDMClt& dm);        // IBDatabaseConfig
db::Transaction* ConfigTransaction(TDMClt& dm);  // IBTransactionConfig
QStringList OpenDataFileNames(TDMClt& dm);       // the listed data files (listDB), in order
int DataFileCount(TDMClt& dm);
db::Database* DataFile(TDMClt& dm, int index);  // listDB[index]; nullptr out of range
void SetCurIdFile(TDMClt& dm, int index);       // makes a listed data file current
void execcommand(TDMClt& dm, const QString& sql, db::Database* database);
void ChiudiConnessioniDB(TDMClt& dm);
void ApriConnessioniDB(TDMClt& dm);  // throws when the reopening fails
db::Database* PatientDatabase(TDMClt& dm);        // IBDatabasePaz
db::Transaction* PatientTransaction(TDMClt& dm);  // IBTransactionPaz
void execcommandconfig(TDMClt& dm, const QString& sql);
QString RecuperaFileImgDoc(TDMClt& dm, int autoid, ds::DataSet* settings);  // the local copy of a stored row's file
TAlias* Alias(TDMClt& dm);  // the path aliases of the stored files, nullptr until read
QString FtpCacheFolder(TDMClt& dm);
QString DocumentsFolder(TDMClt& dm);

// --- commands, the logged operator and the facade's switches
QAction* Command(TDMClt& dm, const QString& name);  // TDMClt::Action (Commands.h names)
quint64 MainWindowHandle();                          // TDMClt::MainWindowHandle: the main window, 0 none
const TRecOp& RecOpState(TDMClt& dm);               // the logged operator's rights (RecOp.h)
bool OPAv(TDMClt& dm);
bool NoContOld(TDMClt& dm);
bool ReadOnly(TDMClt& dm);
bool IsContabForn(TDMClt& dm);  // the accounting window shows a supplier
void SetOperating(TDMClt& dm, bool value);  // a window's own edit is under way (Operating())
bool& IsMenuVeloce(TDMClt& dm);             // the quick menu of the last patients
QString Prezzario(TDMClt& dm);             // the price list in use
bool& printTablet(TDMClt& dm);             // the next print goes to the signature tablet
QPointer<QTextEdit>& EditorClin(TDMClt& dm);  // the chart window's diary editor, lent by a window
QString MakePersonalCode(TDMClt& dm);         // a new patient badge
// The e-mail of one message (recipient, subject, attachments); empty without a mail service.
std::function<QString(const QString&, const QString&, const QStringList&)>& InviaEmailSingola(TDMClt& dm);

// --- the cloud service
bool IsAreaWeb(TDMClt& dm);                // switched on
const QString& strSincroWeb(TDMClt& dm);  // its switches (WEB_SINCRONIZZA)
QObject* CloudLinkObject(TDMClt& dm);     // the cloud link (DMCltWeb), nullptr until made

// --- reports, agreements, the chart print and XML settings files
void ListaReportFromTable(TDMClt& dm, const QString& tipo, QStringList& list);
bool ImportReportFile(TDMClt& dm, const QString& file, const QString& reportName, bool savePdf, bool addToDiario);
void RiempiStampaClinica(TDMClt& dm, const QString& sortField = QString());
bool ConvenzioniAN(TDMClt& dm, int page);
bool ExportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& file, bool single);
bool ImportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& path, bool single, bool clear);
void ActivateReport(TDMClt& dm, const QString& group, qintptr combo, QObject* report, QObject* submenu, QObject* older);
void CaricaReportFromTable(TDMClt& dm, const QString& tipo, QComboBox* comboReport, QObject* report,
                           QObject* BXcomboReport, rpt::Report* Report4);
bool CaricaFirmaMedico(TDMClt& dm, QImage& image, const QString& strop);  // the doctor's signature picture
}  // namespace dmshared
