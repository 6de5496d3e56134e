/*
 * Puts the order rules on the datasets of TDMMag as event handlers, builds and opens the order
 * e-mail, and configures the list of products below minimum stock. InstallOrderRules wraps the
 * onNewRecord and beforeOpen handlers it finds, so it must run after those are set. A new order
 * takes its number from PROGR_ORDINI when the row is begun, and the cancel and delete handlers
 * give it back when possible. The handlers share one OrderRuleState, which carries a number from
 * the "before" event to the "after" event and caches product names. For the e-mail,
 * ComponiOrderMail collects addresses, subject and body, and SendOrderMail writes and opens them.
 */
#include "Ordini.h"

#include <QDesktopServices>
#include <QDir>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QUrlQuery>
#include <memory>
#include <utility>

#include "DMClt.h"
#include "DMMag.h"
#include "FbWriteOnce.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "StockDataModules.h"

namespace stock {

namespace {

const QString S(const char* s) { return QString::fromUtf8(s); }

// The counter row (the first of PROGR_ORDINI); 0 when the table is empty.
int counterId(TDMMag& dm) {
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("select first 1 ID from PROGR_ORDINI order by ID"));
  q.execute();
  return q.next() ? q.value(0).asInteger() : 0;
}

// PROGRESSIVO + 1 written in the stock transaction, not committed: the new number.
int takeNumber(TDMMag& dm) {
  dm.IBTransactionMag.startIfNeeded();
  try {
    const int id = counterId(dm);
    db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
    if (id == 0) {
      // The first order of an empty table gets number 1, and the row is created already holding
      // it.
      q.setSQL(S("insert into PROGR_ORDINI (ID, PROGRESSIVO) values (1, 1)"));
      q.execute();
      return 1;
    }
    // Relative, so a number committed meanwhile by another workstation is never taken twice.
    q.setSQL(S("update PROGR_ORDINI set PROGRESSIVO = coalesce(PROGRESSIVO, 0) + 1 where ID = :ID"));
    q.bind(S("ID"), id);
    q.execute();
    // Read back in the same transaction, so the uncommitted update is seen: a counter at 41 gives
    // 42. Both this query and counterId take the first row by ID, so they must keep the same
    // ordering.
    return ProgressivoOrdini(dm);
  } catch (const db::Error& e) {
    // Only a conflict over the counter row becomes the message for the user; other database errors
    // go on unchanged.
    if (db::isRowConflict(e)) throw ds::Error(CounterBusyText());
    throw;
  }
}

// The number given back when it is the last one given; committed at once so the
// counter's row is not held.
void giveBack(TDMMag& dm, int numero) {
  if (numero <= 0) return;
  try {
    db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
    // The condition makes this work only for the last number. With the counter at 42, abandoning
    // order 42 brings it back to 41; if 43 has been given meanwhile, no row matches and 42 remains
    // a gap.
    q.setSQL(S("update PROGR_ORDINI set PROGRESSIVO = PROGRESSIVO - 1 where PROGRESSIVO = :NUMERO"));
    q.bind(S("NUMERO"), numero);
    q.execute();
    // This commits everything pending on the stock transaction, not just the counter. For an
    // abandoned new order the uncommitted + 1 and this - 1 are stored together and cancel out.
    dm.IBTransactionMag.commitRetaining();
  } catch (const db::Error& e) {
    // Another workstation holds the counter: the number stays used.
    if (!db::isRowConflict(e)) throw;
  }
}

// The current row of the operators list decides; CurrentOperator is used when the module does not
// exist or its list is closed or empty.
QString operatorSigla() {
  if (TDMClt* c = DMClt(); c && c->IBDSOperatori.active() && !c->IBDSOperatori.isEmpty())
    return c->IBDSOperatori.fieldByName(S("SIGLA")).asString();
  return CurrentOperator();
}

// Currency fields are read through asCurrency and the others as floating point, so both kinds of
// price column can be passed.
QString money(const ds::Field& f) {
  const double v = f.dataType() == ds::FieldType::Currency ? f.asCurrency().toDouble() : f.asFloat();
  return QLocale(QLocale::Italian).toCurrencyString(v, S("€"), 2);
}

// An address as it may go between angle brackets of a header: no line breaks,
// no brackets (a typed address never adds a header line).
QString cleanAddress(QString a) {
  a.remove(QChar('\r')).remove(QChar('\n')).remove(QChar('<')).remove(QChar('>'));
  return a.trimmed();
}

// Keeps the subject on one header line: a line break inside it would otherwise begin another
// header.
QString oneLine(QString s) { return s.replace(QChar('\r'), QChar(' ')).replace(QChar('\n'), QChar(' ')); }

// Held by a shared pointer captured in the handlers, so it lives as long as they do. The numbers
// are stored before a cancel or delete because the row is no longer there to be read afterwards.
struct OrderRuleState {
  int cancelled = 0;  // the number of a new order being abandoned
  int deleted = 0;    // the number of an order being deleted
  QHash<int, QString> names;  // ID_PROD -> NOMECOMPLETO of the lines shown
};

}  // namespace

std::function<bool(const QUrl&)> OrderMailOpener = [](const QUrl& u) { return QDesktopServices::openUrl(u); };

QString StatoOrdineCaption(int stato) {
  switch (stato) {
    case 0: return S("In Compilazione");
    case 1: return S("Emesso");
    case 2: return S("Arrivato");
    case 3: return S("Caricato");
    default: return QString();
  }
}

// The fixed text and the date take 19 characters, which leaves 13 for number and operator. Beyond
// that the cut at 32 falls on the end of the date.
QString NomeOrdine(int numero, const QString& idOp, const QDate& data) {
  return S("N. %1/%2 del %3").arg(numero).arg(idOp, data.toString(S("dd/MM/yyyy"))).left(32);
}

QString CounterBusyText() {
  return S("Il numeratore degli ordini è in uso su un'altra postazione: l'ordine non è stato creato. Riprovare tra "
           "qualche istante.");
}

int ProgressivoOrdini(TDMMag& dm) {
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("select first 1 PROGRESSIVO from PROGR_ORDINI order by ID"));
  q.execute();
  return q.next() ? q.value(0).asInteger() : 0;
}

void InstallOrderRules(TDMMag& dm) {
  auto st = std::make_shared<OrderRuleState>();
  ds::SqlDataSet& ord = dm.IBOrd;
  ds::SqlDataSet& righe = dm.IBDettOrd;

  // The handler already set is copied and called first by the new one; replacing it without this
  // would lose what it does.
  auto keyRule = ord.onNewRecord;
  ord.onNewRecord = [&dm, keyRule](ds::DataSet& d) {
    if (keyRule) keyRule(d);
    // Taken before the fields are filled, so a busy counter stops the new order here. From now
    // until the order is posted or cancelled, the counter row stays changed but uncommitted.
    const int numero = takeNumber(dm);
    const QDate today = QDate::currentDate();
    const QString op = operatorSigla();
    d.fieldByName(S("STATO")).setAsInteger(OrdInCompilazione);
    d.fieldByName(S("DATA")).setAsDate(today);
    d.fieldByName(S("NUMERO")).setAsInteger(numero);
    d.fieldByName(S("ID_OP")).setAsString(op);
    d.fieldByName(S("NOME")).setAsString(NomeOrdine(numero, op, today));
  };
  ord.beforeCancel = [st](ds::DataSet& d) {
    // Only a row in Insert gives its number back; cancelling the edit of a stored order records 0,
    // which giveBack ignores. The state has to be read here, before the cancel changes it.
    st->cancelled = d.state() == ds::State::Insert ? d.fieldByName(S("NUMERO")).asInteger() : 0;
  };
  ord.afterCancel = [st, &dm](ds::DataSet&) {
    // The exchange resets the stored number, so a later event cannot give the same one back a
    // second time.
    const int n = std::exchange(st->cancelled, 0);
    giveBack(dm, n);
  };
  ord.beforeDelete = [st](ds::DataSet& d) {
    const ui::Button b = ui::messageDlg(S("Cancellare l'ordine ") + d.fieldByName(S("NOME")).asString(),
                                        ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Ok);
    // The abort comes before the number is recorded, so a refused deletion leaves both the order
    // and the counter untouched.
    if (b != ui::Button::Ok) throw ds::Abort();
    st->deleted = d.fieldByName(S("NUMERO")).asInteger();
  };
  ord.afterDelete = [st, &dm](ds::DataSet&) {
    const int n = std::exchange(st->deleted, 0);
    giveBack(dm, n);
  };

  // Lines: committed at each post like every other row (a crash must not lose them).
  righe.setCommitOnPost(true);
  righe.addCalcField(S("NomeCompleto"), ds::FieldType::String, 63);
  auto statements = righe.beforeOpen;
  // The name cache is emptied at each opening, so product names changed in the meantime show up
  // when the lines are opened again.
  righe.beforeOpen = [st, statements](ds::DataSet& d) {
    st->names.clear();
    if (statements) statements(d);
  };
  righe.onCalcFields = [st, &dm](ds::DataSet& d) {
    const int id = d.fieldByName(S("ID_PROD")).asInteger();
    auto it = st->names.find(id);
    // The name is read once for each product and then taken from the cache, however often the rows
    // are recalculated. An unknown product is cached too, as an empty name, and is not searched
    // again.
    if (it == st->names.end()) {
      db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
      q.setSQL(S("select NOMECOMPLETO from PRODOTTI where ID_PROD = :ID"));
      q.bind(S("ID"), id);
      q.execute();
      it = st->names.insert(id, q.next() ? q.value(0).asString() : QString());
    }
    d.fieldByName(S("NomeCompleto")).setAsString(*it);
  };
  auto lineKey = righe.onNewRecord;  // the key generator, set by TDMMag first
  righe.onNewRecord = [&dm, lineKey](ds::DataSet& d) {
    if (lineKey) lineKey(d);
    d.fieldByName(S("Q")).setAsInteger(1);
    d.fieldByName(S("ARRIVED")).setAsString(S("0"));
    d.fieldByName(S("CARICATO")).setAsString(S("0"));
    // While the order is still in Insert the line starts without ID_ORD; beforePost then fills it
    // from the current order.
    if (dm.IBOrd.active() && !dm.IBOrd.isEmpty() && dm.IBOrd.state() != ds::State::Insert)
      d.fieldByName(S("ID_ORD")).setValue(dm.IBOrd.fieldByName(S("ID_ORD")).value());
  };
  // The checks run in the order order, product, quantity, and the first that fails shows its
  // message and aborts the post, so nothing is written.
  righe.beforePost = [&dm](ds::DataSet& d) {
    ds::Field& idOrd = d.fieldByName(S("ID_ORD"));
    if (idOrd.isNull() && dm.IBOrd.active() && !dm.IBOrd.isEmpty())
      idOrd.setValue(dm.IBOrd.fieldByName(S("ID_ORD")).value());
    if (idOrd.isNull()) {
      ui::showMessage(S("Nessun ordine selezionato"));
      throw ds::Abort();
    }
    const ds::Field& prod = d.fieldByName(S("ID_PROD"));
    if (prod.isNull() || prod.asInteger() == 0) {
      ui::showMessage(S("Il Prodotto non è stato selezionato"));
      throw ds::Abort();
    }
    const ds::Field& q = d.fieldByName(S("Q"));
    if (q.isNull() || q.asFloat() == 0) {
      ui::showMessage(S("La quantità non può essere nulla"));
      throw ds::Abort();
    }
  };
}

// Marks all the lines of the order, including those already marked. CaricaRigheOrdine later loads
// the lines marked this way whose CARICATO is not yet "1".
void SegnaMerceArrivata(TDMMag& dm, const QVariant& idOrd) {
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL(S("update DETT_ORDINI set arrived = '1' where ID_ORD = :ID_ORD"));
  q.bind(S("ID_ORD"), idOrd);
  q.execute();
  dm.IBTransactionMag.commitRetaining();
  if (dm.IBDettOrd.active()) {
    // The update went past the dataset, so it is closed and opened again to show the new values;
    // the current line is not kept.
    dm.IBDettOrd.close();
    dm.IBDettOrd.open();
  }
}

QStringList OrderMailAddresses(TDMMag& dm, const QVariant& idForn, const QVariant& idRapp) {
  QStringList out;
  // A null id, a closed list, an id not found or a blank EMAIL simply adds nothing. The two calls
  // below fix the order: supplier, then agent.
  const auto add = [&out](ds::SqlDataSet& list, const char* key, const QVariant& id) {
    if (id.isNull() || !id.isValid() || !list.active()) return;
    if (!list.locate(S(key), id)) return;
    const QString mail = list.fieldByName(S("EMAIL")).asString().trimmed();
    if (!mail.isEmpty()) out << mail;
  };
  add(dm.IBDitte, "ID_FORN", idForn);
  add(dm.IBRapp, "ID_RAPP", idRapp);
  return out;
}

OrderMail ComponiOrderMail(TDMMag& dm) {
  OrderMail m;
  ds::SqlDataSet& ord = dm.IBOrd;
  // Without a current order the result is an empty OrderMail, with no addresses, subject or body.
  if (!ord.active() || ord.isEmpty()) return m;
  m.addresses = OrderMailAddresses(dm, ord.fieldByName(S("ID_FORN")).value(), ord.fieldByName(S("ID_RAPP")).value());
  m.subject = S("Ordine n.") + ord.fieldByName(S("NOME")).asString();
  QString body = S("<Table Border=1>\r\n");
  body += S("<tr> <td>Articolo</td> <td>Note</td><td>Quantità</td><td align=\"right\">Prezzo unitario</td>"
            "<td align=\"right\">Prezzo</td></tr>");
  ds::SqlDataSet& righe = dm.IBDettOrd;
  if (righe.active()) {
    // Keeps bound controls from following the walk through the lines. The catch below turns them
    // on again before passing the error on.
    righe.disableControls();
    try {
      righe.first();
      while (!righe.eof()) {
        body += S("<tr> <td>%1</td> <td> %2</td> <td>%3</td><td align=\"right\">%4</td><td align=\"right\">%5</td></tr>")
                    .arg(righe.fieldByName(S("NomeCompleto")).asString().toHtmlEscaped(),
                         righe.fieldByName(S("NOTE")).asString().toHtmlEscaped(),
                         righe.fieldByName(S("Q")).asString(), money(righe.fieldByName(S("PREZZOUNITARIO"))),
                         money(righe.fieldByName(S("PREZZO"))));
        body += S("\r\n");
        righe.next();
      }
      righe.first();
    } catch (...) {
      righe.enableControls();
      throw;
    }
    righe.enableControls();
  }
  m.body = body;
  return m;
}

// An entry may hold several addresses separated by semicolons: "a; <b>" becomes "<a>, <b>", since
// brackets already typed are removed before new ones are added. Entries left empty by the cleaning
// are dropped.
QByteArray OrderMailFile(const QStringList& addresses, const QString& subject, const QString& body) {
  QStringList to;
  for (const QString& a : addresses)
    for (const QString& one : a.split(QChar(';'), Qt::SkipEmptyParts))
      if (const QString c = cleanAddress(one); !c.isEmpty()) to << S("<") + c + S(">");
  // The empty string before the body produces the blank line that ends the headers. X-Unsent asks
  // mail programs that honour it to open the message as a draft to be sent.
  const QStringList lines{S("To: ") + to.join(S(", ")), S("X-Unsent: 1"), S("Subject: ") + oneLine(subject),
                          S("Date:"), S("MIME-Version: "), S("Content-Type: text/html; charset=utf-8"), QString(), body};
  return lines.join(S("\r\n")).toUtf8();
}

QString SendOrderMail(const QStringList& addresses, const QString& subject, const QString& body) {
  // Without a GUI application there is no cursor to change, so the wait cursor is used only when
  // one is running.
  const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // The destructor restores the cursor on every way out, the exception for an unwritable file
  // included.
  struct Restore {
    bool on;
    ~Restore() {
      if (on) QGuiApplication::restoreOverrideCursor();
    }
  } restore{cursor};
  if (body.isEmpty()) {
    QStringList to;
    for (const QString& a : addresses) to << cleanAddress(a);
    QUrl u;
    u.setScheme(S("mailto"));
    u.setPath(to.join(QChar(',')));
    if (!subject.isEmpty()) {
      QUrlQuery query;
      query.addQueryItem(S("subject"), subject);
      u.setQuery(query);
    }
    OrderMailOpener(u);
    return QString();
  }
  const QString path = QDir::temp().filePath(S("send.eml"));
  // The previous message is removed first, so a failed write does not leave an old order under
  // this name. QSaveFile puts the new file in place only at commit, so the opener never gets a
  // half-written one.
  QFile::remove(path);
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(OrderMailFile(addresses, subject, body)) < 0 || !f.commit())
    throw lm::Error(S("Impossibile scrivere il file ") + QDir::toNativeSeparators(path));
  OrderMailOpener(QUrl::fromLocalFile(path));
  return path;
}

void SetupSottoScorta(TDMMag& dm, ds::SqlDataSet& d) {
  d.setDatabase(&dm.IBDatabaseMagaz);
  d.setTransaction(&dm.IBTransactionMag);
  // A product whose QGIACENZA or SOTTOSCORTA is null is not listed, because an SQL comparison with
  // null is not true.
  d.setSelectSQL(S("select * from PRODOTTI where  QGIACENZA < SOTTOSCORTA"));
  // Only what the list edits: the quantities read at opening are never written
  // back over a load made meanwhile.
  d.setModifySQL(S("update PRODOTTI set ID_FORN = :ID_FORN, ID_RAPP = :ID_RAPP, RESERVED = :RESERVED "
                   "where ID_PROD = :OLD_ID_PROD"));
  // Rereads by key alone, without the stock condition, so a row is still found after its stock has
  // risen above the minimum.
  d.setRefreshSQL(S("select * from PRODOTTI where ID_PROD = :ID_PROD"));
  d.setInsertSQL(QString());
  d.setDeleteSQL(QString());
  d.setCommitOnPost(true);
}

}  // namespace stock
