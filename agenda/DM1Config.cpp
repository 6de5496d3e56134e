// TDM1: the configuration database's report templates (group "Agenda"), the
// clinic row, the image store's FTP server and the template conversion.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include "DM1.h"
#include "ShortCommands.h"
#include "Folders.h"
#include "Ftp.h"
#include "LmError.h"
#include "Report.h"

// Keeps the report templates of the appointment book in STAMPE and reaches the other configuration
// tables it needs. The setup of the datasets has to run before anything opens them, as it supplies
// their SQL and the handlers for new rows and filtering. The template methods then start with
// ConnettiDBConfig, which opens connection, transaction and IBStampe where needed, and work on the
// current row of that one shared dataset. Writes are committed with the transaction's context
// retained, so the list can stay open between calls. The FTP settings use the same connection but
// leave IBStampe alone.
void TDM1::setupConfigDatasets() {
  IBStampe.setName(QStringLiteral("IBStampe"));
  IBStampe.setSelectSQL(QStringLiteral("select * from STAMPE"));
  IBStampe.setInsertSQL(QStringLiteral("insert into STAMPE (ID, TIPO, NOME_REPORT, REPORT, REPORT_FR4) values (:ID, "
                                       ":TIPO, :NOME_REPORT, :REPORT, :REPORT_FR4)"));
  IBStampe.setModifySQL(QStringLiteral("update STAMPE set ID = :ID, TIPO = :TIPO, NOME_REPORT = :NOME_REPORT, REPORT "
                                       "= :REPORT, REPORT_FR4 = :REPORT_FR4 where ID = :OLD_ID"));
  IBStampe.setDeleteSQL(QStringLiteral("delete from STAMPE where ID = :OLD_ID"));
  IBStampe.setRefreshSQL(
      QStringLiteral("select ID, TIPO, NOME_REPORT, REPORT, REPORT_FR4 from STAMPE where ID = :ID"));
  IBStampe.onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("TIPO")).setAsString(QStringLiteral("Agenda"));
    // STAMPE has no generator in this schema (as for the main program): the next key.
    db::Query q(&IBDatabaseConfig, &IBTransactionConfig);
    // The maximum is taken over the whole table, including other groups' rows that the filter
    // hides, since ID is shared by them. IDs 1, 2 and 7 give 8, and an empty table gives 1.
    q.setSQL(QStringLiteral("select coalesce(max(ID), 0) + 1 from STAMPE"));
    d.fieldByName(QStringLiteral("ID")).setValue(q.scalar());
  };
  IBStampe.onFilterRecord = [](ds::DataSet& d) {
    return d.fieldByName(QStringLiteral("TIPO")).asString() == QLatin1String("Agenda");
  };
  // The appointment book lists and edits the templates of its own group only.
  IBStampe.setFiltered(true);

  IBImpClin.setName(QStringLiteral("IBImpClin"));
  IBImpClin.setSelectSQL(QStringLiteral("select ID,LAST_CHANGEREPORT,ALIASP,MEMO_AGENDA from IMP_CLINICA"));
  IBImpClin.setInsertSQL(QStringLiteral("insert into IMP_CLINICA (ID,LAST_CHANGEREPORT,ALIASP,MEMO_AGENDA) values "
                                        "(:ID,:LAST_CHANGEREPORT,:ALIASP,:MEMO_AGENDA)"));
  IBImpClin.setModifySQL(QStringLiteral("update IMP_CLINICA set LAST_CHANGEREPORT = :LAST_CHANGEREPORT, ALIASP = "
                                        ":ALIASP, MEMO_AGENDA = :MEMO_AGENDA where ID = :OLD_ID"));

  IB_IMPIMG.setName(QStringLiteral("IB_IMPIMG"));
  // This dataset gets a select and no statements for writing: it serves to read the image store's
  // settings.
  IB_IMPIMG.setSelectSQL(QStringLiteral("select * from IMP_IMMAGINI"));
}

// The leading colons are needed because this method has the same name as the free function and
// hides it.
void TDM1::SetupConfigDatabase() { ::SetupConfigDatabase(IBDatabaseConfig); }

// May be called again at any time, since each step is skipped when already done. The order
// matters: the database must be set up before it is opened, and the transaction runs before the
// dataset reads.
void TDM1::ConnettiDBConfig() {
  if (!IBDatabaseConfig.connected()) {
    SetupConfigDatabase();
    IBDatabaseConfig.open();
  }
  IBTransactionConfig.startIfNeeded();
  if (!IBStampe.active()) IBStampe.open();
}

void TDM1::CaricaFileReport(IReportList* cbReport) {
  ConnettiDBConfig();
  // The list is remembered even when it is null, so calling with null detaches the earlier one.
  comboReport = cbReport;
  if (!cbReport) return;
  QStringList names;
  IBStampe.fetchAll();
  for (IBStampe.first(); !IBStampe.eof(); IBStampe.next())
    names << IBStampe.fieldByName(QStringLiteral("NOME_REPORT")).asString();
  IBTransactionConfig.commitRetaining();
  // Puts the dataset on its first row, in step with index 0 selected in the list; an empty list
  // gets -1, no selection.
  IBStampe.first();
  cbReport->SetItems(names, names.isEmpty() ? -1 : 0);
}

// Converts a template through an outside library and stores the result in the current row of
// IBStampe. The caller must have that row selected, because id is only passed on to the library
// and is not used to find the row.
void TDM1::convertireport(rpt::Report& frxReport1, int id) {
  QLibrary lib(QDir(settings::programFolder()).filePath(QStringLiteral("libLMStampeConvert.so")));
  if (!lib.load()) throw lm::Error(QStringLiteral("Impossibile caricare la libreria"));
  using Convert = void (*)(db::Database*, rpt::Report*, int);
  // The cast cannot be checked by the compiler: the library's function must have exactly these
  // parameters.
  const auto convert = reinterpret_cast<Convert>(lib.resolve("ConvertiStampe"));
  if (!convert) {
    lib.unload();
    // Storing the component as it stands would pass an unconverted template off as converted.
    throw lm::Error(QStringLiteral("Conversione della stampa non riuscita: LMStampeConvert non offre ConvertiStampe. "
                                   "La stampa non è stata modificata."));
  }
  try {
    convert(&IBDatabaseConfig, &frxReport1, id);
  } catch (...) {
    // The library is released on the error path too, and only then does the error go on to the
    // caller.
    lib.unload();
    throw;
  }
  lib.unload();
  const QByteArray stream = frxReport1.SaveToStream();
  IBStampe.edit();
  try {
    IBStampe.fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(stream);
    IBStampe.post();
  } catch (...) {
    // Without the cancel a failed post would leave the shared dataset in edit mode for the next
    // user of it.
    if (IBStampe.isEditing()) IBStampe.cancel();
    throw;
  }
  IBTransactionConfig.commitRetaining();
}

void TDM1::ImpostaServerFtp(net::FtpClient& IdFTP) {
  if (!IBDatabaseConfig.connected()) {
    SetupConfigDatabase();
    IBDatabaseConfig.open();
  }
  IBTransactionConfig.startIfNeeded();
  // Closing first forces a new read, so that changed server settings take effect without a
  // restart.
  IB_IMPIMG.close();
  IB_IMPIMG.open();
  ApplyImageStoreFtp(IB_IMPIMG, IdFTP);
}

// ---------------------------------------------------------------- templates by name

void TDM1::ImportaStampeAgenda() {
  ConnettiDBConfig();
  // Once a session: a stock template deleted by the user stays deleted until the next start.
  if (m_stampeImportate) return;
  // Set before the loop, so an import that fails halfway is not tried again in this session.
  m_stampeImportate = true;
  const QDir folder(QDir(settings::programFolder()).filePath(QStringLiteral("report/Agenda")));
  for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name)) {
    // A template already present under this name is kept, so the user's changes to it are not
    // overwritten by the file.
    if (IBStampe.locate(QStringLiteral("NOME_REPORT"), f.completeBaseName())) continue;
    QFile file(f.filePath());
    if (!file.open(QIODevice::ReadOnly)) continue;
    // Each file is committed on its own by ScriviStampa; templates stored before a later failure
    // remain.
    ScriviStampa(f.completeBaseName(), file.readAll());
  }
}

// An empty result can mean an unknown name or a template without content; the caller cannot tell
// the two apart.
QByteArray TDM1::LeggiStampa(const QString& nome) {
  ConnettiDBConfig();
  if (!IBStampe.locate(QStringLiteral("NOME_REPORT"), nome)) return {};
  return IBStampe.fieldByName(QStringLiteral("REPORT_FR4")).asBytes();
}

// The name serves as the key: an existing template gets the new content, otherwise a row is added,
// for which the new-record handler supplies group and ID.
void TDM1::ScriviStampa(const QString& nome, const QByteArray& stream) {
  ConnettiDBConfig();
  if (IBStampe.locate(QStringLiteral("NOME_REPORT"), nome)) {
    IBStampe.edit();
  } else {
    IBStampe.append();
    IBStampe.fieldByName(QStringLiteral("NOME_REPORT")).setAsString(nome);
  }
  try {
    IBStampe.fieldByName(QStringLiteral("REPORT_FR4")).setAsBytes(stream);
    IBStampe.post();
  } catch (...) {
    if (IBStampe.isEditing()) IBStampe.cancel();
    // Undoes the failed write but keeps the transaction usable, as the open dataset still depends
    // on it.
    IBTransactionConfig.rollbackRetaining();
    throw;
  }
  IBTransactionConfig.commitRetaining();
}

void TDM1::EliminaStampa(const QString& nome) {
  ConnettiDBConfig();
  // A name that is not found counts as already deleted and raises no error.
  if (!IBStampe.locate(QStringLiteral("NOME_REPORT"), nome)) return;
  try {
    IBStampe.remove();
  } catch (...) {
    IBTransactionConfig.rollbackRetaining();
    throw;
  }
  IBTransactionConfig.commitRetaining();
}

void TDM1::ImportaStampaDaFile(const QString& nome, const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("Impossibile leggere il file ") + file);
  const QByteArray data = f.readAll();
  // The file is first loaded into a throwaway report, so that an error raised while loading stops
  // the import before the table is touched. What is stored are the file's own bytes, not a version
  // saved again by the report.
  rpt::Report check;
  check.LoadFromStream(data);
  ScriviStampa(nome, data);
}
