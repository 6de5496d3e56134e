/*
 * Lists the stock's products, filters them by a typed text and shows one product's loads, unloads
 * and losses with their reports. The plain list reads PRODOTTI into its own data set and passes a
 * choice on by moving the shared dm.IBProd to the same ID_PROD, so callers read the result there.
 * The search list derives from it and puts a search bar on top, which turns the typed text into a
 * filter on the grid. The movements window keeps a query and a grid per kind, and ShowKind
 * switches grid and report data together. CreateEx runs that window in a modal dialog and borrows
 * the main window's report actions, so it must register itself as the current stock window first
 * and put the previous one back at the end.
 */
#include "VisProdotti.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QSignalBlocker>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "Folders.h"
#include "FormSaver.h"
#include "GridView.h"
#include "MagazMain.h"
#include "Prompter.h"
#include "StockNavigator.h"
#include "reports/ReportStore.h"
#include "StockDataModules.h"
#include "UserRegistry.h"

namespace stock {

// The index of the search column is kept under this key between one opening and the next.
const char* const MagazzinoKey = "\\Software\\Quor Software\\Lumetra\\Magazzino";

// ---------------------------------------------------------------- search

TRicercaProdotto::TRicercaProdotto(ui::TGridView* grid, const QString& label, const QStringList& items, QWidget* parent)
    : QWidget(parent), m_grid(grid) {
  setObjectName(QStringLiteral("Ricerca"));
  auto* l = new QLabel(label, this);
  ComboSearch = new QComboBox(this);
  ComboSearch->setObjectName(QStringLiteral("ComboSearch"));
  ComboSearch->addItems(items);
  EditSearch = new QLineEdit(this);
  EditSearch->setObjectName(QStringLiteral("EditSearch"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(l);
  lay->addWidget(ComboSearch);
  lay->addWidget(EditSearch, 1);
  // The activated signal comes from the user's choice alone, so the setCurrentIndex inside
  // SetSearchItem does not call back here.
  connect(ComboSearch, &QComboBox::activated, this, [this](int i) { SetSearchItem(i); });
  connect(EditSearch, &QLineEdit::textChanged, this, &TRicercaProdotto::ApplyText);
}

// The order is a contract: the position in this list is the index of the combo's entry and also
// the number stored in the registry. The labels given to the constructor must follow the same
// order, and a reordering would change the meaning of a stored choice.
const QStringList& TRicercaProdotto::SearchFields() {
  static const QStringList f{QStringLiteral("CODICE"), QStringLiteral("NOME"), QStringLiteral("EAN"),
                             QStringLiteral("CODICE_FORN")};
  return f;
}

// A combo without a current entry gives -1, which is raised to 0 and so searches by CODICE.
QString TRicercaProdotto::SearchField() const { return SearchFields().value(qMax(0, ComboSearch->currentIndex())); }

// Makes a column the one searched: entry 2, for example, selects EAN, unhides its column and puts
// the current cell in it on the same row. An entry out of range, such as an old stored 7, falls
// back to 0.
void TRicercaProdotto::SetSearchItem(int item) {
  if (item < 0 || item >= SearchFields().size()) item = 0;
  ComboSearch->setCurrentIndex(item);
  const int col = m_grid->columnOfField(SearchField());
  if (col >= 0) {
    m_grid->table()->setColumnHidden(col, false);
    // Without a current cell the row is -1, and the first row is taken instead.
    const QModelIndex at = m_grid->table()->currentIndex();
    m_grid->table()->setCurrentIndex(m_grid->table()->model()->index(qMax(0, at.row()), col));
  }
  // The filter in force was built on the former field, so the text already typed has to be applied
  // again to the new one.
  if (!EditSearch->text().isEmpty()) ApplyText(EditSearch->text());
  m_grid->table()->setFocus();
}

// Runs at every change of the text. "asp" becomes the pattern "%asp%", which finds the text
// anywhere in the field; an empty text removes the filter instead of searching for "%%". The
// single condition passed on is the whole filter of the bar.
void TRicercaProdotto::ApplyText(const QString& text) {
  if (text.isEmpty()) {
    m_grid->clearFilter();
    return;
  }
  ds::FilterCondition c;
  c.field = SearchField();
  c.op = ds::FilterOp::LikePattern;
  c.value = QStringLiteral("%") + text + QStringLiteral("%");  // typed wildcards kept
  m_grid->setFilterConditions({c});
}

// With no stored value the combo stays on its first entry. A stored one goes through
// SetSearchItem, which corrects the range and needs the grid's columns to be there already.
void TRicercaProdotto::RestoreSearchItem() {
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(QString::fromLatin1(MagazzinoKey)) && r.ValueExists(QStringLiteral("Search Item")))
    SetSearchItem(r.ReadInteger(QStringLiteral("Search Item")));
}

void TRicercaProdotto::StoreSearchItem() const {
  settings::UserRegistry r;
  // The key is created when missing, so the first closing of the window can already store the
  // choice.
  if (r.OpenKey(QString::fromLatin1(MagazzinoKey), true)) r.WriteInteger(QStringLiteral("Search Item"), ComboSearch->currentIndex());
}

// ---------------------------------------------------------------- plain list

TVisProdCorrentiFrm::TVisProdCorrentiFrm(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(QStringLiteral("VisProdCorrentiFrm"));
  setWindowTitle(QStringLiteral("Prodotti"));
  setWindowFlag(Qt::Tool);
  IBDataSet1.setDatabase(&dm.IBDatabaseMagaz);
  IBDataSet1.setTransaction(&dm.IBTransactionMag);
  IBDataSet1.setSelectSQL(QStringLiteral("select * from PRODOTTI"));
  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  PanelOK = new QWidget(this);
  PanelOK->setObjectName(QStringLiteral("PanelOK"));
  BtnOK = new QPushButton(QStringLiteral("&OK"), PanelOK);
  BtnOK->setObjectName(QStringLiteral("BtnOK"));
  BtnCancel = new QPushButton(QStringLiteral("&Cancel"), PanelOK);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  auto* pl = new QHBoxLayout(PanelOK);
  pl->addStretch();
  pl->addWidget(BtnOK);
  pl->addWidget(BtnCancel);
  // The panel decides how the list behaves: while it is hidden, a double click only moves
  // dm.IBProd and the window stays open; once it is shown, a double click also closes the window
  // as OK does.
  PanelOK->hide();
  // The choice comes before accept, so that dm.IBProd already stands on the product when the
  // caller gets control back.
  connect(BtnOK, &QPushButton::clicked, this, [this] {
    Choose();
    accept();
  });
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cxGrid1DBTableView1->table(), &QTableView::doubleClicked, this, [this] {
    Choose();
    if (!PanelOK->isHidden()) accept();
  });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(cxGrid1DBTableView1, 1);
  lay->addWidget(PanelOK);
  if (objectName() == QLatin1String("VisProdCorrentiFrm")) {
    build({{"CODICE", "Codice"}, {"EAN", "EAN"}, {"NOME", "Nome"}, {"DESCRIZIONE", "Descrizione"}, {"UM", "UM"},
           {"NOTE", "Note"}, {"QGIACENZA", "Giacenza"}});
    ui::RestoreFormPlacement(this, objectName());
  }
}

// The search list renames itself in its constructor and saves its own placement, so the test keeps
// it from overwriting the plain list's placement when this destructor runs for it.
TVisProdCorrentiFrm::~TVisProdCorrentiFrm() {
  if (objectName() == QLatin1String("VisProdCorrentiFrm")) ui::SaveFormPlacement(this, objectName());
}

// Opens the query and binds the grid to the given fields, in the given order. A failed opening is
// reported and the grid is still set up, so the window appears without stopping the caller. The
// labels come after setDataSet because they are set by field name on the model bound there.
void TVisProdCorrentiFrm::build(const QList<QPair<QString, QString>>& columns) {
  try {
    IBDataSet1.open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  QStringList names;
  for (const auto& c : columns) names << c.first;
  cxGrid1DBTableView1->setDataSet(&IBDataSet1, names);
  for (const auto& c : columns) cxGrid1DBTableView1->model()->setColumnLabel(c.first, c.second);
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  resize(640, 480);
}

// Returns the ID_PROD of the grid's current row, or -1 when there is no current row, the query is
// closed or the field is absent. The row number must pass through datasetRow, because with a
// filter the third row shown may be a much later row of the data set.
int TVisProdCorrentiFrm::CurrentId() const {
  const QModelIndex i = cxGrid1DBTableView1->table()->currentIndex();
  if (!i.isValid() || !IBDataSet1.active()) return -1;
  const int row = cxGrid1DBTableView1->datasetRow(i.row());
  const ds::Field* f = IBDataSet1.findField(QStringLiteral("ID_PROD"));
  return row < 0 || !f ? -1 : const_cast<ds::SqlDataSet&>(IBDataSet1).valueAt(row, f->index()).toInt();
}

// Moves the shared product data set to the row chosen here. Without a current row it leaves that
// data set where it was, neither opened nor moved.
void TVisProdCorrentiFrm::Choose() {
  const int id = CurrentId();
  if (id < 0) return;
  if (!dm.IBProd.active()) dm.IBProd.open();
  dm.IBProd.locate(QStringLiteral("ID_PROD"), id);
}

// Reads the products again, to show changes made elsewhere, and returns to the given product. If
// the product is no longer found, no grid row is chosen. Errors from the opening are not caught
// here and reach the caller.
void TVisProdCorrentiFrm::Reload(int idProd) {
  IBDataSet1.close();
  IBDataSet1.open();
  if (IBDataSet1.locate(QStringLiteral("ID_PROD"), idProd)) {
    // The model takes its rows in portions; they are all fetched first, or a product far down the
    // list would have no grid row to find below.
    ds::DataSetModel* m = cxGrid1DBTableView1->model();
    while (m->canFetchMore({})) m->fetchMore({});
    // recNo counts from 1 and datasetRow from 0: record 5 is looked for as row 4. The loop goes
    // over the rows shown, so a product hidden by the filter is not selected.
    for (int r = 0; r < cxGrid1DBTableView1->visibleRowCount(); ++r)
      if (cxGrid1DBTableView1->datasetRow(r) == IBDataSet1.recNo() - 1)
        cxGrid1DBTableView1->table()->setCurrentIndex(cxGrid1DBTableView1->table()->model()->index(r, 0));
  }
}

// ---------------------------------------------------------------- search list

TVisProdCorrentiExFrm::TVisProdCorrentiExFrm(TDMMag& d, QWidget* parent) : TVisProdCorrentiFrm(d, parent) {
  setObjectName(QStringLiteral("VisProdCorrentiExFrm"));
  setWindowTitle(QStringLiteral("Ricerca Prodotto"));
  build({{"CODICE", "Codice"}, {"NOME", "Nome"}, {"EAN", "EAN"}, {"CODICE_FORN", "Cod Pr forn Ab"},
         {"DESCRIZIONE", "Descrizione"}, {"ID_FORN", "Fornitore"}, {"ID_RAPP", "Rappresentante"},
         {"QGIACENZA", "Giacenza"}});
  Ricerca = new TRicercaProdotto(cxGrid1DBTableView1, QStringLiteral("Ricerca per"),
                                 {QStringLiteral("Codice"), QStringLiteral("Nome"), QStringLiteral("Ean"),
                                  QStringLiteral("Cod Prod Forn Ab.")},
                                 this);
  // The cast relies on the base constructor having installed a QVBoxLayout; position 0 puts the
  // bar above the grid.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, Ricerca);
  // Comes after build, since restoring the choice looks up the column in the grid and moves the
  // current cell to it.
  Ricerca->RestoreSearchItem();
  ui::RestoreFormPlacement(this, QStringLiteral("Magazzino.") + objectName());
}

TVisProdCorrentiExFrm::~TVisProdCorrentiExFrm() {
  // The bar is a child widget, which Qt deletes only in the QWidget destructor, so it can still be
  // read here.
  Ricerca->StoreSearchItem();
  ui::SaveFormPlacement(this, QStringLiteral("Magazzino.") + objectName());
}

// ---------------------------------------------------------------- movements

namespace {
const char* const kMovGroup = "Movimenti_Prodotto";
// This order, loads, unloads, losses, is the kind number used throughout the window: the queries,
// the views, the column lists and the combo entries must all keep it.
const char* const kKinds[3] = {"Carico", "Scarico", "Perdite"};

// The operator's description in the configuration database's operators.
QString operatorName(const QString& code) {
  // Falls back to the code itself when the configuration module is absent, its operators are not
  // open or no row matches, so the column still shows something. All rows are fetched first
  // because the search goes by row number over the fetched ones.
  TDMClt* clt = DMClt();
  if (!clt || code.isEmpty() || !clt->IBDSOperatori.active()) return code;
  ds::DataSet& ops = clt->IBDSOperatori;
  ops.fetchAll();
  const ds::Field* k = ops.findField(QStringLiteral("SIGLA"));
  const ds::Field* t = ops.findField(QStringLiteral("DESCRIZIONE"));
  for (int i = 0; k && t && i < ops.fetchedCount(); ++i)
    if (ops.valueAt(i, k->index()).toString() == code) return ops.valueAt(i, t->index()).toString();
  return code;
}
}  // namespace

// Prepares the three queries on the same product and their calculated fields, then the grids, then
// the report. The queries stay closed until ShowKind needs them, so opening the window reads just
// the loads.
TDetCarScarProdFrm::TDetCarScarProdFrm(TDMMag& d, int idProd, QWidget* parent) : TMagaFrm(parent), dm(d), IdProd(idProd) {
  setObjectName(QStringLiteral("DetCarScarProdFrm"));
  setWindowTitle(QStringLiteral("Movimentazioni per prodotto"));
  ds::SqlDataSet* queries[3] = {&IBCarichi, &IBScarichi, &IBPerdite};
  const char* tables[3] = {"CARICO", "SCARICO", "PERDITE"};
  for (int i = 0; i < 3; ++i) {
    ds::SqlDataSet& q = *queries[i];
    q.setName(QString::fromLatin1(tables[i]));
    q.setDatabase(&dm.IBDatabaseMagaz);
    q.setTransaction(&dm.IBTransactionMag);
    // The table name comes from the fixed list above, since SQL takes no parameter in that place;
    // the product is passed as a parameter.
    q.setSelectSQL(QStringLiteral("select * from %1 where ID_PROD = :ID_PROD").arg(QString::fromLatin1(tables[i])));
    q.setParam(QStringLiteral("ID_PROD"), idProd);
    q.addCalcField(QStringLiteral("OPERATORE"), ds::FieldType::String, 50);
    q.onCalcFields = [](ds::DataSet& ds) {
      if (ds::Field* op = ds.findField(QStringLiteral("ID_OP")))
        ds.fieldByName(QStringLiteral("OPERATORE")).setAsString(operatorName(op->asString()));
    };
  }
  // The destinations' descriptions of the unloads.
  IBScarichi.addCalcField(QStringLiteral("DESTINATARIO"), ds::FieldType::String, 50);
  // A data set has one calculation handler, so the one set in the loop is copied and called from
  // the new one; without that call OPERATORE would stay unfilled for the unloads. The loads do the
  // same below.
  auto opCalc = IBScarichi.onCalcFields;
  IBScarichi.onCalcFields = [this, opCalc](ds::DataSet& ds) {
    opCalc(ds);
    const QString key = ds.fieldByName(QStringLiteral("ID_DES")).asString();
    // The code stays as the text when the destinations are closed or do not contain it.
    QString text = key;
    ds::DataSet& list = dm.IBDest;
    if (list.active()) {
      list.fetchAll();
      const ds::Field* k = list.findField(QStringLiteral("SIGLA"));
      const ds::Field* t = list.findField(QStringLiteral("DESCRIZIONE"));
      for (int i = 0; k && t && i < list.fetchedCount(); ++i)
        if (list.valueAt(i, k->index()).toString() == key) text = list.valueAt(i, t->index()).toString();
    }
    ds.fieldByName(QStringLiteral("DESTINATARIO")).setAsString(text);
  };
  IBCarichi.addCalcField(QStringLiteral("FORNITORE"), ds::FieldType::String, 60);
  auto opCalcC = IBCarichi.onCalcFields;
  IBCarichi.onCalcFields = [this, opCalcC](ds::DataSet& ds) {
    opCalcC(ds);
    const QVariant key = ds.fieldByName(QStringLiteral("ID_FORN")).value();
    // Unlike the destination, a supplier that is not found leaves the text empty. The null test
    // matters because a null key converts to 0 and could match a row whose own key reads as 0.
    QString text;
    ds::DataSet& list = dm.IBDitte;
    if (list.active() && !key.isNull()) {
      list.fetchAll();
      const ds::Field* k = list.findField(QStringLiteral("ID_FORN"));
      const ds::Field* t = list.findField(QStringLiteral("RAG_SOCIALE"));
      for (int i = 0; k && t && i < list.fetchedCount(); ++i)
        if (list.valueAt(i, k->index()).toInt() == key.toInt()) text = list.valueAt(i, t->index()).toString();
    }
    ds.fieldByName(QStringLiteral("FORNITORE")).setAsString(text);
  };

  const QList<QList<QPair<QString, QString>>> columns = {
      {{"DATA", "Data"}, {"QUANTITA", "Q."}, {"PREZZO", "Prezzo un."}, {"NOTEPRODOTTO", "Note"}, {"MATRICOLA", "Matricola"},
       {"SCADENZA", "Scadenza"}, {"FORNITORE", "Fornitore"}, {"DATA_FATT", "Data ft"}, {"NUM_FAT", "Nun ft"},
       {"OPERATORE", "Op."}},
      {{"DATA", "Data"}, {"QUANTITA", "Q."}, {"NOTEPRODOTTO", "Note"}, {"DESTINATARIO", "Destinatario"},
       {"MATRICOLA", "Matricola"}, {"OPERATORE", "Op."}},
      {{"DATA", "Data"}, {"QUANTITA", "Q."}, {"NOTEPRODOTTO", "Note"}, {"MATRICOLA", "Matricola"}, {"OPERATORE", "Op"}},
  };
  const char* viewNames[3] = {"cxGrid1DBTableView1", "cxGrid1DBTableView2", "cxGrid1DBTableView3"};
  auto* lay = new QVBoxLayout(this);
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBarMov"));
  lay->addWidget(ToolBar);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Movimentazioni di"), this));
  ComboMov = new QComboBox(this);
  ComboMov->setObjectName(QStringLiteral("ComboMov"));
  for (const char* k : kKinds) ComboMov->addItem(QString::fromLatin1(k));
  top->addWidget(ComboMov);
  top->addStretch();
  lay->addLayout(top);
  for (int i = 0; i < 3; ++i) {
    auto* v = new ui::TGridView(this);
    v->setObjectName(QString::fromLatin1(viewNames[i]));
    QStringList names;
    for (const auto& c : columns[i]) names << c.first;
    v->setDataSet(queries[i], names);
    for (const auto& c : columns[i]) v->model()->setColumnLabel(c.first, c.second);
    // The footer counts the movements under the date and adds up their quantities.
    v->setFooterSummary(QStringLiteral("DATA"), ui::TGridView::Summary::Count);
    v->setFooterSummary(QStringLiteral("QUANTITA"), ui::TGridView::Summary::Sum);
    v->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->hide();
    lay->addWidget(v, 1);
    Views[size_t(i)] = v;
  }
  // Only the loads' layout is kept.
  cxGrid[0] = Views[0];
  InitGridViews(Views[0]);
  // The other two grids get the menu but are not registered in cxGrid.
  for (int i = 1; i < 3; ++i) InstallGridMenu(Views[size_t(i)]);
  // Connected only now: adding the first entry to the combo changes its index from -1 to 0, and an
  // earlier connection would have called ShowKind before the views existed.
  connect(ComboMov, &QComboBox::currentIndexChanged, this, &TDetCarScarProdFrm::ShowKind);

  frxReport = &frxReport1;
  // Cross tables are filled just before printing from the kind shown at that moment, through
  // frxDBDS1, which ShowKind keeps up to date.
  frxReport1.OnBeforePrint = [this](rpt::ReportObject& o) {
    if (o.kind == rpt::ObjectKind::CrossTab && frxDBDS1 && frxDBDS1->active())
      o.cells = std::make_shared<const rpt::CrossCells>(CrossTabCells(*frxDBDS1));
  };
  // The combo is already on 0 and sends no signal for it, so the first kind has to be shown by a
  // direct call.
  ShowKind(0);
  LoadTemplates();
}

TDetCarScarProdFrm::~TDetCarScarProdFrm() = default;

int TDetCarScarProdFrm::Kind() const { return qMax(0, ComboMov->currentIndex()); }
ui::TGridView* TDetCarScarProdFrm::CurrentView() const { return Views[size_t(Kind())]; }

// The single place where a kind is changed: combo, query, visible grid and report data set move
// together. Called with a kind other than the combo's, it sets the combo, whose signal calls it
// again with the same kind; that inner call finds the index equal and goes no deeper. If the query
// fails to open, the error is shown and its grid still comes up.
void TDetCarScarProdFrm::ShowKind(int kind) {
  if (kind < 0 || kind > 2) return;
  if (ComboMov->currentIndex() != kind) ComboMov->setCurrentIndex(kind);
  ds::SqlDataSet* q[3] = {&IBCarichi, &IBScarichi, &IBPerdite};
  try {
    if (!q[kind]->active()) q[kind]->open();  // once opened it stays open
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  for (int i = 0; i < 3; ++i) Views[size_t(i)]->setVisible(i == kind);
  frxReport1.SetDataSet(QStringLiteral("frxDBMovProdotti"), q[kind]);
  frxDBDS1 = q[kind];
}

// Ties the report to the kind shown and sets its title; for kind 1 NomeElenco becomes
// "Movimentazioni Scarico". The text is passed quoted so that it is taken as a string value.
void TDetCarScarProdFrm::PrepareReport() {
  ShowKind(Kind());
  frxReport1.SetVariable(QStringLiteral("NomeElenco"),
                         rpt::Report::QuotedString(QStringLiteral("Movimentazioni ") + QString::fromLatin1(kKinds[Kind()])));
}

// Turns the data set into a table of texts. Fields whose names begin with I, in either case, are
// left out: this drops ID_PROD, ID_OP and ID_FORN, while FORNITORE and OPERATORE stay. Headings
// and cells both follow the same list of field numbers, which keeps them aligned. A closed data
// set gives an empty table.
rpt::CrossCells TDetCarScarProdFrm::CrossTabCells(ds::DataSet& d) {
  rpt::CrossCells cells;
  if (!d.active()) return cells;
  std::vector<int> fields;
  for (int f = 0; f < d.fieldCount(); ++f)
    if (!d.field(f).fieldName().startsWith(QLatin1Char('I'), Qt::CaseInsensitive)) {
      fields.push_back(f);
      cells.columns << d.field(f).displayLabel();
    }
  // Read through the cursor (calculated fields included), then back on its row.
  const int at = d.recNo();
  // The bound grid would otherwise follow the cursor through all the rows; the controls are
  // enabled again only after the old row is back.
  d.disableControls();
  for (d.first(); !d.eof(); d.next()) {
    QStringList row;
    for (int f : fields) row << d.field(f).displayText();
    cells.rows.push_back(row);
  }
  if (at > 0) d.setRecNo(at);
  d.enableControls();
  return cells;
}

// Selects this window's report group and fills the report menu from it. The store is closed after
// the change of group and again after an import, so that the names are read anew.
void TDetCarScarProdFrm::LoadTemplates() {
  CurrentReportGroup() = QString::fromLatin1(kMovGroup);
  try {
    reports::TReportStore& store = StockTemplates();
    store.DataSet().close();
    // When the group has no templates, the one delivered in the program folder is imported into
    // it; from then on the stored copy is found and the file is not read. A missing file or a
    // failed import gives a message and leaves the window usable without reports.
    if (store.Names().isEmpty()) {
      const QString file = QDir(settings::programFolder())
                               .filePath(QStringLiteral("report/magazzino/Movimenti_Prodotto/Movimenti_Prodotto.fr3"));
      if (!QFileInfo::exists(file) || !TDMMagReports::AddReportFromFile(file, QString::fromLatin1(kMovGroup))) {
        ui::showMessage(QStringLiteral("Report di stampa non trovato"));
        return;
      }
      store.DataSet().close();
    }
    CaricaReportFromTable(QString::fromLatin1(kMovGroup));
  } catch (const std::exception&) {
    // the window opens without reports
  }
}

// The base export works on cxGrid[0], so the visible grid takes that place for the call. The
// loads' grid must return to it, as it is the one whose layout is kept.
void TDetCarScarProdFrm::ExportReport() {
  cxGrid[0] = CurrentView();
  TMagaFrm::ExportReport();
  cxGrid[0] = Views[0];
}

void TDetCarScarProdFrm::CreateEx(TDMMag& dm, QWidget* owner, int idProd) {
  // Remembered so that the main window's commands return to the window that was current before
  // this dialog.
  TMagaFrm* previous = CurrentStockWindow();
  QDialog box(owner ? owner->window() : nullptr);
  box.setObjectName(QStringLiteral("MovimentazioniDlg"));
  box.setWindowTitle(QStringLiteral("Movimentazioni per prodotto"));
  auto* frm = new TDetCarScarProdFrm(dm, idProd, &box);
  auto* lay = new QVBoxLayout(&box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(frm);
  // Its toolbar: the main window's report commands, acting on it while it is open.
  // Plain buttons and a list of the templates that never takes the focus (with it,
  // closing the window left the main window's menus unable to open).
  QComboBox* combo = nullptr;  // lives with the dialog, as the lambdas below
  // Rebuilds the list from the report menu, entry i standing for action i. The menu's tag counts
  // from 1: tag 3 selects entry 2, and tag 0 gives -1, no selection. The combo is captured by
  // reference because it is created further down.
  const std::function<void()> fillCombo = [&combo] {
      if (!combo || !ReportMenu()) return;
      const QSignalBlocker block(combo);
      combo->clear();
      for (QAction* a : ReportMenu()->actions()) combo->addItem(a->text());
      combo->setCurrentIndex(ReportMenuTag() - 1);
  };
  // With an owner outside the main window there are no actions to borrow, and the toolbar stays
  // empty.
  if (auto* main = qobject_cast<TMagazMain*>(owner ? owner->window() : nullptr)) {
    // Adds a button that triggers the main window's action, which must be enabled because Qt
    // ignores trigger on a disabled one. The list is filled again after each command, since it may
    // have added, removed or renamed a template.
    const auto command = [&](QAction* a, const QString& text) {
      if (!a) return;
      // On for this window; the main window sets them again for its screen after.
      a->setEnabled(true);
      a->setVisible(true);
      QAction* t = frm->ToolBar->addAction(text.isEmpty() ? a->text() : text);
      t->setObjectName(a->objectName() + QStringLiteral("Mov"));
      t->setToolTip(a->toolTip());
      connect(t, &QAction::triggered, a, [a, &fillCombo] {
        a->trigger();
        fillCombo();
      });
    };
    command(main->ActionPreview, QString());
    command(main->ActionPrint, QString());
    command(main->ActionExport, QString());
    frm->ToolBar->addSeparator();
    combo = new QComboBox(frm->ToolBar);
    combo->setObjectName(QStringLiteral("ComboReport"));
    combo->setMinimumWidth(180);
    combo->setFocusPolicy(Qt::NoFocus);  // the grid keeps the focus
    frm->ToolBar->addWidget(combo);
    fillCombo();
    // The menu is asked for again at each choice and the index checked against it, because its
    // actions may have been replaced since the list was filled.
    connect(combo, &QComboBox::activated, main, [main](int i) {
      if (QMenu* m = ReportMenu(); m && i >= 0 && i < m->actions().size()) main->TBXComboReportLChange(m->actions().at(i));
    });
    frm->ToolBar->addSeparator();
    // "Personalizzazione report"
    command(main->ActionDesign, QString());
    command(main->ActionReportNuovo, QString());
    command(main->ActionReportDel, QStringLiteral("Elimina report"));
    command(main->ActionReportRename, QString());
    command(main->ActionReportExportFile, QString());
    command(main->ActionReportImport, QString());
  }
  SetCurrentStockWindow(frm);
  ui::RestoreFormPlacement(&box, QStringLiteral("Magazzino.DetCarScarProdFrm"));
  // A width under 400 is taken as unusable and replaced by the default size: 399 opens at 1000 by
  // 560, while 400 is kept.
  if (box.size().width() < 400) box.resize(1000, 560);
  RunStockDialog(box);
  ui::SaveFormPlacement(&box, QStringLiteral("Magazzino.DetCarScarProdFrm"));
  // Both calls need frm alive; it is a child of box and is destroyed with it when this function
  // returns.
  frm->StopAndWait();
  frm->SaveState();
  SetCurrentStockWindow(previous);
}

}  // namespace stock
