// TDM1: start-up, the agenda databases, their schema steps and the agenda datasets.
#include "DM1.h"

#include "DefaultAgenda.h"

#include <QDir>
#include <QtGlobal>

#include "AgendaConfig.h"
#include "AgendaRules.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "UnhandledError.h"
#include "UserRegistry.h"
#include "SecretStore.h"

// Brings up the databases behind the appointment book, upgrades their schema and builds one
// editable dataset per agenda. DataModuleCreate gathers the connection values into recDbOpen,
// ApriDatabaseAgenda turns them into a connected, upgraded entry at the end of listDB and listTR,
// and CreaDataSetAgenda then builds datasets on an entry chosen by its index. The two lists run in
// parallel: position n in both belongs to the same database, so they grow and shrink together.
// Datasets hold on to their database and transaction, so teardown goes datasets first, then
// commit, then connection.
bool ShowMemo = false;
QString NotaPrecedente;
TDM1* DM1 = nullptr;

namespace {

const QString kAg = QStringLiteral("Database Ag");

// The first version that every step leads to.
constexpr int kFirstStep = 101;
// Each step number is also the version it leads to. A new step needs this raised and a case added
// to the switch in VerificaVersioneAgenda, because a number without a case would still be recorded
// as reached.
constexpr int kLastStep = 109;

// Recognises the condition by the English message text, whatever the letter case. The upgrade
// steps depend on it to be repeatable.
bool alreadyExists(const std::exception& e) {
  return QString::fromUtf8(e.what()).contains(QLatin1String("already exists"), Qt::CaseInsensitive);
}

// lm::Error carries its text as a QString; for other exceptions what() is read as UTF-8.
QString errorText(const std::exception& e) {
  if (auto le = dynamic_cast<const lm::Error*>(&e)) return le->message();
  return QString::fromUtf8(e.what());
}

}  // namespace

TDM1::TDM1() {
  for (auto* d : {&dxOrari}) d->setName(QStringLiteral("dxOrari"));
  dxOrari.addField(QStringLiteral("Agenda"), ds::FieldType::String, 40);
  dxOrari.addField(QStringLiteral("Gruppo"), ds::FieldType::String, 40);
  dxOrari.addField(QStringLiteral("OraIn"), ds::FieldType::Time);
  dxOrari.addField(QStringLiteral("OraFin"), ds::FieldType::Time);
  dxOrari.addField(QStringLiteral("Intervallo"), ds::FieldType::SmallInt);
  dxOrari.addField(QStringLiteral("File"), ds::FieldType::String, 40);
  dxOrari.addField(QStringLiteral("Colore"), ds::FieldType::Integer);
  dxOrari.addField(QStringLiteral("Op"), ds::FieldType::String, 2);
  dxOrari.addField(QStringLiteral("GDB"), ds::FieldType::SmallInt);
  dxOrari.addField(QStringLiteral("ID_Web"), ds::FieldType::Integer);
  dxOrari.open();

  kbMemOP.setName(QStringLiteral("kbMemOP"));
  kbMemOP.addField(QStringLiteral("SIGLA"), ds::FieldType::String, 2);
  kbMemOP.addField(QStringLiteral("DESCRIZIONE"), ds::FieldType::String, 60);
  kbMemOP.setIndexFieldNames(QStringLiteral("SIGLA"));

  // Read committed with record versions sees what other stations have committed without blocking
  // on their open changes. With nowait a lock conflict fails at once instead of holding up the
  // program.
  IBTransactionConfig.setDatabase(&IBDatabaseConfig);
  IBTransactionConfig.setParams({"read_committed", "rec_version", "nowait"});
  IBTransactionConfig.setDefaultAction(db::TxAction::CommitRetaining);
  IBDatabaseConfig.setDefaultTransaction(&IBTransactionConfig);
  for (ds::SqlDataSet* d : {&IBImp_Online, &IBStampe, &IBImpClin, &IB_IMPIMG}) {
    d->setDatabase(&IBDatabaseConfig);
    d->setTransaction(&IBTransactionConfig);
  }
  IBImp_Online.setName(QStringLiteral("IBImp_Online"));
  IBImp_Online.setSelectSQL(QStringLiteral("select * from WEBACCOUNT"));
  setupAttesa();
  setupArrivi();
  setupCompleanni();
  setupConfigDatasets();
}

// A destructor must not let an exception out, so errors while closing are dropped. The global is
// cleared when it points to this instance, which leaves another instance's pointer alone.
TDM1::~TDM1() {
  try {
    DataModuleDestroy();
  } catch (...) {
  }
  if (DM1 == this) DM1 = nullptr;
}

// ---------------------------------------------------------------- start-up

void TDM1::DataModuleCreate() {
  dArrivi = QDate::currentDate();
  isAreaOnLine = false;
  FisAdmin = true;
  FShowOrary = dsAll;
  DayCaptions = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
  AttAssOp = AttAssColore = AttVisible = isAgSql = false;
  MostraOp = MostraOpAll = AgOpLoggato = MostraOpGriglia = false;
  indexCurAg = indexCurOp = indexCurGr = 0;
  IniPath = settings::programFolder();
  RowSizing = false;
  // Has to come before the next two calls: the default database is prepared from this file, and
  // the connection values are then read from it.
  iniF = OpenConfigIni();
  // A new practice on the embedded default gets its agenda database at once.
  FDefaultAgendaError = agenda::EnsureDefaultAgendaDatabase(*iniF);

  // With LocalLogin on, the user, password, role and vista read here are passed but not applied;
  // SetParamDatabase looks them up in the user's registry instead. File and host come from
  // config.ini either way.
  SetParamDatabase(0, false, iniF->ReadBool(kAg, QStringLiteral("LocalLogin"), false),
                   iniF->ReadString(kAg, QStringLiteral("File")), iniF->ReadString(kAg, QStringLiteral("host")),
                   iniF->ReadString(kAg, QStringLiteral("user"), QStringLiteral("SYSDBA")),
                   secrets::ReadIni(*iniF, kAg, QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword)),
                   iniF->ReadString(kAg, QStringLiteral("ruolo")), iniF->ReadString(kAg, QStringLiteral("vista")));

  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QStringLiteral("\\Software\\quor software\\Vudive Zir\\Setup\\"))) {
    if (reg.ValueExists(QStringLiteral("Row Sizing"))) RowSizing = reg.ReadBool(QStringLiteral("Row Sizing"));
    if (reg.ValueExists(QStringLiteral("ShowMemo"))) ShowMemo = reg.ReadBool(QStringLiteral("ShowMemo"));
  }

  VisNomi = true;
  readCloudFlags();
  SetImpostazioni(true);
}

// Connects to the configuration database just long enough to read the first WEBACCOUNT row. Both
// flags start false, and an error at any point puts them back to false, so a half-read row cannot
// leave the cloud switched on.
void TDM1::readCloudFlags() {
  isAreaOnLine = false;
  strSincroWebApp = false;
  try {
    ::SetupConfigDatabase(IBDatabaseConfig);
    IBDatabaseConfig.open();
    IBImp_Online.open();
    if (!IBImp_Online.isEmpty()) {
      // A state column says it; the practice row as the settings write it (no such column)
      // is on line when switched on (ID 1) with the practice's account, as the main program reads it.
      if (const ds::Field* stato = IBImp_Online.findField(QStringLiteral("WEBSTATO_STUDIO")))
        isAreaOnLine = !stato->isNull() && stato->asInteger() == 0;
      else
        isAreaOnLine = IBImp_Online.fieldByName(QStringLiteral("ID")).asInteger() == 1 &&
                       !IBImp_Online.fieldByName(QStringLiteral("WEBDATI_STUDIO")).asString().isEmpty();
      // The second character decides, and the text must have at least three: "010" switches
      // synchronisation on for a practice that is on line, while "100" and "01" leave it off.
      const QString s = IBImp_Online.fieldByName(QStringLiteral("WEB_SINCRONIZZA")).asString();
      strSincroWebApp = isAreaOnLine && s.size() >= 3 && s.at(1) == QLatin1Char('1');
    }
  } catch (const std::exception&) {
    // No configuration database or no WEBACCOUNT: nothing goes to the cloud.
    isAreaOnLine = false;
    strSincroWebApp = false;
  }
  // Runs after success and after failure alike. It has its own try so that an error on closing
  // does not change the flags already read.
  try {
    IBImp_Online.close();
    if (IBTransactionConfig.inTransaction()) IBTransactionConfig.commit();
    if (IBDatabaseConfig.connected()) IBDatabaseConfig.close();
  } catch (...) {
  }
}

// Can run again from the destructor after an explicit call, since it then finds the lists empty.
// The configuration datasets are closed before their transaction is committed and the connection
// dropped.
void TDM1::DataModuleDestroy() {
  iniF.reset();
  clearAgende();
  listGr.clear();
  listNumAg.clear();
  listHint.clear();
  listOp.clear();
  listMed.clear();
  listAtt.clear();
  listAttOP.clear();
  try {
    IBDSAttesa.close();
    for (ds::SqlDataSet* d : {&IBImp_Online, &IBStampe, &IBImpClin, &IB_IMPIMG}) d->close();
    if (IBTransactionConfig.inTransaction()) IBTransactionConfig.commit();
    if (IBDatabaseConfig.connected()) IBDatabaseConfig.close();
  } catch (...) {
  }
}

// Only records the values; the connection is made later by ApriDatabaseAgenda, which reads
// recDbOpen.
void TDM1::SetParamDatabase(int local, bool /*prompt*/, bool localUser, const QString& fgdb, const QString& host,
                            const QString& user, const QString& pwd, const QString& role, const QString& vista) {
  recDbLocal = local;
  recDbOpen.fgdb = fgdb;
  recDbOpen.host = host;
  if (localUser) {
    settings::UserRegistry reg;
    if (reg.OpenKeyReadOnly(QStringLiteral("\\Software\\quor software\\Vudive Zir\\login\\"))) {
      // A value missing from the registry key leaves that field of recDbOpen as it was; the
      // matching argument is not used as a fallback.
      if (reg.ValueExists(QStringLiteral("user_name"))) recDbOpen.user = reg.ReadString(QStringLiteral("user_name"));
      if (reg.ValueExists(QStringLiteral("password"))) recDbOpen.pwd = reg.ReadString(QStringLiteral("password"));
      if (reg.ValueExists(QStringLiteral("role"))) recDbOpen.role = reg.ReadString(QStringLiteral("role"));
      if (reg.ValueExists(QStringLiteral("Vista"))) recDbOpen.vista = reg.ReadString(QStringLiteral("Vista"));
    }
  } else {
    recDbOpen.user = user;
    recDbOpen.pwd = pwd;
    recDbOpen.role = role;
    recDbOpen.vista = vista;
  }
}

// ---------------------------------------------------------------- agenda databases

db::Database& TDM1::agendaDb(int index) {
  if (index < 0 || index >= int(listDB.size()))
    throw lm::Error(QStringLiteral("Database agenda %1 non aperto").arg(index));
  return *listDB[size_t(index)];
}

db::Transaction& TDM1::agendaTr(int index) {
  // Called for its range check alone: listTR has the same length as listDB, so an index that
  // passes here is valid for both.
  agendaDb(index);
  return *listTR[size_t(index)];
}

// Adds the new database at the end of the lists and removes it again on each failure path. After
// true its index is therefore listDB.size() - 1, which AggiungiDatabase relies on. After false the
// lists are as they were before the call.
bool TDM1::ApriDatabaseAgenda() {
  auto database = std::make_unique<db::Database>();
  database->setSqlDialect(3);
  auto tr = std::make_unique<db::Transaction>(database.get());
  tr->setParams({"read_committed", "rec_version", "nowait"});
  database->setDefaultTransaction(tr.get());
  // Moving the unique_ptr changes the owner, not the address, so the raw pointers that the
  // database and the transaction hold to each other stay valid. The same goes for the references
  // taken below, even if the vectors later grow.
  listDB.push_back(std::move(database));
  listTR.push_back(std::move(tr));
  db::Database& d = *listDB.back();
  db::Transaction& t = *listTR.back();
  try {
    if (!ConnectFromRecDatabase(d, recDbOpen, false)) {
      // Not a fault: the practice has not chosen its agenda database yet.
      QString text = QStringLiteral("Nessun database agenda impostato: sceglierlo o crearlo nelle Impostazioni, "
                                    "pagina Agenda.");
      if (!FDefaultAgendaError.isEmpty()) text += QStringLiteral("\n") + FDefaultAgendaError;
      ui::error(text);
      // The transaction goes before the database it was built on.
      listTR.pop_back();
      listDB.pop_back();
      return false;
    }
    d.open();
    // The table check below and the version check both work inside this transaction.
    t.start();
    // A patient data file has a table IMPOSTAZIONI of its own: never take it for an agenda database.
    if (d.tableExists(QStringLiteral("ANAGRAFICA"), &t))
      throw lm::Error(QStringLiteral("Il file %1 è un archivio pazienti e non può essere aperto come database agenda")
                          .arg(d.databaseName()));
    return VerificaVersioneAgenda(d);
  } catch (...) {
    // The error is reported first, while it is still the current exception. Errors from the
    // rollback or the close are then dropped, so that the entry is removed from the lists in any
    // case.
    ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Apertura database agenda"));
    try {
      if (t.inTransaction()) t.rollback();
      if (d.connected()) d.close();
    } catch (...) {
    }
    listTR.pop_back();
    listDB.pop_back();
    return false;
  }
}

// Keeps the schema version as the description of the table IMPOSTAZIONI and runs the missing steps
// in order. It returns true or raises; the caller turns an exception into a report and a closed
// database.
bool TDM1::VerificaVersioneAgenda(db::Database& database) {
  db::Transaction& tr = *database.defaultTransaction();
  tr.startIfNeeded();
  QString version;
  {
    db::Query q(&database, &tr);
    q.setSQL(QStringLiteral(
        "select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'IMPOSTAZIONI'"));
    q.execute();
    if (q.next()) version = QString::fromUtf8(q.value(0).asBytes()).trimmed();
    q.close();
  }
  int first = 0;
  if (version.isEmpty())
    first = kFirstStep;
  else {
    bool ok = false;
    const int v = version.toInt(&ok);
    // A database at "105" starts at 106 and runs to 109, and one without a description starts at
    // 101. At "109", above it, below 101 or with text that is not a number, first stays 0 and no
    // step runs.
    if (ok && v >= kFirstStep && v < kLastStep) first = v + 1;
  }
  if (first > 0) {
    // The agenda tables of the steps: user tables, no views, without the
    // settings, notes, waiting-list, activity and log tables.
    const auto agendaTables = [&] {
      QStringList out;
      for (const QString& t : AgendaTables(&database, true)) {
        // Table names cannot be bound as parameters and go into the SQL text, so a name for which
        // no identifier comes back is left out of the steps.
        const QString id = agenda::AgendaTableIdentifier(t);
        if (!id.isEmpty()) out << id;
      }
      return out;
    };
    // A statement of a step: an object already there (a step run before, or a
    // table made by a newer program) is taken as done; any other error stops
    // the upgrade at the version reached.
    const auto run = [&](int step, const QString& sql) {
      try {
        db::Query q(&database, &tr);
        q.setSQL(sql);
        q.execute();
        q.close();
      } catch (const std::exception& e) {
        if (alreadyExists(e)) return;
        try {
          // Undoes what the failed step had not committed yet; parts committed earlier in the step
          // remain. The stored version is still step - 1, so the next opening repeats the step and
          // passes over objects that already exist. A failure in 106 is reported as stopped at
          // version 105.
          tr.rollbackRetaining();
        } catch (...) {
        }
        throw lm::Error(QStringLiteral("Aggiornamento del database agenda fermo alla versione %1: passo %2 non "
                                       "riuscito.\r\n%3\r\n%4")
                            .arg(step - 1)
                            .arg(step)
                            .arg(errorText(e), sql));
      }
    };
    // Each step is committed, then its number is stored and committed as well. An interrupted
    // upgrade resumes at the first step whose number was not recorded.
    for (int step = first; step <= kLastStep; ++step) {
      switch (step) {
        case 101:
          for (const QString& t : agendaTables()) run(step, QStringLiteral("ALTER TABLE ") + t + " add OP char(2)");
          break;
        case 102:
          for (const QString& t : agendaTables())
            run(step, QStringLiteral("ALTER TABLE ") + t + " add OR_ARRIVO TIME, ADD OR_SERVITO TIME,ADD BLINK CHAR(1)");
          break;
        case 103:
          for (const QString& t : agendaTables()) {
            run(step, QStringLiteral("ALTER TABLE ") + t + " add LastModificationTime TIMESTAMP,add ENTRYID varchar(100)");
            // Firebird makes the new column usable by other statements once the ALTER is
            // committed, so the update below has to wait for this. There DATE plus TIME gives the
            // TIMESTAMP of the appointment's start.
            tr.commitRetaining();
            run(step, QStringLiteral("update ") + t + " set LASTMODIFICATIONTIME = data+ora");
          }
          break;
        case 104:
          run(step, QStringLiteral("CREATE TABLE \"GEST_ATTESA\" (ID INTEGER NOT NULL,APPUNT VARCHAR(40) NOT NULL,NOTE "
                                   "VARCHAR(60),BADGE VARCHAR(15),\nCONSTRAINT \"GEST_ATTESA_PK\" PRIMARY KEY (ID));"));
          // With the table committed, a failure on the generator does not take the table with it.
          tr.commitRetaining();
          run(step, QStringLiteral("CREATE GENERATOR \"GEST_ATTESA_GEN\";"));
          break;
        case 105:
          run(step, QStringLiteral("ALTER TABLE \"GEST_ATTESA\" add DATA TIMESTAMP,add PRIORITY SMALLINT default 0;"));
          break;
        case 106: run(step, QStringLiteral("ALTER TABLE GEST_ATTESA add COLORE INTEGER;")); break;
        case 107:
          for (const QString& t : agendaTables())
            run(step, QStringLiteral("ALTER TABLE ") + t + " alter ENTRYID type varchar(100)");
          break;
        case 108:
          run(step, QStringLiteral("CREATE TABLE \"GEST_ATTIVITA\" (DATA DATE NOT NULL,ORAIN TIME NOT NULL,ID INTEGER "
                                   "NOT NULL,ORAFIN TIME,TBAGENDA VARCHAR(40),ID_ATTIVITA INTEGER,\nCONSTRAINT "
                                   "\"GEST_ATTIVITA_PK\" PRIMARY KEY (DATA,ORAIN,ID));"));
          tr.commitRetaining();
          run(step, QStringLiteral("CREATE GENERATOR \"GEST_ATTIVITA_GEN\";"));
          tr.commitRetaining();
          run(step, QStringLiteral("ALTER TABLE GEST_ATTESA add MEMO Blob SUB_TYPE 1, add TEMPO Smallint, add OP Char(2);"));
          break;
        case 109:
          for (const QString& t : agendaTables())
            run(step, QStringLiteral("ALTER TABLE ") + t +
                          " add ID_WEB varchar(30),add OR_NOTIFICA TIMESTAMP, add COD_NOTIFICA varchar(3)");
          break;
      }
      tr.commitRetaining();
      // Firebird 3 refuses writes to RDB$RELATIONS: the description is set by a comment.
      run(step, QStringLiteral("COMMENT ON TABLE IMPOSTAZIONI IS '%1'").arg(step));
      tr.commitRetaining();
      // The notes-table check below reads this text, so it must follow the upgrade: a database
      // that began without a version arrives there as 109.
      version = QString::number(step);
    }
  }
  // Databases made by the settings dialog lacked the notes table of the week view.
  if (version.toInt() <= kLastStep && !database.tableExists(QStringLiteral("NOTE"), &tr)) {
    // Reached at version 109 or lower, and also for a version that is not a number, which toInt
    // reads as 0. It does not go through run, so an error here goes straight to the caller.
    db::Query q(&database, &tr);
    q.setSQL(QStringLiteral("CREATE TABLE NOTE (DATA DATE NOT NULL, NOTE BLOB SUB_TYPE 1, CONSTRAINT PK_NOTE PRIMARY "
                            "KEY (DATA))"));
    q.execute();
    tr.commitRetaining();
  }
  return true;
}

// Builds the dataset of one agenda table on the database at this index. A failure is shown to the
// user under the agenda's name and gives nullptr, so callers must allow for an agenda without a
// dataset. The caller stores the pointer in listAg, whose cleanup deletes it.
ds::SqlDataSet* TDM1::CreaDataSetAgenda(const QString& agenda, const QString& table, int index) {
  try {
    const QString t = agenda::AgendaTableIdentifier(table);
    if (t.isEmpty()) throw lm::Error(agenda::BadAgendaTableMessage(agenda, table));
    auto d = std::make_unique<ds::SqlDataSet>(&agendaDb(index), &agendaTr(index), this);
    d->setName(agenda);
    // Both ends of the period are included, so one day is read with D1 equal to D2. The order by
    // day and time is part of the statement.
    d->setSelectSQL(QStringLiteral("select * from ") + t + " where DATA between :D1 and :D2 order by DATA,ORA;");
    d->setRefreshSQL(QStringLiteral("Select DATA, ORA, APPUNT, COLORE, TEMPO, NOTE, BADGE, STATO, P , "
                                    "OP,OR_ARRIVO,OR_SERVITO,BLINK,LastModificationTime,ID_WEB,OR_NOTIFICA,COD_NOTIFICA "
                                    "from ") +
                     t + " where DATA = :DATA and ORA = :ORA");
    // ID_WEB is read by the refresh statement but appears in neither the insert nor the update, so
    // posting a row does not write it.
    d->setInsertSQL(QStringLiteral("insert into ") + t +
                    " (DATA, ORA, APPUNT, COLORE, TEMPO, NOTE, BADGE, STATO, P, "
                    "OP,OR_ARRIVO,OR_SERVITO,BLINK,LastModificationTime,OR_NOTIFICA,COD_NOTIFICA)\n"
                    "values (:DATA, :ORA, :APPUNT, :COLORE, :TEMPO, :NOTE, :BADGE, :STATO, :P, :OP, :OR_ARRIVO, "
                    ":OR_SERVITO, :BLINK, :LastModificationTime,:OR_NOTIFICA,:COD_NOTIFICA)");
    // The row is found by its old day and time, which lets an edit move it: from 09:00 to 10:30,
    // the condition still looks for 09:00 while ORA is set to 10:30.
    d->setModifySQL(QStringLiteral("update ") + t +
                    " set DATA = :DATA, ORA = :ORA, APPUNT = :APPUNT, COLORE = :COLORE,  TEMPO = :TEMPO, NOTE = :NOTE, "
                    "BADGE = :BADGE, STATO = :STATO, P = :P, OP = :OP,OR_ARRIVO= :OR_ARRIVO,OR_SERVITO= "
                    ":OR_SERVITO,BLINK= :BLINK,\nLastModificationTime= :LastModificationTime, "
                    "OR_NOTIFICA=:OR_NOTIFICA,COD_NOTIFICA=:COD_NOTIFICA where DATA = :OLD_DATA and ORA = :OLD_ORA");
    d->setDeleteSQL(QStringLiteral("delete from ") + t + " where DATA = :OLD_DATA and ORA = :OLD_ORA");
    bindAgendaEvents(*d, agenda, table);
    // Until this point the unique_ptr frees the dataset if a step above throws.
    return d.release();
  } catch (const std::exception& e) {
    ui::error(errorText(e), agenda);
    return nullptr;
  }
}

void TDM1::clearAgende() {
  // This query is prepared on the first database, so it has to go before that database does.
  m_attSpostate.reset();
  for (TAgendaLine& l : listAg) {
    if (l.dataset) {
      // The three tables are keyed by the dataset's address. Their entries go before the delete,
      // otherwise a later dataset allocated at the same address would inherit them.
      m_pendingCloud.remove(l.dataset);
      m_tableOf.remove(l.dataset);
      m_agendaOf.remove(l.dataset);
      if (DSAg == l.dataset) DSAg = nullptr;
      delete l.dataset;
    }
  }
  listAg.clear();
  listNumAg.clear();
  try {
    // Its statements belong to the first database: let them go before it does.
    IBDSAttesa.close();
    IBDSAttesa.setDatabase(nullptr);
  } catch (...) {
  }
  // Each database has its own try, so one that fails to commit or close does not keep the others
  // open.
  for (size_t i = listDB.size(); i-- > 0;) {
    try {
      if (listTR[i]->inTransaction()) listTR[i]->commit();
      if (listDB[i]->connected()) listDB[i]->close();
    } catch (...) {
    }
  }
  // Transactions are destroyed before the databases they point to.
  listTR.clear();
  listDB.clear();
  dxOrari.emptyTable();
}

// Unlike clearAgende, this keeps the agenda lines and the database objects and drops just the
// datasets and connections. Afterwards the first database alone is open again, and the datasets
// must be rebuilt before the agendas can be used. Errors are passed to the caller.
void TDM1::ChiudiTabelle() {
  for (TAgendaLine& l : listAg) {
    if (!l.dataset) continue;
    if (DSAg == l.dataset) DSAg = nullptr;
    m_pendingCloud.remove(l.dataset);
    m_tableOf.remove(l.dataset);
    m_agendaOf.remove(l.dataset);
    delete l.dataset;
    // The null lets a second call, or clearAgende, pass over the deleted dataset.
    l.dataset = nullptr;
  }
  IBDSAttesa.close();
  for (size_t i = 0; i < listDB.size(); ++i) {
    if (listTR[i]->inTransaction()) listTR[i]->commit();
    if (listDB[i]->connected()) listDB[i]->close();
  }
  if (!listDB.empty()) listDB.front()->open();
}

// Runs one statement in a transaction of its own, apart from the long-lived one in listTR. Without
// a database it uses the first agenda database and raises if none is open. The text is executed as
// given, with no values bound.
void TDM1::execcommand(const QString& txt, db::Database* ibd) {
  db::Database& d = ibd ? *ibd : agendaDb(0);
  db::Transaction tr(&d);
  tr.start();
  try {
    db::Query q(&d, &tr);
    q.setSQL(txt);
    q.execute();
    q.close();
  } catch (...) {
    tr.commit();
    throw;
  }
  tr.commit();
}

void TDM1::AggiungiDatabase() {
  if (!ApriDatabaseAgenda()) return;
  const int gdb = int(listDB.size()) - 1;
  ApriIniLocale(gdb);
  if (!iniLocal) return;
  // In this section the keys are agenda names and the values their table names.
  const QStringList names = iniLocal->ReadSection(QStringLiteral("Agenda"));
  listMed = iniLocal->ReadSectionValues(QStringLiteral("Medico"));
  const QString firstGroup = listGr.isEmpty() ? QStringLiteral("Agenda") : listGr.first();
  // Hours from the agenda list's current row.
  QTime in(9, 0), fin(20, 0);
  // These defaults, 9 to 20 in steps of 30 minutes, apply when dxOrari has no rows; otherwise the
  // new agendas take the hours and interval of its current row.
  int interv = 30;
  if (!dxOrari.isEmpty()) {
    in = dxOrari.fieldByName(QStringLiteral("OraIn")).asTime();
    fin = dxOrari.fieldByName(QStringLiteral("OraFin")).asTime();
    interv = dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger();
  }
  // Taken before the loop appends, so it is the position of the first added agenda: with three
  // agendas already listed it is 3, and the opening masks are read from there on.
  const int firstNew = int(listAg.size());
  for (const QString& name : names) {
    const QString file = iniLocal->ReadString(QStringLiteral("Agenda"), name);
    appendDxOrari(name, file, firstGroup, gdb,
                  iniLocal->ReadInteger(QStringLiteral("Barra Agende ") + firstGroup, name, 0), in, fin, interv,
                  iniLocal->ReadInteger(QStringLiteral("ID_Web ") + firstGroup, name, 0));
    // The line is added even when the dataset could not be built; its pointer is then null, which
    // is why the cleanup loops test it.
    listAg.push_back({name, file, CreaDataSetAgenda(name, file, gdb)});
  }
  // Replaces the counts with a single total: three agendas plus two added give one entry, "5".
  listNumAg = QStringList{QString::number(listAg.size())};
  readOpeningMasks(firstNew);
  LeggiColoriAttivita(false);
  readOperators();
  iniLocal.reset();
  iniLocalv.reset();
}
