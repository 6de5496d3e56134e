// TDMWClient: creation, the practice's settings and account row, and the
// small requests of the library's windows.
#include "DMWebClient.h"

#include <QFile>

#include "Folders.h"
#include "IniFile.h"
#include "NotificheResources.h"
#include "RecordStudio.h"
#include "WebClientModule.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"
#include "dbNameUtils.h"

namespace {

// defineQueueSql builds both the insert and the update from this one list, so the two cover the
// same columns; a name that WEBLOG lacks would make both statements fail.
const char* const kQueueColumns[] = {
    "ID_WEBLOG", "PC", "TIPO_LOG", "ACTION_LOG", "LOGIN_PAZIENTE", "PWD_PAZIENTE", "NICKNAME", "DATA_ORA_REC", "DATA",
    "TITOLO", "PATH_DOC", "DB_PATH", "COGNOME", "NOME", "BADGE", "NUMERO_CARTELLA", "PREV_TOT", "CURE_FATTE", "ACCONTI",
    "PREV_ENTE", "SALDO", "CAMPO_MEMO", "DATA_APPUNT", "DATA_FINE_APPUNT", "MEDICO", "CAMPO1", "CAMPO2", "CAMPO3",
    "CAMPO4", "CAMPO5", "CAMPO6", "CAMPO7", "CAMPO8", "CAMPO9", "CAMPO10", "CAMPO11", "CODICE_CLIENTE", "AUTOID",
    "DATA_SPEDIZIONE", "ID_RESPONSE", "DESC_ERROR", "ID_WEB", "ID_WEB_DETTAGLIO"};

}  // namespace

void OpenAdoptingDialect(db::Database& database) {
  database.open();
  const int dialect = database.info().sqlDialect;
  // The dialect is only lowered: 3 against a database of 1 becomes 1, while 1 against a database
  // of 3 stays 1. A reported 0 is ignored.
  if (dialect > 0 && dialect < database.sqlDialect()) database.setSqlDialect(dialect);
}

// Wires two separate groups, the configuration database and the patient file, each with its own
// transaction, and gives the datasets their statements. Nothing is opened here; DataModuleCreate
// supplies the connection settings later.
TDMWClient::TDMWClient()
    : IBTransaction1(&IBDBConfig),
      IBWEBACCOUNT(&IBDBConfig, &IBTransaction1),
      IBLog(&IBDBConfig, &IBTransaction1),
      IBComuni(&IBDBConfig, &IBTransaction1),
      IBTransactionPaz(&IBDatabasePaz),
      IBAn(&IBDatabasePaz, &IBTransactionPaz),
      IBAnWeb(&IBDatabasePaz, &IBTransactionPaz) {
  IBDBConfig.setDefaultTransaction(&IBTransaction1);
  IBDatabasePaz.setDefaultTransaction(&IBTransactionPaz);
  IBTransaction1.setParams({"read_committed", "rec_version", "nowait"});
  IBTransactionPaz.setParams({"read_committed", "rec_version", "nowait"});
  IBWEBACCOUNT.setName(QStringLiteral("IBWEBACCOUNT"));
  IBWEBACCOUNT.setSelectSQL(QStringLiteral("select first 1 * from WEBACCOUNT"));
  IBWEBACCOUNT.setInsertSQL(QStringLiteral(
      "insert into WEBACCOUNT (ID, WEBDATI_STUDIO, WEB_TIPOINVIO, WEB_SINCRONIZZA, MSG_LAST_SYNCO, WEB_AG, WEB_TIME_SYNC) "
      "values (:ID, :WEBDATI_STUDIO, :WEB_TIPOINVIO, :WEB_SINCRONIZZA, :MSG_LAST_SYNCO, :WEB_AG, :WEB_TIME_SYNC)"));
  IBWEBACCOUNT.setModifySQL(QStringLiteral(
      "update WEBACCOUNT set ID = :ID, WEBDATI_STUDIO = :WEBDATI_STUDIO, WEB_TIPOINVIO = :WEB_TIPOINVIO, "
      "WEB_SINCRONIZZA = :WEB_SINCRONIZZA, MSG_LAST_SYNCO = :MSG_LAST_SYNCO, WEB_AG = :WEB_AG, "
      "WEB_TIME_SYNC = :WEB_TIME_SYNC where ID = :OLD_ID"));
  IBWEBACCOUNT.setDeleteSQL(QStringLiteral("delete from WEBACCOUNT where ID = :OLD_ID"));
  IBComuni.setName(QStringLiteral("IBComuni"));
  IBComuni.setSelectSQL(QStringLiteral("select * from COMUNI"));
  defineQueueSql();

  IBAn.setName(QStringLiteral("IBAn"));
  IBAn.setSelectSQL(QStringLiteral(
      "select CODICE_CLIENTE, COGNOME, NOME, INDIRIZZO, CITTA, CAP, PROVINCIA, TELEFONO, TELCELL, EMAIL, "
      "DATA_DI_NASCITA, NATO_A, CF, SESSO from ANAGRAFICA where CODICE_CLIENTE = :codice_cliente"));
  IBAnWeb.setName(QStringLiteral("IBAnWeb"));
  // This WEBACCOUNT belongs to the patient file and is keyed by CODICE_CLIENTE; the practice row
  // lives in a table of the same name in the configuration database.
  IBAnWeb.setSelectSQL(QStringLiteral("select * from WEBACCOUNT where codice_cliente = :codice_cliente"));
  IBAnWeb.setInsertSQL(QStringLiteral("insert into WEBACCOUNT (CODICE_CLIENTE, ID_WEB, STATO, USERNAME) "
                                      "values (:CODICE_CLIENTE, :ID_WEB, :STATO, :USERNAME)"));
  IBAnWeb.setModifySQL(QStringLiteral("update WEBACCOUNT set CODICE_CLIENTE = :CODICE_CLIENTE, ID_WEB = :ID_WEB, "
                                      "STATO = :STATO, USERNAME = :USERNAME where CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
  IBAnWeb.setDeleteSQL(QStringLiteral("delete from WEBACCOUNT where CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));

  kbmMess.setName(QStringLiteral("kbmMess"));
  notifiche::DefineMessageTable(kbmMess);
  // The practice's message page lists several patients' messages: each row's
  // sender, and the counter of the messages sent to all.
  kbmMess.addField(QStringLiteral("Paziente"), ds::FieldType::String, 60);
  kbmMess.addField(QStringLiteral("contatore_broadcast"), ds::FieldType::Integer);
  kbmMess.addField(QStringLiteral("deadline"), ds::FieldType::DateTime);
  // binary transfers, passive, IPv4: FtpClient's own settings
}

TDMWClient::~TDMWClient() {
  try {
    // The kept queries are dropped while the connection is still open; CloseConfig keeps the same
    // order.
    m_statements.clear();
    IBLog.close();
    IBDBConfig.close();
    IBDatabasePaz.close();
  } catch (...) {
  }
}

// Each column feeds three lists: PC gives "PC", ":PC" and "PC = :PC". They are joined in the same
// order, so the insert's names and values stay paired.
void TDMWClient::defineQueueSql() {
  QStringList cols, params, sets;
  for (const char* c : kQueueColumns) {
    const QString n = QString::fromLatin1(c);
    cols << n;
    params << QLatin1Char(':') + n;
    sets << n + QStringLiteral(" = :") + n;
  }
  IBLog.setName(QStringLiteral("IBLog"));
  // Queueing order: rows are sent as they were queued.
  IBLog.setSelectSQL(QStringLiteral("select * from WEBLOG where PC = :PC and tipo_log >= 0 order by ID_WEBLOG"));
  IBLog.setInsertSQL(QStringLiteral("insert into WEBLOG (%1) values (%2)").arg(cols.join(QStringLiteral(", ")),
                                                                               params.join(QStringLiteral(", "))));
  // The PC half of the key keeps a workstation from changing another's row; both halves use OLD_
  // values because the set list writes the key columns too.
  IBLog.setModifySQL(QStringLiteral("update WEBLOG set %1 where ID_WEBLOG = :OLD_ID_WEBLOG and PC = :OLD_PC")
                         .arg(sets.join(QStringLiteral(", "))));
  IBLog.setDeleteSQL(QStringLiteral("delete from WEBLOG where ID_WEBLOG = :OLD_ID_WEBLOG and PC = :OLD_PC"));
  IBLog.setRefreshSQL(QStringLiteral("select * from WEBLOG where ID_WEBLOG = :ID_WEBLOG and PC = :PC"));
}

void TDMWClient::ConnectConfig() {
  if (!IBDBConfig.connected()) OpenAdoptingDialect(IBDBConfig);
}

// The datasets close before the connection, and the connection before its name changes. A patient
// code missing from the file raises nothing: the datasets simply open empty.
void TDMWClient::OpenPatientFile(const QString& dbPath, qint64 codiceCliente) {
  IBAn.close();
  IBAnWeb.close();
  if (IBDatabasePaz.connected()) IBDatabasePaz.close();
  IBDatabasePaz.setDatabaseName(dbPath);
  OpenAdoptingDialect(IBDatabasePaz);
  for (ds::SqlDataSet* d : {&IBAn, &IBAnWeb}) {
    d->setParam(QStringLiteral("codice_cliente"), codiceCliente);
    d->open();
  }
}

QString TDMWClient::CodiceComune(const QString& town) {
  ConnectConfig();
  db::Query& q = statement(QStringLiteral("select first 1 CODICE from COMUNI where COMUNE = :C"));
  q.bind(QStringLiteral("C"), town.toUpper());
  q.execute();
  // The code is copied out before close, which leaves the kept query ready for the next town; the
  // configuration connection stays open.
  const QString code = q.next() ? q.value(0).variant().toString() : QString();
  q.close();
  return code;
}

void TDMWClient::CloseConfig() {
  m_statements.clear();
  IBWEBACCOUNT.close();
  IBLog.close();
  IBComuni.close();
  IBDBConfig.close();
}

// Sets the defaults first, so they hold when the database cannot be reached, then the connection
// settings and PC, and reads the stored settings last.
void TDMWClient::DataModuleCreate() {
  TRecordStudio& s = RecordStudio();
  s.TIPOINVIO = 0;
  s.Sincronizza = QStringLiteral("11000");
  s.AccountDataRead = TAccountDataRead::NotYet;
  // Without config.ini the library runs on the embedded default, as the main
  // program does: "CONFIG.GDB" with the defaults of [Database].
  const auto ini = OpenConfigIni();
  const QString section = QStringLiteral("Database");
  IBDBConfig.setDatabaseName(BuildDatabaseName(ini->ReadString(section, QStringLiteral("host")),
                                               ini->ReadString(section, QStringLiteral("File"), QStringLiteral("CONFIG.GDB")),
                                               0));
  SetDatabaseParams(IBDBConfig, section, false);
  IBDatabasePaz.close();
  IBDatabasePaz.setParams(IBDBConfig.params());
  IBDatabasePaz.setLoginPrompt(false);
  // WEBLOG.PC holds 25 characters: a longer name would make every queue
  // statement fail.
  PC = ComputerName().left(25);
  // Has to follow PC, since verificaconfig opens the queue with it as the :PC parameter.
  verificaconfig();
}

// Reloads the shared RecordStudio settings from the practice row and notes whether this
// workstation has queued rows. It closes everything first to read afresh and ends closed, so a
// configuration dataset a caller held open must be opened again. When the database is unreachable
// the settings stay as they were.
void TDMWClient::verificaconfig() {
  try {
    CloseConfig();
    ConnectConfig();
  } catch (const db::Error& e) {
    qWarning().noquote() << "Cloud: database di configurazione non raggiungibile:" << e.message();
    return;
  }
  TRecordStudio& s = RecordStudio();
  IBWEBACCOUNT.open();
  if (!IBWEBACCOUNT.isEmpty()) {
    const QByteArray stored = IBWEBACCOUNT.fieldByName(QStringLiteral("WEBDATI_STUDIO")).asBytes();
    if (!stored.isEmpty()) {
      // The field holds the encrypted JSON that ScriviDBAccount writes, under the keys usr, pwd,
      // id, email and iva. When it cannot be parsed, the credentials already in memory are kept.
      const json::Object cred = json::parseObject(DecryptString(QString::fromLatin1(stored)));
      if (cred) {
        s.LOGIN_STUDIO = cred.S(QStringLiteral("usr"));
        s.PWD_STUDIO = cred.S(QStringLiteral("pwd"));
        s.id_web = cred.S(QStringLiteral("id"));
        s.EMAIL_STUDIO = cred.S(QStringLiteral("email"));
        s.PIVA_STUDIO = cred.S(QStringLiteral("iva"));
      } else {
        qWarning() << "Cloud: credenziali dello studio non decifrabili";
      }
      s.objAg = DecryptString(QString::fromLatin1(IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_AG")).asBytes()));
      const int minutes = IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_TIME_SYNC")).asInteger();
      // 0 stands for the default of 15 minutes; a stored 5 stays 5.
      s.Time_Sync = minutes == 0 ? 15 : minutes;
    }
  }
  OpenQueue();
  // The tag still tells, after the queue is closed again, whether it held rows: 1 for at least
  // one, 0 for none.
  IBLog.setTag(IBLog.isEmpty() ? 0 : 1);
  // Read apart from the credentials, so a row without them still supplies these two settings.
  // IBWEBACCOUNT is still open, as OpenQueue reopens only IBLog.
  if (!IBWEBACCOUNT.isEmpty()) {
    s.TIPOINVIO = qint16(IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_TIPOINVIO")).asInteger());
    const QString sync = IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_SINCRONIZZA")).asString();
    s.Sincronizza = sync.isEmpty() ? QStringLiteral("11000") : sync;
  }
  CloseConfig();
}

void TDMWClient::OpenQueue() {
  ConnectConfig();
  IBLog.close();
  IBLog.paramByName(QStringLiteral("PC")).setAsString(PC);
  IBLog.open();
}

// Forgets the login in memory before touching the database, so it is gone there even if the delete
// fails.
void TDMWClient::CancellaLogin() {
  TRecordStudio& s = RecordStudio();
  s.LOGIN_STUDIO.clear();
  s.PWD_STUDIO.clear();
  s.id_web.clear();
  s.TIPOINVIO = 0;
  s.Sincronizza = QStringLiteral("11000");
  s.AccountDataRead = TAccountDataRead::NotYet;
  ConnectConfig();
  IBWEBACCOUNT.close();
  IBWEBACCOUNT.open();
  // The whole row goes, and with it MSG_LAST_SYNCO, so with no row left ReferenceTime falls back
  // to today at midnight.
  if (!IBWEBACCOUNT.isEmpty()) IBWEBACCOUNT.remove();
  IBTransaction1.commitRetaining();
  CloseConfig();
}

namespace {
// The practice row, appended with ID 1 when the table is empty.
void editPracticeRow(ds::SqlDataSet& d) {
  // Leaves the dataset in insert or edit state: the caller fills its fields and must post. The ID
  // of 1 matters, because ScriviTipoInvio and ScriviTipoSincro write to no other row.
  d.close();
  d.open();
  if (d.isEmpty()) {
    d.append();
    d.fieldByName(QStringLiteral("ID")).setAsInteger(1);
  } else {
    d.edit();
  }
}
}  // namespace

// Stores the credentials together with the current TIPOINVIO and Sincronizza. Memory takes the new
// login after post, so a failed write leaves the old one in use.
void TDMWClient::ScriviDBAccount(const json::Object& obj) {
  TRecordStudio& s = RecordStudio();
  ConnectConfig();
  editPracticeRow(IBWEBACCOUNT);
  // The encrypted text is stored as Latin-1 bytes; verificaconfig turns it back with fromLatin1
  // before decrypting, so the two must change together.
  IBWEBACCOUNT.fieldByName(QStringLiteral("WEBDATI_STUDIO")).setAsBytes(EncryptString(json::write(obj)).toLatin1());
  IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_TIPOINVIO")).setAsInteger(s.TIPOINVIO);
  IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_SINCRONIZZA")).setAsString(s.Sincronizza);
  IBWEBACCOUNT.post();
  s.LOGIN_STUDIO = obj.S(QStringLiteral("usr"));
  s.PWD_STUDIO = obj.S(QStringLiteral("pwd"));
  s.id_web = obj.S(QStringLiteral("id"));
  s.EMAIL_STUDIO = obj.S(QStringLiteral("email"));
  s.PIVA_STUDIO = obj.S(QStringLiteral("iva"));
  CloseConfig();
}

void TDMWClient::ScriviAg() {
  ConnectConfig();
  editPracticeRow(IBWEBACCOUNT);
  ds::Field& f = IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_AG"));
  if (RecordStudio().objAg.isEmpty()) f.clear();
  else f.setAsBytes(EncryptString(RecordStudio().objAg).toLatin1());
  IBWEBACCOUNT.post();
  CloseConfig();
}

void TDMWClient::ScriviTipoInvio() {
  ConnectConfig();
  IBWEBACCOUNT.close();
  IBWEBACCOUNT.open();
  // Unlike ScriviAg, no row is created: when the table is empty or the first row has another ID,
  // the new settings stay in memory only.
  if (!IBWEBACCOUNT.isEmpty() && IBWEBACCOUNT.fieldByName(QStringLiteral("ID")).asInteger() == 1) {
    IBWEBACCOUNT.edit();
    IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_TIPOINVIO")).setAsInteger(RecordStudio().TIPOINVIO);
    IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_TIME_SYNC")).setAsInteger(RecordStudio().Time_Sync);
    IBWEBACCOUNT.post();
  }
  CloseConfig();
}

// Follows the same rule as ScriviTipoInvio: the row must already exist, as ScriviDBAccount or
// ScriviAg makes it, or nothing is written.
void TDMWClient::ScriviTipoSincro() {
  ConnectConfig();
  IBWEBACCOUNT.close();
  IBWEBACCOUNT.open();
  if (!IBWEBACCOUNT.isEmpty() && IBWEBACCOUNT.fieldByName(QStringLiteral("ID")).asInteger() == 1) {
    IBWEBACCOUNT.edit();
    IBWEBACCOUNT.fieldByName(QStringLiteral("WEB_SINCRONIZZA")).setAsString(RecordStudio().Sincronizza);
    IBWEBACCOUNT.post();
  }
  CloseConfig();
}

// Takes the patient from IBAn's current row, so OpenPatientFile comes first. The reply is returned
// as it came, for the caller to judge.
json::Object TDMWClient::verificaOmonini() {
  json::Object body = StudioBody();
  body.set(QStringLiteral("cognome"), IBAn.fieldByName(QStringLiteral("COGNOME")).asString());
  body.set(QStringLiteral("nome"), IBAn.fieldByName(QStringLiteral("NOME")).asString());
  body.set(QStringLiteral("cf"), IBAn.fieldByName(QStringLiteral("CF")).asString());
  return PostJson(QStringLiteral("/pazientes/verifica_omonimi.json"), body);
}

void TDMWClient::CreaPazAccount(ds::DataSet& d) {
  json::Object body = StudioBody();
  body.set(QStringLiteral("cf"), d.fieldByName(QStringLiteral("cf_account")).asString());
  const json::Object check = PostJson(QStringLiteral("/accounts/verifica_account.json"), body);
  // Code 2 brings back an existing account: its username, password and email are copied into the
  // dataset's row and no account is added. The row is left unposted for the caller.
  if (check.I(QStringLiteral("codice")) == 2) {
    const json::Object account = FirstDati(check);
    if (d.state() == ds::State::Browse) d.edit();
    d.fieldByName(QStringLiteral("username")).setAsString(account.S(QStringLiteral("username")));
    d.fieldByName(QStringLiteral("pwd_account")).setAsString(account.S(QStringLiteral("password")));
    d.fieldByName(QStringLiteral("email_account")).setAsString(account.S(QStringLiteral("email")));
    return;
  }
  const QString user = d.fieldByName(QStringLiteral("username")).asString();
  body.set(QStringLiteral("username"), user);
  body.set(QStringLiteral("password"), d.fieldByName(QStringLiteral("pwd_account")).asString());
  body.set(QStringLiteral("email"), d.fieldByName(QStringLiteral("email_account")).asString());
  const json::Object added = PostJson(QStringLiteral("/accounts/add.json"), body);
  const int code = added.I(QStringLiteral("codice"));
  // 500 is the answer of a cloud that could not be reached: said as it is, not as a taken name.
  if (code == 500)
    throw ECloudError(QStringLiteral("Codice n. %1: %2").arg(code).arg(added.S(QStringLiteral("response_message"))));
  // Codes up to 10 pass as success, so 10 returns normally and 11 raises. 500 would land here too,
  // hence the earlier test.
  if (code > 10) throw ECloudError(QStringLiteral("Username ") + user + QStringLiteral(" già in uso."));
}
