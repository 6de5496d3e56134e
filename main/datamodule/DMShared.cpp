#include "DMShared.h"

#include "DMClt.h"
#include "FbDatabase.h"

namespace dmshared {
#define LM_DEFINE_SHARED_DATASET(name) \
  ds::SqlDataSet* name(TDMClt& dm) { return dm.name; }
LM_SHARED_DATASETS(LM_DEFINE_SHARED_DATASET)
#undef LM_DEFINE_SHARED_DATASET

ds::MemDataSet* kbmEmailMsg(TDMClt& dm) { return dm.kbmEmailMsg; }
ds::MemDataSet* MemDBCod(TDMClt& dm) { return dm.MemDBCod; }
void RiempiMemDBCod(TDMClt& dm, const QString& positionOn) { dm.RiempiMemDBCod(positionOn); }
std::vector<QImage>& ImageListIcoClin(TDMClt& dm) { return dm.ImageListIcoClin; }
QStringList& Sensori(TDMClt& dm) { return dm.listSensori; }
std::vector<QImage>& ImageListAg(TDMClt& dm) { return dm.ImageListAg; }
QObject* FindComponent(TDMClt& dm, const QString& name) { return dm.FindComponent(name); }
void AggiungiThumb2(TDMClt& dm, IThumbStrip& view, ds::DataSet& images) { dm.AggiungiThumb2(view, images); }

db::Database* ConfigDatabase(TDMClt& dm) { return dm.IBDatabaseConfig; }
db::Transaction* ConfigTransaction(TDMClt& dm) { return dm.IBTransactionConfig; }
quint64 MainWindowHandle() { return TDMClt::MainWindowHandle; }
QAction* Command(TDMClt& dm, const QString& name) { return dm.Action(name); }
TMoney& Money(TDMClt& dm) { return dm.Money(); }
TPatientSession& Patient(TDMClt& dm) { return dm.Patient(); }
const TRecOp& RecOpState(TDMClt& dm) { return dm.RecOpState(); }
QStringList OpenDataFileNames(TDMClt& dm) {
  QStringList names;
  for (const auto& d : dm.listDB) names << d->databaseName();
  return names;
}
int DataFileCount(TDMClt& dm) { return int(dm.listDB.size()); }
db::Database* DataFile(TDMClt& dm, int index) {
  return index >= 0 && index < int(dm.listDB.size()) ? dm.listDB[size_t(index)].get() : nullptr;
}
void execcommand(TDMClt& dm, const QString& sql, db::Database* database) { dm.execcommand(sql, database); }
bool IsContabForn(TDMClt& dm) { return dm.IsContabForn; }
void SetOperating(TDMClt& dm, bool value) { dm.SetOperating(value); }
bool& IsMenuVeloce(TDMClt& dm) { return dm.IsMenuVeloce; }
QString Prezzario(TDMClt& dm) { return dm.Prezzario(); }
bool& printTablet(TDMClt& dm) { return dm.printTablet; }
QPointer<QTextEdit>& EditorClin(TDMClt& dm) { return dm.EditorClin; }
QString MakePersonalCode(TDMClt& dm) { return dm.MakePersonalCode(); }
std::function<QString(const QString&, const QString&, const QStringList&)>& InviaEmailSingola(TDMClt& dm) {
  return dm.InviaEmailSingola;
}
bool NoContOld(TDMClt& dm) { return dm.NoContOld(); }
bool OPAv(TDMClt& dm) { return dm.OPAv(); }
bool ReadOnly(TDMClt& dm) { return dm.ReadOnly(); }
bool IsAreaWeb(TDMClt& dm) { return dm.IsAreaWeb; }
const QString& strSincroWeb(TDMClt& dm) { return dm.strSincroWeb; }
QObject* CloudLinkObject(TDMClt& dm) { return dm.DMCltWeb.get(); }
void ForgetLastPatients(TDMClt& dm) {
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
TAgendaGateway& Agenda(TDMClt& dm) { return dm.Agenda(); }
TSignature& Firma(TDMClt& dm) { return dm.Firma(); }
TQuorDevice& QuorDevice(TDMClt& dm) { return dm.QuorDevice(); }
db::Database* PatientDatabase(TDMClt& dm) { return dm.IBDatabasePaz; }
db::Transaction* PatientTransaction(TDMClt& dm) { return dm.IBTransactionPaz; }
void execcommandconfig(TDMClt& dm, const QString& sql) { dm.execcommandconfig(sql); }
QString RecuperaFileImgDoc(TDMClt& dm, int autoid, ds::DataSet* settings) {
  return dm.RecuperaFileImgDoc(autoid, settings);
}
TAlias* Alias(TDMClt& dm) { return dm.Alias.get(); }
QString FtpCacheFolder(TDMClt& dm) { return dm.FtpCacheFolder(); }
QString DocumentsFolder(TDMClt& dm) { return dm.DocumentsFolder(); }
void ActivateReport(TDMClt& dm, const QString& group, qintptr combo, QObject* report, QObject* submenu,
                    QObject* older) {
  dm.ActivateReport(group, combo, report, submenu, older);
}
void CaricaReportFromTable(TDMClt& dm, const QString& tipo, QComboBox* comboReport, QObject* report,
                           QObject* BXcomboReport, rpt::Report* Report4) {
  dm.CaricaReportFromTable(tipo, comboReport, report, BXcomboReport, Report4);
}
bool CaricaFirmaMedico(TDMClt& dm, QImage& image, const QString& strop) { return dm.CaricaFirmaMedico(image, strop); }
}  // namespace dmshared
