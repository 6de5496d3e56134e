/*
 * Brings an existing patient data file up to CurrentPatientFileVersion in numbered steps.
 * UpgradePatientFile reads the stored version, drops old bookkeeping columns, checks the range and
 * has runStep carry out one step after another. A step opens with beginStep, which commits earlier
 * work and sets the commit and rollback rules, then sends its statements through one, together,
 * stop or scriptFile over a shared transaction and statement runner. A failure in one or together
 * lets the step go on, while stop and a stopping script end the upgrade with PatientUpgradeError.
 * The number in IMPOSTAZIONI records the progress, so a later run resumes from it.
 */
#include "PatientUpgrade.h"
#include "UpgradeStatements.h"
#include "PatientFileUse.h"

#include <FbDatabase.h>
#include <Folders.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace dbcheck {

PatientUpgradeError::PatientUpgradeError(const QString& message) : lm::Error(message) {}

namespace {

// Tables that DropOpColumns strips of their OP column before the steps run. ANAMNESI,
// STERILIZZAZIONI and PRESCRIZIONE are not among them: steps 110, 119 and 120 give those an OP
// that stays.
const QStringList opTables = {
    "DETTAGLIOFAT", "ANAGRAFICA", "CARTELLE", "CLINICA", "CONTAB", "DIAGNOSI",
    "IMMAGINI", "IMPLANT", "IMPLANT_DET", "LOCKREC", "ORTO_TRACC", "PRESCRIZIONI",
    "SCLINICA", "IMMAGINI_DET", "PRESCR_DETT", "RICHIAMI", "SONDAGGI", "NOTE"};

// Tables that DropEntryIdColumns strips of LastModificationTime and ENTRYID. An older file need
// not have all of them yet: STERILIZZAZIONI, for one, comes with step 119. The drop for an absent
// table does not hold up the others.
const QStringList entryIdTables = {
    "ANAGRAFICA", "ANAMNESI", "CARTELLE", "CLINICA", "CONTAB", "DETTAGLIOFAT",
    "DIAGNOSI", "DOCUMENTI", "IMMAGINI", "IMMAGINI_DET", "IMPLANT", "IMPLANT_DET",
    "LOCKREC", "ORTO_TRACC", "PRESCRIZIONI", "RICHIAMI", "SCLINICA", "SONDAGGI",
    "PRESCRIZIONE", "PRESCR_DETT", "STERILIZZAZIONI"};

// PSQL bodies hold ";" and ":NAME" texts; statements go to the engine whole.
const char* createDocIdTrigger =
    "CREATE OR ALTER TRIGGER CREATE_DOC_ID FOR DOCUMENTI\n"
    "ACTIVE BEFORE INSERT POSITION 0\n"
    "AS\n"
    "BEGIN\n"
    "  IF ((NEW.IDDOC IS NULL) OR (NEW.IDDOC < 0)) THEN\n"
    "    NEW.IDDOC = GEN_ID(DOC_ID_GEN, 1);\n"
    "END";

// Numbers a DOCUMENTI_DETT row from its generator when IDDOC_DETT arrives null or negative; zero
// and positive numbers are kept as given. The engine resolves the generator when it compiles the
// trigger, so step 141 creates the generator first.
const char* setCodDocumentiDettTrigger =
    "CREATE OR ALTER TRIGGER SET_COD_DOCUMENTI_DETT FOR DOCUMENTI_DETT\n"
    "ACTIVE BEFORE INSERT POSITION 0\n"
    "AS\n"
    "BEGIN\n"
    "  IF ((NEW.IDDOC_DETT IS NULL) OR (NEW.IDDOC_DETT < 0)) THEN\n"
    "    NEW.IDDOC_DETT = GEN_ID(ID_DOCUMENTI_DETT_GEN, 1);\n"
    "END";

// The check that step 115 puts on domain BOOL. Columns of the domain may hold '0', '1', '2' or
// null; the engine refuses another value, such as '3'.
const char* boolCheck = "CHECK (VALUE IN ('1','0','2') or Value is null)";

// The text for a file that cannot be upgraded. UpgradePatientFile passes the start version as
// `current`, so when a chosen start has lowered it, the lowered number is shown and not the one
// stored in the file.
QString versionError(const QString& dbName, const QString& current) {
  return QString("%1 Versione file non corretta: Corrente %2 Richiesta %3")
      .arg(dbName, current)
      .arg(CurrentPatientFileVersion);
}

}  // namespace

// ------------------------------------------------------------------ views

QString TPatientUpgrade::clinicaAnView(int form) {
  // cols names the view's columns and sel gives their sources. The engine pairs them by position,
  // so a new column must be added to both in the same place. `form` is the file version whose
  // shape is wanted: 114 passes the tests for 109 and 114, so that view has INCURA and the folder
  // filter but not DATA_DI_NASCITA, which needs 123.
  QString cols =
      "TERAPIA, DENTE, DATA, DATAFATTO, DESCRIZIONE, TEMPO, DOTTORE, FATTO, PREZZO, TIPO, "
      "PROGRESSIVO, STATO, CONVENZIONE, COGNOME, NOME, PREVENTIVO, SCONTO, SCONTOIMPORTO, "
      "PREVTOTSCONT, CLI_FOR, IDFATT, IDPAG, PREZZOSC, SCONV";
  QString sel =
      "terapia,dente,data,datafatto,descrizione,tempo,clinica.dottore,fatto,prezzo,clinica.tipo,\n"
      "progressivo,stato,clinica.convenzione,cognome,nome,preventivo,SCONTO,SCONTOIMPORTO,\n"
      "PREVTOTSCONT,CLI_FOR,IDFATT,IDPAG,PREZZOSC,SCONV";
  if (form >= 109) { cols += ", INCURA"; sel += ",anagrafica.INCURA"; }
  if (form >= 123) { cols += ", DATA_DI_NASCITA"; sel += ",anagrafica.DATA_DI_NASCITA"; }
  if (form >= 126) { cols += ", DIAGNOSI, FATTA_ANNI_DIV"; sel += ",clinica.DIAGNOSI,FATTA_ANNI_DIV"; }
  // A view can only be made once its columns exist. PREZZO_CONV comes with step 127 and
  // DATA_PAGATO with step 129, so this form can be asked for from step 130 on.
  if (form >= 130) {
    cols += ", DATA_PAGATO, PREZZO_CONV, BADGE";
    sel += ",DATA_PAGATO,PREZZO_CONV,anagrafica.BADGE";
  }
  if (form >= 137) { cols += ", NOTE"; sel += ",CLINICA.NOTE"; }
  QString text = "CREATE VIEW CLINICA_AN (" + cols + ")\nAS select " + sel +
                 " from clinica left\n"
                 "join anagrafica on clinica.codice_cliente = anagrafica.codice_cliente left join cartelle\n"
                 "on clinica.codice_cliente = cartelle.codice_cliente and clinica.numero_cartella =cartelle.numero_cartella";
  // The filter tests the outer-joined table. A CLINICA row without a matching folder reads null in
  // DISATTIVA and drops out of the view, as does a row whose folder holds null or another value,
  // such as 2. Below form 114 those rows are shown.
  if (form >= 114) text += "\nwhere cartelle.disattiva in (0,1)";
  return text;
}

// Builds CONTAB_AN with the same pairing of cols and sel by position as clinicaAnView. Both tables
// have a CONTO: the one of CONTAB keeps the name and the one of ANAGRAFICA appears as CONTO_1.
// There is no filter, and the left join keeps a CONTAB row whose patient is not found, with the
// ANAGRAFICA columns null.
QString TPatientUpgrade::contabAnView(int form) {
  QString cols =
      "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA, IMPORTO, DESCRIZIONE, "
      "CASSA_BANCA, DOTTORE, IMPORTO_TASSE, DATASCAD, CONTO, DESCRMOV, IMPORTOIVA, IMPORTORA, "
      "PAGATO, INSCADENZA, CONIVA, CONRA, INTESTAZIONE, BANCA_DI_GIRO, COGNOME, NOME, INDIRIZZO, "
      "CITTA, CAP, PROVINCIA, CF, TIPOPAG, DESCRPAG, CONTO_1, GRAFICO, CLI_FOR, CASSA";
  QString sel =
      "contab.codice_cliente,contab.numero_cartella,contab.autoid,contab.tipo,contab.numero,contab.data,"
      "contab.importo,contab.descrizione,contab.cassa_banca,\n"
      "contab.dottore,contab.importo_tasse,contab.datascad,contab.conto,contab.descrmov,contab.importoiva,"
      "contab.importora,contab.pagato,contab.inscadenza,contab.coniva,\n"
      "contab.conra,contab.intestazione,contab.banca_di_giro,contab.cognome,contab.nome,contab.indirizzo,"
      "contab.citta,contab.cap,contab.provincia,contab.cf,contab.tipopag,\n"
      "contab.descrpag,anagrafica.conto,anagrafica.grafico,anagrafica.cli_for,anagrafica.cassa";
  if (form >= 130) { cols += ", CONVENZIONATO, BADGE"; sel += ",contab.convenzionato,anagrafica.badge"; }
  if (form >= 137) { cols += ", SALDATA_STESSO_ANNO"; sel += ",contab.saldata_stesso_anno"; }
  return "CREATE VIEW CONTAB_AN (" + cols + ")\nAS select " + sel +
         "\nfrom contab left join anagrafica on contab.codice_cliente = anagrafica.codice_cliente";
}

// Builds CARTEL_AN: the folder's own columns first, then those of its patient. Its shape changes
// at 114 (filter), 115 and 130 only, so the numbers 115 to 129 give the same text, and steps in
// that range may pass 115.
QString TPatientUpgrade::cartelAnView(int form) {
  QString cols =
      "CODICE_CLIENTE, NUMERO_CARTELLA, TIPO, DATA_APERTURA, DATA_CHIUSURA, PREVENTIVO, ACCONTI, "
      "CUREFATTE, SCONTO, SCONTOIMPORTO, MANCANTI, CLIN_SCAD, NOTE_CLINICHE, DISATTIVA, PREZZIARIO, "
      "GRAFICO, PREVCONV, DOTTORE, FATTURATO, SALDOPARZIALE, INTESTAZIONE, DESCR_PREV, DATA_ACCONTO, "
      "PREVTOTSCONT, CUREMATURATE, COGNOME, NOME, INDIRIZZO, CITTA, CAP, PROVINCIA, CF, IN_RICHIAMO, "
      "TELEFONO, TELUFFICIO, FAX, TELCELL, ALTRO, SMS, BADGE, CLI_FOR, CASSA, INCURA";
  QString sel =
      "cartelle.codice_cliente,cartelle.numero_cartella,cartelle.tipo,cartelle.data_apertura,"
      "cartelle.data_chiusura,cartelle.preventivo,cartelle.acconti,\n"
      "cartelle.curefatte,cartelle.sconto,cartelle.scontoimporto,cartelle.mancanti,cartelle.clin_scad,"
      "cartelle.note_cliniche,cartelle.disattiva,cartelle.prezziario,\n"
      "cartelle.grafico,cartelle.prevconv,cartelle.dottore,cartelle.fatturato,cartelle.saldoparziale,"
      "cartelle.intestazione,cartelle.descr_prev,cartelle.data_acconto,\n"
      "cartelle.prevtotscont,cartelle.curematurate,anagrafica.cognome,anagrafica.nome,anagrafica.indirizzo,"
      "anagrafica.citta,anagrafica.cap,anagrafica.provincia,\n"
      "anagrafica.cf,anagrafica.in_richiamo,anagrafica.telefono,anagrafica.telufficio,anagrafica.fax,"
      "anagrafica.telcell,anagrafica.altro,anagrafica.sms,anagrafica.badge,\n"
      "anagrafica.cli_for,anagrafica.cassa,anagrafica.incura";
  if (form >= 115) { cols += ", INVIATO_DA, CONVENZIONATO"; sel += ",anagrafica.inviato_da,anagrafica.convenzionato"; }
  // Step 131 adds the two DEPOSITO columns to CARTELLE and then rebuilds the views with this form.
  if (form >= 130) {
    cols += ", DEPOSITO_IMPORTO, DEPOSITO_DATA";
    sel += ",cartelle.deposito_importo,cartelle.deposito_data";
  }
  QString text = "CREATE VIEW CARTEL_AN (" + cols + ")\nAS select " + sel +
                 "\nfrom cartelle left join anagrafica on cartelle.codice_cliente = anagrafica.codice_cliente";
  // CARTELLE is the left side of this join, so the filter takes out only folders whose DISATTIVA
  // is null or neither 0 nor 1. A folder without its patient row stays, with the patient's columns
  // null.
  if (form >= 114) text += "\nwhere cartelle.disattiva in (0,1)";
  return text;
}

// ------------------------------------------------------------------ engine

TPatientUpgrade::TPatientUpgrade(db::Database* db, db::Transaction* tr)
    : m_db(db), m_tr(tr ? tr : db->defaultTransaction()) {
  // The runner reports failures through this callback, which looks up m_log and m_step when it is
  // called. A sink set after construction is therefore used, and an entry carries the step that
  // beginStep stored last. Without a sink the report is dropped. The callback holds `this`, so the
  // object must not move while the runner lives.
  m_runner = std::make_unique<UpgradeStatementRunner>(*m_db, *m_tr, "patient", [this](const QString& sql, const QString& msg) {
    if (m_log) m_log({m_db->databaseName(), m_step, sql, msg});
  });
}

// Defined here, where UpgradeStatementRunner is a complete type, since the owning pointer needs
// the whole type to delete it.
TPatientUpgrade::~TPatientUpgrade() = default;

void TPatientUpgrade::setScriptFolder(const QString& folder) { m_scriptFolder = folder; }
void TPatientUpgrade::setLogSink(UpgradeLogSink sink) { m_log = std::move(sink); }

// Commits after a successful call in the steps that began with commitEach. The transaction may be
// closed already, because definitions are committed as they run, hence the test before the commit.
void TPatientUpgrade::afterSuccess() {
  if (m_commitEach && m_tr->inTransaction()) m_tr->commit();
}

// Handles failures caught by failureOf, which are scripts and queries; statements sent through the
// runner are reported by its callback. The rollback is done only in steps that asked for it in
// beginStep, such as 110, 114 and 117.
void TPatientUpgrade::afterFailure(const QString& what, const db::Error& e) {
  if (m_log) m_log({m_db->databaseName(), m_step, what, e.message()});
  if (m_rollbackOnFailure) m_runner->rollBack();
}

// Runs `work` and turns a db::Error into its message; nullopt means success. Other exceptions pass
// through to the caller. With Quiet the message is still returned, but nothing is logged and
// nothing is rolled back.
std::optional<QString> TPatientUpgrade::failureOf(const QString& what, const std::function<void()>& work,
                                                  Reporting reporting) {
  try {
    work();
  } catch (const db::Error& e) {
    if (reporting == Report) afterFailure(what, e);
    return e.message();
  }
  return std::nullopt;
}

// Runs the statements in order and returns the message of the first one that fails, leaving the
// rest untried; nullopt means that all of them ran. afterSuccess is reached only in that case. A
// list is therefore the way to make one statement depend on those before it.
std::optional<QString> TPatientUpgrade::runAll(const QStringList& statements, Reporting reporting) {
  // DDL is committed at once, since the next statement may need it. Row
  // changes wait for the step's own commits (one back version per row however
  // many fixes touch it), except in the steps that roll back after a failure,
  // where a later failure must not undo them.
  const CommitRule rule{m_rollbackOnFailure, m_rollbackOnFailure};
  for (const QString& sql : statements)
    if (auto failure = m_runner->run(sql, rule, {}, reporting == Quiet)) return failure;
  afterSuccess();
  return std::nullopt;
}

// For a statement whose failure must not end the step, such as adding a column the file already
// has. True when it ran; most callers ignore the result and go on with the next statement.
bool TPatientUpgrade::one(const QString& sql) { return !runAll({sql}); }

// For statements that make sense only in sequence: after a failure the later ones are not tried.
// It is not a single transaction, since definitions that ran before the failure are already
// committed and stay.
bool TPatientUpgrade::together(const QStringList& statements) { return !runAll(statements); }

// For a statement the upgrade cannot do without: a failure becomes a PatientUpgradeError naming
// the file, the step and the engine's message. It is used directly in step 105 and through
// writeVersion in steps 102 to 105 and 116.
void TPatientUpgrade::stop(const QString& sql) {
  if (auto failure = runAll({sql}))
    throw PatientUpgradeError(QString("%1: aggiornamento alla versione %2 interrotto.\n%3")
                                  .arg(m_db->databaseName())
                                  .arg(m_step)
                                  .arg(*failure));
}

// Runs a script file from the script folder, or from the program's folder when none was set. A
// missing file is thrown as a db::Error inside the work, so it takes the same path as a failing
// script: it is logged, and then `stops` decides whether the upgrade ends or the step goes on.
void TPatientUpgrade::scriptFile(const QString& name, bool stops) {
  const QString folder = m_scriptFolder.isEmpty() ? settings::programFolder() : m_scriptFolder;
  const QString path = QDir(folder).filePath(name);
  const auto failure = failureOf(name, [&] {
    if (!QFileInfo::exists(path))
      throw db::Error(QString("File script mancante: %1").arg(QDir::toNativeSeparators(path)));
    db::ScriptRunner runner(m_db, m_tr);
    runner.loadFromFile(path);
    m_tr->startIfNeeded();
    runner.execute();
    // Makes the script's work permanent and keeps the transaction open. A later failure in a step
    // that rolls back no longer undoes it. A script that throws does not get here.
    if (m_tr->inTransaction()) m_tr->commitRetaining();
  });
  m_runner->ran(name);
  if (!failure) {
    afterSuccess();
  } else if (stops) {
    throw PatientUpgradeError(QString("%1: aggiornamento alla versione %2 interrotto, script %3.\n%4")
                                  .arg(m_db->databaseName())
                                  .arg(m_step)
                                  .arg(name, *failure));
  }
}

// Must come first in a step. m_step goes into log entries and error texts, and the two flags steer
// afterSuccess, afterFailure and the commit rule of runAll until the next call. Committing first
// keeps a rollback in the new step from reaching into the previous one.
void TPatientUpgrade::beginStep(int to, bool commitEach, bool rollbackOnFailure) {
  // The previous step's work is committed before this one starts.
  if (m_tr->inTransaction()) m_tr->commit();
  m_step = to;
  m_runner->setStep(QString::number(to));
  m_commitEach = commitEach;
  m_rollbackOnFailure = rollbackOnFailure;
}

// Records the progress in the settings row. It belongs at the end of a step, since a later run
// starts after the number found there. When the write fails without `stops`, m_lastWritten keeps
// the previous number and the upgrade goes on; with `stops` the failure is thrown.
void TPatientUpgrade::writeVersion(int version, bool stops) {
  const QString sql = QString("update impostazioni set versione = %1 where id = 0").arg(version);
  if (stops) {
    stop(sql);
  } else if (!one(sql)) {
    return;
  }
  m_lastWritten = version;
}

// Looks up the name of the table's primary key constraint; empty when the table has none or the
// query fails. The system tables store unquoted names in capitals, so `table` must be given that
// way. They also pad names with blanks, hence the trim, without which replacePrimaryKey could not
// compare the result.
QString TPatientUpgrade::primaryKeyName(const QString& table) {
  QString name;
  failureOf("primary key of " + table, [&] {
    m_tr->startIfNeeded();
    db::Query q(m_db, m_tr);
    q.setSQL(
        "select rdb$constraint_name from rdb$relation_constraints where rdb$relation_name = :T "
        "and rdb$constraint_type = 'PRIMARY KEY' ");
    q.bind("T", table);
    name = q.scalar().toString().trimmed();
  });
  return name;
}

// Gives the table a primary key called `name` over `columns`. Only the name is compared: a key
// already called `name` counts as done, whatever its columns. A table without a key just gets the
// new one. Otherwise the old key is dropped first, because a table can have only one, and the new
// one is not tried when the drop fails.
void TPatientUpgrade::replacePrimaryKey(const QString& table, const QString& name, const QString& columns) {
  const QString old = primaryKeyName(table);
  const QString add = QString("ALTER TABLE %1 ADD CONSTRAINT %2 PRIMARY KEY (%3)").arg(table, name, columns);
  if (old == name) return;
  if (old.isEmpty()) {
    one(add);
    return;
  }
  together({QString("ALTER TABLE %1 DROP CONSTRAINT %2").arg(table, old), add});
}

// The drop may fail on a file without the view, and the creation is tried regardless. If the view
// is still there because the engine refused the drop, the creation fails too and the old view
// remains. commitNow commits a created view at once, whatever the step's own rule says.
void TPatientUpgrade::dropAndCreateView(const QString& name, const QString& createSql, bool commitNow) {
  one("DROP VIEW " + name);
  if (one(createSql) && commitNow && m_tr->inTransaction()) m_tr->commit();
}

// One statement per table, so a table that is absent or has no OP does not keep the others from
// losing theirs.
void TPatientUpgrade::DropOpColumns() {
  for (const QString& t : opTables) one(QString("Alter Table %1 Drop OP").arg(t));
}

void TPatientUpgrade::DropEntryIdColumns() {
  for (const QString& t : entryIdTables)
    one(QString("Alter Table %1 Drop LastModificationTime,Drop ENTRYID").arg(t));
}

// Both views are dropped before SMS changes type, because CARTEL_AN reads ANAGRAFICA.SMS and the
// engine refuses to alter a column that a view depends on. CARTEL_AN comes back in form 115, which
// has the same text as form 126. Steps 126 and 127 both call this.
void TPatientUpgrade::RebuildViews126() {
  one("DROP VIEW CLINICA_AN");
  one("DROP VIEW CARTEL_AN");
  one("ALTER TABLE ANAGRAFICA ALTER SMS type char(1)");
  one(clinicaAnView(126));
  one(cartelAnView(115));
}

// Called by each step from 130 to 135, so a view that could not be made in one of them is tried
// again in the next. Steps 132 and 135 do nothing else but write their number. CARTEL_AN needs the
// DEPOSITO columns of step 131, which is why that step adds them before calling this.
void TPatientUpgrade::RebuildViews130() {
  dropAndCreateView("CLINICA_AN", clinicaAnView(130));
  dropAndCreateView("CONTAB_AN", contabAnView(130), true);
  dropAndCreateView("CARTEL_AN", cartelAnView(130));
}

// CARTEL_AN is left alone here, since its text has no part that depends on 137.
void TPatientUpgrade::RebuildViews137() {
  dropAndCreateView("CLINICA_AN", clinicaAnView(137));
  dropAndCreateView("CONTAB_AN", contabAnView(137));
}

// Calls the step that leads to version `to`. Each number up to CurrentPatientFileVersion needs a
// case here: the loop in UpgradePatientFile counts through them without gaps, and a number without
// a case ends the upgrade with the error below.
void TPatientUpgrade::runStep(int to) {
  switch (to) {
    case 101: step101(); break;  case 102: step102(); break;  case 103: step103(); break;
    case 104: step104(); break;  case 105: step105(); break;  case 106: step106(); break;
    case 107: step107(); break;  case 108: step108(); break;  case 109: step109(); break;
    case 110: step110(); break;  case 111: step111(); break;  case 112: step112(); break;
    case 113: step113(); break;  case 114: step114(); break;  case 115: step115(); break;
    case 116: step116(); break;  case 117: step117(); break;  case 118: step118(); break;
    case 119: step119(); break;  case 120: step120(); break;  case 121: step121(); break;
    case 122: step122(); break;  case 123: step123(); break;  case 124: step124(); break;
    case 125: step125(); break;  case 126: step126(); break;  case 127: step127(); break;
    case 128: step128(); break;  case 129: step129(); break;  case 130: step130(); break;
    case 131: step131(); break;  case 132: step132(); break;  case 133: step133(); break;
    case 134: step134(); break;  case 135: step135(); break;  case 136: step136(); break;
    case 137: step137(); break;  case 138: step138(); break;  case 139: step139(); break;
    case 140: step140(); break;  case 141: step141(); break;  case 142: step142(); break;
    case 143: step143(); break;  case 144: step144(); break;  case 145: step145(); break;
    case 146: step146(); break;  case 147: step147(); break;  case 148: step148(); break;
    case 149: step149(); break;  case 150: step150(); break;  case 151: step151(); break;
    case 152: step152(); break;
    case 153: step153(); break;
    default:
      throw PatientUpgradeError(QString("Passo di aggiornamento sconosciuto: %1").arg(to));
  }
}

// ------------------------------------------------------------------ steps

void TPatientUpgrade::step101() {
  // This step writes no version, so the file keeps its old number until step 102 has ended. An
  // upgrade that stops in step 102 runs this one again the next time. NOTE is then already there,
  // its creation fails, and together skips the key and the generator that follow.
  beginStep(101);
  together({
      "CREATE TABLE NOTE (ID_NOTE INTEGER NOT NULL, CODICE_CLIENTE CUSTNO NOT NULL, "
      "TESTO BLOB SUB_TYPE TEXT SEGMENT SIZE 80, FINACTIVE CHAR(1), DATA DATE, PRIMARY KEY (ID_NOTE))",
      "ALTER TABLE NOTE ADD CONSTRAINT FK_NOTE_ANAGRAFICA FOREIGN KEY (CODICE_CLIENTE) "
      "REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON UPDATE CASCADE ON DELETE CASCADE",
      "CREATE GENERATOR COD_ID_NOTE"});
}

// The drops may fail, as a file need not have these procedures and triggers. The script may not:
// if it is missing or fails, the upgrade ends here and 102 is not written.
void TPatientUpgrade::step102() {
  beginStep(102);
  one("DROP PROCEDURE LAST_AUTOID");
  one("DROP PROCEDURE SET_OP_CLINICA");
  one("DROP TRIGGER CLIN_FATTO_ALLEGATI");
  one("DROP TRIGGER CLIN_DEL_ALLEGATI");
  one("ALTER TABLE CLINICA ALTER PROGRESSIVO TYPE INTEGER");
  scriptFile("AggFile102.txt", true);
  writeVersion(102, true);
}

// PRESCRIZIONI is dropped with its rows before the script runs. A start version of 102 or lower
// therefore gives up what the table holds; a start at 103 or later does not come through here.
void TPatientUpgrade::step103() {
  beginStep(103);
  one("drop table prescrizioni");
  scriptFile("newGdbPrescr.txt", true);
  writeVersion(103, true);
}

void TPatientUpgrade::step104() {
  beginStep(104);
  scriptFile("newGdbDiagnosi.txt", true);
  writeVersion(104, true);
}

// The script and the two columns are all required, so 105 is written only when each of them
// succeeded.
void TPatientUpgrade::step105() {
  beginStep(105, true);
  scriptFile("NewGdbSondaggi.txt", true);
  stop("ALTER TABLE ANAGRAFICA ADD SUFFISSO Varchar(10)");
  stop("ALTER TABLE CARTELLE ADD VIEW_ORDER Smallint");
  writeVersion(105, true);
}

// The columns go through one here and not through stop as in step 105. A failed addition does not
// end the upgrade, and the version is written all the same.
void TPatientUpgrade::step106() {
  beginStep(106, true);
  one("ALTER TABLE CLINICA ADD ICONA SMALLINT");
  one("ALTER TABLE IMMAGINI ADD MISURE IMGBLOB");
  one("ALTER TABLE SCLINICA ADD MISURE IMGBLOB");
  writeVersion(106);
}

// SCONV is added before the view is rebuilt, because each form of CLINICA_AN reads it.
void TPatientUpgrade::step107() {
  beginStep(107);
  one("ALTER TABLE CLINICA ADD SCONV CHAR(2)");
  dropAndCreateView("CLINICA_AN", clinicaAnView(107));
  writeVersion(107);
}

void TPatientUpgrade::step108() {
  beginStep(108);
  one("ALTER TABLE CLINICA ADD SIGLACONV VARCHAR(8)");
  one("ALTER TABLE DETTAGLIOFAT ADD Convenzione char(1), ADD Dottore CHAR(2), ADD SIGLACONV VARCHAR(8)");
  writeVersion(108);
}

// INCURA has to exist before the views are made: CARTEL_AN reads it in each form and CLINICA_AN
// from form 109 on. The new column is null in the rows already there, so they are set to '0' right
// after it is added.
void TPatientUpgrade::step109() {
  beginStep(109, true);
  one("ALTER TABLE ANAGRAFICA ADD Azienda VARCHAR(30), ADD GRUPP_FAM VARCHAR(15), ADD GRUPP_AZ VARCHAR(15), "
      "ADD INCURA CHAR(1), ADD DOC_TIPO VARCHAR(20), ADD DOC_DATA DATE, ADD DOC_RIL VARCHAR(20), "
      "ADD DOC_NUM VARCHAR(20)");
  one("UPDATE ANAGRAFICA SET INCURA = '0'");
  one("ALTER TABLE CARTELLE ADD FIDO_PAZ NUMERIC(15,2)");
  dropAndCreateView("CLINICA_AN", clinicaAnView(109));
  dropAndCreateView("CARTEL_AN", cartelAnView(109));
  writeVersion(109);
}

// Both flags are on: work that succeeds is committed at once, so a rollback after a failure takes
// away only what the failing statement left behind. The implant script is optional here, and the
// step goes on without it.
void TPatientUpgrade::step110() {
  beginStep(110, true, true);
  one("ALTER TABLE ANAMNESI ADD BLOCCA_INTRO SMALLINT, ADD RICOVERI_RECENTI SMALLINT, "
      "ADD TIPO_RICOVERO VARCHAR(20), ADD ULTIMO_CONTROLLO VARCHAR(15), ADD SANGUINAMENTO_ECCESSIVO SMALLINT, "
      "ADD ASSUME_ANSIOLITICI SMALLINT, ADD FARMACI_ASSUNTI VARCHAR(40), ADD DISTURBI_NERVOSI SMALLINT, "
      "ADD TRASFUSIONI SMALLINT, ADD REAZIONI_A_FARMACI SMALLINT, ADD NEOPLASIA SMALLINT, "
      "ADD TER_RADIANTE SMALLINT, ADD CHEMIOTERAPIA SMALLINT, ADD GLAUCOMA SMALLINT, "
      "ADD FEBBRE_REUMATICA SMALLINT, ADD EPATITE SMALLINT, ADD TIPO_EPATITE VARCHAR(15), "
      "ADD TIPO_DIABETE VARCHAR(10), ADD TIROIDE SMALLINT, ADD MALATTIE_RENI SMALLINT, "
      "ADD MALATTIE_SANGUE SMALLINT, ADD TUBERCOLOSI SMALLINT, ADD HIV SMALLINT, ADD TEST_HIV VARCHAR(10), "
      "ADD ALTRE_MALATTIE VARCHAR(60), ADD GRAVIDANZA SMALLINT, ADD BUONA_SALUTE SMALLINT, "
      "ADD PACE_MAKER SMALLINT, ADD ALCOOL SMALLINT, ADD PESO_VARIATO SMALLINT, ADD OP CHAR(2), "
      "ADD TIPO_REAZIONE_A_FARMACI VARCHAR(40), ADD FEGATO SMALLINT");
  scriptFile("newGdbImplant.txt", false);
  one("ALTER TABLE IMPOSTAZIONI ADD NO_SOTTODIR CHAR(1)");
  writeVersion(110);
}

void TPatientUpgrade::step111() {
  beginStep(111);
  one("ALTER TABLE DETTAGLIOFAT ADD IVA CHAR(2)");
  writeVersion(111);
}

void TPatientUpgrade::step112() {
  beginStep(112);
  one("ALTER TABLE CONTAB ADD IMPORTOCONV VALUTA");
  writeVersion(112);
}

void TPatientUpgrade::step113() {
  beginStep(113);
  one("ALTER TABLE CARTELLE ADD SCONTOCONV SMALLINT, ADD PREVCONVSCONT VALUTA, ADD SC_COMPLESSO CHAR(1)");
  writeVersion(113);
}

void TPatientUpgrade::step114() {
  beginStep(114, true, true);
  one("ALTER TABLE CARTELLE ALTER DISATTIVA TYPE char(1)");
  dropAndCreateView("CLINICA_AN", clinicaAnView(114));
  dropAndCreateView("CARTEL_AN", cartelAnView(114));
  // Step 101 declared the key of NOTE without a name, on ID_NOTE alone. It is replaced by NOTE_PK,
  // which adds CODICE_CLIENTE. On a file that has NOTE_PK already nothing happens.
  replacePrimaryKey("NOTE", "NOTE_PK", "ID_NOTE, CODICE_CLIENTE");
  writeVersion(114);
}

// The three views are dropped first because they read columns whose type changes below, among them
// CONTO and CASSA of ANAGRAFICA and CONTO, CASSA_BANCA and BANCA_DI_GIRO of CONTAB. The engine
// does not alter a column while a view depends on it. They are made again after the last of those
// changes.
void TPatientUpgrade::step115() {
  beginStep(115, true);
  together({"DROP VIEW CARTEL_AN", "DROP VIEW CLINICA_AN", "DROP VIEW CONTAB_AN"});
  one("ALTER TABLE ANAGRAFICA ADD CODFIMEDNET VARCHAR(40), ADD SESSOF CHAR(1), "
      "ALTER CONTO TYPE VARCHAR(6), ALTER CASSA TYPE VARCHAR(6)");
  one("ALTER TABLE DOCUMENTI ADD LINK Varchar(30)");
  one("ALTER TABLE CONTAB ALTER CONTO TYPE VARCHAR(6), ALTER CASSA_BANCA TYPE VARCHAR(6), "
      "ALTER BANCA_DI_GIRO TYPE VARCHAR(6)");
  one("ALTER TABLE CLINICA ADD ASPETTO CHAR(1)");
  // A domain holds one check at a time, so the present one has to go before the ADD further down
  // can bring in boolCheck.
  one("alter domain BOOL DROP CONSTRAINT");
  one("ALTER TABLE PRESCRIZIONI ADD CONSEGNATO CHAR(1), ADD NUM_CORONE VARCHAR(2)");
  one("ALTER TABLE IMPOSTAZIONI ADD VERSIONETL VARCHAR(5)");
  one("CREATE TABLE IMMAGINI_DET (CODICE_CLIENTE CUSTNO NOT NULL, INDEX_STATUS SMALLINT NOT NULL, "
      "PROGRESSIVO INTEGER NOT NULL, DESCRIZIONE VARCHAR(30) NOT NULL, AUTOID INTEGER NOT NULL, "
      "X FLOAT, Y FLOAT, W FLOAT, H FLOAT, "
      "CONSTRAINT PK_IMMAGINI_DET PRIMARY KEY (CODICE_CLIENTE, INDEX_STATUS, PROGRESSIVO))");
  one(QString("alter domain BOOL ADD %1").arg(boolCheck));
  one("ALTER TABLE IMMAGINI_DET ADD CONSTRAINT FK_IMMAGINI_DET_ANAGRAFICA FOREIGN KEY (CODICE_CLIENTE) "
      "REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON UPDATE CASCADE ON DELETE CASCADE");
  one(contabAnView(115));
  together({cartelAnView(115), "update cartelle set mod_sconto = '0'"});
  one(clinicaAnView(114));
  writeVersion(115);
}

// Nothing in the file changes but the number. The write is required, so the upgrade ends if it
// fails.
void TPatientUpgrade::step116() {
  beginStep(116, true);
  writeVersion(116, true);
}

// Begins with commitEach off and the rollback on. runAll then has the runner commit row changes as
// well, so the '0' set in MOD_SCONTO stands even when a later statement of this step fails and is
// rolled back.
void TPatientUpgrade::step117() {
  beginStep(117, false, true);
  // MOD_SCONTO is added here, ahead of the update that fills it. That update has no condition and
  // sets each folder to '0', including folders that held another value.
  together({"DROP VIEW CARTEL_AN", "DROP VIEW CLINICA_AN", "ALTER TABLE CARTELLE ADD MOD_SCONTO CHAR(1)",
            "ALTER TABLE DOCUMENTI ALTER LINK TYPE VARCHAR(128)"});
  together({cartelAnView(115), "update cartelle set mod_sconto = '0'"});
  one(clinicaAnView(114));
  one("ALTER TABLE IMMAGINI_DET ADD MODULO smallint default 0, ADD STATUS blob sub_type -1, "
      "ADD INDEX_VIS smallint");
  // The column's default counts only for rows inserted from now on. The rows already there read
  // null until this update.
  one("update immagini_det set modulo = 0");
  writeVersion(117);
}

void TPatientUpgrade::step118() {
  beginStep(118);
  one("ALTER TABLE ANAGRAFICA ADD CF_BERSANI VARCHAR(16), ADD ESCLUSO_ELENCO CHAR(1)");
  one("ALTER TABLE CONTAB ADD APICE VARCHAR(5)");
  writeVersion(118);
}

void TPatientUpgrade::step119() {
  beginStep(119);
  // The table comes before its foreign key and index, and its rows follow their folder: the
  // cascade deletes them with the folder and carries over a changed number.
  one("CREATE TABLE STERILIZZAZIONI (CODICE_CLIENTE Integer NOT NULL, NUMERO_CARTELLA Integer NOT NULL, "
      "ID_STERILIZZAZIONE Integer NOT NULL, DATA Date NOT NULL, CODICE Varchar(10), FREQUENZA Char(1), "
      "OGGETTO Char(1), NOTE Varchar(30), ID_AUTOCLAVE Varchar(20), PROGR_AUTOCLAVE Varchar(10), OP Char(2), "
      "CONSTRAINT STERILIZZAZIONI_PK PRIMARY KEY (CODICE_CLIENTE, NUMERO_CARTELLA, ID_STERILIZZAZIONE))");
  one("CREATE GENERATOR ID_STERILIZZAZIONE_GEN");
  one("ALTER TABLE STERILIZZAZIONI ADD CONSTRAINT FK_STERILIZZAZIONI_CARTELLE FOREIGN KEY "
      "(CODICE_CLIENTE, NUMERO_CARTELLA) REFERENCES CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA) "
      "ON UPDATE CASCADE ON DELETE CASCADE");
  one("CREATE INDEX STERIL_DATA ON STERILIZZAZIONI (DATA)");
  one("CREATE TABLE RICHIAMI (CODICE_CLIENTE INTEGER NOT NULL, ID_RICHIAMO INTEGER NOT NULL, "
      "IN_RICHIAMO SMALLINT, MOTIVO_RICHIAMO VARCHAR(15), MESE SMALLINT, ANNO SMALLINT, FREQUENZA SMALLINT, "
      "VENUTO_RICHIAMO SMALLINT, DATA_RICHIAMO DATE, NOTE_RICHIAMO VARCHAR(60), DATA_VENUTO DATE, DATA DATE, "
      "CONSTRAINT PK_RICHIAMI PRIMARY KEY (CODICE_CLIENTE, ID_RICHIAMO))");
  one("CREATE GENERATOR ID_RICHIAMI_GEN");
  one("ALTER TABLE RICHIAMI ADD CONSTRAINT FK_RICHIAMI_ANAGRAFICA FOREIGN KEY (CODICE_CLIENTE) "
      "REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON UPDATE CASCADE ON DELETE CASCADE");
  one("ALTER TABLE CONTAB ADD STUDISETT Varchar(4)");
  one("ALTER TABLE DETTAGLIOFAT ADD STUDISETT VARCHAR(4)");
  // The version is written in the same list as the fill of MOD_SCONTO, so it is not written when
  // the fill fails; the file then keeps its earlier number until step 120 writes its own. Since
  // writeVersion is not used, m_lastWritten is set by hand. Unlike step 117, only null values are
  // filled.
  if (together({"update cartelle set mod_sconto = '0' where mod_sconto is null",
                "update impostazioni set versione = 119 where id = 0"}))
    m_lastWritten = 119;
}

// PRESCRIZIONE must come first, as the foreign key of PRESCR_DETT refers to its primary key. With
// both cascades in place, deleting a patient deletes the prescriptions and, through them, their
// detail rows.
void TPatientUpgrade::step120() {
  beginStep(120);
  one("CREATE TABLE PRESCRIZIONE (CODICE_CLIENTE CUSTNO NOT NULL, ID_PRESCRIZIONE INTEGER NOT NULL, "
      "DATA DATE, OP CHAR(2), ID_PATOLOGIA INTEGER, ID_VISITA INTEGER, SINTESI VARCHAR(60), "
      "CONSTRAINT PK_PRESCRIZIONE PRIMARY KEY (CODICE_CLIENTE, ID_PRESCRIZIONE))");
  one("CREATE TABLE PRESCR_DETT (CODICE_CLIENTE CUSTNO NOT NULL, ID_PRESCRIZIONE INTEGER NOT NULL, "
      "ID_PRESCR_DETT INTEGER NOT NULL, SCODMINSAN VARCHAR(9), SNOMECOMM VARCHAR(40), Q SMALLINT, "
      "ID_PATOLOGIA INTEGER, DOSAGGIO VARCHAR(30), DIAGNOSI VARCHAR(30), POSOLOGIA VARCHAR(40), NOTA VARCHAR(3), "
      "TICKET NUMERIC(15,2), TAB_STUPEF CHAR(1), ESENZIONE VARCHAR(20), TIPO_RIC_SSN CHAR(1), "
      "NPREZZOVENE NUMERIC(15,2), SCODNOTCUF VARCHAR(5), SCLASSCONC CHAR(1), STIPO CHAR(1), LATTESITO CHAR(1), "
      "ID_ESITO INTEGER, REG_ESITO BLOB SUB_TYPE 1 SEGMENT SIZE 80, CARATTERE CHAR(1), FARMACOTERAPIA CHAR(1), "
      "SSN CHAR(1), SCODFORMAF CHAR(2), "
      "CONSTRAINT PRESCR_DETT_PK PRIMARY KEY (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT))");
  one("ALTER TABLE PRESCRIZIONE ADD CONSTRAINT FK_PRESCRIZIONE_ANAGRAFICA FOREIGN KEY (CODICE_CLIENTE) "
      "REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON UPDATE CASCADE ON DELETE CASCADE");
  one("ALTER TABLE PRESCR_DETT ADD CONSTRAINT FK_PRESCR_DETT_PRESCRIZIONE FOREIGN KEY "
      "(CODICE_CLIENTE, ID_PRESCRIZIONE) REFERENCES PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE) "
      "ON UPDATE CASCADE ON DELETE CASCADE");
  one("CREATE GENERATOR ID_PRESCRIZIONE");
  one("CREATE GENERATOR ID_PRESCR_DETT_GEN");
  one("ALTER TABLE PRESCRIZIONI ADD PROVA_DISPOSITIVO2 Date, ADD PROVA_DISPOSITIVO3 Date");
  writeVersion(120);
}

void TPatientUpgrade::step121() {
  beginStep(121);
  // The update needs the column added just before it, so the two go as a list: when the addition
  // fails, the update is not tried.
  together({"ALTER TABLE NOTE ADD TESTORTF BLOB SUB_TYPE 1, ADD VIS_CLINICA Char(1)",
            "UPDATE NOTE SET VIS_CLINICA = '0' where VIS_CLINICA is null"});
  writeVersion(121);
}

void TPatientUpgrade::step122() {
  beginStep(122);
  one("ALTER TABLE IMPOSTAZIONI ADD USERFTP Varchar(30), ADD PWDFTP Varchar(255), ADD HOSTFTP Varchar(30), "
      "ADD PORTFTP Integer");
  writeVersion(122);
}

void TPatientUpgrade::step123() {
  beginStep(123);
  one("ALTER TABLE ANAGRAFICA ADD PRIVACY Char(1)");
  one("DROP VIEW CLINICA_AN");
  one("ALTER TABLE STERILIZZAZIONI ADD STATO_CICLO Char(1)");
  one("ALTER TABLE STERILIZZAZIONI ADD ESITO_TEST Char(1)");
  one("ALTER TABLE STERILIZZAZIONI ADD LOTTO_CARTINE Varchar(10)");
  one(clinicaAnView(123));
  // There is no condition, so each patient gets '1', also when the step is run again from a lower
  // start version.
  one("UPDATE ANAGRAFICA set  PRIVACY = '1'");
  writeVersion(123);
}

void TPatientUpgrade::step124() {
  beginStep(124);
  one("ALTER TABLE CARTELLE ADD NOTE_CONTABILI BLOB SUB_TYPE TEXT SEGMENT SIZE 80");
  writeVersion(124);
}

void TPatientUpgrade::step125() {
  beginStep(125);
  one("ALTER TABLE ANAGRAFICA ALTER EMAIL TYPE Varchar(60)");
  writeVersion(125);
}

// The additions are spread over many calls. A file that already has some of these columns makes
// the calls naming them fail, and still gets the columns of the others.
void TPatientUpgrade::step126() {
  beginStep(126);
  one("ALTER TABLE ANAGRAFICA ADD FFLAG1 char(2), ADD FFLAG2 char(2), ADD FFLAG3 char(2), ADD FFLAG4 char(2), "
      "ADD WIDGET Blob SUB_TYPE 1, ADD NOTE_AN Blob SUB_TYPE 1, ADD SKYPE Varchar(60)");
  one("ALTER TABLE SONDAGGI ADD DATIXML Blob SUB_TYPE 0");
  one("ALTER TABLE CLINICA ADD X SMALLINT, ADD Y SMALLINT, ADD VIEWID SMALLINT, ADD INSERITA_DA Char(2)");
  one("ALTER TABLE CLINICA ADD DIAGNOSI Varchar(8)");
  one("ALTER TABLE SCLINICA ADD ID_CLINICA INTEGER");
  one("ALTER TABLE CARTELLE ADD IMMAGINE_SFONDO VARCHAR(40), ADD TAG Varchar(40), ADD DATA_PREVENTIVO TIMESTAMP, "
      "ADD DATA_ST_PREVENTIVO TIMESTAMP, ADD IMP_ESCLUSE VALUTA, ADD IMP_NONACCETTATE VALUTA");
  one("ALTER TABLE CARTELLE ADD POS_DIAGNOSI Varchar(12)");
  one("ALTER TABLE DOCUMENTI ADD ICONA Smallint, ADD SIGNED Char(1), ADD IDTIPO Char(1), ADD HASH VarChar(65), "
      "ADD GUID_DOC Varchar(50)");
  one("ALTER TABLE DOCUMENTI ADD ID_ORIG integer");
  one("ALTER TABLE IMMAGINI ADD SIGNED Char(1), ADD HASH VarChar(65)");
  one("ALTER TABLE IMMAGINI ADD DPI Smallint, ADD ANNOTATION IMGBLOB");
  one("ALTER TABLE IMMAGINI ADD TAG VARCHAR(100)");
  one("ALTER TABLE PRESCR_DETT ALTER SNOMECOMM TYPE VARCHAR(80)");
  one("ALTER TABLE IMPOSTAZIONI ADD NO_GEN_DOC Char(1), ADD SIGNED_FOLDER Varchar(256), "
      "ADD SIGNED_SUBJECT Varchar(30)");
  one("ALTER TABLE DETTAGLIOFAT ALTER STUDISETT TYPE VARCHAR(4), ALTER DESCRIZIONE TYPE varchar(80)");
  one("ALTER TABLE DETTAGLIOFAT ADD CONTO Varchar(6)");
  one("ALTER TABLE CONTAB ADD IMPORTO_ARROT VALUTA");
  one(createDocIdTrigger);
  // Adds up PREZZOSC over the folder's chart rows with STATO 1. Rows of 50 and 30 with STATO 1 and
  // one of 20 with STATO 0 give 80. A folder without a row of STATO 1 gets null and not 0, because
  // a sum over no rows is null.
  one("update cartelle set imp_escluse = ( select sum(prezzosc) from clinica where "
      "codice_cliente=cartelle.codice_cliente and numero_cartella = cartelle.numero_cartella and "
      "clinica.stato=1)");
  one("update documenti set idtipo = '0' where idtipo is null");
  // Placed after the additions above, since form 126 of CLINICA_AN reads CLINICA.DIAGNOSI.
  RebuildViews126();
  writeVersion(126);
}

void TPatientUpgrade::step127() {
  // A file stamped 126 without that step's changes gets them now.
  int datiXml = 1;
  // DATIXML serves as the sign that step 126 has run. The count starts at 1, so when the query
  // fails the column is taken as present and step 126 is not repeated. If it does run, it sets its
  // own step number and flags, which is why beginStep(127) comes only afterwards.
  failureOf("DATIXML", [&] {
    m_tr->startIfNeeded();
    db::Query q(m_db, m_tr);
    q.setSQL("select count(*) from RDB$RELATION_FIELDS where rdb$field_name = 'DATIXML'");
    datiXml = q.scalar().toInt();
  });
  if (datiXml == 0) step126();

  beginStep(127);
  // The script of step 102 is run a second time with this trigger out of the way. Here it is not
  // required: a missing or failing script is logged and the step goes on.
  one("DROP TRIGGER CLIN_FATTO_ALLEGATI");
  scriptFile("AggFile102.txt", false);
  one("ALTER TABLE CONTAB ALTER STUDISETT TYPE VARCHAR(4)");
  one("ALTER TABLE CONTAB DROP LINKDOC");
  one("ALTER TABLE NOTE DROP OP");
  one("ALTER TABLE CARTELLE ADD TEMPO_PREV VARCHAR(10), ADD GRADO_DIFF VARCHAR(15)");
  one("ALTER TABLE CARTELLE ADD PREZZO_CONV_MANUALE char(1)");
  one("ALTER TABLE CLINICA ADD PREZZO_CONV VALUTA");
  one("ALTER TABLE CLINICA ADD FATTA_ANNI_DIV CHAR(1)");
  replacePrimaryKey("CLINICA", "PK_CLINICA", "CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID");
  one("ALTER TABLE CARTELLE ADD WIDGET Blob SUB_TYPE 1");
  // Form 126 of CLINICA_AN also reads FATTA_ANNI_DIV, which is added a few lines above. The views
  // are therefore rebuilt here although step 126 has already done so.
  RebuildViews126();
  one("ALTER TABLE ANAMNESI ALTER TIPO_EPATITE TYPE VARCHAR(15)");
  one("UPDATE CARTELLE SET VIEW_ORDER = 0 where  VIEW_ORDER is null");
  one("ALTER TABLE CONTAB ADD SPESOMETRO CHAR(1)");
  one("ALTER TABLE CONTAB ADD SALDATA_STESSO_ANNO CHAR(1)");
  writeVersion(127);
}

void TPatientUpgrade::step128() {
  beginStep(128);
  together({"ALTER TABLE CONTAB ALTER APICE TYPE varchar(8)", "ALTER TABLE NOTE ALTER VIS_CLINICA TYPE varchar(2)"});
  writeVersion(128);
}

void TPatientUpgrade::step129() {
  beginStep(129);
  one("ALTER TABLE CARTELLE ADD NOTE_PREV Blob SUB_TYPE 1");
  one("ALTER TABLE CLINICA ADD DATA_PAGATO TIMESTAMP");
  writeVersion(129);
}

void TPatientUpgrade::step130() {
  beginStep(130);
  one("ALTER TABLE CARTELLE ADD CONVENZIONATO VARCHAR(30)");
  one("ALTER TABLE CONTAB ADD CONVENZIONATO VARCHAR(30)");
  one("ALTER TABLE DETTAGLIOFAT ADD PREZZO_CONV VALUTA");
  RebuildViews130();
  writeVersion(130);
}

void TPatientUpgrade::step131() {
  beginStep(131);
  // Both columns must be there before RebuildViews130, whose CARTEL_AN reads them.
  one("ALTER TABLE CARTELLE ADD DEPOSITO_IMPORTO VALUTA, ADD DEPOSITO_DATA TIMESTAMP");
  RebuildViews130();
  writeVersion(131);
}

void TPatientUpgrade::step132() {
  beginStep(132);
  RebuildViews130();
  writeVersion(132);
}

void TPatientUpgrade::step133() {
  beginStep(133);
  // CLINICA_AN reads SCONV, so the view has to go before the column can change type.
  // RebuildViews130 then finds no view to drop, which does not stop it from making the new one.
  one("DROP VIEW CLINICA_AN");
  one("ALTER TABLE CLINICA ALTER SCONV TYPE VARCHAR(6), ALTER SIGLACONV TYPE VARCHAR(10)");
  RebuildViews130();
  writeVersion(133);
}

void TPatientUpgrade::step134() {
  beginStep(134);
  one("ALTER TABLE CARTELLE ADD NUMERO_PREV VARCHAR(15)");
  // The version last, as in every step: a file that reads 134 has its views.
  RebuildViews130();
  writeVersion(134);
}

void TPatientUpgrade::step135() {
  beginStep(135);
  RebuildViews130();
  writeVersion(135);
}

void TPatientUpgrade::step136() {
  beginStep(136);
  one("ALTER TABLE CLINICA ADD PAG_OP Date");
  writeVersion(136);
}

void TPatientUpgrade::step137() {
  beginStep(137);
  // A CONTAB_AN already in form 137 reads SALDATA_STESSO_ANNO and would block the change of type,
  // so the view goes first. RebuildViews137 makes it again with the widened column.
  one("DROP VIEW CONTAB_AN");
  one("ALTER TABLE CONTAB ALTER SALDATA_STESSO_ANNO TYPE VARCHAR(4)");
  RebuildViews137();
  one("ALTER TABLE PRESCR_DETT ALTER POSOLOGIA TYPE VARCHAR(60)");
  writeVersion(137);
}

void TPatientUpgrade::step138() {
  beginStep(138);
  one("ALTER TABLE DIAGNOSI ADD ARCOSUP VARCHAR(15), ADD ARCOINF VARCHAR(15), ADD ELASTICI VARCHAR(15)");
  one("ALTER TABLE PRESCR_DETT ALTER POSOLOGIA TYPE VARCHAR(60)");
  one("ALTER TABLE SCLINICA ADD DATA DATE");
  writeVersion(138);
}

void TPatientUpgrade::step139() {
  beginStep(139);
  one("ALTER TABLE CONTAB ADD FLAG1 char(1), ADD FLAG2 char(1), ADD FLAG3 char(1)");
  one("ALTER TABLE DETTAGLIOFAT ADD IDTER INTEGER");
  writeVersion(139);
}

void TPatientUpgrade::step140() {
  beginStep(140);
  // The primary key is CODICE_CLIENTE alone, so a patient has at most one account row. Mind the
  // names: ACCOUNT_PK is the primary key, while PK_ACCOUNT is the foreign key to ANAGRAFICA.
  together({"CREATE TABLE WEBACCOUNT (CODICE_CLIENTE INTEGER NOT NULL, USERNAME VARCHAR(60) NOT NULL, "
            "ID_WEB VARCHAR(30), STATO SMALLINT, CONSTRAINT ACCOUNT_PK PRIMARY KEY (CODICE_CLIENTE))",
            "ALTER TABLE WEBACCOUNT ADD CONSTRAINT PK_ACCOUNT FOREIGN KEY (CODICE_CLIENTE) "
            "REFERENCES ANAGRAFICA (CODICE_CLIENTE) ON UPDATE CASCADE ON DELETE CASCADE"});
  for (const char* t : {"CARTELLE", "CLINICA", "CONTAB", "DOCUMENTI", "IMMAGINI"})
    one(QString("ALTER TABLE %1 ADD ID_WEB varchar(30)").arg(t));
  one("ALTER TABLE CLINICA ADD DATA_FATT Date");
  writeVersion(140);
}

void TPatientUpgrade::step141() {
  beginStep(141);
  one("ALTER TABLE CARTELLE ADD ID_REPARTO VARCHAR(6)");
  // The order matters: the table before its foreign key, and table and generator before the
  // trigger that uses both.
  one("CREATE TABLE DOCUMENTI_DETT (CODICE_CLIENTE INTEGER NOT NULL, IDDOC INTEGER NOT NULL, "
      "IDDOC_DETT INTEGER NOT NULL, AUTOID_IMG INTEGER, "
      "CONSTRAINT DOCUMENTI_DETT_PK PRIMARY KEY (CODICE_CLIENTE, IDDOC, IDDOC_DETT))");
  one("ALTER TABLE DOCUMENTI_DETT ADD CONSTRAINT FK_DOCUMENTI_DETT_DOCUMENTI FOREIGN KEY (CODICE_CLIENTE, IDDOC) "
      "REFERENCES DOCUMENTI (CODICE_CLIENTE, IDDOC) ON UPDATE CASCADE ON DELETE CASCADE");
  one("CREATE GENERATOR ID_DOCUMENTI_DETT_GEN");
  one(setCodDocumentiDettTrigger);
  writeVersion(141);
}

void TPatientUpgrade::step142() {
  beginStep(142);
  one("ALTER TABLE IMPOSTAZIONI ADD CONTATTI_GRUPPO VARCHAR(40), ADD CONTATTI_SYNC Varchar(1), "
      "ADD CONTATTI_ETAG VARCHAR(100), ADD CONTATTI_OPZIONI Varchar(10)");
  writeVersion(142);
}

void TPatientUpgrade::step143() {
  beginStep(143);
  one("ALTER TABLE CARTELLE ADD CONTROLLO_GEST VARCHAR(2)");
  writeVersion(143);
}

void TPatientUpgrade::step144() {
  beginStep(144);
  one("ALTER TABLE PRESCRIZIONI ADD NOTE Blob SUB_TYPE 0");
  one("ALTER TABLE PRESCRIZIONI ADD GRAFICO Blob SUB_TYPE -1");
  one("ALTER TABLE PRESCRIZIONI ADD NOTE_LAVORO Blob SUB_TYPE 0");
  one("ALTER TABLE PRESCRIZIONI ALTER RILEVATE TYPE VARCHAR(30), ALTER SU_BANDE_NOSTRE TYPE VARCHAR(30), "
      "ALTER DISINFETTATE TYPE VARCHAR(30), ALTER SU_BANDE_VOSTRE TYPE VARCHAR(30), ALTER MOLLE TYPE VARCHAR(30), "
      "ALTER ARCH TYPE VARCHAR(30), ALTER VITI TYPE VARCHAR(30), ALTER GANCI TYPE VARCHAR(30)");
  writeVersion(144);
}

void TPatientUpgrade::step145() {
  beginStep(145);
  one("ALTER TABLE RICHIAMI ADD ID_WEB varchar(30)");
  writeVersion(145);
}

void TPatientUpgrade::step146() {
  beginStep(146);
  one("ALTER TABLE DIAGNOSI ADD TEROR Blob SUB_TYPE 1, ADD DIAGOR Blob SUB_TYPE 1, ADD TEROD Blob SUB_TYPE 1, "
      "ADD DURATA varchar(30), ADD COSTO varchar(30)");
  writeVersion(146);
}

// After adding the columns, the step fills NO_TS, SESSO, NATO_A and DATA_DI_NASCITA in the
// invoices (TIPO 1), only where they are null. The last three come from the patient's row, where
// the column ending in F wins if it is filled: SESSOF null and SESSO 'M' give 'M', while SESSOF
// 'F' and SESSO 'M' give 'F'. Values already in an invoice are kept.
void TPatientUpgrade::step147() {
  beginStep(147);
  one("ALTER TABLE ANAGRAFICA ADD MEDICO_CURANTE Integer");
  one("ALTER TABLE ANAGRAFICA ADD NO_TS varchar(1)");
  one("ALTER TABLE ANAGRAFICA ADD P varchar(1)");
  one("ALTER TABLE CONTAB ADD NO_TS varchar(1)");
  one("ALTER TABLE CONTAB ADD TS_SPESA varchar(4)");
  one("ALTER TABLE CONTAB ADD TS_DATA_RIMB DATE");
  one("ALTER TABLE CONTAB ADD TS_NUM_RIMB varchar(15)");
  one("ALTER TABLE CONTAB ADD TS_IMPORTO Numeric(15,2)");
  one("ALTER TABLE CONTAB ADD SESSO Varchar(1)");
  one("ALTER TABLE CONTAB ADD NATO_A Varchar(30)");
  one("ALTER TABLE CONTAB ADD DATA_DI_NASCITA TIMESTAMP");
  one("ALTER TABLE CONTAB ADD TS_IDINVIO INTEGER");
  one("ALTER TABLE CONTAB ADD DATA_PAGAMENTO TIMESTAMP");
  one("ALTER TABLE DOCUMENTI ADD EVIDENZIA varchar(1)");
  // Dialect 1: double quotes delimit a string here.
  const QStringList invoiceFixes = {
      "update contab set no_ts = \"0\" where tipo = 1 and no_ts is null",
      "update contab set SESSO  =  (SELECT coalesce (SESSOF, SESSO, null)  from anagrafica where "
      "codice_cliente = contab.codice_cliente) where tipo = 1 and sesso is null",
      "update contab set NATO_A  =  (SELECT coalesce (NATO_AF, NATO_A, null)  from anagrafica where "
      "codice_cliente = contab.codice_cliente) where tipo = 1 and nato_a is null",
      "update contab set DATA_DI_NASCITA  =  (SELECT coalesce (DATA_DI_NASCITAF, DATA_DI_NASCITA, null)  from "
      "anagrafica where codice_cliente = contab.codice_cliente) where tipo = 1 and data_di_nascita is null",
      "update contab set no_ts = \"0\" where tipo = 1 and no_ts is null"};
  // The same fixes in one pass over the invoice rows; when that fails (a
  // column missing) they run one by one, each standing or falling by itself.
  const bool onePass = !runAll(
      {"update contab set no_ts = coalesce(no_ts, '0'), "
       "SESSO = iif(sesso is null, (SELECT coalesce (a.SESSOF, a.SESSO, null) from anagrafica a where "
       "a.codice_cliente = contab.codice_cliente), sesso), "
       "NATO_A = iif(nato_a is null, (SELECT coalesce (a.NATO_AF, a.NATO_A, null) from anagrafica a where "
       "a.codice_cliente = contab.codice_cliente), nato_a), "
       "DATA_DI_NASCITA = iif(data_di_nascita is null, (SELECT coalesce (a.DATA_DI_NASCITAF, a.DATA_DI_NASCITA, null) "
       "from anagrafica a where a.codice_cliente = contab.codice_cliente), data_di_nascita) "
       "where tipo = 1 and (no_ts is null or sesso is null or nato_a is null or data_di_nascita is null)"},
      Quiet);
  // The single pass ran with Quiet, so its failure has not been logged. The separate statements
  // report their own failures, and those whose columns exist still take effect.
  if (!onePass)
    for (const QString& sql : invoiceFixes) one(sql);
  writeVersion(147);
}

// Step 147 adds the same two columns, so a file that has just come through it gains nothing here.
// A file that was stamped 147 without them gets them now.
void TPatientUpgrade::step148() {
  beginStep(148);
  one("ALTER TABLE CONTAB ADD TS_IDINVIO INTEGER");
  one("ALTER TABLE CONTAB ADD DATA_PAGAMENTO TIMESTAMP");
  writeVersion(148);
}

void TPatientUpgrade::step149() {
  beginStep(149);
  one("ALTER TABLE CONTAB ADD TS_PROTINVIO VARCHAR(30)");
  writeVersion(149);
}

void TPatientUpgrade::step150() {
  beginStep(150);
  one("ALTER TABLE CONTAB ADD MARCA_BOLLO VARCHAR(30)");
  writeVersion(150);
}

// Each index is made by a call of its own, so one that is already there does not keep the others
// from being made.
void TPatientUpgrade::step151() {
  beginStep(151);
  one("ALTER TABLE CARTELLE ADD COMPENSI_OP SMALLINT");
  // Indexes for the searches and totals; already there on a file past this step.
  one("CREATE INDEX IX_ANAGRAFICA_BADGE ON ANAGRAFICA (BADGE)");
  one("CREATE INDEX IX_ANAGRAFICA_CF ON ANAGRAFICA (CF)");
  one("CREATE INDEX IX_ANAGRAFICA_COGNOME ON ANAGRAFICA (COGNOME)");
  one("CREATE INDEX IX_CLINICA_CARTELLA ON CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA)");
  one("CREATE INDEX IX_CONTAB_CARTELLA_TIPO ON CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, TIPO)");
  one("CREATE INDEX IX_CONTAB_INTESTAZIONE ON CONTAB (INTESTAZIONE, TIPO, DATA)");
  one("CREATE INDEX IX_IMMAGINI_DATA ON IMMAGINI (DATA)");
  one("CREATE INDEX IX_NOTE_VIS_CLINICA ON NOTE (CODICE_CLIENTE, VIS_CLINICA)");
  writeVersion(151);
}

// Version 152: a folder's number is never given twice (the highest number a
// patient's folders ever had is kept when one is deleted), and deleting a folder
// deletes its chart rows, attached rows, symbols, tracings, diagnosis and due
// dates in the same transaction. The same statements close newgdbfile.txt.
void TPatientUpgrade::step152() {
  beginStep(152);
  // At most one row per patient, written by the trigger below when a folder is deleted. A patient
  // without a row has had no folder deleted since this step, which the COALESCE in the procedure
  // reads as 0. The table comes first because the engine checks the names in the procedure and the
  // trigger when it compiles them.
  one(QStringLiteral(
      "CREATE TABLE CARTELLE_NUMERI (\n"
      "  CODICE_CLIENTE CUSTNO NOT NULL,\n"
      "  ULTIMA SMALLINT NOT NULL,\n"
      "  CONSTRAINT PK_CARTELLE_NUMERI PRIMARY KEY (CODICE_CLIENTE)\n"
      ")"));
  // Example: a patient has folders 1, 2 and 3 and folder 3 is deleted. The highest folder left is
  // 2 and ULTIMA is 3, so the next number is 4. A patient with no folder and no row gets 0 + 1 =
  // 1. The COALESCE calls are needed because MAXVALUE gives null as soon as one of its arguments
  // is null.
  one(QStringLiteral(
      "CREATE OR ALTER PROCEDURE NEW_PROGR_CART (\n"
      "  CUST_NO INTEGER)\n"
      "RETURNS (\n"
      "  CART_NO SMALLINT)\n"
      "AS\n"
      "BEGIN\n"
      "  /* Above every folder the patient has or had: a deleted folder's number is\n"
      "     never given again. */\n"
      "  SELECT MAXVALUE(COALESCE(MAX(NUMERO_CARTELLA), 0),\n"
      "      COALESCE((SELECT ULTIMA FROM CARTELLE_NUMERI WHERE CODICE_CLIENTE = :CUST_NO), 0)) + 1\n"
      "    FROM CARTELLE WHERE CODICE_CLIENTE = :CUST_NO\n"
      "    INTO :CART_NO;\n"
      "  SUSPEND;\n"
      "END"));
  // ULTIMA can only rise: deleting folder 1 after folder 3 stores the larger of 1 and 3, which is
  // 3. The order of the last two deletes matters. The DETTAGLIOFAT rows are found through the
  // folder's CONTAB rows of TIPO 2, so they must go while those are still there; the other way
  // round the inner select would find nothing and the detail rows would stay.
  one(QStringLiteral(
      "CREATE OR ALTER TRIGGER CARTELLE_ELIMINATA FOR CARTELLE\n"
      "ACTIVE AFTER DELETE POSITION 0\n"
      "AS\n"
      "BEGIN\n"
      "  /* The folder's number is remembered, and the rows that belong to the folder\n"
      "     alone go with it in the same transaction. Money rows other than due dates\n"
      "     stay: the program refuses to delete a folder that has them. */\n"
      "  UPDATE OR INSERT INTO CARTELLE_NUMERI (CODICE_CLIENTE, ULTIMA)\n"
      "    VALUES (OLD.CODICE_CLIENTE, MAXVALUE(OLD.NUMERO_CARTELLA,\n"
      "      COALESCE((SELECT ULTIMA FROM CARTELLE_NUMERI WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE), 0)))\n"
      "    MATCHING (CODICE_CLIENTE);\n"
      "  DELETE FROM CLINICA WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE AND NUMERO_CARTELLA = OLD.NUMERO_CARTELLA;\n"
      "  DELETE FROM SCLINICA WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE AND NUMERO_CARTELLA = OLD.NUMERO_CARTELLA;\n"
      "  DELETE FROM ORTO_TRACC WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE AND NUMERO_CARTELLA = OLD.NUMERO_CARTELLA;\n"
      "  DELETE FROM DETTAGLIOFAT WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE AND NUMERO_CARTELLA = OLD.NUMERO_CARTELLA\n"
      "    AND AUTOID IN (SELECT AUTOID FROM CONTAB WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE\n"
      "                   AND NUMERO_CARTELLA = OLD.NUMERO_CARTELLA AND TIPO = 2);\n"
      "  DELETE FROM CONTAB WHERE CODICE_CLIENTE = OLD.CODICE_CLIENTE AND NUMERO_CARTELLA = OLD.NUMERO_CARTELLA AND TIPO = 2;\n"
      "END"));
  writeVersion(152);
}

// ------------------------------------------------------------------ entry

namespace {
// The program-wide log sink, made on first use. It is returned by reference so that
// setPatientUpgradeLogSink can replace it in place. The default writes one warning line per entry,
// with line breaks and runs of blanks folded and the statement cut at 200 characters.
UpgradeLogSink& globalSink() {
  static UpgradeLogSink sink = [](const UpgradeLogEntry& e) {
    qWarning("%s [%d] %s: %s", qUtf8Printable(e.file), e.step, qUtf8Printable(e.statement.simplified().left(200)),
             qUtf8Printable(e.message.simplified()));
  };
  return sink;
}
}  // namespace

// Applies to upgrades that are given no sink in their options. An empty sink turns their logging
// off, since each place that logs tests for one first. The steps of an upgrade already running
// keep the copy they started with.
void setPatientUpgradeLogSink(UpgradeLogSink sink) { globalSink() = std::move(sink); }
UpgradeLogSink patientUpgradeLogSink() { return globalSink(); }

// Returns VERSIONE as trimmed text, which UpgradePatientFile later compares in that form. `ok`
// tells a missing settings row from a row whose version is empty, as both give an empty text.
// Database errors reach the caller, and the transaction started here is left open.
QString readPatientFileVersion(db::Database* db, db::Transaction* tr, bool* ok) {
  db::Transaction* t = tr ? tr : db->defaultTransaction();
  t->startIfNeeded();
  db::Query q(db, t);
  q.setSQL("select versione from impostazioni");
  q.execute();
  const bool found = q.next();
  const QString text = found ? q.value(0).asString().trimmed() : QString();
  q.close();
  if (ok) *ok = found;
  return text;
}

// Upgrades the file in place, with `tr` or else the database's default transaction. A file that is
// already at CurrentPatientFileVersion is refused with an error like one out of range, so a caller
// should compare versions first, unless it passes a lower chosen start to have steps repeated.
void UpgradePatientFile(db::Database* db, db::Transaction* tr, const PatientUpgradeOptions& options) {
  db::Transaction* t = tr ? tr : db->defaultTransaction();
  const QString name = db->databaseName();
  const QString fileVersion = readPatientFileVersion(db, t);

  // The version is compared as text with "100" ... "150"; a chosen start
  // version is compared as a number and may only move the start down.
  QString start = fileVersion;
  // Zero or less means that no start was chosen. With a file at 140, a chosen 120 starts from 120
  // and repeats the steps from 121, while a chosen 150 leaves the start at 140, because skipping
  // steps would leave their changes out. A version that is not a number cannot be compared, so it
  // ends here before anything in the file has changed.
  if (options.chosenStart > 0) {
    bool isNumber = false;
    const int v = fileVersion.toInt(&isNumber);
    if (!isNumber)
      throw PatientUpgradeError(
          QString("%1: la versione del file \"%2\" non è un numero").arg(name, fileVersion));
    start = QString::number(std::min(v, options.chosenStart));
  }

  TPatientUpgrade up(db, t);
  up.setScriptFolder(options.scriptFolder);
  up.setLogSink(options.log ? options.log : globalSink());
  // Every definition is committed at once, and with forced writes each commit
  // waits for its pages to reach the disk. The file is the program's alone
  // while it is upgraded, so they are off for the run; they are back on, and the
  // file synced, before this returns or throws (a process that dies meanwhile
  // leaves them to the file's next opening).
  db::ForcedWritesOff fast(*db);
  // These run ahead of the range check, so a file refused below has already been through them, and
  // the commit before that error keeps the result.
  up.DropOpColumns();
  up.DropEntryIdColumns();

  bool inRange = false;
  const int from = start.toInt(&inRange);
  // The last test accepts only the plain form of the number. The text "0120" converts to 120, but
  // 120 written back is "120", which differs, so it is refused. Versions under 100 have no steps,
  // and the current version has none left to run.
  if (!inRange || from < 100 || from >= CurrentPatientFileVersion || QString::number(from) != start) {
    if (t->inTransaction()) t->commit();
    throw PatientUpgradeError(versionError(name, start));
  }

  try {
    // `from` is the version the file has, so the first step is the next one: a file at 150 begins
    // with step 151. The progress call comes before the step and names the one about to run.
    for (int to = from + 1; to <= CurrentPatientFileVersion; ++to) {
      if (options.progress) options.progress(to);
      up.runStep(to);
    }
  } catch (...) {
    // What ran so far stays; VERSIONE names the last step that ended.
    if (t->inTransaction()) t->commit();
    throw;
  }
  // Committed before the calls below, which are given only the database and not this transaction,
  // so that they find the work of the last step in the file.
  if (t->inTransaction()) t->commit();
  // The questionnaire's later base columns, as a new file has them.
  EnsureAnamnesisBaseColumns(*db);
  // The invoice numbers' key, as a new file has it; twins stored by older programs
  // are logged and leave the key for a later use of the file, once resolved.
  const UpgradeLogSink sink = options.log ? options.log : globalSink();
  // The list is empty when the key is there or could be made, and then nothing is logged.
  // Otherwise there is one entry per repeated number, filed under the final version since it
  // belongs to no step. The upgrade still counts as done.
  for (const QString& twin : EnsureInvoiceNumberKey(*db))
    if (sink)
      sink({db->databaseName(), CurrentPatientFileVersion, QString::fromLatin1(InvoiceNumberKey),
            QStringLiteral("numero usato da più documenti, chiave non creata: ") + twin});
  // Turns forced writes back on when all has gone well. On the way out through an exception this
  // line is not reached, and the restoring is left to the object itself.
  fast.restore();
}

}  // namespace dbcheck
