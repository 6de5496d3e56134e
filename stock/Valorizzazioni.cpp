/*
 * Shows stock values and unloads by group: a master list of groups with sums, and under it the
 * products or movements of the current group. The SQL is built here, and each detail query takes
 * its parameters from the current row of its master, so masters are opened first and details are
 * closed first. A common base supplies the read-only grids and the report run, which can narrow
 * the master to its current group. The category window switches between four pairs of queries, the
 * supplier window has one, and the unload windows chain three levels.
 */
#include "Valorizzazioni.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "DMMag.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "ProdotFrame.h"
#include "Prompter.h"
#include "QuoteRiepiloghi.h"
#include "StockNavigator.h"
#include "VisProdotti.h"

namespace stock {

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

// Wraps the work of a slot: an exception must not leave a Qt slot and pass through the event loop,
// so it is shown to the user instead.
void safely(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

QLabel* boldLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(S(name));
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

// The value columns of a group list and their footers.
const QList<QPair<const char*, const char*>> kGroupValues{{"VAL_CARICHI", "VAL CARICHI"},
                                                          {"VAL_SCARICHI", "VAL SCARICHI"},
                                                          {"VAL_PERDITE", "VAL PERDITE"},
                                                          {"VAL_GIACENZE", "VAL GIACENZE"}};

// The master of a valuation: the four sums per group over a value view.
QString masterSql(const QString& view, const char* groupTable, const char* text, const char* key, const char* viewKey) {
  // The arguments are filled in as %1 to %6. For categories the join becomes
  // VALORE_PRODOTTI.ID_CAT=CATEGORIE.SIGLA. It is an inner join, so a group without products in
  // the view gets no row. The selected key (%4) is also what the detail query's parameter is
  // filled from, so its field name and that parameter must stay the same.
  return S("SELECT  %2.%3,%2.%4,\n"
           "SUM(PR_CARICHI) as Val_Carichi,\n"
           "SUM(PR_SCARICHI) as Val_Scarichi,\n"
           "SUM(PR_PERDITE) as Val_Perdite,\n"
           "SUM(PR_GIACENZE)  as Val_Giacenze\n"
           "FROM  %1, %2\n"
           "WHERE  %1.%5=%2.%6\n"
           "GROUP BY  %2.%3,%2.%4;")
      .arg(view, S(groupTable), S(text), S(key), S(viewKey), S(key));
}

// The products of a group over a value view, the price column as PREZZO_MEDIO.
QString detailSql(const QString& view, const QString& price, bool netOfVat, const char* condition) {
  // price is pasted in as a piece of the select list, so it must end with a comma and must yield a
  // column named PREZZO_MEDIO. condition must start with "and", since it follows the first join.
  // With netOfVat the IVA table and its join are added, which lets price use IVA.VALORE; a product
  // whose ID_IVA has no row in IVA is then left out.
  return S("SELECT PRODOTTI.ID_PROD, PRODOTTI.CODICE, PRODOTTI.NOME, PRODOTTI.ID_CAT, PRODOTTI.QCARICO_INIZ, "
           "PRODOTTI.QCARICO, PRODOTTI.QSCARICO, PRODOTTI.QGIACENZA, PRODOTTI.QPERDITA,\n%2"
           "%1.PR_SCARICHI, %1.PR_GIACENZE, %1.PR_PERDITE, %1.PR_CARICHI\n"
           "FROM  %1, PRODOTTI%3\n"
           "WHERE  %1.ID_PROD=PRODOTTI.ID_PROD\n"
           "%4")
      .arg(view, price, netOfVat ? S(", IVA") : QString(),
           netOfVat ? S(condition) + S(" and PRODOTTI.ID_IVA=IVA.SIGLA") : S(condition));
}

// The order matters: positions 0 to 7 are product data and 8 to 11 the four values. Callers cut
// the list with mid(8) for the footers and mid(0, 8) for the supplier window, so a new column
// before PR_CARICHI means changing those numbers.
const QList<QPair<const char*, const char*>> kProductColumns{
    {"CODICE", "Codice"},          {"NOME", "Nome"},          {"QCARICO_INIZ", "Car. Iniz"},
    {"QCARICO", "Carichi"},        {"QSCARICO", "Scarichi"},  {"QPERDITA", "Perdite"},
    {"QGIACENZA", "Giacenze"},     {"PREZZO_MEDIO", "Pr Medio"}, {"PR_CARICHI", "Val. carico"},
    {"PR_SCARICHI", "Val. scarico"}, {"PR_PERDITE", "Val. perdite"}, {"PR_GIACENZE", "Val. giacenze"}};

void valueFooters(ui::TGridView* g, const QList<QPair<const char*, const char*>>& columns) {
  for (const auto& c : columns) g->setFooterSummary(S(c.first), ui::TGridView::Summary::Sum);
}
}  // namespace

// ------------------------------------------------------------- base

void FillSplit(QWidget* owner, QWidget* first, QWidget* second, Qt::Orientation orientation) {
  // The splitter takes over both widgets as its children. owner must not have a layout yet,
  // because a QWidget accepts only one.
  auto* split = new QSplitter(orientation, owner);
  split->addWidget(first);
  split->addWidget(second);
  auto* lay = new QVBoxLayout(owner);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split, 1);
}

TRiepGruppiF::TRiepGruppiF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  LabelProdotti = boldLabel(this, "LabelProdotti");
  frxReport = &frxReport1;
}

TRiepGruppiF::~TRiepGruppiF() { StopAndWait(); }

// Builds a read-only grid whose rows are selected whole. The order of columns fixes the column
// positions, which the delegates and hidden columns of the unload windows address by number.
ui::TGridView* TRiepGruppiF::grid(const char* name, ds::DataSet* data, const QList<QPair<const char*, const char*>>& columns) {
  auto* g = new ui::TGridView(this);
  g->setObjectName(S(name));
  QStringList fields;
  for (const auto& c : columns) fields << S(c.first);
  g->setDataSet(data, fields);
  for (const auto& c : columns) g->model()->setColumnLabel(S(c.first), S(c.second));
  g->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  return g;
}

// Runs fn with the master as it is, or narrowed to the current group when the first template is
// chosen. The report values are captured before the filter is set, so the totals are those of the
// whole list even when one group is printed.
void TRiepGruppiF::withReportRange(const std::function<void()>& fn) {
  CaptureReportValues();
  ds::DataSet* master = ReportMaster();
  // A closed or empty master has no current group, so fn then runs without the filter.
  const bool only = ReportMenuTag() == 1 && master && master->active() && !master->isEmpty();
  if (!only) return fn();
  // The first template prints the current group alone: the master shows only its row.
  const QStringList keys = ReportMasterKey().split(QLatin1Char(';'));
  // The key values are copied now, because the cursor moves while the report runs.
  QVariantList current;
  for (const QString& k : keys) current << master->fieldByName(k).value();
  auto saved = master->onFilterRecord;
  const bool wasFiltered = master->filtered();
  // A row passes only if all its key fields equal the saved values. This replaces a filter the
  // master already had, which is not consulted until it is put back.
  master->onFilterRecord = [keys, current](ds::DataSet& d) {
    for (int i = 0; i < keys.size(); ++i)
      if (d.fieldByName(keys[i]).value() != current[i]) return false;
    return true;
  };
  master->setFiltered(true);
  // Puts the master back when the scope ends, also when fn throws. The old filter returns first,
  // then locate looks for the user's row in the list as it was before. Nothing may escape from
  // here: an exception leaving a destructor ends the program.
  struct Back {
    ds::DataSet* m;
    std::function<bool(ds::DataSet&)> f;
    bool was;
    QStringList keys;
    QVariantList current;
    ~Back() {
      try {
        m->onFilterRecord = f;
        m->setFiltered(was);
        m->locate(keys.join(QLatin1Char(';')), current);
      } catch (...) {
      }
    }
  } back{master, saved, wasFiltered, keys, current};
  fn();
}

// The master moves while the report runs (its detail follows): no frozen datasets.
void TRiepGruppiF::Anteprima() {
  withReportRange([this] { TMagaFrm::Anteprima(); });
}

void TRiepGruppiF::Stampa() {
  withReportRange([this] { TMagaFrm::Stampa(); });
}

// ------------------------------------------------------------- by category

TRiepCatF::TRiepCatF(TDMMag& d, QWidget* parent) : TRiepGruppiF(d, parent) {
  setObjectName(S("RiepCatF"));
  setWindowTitle(S("Valorizzazione per categorie mercelogica"));
  // One row for each price basis, in the order of the first four combo entries, since the combo
  // index becomes m_basis. The last two rows take the VAT out of the price: with a price of 122
  // and IVA.VALORE 22, 122*100/(100+22) gives 100. They need net set to true, which brings the IVA
  // table into the query.
  struct Pair {
    ds::SqlDataSet* master;
    ds::SqlDataSet* detail;
    const char* masterName;
    const char* detailName;
    const char* view;
    const char* price;
    bool net;
  } pairs[4] = {
      {&IBRiepCat, &IBProdCat, "IBRiepCat", "IBProdCat", "VALORE_PRODOTTI", "PRODOTTI.PREZZO_MEDIO, ", false},
      {&IBRiepCatU, &IBProdCatU, "IBRiepCatU", "IBProdCatU", "VALORE_PRODOTTI1", "PRODOTTI.PREZZO_UACQ AS PREZZO_MEDIO, ",
       false},
      {&IBRiepCat_NI, &IBProdCat_NI, "IBRiepCat_NI", "IBProdCat_NI", "VALORE_PRODOTTI_NI",
       "((PRODOTTI.PREZZO_MEDIO)*100)/(100+IVA.VALORE) AS PREZZO_MEDIO, ", true},
      {&IBRiepCatU_NI, &IBProdCatU_NI, "IBRiepCatU_NI", "IBProdCatU_NI", "VALORE_PRODOTTI1_NI",
       "((PRODOTTI.PREZZO_UACQ)*100)/(100+IVA.VALORE) AS PREZZO_MEDIO, ", true},
  };
  for (int i = 0; i < 4; ++i) {
    Pair& p = pairs[i];
    for (ds::SqlDataSet* q : {p.master, p.detail}) {
      q->setDatabase(&dm.IBDatabaseMagaz);
      q->setTransaction(&dm.IBTransactionMag);
    }
    p.master->setObjectName(S(p.masterName));
    p.detail->setObjectName(S(p.detailName));
    p.master->setSelectSQL(masterSql(S(p.view), "CATEGORIE", "DESCRIZIONE", "SIGLA", "ID_CAT"));
    // The parameter :SIGLA is filled from the SIGLA field of the master's current row, so
    // masterSql must go on selecting that field.
    p.detail->setSelectSQL(detailSql(S(p.view), S(p.price), p.net, "and PRODOTTI.ID_CAT = :SIGLA"));
    p.detail->setMasterSource(p.master);
    m_masters[size_t(i)] = p.master;
    m_details[size_t(i)] = p.detail;
  }
  QList<QPair<const char*, const char*>> groupColumns{{"DESCRIZIONE", "Categoria merceologia"}};
  groupColumns << kGroupValues;
  // The grids are created on the first pair; openPair binds them again to whichever pair is
  // current.
  cxGrid1DBTableView1 = grid("cxGrid1DBTableView1", &IBRiepCat, groupColumns);
  valueFooters(cxGrid1DBTableView1, kGroupValues);
  cxGrid2DBTableView1 = grid("cxGrid2DBTableView1", &IBProdCat, kProductColumns);
  // Only the four value columns get a sum.
  valueFooters(cxGrid2DBTableView1, kProductColumns.mid(8));
  // ID_PROD is selected by the query though no grid column shows it, so it can be read here.
  connect(cxGrid2DBTableView1->table(), &QTableView::doubleClicked, this, [this] {
    safely([this] {
      ds::DataSet& p = Detail();
      if (!p.active() || p.isEmpty()) return;
      TDetCarScarProdFrm::CreateEx(dm, this, p.fieldByName(S("ID_PROD")).asInteger());
    });
  });

  ComboValorizza = new QComboBox(this);
  ComboValorizza->setObjectName(S("ComboValorizza"));
  ComboValorizza->addItems({S("Prezzo Medio"), S("Prezzo Ultimo"), S("Prezzo Medio non Ivato"), S("Prezzo Ultimo non Ivato"),
                            S("Studi di Settore")});
  // activated is sent only when the user picks an entry, not when code sets the index. Picking the
  // same entry again also sends it, and so reads the lists again.
  connect(ComboValorizza, &QComboBox::activated, this, [this](int k) { safely([this, k] { Valorizza(k); }); });

  auto* top = new QWidget(this);
  auto* tl = new QVBoxLayout(top);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(S("Valorizza per"), top));
  row->addWidget(ComboValorizza);
  row->addStretch(1);
  tl->addLayout(row);
  tl->addWidget(cxGrid1DBTableView1, 1);
  auto* bottom = new QWidget(this);
  auto* bl = new QVBoxLayout(bottom);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(LabelProdotti);
  bl->addWidget(cxGrid2DBTableView1, 1);
  FillSplit(this, top, bottom);

  cxGrid[0] = cxGrid1DBTableView1;
  cxGrid[1] = cxGrid2DBTableView1;
  InitGridViews(cxGrid1DBTableView1, cxGrid2DBTableView1);
  // "TOT_CARICHI" .. "TOT_GIACENZE": the category footer's sums as shown.
  frxReport1.OnGetValue = [this](const QString& name, QVariant& value) {
    // The names are stored in capitals and looked up in capitals, so a template may write them in
    // either case. Returning false tells the report that the name is not one of these.
    const auto it = m_totals.constFind(name.toUpper());
    if (it == m_totals.constEnd()) return false;
    value = *it;
    return true;
  };
  try {
    CaricaReportFromTable(S("Valorizzazione"));
  } catch (const std::exception&) {
    // The window works without templates.
  }
  // Comes last because it needs the grids, the label and the report, and opens the queries.
  openPair();
}

TRiepCatF::~TRiepCatF() {
  // The details are closed while their masters still exist; the members are destroyed only after
  // this body.
  for (auto* d : m_details) d->close();
}

// Keeps the footers' text, not numbers, under the names the templates use. The map is emptied
// first so no total of an earlier run or another price basis remains.
void TRiepCatF::CaptureReportValues() {
  static const char* const names[4][2] = {{"TOT_CARICHI", "VAL_CARICHI"},
                                          {"TOT_SCARICHI", "VAL_SCARICHI"},
                                          {"TOT_PERDITE", "VAL_PERDITE"},
                                          {"TOT_GIACENZE", "VAL_GIACENZE"}};
  m_totals.clear();
  for (const auto& n : names) m_totals.insert(S(n[0]), cxGrid1DBTableView1->footerText(S(n[1])));
}

ds::DataSet* TRiepCatF::ReportMaster() const { return m_masters[size_t(m_basis)]; }

// Binds both grids and the report to the pair chosen by m_basis, then opens it. Valorizza calls it
// after each change of basis, so it must work when run again and again.
void TRiepCatF::openPair() {
  ds::SqlDataSet& m = Master();
  ds::SqlDataSet& d = Detail();
  QList<QPair<const char*, const char*>> groupColumns{{"DESCRIZIONE", "Categoria merceologia"}};
  groupColumns << kGroupValues;
  QStringList gf, pf;
  for (const auto& c : groupColumns) gf << S(c.first);
  for (const auto& c : kProductColumns) pf << S(c.first);
  cxGrid1DBTableView1->setDataSet(&m, gf);
  // The captions are set again after each setDataSet, because they belong to the binding and not
  // to the grid's creation.
  for (const auto& c : groupColumns) cxGrid1DBTableView1->model()->setColumnLabel(S(c.first), S(c.second));
  cxGrid2DBTableView1->setDataSet(&d, pf);
  for (const auto& c : kProductColumns) cxGrid2DBTableView1->model()->setColumnLabel(S(c.first), S(c.second));
  // The report sees the current pair under the same two names whatever the basis, so one template
  // serves all four.
  frxReport1.SetDataSet(S("IBRiepCat"), &m);
  frxReport1.SetDataSet(S("IBProdCat"), &d);
  // Captures only this and asks for Master() at each call, so the text follows the basis in use.
  auto caption = [this] {
    ds::DataSet& m = Master();
    LabelProdotti->setText(S("Prodotti della categoria: ") +
                           (m.active() && !m.isEmpty() ? m.fieldByName(S("DESCRIZIONE")).asString() : QString()));
  };
  // Without this each change of basis would add one more caption connection. It cuts all signals
  // from the masters to this window, so another such connection made elsewhere would have to be
  // made again after it.
  for (ds::SqlDataSet* x : m_masters) disconnect(x, nullptr, this, nullptr);
  connect(&m, &ds::DataSet::scrolled, this, caption);
  // The master is opened first because the detail takes its parameter from the master's row. The
  // caption is then set once by hand, so it is right even if opening sends no scrolled signal.
  m.open();
  d.open();
  caption();
}

void TRiepCatF::Valorizza(int entry) {
  // The old pair is closed before m_basis changes, because Master() and Detail() would afterwards
  // give the new one. An entry outside 0 to 3 keeps the current basis, and the same pair is read
  // again.
  Detail().close();
  Master().close();
  if (entry >= 0 && entry <= 3) m_basis = entry;
  openPair();
}

// ------------------------------------------------------------- by supplier

TRiepFornF::TRiepFornF(TDMMag& d, QWidget* parent)
    : TRiepGruppiF(d, parent), IBRiepForn(&d.IBDatabaseMagaz, &d.IBTransactionMag),
      IBProdForn(&d.IBDatabaseMagaz, &d.IBTransactionMag) {
  setObjectName(S("RiepFornF"));
  setWindowTitle(S("Riepilogo per fornitori"));
  IBRiepForn.setObjectName(S("IBRiepForn"));
  IBProdForn.setObjectName(S("IBProdForn"));
  // Here the key has the same name on both sides, so the join is
  // VALORE_PRODOTTI.ID_FORN=DITTE.ID_FORN, and the detail's :ID_FORN is filled from that field.
  IBRiepForn.setSelectSQL(masterSql(S("VALORE_PRODOTTI"), "DITTE", "RAG_SOCIALE", "ID_FORN", "ID_FORN"));
  IBProdForn.setSelectSQL(
      detailSql(S("VALORE_PRODOTTI"), S("PRODOTTI.PREZZO_MEDIO, "), false, "and PRODOTTI.ID_FORN = :ID_FORN"));
  IBProdForn.setMasterSource(&IBRiepForn);
  QList<QPair<const char*, const char*>> groupColumns{{"RAG_SOCIALE", "Fornitore"}};
  groupColumns << kGroupValues;
  cxGrid1DBTableView1 = grid("cxGrid1DBTableView1", &IBRiepForn, groupColumns);
  valueFooters(cxGrid1DBTableView1, kGroupValues);
  // Takes the eight product columns of the shared list and adds the four values with this window's
  // own captions. They again start at 8, which the footers below rely on.
  QList<QPair<const char*, const char*>> productColumns = kProductColumns.mid(0, 8);
  productColumns << QPair<const char*, const char*>{"PR_CARICHI", "Val. carichi"}
                 << QPair<const char*, const char*>{"PR_SCARICHI", "Val. scarichi"}
                 << QPair<const char*, const char*>{"PR_PERDITE", "Val. perdite"}
                 << QPair<const char*, const char*>{"PR_GIACENZE", "Val. giacenze"};
  cxGrid2DBTableView1 = grid("cxGrid2DBTableView1", &IBProdForn, productColumns);
  valueFooters(cxGrid2DBTableView1, productColumns.mid(8));
  connect(cxGrid2DBTableView1->table(), &QTableView::doubleClicked, this, [this] {
    safely([this] {
      if (!IBProdForn.active() || IBProdForn.isEmpty()) return;
      TDetCarScarProdFrm::CreateEx(dm, this, IBProdForn.fieldByName(S("ID_PROD")).asInteger());
    });
  });
  auto caption = [this] {
    LabelProdotti->setText(S("Prodotti del fornitore: ") + (IBRiepForn.active() && !IBRiepForn.isEmpty()
                                                                ? IBRiepForn.fieldByName(S("RAG_SOCIALE")).asString()
                                                                : QString()));
  };
  connect(&IBRiepForn, &ds::DataSet::scrolled, this, caption);
  auto* bottom = new QWidget(this);
  auto* bl = new QVBoxLayout(bottom);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(LabelProdotti);
  bl->addWidget(cxGrid2DBTableView1, 1);
  FillSplit(this, cxGrid1DBTableView1, bottom);
  cxGrid[0] = cxGrid1DBTableView1;
  cxGrid[1] = cxGrid2DBTableView1;
  InitGridViews(cxGrid1DBTableView1, cxGrid2DBTableView1);
  frxReport1.SetDataSet(S("IBRiepForn"), &IBRiepForn);
  frxReport1.SetDataSet(S("IBProdForn"), &IBProdForn);
  // A failure to load the templates is dropped on purpose: the lists must still open.
  try {
    CaricaReportFromTable(S("Riep_fornitori"));
  } catch (const std::exception&) {
  }
  IBRiepForn.open();
  IBProdForn.open();
  caption();
}

// The detail is closed before the members, its master among them, are destroyed.
TRiepFornF::~TRiepFornF() { IBProdForn.close(); }

// ------------------------------------------------------------- unload breakdowns

TRiepScarGruppoF::TRiepScarGruppoF(TDMMag& d, QWidget* parent, bool therapies)
    : TRiepGruppiF(d, parent), IBGruppi(&d.IBDatabaseMagaz, &d.IBTransactionMag),
      IBRiepCat(&d.IBDatabaseMagaz, &d.IBTransactionMag), IBProdCat(&d.IBDatabaseMagaz, &d.IBTransactionMag),
      m_therapies(therapies) {
  IBGruppi.setObjectName(S("IBGruppi"));
  IBRiepCat.setObjectName(S("IBRiepCat"));
  IBProdCat.setObjectName(S("IBProdCat"));
  // The computed value has a different field name in each variant. The calculated field, the grid
  // column and the footer must all use the same one.
  const char* valueField = therapies ? "VAL" : "VALORE";
  if (therapies) {
    IBGruppi.setSelectSQL(S("select * from TERAPIA"));
    // One row for each therapy and product, with the unloaded quantities added up. PREZZO_MEDIO,
    // NOME and CODICE are not summed, so SQL requires them in the GROUP BY.
    IBRiepCat.setSelectSQL(
        S("SELECT  SCARICO.TERAPIA, SCARICO.ID_PROD, PRODOTTI.NOME, SUM(SCARICO.QUANTITA) as QUANTITA,PRODOTTI.CODICE,\n"
          "PRODOTTI.PREZZO_MEDIO\n"
          "FROM  PRODOTTI, SCARICO\n"
          "WHERE  SCARICO.ID_PROD=PRODOTTI.ID_PROD and TERAPIA = :TERAPIA\n"
          "GROUP BY  SCARICO.TERAPIA, SCARICO.ID_PROD, PRODOTTI.NOME,\n"
          "PRODOTTI.CODICE,PRODOTTI.PREZZO_MEDIO;"));
    IBProdCat.setSelectSQL(S("select * from SCARICO where ID_PROD = :ID_PROD and TERAPIA = :TERAPIA"));
  } else {
    IBGruppi.setSelectSQL(S("select * from DESTINATARI where tipo = 0"));
    // :SIGLA comes from the current recipient. ID_DES and ID_PROD must stay in the select list,
    // because the movements query below takes both of its parameters from this row.
    IBRiepCat.setSelectSQL(
        S("SELECT  SCARICO.ID_DES, SCARICO.ID_PROD, PRODOTTI.NOME, SUM(SCARICO.QUANTITA) as QUANTITA,PRODOTTI.CODICE,\n"
          "PRODOTTI.PREZZO_MEDIO,PRODOTTI.ID_CAT\n"
          "FROM  PRODOTTI, SCARICO\n"
          "WHERE  SCARICO.ID_PROD=PRODOTTI.ID_PROD and ID_DES = :SIGLA\n"
          "GROUP BY  SCARICO.ID_DES, SCARICO.ID_PROD, PRODOTTI.NOME,\n"
          "PRODOTTI.CODICE,PRODOTTI.PREZZO_MEDIO,PRODOTTI.ID_CAT;"));
    IBProdCat.setSelectSQL(S("select * from SCARICO where ID_PROD = :ID_PROD and ID_DES = :ID_DES"));
  }
  // The value is not in the SQL: it is worked out for each row from the summed quantity and the
  // average price. The field is added before the query is opened. The lambda may keep the bare
  // pointer valueField, since it points to a string literal.
  IBRiepCat.addCalcField(S(valueField), ds::FieldType::Currency);
  IBRiepCat.onCalcFields = [valueField](ds::DataSet& ds) {
    ds.fieldByName(S(valueField))
        .setAsCurrency(ValoreScarico(ds.fieldByName(S("QUANTITA")).asFloat(), ds.fieldByName(S("PREZZO_MEDIO")).asCurrency()));
  };
  // Group, product and single unloads form a chain: moving in the groups changes the products, and
  // that in turn changes the movements.
  IBRiepCat.setMasterSource(&IBGruppi);
  IBProdCat.setMasterSource(&IBRiepCat);

  cxGridGruppi = grid("cxGridGruppi", &IBGruppi,
                      therapies ? QList<QPair<const char*, const char*>>{{"TERAPIA", "Terapie"}}
                                : QList<QPair<const char*, const char*>>{{"DESCRIZIONE", "Destinatario"}});
  cxGridGruppi->setMaximumWidth(260);
  if (therapies) {
    cxGrid1DBTableView1 = grid("cxGrid1DBTableView1", &IBRiepCat,
                               {{"CODICE", "Codice"},
                                {"NOME", "Nome"},
                                {"QUANTITA", "Quantità"},
                                {"PREZZO_MEDIO", "Prezzo medio"},
                                {"VAL", "Valore"}});
  } else {
    cxGrid1DBTableView1 = grid("cxGrid1DBTableView1", &IBRiepCat,
                               {{"CODICE", "Codice"},
                                {"NOME", "Nome"},
                                {"ID_CAT", "Cat."},
                                {"QUANTITA", "Tot. quantità"},
                                {"PREZZO_MEDIO", "Pr. medio"},
                                {"VALORE", "Valorizzazione"}});
    const int col = 2;  // "Cat.": the grid resolves names only while its data is open
    // LookupItems returns nothing from a closed dataset, so the list is opened first. The delegate
    // keeps its own copy of the pairs: a category added later is not seen by this window.
    if (!dm.IBCat.active()) dm.IBCat.open();
    cxGrid1DBTableView1->table()->setItemDelegateForColumn(
        col, new TLookupDelegate(LookupItems(dm.IBCat, S("SIGLA"), S("DESCRIZIONE")), this));
  }
  cxGrid1DBTableView1->setFooterSummary(S(valueField), ui::TGridView::Summary::Sum);
  QList<QPair<const char*, const char*>> unloads{{"DATA", "Data"},         {"QUANTITA", "Quantità"}, {"NOTEPRODOTTO", "Note"},
                                                 {"MATRICOLA", "Matricola"}, {"TERAPIA", "Terapia"}, {"PAZIENTE", "Paziente"},
                                                 {"ID_CAR", "Da carico"}};
  // Added at the end so that it becomes column 7 and the seven before it keep their positions; the
  // hidden column 6 and the delegate on 7 below depend on this.
  if (therapies) unloads << QPair<const char*, const char*>{"ID_DES", "Destinatario"};
  cxGrid3DBTableView1 = grid("cxGrid3DBTableView1", &IBProdCat, unloads);
  cxGrid3DBTableView1->table()->setColumnHidden(6, true);  // ID_CAR
  cxGrid3DBTableView1->setFooterSummary(S("QUANTITA"), ui::TGridView::Summary::Sum);
  if (therapies) {
    // As with the categories, the recipients must be open before their pairs are read.
    if (!dm.IBDest.active()) dm.IBDest.open();
    cxGrid3DBTableView1->table()->setItemDelegateForColumn(
        7,  // "Destinatario"
        new TLookupDelegate(LookupItems(dm.IBDest, S("SIGLA"), S("DESCRIZIONE")), this));
  }
  // The products grid is the base's second; the groups at the left are not registered.
  cxGrid2DBTableView1 = cxGrid3DBTableView1;
  LabelScarichi = boldLabel(this, "LabelScarichi");
  auto caption = [this] {
    LabelScarichi->setText(S("Scarichi prodotto: ") + (IBRiepCat.active() && !IBRiepCat.isEmpty()
                                                            ? IBRiepCat.fieldByName(S("CODICE")).asString()
                                                            : QString()));
  };
  // Both signals are needed: the product can change by a cursor move or because the list itself
  // changed, for example to an empty one, where the caption loses its code.
  connect(&IBRiepCat, &ds::DataSet::scrolled, this, caption);
  connect(&IBRiepCat, &ds::DataSet::dataSetChanged, this, caption);
  connect(cxGrid1DBTableView1->table(), &QTableView::doubleClicked, this, [this] { safely([this] { ApriProdotto(); }); });
  connect(cxGrid3DBTableView1->table(), &QTableView::doubleClicked, this, [this] { safely([this] { ApriMovimenti(); }); });

  auto* right = new QWidget(this);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(cxGrid1DBTableView1, 1);
  rl->addWidget(LabelScarichi);
  rl->addWidget(cxGrid3DBTableView1, 1);
  FillSplit(this, cxGridGruppi, right, Qt::Horizontal);
  cxGrid[0] = cxGrid1DBTableView1;
  cxGrid[1] = cxGrid3DBTableView1;
  // Registers the products and the movements, the same two grids as in cxGrid.
  InitGridViews(cxGrid1DBTableView1, cxGrid3DBTableView1);
  frxReport1.SetDataSet(S("IBGruppi"), &IBGruppi);
  frxReport1.SetDataSet(S("IBRiepCat"), &IBRiepCat);
  frxReport1.SetDataSet(S("IBProdCat"), &IBProdCat);
  try {
    CaricaReportFromTable(S(therapies ? "Riep_terapie" : "Riep_categorie"));
  } catch (const std::exception&) {
  }
  // Opened from the top of the chain down, so each query finds the row its parameters come from.
  IBGruppi.open();
  IBRiepCat.open();
  IBProdCat.open();
  caption();
}

TRiepScarGruppoF::~TRiepScarGruppoF() {
  // Closed from the bottom of the chain up, while IBGruppi still exists.
  IBProdCat.close();
  IBRiepCat.close();
}

void TRiepScarGruppoF::ApriProdotto() {
  if (!IBRiepCat.active() || IBRiepCat.isEmpty()) return;
  // The unique_ptr deletes the dialog on leaving this method, although it is given this window as
  // owner; otherwise each double click could leave one behind until the window closes.
  std::unique_ptr<TProdCaricoDlg> dlg(TProdCaricoDlg::CreateEx2(dm, this, IBRiepCat.fieldByName(S("ID_PROD")).value()));
  if (RunStockDialog(*dlg) == QDialog::Accepted) {
    // After an accepted dialog the product data may differ, so both lists are read again: the
    // detail is closed first and opened last. IBGruppi stays open, so the chosen group is kept.
    IBProdCat.close();
    IBRiepCat.close();
    IBRiepCat.open();
    IBProdCat.open();
  }
}

void TRiepScarGruppoF::ApriMovimenti() {
  // A product can be listed while its movements are closed or empty; there is then no ID_PROD to
  // read.
  if (!IBProdCat.active() || IBProdCat.isEmpty()) return;
  TDetCarScarProdFrm::CreateEx(dm, this, IBProdCat.fieldByName(S("ID_PROD")).asInteger());
}

// false chooses the recipients: the groups come from DESTINATARI and the unloads are matched by
// ID_DES. The base constructor does all the building and opens the queries before the names are
// set here.
TRiepScarDestF::TRiepScarDestF(TDMMag& d, QWidget* parent) : TRiepScarGruppoF(d, parent, false) {
  setObjectName(S("RiepScarDestF"));
  setWindowTitle(S("Scarichi per destinatari"));
}

// true chooses the therapies: the groups come from TERAPIA, the unloads are matched by that field,
// and the movements grid gains the recipient column.
TRiepScarTerF::TRiepScarTerF(TDMMag& d, QWidget* parent) : TRiepScarGruppoF(d, parent, true) {
  setObjectName(S("RiepScarTerF"));
  setWindowTitle(S("Riepilogo scarichi per terapia"));
}

}  // namespace stock
