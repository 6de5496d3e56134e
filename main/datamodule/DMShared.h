#pragma once
// What a small window asks of the data module, without the facade's header
// (DMClt.h): the shared datasets by their component names, the commands, the
// gateways and a few switches. A file that includes only this header is not
// rebuilt when the facade changes. Code that already holds the data module
// passes it (`dmshared::IBIva(dm)`); code reaching the global writes
// `if (DMClt) dmshared::IBIva(*DMClt)`. A dataset missing here is added to the
// list below, not reached by including DMClt.h.
#include <QStringList>
#include <vector>

class QAction;
class QImage;
class QObject;
class TDMClt;
class TMoney;
class TPatientSession;
class TRecOp;
namespace ds {
class DataSet;
}
namespace db {
class Database;
class Transaction;
}
namespace ds {
class MemDataSet;
class SqlDataSet;
}

extern TDMClt* DMClt;

#define LM_SHARED_DATASETS(X) \
  X(IBAn)                     \
  X(IBAspetto)                \
  X(IBCart)                   \
  X(IBCartNoteCont)           \
  X(IBClin)                   \
  X(IBClinAll)                \
  X(IBContabPag)              \
  X(IBConv)                   \
  X(IBConvAnEnte)             \
  X(IBDSOperatori)            \
  X(IBDSTipologie)            \
  X(IBDoc)                    \
  X(IBIMP_CLIN)               \
  X(IBIcone)                  \
  X(IBIcone_AN)               \
  X(IBImmagini)               \
  X(IBImpCont)                \
  X(IBIntestazioni)           \
  X(IBIva)                    \
  X(IBModulDig)               \
  X(IBPwd)                    \
  X(IBRichiami)               \
  X(IBSimboliServer)          \
  X(IBStudiSettQuery)         \
  X(IBStudiSettore)           \
  X(IBTipoPag)                \
  X(IB_IMPIMG)

namespace dmshared {
#define LM_DECLARE_SHARED_DATASET(name) ds::SqlDataSet* name(TDMClt& dm);
LM_SHARED_DATASETS(LM_DECLARE_SHARED_DATASET)
#undef LM_DECLARE_SHARED_DATASET
ds::MemDataSet* kbmEmailMsg(TDMClt& dm);
ds::MemDataSet* MemDBCod(TDMClt& dm);  // the price lists ("COD" relations)
void RiempiMemDBCod(TDMClt& dm, const QString& positionOn = QString());
std::vector<QImage>& ImageListIcoClin(TDMClt& dm);
QStringList& Sensori(TDMClt& dm);  // listSensori: the acquisition devices

db::Database* ConfigDatabase(TDMClt& dm);        // IBDatabaseConfig
db::Transaction* ConfigTransaction(TDMClt& dm);  // IBTransactionConfig
quint64 MainWindowHandle();  // TDMClt::MainWindowHandle: the main window, 0 none
QAction* Command(TDMClt& dm, const QString& name);  // TDMClt::Action (Commands.h names)
TMoney& Money(TDMClt& dm);
TPatientSession& Patient(TDMClt& dm);
const TRecOp& RecOpState(TDMClt& dm);  // the logged operator's rights (RecOp.h)
QStringList OpenDataFileNames(TDMClt& dm);  // the listed data files (listDB), in order
int DataFileCount(TDMClt& dm);
int CurIdFile(TDMClt& dm);
db::Database* DataFile(TDMClt& dm, int index);  // listDB[index]; nullptr out of range
void execcommand(TDMClt& dm, const QString& sql, db::Database* database);
bool IsContabForn(TDMClt& dm);  // the accounting window shows a supplier
bool NoContOld(TDMClt& dm);
bool OPAv(TDMClt& dm);
int CurId(TDMClt& dm);  // the current patient, <= 0 none
bool ReadOnly(TDMClt& dm);
bool IsAreaWeb(TDMClt& dm);  // the cloud service is switched on
const QString& strSincroWeb(TDMClt& dm);  // the cloud switches (WEB_SINCRONIZZA)
QObject* CloudLinkObject(TDMClt& dm);  // the cloud link (DMCltWeb), nullptr until made
void ForgetLastPatients(TDMClt& dm);  // empties the quick list of the last patients

// Reports, agreements, the chart print and XML settings files.
void ListaReportFromTable(TDMClt& dm, const QString& tipo, QStringList& list);
bool ImportReportFile(TDMClt& dm, const QString& file, const QString& reportName, bool savePdf, bool addToDiario);
void RiempiStampaClinica(TDMClt& dm, const QString& sortField = QString());
bool ConvenzioniAN(TDMClt& dm, int page);
bool ExportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& file, bool single);
bool ImportDataSetXml(TDMClt& dm, ds::DataSet& dataSet, const QString& path, bool single, bool clear);
void SetCurIdFile(TDMClt& dm, int index);  // makes a listed data file current
void ChiudiConnessioniDB(TDMClt& dm);
void ApriConnessioniDB(TDMClt& dm);  // throws when the reopening fails
}  // namespace dmshared
