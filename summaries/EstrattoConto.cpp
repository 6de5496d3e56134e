/*
 * Builds the statement of one cash or bank account over a period from several databases, and shows
 * it in a grid, a bar chart and a report. The screen copies its controls into the statement object
 * and starts the load; grid, report and chart then read the tables held by that same object, so
 * those inputs must be set before loading. A load starts with a single carried-forward row,
 * gathers the movements of each file, sorts everything by date and description, and only then
 * computes the running balance, which depends on that order. Double-clicking a row opens its
 * movement for editing, and a confirmed edit reloads the statement and looks for the row again.
 */
#include "EstrattoConto.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "CashBook.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "QsLocale.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

using ds::FieldType;

TAccountStatement::TAccountStatement() {
  Rows.setObjectName(QStringLiteral("dxMemData1"));
  // The order of these fields is a contract: LoadFileMovements fills its rows by position with an
  // enum in the same order, so a field added or moved here must be added or moved there too.
  const std::pair<const char*, FieldType> f[] = {
      {"Data", FieldType::Date},      {"Descrizione", FieldType::String}, {"DescrPag", FieldType::String},
      {"Entrata", FieldType::Currency}, {"Uscita", FieldType::Currency},  {"Saldo", FieldType::Currency},
      {"nFile", FieldType::SmallInt}, {"ID", FieldType::Integer},         {"Cartella", FieldType::SmallInt},
      {"Codice", FieldType::Integer}, {"Tipo", FieldType::SmallInt},      {"ContRec", FieldType::Integer}};
  for (const auto& [n, t] : f) Rows.addField(QString::fromLatin1(n), t, t == FieldType::String ? 200 : 0);
  Chart.setObjectName(QStringLiteral("dxMemData2"));
  Chart.addField(QStringLiteral("Descrizione"), FieldType::String, 20);
  Chart.addField(QStringLiteral("Importo"), FieldType::Currency);
  Rows.open();
  Chart.open();
}

// The keys of v must be field names of Rows. The row number is incremented before use, so after
// Load resets ContRec the carried-forward row gets 1 and the first movement 2.
void TAccountStatement::AppendRow(const QVariantMap& v) {
  Rows.append();
  Rows.fieldByName(QStringLiteral("ContRec")).setAsInteger(++ContRec);
  for (auto it = v.begin(); it != v.end(); ++it) Rows.fieldByName(it.key()).setValue(it.value());
  Rows.post();
}

namespace {

// The columns of the statement's query by position, found once per query, not per row
// (a column the file lacks reads null).
struct TStatementColumns {
  // Held by reference, so this object must not outlive the query; both users create it inside the
  // callback that reads the rows.
  const db::Query& q;
  int tipo, codice, data, cartella, descrPag, descr, cognome, nome, autoid, cassaBanca, importo, tasse, iva, ra;
  explicit TStatementColumns(const db::Query& query) : q(query) {
    auto at = [&](const char* n) { return q.columnIndex(QString::fromLatin1(n)); };
    tipo = at("TIPO");
    codice = at("CODICE_CLIENTE");
    data = at("DATA");
    cartella = at("NUMERO_CARTELLA");
    descrPag = at("DESCRPAG");
    descr = at("DESCRIZIONE");
    cognome = at("COGNOME");
    nome = at("NOME");
    autoid = at("AUTOID");
    cassaBanca = at("CASSA_BANCA");
    importo = at("IMPORTO");
    tasse = at("IMPORTO_TASSE");
    iva = at("IMPORTOIVA");
    ra = at("IMPORTORA");
  }
  // A negative index stands for an absent column. The invalid variant returned then reads as empty
  // text or 0 through text() and integer(), so the callers need no test of their own.
  QVariant get(int i) const { return i < 0 ? QVariant() : q.value(i).variant(); }
  QString text(int i) const { return get(i).toString().trimmed(); }
  int integer(int i) const { return get(i).toInt(); }
  Currency money(int i) const { return i < 0 ? Currency() : q.value(i).asCurrency(); }
  Currency amount() const { return cash::MovementAmount(money(importo), money(tasse), money(iva), money(ra)); }
};

}  // namespace

// Runs the statement's query on one file and hands the open cursor to read. Everything after the
// connection is inside the try, so an error in the SQL or in the callback rolls back and returns
// false, while success commits. Callers must therefore treat what read collected as void when the
// result is false.
bool TAccountStatement::query(db::Database* d, const QDate& d1, const QDate& d2,
                              const std::function<void(db::Query&)>& read) {
  db::Transaction* tr = d->defaultTransaction();
  if (!d->connected()) d->open();  // a connection failure reaches the caller
  try {
    tr->startIfNeeded();
    db::Query q(d, tr);
    // A movement belongs to the account if the account is in either column, so one that names two
    // accounts appears in the statement of both. The same code is therefore bound twice, as CB and
    // as BG.
    QString sql = QStringLiteral("select * from contab_an where (Tipo = 0 or Tipo = 8 or Tipo = 3 or Tipo = 4 or Tipo = 5) "
                                 "and (Data between :D1 and :D2) and (Cassa_Banca = :CB or Banca_di_giro = :BG)\n");
    if (!intestazione.isEmpty()) sql += QStringLiteral("and (Intestazione = :INTEST)\n");
    q.setSQL(sql + QStringLiteral("order by Data"));
    q.bind(QStringLiteral("D1"), d1);
    q.bind(QStringLiteral("D2"), d2);
    q.bind(QStringLiteral("CB"), cassa);
    q.bind(QStringLiteral("BG"), cassa);
    // Bound under the same condition that added the clause above; the parameter exists in the SQL
    // only then.
    if (!intestazione.isEmpty()) q.bind(QStringLiteral("INTEST"), intestazione);
    q.execute();
    read(q);
    q.close();
    tr->commit();
    return true;
  } catch (const std::exception&) {
    if (tr->inTransaction()) tr->rollback();
    return false;
  }
}

// Collects one file's movements in a local vector and moves them to m_movements only if the whole
// query succeeded. A file that fails halfway thus leaves no partial rows and uses up no row
// numbers.
bool TAccountStatement::LoadFileMovements(int f, db::Database* d) {
  // Rows built by position (the order of Rows' fields) and added at once.
  enum { Data, Descrizione, DescrPag, Entrata, Uscita, Saldo, nFile, ID, Cartella, Codice, Tipo, ContRecColumn, Columns };
  std::vector<std::vector<QVariant>> rows;
  const bool ok = query(d, from, to, [&](db::Query& q) {
    const TStatementColumns c(q);
    while (q.next()) {
      // Each row starts as 12 null values, one per field. Saldo is not set here and stays null
      // until BalanceRows writes it. The reference holds only until the next emplace_back, which
      // may move the rows.
      std::vector<QVariant>& v = rows.emplace_back(static_cast<size_t>(Columns));
      const int tipo = c.integer(c.tipo);
      const int codice = c.integer(c.codice);
      v[Data] = c.get(c.data).toDate();
      v[Tipo] = tipo;
      v[Codice] = codice;
      v[Cartella] = c.get(c.cartella);
      v[DescrPag] = c.text(c.descrPag);
      const QString descr = c.text(c.descr);
      // Movements with a customer code show surname and name after the description. The
      // three-argument arg() replaces all markers in one pass, so a percent sign inside the
      // description is not taken for a marker.
      v[Descrizione] = codice != 0 ? QStringLiteral("%1 %2 %3").arg(descr, c.text(c.cognome), c.text(c.nome)) : descr;
      // Stored from 1 for display; DblClick subtracts 1 to get the file's index back.
      v[nFile] = f + 1;
      v[ID] = c.get(c.autoid);
      // The last argument tells whether the account is the movement's own Cassa_Banca; when false,
      // the row was selected through Banca_di_giro. The column is trimmed before comparing, so
      // cassa must carry no padding.
      const cash::TSides s = cash::StatementSides(tipo, c.amount(), c.text(c.cassaBanca) == cassa);
      // A zero side is left null instead of being stored as 0; moneyIn turns the null back into
      // zero when the balance is computed.
      if (!s.entrata.isZero()) v[Entrata] = QVariant::fromValue(s.entrata);
      if (!s.uscita.isZero()) v[Uscita] = QVariant::fromValue(s.uscita);
    }
  });
  if (ok) {
    for (std::vector<QVariant>& v : rows) {
      // Numbers continue from one file to the next, so each is unique in the table.
      // ComputeRunningBalance relies on this to find a row again after the order changes.
      v[ContRecColumn] = ++ContRec;
      m_movements.push_back(std::move(v));
    }
  }
  return ok;
}

// Adds one file's movements from 1 January up to the day before the period to the first row's
// Saldo. With from = 15 March the range is 1 January to 14 March; with from = 1 January the end
// precedes the start, no row matches and nothing is added.
bool TAccountStatement::LoadFileCarryForward(int, db::Database* d) {
  Currency in, out;
  ActivateSaldi = true;
  const bool ok = query(d, QDate(from.year(), 1, 1), from.addDays(-1), [&](db::Query& q) {
    const TStatementColumns c(q);
    while (q.next()) {
      const cash::TSides s = cash::StatementSides(c.integer(c.tipo), c.amount(), c.text(c.cassaBanca) == cassa);
      in += s.entrata;
      out += s.uscita;
    }
  });
  // A failed file leaves the carried balance as the previous files made it.
  if (!ok) return false;
  // the carried-forward row is the first
  Rows.first();
  Rows.edit();
  ds::Field& saldo = Rows.fieldByName(QStringLiteral("Saldo"));
  // Adds to the present value because the files accumulate: with 100 from the first file, and 50
  // in and 30 out in the second, the row becomes 120.
  saldo.setAsCurrency(saldo.asCurrency() + in - out);
  Rows.post();
  return true;
}

namespace {
// Null counts as zero, which is how an empty Entrata, Uscita or Saldo cell enters the sums.
Currency moneyIn(const QVariant& v) { return v.isNull() ? Currency() : v.value<Currency>(); }

// Only appends its two rows, so callers must empty the chart table first or the bars would pile
// up.
void FillChart(ds::MemDataSet& chart, Currency in, Currency out) {
  for (const auto& [name, value] : {std::pair{"Entrate", in}, {"Uscite", out}}) {
    chart.append();
    chart.fieldByName(QStringLiteral("Descrizione")).setAsString(QString::fromLatin1(name));
    chart.fieldByName(QStringLiteral("Importo")).setAsCurrency(value);
    chart.post();
  }
}

// Every row of the table's view, its values in field order.
std::vector<std::vector<QVariant>> RowValues(ds::DataSet& t) {
  // Counts and positions are those of the view, so with a filter on only the visible rows come
  // back. Value i of a row is field i, which lets BalanceRows use field indexes on these vectors.
  const int n = t.recordCount(), w = t.fieldCount();
  std::vector<std::vector<QVariant>> rows(static_cast<size_t>(n));
  for (int pos = 0; pos < n; ++pos) {
    std::vector<QVariant>& r = rows[size_t(pos)];
    r.reserve(size_t(w));
    for (int i = 0; i < w; ++i) r.push_back(t.valueAt(pos, i));
  }
  return rows;
}
}  // namespace

// The running balance of rows of values in the statement's order, written into their Saldo,
// and the chart's sums.
void TAccountStatement::BalanceRows(std::vector<std::vector<QVariant>>& rows) {
  // The positions are looked up once here, outside the loops over the rows.
  const size_t ie = size_t(Rows.fieldByName(QStringLiteral("Entrata")).index());
  const size_t iu = size_t(Rows.fieldByName(QStringLiteral("Uscita")).index());
  const size_t is = size_t(Rows.fieldByName(QStringLiteral("Saldo")).index());
  std::vector<cash::TSides> sides;
  sides.reserve(rows.size());
  Currency in, out;
  for (const std::vector<QVariant>& r : rows) {
    const cash::TSides s{moneyIn(r[ie]), moneyIn(r[iu])};
    if (!s.entrata.isZero()) in += s.entrata;
    else if (!s.uscita.isZero()) out += s.uscita;
    sides.push_back(s);
  }
  // The first row's Saldo is the opening balance. In Load that is the carried-forward row: it is
  // dated the day before the period, so it sorts ahead of every movement.
  const Currency start = rows.empty() ? Currency() : moneyIn(rows[0][is]);
  const std::vector<Currency> b = cash::RunningBalance(start, sides);
  for (size_t pos = 0; pos < rows.size(); ++pos) {
    const cash::TSides& s = sides[pos];
    QVariant& saldo = rows[pos][is];
    // A row without movement but with a balance of its own, such as a carried-forward row holding
    // 120, keeps that figure. Other rows take the computed one.
    if (s.entrata.isZero() && s.uscita.isZero() && !moneyIn(saldo).isZero()) continue;
    saldo = QVariant::fromValue(b[pos]);
  }
  Chart.emptyTable();
  FillChart(Chart, in, out);
}

// Recomputes balances and chart for the rows now in view. Without a filter the table is emptied
// and refilled in one go; with a filter that would lose the hidden rows, so the visible ones are
// edited in place.
void TAccountStatement::ComputeRunningBalance() {
  Chart.emptyTable();
  std::vector<cash::TSides> sides;
  if (!Rows.filtered()) {
    // Every row, in the table's order, read once and written back at once with its balance
    // (an edit and a post per row would cost more than the load).
    std::vector<std::vector<QVariant>> rows = RowValues(Rows);
    BalanceRows(rows);
    Rows.emptyTable();
    Rows.appendRows(std::move(rows));  // already in the table's order: not sorted again
    Rows.first();
    return;
  }
  Rows.first();
  const Currency start = Rows.isEmpty() ? Currency() : Rows.fieldByName(QStringLiteral("Saldo")).asCurrency();
  Currency in, out;
  for (Rows.first(); !Rows.eof(); Rows.next()) {
    cash::TSides s{Rows.fieldByName(QStringLiteral("Entrata")).asCurrency(), Rows.fieldByName(QStringLiteral("Uscita")).asCurrency()};
    if (!s.entrata.isZero()) in += s.entrata;
    else if (!s.uscita.isZero()) out += s.uscita;
    sides.push_back(s);
  }
  const std::vector<Currency> b = cash::RunningBalance(start, sides);
  // The balances in the table's order, by row number; written with the order off (a post
  // in a sorted table sorts it again: once per row would be quadratic), then sorted once.
  QHash<int, Currency> balanceOf;
  // Counts the rows in step with the loop, so that sides and balances are matched by their
  // position in the sorted view.
  int i = 0;
  for (Rows.first(); !Rows.eof(); Rows.next(), ++i) {
    const cash::TSides& s = sides[size_t(i)];
    if (s.entrata.isZero() && s.uscita.isZero() && !Rows.fieldByName(QStringLiteral("Saldo")).asCurrency().isZero()) continue;
    // Keyed by row number and not by position, because positions change as soon as the order is
    // switched off below.
    balanceOf.insert(Rows.fieldByName(QStringLiteral("ContRec")).asInteger(), b[size_t(i)]);
  }
  const QString order = Rows.indexFieldNames();
  Rows.setIndexFieldNames(QString());
  for (Rows.first(); !Rows.eof(); Rows.next()) {
    const auto it = balanceOf.constFind(Rows.fieldByName(QStringLiteral("ContRec")).asInteger());
    // Rows missing from the map are those that keep their own balance.
    if (it == balanceOf.constEnd()) continue;
    Rows.edit();
    Rows.fieldByName(QStringLiteral("Saldo")).setAsCurrency(it.value());
    Rows.post();
  }
  // Restoring the saved order sorts the table a single time, after all the balances are written.
  Rows.setIndexFieldNames(order);
  FillChart(Chart, in, out);
  Rows.first();
}

// Rebuilds the whole statement from the inputs already set on this object. Null entries in files
// are skipped but keep their place, so nFile still matches the position in the vector. The results
// of the per-file loads are ignored: a file whose query fails adds nothing and the others still
// load.
void TAccountStatement::Load(const std::vector<db::Database*>& files) {
  ContRec = 0;
  ActivateSaldi = saldi;
  Rows.disableControls();
  // With the order off and the table empty, the row appended next is certain to be the first
  // record, which is the one LoadFileCarryForward edits.
  Rows.setIndexFieldNames(QString());
  Rows.emptyTable();
  QVariantMap carried;
  // The day before the period puts this row ahead of all movements once sorted: for a period from
  // 1 March 2023 it is dated 28 February.
  carried.insert(QStringLiteral("Data"), from.addDays(-1));
  carried.insert(QStringLiteral("Descrizione"), QStringLiteral("Riporto iniziale"));
  // The type -1 marks a row with no movement behind it; DblClick ignores such rows.
  carried.insert(QStringLiteral("Tipo"), -1);
  AppendRow(carried);
  // Re-enables the controls on every way out from here, including a connection failure, which
  // query lets through as an exception.
  struct Enable {
    ds::MemDataSet& r;
    ~Enable() {
      r.first();
      r.enableControls();
    }
  } enable{Rows};
  // Without the carry-forward the first row's Saldo stays null and the running balance starts from
  // zero. The balance at the start of the year counts only in here, since it makes sense only
  // together with the movements from 1 January.
  if (riporto) {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i]) LoadFileCarryForward(int(i), files[i]);
    if (saldi) {
      Rows.first();
      Rows.edit();
      ds::Field& saldo = Rows.fieldByName(QStringLiteral("Saldo"));
      // With 1000 at the start of the year and a net 20 carried forward by the files, the
      // statement opens at 1020.
      saldo.setAsCurrency(saldo.asCurrency() + sInizioAnno);
      Rows.post();
    }
  }
  m_movements.clear();
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i]) LoadFileMovements(int(i), files[i]);
  // The carried-forward row and the movements ordered on "Data;Descrizione" as the table
  // orders them, balanced in that order and added at once (nothing read back and added again).
  std::vector<std::vector<QVariant>> rows = RowValues(Rows);
  rows.reserve(rows.size() + m_movements.size());
  for (std::vector<QVariant>& r : m_movements) rows.push_back(std::move(r));
  m_movements.clear();
  Rows.emptyTable();
  // The order must be in force before sortRows, which sorts by it, and the balance must come after
  // the sort because each figure depends on the rows above. Setting it while the table is empty
  // leaves nothing to sort twice.
  Rows.setIndexFieldNames(QStringLiteral("Data;Descrizione"));
  Rows.sortRows(rows);
  BalanceRows(rows);
  Rows.appendRows(std::move(rows));
  Rows.first();
}

// --- the screen

TEstrattoContoFrm::TEstrattoContoFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("EstrattoContoFrm"));
  setWindowTitle(QStringLiteral("Estratti Conto"));
  dxMemData4.addField(QStringLiteral("CassaBanca"), FieldType::String, 10);
  dxMemData4.addField(QStringLiteral("Descrizione"), FieldType::String, 100);
  dxMemData4.addField(QStringLiteral("SInizioAnno"), FieldType::Currency);
  dxMemData3.addField(QStringLiteral("Descrizione"), FieldType::String, 100);
  dxMemData3.addField(QStringLiteral("DataI"), FieldType::Date);
  dxMemData3.addField(QStringLiteral("DataF"), FieldType::Date);
  dxMemData3.open();
  dxMemData4.open();
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  LabelCashBank = new QLabel;
  LabelCashBank->setObjectName(QStringLiteral("LabelCashBank"));
  top->addWidget(LabelCashBank);
  ComboBoxConti = new QComboBox;
  ComboBoxConti->setObjectName(QStringLiteral("ComboBoxConti"));
  top->addWidget(ComboBoxConti);
  LbIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  LbIntest->setObjectName(QStringLiteral("LbIntest"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  // Takes the member pointer by reference, so each call both creates the box and assigns the
  // member.
  auto box = [&](QCheckBox*& c, const char* name, const char* caption, bool on) {
    c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    top->addWidget(c);
  };
  box(CBRiporto, "CBRiporto", "Riporto da inizio anno", true);
  box(CBSaldi, "CBSaldi", "Saldi inizio anno", false);
  box(CheckBox1, "CheckBox1", "Filtra", false);
  top->addStretch(1);
  outer->addLayout(top);
  auto* split = new QSplitter(Qt::Horizontal);
  cxGrid1DBTableEC = new ui::TGridView;
  cxGrid1DBTableEC->setObjectName(QStringLiteral("cxGrid1DBTableEC"));
  cxGrid1DBTableEC->setDataSet(&st.Rows, {"Data", "Descrizione", "DescrPag", "Entrata", "Uscita", "Saldo", "nFile"});
  // Saldo gets no footer: it is a running figure, and adding its rows would mean nothing.
  for (const char* f : {"Entrata", "Uscita"}) cxGrid1DBTableEC->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  split->addWidget(cxGrid1DBTableEC);
  DBChart1 = new QChartView;
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->setChart(new QChart);
  split->addWidget(DBChart1);
  outer->addWidget(split, 1);

  cxGrid = {cxGrid1DBTableEC, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Estratto Conto"), QString(), QString()};
  InitGridViews(cxGrid1DBTableEC, nullptr);
  // Without the period form both combo boxes stay empty, and Avvia then returns at once.
  if (TDatiGenForm* form = PeriodForm()) {
    // Passes the code and description of each record to fn. Errors are swallowed, so a table that
    // cannot be read leaves the combo with whatever was added before the failure and the screen
    // still opens.
    auto each = [](ds::DataSet* d, const std::function<void(const QString&, const QString&)>& fn) {
      try {
        if (!d->active()) d->open();
        d->fetchAll();
        for (int i = 0; i < d->fetchedCount(); ++i)
          fn(d->valueAt(i, d->fieldByName(QStringLiteral("SIGLA")).index()).toString().trimmed(),
             d->valueAt(i, d->fieldByName(QStringLiteral("DESCRIZIONE")).index()).toString().trimmed());
      } catch (const std::exception&) {
      }
    };
    each(form->IBCassaBanche, [this](const QString& c, const QString& d) {
      // The visible text joins code and description with an equals sign, which Avvia and
      // PrepareReport split again; the bare code travels as item data.
      ComboBoxConti->addItem(QStringLiteral("%1=%2").arg(c, d), c);
    });
    // This entry carries no data and must stay at index 0, which Avvia reads as no restriction on
    // the heading.
    ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
    each(form->IBIntestazioni, [this](const QString& c, const QString& d) {
      listIntest << QStringLiteral("%1=%2").arg(c, d);
      ComboIntest->addItem(d, c);
    });
  }
  // The count includes the entry for all headings, so 2 means a single real heading and nothing to
  // choose; the combo shows from two real headings up.
  const bool many = ComboIntest->count() > 2;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &st.Rows);
  frxReport = &frxReport1;
  frxDBDS1 = &st.Rows;
  LoadTemplates(QStringLiteral("Estratto_Conto"));
  LabelCashBank->setText(LoadLocalizedString(50179));
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QString::fromLatin1(TDatiGenForm::RegistryKey))) {
    // A value not yet saved leaves the box at the default given when it was created.
    if (reg.ValueExists(QStringLiteral("Carica Saldi"))) CBSaldi->setChecked(reg.ReadBool(QStringLiteral("Carica Saldi")));
    if (reg.ValueExists(QStringLiteral("Riporto"))) CBRiporto->setChecked(reg.ReadBool(QStringLiteral("Riporto")));
  }
  // The start-of-year balance is used by Load only with the carry-forward, so its box is cleared
  // and disabled when the other is off.
  auto riporto = [this] {
    CBSaldi->setEnabled(CBRiporto->isChecked());
    if (!CBRiporto->isChecked()) CBSaldi->setChecked(false);
  };
  // Called once by hand, since the saved settings were applied before the signal was connected.
  riporto();
  connect(CBRiporto, &QCheckBox::toggled, this, riporto);
  // The activated signal comes only from a choice by the user, so filling the combos above does
  // not start a load.
  connect(ComboBoxConti, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
  FollowFilterBox(CheckBox1);
  connect(cxGrid1DBTableEC->table(), &QTableView::doubleClicked, this, [this] { DblClick(); });
}

// The boxes can still be read here because Qt deletes child widgets later, in the base class
// destructor.
TEstrattoContoFrm::~TEstrattoContoFrm() {
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true)) {
    reg.WriteBool(QStringLiteral("Carica Saldi"), CBSaldi->isChecked());
    reg.WriteBool(QStringLiteral("Riporto"), CBRiporto->isChecked());
  }
  Destroy();
}

void TEstrattoContoFrm::showEvent(QShowEvent* e) {
  TRiepForm::showEvent(e);
  Localize();
}

void TEstrattoContoFrm::Localize() {
  setWindowTitle(LoadLocalizedString(50171));
  const std::pair<const char*, int> cols[] = {{"Data", 50172}, {"DescrPag", 50173}, {"Descrizione", 50174},
                                              {"Entrata", 50175}, {"nFile", 50176},  {"Saldo", 50177},
                                              {"Uscita", 50178}};
  // the grid's model takes captions as column labels (it keeps no header data of its own)
  for (const auto& [f, n] : cols) {
    const QString text = LoadLocalizedString(n);
    // An empty text leaves the column's present label alone.
    if (cxGrid1DBTableEC->model() && !text.isEmpty()) cxGrid1DBTableEC->model()->setColumnLabel(QString::fromLatin1(f), text);
  }
}

// Copies the controls into the statement, reads the start-of-year balance if asked, refreshes the
// one-row heading tables and loads. It is also the reload after an edit, so it starts from the
// current controls each time.
void TEstrattoContoFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form || ComboBoxConti->count() == 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  st.cassa = ComboBoxConti->currentData().toString();
  st.intestazione = ComboIntest->currentIndex() > 0 ? ComboIntest->currentData().toString() : QString();
  st.from = form->From();
  st.to = form->To();
  st.riporto = CBRiporto->isChecked();
  st.saldi = CBSaldi->isChecked();
  // Reset on each run, so that a missing record or a failed read below gives zero and not the
  // balance of the account shown before.
  st.sInizioAnno = Currency();
  if (st.saldi) {
    try {
      form->IBTransactionConfig->startIfNeeded();
      db::Query q(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get());
      q.setSQL(QStringLiteral("select IMPORTO from SALDI where SIGLA = :SIGLA and ANNO = :ANNO"));
      q.bind(QStringLiteral("SIGLA"), st.cassa);
      // The year is that of the period's first day, the same year whose 1 January opens the
      // carry-forward range.
      q.bind(QStringLiteral("ANNO"), st.from.year());
      q.execute();
      if (q.next()) st.sInizioAnno = q.value(0).asCurrency();
      q.close();
    } catch (const std::exception&) {
    }
  }
  // Takes everything after the first equals sign, so a description that contains one stays whole:
  // "B1=Conto=2" gives "Conto=2".
  const QString descr = ComboBoxConti->currentText().section(QLatin1Char('='), 1);
  dxMemData4.emptyTable();
  dxMemData4.append();
  dxMemData4.fieldByName(QStringLiteral("CassaBanca")).setAsString(st.cassa);
  dxMemData4.fieldByName(QStringLiteral("Descrizione")).setAsString(descr);
  dxMemData4.fieldByName(QStringLiteral("SInizioAnno")).setAsCurrency(st.sInizioAnno);
  dxMemData4.post();
  dxMemData3.emptyTable();
  dxMemData3.append();
  dxMemData3.fieldByName(QStringLiteral("Descrizione")).setAsString(descr);
  dxMemData3.fieldByName(QStringLiteral("DataI")).setAsDate(st.from);
  dxMemData3.fieldByName(QStringLiteral("DataF")).setAsDate(st.to);
  dxMemData3.post();
  // Load puts its own order in force, so an arrow left from a sort on a column would no longer be
  // true.
  cxGrid1DBTableEC->clearSortIndicator();
  // Gives the cursor back even if Load throws because a file cannot be opened.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  st.Load(TickedFiles(*form));
  // Must follow Load, which refills the chart table this reads.
  RefreshChart();
}

void TEstrattoContoFrm::RefreshChart() {
  QStringList labels;
  QList<double> values;
  for (st.Chart.first(); !st.Chart.eof(); st.Chart.next()) {
    labels << st.Chart.fieldByName(QStringLiteral("Descrizione")).asString();
    // The conversion to double serves the drawing only; sums and balances stay in Currency.
    values << st.Chart.fieldByName(QStringLiteral("Importo")).asCurrency().toDouble();
  }
  ShowBars(DBChart1, labels, values);
}

void TEstrattoContoFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  // The dates come from the loaded statement and not from the period form, so the printed heading
  // matches the rows even if the period was changed after loading.
  frxReport1.SetVariable(QStringLiteral("Periodo"),
                         QStringLiteral("'%1 dal %2 al %3'").arg(ComboBoxConti->currentText().section(QLatin1Char('='), 1),
                                                                QLocale().toString(st.from, QLocale::ShortFormat),
                                                                QLocale().toString(st.to, QLocale::ShortFormat)));
}

// Leaves the cursor on the first row with this ID, or on the first row of the table if there is
// none, as when an edit moved the movement out of the period. A negative codice matches any
// customer code.
void TEstrattoContoFrm::Reposition(int id, int codice) {
  for (st.Rows.first(); !st.Rows.eof(); st.Rows.next())
    if (st.Rows.fieldByName(QStringLiteral("ID")).asInteger() == id &&
        (codice < 0 || st.Rows.fieldByName(QStringLiteral("Codice")).asInteger() == codice))
      return;
  st.Rows.first();
}

void TEstrattoContoFrm::DblClick() {
  TDatiGenForm* form = PeriodForm();
  if (!form || st.Rows.isEmpty()) return;
  const int tipo = st.Rows.fieldByName(QStringLiteral("Tipo")).asInteger();
  // The carried-forward row has no movement to open.
  if (tipo == -1) return;
  const int f = st.Rows.fieldByName(QStringLiteral("nFile")).asInteger() - 1;
  // These values are read before the editor opens because Avvia rebuilds Rows, after which the
  // current row is no longer the one clicked.
  const int id = st.Rows.fieldByName(QStringLiteral("ID")).asInteger();
  const int codice = st.Rows.fieldByName(QStringLiteral("Codice")).asInteger();
  // These four types open in the general movement editor; the remaining ones go to the payment
  // editor, which also needs the folder number.
  if (tipo == cash::Expense || tipo == cash::Income || tipo == cash::Giro || tipo == cash::NoCash) {
    if (EditGeneralMovementIn(*form, this, f, id, codice, nullptr) == EditOutcome::Confirmed) {
      Avvia();
      Reposition(id, -1);
    }
    return;
  }
  if (EditPaymentIn(*form, this, f, codice, st.Rows.fieldByName(QStringLiteral("Cartella")).asInteger(), id,
                    tipo == cash::Payment, nullptr) == EditOutcome::Confirmed) {
    Avvia();
    Reposition(id, codice);
  }
}
