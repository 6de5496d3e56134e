/*
 * Loads the cash movements of several data files into the in-memory table Book and sums them for
 * each cash desk and for each payment type within a desk. Load clears the totals, reads each file
 * through RunFiltered and turns each movement into one or two rows, which are added to the totals
 * at once and wait in m_pending. Opening balances follow from a second query on each file, and
 * then the rows and totals are written to the tables. RefreshRowFromMovement later corrects one
 * row and works on the totals that Load left in m_desks and m_pay.
 */
#include "CashBook.h"

#include <QDateTime>
#include <algorithm>

#include "DataSet.h"
#include "FbDatabase.h"

using cash::Kind;

// Looks the four amounts up by column name, which suits a single record. Source::amount gives the
// same result from stored positions, for use in a loop.
Currency TRecordReader::amount() const {
  return cash::MovementAmount(money(QStringLiteral("IMPORTO")), money(QStringLiteral("IMPORTO_TASSE")),
                              money(QStringLiteral("IMPORTOIVA")), money(QStringLiteral("IMPORTORA")));
}

// The lambdas hold a reference to the query, so it must outlive the reader. The reader has no
// record of its own: it gives the values of whatever row the query stands on.
TRecordReader ReaderOf(const db::Query& q) {
  TRecordReader r;
  r.column = [&q](const QString& f) { return q.columnIndex(f); };
  r.at = [&q](int i) { return q.value(i).variant(); };
  r.moneyAt = [&q](int i) { return q.value(i).asCurrency(); };
  return r;
}

// Gives a dataset the same interface as a query, so an edited record and a loaded one pass through
// the same code. The dataset must outlive the reader, and a field name it lacks yields -1.
TRecordReader ReaderOf(ds::DataSet& d) {
  TRecordReader r;
  r.column = [&d](const QString& f) {
    ds::Field* x = d.findField(f);
    return x ? x->index() : -1;
  };
  r.at = [&d](int i) { return d.field(i).value(); };
  r.moneyAt = [&d](int i) {
    ds::Field& x = d.field(i);
    // A null amount reads as zero, so it can go straight into the sums.
    return x.isNull() ? Currency() : x.asCurrency();
  };
  return r;
}

namespace {

using ds::FieldType;

// A zero amount becomes null, which leaves the receipt or payment cell empty; moneyOf turns it
// back into zero for the totals.
QVariant moneyOrNull(Currency c) { return c.isZero() ? QVariant() : QVariant::fromValue(c); }
Currency moneyOf(const QVariant& v) { return v.isNull() ? Currency() : v.value<Currency>(); }

// Binds the condition's values to a query.
void bindAll(db::Query& q, const QVariantMap& params) {
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
}

}  // namespace

// Finds the position of each column once, so the rows of a query can be read by index without a
// search by name for every value.
TCashBook::Source::Source(const TRecordReader& r) {
  auto at = [&r](const char* n) { return r.column(QString::fromLatin1(n)); };
  data = at("DATA");
  conto = at("CONTO");
  descrizione = at("DESCRIZIONE");
  autoid = at("AUTOID");
  tipo = at("TIPO");
  codice = at("CODICE_CLIENTE");
  cartella = at("NUMERO_CARTELLA");
  dottore = at("DOTTORE");
  tipoPag = at("TIPOPAG");
  descrPag = at("DESCRPAG");
  saldata = at("SALDATA_STESSO_ANNO");
  importo = at("IMPORTO");
  iva = at("IMPORTOIVA");
  ra = at("IMPORTORA");
  tasse = at("IMPORTO_TASSE");
  intestazione = at("INTESTAZIONE");
  numero = at("NUMERO");
  apice = at("APICE");
  badge = at("BADGE");
  datascad = at("DATASCAD");
  flag1 = at("FLAG1");
  cassaBanca = at("CASSA_BANCA");
  bancaDiGiro = at("BANCA_DI_GIRO");
  // The order must match the target list in SidesAndBilling, because the two are paired by
  // position: billing[1] is NOME there and goes to Nome.
  const char* names[] = {"COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "PROVINCIA", "CF"};
  for (size_t i = 0; i < billing.size(); ++i) billing[i] = at(names[i]);
}

Currency TCashBook::Source::amount(const TRecordReader& r) const {
  return cash::MovementAmount(r.money(importo), r.money(tasse), r.money(iva), r.money(ra));
}

// The columns of a book row every movement gives (also an edited one).
void TCashBook::MovementColumns(BookRow& v, int f, const TRecordReader& r, const Source& c) {
  v.put(Data, r.get(c.data));
  v.put(Conto, r.text(c.conto));
  v.put(Descrizione, r.text(c.descrizione));
  // File numbers in the book start at 1, so the file at index 0 is shown as 1.
  v.put(nFile, f + 1);
  v.put(ID, r.get(c.autoid));
  v.put(Tipo, r.integer(c.tipo));
  v.put(Codice, r.get(c.codice));
  v.put(Cartella, r.get(c.cartella));
  v.put(Dottore, r.text(c.dottore));
  v.put(TipoPag, r.text(c.tipoPag));
  v.put(DescrPag, r.text(c.descrPag));
  v.put(Fatt_Differita, r.text(c.saldata) == QLatin1String("1"));
  // The parts of the amount are stored even when zero, unlike Entrata and Uscita, which are left
  // null.
  v.put(Imponibile, QVariant::fromValue(r.money(c.importo)));
  v.put(Iva, QVariant::fromValue(r.money(c.iva)));
  v.put(RA, QVariant::fromValue(r.money(c.ra)));
  v.put(Bollo, QVariant::fromValue(r.money(c.tasse)));
}

// The receipt or payment of a movement other than a giro, and for the kinds that
// have them the billing name and address stored with it.
void TCashBook::SidesAndBilling(BookRow& v, int tipo, const TRecordReader& r, const Source& c) {
  // The type decides which side the amount falls on. Both sides are put, the zero one as null.
  const cash::TSides s = cash::BookSides(tipo, c.amount(r));
  v.put(Entrata, moneyOrNull(s.entrata));
  v.put(Uscita, moneyOrNull(s.uscita));
  if (tipo == Kind::Expense || tipo == Kind::Income || tipo == Kind::Giro) return;
  const int to[] = {Cognome, Nome, Indirizzo, Citta, Cap, Provincia, CF};
  for (size_t i = 0; i < c.billing.size(); ++i) v.put(to[i], r.text(c.billing[i]));
}

TCashBook::TCashBook() {
  // The order of this list is the numbering of the columns: Book.field takes the same column
  // constants that BookRow uses, so a new entry must stand at the place of its constant.
  const std::pair<const char*, FieldType> book[] = {
      {"Data", FieldType::DateTime},   {"Descrizione", FieldType::String}, {"Entrata", FieldType::Currency},
      {"Uscita", FieldType::Currency}, {"CB", FieldType::String},          {"Conto", FieldType::String},
      {"Cognome", FieldType::String},  {"Nome", FieldType::String},        {"Indirizzo", FieldType::String},
      {"Citta", FieldType::String},    {"Cap", FieldType::String},         {"Provincia", FieldType::String},
      {"CF", FieldType::String},       {"nFile", FieldType::SmallInt},     {"ID", FieldType::Integer},
      {"Tipo", FieldType::Integer},    {"Codice", FieldType::Integer},     {"Cartella", FieldType::SmallInt},
      {"Dottore", FieldType::String},  {"TipoPag", FieldType::String},     {"DescrPag", FieldType::String},
      {"Intestazione", FieldType::String}, {"Imponibile", FieldType::Currency}, {"Iva", FieldType::Currency},
      {"RA", FieldType::Currency},     {"Bollo", FieldType::Currency},     {"Numero", FieldType::String},
      {"Apice", FieldType::String},    {"Badge", FieldType::String},       {"Fatt_Differita", FieldType::Boolean},
      {"datascad", FieldType::DateTime}, {"FLAG1", FieldType::Boolean},    {"ContRec", FieldType::Integer},
      {"Cassa_Banca", FieldType::String}, {"LkConto", FieldType::String}, {"LkOp", FieldType::String},
      {"LKTipoPag", FieldType::String}};
  // This checks the number of entries alone; two entries swapped by mistake would still compile
  // and mix up their values.
  static_assert(std::size(book) == BookColumns);
  Book.setObjectName(QStringLiteral("dxMemData1"));
  for (const auto& [n, t] : book) Book.addField(QString::fromLatin1(n), t, t == FieldType::String ? 200 : 0);
  Desks.setObjectName(QStringLiteral("dxMemData2"));
  for (const char* n : {"CassaBanca", "Descrizione"}) Desks.addField(QString::fromLatin1(n), FieldType::String, 100);
  for (const char* n : {"DataI", "DataF"}) Desks.addField(QString::fromLatin1(n), FieldType::Date);
  for (const char* n : {"SInizioAnno", "SIniziale", "Entrate", "Uscite", "SPeriodo", "STotale", "IvaEntrata",
                        "BolloEntrata", "RAEntrata", "ImponibileEntrata", "IvaUscita", "BolloUscita", "RAUscita",
                        "ImponibileUscita"})
    Desks.addField(QString::fromLatin1(n), FieldType::Currency);
  PayTypes.setObjectName(QStringLiteral("dxMemData2Dett"));
  for (const char* n : {"CassaBanca", "TIPOPAG", "DescrCassa", "DescrPag"})
    PayTypes.addField(QString::fromLatin1(n), FieldType::String, 100);
  for (const char* n : {"Entrate", "Uscite"}) PayTypes.addField(QString::fromLatin1(n), FieldType::Currency);
  // The three tables stay open from here on; loading empties and refills them.
  Book.open();
  Desks.open();
  PayTypes.open();
}

QStringList TCashBook::DeskCodes() const {
  QStringList out;
  for (const TCashDeskItem& d : desks) out << d.code;
  return out;
}

// Searches the desks that have totals, which a filter can make fewer than the configured ones. The
// result is -1 when the code is not among them.
int TCashBook::DeskIndex(const QString& code) const {
  for (size_t i = 0; i < m_desks.size(); ++i)
    if (m_desks[i].code == code) return int(i);
  return -1;
}

// Takes the name from the configured desks. A code X9 that is not configured gives "X9 Da inserire
// in configurazione".
QString TCashBook::DeskDescription(const QString& code) const {
  for (const TCashDeskItem& d : desks)
    if (d.code == code) return d.descr;
  return code + QStringLiteral(" Da inserire in configurazione");
}

// Starts the totals afresh with one entry for each configured desk, or with the filtered desk
// alone. It must run before any movement is read, because AddToTotals ignores a desk without an
// entry.
void TCashBook::CaricaSaldi() {
  m_desks.clear();
  m_pay.clear();
  for (const TCashDeskItem& d : desks) {
    if (!filter.cassa.isEmpty() && d.code != filter.cassa) continue;
    DeskTot t;
    t.code = d.code;
    t.descr = d.descr;
    if (saldi) t.sInizioAnno = yearStart.value(d.code);
    m_desks.push_back(t);
  }
}

void TCashBook::Load(const std::vector<db::Database*>& files) {
  ContRec = 0;
  ActivateSaldi = saldi;
  CaricaSaldi();
  Book.disableControls();
  Desks.disableControls();
  PayTypes.disableControls();
  // The indexes are taken off so that filling does not sort row by row; they are set again once
  // the data is in.
  Book.setIndexFieldNames(QString());
  PayTypes.setIndexFieldNames(QString());
  Book.emptyTable();
  try {
    // A null file is skipped but keeps its place, so the file number in the rows still matches the
    // list.
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i]) LoadFileMovements(int(i), files[i]);
    // Opening sums come after the movements of all files. ApplyOpeningSums can add desks that were
    // not listed, and had it run first, AddToTotals would find those desks and count their
    // movements too.
    if (saldi) {
      for (size_t i = 0; i < files.size(); ++i)
        if (files[i]) LoadFileOpeningSums(int(i), files[i]);
      if (ActivateSaldi)
        for (DeskTot& d : m_desks) d.sIniziale += d.sInizioAnno;
    }
  } catch (...) {
    // What was read before the exception is still shown, and the controls disabled above are
    // enabled again before it is passed on. A std::exception from a file's query does not get
    // here, since RunFiltered handles it.
    AddPending();
    WriteTotals();
    Book.setIndexFieldNames(QStringLiteral("Data;Descrizione"));
    Book.first();
    Book.enableControls();
    Desks.enableControls();
    PayTypes.enableControls();
    throw;
  }
  AddPending();
  WriteTotals();
  Book.setIndexFieldNames(QStringLiteral("Data;Descrizione"));
  Book.first();
  Book.enableControls();
  Desks.enableControls();
  PayTypes.enableControls();
}

// The rows read, added at once: the table orders them when its index is set.
void TCashBook::AddPending() {
  Book.appendRows(std::move(m_pending));
  // A vector that has been moved from has no guaranteed content, so it is cleared before the next
  // load uses it.
  m_pending.clear();
}

// Frames both kinds of query: filter, connection, transaction, period and error handling. The
// filter's SQL is placed right after head, which ends in "and", and before tail. False means that
// the filter selects nothing or that the file failed.
bool TCashBook::RunFiltered(int f, db::Database* database, const QString& head, const QString& tail, const QDate& d1,
                            const QDate& d2, const std::function<void(db::Query&)>& read, bool report) {
  const cash::TMovementCondition c = cash::BuildMovementFilter(filter);
  if (c.selectsNothing) return false;
  db::Transaction* tr = database->defaultTransaction();
  try {
    // Opening stands inside the try block, so a file that cannot be opened is reported like one
    // whose query fails.
    if (!database->connected()) database->open();
    tr->startIfNeeded();
    db::Query q(database, tr);
    q.setSQL(head + c.sql + tail);
    q.bind(QStringLiteral("D1"), d1);
    q.bind(QStringLiteral("D2"), d2);
    bindAll(q, c.params);
    read(q);
    tr->commit();
    return true;
  } catch (const std::exception& e) {
    // The rollback concerns the database alone: rows that read had already handed to AppendRow
    // stay in the book and in the totals.
    if (tr->inTransaction()) tr->rollback();
    if (report && onFileError) onFileError(f, QString::fromUtf8(e.what()));
    return false;
  }
}

bool TCashBook::LoadFileMovements(int f, db::Database* database) {
  // The left join keeps movements whose client is not in anagrafica; their BADGE is then null.
  return RunFiltered(f, database,
                     QStringLiteral("select contab.*, anagrafica.conto as CONTO_1,anagrafica.grafico,anagrafica.BADGE from contab "
                                    "left join anagrafica on contab.codice_cliente = anagrafica.codice_cliente\n"
                                    "where Data between :D1 and :D2 and\n"),
                     QStringLiteral("\norder By Data"), from, to,
                     [this, f](db::Query& q) {
                       q.execute();
                       const TRecordReader r = ReaderOf(q);
                       // The positions are taken after execute and before the loop, and serve all
                       // rows of this query.
                       const Source c(r);
                       while (q.next()) FillRowsFromMovement(f, r, c);
                       q.close();
                     },
                     true);
}

// Fills the descriptive columns from the codes in the row, so CB, Conto, Dottore and TipoPag must
// be put before the call.
void TCashBook::SetLookups(BookRow& v) const {
  const QString cb = v[CB].toString();
  for (const TCashDeskItem& d : desks)
    if (d.code == cb) v.put(Cassa_Banca, d.descr);
  const QString conto = v[Conto].toString();
  // an amount split over several accounts
  v.put(LkConto, conto == QLatin1String("-1") ? QStringLiteral("Composto") : accountNames.value(conto));
  v.put(LkOp, operatorNames.value(v[Dottore].toString()));
  v.put(LKTipoPag, payTypeNames.value(v[TipoPag].toString()));
}

void TCashBook::AppendRow(BookRow& v) {
  SetLookups(v);
  // The totals must be taken before the values are moved out below; afterwards v is spent and the
  // caller must not read it again.
  AddToTotals(v, 1);
  // Moved into the pending row as they are: the table converts them when they are added.
  std::vector<QVariant> row(static_cast<size_t>(BookColumns));
  for (int c = 0; c < BookColumns; ++c)
    if (v.given.test(size_t(c))) row[size_t(c)] = std::move(v.v[size_t(c)]);
  // Rows are numbered from 1 in the order they are read, file after file, whatever order the index
  // gives them later.
  row[size_t(ContRecColumn)] = ++ContRec;
  m_pending.push_back(std::move(row));
}

void TCashBook::FillRowsFromMovement(int f, const TRecordReader& r, const Source& c) {
  const int tipo = r.integer(c.tipo);
  BookRow common;
  MovementColumns(common, f, r, c);
  const QVariant intest = r.get(c.intestazione);
  if (!intest.isNull()) common.put(Intestazione, intest.toString().trimmed());
  common.put(Numero, r.text(c.numero));
  common.put(Apice, r.text(c.apice));
  common.put(Badge, r.text(c.badge));
  // a data file without the column leaves the due date empty
  common.put(datascad, r.get(c.datascad));
  common.put(FLAG1, r.text(c.flag1) == QLatin1String("1"));
  const Currency a = c.amount(r);
  const QString cb = r.text(c.cassaBanca);
  // A giro moves money between two desks and gives a row for each: 50 from A to B is Uscita 50 on
  // A and Entrata 50 on B. With a desk filter, a side appears if its desk is the filtered one.
  if (tipo == Kind::Giro) {
    const QString bg = r.text(c.bancaDiGiro);
    bool outPosted = false;
    if (filter.cassa.isEmpty() || cb == filter.cassa) {
      BookRow out = common;
      out.put(CB, cb);
      out.put(Uscita, moneyOrNull(a));
      AppendRow(out);
      outPosted = true;
    }
    if (filter.cassa.isEmpty() || bg == filter.cassa) {
      BookRow in;
      // When the outgoing row exists, this one takes just the columns listed below. Imponibile,
      // Iva, RA and Bollo are then missing, so a giro counts them once, on the outgoing side. When
      // it stands alone it takes everything.
      if (!outPosted) in = common;
      for (int k : {Data, Conto, Descrizione, TipoPag, DescrPag, FLAG1, nFile, ID, Tipo}) in.put(k, common[k]);
      in.put(CB, bg);
      in.put(Entrata, moneyOrNull(a));
      AppendRow(in);
    }
    return;
  }
  BookRow& row = common;
  row.put(CB, cb);
  SidesAndBilling(row, tipo, r, c);
  AppendRow(row);
}

// Adds a row to its desk and payment type with sgn 1 and takes it out with -1. That lets an edit
// correct the totals without reading the files again.
void TCashBook::AddToTotals(const BookRow& row, int sgn) {
  const qint64 sign = sgn;
  const QString cb = row[CB].toString();
  const int di = DeskIndex(cb);
  if (di < 0) return;  // a cash desk not listed counts in no total
  DeskTot& d = m_desks[size_t(di)];
  const Currency e = moneyOf(row[Entrata]) * sign;
  const Currency u = moneyOf(row[Uscita]) * sign;
  const Currency iva = moneyOf(row[Iva]) * sign, bollo = moneyOf(row[Bollo]) * sign, ra = moneyOf(row[RA]) * sign,
                 imp = moneyOf(row[Imponibile]) * sign;
  d.entrate += e;
  d.uscite += u;
  // Tax, stamp and net parts follow the side that has an amount, so a row with Uscita alone leaves
  // the receipt sums untouched.
  if (!u.isZero()) {
    d.ivaU += iva;
    d.bolloU += bollo;
    d.raU += ra;
    d.impU += imp;
  }
  if (!e.isZero()) {
    d.ivaE += iva;
    d.bolloE += bollo;
    d.raE += ra;
    d.impE += imp;
  }
  const QString code = row[TipoPag].toString();
  int pi = -1;
  // An entry is identified by desk and payment code together; the same code on two desks gives two
  // entries.
  for (size_t i = 0; i < m_pay.size() && pi < 0; ++i)
    if (m_pay[i].code == code && m_pay[i].desk == cb) pi = int(i);
  if (pi < 0) {
    // This looks for earlier entries of the desk, so it must run before the new one is pushed. The
    // text for a code that is not configured depends on it.
    bool deskHasRows = false;
    for (const PayTot& p : m_pay) deskHasRows = deskHasRows || p.desk == cb;
    PayTot p;
    p.desk = cb;
    p.code = code;
    p.descrCassa = d.descr;
    p.descrPag = payTypeNames.contains(code) ? payTypeNames.value(code) : cash::UnconfiguredPaymentText(code, deskHasRows);
    pi = int(m_pay.size());
    m_pay.push_back(p);
  }
  m_pay[size_t(pi)].entrate += e;
  m_pay[size_t(pi)].uscite += u;
}

// Sums the movements from 1 January of the year of from up to the day before it: a period starting
// on 15 March takes 1 January to 14 March. If the period starts on 1 January the range is reversed
// and matches nothing.
bool TCashBook::LoadFileOpeningSums(int f, db::Database* database) {
  // a file whose sums cannot be read adds nothing to the opening balances, silently
  return RunFiltered(f, database,
                     QStringLiteral("SELECT Sum(Importo) As Importo, Sum(Importo_Tasse) as ImportoTasse, Sum(ImportoIva) as "
                                    "ImportoIva, Sum(ImportoRa) AS ImportoRA, Cassa_Banca, Tipo, Banca_di_giro\n"
                                    "FROM contab \nwhere Data between :D1 and :D2 and\n"),
                     QStringLiteral("\nGROUP BY Cassa_Banca, Tipo, Banca_di_giro"), QDate(from.year(), 1, 1), from.addDays(-1),
                     [this](db::Query& q) {
                       ActivateSaldi = true;
                       ApplyOpeningSums(q);
                     },
                     false);
}

void TCashBook::ApplyOpeningSums(db::Query& q) {
  q.execute();
  while (q.next()) {
    const Currency s = cash::MovementAmount(q.value(QStringLiteral("IMPORTO")).asCurrency(),
                                            q.value(QStringLiteral("IMPORTOTASSE")).asCurrency(),
                                            q.value(QStringLiteral("IMPORTOIVA")).asCurrency(),
                                            q.value(QStringLiteral("IMPORTORA")).asCurrency());
    // A group that sums to zero is passed over and so does not add a desk.
    if (s.isZero()) continue;
    const QString cb = q.value(QStringLiteral("CASSA_BANCA")).asString().trimmed();
    // An index is kept and not a reference, since push_back may move the elements of m_desks.
    int di = DeskIndex(cb);
    if (di < 0) {
      DeskTot t;
      t.code = cb;
      t.descr = DeskDescription(cb);
      di = int(m_desks.size());
      m_desks.push_back(t);
    }
    const int tipo = q.value(QStringLiteral("TIPO")).asInteger();
    // The group's sum leaves the first desk and enters the other: 30 from A to B lowers A by 30
    // and raises B by 30. The receiving desk is credited if it already has an entry.
    if (tipo == Kind::Giro) {
      m_desks[size_t(di)].sIniziale -= s;
      const int gi = DeskIndex(q.value(QStringLiteral("BANCA_DI_GIRO")).asString().trimmed());
      if (gi >= 0) m_desks[size_t(gi)].sIniziale += s;
    } else {
      m_desks[size_t(di)].sIniziale += cash::OpeningEffect(tipo, s);
    }
  }
  q.close();
}

// Rewrites both totals tables from m_desks and m_pay, so it can be called again after each change
// of the sums.
void TCashBook::WriteTotals() {
  Desks.emptyTable();
  // The period's balance is receipts less payments, and the final one adds the opening balance:
  // opening 120, receipts 50 and payments 30 give 20 and 140.
  for (const DeskTot& d : m_desks) {
    Desks.append();
    auto set = [this](const char* f, const QVariant& v) { Desks.fieldByName(QString::fromLatin1(f)).setValue(v); };
    auto m = [](Currency c) { return QVariant::fromValue(c); };
    set("CassaBanca", d.code);
    set("Descrizione", d.descr);
    set("DataI", from);
    set("DataF", to);
    set("SInizioAnno", m(d.sInizioAnno));
    set("SIniziale", m(d.sIniziale));
    set("Entrate", m(d.entrate));
    set("Uscite", m(d.uscite));
    set("SPeriodo", m(d.entrate - d.uscite));
    set("STotale", m(d.sIniziale + d.entrate - d.uscite));
    set("IvaEntrata", m(d.ivaE));
    set("BolloEntrata", m(d.bolloE));
    set("RAEntrata", m(d.raE));
    set("ImponibileEntrata", m(d.impE));
    set("IvaUscita", m(d.ivaU));
    set("BolloUscita", m(d.bolloU));
    set("RAUscita", m(d.raU));
    set("ImponibileUscita", m(d.impU));
    Desks.post();
  }
  PayTypes.setIndexFieldNames(QString());
  PayTypes.emptyTable();
  for (const PayTot& p : m_pay) {
    PayTypes.append();
    PayTypes.fieldByName(QStringLiteral("CassaBanca")).setValue(p.desk);
    PayTypes.fieldByName(QStringLiteral("TIPOPAG")).setValue(p.code);
    PayTypes.fieldByName(QStringLiteral("DescrCassa")).setValue(p.descrCassa);
    PayTypes.fieldByName(QStringLiteral("DescrPag")).setValue(p.descrPag);
    PayTypes.fieldByName(QStringLiteral("Entrate")).setAsCurrency(p.entrate);
    PayTypes.fieldByName(QStringLiteral("Uscite")).setAsCurrency(p.uscite);
    PayTypes.post();
  }
  PayTypes.setIndexFieldNames(QStringLiteral("CassaBanca;TIPOPAG"));
  Desks.first();
}

// Brings the current row of Book in line with an edited movement. Book must stand on that
// movement's row, and the totals must come from the load that filled it.
void TCashBook::RefreshRowFromMovement(int f, const TRecordReader& r) {
  if (Book.isEmpty()) return;
  BookRow old;
  // These are the columns AddToTotals reads. One that is added there must be added here as well,
  // or the old values would not be fully taken out.
  for (int k : {CB, Entrata, Uscita, Iva, Bollo, RA, Imponibile, TipoPag}) old.put(k, Book.field(k).value());
  // The old values go out before the row is overwritten and the new ones come in afterwards: a
  // receipt changed from 100 to 80 takes 100 off and adds 80.
  AddToTotals(old, -1);
  BookRow v;
  const Source c(r);
  MovementColumns(v, f, r, c);
  v.put(CB, r.text(c.cassaBanca));
  SidesAndBilling(v, r.integer(c.tipo), r, c);
  SetLookups(v);
  Book.edit();
  // Columns that were not put, such as Numero or Badge, keep what the row already shows.
  for (int c = 0; c < BookColumns; ++c)
    if (v.given.test(size_t(c))) Book.field(c).setValue(v[c]);
  Book.post();
  AddToTotals(v, 1);
  const ds::Bookmark here = Book.bookmark();
  WriteTotals();
  // Returns to the edited row after the totals are rewritten, provided the bookmark is still
  // valid.
  if (Book.bookmarkValid(here)) Book.gotoBookmark(here);
}
