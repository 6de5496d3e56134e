// The queue writers: one writer driven by a table per operation, telling which
// argument key goes into which WEBLOG column, read how and when.
#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <vector>

#include "Currency.h"
#include "DMWebClient.h"
#include "FontText.h"  // EConvertError
#include "WebClientModule.h"
#include "WebClientPazRules.h"
#include "WebClientUtils.h"

namespace {

// Picks the conversion applyRules makes for a rule. A kind that leaves the column adds nothing to
// the list, so an update keeps the stored value and an insert does not name the column.
enum class K {
  Text,        // text
  Int,         // 64-bit integer into a 32-bit column
  IntText,     // text holding a whole number; anything else raises
  IntAsText,   // integer written as text
  Number,      // floating-point date-time
  Currency,    // four decimals
  Iso,         // ISO date-time; a malformed text raises
  IsoIgnored,  // ISO date-time; a malformed text leaves the column as it was
  BoolInt,     // 1 or 0
  FlagOne,     // "1" when true; false leaves the column
  FlagInt1,    // 1 when true; false leaves the column
  Delete,      // true: ACTION_LOG = 1 (and the row is a deletion)
  WholeJson,   // the whole argument as JSON text
  SaveAccount  // true: the account keys as JSON text
};

// Tells applyRules whether to skip a rule. The two NotDeleting cases look at a flag that a
// K::Delete rule sets while the list is being walked, so they work only for rules placed after
// that one in the table.
enum class When {
  Always,
  Filled,            // present with a non-empty text
  Present,           // the key is there
  NotDeleting,       // only when "delete" is not true
  NotDeletingFilled
};

// With the default When::Always the column is written even when the argument lacks the key, unless
// the kind itself leaves it alone. An update then replaces the stored value, so use Filled or
// Present where it has to survive.
struct Rule {
  const char* key;
  K type;
  const char* column;
  When when = When::Always;
};

enum class Lookup { Text, Integer };

// What ScriviLog needs to know about one operation. The lookup pair finds a row already queued for
// the same thing, so that it is updated instead of doubled. A fixedAction of -1 means that
// ACTION_LOG can come only from a K::Delete rule.
struct WriterSpec {
  int tipo;
  const char* lookupKey;     // argument key of the lookup
  const char* lookupColumn;  // its column
  Lookup lookup = Lookup::Text;
  int fixedAction = -1;      // ACTION_LOG set by the operation itself
  std::vector<Rule> rules;
};

const WriterSpec& spec(TQueueWriter w) {
  // codice_cliente and db_path appear twice. The early Filled rules also serve a deletion; the
  // later ones are skipped for it, and otherwise write the column even when the argument is empty.
  // With delete true and codice_cliente 7, the row gets 7 from the first rule.
  static const WriterSpec paziente{
      LogPaziente, "badge", "BADGE", Lookup::Text, -1,
      {{"id_web", K::Text, "ID_WEB"},
       {"codice_cliente", K::Int, "CODICE_CLIENTE", When::Filled},
       {"db_path", K::Text, "DB_PATH", When::Filled},
       {"delete", K::Delete, "ACTION_LOG"},
       {"cognome", K::Text, "COGNOME", When::NotDeleting},
       {"nome", K::Text, "NOME", When::NotDeleting},
       {"username", K::Text, "LOGIN_PAZIENTE", When::NotDeleting},
       {"badge", K::Text, "BADGE", When::NotDeleting},
       {"data_nascita", K::IsoIgnored, "DATA", When::NotDeletingFilled},
       {"citta_nascita", K::Text, "CAMPO1", When::NotDeleting},
       {"sesso", K::Text, "CAMPO2", When::NotDeleting},
       {"indirizzo", K::Text, "CAMPO3", When::NotDeleting},
       {"citta", K::Text, "CAMPO4", When::NotDeleting},
       {"cap", K::Text, "CAMPO5", When::NotDeleting},
       {"provincia", K::Text, "CAMPO6", When::NotDeleting},
       {"telefono", K::Text, "CAMPO7", When::NotDeleting},
       {"cellulare", K::Text, "CAMPO8", When::NotDeleting},
       {"email", K::Text, "CAMPO9", When::NotDeleting},
       {"stato", K::IntAsText, "CAMPO10", When::NotDeleting},
       {"cf", K::Text, "CAMPO11", When::NotDeleting},
       {"codice_cliente", K::Int, "CODICE_CLIENTE", When::NotDeleting},
       {"db_path", K::Text, "DB_PATH", When::NotDeleting},
       {"invia_email", K::BoolInt, "AUTOID", When::NotDeleting},
       {"saveaccount", K::SaveAccount, "CAMPO_MEMO", When::NotDeleting}}};
  static const WriterSpec cartella{
      LogCartella, "id_web", "ID_WEB", Lookup::Text, -1,
      {{"id_web_paz", K::Text, "LOGIN_PAZIENTE"},
       {"numero_cartella", K::IntText, "NUMERO_CARTELLA", When::Filled},
       {"codice_cliente", K::Int, "CODICE_CLIENTE", When::Filled},
       {"db_path", K::Text, "DB_PATH"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"data_apertura", K::IsoIgnored, "DATA", When::Filled},
       {"id_web", K::Text, "ID_WEB"},
       {"medico", K::Text, "MEDICO"},
       {"descrizione_dettagliata", K::Text, "CAMPO_MEMO"},
       {"descrizione", K::Text, "TITOLO"},
       {"preventivo", K::Currency, "PREV_TOT"},
       {"cure_fatte", K::Currency, "CURE_FATTE"},
       {"acconti", K::Currency, "ACCONTI"},
       {"saldo", K::Currency, "SALDO"},
       {"rimborso_ente", K::Currency, "PREV_ENTE"},
       {"avanzamento_cure", K::Text, "CAMPO1"},
       {"stato_ciclo", K::Text, "CAMPO2"}}};
  // iddoc and autoid share the AUTOID column. Both are written only when filled, and the later
  // rule replaces the earlier: iddoc 5 with autoid 9 queues 9, iddoc 5 alone queues 5.
  static const WriterSpec documento{
      LogDocumento, "id_web", "ID_WEB", Lookup::Text, -1,
      {{"id_web_paz", K::Text, "LOGIN_PAZIENTE"},
       {"db_path", K::Text, "DB_PATH"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"data_documento", K::IsoIgnored, "DATA", When::Filled},
       {"deadline", K::IsoIgnored, "DATA_ORA_REC", When::Filled},
       {"id_web", K::Text, "ID_WEB"},
       {"nome_documento", K::Text, "TITOLO"},
       {"tipo_documento", K::Text, "CAMPO1"},
       {"url_documento", K::Text, "PATH_DOC"},
       {"tabella", K::Text, "CAMPO2"},
       {"iddoc", K::Int, "AUTOID", When::Filled},
       {"autoid", K::Int, "AUTOID", When::Filled},
       {"codice_cliente", K::Int, "CODICE_CLIENTE", When::Filled}}};
  // data and ora are converted with NumberToDateTime, just as in the slot lookup of ScriviLog; a
  // row stored here is found again there only while both convert alike. The same holds for BADGE
  // and CAMPO2, which receive badge and tabella.
  static const WriterSpec app{
      LogApp, "id_web", "ID_WEB", Lookup::Text, -1,
      {{"id_web_paz", K::Text, "LOGIN_PAZIENTE"},
       {"db_path", K::Text, "DB_PATH"},
       {"id_web", K::Text, "ID_WEB"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"data_inizio", K::Iso, "DATA_APPUNT", When::Filled},
       {"data_fine", K::Iso, "DATA_FINE_APPUNT", When::Filled},
       {"medico", K::Text, "MEDICO", When::Filled},
       {"agenda", K::Text, "CAMPO1", When::Filled},
       {"tabella", K::Text, "CAMPO2", When::Filled},
       {"data", K::Number, "DATA", When::Present},
       {"ora", K::Number, "DATA_ORA_REC", When::Present},
       {"descrizione", K::Text, "TITOLO", When::Filled},
       {"note", K::Text, "CAMPO_MEMO", When::Filled},
       {"badge", K::Text, "BADGE", When::Filled},
       {"stato", K::Text, "CAMPO3"},
       {"data_notifica", K::Text, "CAMPO4"}}};
  static const WriterSpec pag{
      LogPag, "id_web", "ID_WEB", Lookup::Text, -1,
      {{"id_web_paz", K::Text, "LOGIN_PAZIENTE"},
       {"db_path", K::Text, "DB_PATH"},
       {"id_web", K::Text, "ID_WEB"},
       {"id_web_cartella", K::Text, "ID_WEB_DETTAGLIO"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"data_pagamento", K::Iso, "DATA", When::NotDeleting},
       {"importo", K::Currency, "SALDO", When::NotDeleting},
       {"descrizione", K::Text, "CAMPO1", When::NotDeleting},
       {"tipo_pagamento", K::Text, "CAMPO2", When::NotDeleting},
       {"medico", K::Text, "MEDICO", When::NotDeleting},
       {"autoid", K::Int, "AUTOID", When::Filled},
       {"codice_cliente", K::Int, "CODICE_CLIENTE", When::Filled},
       {"numero_cartella", K::Int, "NUMERO_CARTELLA", When::Filled}}};
  static const WriterSpec mess{
      LogMess, "id_web", "ID_WEB", Lookup::Text, -1,
      {{"id_web_paz", K::Text, "LOGIN_PAZIENTE"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"testo", K::Text, "CAMPO_MEMO", When::NotDeleting},
       {"richiedi_notifica_lettura", K::FlagInt1, "AUTOID"}}};
  // Queued under the same TIPO_LOG as a single message and marked with ACTION_LOG 2, which
  // applyRules sets from fixedAction.
  static const WriterSpec broadcast{LogMess, "id_web", "ID_WEB", Lookup::Text, 2, {{"testo", K::Text, "CAMPO_MEMO"}}};
  static const WriterSpec promo{
      LogPromo, "id", "AUTOID", Lookup::Integer, -1,
      {{"id", K::Int, "AUTOID"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"data_inizio", K::Iso, "DATA", When::NotDeleting},
       {"data_fine", K::Iso, "DATA_ORA_REC", When::NotDeleting},
       {"descrizione_estesa", K::Text, "CAMPO_MEMO", When::NotDeleting},
       {"descrizione_sintetica", K::Text, "CAMPO1", When::NotDeleting},
       {"attiva", K::FlagOne, "CAMPO2", When::NotDeleting},
       {"pagamento_anticipato", K::FlagOne, "CAMPO3", When::NotDeleting},
       {"importo_anticipo", K::Currency, "SALDO", When::NotDeleting}}};
  static const WriterSpec news{
      LogNews, "id", "AUTOID", Lookup::Integer, -1,
      {{"id", K::Int, "AUTOID"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"data_inizio", K::Iso, "DATA", When::NotDeleting},
       {"data_fine", K::Iso, "DATA_ORA_REC", When::NotDeleting},
       {"descrizione_estesa", K::Text, "CAMPO_MEMO", When::NotDeleting},
       {"descrizione_sintetica", K::Text, "CAMPO1", When::NotDeleting}}};
  // The WholeJson rule has an empty key because it reads no single argument. It must keep
  // When::Always, since applyRules counts an empty key as not filled.
  static const WriterSpec richiami{
      LogRichiami, "id_web", "ID_WEB", Lookup::Text, -1,
      {{"id_web", K::Text, "ID_WEB"},
       {"id_web_paz", K::Text, "LOGIN_PAZIENTE"},
       {"id_richiamo", K::Int, "AUTOID", When::Filled},
       {"codice_cliente", K::Int, "CODICE_CLIENTE", When::Filled},
       {"db_path", K::Text, "DB_PATH"},
       {"delete", K::Delete, "ACTION_LOG"},
       {"", K::WholeJson, "CAMPO_MEMO"}}};
  // A period deletion of appointments: always a new row, nothing else.
  switch (w) {
    case TQueueWriter::Paziente: return paziente;
    case TQueueWriter::Cartella: return cartella;
    case TQueueWriter::Documento: return documento;
    case TQueueWriter::App: return app;
    case TQueueWriter::Pag: return pag;
    case TQueueWriter::Mess: return mess;
    case TQueueWriter::MessBroadCast: return broadcast;
    case TQueueWriter::Promo: return promo;
    case TQueueWriter::News: return news;
    case TQueueWriter::Richiami: return richiami;
  }
  // Reached only by a writer value that no case lists; a new TQueueWriter entry needs its own
  // case, or it would be queued as a patient.
  return paziente;
}

// Used in place of the App table when a whole period is deleted. The lookup pair is null, so
// ScriviLog must not read it and goes straight to the insert.
const WriterSpec& periodSpec() {
  static const WriterSpec period{LogApp, nullptr, nullptr, Lookup::Text, 2,
                                 {{"data_inizio", K::Iso, "DATA_APPUNT"},
                                  {"data_fine", K::Iso, "DATA_FINE_APPUNT"},
                                  {"agenda", K::Text, "CAMPO1"},
                                  {"tabella", K::Text, "CAMPO2"}}};
  return period;
}

// Column values in the order first set; a later rule for the same column wins.
struct Columns {
  // The order of the pairs becomes the order of names in the SQL text, which is also the key of
  // the statement cache. Calls that set the same columns in the same order therefore share one
  // query.
  std::vector<std::pair<QString, QVariant>> values;
  void set(const QString& column, const QVariant& v) {
    for (auto& e : values)
      if (e.first == column) {
        // Replaced in place, so a column is named once in the SQL even when two rules write it;
        // the database would reject a doubled column.
        e.second = v;
        return;
      }
    values.emplace_back(column, v);
  }
};

// A text that converts to an invalid date gives an empty QVariant, so the column is still written,
// but without a date. An exception from IsoToDateTime passes through to the caller.
QVariant isoValue(const QString& text) {
  const QDateTime t = IsoToDateTime(text);
  return t.isValid() ? QVariant(t) : QVariant();
}

// Walks the table once from top to bottom. Nothing is sent to the database here, so an argument
// that raises leaves the queue as it was.
void applyRules(const WriterSpec& s, const json::Object& str, Columns& cols) {
  bool deleting = false;
  for (const Rule& r : s.rules) {
    const QString key = QString::fromLatin1(r.key);
    const QString column = QString::fromLatin1(r.column);
    const bool filled = !key.isEmpty() && str.filled(key);
    switch (r.when) {
      case When::Always: break;
      case When::Filled:
        if (!filled) continue;
        break;
      case When::Present:
        if (!str.has(key)) continue;
        break;
      case When::NotDeleting:
        if (deleting) continue;
        break;
      case When::NotDeletingFilled:
        if (deleting || !filled) continue;
        break;
    }
    switch (r.type) {
      case K::Text: cols.set(column, str.S(key)); break;
      case K::Int: cols.set(column, str.I(key)); break;
      case K::IntText: cols.set(column, WholeNumber(str.S(key))); break;
      case K::IntAsText: cols.set(column, QString::number(str.I(key))); break;
      case K::Number: cols.set(column, NumberToDateTime(str.D(key))); break;
      case K::Currency: cols.set(column, QVariant::fromValue(Currency::fromRaw(str.C(key)))); break;
      case K::Iso: cols.set(column, isoValue(str.S(key))); break;
      case K::IsoIgnored:
        // isoValue raises before cols.set runs, so a malformed date adds no pair at all, and the
        // remaining rules are still applied.
        try {
          cols.set(column, isoValue(str.S(key)));
        } catch (const EConvertError&) {
        }
        break;
      case K::BoolInt: cols.set(column, str.B(key) ? 1 : 0); break;
      case K::FlagOne:
        if (str.B(key)) cols.set(column, QStringLiteral("1"));
        break;
      case K::FlagInt1:
        if (str.B(key)) cols.set(column, 1);
        break;
      case K::Delete:
        if (str.B(key)) {
          deleting = true;
          cols.set(column, 1);
        }
        break;
      case K::WholeJson: cols.set(column, json::write(str)); break;
      case K::SaveAccount:
        if (str.B(key)) {
          // Only these four keys go into CAMPO_MEMO beside the flag, not the whole argument.
          json::Object acc = json::Object::New();
          acc.set(QStringLiteral("saveaccount"), true);
          for (const char* k : {"pwd_account", "cf_account", "email_account", "username"})
            acc.set(QString::fromLatin1(k), str.S(QString::fromLatin1(k)));
          cols.set(column, json::write(acc));
        }
        break;
    }
  }
  // Runs after the rules, so a fixed action wins over an ACTION_LOG set by a rule. 0 would count
  // as a real action; only a negative number means none.
  if (s.fixedAction >= 0) cols.set(QStringLiteral("ACTION_LOG"), s.fixedAction);
}

// Tells a taken key, which a new ID_WEBLOG can cure, from other database errors, which the insert
// loop passes on.
bool isKeyClash(const db::Error& e) {
  return e.gdscode() == 335544665 /* unique_key_violation */ || e.gdscode() == 335544349 /* no_dup */;
}

QMutex& keyMutex() {
  static QMutex m;
  return m;
}

}  // namespace

// Keeps one query per SQL text. Callers must put values in parameters, not in the text, or each
// new value would add another entry. The map owns the query through a pointer, so the reference
// stays good when other texts are added.
db::Query& TDMWClient::statement(const QString& sql) {
  auto& q = m_statements[sql.toStdString()];
  if (!q) {
    q = std::make_unique<db::Query>(&IBDBConfig, &IBTransaction1);
    q->setSQL(sql);
  }
  return *q;
}

// Keys of one workstation grow strictly: two rows queued within one clock tick
// must not share ID_WEBLOG.
QDateTime TDMWClient::nextQueueKey() {
  // Makes reading and writing m_lastKey one step; without it two threads could start from the same
  // last key and return equal keys.
  QMutexLocker lock(&keyMutex());
  QDateTime now = QDateTime::currentDateTime();
  now.setTime(QTime::fromMSecsSinceStartOfDay(now.time().msecsSinceStartOfDay()));
  // Covers a repeated instant and also a clock set back: with the last key at 10:00:00.005 and the
  // clock at 10:00:00.005 or 09:59:58.000, the new key is 10:00:00.006.
  if (m_lastKey.isValid() && now <= m_lastKey) now = m_lastKey.addMSecs(1);
  m_lastKey = now;
  return now;
}

// Builds the column list, looks for a row already queued for the same thing, then updates that row
// or inserts a new one, and commits. The arguments are converted before the database is used, so a
// bad one fails early.
void TDMWClient::ScriviLog(TQueueWriter writer, const json::Object& str, const json::Object& uploadAnswer) {
  // The windows queue on the main thread while upload threads may be queueing or
  // sending: the queue's connection is used by one at a time.
  std::lock_guard<TCloudQueueLock> lock(CloudQueueLock());
  const bool period = writer == TQueueWriter::App && str.B(QStringLiteral("deleteperiodo"));
  const WriterSpec& s = period ? periodSpec() : spec(writer);

  Columns cols;
  cols.set(QStringLiteral("TIPO_LOG"), s.tipo);
  applyRules(s, str, cols);
  // filesize is the key FileSalvaFtp sets in its result: the bytes sent, or the bytes freed by a
  // deletion. Without an answer PREV_TOT is left out.
  if (writer == TQueueWriter::Documento && uploadAnswer)
    cols.set(QStringLiteral("PREV_TOT"), QVariant::fromValue(Currency::fromInt(uploadAnswer.I(QStringLiteral("filesize")))));

  ConnectConfig();
  // The queued row of this thing, looked up among the rows of its own kind:
  // a patient's badge or an identifier may also appear on rows of other kinds.
  QVariant key;
  if (!period) {
    QString where;
    QVariantList values;
    // An appointment without id_web can still be recognised by data, ora, badge and tabella. All
    // four keys must be there, because each is bound below; if one is missing, no lookup is made
    // and a new row is inserted.
    const bool slot = writer == TQueueWriter::App && !str.filled(QStringLiteral("id_web")) &&
                      str.has(QStringLiteral("data")) && str.has(QStringLiteral("ora")) &&
                      str.has(QStringLiteral("badge")) && str.has(QStringLiteral("tabella"));
    if (slot) {
      where = QStringLiteral("DATA = :K1 and DATA_ORA_REC = :K2 and BADGE = :K3 and CAMPO2 = :K4");
      values << NumberToDateTime(str.D(QStringLiteral("data"))) << NumberToDateTime(str.D(QStringLiteral("ora")))
             << str.S(QStringLiteral("badge")) << str.S(QStringLiteral("tabella"));
    } else if (str.filled(QString::fromLatin1(s.lookupKey))) {
      // An empty key names nothing yet: a new thing gets a row of its own.
      where = QString::fromLatin1(s.lookupColumn) + QStringLiteral(" = :K1");
      if (s.lookup == Lookup::Integer) values << str.I(QString::fromLatin1(s.lookupKey));
      else values << str.S(QString::fromLatin1(s.lookupKey));
    }
    if (!where.isEmpty()) {
      db::Query& q = statement(QStringLiteral("select first 1 ID_WEBLOG from WEBLOG where PC = :PC and TIPO_LOG = :TIPO and ") + where);
      q.bind(QStringLiteral("PC"), PC);
      q.bind(QStringLiteral("TIPO"), s.tipo);
      // Parameters count from 1 and the list from 0, so values[0] goes to K1; the order of the
      // appends above must match the order in where.
      for (int i = 0; i < values.size(); ++i) q.bind(QStringLiteral("K%1").arg(i + 1), values[i]);
      q.execute();
      // key stays invalid when no row matches, and that selects the insert below.
      if (q.next()) key = q.value(0).variant();
      q.close();
    }
  }

  QStringList names;
  for (const auto& c : cols.values) names << c.first;
  if (key.isValid()) {
    QStringList sets;
    // Each column name doubles as its parameter name, for example TITOLO = :TITOLO. The row's own
    // key uses K_ID and K_PC, names no rule uses as a column, so the binds cannot collide.
    for (const QString& n : names) sets << n + QStringLiteral(" = :") + n;
    db::Query& u = statement(QStringLiteral("update WEBLOG set ") + sets.join(QStringLiteral(", ")) +
                             QStringLiteral(" where ID_WEBLOG = :K_ID and PC = :K_PC"));
    for (const auto& c : cols.values) u.bind(c.first, c.second);
    u.bind(QStringLiteral("K_ID"), key);
    u.bind(QStringLiteral("K_PC"), PC);
    u.execute();
  } else {
    QStringList params;
    for (const QString& n : names) params << QLatin1Char(':') + n;
    db::Query& ins = statement(QStringLiteral("insert into WEBLOG (ID_WEBLOG, PC, ") + names.join(QStringLiteral(", ")) +
                               QStringLiteral(") values (:ID_WEBLOG, :PC, ") + params.join(QStringLiteral(", ")) +
                               QLatin1Char(')'));
    for (const auto& c : cols.values) ins.bind(c.first, c.second);
    ins.bind(QStringLiteral("PC"), PC);
    // Only ID_WEBLOG is bound again on each round; the other values stay bound. Attempts count
    // from 0 to 20, so the insert runs 21 times at most before a clash reaches the caller, while a
    // different error is passed on at once.
    for (int attempt = 0;; ++attempt) {
      ins.bind(QStringLiteral("ID_WEBLOG"), nextQueueKey());
      try {
        ins.execute();
        break;
      } catch (const db::Error& e) {
        // Another program of this workstation took the same instant.
        if (!isKeyClash(e) || attempt >= 20) throw;
      }
    }
  }
  // Makes the row visible to other transactions and keeps this one open for the cached queries. An
  // exception above skips it.
  IBTransaction1.commitRetaining();
}
