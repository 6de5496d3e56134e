// Sending the queue: one request per row, then the row's ending by the
// answer's code (sent, gone from the cloud, refused).
#include "WebClientSpedisci.h"

#include "MemDataSet.h"

#include <QRegularExpression>
#include <QThread>

#include "DMWebClient.h"
#include "RecordStudio.h"
#include "SqlDataSet.h"
#include "WebClientModule.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"
#include "dbNameUtils.h"

// The queue row as it was before sending. idWeb keeps its old value when sentRow writes the new id
// into the queue, so an empty idWeb still marks a first addition.
struct TSpedisci::Row {
  int tipo = 0;
  int action = 0;  // 0 (or null) add or change, 1 delete, 2 to all / period
  // loginPaz is the username in a patient row, but the patient's cloud id in the other types that
  // use it. campo2 names the local table for documents and appointments, the kind of payment for
  // payments and an on/off flag for promotions.
  QString idWeb, loginPaz, dbPath, campo2, badge;
  qint64 codice = 0;
  // Kept as variants so that null stays distinct from 0: writeBack gives up on a null key. autoid
  // is a record key or a cloud id in some types, while in patient and message rows the value 1 is
  // a request flag.
  QVariant autoid, numeroCartella, data, dataOraRec;
  QString campo10;
};

namespace {

QString F(ds::DataSet& q, const char* name) { return q.fieldByName(QString::fromLatin1(name)).asString(); }
bool isNull(ds::DataSet& q, const char* name) { return q.fieldByName(QString::fromLatin1(name)).isNull(); }
// A null column gives an invalid QDateTime, not some default date.
QDateTime T(ds::DataSet& q, const char* name) {
  const ds::Field& f = q.fieldByName(QString::fromLatin1(name));
  return f.isNull() ? QDateTime() : f.asDateTime();
}
double Money(ds::DataSet& q, const char* name) { return q.fieldByName(QString::fromLatin1(name)).asCurrency().toDouble(); }

// Blanks around the number are accepted: " 2 " gives 2, while "" and "2a" give 0.
int toIntOr0(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

// Sets a field of a table of the library's windows when the table has it.
void setIf(ds::DataSet& t, const QString& name, const QVariant& v) {
  if (ds::Field* f = t.findField(name)) f->setValue(v);
}
// A text that is no valid date becomes a null variant, so the field is set to null instead of to
// an invalid date.
QVariant isoOrNull(const QString& text) {
  const QDateTime d = IsoToDateTime(text);
  return d.isValid() ? QVariant(d) : QVariant();
}

// The tables whose id_web is emptied for all of a patient's records when the patient is deleted
// from the cloud. webaccount is not among them, because undoLink deletes its row instead.
const QStringList kPatientLinkTables = {"CARTELLE", "CLINICA", "CONTAB", "IMMAGINI", "DOCUMENTI", "RICHIAMI"};

}  // namespace

TSpedisci::TSpedisci() = default;

// The transaction goes before the connection it was built on. Exceptions are swallowed, since one
// leaving a destructor would end the program.
TSpedisci::~TSpedisci() {
  try {
    m_tr.reset();
    if (m_db) m_db->close();
  } catch (...) {
  }
}

// --- processing

void TSpedisci::Spedisci(ds::SqlDataSet& queue, const json::Object& str, json::Object& result) {
  // Walks the queue from its first row and collects the replies of the rows it sends. The queue is
  // kept by pointer because send and the ending methods read and change its current row, so it
  // must stay open and on that row until they are done.
  m_queue = &queue;
  // Holds the "salvametodo" callback that the endings call when a patient or an appointment has
  // been dealt with.
  m_str = str;
  result = json::Object::New();
  int counter = 0;
  if (!queue.active()) queue.open();
  queue.first();
  // Runs on every way out of the loop, an exception included, so no practice file stays connected
  // between two processings. Clearing the path along with the connection makes the next processing
  // connect afresh.
  struct FreeConnection {
    TSpedisci* s;
    ~FreeConnection() {
      try {
        s->m_tr.reset();
        if (s->m_db) s->m_db->close();
      } catch (...) {
      }
      s->m_db.reset();
      s->m_dbPath.clear();
    }
  } freeAtEnd{this};
  while (!queue.eof()) {
    Row row;
    row.tipo = queue.fieldByName(QStringLiteral("TIPO_LOG")).asInteger();
    row.action = queue.fieldByName(QStringLiteral("ACTION_LOG")).asInteger();
    row.idWeb = F(queue, "ID_WEB");
    row.loginPaz = F(queue, "LOGIN_PAZIENTE");
    row.dbPath = F(queue, "DB_PATH");
    row.campo2 = F(queue, "CAMPO2");
    row.badge = F(queue, "BADGE");
    row.codice = queue.fieldByName(QStringLiteral("CODICE_CLIENTE")).asInt64();
    row.autoid = queue.fieldByName(QStringLiteral("AUTOID")).value();
    row.numeroCartella = queue.fieldByName(QStringLiteral("NUMERO_CARTELLA")).value();
    row.data = queue.fieldByName(QStringLiteral("DATA")).value();
    row.dataOraRec = queue.fieldByName(QStringLiteral("DATA_ORA_REC")).value();
    row.campo10 = F(queue, "CAMPO10");
    // A file that cannot be opened: its rows wait for the next processing.
    if (!row.dbPath.isEmpty() && !useDatabase(row.dbPath)) {
      queue.next();
      continue;
    }
    // Rows of a type outside the range stay queued. send has no case for them and would post to an
    // empty path.
    if (row.tipo < LogPaziente || row.tipo > LogRichiami) {
      queue.next();
      continue;
    }
    // There is no next() after send: the loop relies on the row's ending to move on, by removing
    // the row or by next() in refused, and a second step would skip a row. Only sent rows get a
    // number: of three rows whose second is offline, the replies are "0" and "1".
    result.set(QString::number(counter++), send(row));
  }
}

// Makes path the current connection and returns false when it cannot be opened. Consecutive rows
// of the same file share one connection, so a queue grouped by file connects once per file.
bool TSpedisci::useDatabase(const QString& path) {
  if (m_db && path == m_dbPath) return true;
  // A file that failed once is not tried again for its later rows, which would each wait for the
  // same failure.
  if (m_offline.contains(path)) return false;
  // The old transaction has to go while its database object still exists; replacing m_db below
  // destroys that object.
  m_tr.reset();
  if (m_db) {
    try {
      m_db->close();
    } catch (...) {
    }
  }
  m_db = std::make_unique<db::Database>();
  m_dbPath = path;
  m_db->setDatabaseName(path);
  // The workstation's own login of config.ini: a fixed administrator password
  // would leave the rows of a server with another one queued for ever.
  SetDatabaseParams(*m_db, QStringLiteral("Database"), false);
  try {
    OpenAdoptingDialect(*m_db);
  } catch (const db::Error& e) {
    qWarning().noquote() << "Cloud: file non raggiungibile, righe rimandate:" << path << e.message();
    // Remembers the failure and drops the half-made connection, so that the reuse test at the top
    // cannot take it for an open one.
    m_offline.insert(path);
    m_db.reset();
    m_dbPath.clear();
    return false;
  }
  m_tr = std::make_unique<db::Transaction>(m_db.get());
  // With nowait a record locked by another workstation raises an error at once instead of holding
  // up the queue.
  m_tr->setParams({"read_committed", "rec_version", "nowait"});
  m_db->setDefaultTransaction(m_tr.get());
  return true;
}

// Turns the row into a request by its type, posts it and applies the ending. Most fields are read
// straight from the queue's current row, so everything needed from it must be read before finish,
// which may remove it.
json::Object TSpedisci::send(Row& row) {
  ds::SqlDataSet& q = *m_queue;
  json::Object body = StudioBody();
  const bool addition = row.action == 0;
  QString path;
  // Later puts under the same key go to the same body, which already holds the studio's
  // credentials.
  auto put = [&](const char* key, const json::Value& v) { body.set(QString::fromLatin1(key), v); };
  switch (row.tipo) {
    case LogPaziente:
      put("id_web_paz", row.idWeb);
      put("id_web", row.idWeb);
      // A deletion needs only the id; the personal data goes with an addition or a change.
      if (addition) {
        put("cognome", F(q, "COGNOME"));
        put("nome", F(q, "NOME"));
        put("data_nascita", DateToIso(T(q, "DATA")));
        // The order of the keys is the mapping: the key at index i is read from CAMPO(i+1), so
        // citta_nascita comes from CAMPO1 and email from CAMPO9. Moving a key would send its value
        // under another name.
        const char* keys[] = {"citta_nascita", "sesso", "indirizzo", "citta", "cap", "provincia", "telefono", "cellulare", "email"};
        for (int i = 0; i < 9; ++i) put(keys[i], F(q, QStringLiteral("CAMPO%1").arg(i + 1).toLatin1().constData()));
        put("stato", toIntOr0(row.campo10));
        put("cf", F(q, "CAMPO11"));
        put("username", row.loginPaz);
      }
      path = addition ? QStringLiteral("/pazientes/add.json") : QStringLiteral("/pazientes/delete.json");
      break;
    case LogCartella:
      put("id_web_paz", row.loginPaz);
      put("data_apertura", DateToIso(T(q, "DATA")));
      // A missing number is left out of the request, since converting the null would send 0.
      if (!row.numeroCartella.isNull()) put("numero_cartella", row.numeroCartella.toLongLong());
      put("id_web", row.idWeb);
      put("medico", F(q, "MEDICO"));
      if (!isNull(q, "CAMPO_MEMO")) put("descrizione_dettagliata", F(q, "CAMPO_MEMO"));
      if (!F(q, "TITOLO").isEmpty()) put("descrizione", F(q, "TITOLO"));
      put("preventivo", Money(q, "PREV_TOT"));
      put("cure_fatte", Money(q, "CURE_FATTE"));
      put("acconti", Money(q, "ACCONTI"));
      put("saldo", Money(q, "SALDO"));
      put("rimborso_ente", Money(q, "PREV_ENTE"));
      put("avanzamento_cure", F(q, "CAMPO1"));
      put("stato_ciclo", row.campo2);
      path = addition ? QStringLiteral("/cartella_clinicas/add.json") : QStringLiteral("/cartella_clinicas/delete.json");
      break;
    case LogDocumento: {
      const QString url = F(q, "PATH_DOC");
      put("id_web_paz", row.loginPaz);
      put("id_web", row.idWeb);
      put("data_documento", DateToIso(T(q, "DATA")));
      if (!row.dataOraRec.isNull()) put("deadline", DateToIso(T(q, "DATA_ORA_REC")));
      put("nome_documento", F(q, "TITOLO"));
      // A path containing "http" goes as type "link"; otherwise CAMPO1 gives the type.
      put("tipo_documento", url.contains(QLatin1String("http")) ? QStringLiteral("link") : F(q, "CAMPO1"));
      put("tabella", row.campo2);
      // In a document row PREV_TOT carries the file size. The cast drops any fraction, so 2048.0
      // is sent as the integer 2048.
      put("filesize", qint64(Money(q, "PREV_TOT")));
      put("url_documento", url);
      path = addition ? QStringLiteral("/documentis/add.json") : QStringLiteral("/documentis/delete.json");
      break;
    }
    case LogApp:
      if (!row.campo2.isEmpty()) put("tabella", row.campo2);
      if (!F(q, "CAMPO1").isEmpty()) put("agenda", F(q, "CAMPO1"));
      // Action 2 names a period by its two ends and no single appointment, so neither the
      // patient's id nor the appointment's is sent.
      if (row.action == 2) {
        put("data_inizio", DateTimeToIso(T(q, "DATA_APPUNT")));
        put("data_fine", DateTimeToIso(T(q, "DATA_FINE_APPUNT")));
      } else {
        if (!row.loginPaz.isEmpty()) put("id_web_paz", row.loginPaz);
        put("id_web", row.idWeb);
        if (!isNull(q, "DATA_APPUNT")) put("start", DateTimeToIso(T(q, "DATA_APPUNT")));
        if (!isNull(q, "DATA_FINE_APPUNT")) put("end", DateTimeToIso(T(q, "DATA_FINE_APPUNT")));
        // Empty texts are left out of the request, whereas stato and data_notifica below are sent
        // even when empty.
        for (auto [key, col] : {std::pair{"title", "TITOLO"}, {"details", "CAMPO_MEMO"}, {"medico", "MEDICO"}, {"badge", "BADGE"}})
          if (!F(q, col).isEmpty()) put(key, F(q, col));
        put("stato", F(q, "CAMPO3"));
        put("data_notifica", F(q, "CAMPO4"));
      }
      path = row.action == 0   ? QStringLiteral("/appuntamentos/add.json")
             : row.action == 1 ? QStringLiteral("/appuntamentos/delete.json")
                               : QStringLiteral("/appuntamentos/cancella_periodo.json");
      break;
    case LogPag:
      put("id_web_paz", row.loginPaz);
      put("id_web", row.idWeb);
      put("id_web_cartella", F(q, "ID_WEB_DETTAGLIO"));
      put("data_pagamento", DateToIso(T(q, "DATA")));
      put("importo", Money(q, "SALDO"));
      put("descrizione", F(q, "CAMPO1"));
      put("tipo_pagamento", row.campo2);
      put("medico", F(q, "MEDICO"));
      path = addition ? QStringLiteral("/pagamentis/add.json") : QStringLiteral("/pagamentis/delete.json");
      break;
    case LogMess:
      if (!row.loginPaz.isEmpty()) put("id_web_paz", row.loginPaz);
      put("testo", F(q, "CAMPO_MEMO"));
      // In a message row AUTOID is no key: 1 asks for a notice when the message is read.
      if (row.autoid.toInt() == 1) put("richiedi_notifica_lettura", true);
      path = row.action == 0   ? QStringLiteral("/messaggios/add.json")
             : row.action == 1 ? QStringLiteral("/messaggios/delete.json")
                               : QStringLiteral("/messaggios/message_list.json");
      break;
    case LogPromo:
    case LogNews:
      if (!addition) {
        put("id", row.autoid.toLongLong());
      } else {
        // A cloud id in AUTOID makes this a change of an existing entry. Null converts to 0, so
        // both null and 0 mean a new one.
        if (row.autoid.toLongLong() != 0) put("id", row.autoid.toLongLong());
        put("data_inizio", DateToIso(T(q, "DATA")));
        put("data_fine", DateToIso(T(q, "DATA_ORA_REC")));
        put("descrizione_estesa", F(q, "CAMPO_MEMO"));
        put("descrizione_sintetica", F(q, "CAMPO1"));
        if (row.tipo == LogPromo) {
          // Flags are stored as text: "1" is true and anything else, the empty text included, is
          // false.
          put("attiva", row.campo2 == QLatin1String("1"));
          put("pagamento_anticipato", F(q, "CAMPO3") == QLatin1String("1"));
          put("importo_anticipo", Money(q, "SALDO"));
        }
      }
      if (row.tipo == LogPromo)
        path = addition ? QStringLiteral("/promozionis/add.json") : QStringLiteral("/promozionis/delete.json");
      else
        path = addition ? QStringLiteral("/notizias/add.json") : QStringLiteral("/notizias/delete.json");
      break;
    case LogRichiami: {
      // A recall travels as a JSON text in CAMPO_MEMO. Its cloud id is sent as "id", taken from
      // "id_web" first and from "id" only when the former is not filled.
      const json::Object recall = json::parseObject(F(q, "CAMPO_MEMO"));
      if (recall.filled(QStringLiteral("id_web"))) put("id", recall.get(QStringLiteral("id_web")));
      else if (recall.filled(QStringLiteral("id"))) put("id", recall.get(QStringLiteral("id")));
      if (addition)
        for (const char* k : {"id_web_paz", "motivo", "data_partenza", "frequenza_mesi"})
          put(k, recall.get(QString::fromLatin1(k)));
      path = addition ? QStringLiteral("/richiamis/add.json") : QStringLiteral("/richiamis/delete.json");
      break;
    }
  }

  // When the answer is missing the code is 500, which finish treats as a refusal, so the row is
  // kept.
  const json::Object reply = PostJson(path, body);
  const int code = int(reply.I(QStringLiteral("codice")));

  // Only for a patient who had no cloud id yet. This comes before finish because CAMPO_MEMO is
  // read from the queue row that finish may remove.
  if (row.tipo == LogPaziente && addition && row.idWeb.isEmpty() && code != kCodiceNoAnswer) {
    // The patient's account given at registration is linked to the new patient.
    json::Object account = json::parseObject(F(q, "CAMPO_MEMO"));
    if (account && account.B(QStringLiteral("saveaccount"))) {
      // Linking the account is an extra step: its failure must not change how the patient's own
      // row ends.
      try {
        account.set(QStringLiteral("user_studio"), RecordStudio().LOGIN_STUDIO);
        account.set(QStringLiteral("pwd_studio"), RecordStudio().PWD_STUDIO);
        // The request's "cf" is the account holder's, taken from "cf_account", and replaces
        // whatever "cf" the stored object had.
        account.set(QStringLiteral("cf"), account.S(QStringLiteral("cf_account")));
        account.set(QStringLiteral("id_web_paz"), FirstDati(reply).S(QStringLiteral("id_web")));
        PostJson(QStringLiteral("/accounts/associa.json"), account);
      } catch (...) {
      }
    }
  }
  if (row.tipo == LogApp && row.action == 2) {
    deleteRow();  // a period deletion is asked once, whatever the answer
    return reply;
  }
  finish(row, reply);
  return reply;
}

// Chooses the row's ending by the reply code: up to 10 the row is done, 14 means its object is
// gone from the cloud, and any other code, 500 included, is a refusal that leaves the row in the
// queue.
TSpedisci::Ending TSpedisci::finish(Row& row, const json::Object& reply) {
  const int code = int(reply.I(QStringLiteral("codice")));
  // These types have no id_web in the practice's tables; writeBack and undoLink have no case for
  // them, so their rows are just removed.
  const bool plain = row.tipo == LogMess || row.tipo == LogPromo || row.tipo == LogNews;
  if (code < 11) {
    if (plain) deleteRow();
    else sentRow(row, reply);
    return Ending::Deleted;
  }
  // Sending again could not succeed, so the row is closed and the local link cleared. For example,
  // deleting an appointment the cloud no longer has gives 14: undoLink empties its id_web and the
  // row goes.
  if (code == kCodiceGone) {
    if (row.tipo == LogPromo || row.tipo == LogNews)
      WriteErrorLine(QStringLiteral("Codice n. %1: %2").arg(code).arg(reply.S(QStringLiteral("response_message"))));
    if (row.tipo == LogPaziente) {
      // The callback gets the reply here too, so the caller also learns of a patient the cloud no
      // longer has.
      m_str.call(QStringLiteral("salvametodo"), reply, reply, m_str);
    }
    if (!plain) undoLink(row, code);
    deleteRow();
    return Ending::Deleted;
  }
  refused(row, reply);
  return Ending::Next;
}

// Closes an accepted row. A first addition brings a new id, which is stored in the queue row and
// then in the practice's table; a change or a deletion already has its id and only needs undoLink.
void TSpedisci::sentRow(Row& row, const json::Object& reply) {
  // Marked before the local writes, so a row left behind by an exception in writeBack already
  // shows its sending date.
  markSent();
  if (row.action == 0 && row.idWeb.isEmpty()) {
    // Recalls answer with their key under "id", the other types under "id_web".
    const QString newId = FirstDati(reply).S(row.tipo == LogRichiami ? QStringLiteral("id") : QStringLiteral("id_web"));
    // The new id is posted to the queue before the practice's file is touched, so it is not lost
    // if that write fails.
    m_queue->edit();
    m_queue->fieldByName(QStringLiteral("ID_WEB")).setAsString(newId);
    m_queue->post();
    // For an appointment the callback comes before the local write, and a failed write is only
    // logged: the row is still removed below. For the other types an exception from writeBack
    // leaves this method before deleteRow and ends the processing.
    if (row.tipo == LogApp) {
      json::Object arg = m_str;
      m_str.call(QStringLiteral("salvametodo"), reply, reply, arg);
      try {
        writeBack(row, newId);
      } catch (const std::exception& e) {
        qWarning() << "Cloud: collegamento dell'appuntamento non scritto:" << e.what();
      }
    } else {
      writeBack(row, newId);
      if (row.tipo == LogPaziente) {
        json::Object arg = m_str;
        m_str.call(QStringLiteral("salvametodo"), reply, reply, arg);
        // In a patient row AUTOID 1 asks for the credentials to be mailed. The answer is ignored,
        // as the patient has already been accepted.
        if (row.autoid.toInt() == 1) DoInviaEmilReg(row.loginPaz);
      }
    }
  } else {
    // Does nothing for a plain change, except for a patient, whose state in webaccount is brought
    // up to date.
    undoLink(row, int(reply.I(QStringLiteral("codice"))));
  }
  deleteRow();
}

void TSpedisci::markSent() {
  m_queue->edit();
  m_queue->fieldByName(QStringLiteral("DATA_SPEDIZIONE")).setAsDateTime(QDateTime::currentDateTime());
  m_queue->post();
}

// Keeps the row with the reason of the refusal and steps to the next one, which the loop in
// Spedisci counts on.
void TSpedisci::refused(Row&, const json::Object& reply) {
  const QString message = reply.S(QStringLiteral("response_message"));
  m_queue->edit();
  // DESC_ERROR holds 100 characters: a longer refusal must not stop the queue.
  m_queue->fieldByName(QStringLiteral("DESC_ERROR")).setAsString(message.left(100));
  // The date is set for a refusal as well, so DATA_SPEDIZIONE alone does not mean accepted;
  // DESC_ERROR tells the two apart.
  m_queue->fieldByName(QStringLiteral("DATA_SPEDIZIONE")).setAsDateTime(QDateTime::currentDateTime());
  m_queue->post();
  // The log gets the whole message, not the part cut to fit the column.
  WriteErrorLine(QStringLiteral("Codice n. %1: %2").arg(reply.I(QStringLiteral("codice"))).arg(message));
  m_queue->next();
}

// Also how the loop moves on: once the current row is removed, the following one takes its place.
void TSpedisci::deleteRow() { m_queue->remove(); }

// --- the local data

QString TSpedisci::agendaTable(const QString& name) {
  // A table name cannot be a bound parameter and is joined into the SQL text, so only letters,
  // digits and underscores pass, and the table must exist in the open file. An empty return means
  // the name was rejected, and callers must test for it.
  static const QRegularExpression re(QStringLiteral("^[A-Z0-9_]{1,31}$"));
  const QString t = name.trimmed().toUpper();
  if (!re.match(t).hasMatch() || !m_db || !m_db->tableExists(t)) {
    qWarning().noquote() << "Cloud: tabella dell'agenda non valida:" << name;
    return QString();
  }
  // Quoted names are case-sensitive in dialect 3, hence the upper case above; dialect 1 reads
  // double quotes as a string. So " agenda1 " gives "AGENDA1" with its quotes in dialect 3 and the
  // bare name in dialect 1.
  return m_db->sqlDialect() >= 3 ? QLatin1Char('"') + t + QLatin1Char('"') : t;
}

namespace {
QString documentTable(const QString& campo2) {
  // Any text other than "documenti", in whatever case, means IMMAGINI. Callers rule out an empty
  // text beforehand.
  return campo2.compare(QLatin1String("documenti"), Qt::CaseInsensitive) == 0 ? QStringLiteral("DOCUMENTI")
                                                                                : QStringLiteral("IMMAGINI");
}
// Executes one statement in the given transaction without committing it. Each key of params must
// be a parameter named in sql.
void run(db::Database* d, db::Transaction* tr, const QString& sql, const QVariantMap& params) {
  db::Query q(d, tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
}
}  // namespace

// Stores the new cloud id in the practice's record the row came from, found by the local keys
// copied into the row. Without that id a later change or deletion could not name the object in the
// cloud.
void TSpedisci::writeBack(const Row& row, const QString& idWeb) {
  // A row without a path does not call useDatabase, so m_db may still be the file of an earlier
  // row; this test keeps the id out of it.
  if (row.dbPath.isEmpty() || !m_db || idWeb.isEmpty()) return;
  db::Transaction tr(m_db.get());
  tr.setParams({"read_committed", "rec_version", "nowait"});
  // The early returns below and any exception leave the transaction uncommitted, and it is then
  // rolled back.
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Database* d = m_db.get();
  switch (row.tipo) {
    case LogPaziente:
      // Code 0 stands for no local patient, so there is nothing to link.
      if (row.codice == 0) return;
      // One transaction: the old link goes only together with the new one.
      run(d, &tr, QStringLiteral("delete from webaccount where codice_cliente = :codice_cliente"), {{"codice_cliente", row.codice}});
      // An empty username is stored as a single blank.
      run(d, &tr,
          QStringLiteral("INSERT INTO webaccount (id_web,stato,codice_cliente,username) "
                         "VALUES (:id_web,:stato,:codice_cliente,:username)"),
          {{"id_web", idWeb}, {"stato", toIntOr0(row.campo10)}, {"codice_cliente", row.codice},
           {"username", row.loginPaz.isEmpty() ? QStringLiteral(" ") : row.loginPaz}});
      break;
    case LogCartella:
      // In SQL a comparison with null matches no record, so the update could not find its chart.
      if (row.numeroCartella.isNull()) return;
      run(d, &tr,
          QStringLiteral("Update cartelle set id_web = :id_web where numero_cartella = :numero_cartella and codice_cliente = :codice_cliente"),
          {{"id_web", idWeb}, {"numero_cartella", row.numeroCartella}, {"codice_cliente", row.codice}});
      break;
    case LogDocumento:
      if (row.autoid.isNull() || row.campo2.isEmpty()) return;
      // The two tables have different keys, iddoc and autoid, but the row carries either one in
      // AUTOID.
      if (documentTable(row.campo2) == QLatin1String("DOCUMENTI"))
        run(d, &tr, QStringLiteral("Update documenti set id_web = :id_web where iddoc = :iddoc and codice_cliente = :codice_cliente"),
            {{"id_web", idWeb}, {"iddoc", row.autoid}, {"codice_cliente", row.codice}});
      else
        run(d, &tr, QStringLiteral("Update immagini set id_web = :id_web where autoid = :autoid and codice_cliente = :codice_cliente"),
            {{"id_web", idWeb}, {"autoid", row.autoid}, {"codice_cliente", row.codice}});
      break;
    case LogApp: {
      // An appointment is found by its slot, not by a key: DATA is the day and DATA_ORA_REC the
      // hour. Both go to the query as the variants read from the queue.
      if (row.campo2.isEmpty() || row.dataOraRec.isNull()) return;
      const QString table = agendaTable(row.campo2);
      if (table.isEmpty()) return;
      run(d, &tr, QStringLiteral("Update ") + table + QStringLiteral("\nset id_web = :id_web where data = :data and ora = :ora"),
          {{"id_web", idWeb}, {"data", row.data}, {"ora", row.dataOraRec}});
      break;
    }
    case LogPag:
      if (row.autoid.isNull() || row.numeroCartella.isNull()) return;
      run(d, &tr,
          QStringLiteral("Update contab set id_web = :id_web where autoid = :autoid and codice_cliente = :codice_cliente "
                         "and numero_cartella = :numero_cartella"),
          {{"id_web", idWeb}, {"autoid", row.autoid}, {"codice_cliente", row.codice}, {"numero_cartella", row.numeroCartella}});
      break;
    case LogRichiami:
      if (row.autoid.isNull()) return;
      run(d, &tr, QStringLiteral("Update richiami set id_web = :id_web where id_richiamo = :autoid and codice_cliente = :codice_cliente"),
          {{"id_web", idWeb}, {"autoid", row.autoid}, {"codice_cliente", row.codice}});
      break;
    default: return;
  }
  tr.commit();
}

// Brings the local links in line after a deletion, a change or a code 14. Most types find their
// records by the old id_web, and for most of them a plain change returns without writing.
void TSpedisci::undoLink(const Row& row, int code) {
  if (row.dbPath.isEmpty() || row.idWeb.isEmpty() || !m_db) return;
  db::Transaction tr(m_db.get());
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  db::Database* d = m_db.get();
  // Action 2 counts as a deletion here too, but clearing a patient's other tables below asks for
  // exactly 1.
  const bool deletion = row.action != 0;
  // Statements whose failure is of no consequence (a table an older file lacks).
  auto tolerant = [&](const QString& sql, const QVariantMap& params) {
    try {
      run(d, &tr, sql, params);
    } catch (const db::Error& e) {
      qWarning().noquote() << "Cloud:" << e.message();
    }
  };
  switch (row.tipo) {
    case LogPaziente:
      if (deletion) {
        // The patient's link is a row of its own and is deleted; in the other tables the record
        // stays and only its id_web is emptied.
        run(d, &tr, QStringLiteral("delete from webaccount where id_web = :id_web"), {{"id_web", row.idWeb}});
        if (row.action == 1 && row.codice > 0)
          for (const QString& t : kPatientLinkTables)
            tolerant(QStringLiteral("UPDATE %1 set id_web = null where codice_cliente = :codice_cliente").arg(t),
                     {{"codice_cliente", row.codice}});
      } else {
        // A patient gone from the cloud gets state 0; otherwise the state that was sent is kept.
        // With CAMPO10 "2", code 0 writes 2 and code 14 writes 0.
        run(d, &tr, QStringLiteral("UPDATE webaccount set stato = :stato where id_web = :id_web"),
            {{"stato", code == kCodiceGone ? 0 : toIntOr0(row.campo10)}, {"id_web", row.idWeb}});
      }
      break;
    case LogCartella:
      if (!deletion) return;
      // The chart number is shared by these tables, so a deleted chart also unlinks its clinical
      // entries and payments.
      for (const char* t : {"CARTELLE", "CLINICA", "CONTAB"})
        tolerant(QStringLiteral("UPDATE %1 set id_web = null where codice_cliente = :codice_cliente and numero_cartella = :numero_cartella")
                     .arg(QString::fromLatin1(t)),
                 {{"codice_cliente", row.codice}, {"numero_cartella", row.numeroCartella}});
      break;
    case LogDocumento:
      // Unlike the other records, a document also loses its link when a change is answered with
      // 14.
      if ((!deletion && code != kCodiceGone) || row.campo2.isEmpty()) return;
      run(d, &tr, QStringLiteral("UPDATE %1 set id_web = null where id_web = :id_web").arg(documentTable(row.campo2)),
          {{"id_web", row.idWeb}});
      break;
    case LogApp: {
      if (!deletion) return;
      const QString table = agendaTable(row.campo2);
      if (table.isEmpty()) return;
      run(d, &tr, QStringLiteral("Update ") + table + QStringLiteral(" set id_web = null where id_web = :id_web"), {{"id_web", row.idWeb}});
      break;
    }
    case LogPag:
      if (!deletion) return;
      run(d, &tr, QStringLiteral("UPDATE contab set id_web = null where id_web = :id_web"), {{"id_web", row.idWeb}});
      break;
    case LogRichiami:
      if (!deletion) return;
      run(d, &tr, QStringLiteral("Update richiami set id_web = null where id_web = :id_web"), {{"id_web", row.idWeb}});
      break;
    default: return;
  }
  tr.commit();
}

// --- class operations

void TSpedisci::DoControllaStudio() {
  // Reads the practice's limits and addresses from the cloud into RecordStudio. PostJson calls it
  // before the first request; a direct call reads again unless the data is there with space left.
  TRecordStudio& s = RecordStudio();
  // Without credentials the state is left as it is, so a later request looks again once they are
  // filled in.
  if (s.LOGIN_STUDIO.isEmpty() || s.PWD_STUDIO.isEmpty()) return;
  if (s.AccountDataRead == TAccountDataRead::Read && s.dim_rim > 0) return;
  // Must come before PostJson, which calls back here while the state is NotYet. After a failure it
  // stays at Tried, so later requests do not repeat the login.
  s.AccountDataRead = TAccountDataRead::Tried;
  json::Object reply;
  try {
    reply = PostJson(QStringLiteral("/studios/login.json"), StudioBody());
  } catch (const std::exception&) {
    // Only an exception earns a second try, after half a second; an empty answer comes back as
    // code 500 and is not repeated. A second exception goes to the caller.
    QThread::msleep(500);
    reply = PostJson(QStringLiteral("/studios/login.json"), StudioBody());
  }
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  const json::Object dati = FirstDati(reply);
  s.dim_max = dati.I(QStringLiteral("max_dimensione_files"));
  // Space left is the limit minus what is used: 1000 allowed and 300 used leave 700.
  s.dim_rim = dati.I(QStringLiteral("max_dimensione_files")) - dati.I(QStringLiteral("dimensione_files"));
  s.max_file = dati.I(QStringLiteral("max_file"));
  s.esten = dati.S(QStringLiteral("esten"));
  s.url_studio = dati.S(QStringLiteral("url_studio_completo"));
  s.id_web = dati.S(QStringLiteral("id_web_studio"));
  // Set last, once the fields above are filled.
  s.AccountDataRead = TAccountDataRead::Read;
}

void TSpedisci::ConversazionePaziente(ds::DataSet& table, const QString& idWebPaz) {
  // Appends the patient's messages to table without emptying it first. On a refusal the table
  // stays as it was and the caller is not told.
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), idWebPaz);
  const json::Object reply = PostJson(QStringLiteral("/messaggios/index_paziente.json"), body);
  if (reply.I(QStringLiteral("codice")) >= 10) return;
  const json::Array dati = reply.A(QStringLiteral("dati"));
  for (int i = 0; i < dati.size(); ++i) {
    const json::Object m = dati.objectAt(i);
    table.append();
    setIf(table, QStringLiteral("inviato_da_paziente"), m.B(QStringLiteral("inviato_da_paziente")));
    setIf(table, QStringLiteral("Testo"), BrToLines(m.S(QStringLiteral("testo"))));
    setIf(table, QStringLiteral("created"), isoOrNull(m.S(QStringLiteral("created"))));
    setIf(table, QStringLiteral("letto"), m.B(QStringLiteral("letto")));
    setIf(table, QStringLiteral("richiedi_notifica_lettura"), m.B(QStringLiteral("richiedi_notifica_lettura")));
    // There is no reading time in the answer as such: the message's last change stands for it, and
    // only when the message has been read.
    if (m.B(QStringLiteral("letto"))) setIf(table, QStringLiteral("data_letto"), isoOrNull(m.S(QStringLiteral("modified"))));
    setIf(table, QStringLiteral("id"), m.I(QStringLiteral("id")));
    table.post();
  }
}

json::Object TSpedisci::DoRecAn(ds::DataSet& table, const QString& idWebPaz) {
  // Without an id nothing is asked and the result is an empty handle. Otherwise the whole reply is
  // returned, so the caller can tell a refusal from its code.
  if (idWebPaz.isEmpty()) return json::Object();
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), idWebPaz);
  const json::Object reply = PostJson(QStringLiteral("/pazientes/view.json"), body);
  if (reply.I(QStringLiteral("codice")) < 10) {
    const json::Object p = FirstDati(reply);
    // Overwrites the current record. Columns the table lacks are skipped by setIf.
    table.edit();
    setIf(table, QStringLiteral("Nome"), p.S(QStringLiteral("nome")));
    setIf(table, QStringLiteral("Cognome"), p.S(QStringLiteral("cognome")));
    setIf(table, QStringLiteral("stato"), p.I(QStringLiteral("stato")));
    // A date missing from the answer leaves the field's present value alone, while "created" below
    // is set to null in that case.
    if (p.filled(QStringLiteral("data_nascita"))) setIf(table, QStringLiteral("data_nascita"), isoOrNull(p.S(QStringLiteral("data_nascita"))));
    setIf(table, QStringLiteral("id_web"), p.S(QStringLiteral("id_web")));
    setIf(table, QStringLiteral("created"), isoOrNull(p.S(QStringLiteral("created"))));
    for (const char* k : {"modified", "ultimo_accesso"})
      if (p.filled(QString::fromLatin1(k))) setIf(table, QString::fromLatin1(k), isoOrNull(p.S(QString::fromLatin1(k))));
    for (const char* k : {"citta_nascita", "sesso", "indirizzo", "citta", "cap", "provincia", "telefono", "cellulare", "email",
                          "cf", "id_account", "email_account", "username", "cf_account", "pin", "nome_account", "cognome_account"})
      setIf(table, QString::fromLatin1(k), p.S(QString::fromLatin1(k)));
    // Set apart from the list above because the column and the key have different names.
    setIf(table, QStringLiteral("pwd_account"), p.S(QStringLiteral("password_account")));
    table.post();
  }
  return reply;
}

json::Object TSpedisci::ElencoPazientiWeb(ds::DataSet& table, const QString& stringa, const QString& pwdSecurity) {
  // Fills table with the practice's cloud patients, in bulk for a table in memory and record by
  // record for other tables. The two optional filters are sent only when given.
  json::Object body = StudioBody();
  if (!pwdSecurity.isEmpty()) body.set(QStringLiteral("pwd_security"), pwdSecurity);
  if (!stringa.isEmpty()) body.set(QStringLiteral("stringa"), stringa);
  const json::Object reply = PostJson(QStringLiteral("/pazientes/index.json"), body);
  if (reply.I(QStringLiteral("codice")) < 10) {
    const json::Array dati = reply.A(QStringLiteral("dati"));
    // A table in memory takes the whole list at once (thousands of patients).
    if (auto* mem = dynamic_cast<ds::MemDataSet*>(&table); mem && mem->state() == ds::State::Browse) {
      // Column positions are looked up once, before the rows, instead of by name for each patient.
      struct Column {
        int index;
        const char* key;
        bool date;
      };
      std::vector<Column> columns;
      int width = 0;
      const std::pair<const char*, const char*> names[] = {{"Nome", "nome"},     {"Cognome", "cognome"},   {"stato", "stato"},
                                                           {"data_nascita", "data_nascita"}, {"username", "username"},
                                                           {"id_web", "id_web"}, {"cf", "cf"},         {"cf_account", "cf_account"},
                                                           {"id_web_studio", "id_web_studio"}};
      for (const auto& [field, key] : names)
        if (ds::Field* f = mem->findField(QString::fromLatin1(field))) {
          columns.push_back({f->index(), key, f->dataType() == ds::FieldType::Date});
          // A row must reach the highest column used: with indexes 0, 2 and 5 the width is 6, and
          // the cells in between stay null.
          width = std::max(width, f->index() + 1);
        }
      std::vector<std::vector<QVariant>> rows;
      rows.reserve(dati.size());
      for (int i = 0; i < dati.size(); ++i) {
        const json::Object p = dati.objectAt(i);
        std::vector<QVariant> row(width);
        for (const Column& c : columns) {
          const QString key = QString::fromLatin1(c.key);
          if (c.date) {
            // The bulk path bypasses the fields and their conversions, so a date column gets a
            // plain date here. An unfilled date leaves the cell null.
            if (p.filled(key)) row[c.index] = isoOrNull(p.S(key)).toDateTime().date();
          } else if (qstrcmp(c.key, "stato") == 0) {
            row[c.index] = p.I(key);
          } else {
            row[c.index] = p.S(key);
          }
        }
        rows.push_back(std::move(row));
      }
      mem->appendRows(std::move(rows));
      return reply;
    }
    // Taken for other kinds of table, and for a memory table that is not in the Browse state.
    for (int i = 0; i < dati.size(); ++i) {
      const json::Object p = dati.objectAt(i);
      table.append();
      setIf(table, QStringLiteral("Nome"), p.S(QStringLiteral("nome")));
      setIf(table, QStringLiteral("Cognome"), p.S(QStringLiteral("cognome")));
      setIf(table, QStringLiteral("stato"), p.I(QStringLiteral("stato")));
      if (p.filled(QStringLiteral("data_nascita"))) setIf(table, QStringLiteral("data_nascita"), isoOrNull(p.S(QStringLiteral("data_nascita"))));
      for (const char* k : {"username", "id_web", "cf", "cf_account", "id_web_studio"})
        setIf(table, QString::fromLatin1(k), p.S(QString::fromLatin1(k)));
      table.post();
    }
  }
  return reply;
}

json::Object TSpedisci::DoScollegaAccount(const QString& idWebPaz) {
  // Asks the cloud to part the account from the patient. Local tables are not changed here; the
  // caller gets the reply as it is.
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), idWebPaz);
  return PostJson(QStringLiteral("/accounts/disassocia.json"), body);
}

json::Object TSpedisci::DoInviaEmilReg(const QString& username) {
  // A blank username would name no account, so no request is made and an empty handle is returned.
  if (username.trimmed().isEmpty()) return json::Object();
  json::Object body = StudioBody();
  body.set(QStringLiteral("username"), username.trimmed());
  return PostJson(QStringLiteral("/accounts/invia_credenziali.json"), body);
}

json::Object TSpedisci::GetDescrCicloCure(const json::Object& str) {
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), str.S(QStringLiteral("id_web_paz")));
  body.set(QStringLiteral("id_web"), str.S(QStringLiteral("id_web")));
  const json::Object reply = PostJson(QStringLiteral("/cartella_clinicas/view.json"), body);
  // A refusal and an answer without data both give an empty handle, so the caller cannot read the
  // code from the result.
  return reply.I(QStringLiteral("codice")) < 10 ? FirstDati(reply) : json::Object();
}
