/*
 * Shows a stock list with the open orders below it, and runs the dialog that adds a product to an
 * order. The "..." button of a list row posts pending edits, puts the products' cursor on that
 * product and opens the dialog, which finds or creates an order and starts a line in it; closing
 * the dialog posts or cancels what is still unsaved. Window and dialog share the datasets of
 * TDMMag, so the cursor positions and edit states of IBProd, IBOrd and IBDettOrd carry information
 * between methods. Orders must be open and posted before their lines, and the products' cursor
 * must be placed before a line is added.
 */
#include "SottoScortaF.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "GridView.h"
#include "OrdCompilF.h"
#include "Ordini.h"
#include "ProdotFrame.h"
#include "Prompter.h"
#include "PropertyGrid.h"
#include "StockDataModules.h"
#include "StockNavigator.h"

namespace stock {

namespace {
// Decodes literals as UTF-8, which the accented labels and the euro sign below depend on.
const QString S(const char* s) { return QString::fromUtf8(s); }

// A column that always shows a button; a click on it calls back with the row.
class TButtonDelegate : public QStyledItemDelegate {
public:
  TButtonDelegate(std::function<void(int)> onClick, QObject* parent)
      : QStyledItemDelegate(parent), m_click(std::move(onClick)) {}
  // The cell's value is ignored: the button is drawn from the cell's rectangle alone, one pixel in
  // on each side, so the field behind the column can stay empty.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QStyleOptionButton b;
    b.rect = option.rect.adjusted(1, 1, -1, -1);
    b.text = S("...");
    b.state = QStyle::State_Enabled;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &b, p);
  }
  // No editor, since the table's edit triggers (double click, any key) would otherwise open one
  // over the button.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
  bool editorEvent(QEvent* e, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex& index) override {
    // Acts on the release of the left button and returns true, so the view does not handle that
    // release further. Other events return false and leave the view's normal handling, such as
    // selecting the row, in place.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
      m_click(index.row());
      return true;
    }
    return false;
  }

private:
  std::function<void(int)> m_click;
};

// The order of cols fixes the column numbers; the constructor below addresses columns by number
// for delegates and hiding, so inserting or moving an entry means revising those numbers too.
ui::TGridView* grid(QWidget* parent, const char* name, ds::DataSet& d, const QList<QPair<const char*, const char*>>& cols) {
  auto* g = new ui::TGridView(parent);
  g->setObjectName(S(name));
  QStringList names;
  for (const auto& c : cols) names << S(c.first);
  g->setDataSet(&d, names);
  for (const auto& c : cols) g->model()->setColumnLabel(S(c.first), S(c.second));
  return g;
}

// A key column shown by its text, not edited.
class TLookupShowDelegate : public TLookupDelegate {
public:
  using TLookupDelegate::TLookupDelegate;
  // Keeps the column read-only even where the table's triggers allow editing.
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

// Zero counts as no key, like null: 0 and an empty variant give false, 12 gives true. Text that is
// not a number converts to 0 and gives false as well.
bool hasKey(const QVariant& v) { return v.isValid() && !v.isNull() && v.toLongLong() != 0; }
}  // namespace

// ---------------------------------------------------------------- TOrdineProdottoDlg

TOrdineProdottoDlg::TOrdineProdottoDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("OrdineProdottoDlg"));
  setWindowTitle(S("Prodotti in ordine"));
  if (!dm.IBProd.active()) dm.IBProd.open();
  if (!dm.IBOrd.active()) dm.IBOrd.open();
  // Without orders the lines stay closed here; AggiungiRiga opens them once an order exists.
  if (!dm.IBDettOrd.active() && !dm.IBOrd.isEmpty()) dm.IBDettOrd.open();

  auto* groupOrd = new QWidget(this);
  auto* go = new QVBoxLayout(groupOrd);
  go->setContentsMargins(0, 0, 0, 0);
  auto* titleOrd = new QLabel(S("Dati dell'ordine in fase di compilazione"), groupOrd);
  go->addWidget(titleOrd);
  OrdFrm = new TOrdFrm(dm, groupOrd);
  ui::PropertyGrid* og = OrdFrm->cxDBVerticalGrid1;
  og->setRowVisible(og->rowNameOf(S("STATO")), false);
  og->setCaption(og->rowNameOf(S("IMPORTO_PREVISTO")), S("Importo Prev"));
  go->addWidget(OrdFrm, 1);
  // Orders' insert: the unsaved line goes first; the new order then gets the product.
  if (QToolButton* ins = OrdFrm->DBNavigator1->button(TStockNavigator::Insert)) {
    // Qt emits pressed before clicked, so the unsaved line is gone before a click on the button
    // takes effect. The line is discarded, not saved.
    connect(ins, &QToolButton::pressed, this, [this] {
      if (dm.IBDettOrd.isEditing()) dm.IBDettOrd.cancel();
    });
  }
  // A line is added only if the insert left the order out of edit state and there is an order to
  // hold it. The product is the one under IBProd's cursor at that moment.
  connect(OrdFrm->DBNavigator1, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert && !dm.IBOrd.isEditing() && !dm.IBOrd.isEmpty()) AggiungiRiga();
  });

  auto* groupProd = new QWidget(this);
  auto* gp = new QVBoxLayout(groupProd);
  gp->setContentsMargins(0, 0, 0, 0);
  gp->addWidget(new QLabel(S("Dati del prodotto in ordine"), groupProd));
  cxDBVerticalGrid2 = new ui::PropertyGrid(&dm.IBDettOrd, groupProd, S("cxDBVerticalGrid2"));
  using K = ui::PropertyEditor;
  ui::PropertyGrid* g = cxDBVerticalGrid2;
  {
    ui::PropertyRowOptions o;
    o.name = S("RowCodice");
    // This row and the next are both bound to ID_PROD, one showing the code and the other the
    // name, so a choice in either changes the same key.
    o.items = LookupItems(dm.IBProd, S("ID_PROD"), S("CODICE"));
    o.ellipsis = true;
    g->addRow(S("ID_PROD"), S("Codice"), K::PickList, o);
    if (QWidget* b = g->button(S("RowCodice"))) b->setToolTip(S("Schede prodotti"));
    // The options are reset before each row; otherwise the items and the ellipsis of the code row
    // would carry over to the following ones.
    o = {};
    o.name = S("RowNome");
    o.items = LookupItems(dm.IBProd, S("ID_PROD"), S("NOME"));
    g->addRow(S("ID_PROD"), S("Nome"), K::PickList, o);
    o = {};
    o.name = S("RowQ");
    o.decimals = 2;
    g->addRow(S("Q"), S("Quantità"), K::Number, o);
    o = {};
    o.name = S("RowPrezzo");
    g->addRow(S("PREZZOUNITARIO"), S("Prezzo Unitario"), K::Currency, o);
    o = {};
    o.name = S("RowNote");
    g->addRow(S("NOTE"), S("Note"), K::Text, o);
  }
  // Only the code row has an ellipsis, so the row name passed by the signal is not needed.
  connect(g, &ui::PropertyGrid::ellipsisClicked, this, [this](const QString&) { ProdottoClick(); });
  LabelUM = new QLabel(groupProd);
  LabelUM->setObjectName(S("LabelUM"));
  LabelPrezzoTot = new QLabel(S("Prezzo totale:"), groupProd);
  LabelPrezzoTot->setObjectName(S("LabelPrezzoTot"));
  using N = TStockNavigator;
  NavRighe = new TStockNavigator(&dm.IBDettOrd,
                                 {{N::Insert, S("Aggiungi un prodotto all'ordine")},
                                  {N::Delete, S("Elimina")},
                                  {N::Post, S("Salva")},
                                  {N::Cancel, S("Annulla")},
                                  {N::Prior, S("Precedente")},
                                  {N::Next, S("Successivo")}},
                                 groupProd);
  NavRighe->setObjectName(S("NavRighe"));
  gp->addWidget(NavRighe);
  gp->addWidget(g, 1);
  gp->addWidget(LabelUM);
  gp->addWidget(LabelPrezzoTot);

  const ui::OkCancelButtons okCancel = ui::MakeOkCancel(this);
  BtnOK = okCancel.ok;
  BtnCancel = okCancel.cancel;
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  QHBoxLayout* buttons = ui::OkCancelRow(okCancel);
  auto* lay = new QVBoxLayout(this);
  auto* groups = new QHBoxLayout;
  groups->addWidget(groupOrd, 1);
  groups->addWidget(groupProd, 1);
  lay->addLayout(groups, 1);
  lay->addLayout(buttons);

  // Total and unit are computed labels, not bound fields, so they have to be refreshed on the
  // lines' row, cursor, data and state changes. The orders' signals are needed too, because
  // UpdateTotale also enables the supplier button according to whether an order exists.
  for (auto sig : {&ds::DataSet::rowChanged, &ds::DataSet::scrolled})
    connect(&dm.IBDettOrd, sig, this, &TOrdineProdottoDlg::UpdateTotale);
  connect(&dm.IBDettOrd, &ds::DataSet::dataSetChanged, this, &TOrdineProdottoDlg::UpdateTotale);
  connect(&dm.IBDettOrd, &ds::DataSet::stateChanged, this, &TOrdineProdottoDlg::UpdateTotale);
  connect(&dm.IBOrd, &ds::DataSet::dataSetChanged, this, &TOrdineProdottoDlg::UpdateTotale);
  connect(&dm.IBOrd, &ds::DataSet::scrolled, this, &TOrdineProdottoDlg::UpdateTotale);
  UpdateTotale();
}

QWidget* TOrdineProdottoDlg::Editor(const QString& rowName) const { return cxDBVerticalGrid2->editor(rowName); }

// The caller owns the dialog; both callers below hold it in a unique_ptr. An idProd without a key
// makes prepare return at once, so the dialog opens on the current order with no line added.
TOrdineProdottoDlg* TOrdineProdottoDlg::CreateEx(TDMMag& dm, QWidget* owner, const QVariant& idProd) {
  auto* dlg = new TOrdineProdottoDlg(dm, owner);
  dlg->prepare(idProd);
  return dlg;
}

void TOrdineProdottoDlg::nuovoOrdine() {
  dm.IBOrd.append();  // numbered by the orders' rules; a refusal throws
}

// Chooses the order that receives the product, then starts the line. The supplier decides first,
// the agent only when there is no supplier, and with neither the current order is used. A product
// that IBProd does not contain changes nothing.
void TOrdineProdottoDlg::prepare(const QVariant& idProd) {
  if (!hasKey(idProd)) return;
  try {
    if (!dm.IBProd.locate(S("ID_PROD"), idProd)) return;
    const QVariant forn = dm.IBProd.fieldByName(S("ID_FORN")).value();
    const QVariant rapp = dm.IBProd.fieldByName(S("ID_RAPP")).value();
    // Reuses the first order located with this key, else appends one, sets the key and posts it.
    // With ID_FORN 12, an order for supplier 12 becomes the current one; if there is none, a new
    // order with 12 is stored before the line is added.
    const auto orderOf = [this](const char* key, const QVariant& id) {
      if (dm.IBOrd.locate(S(key), id)) return true;
      nuovoOrdine();
      dm.IBOrd.fieldByName(S(key)).setValue(id);
      return PostPending(dm.IBOrd);
    };
    bool ok = true;
    if (hasKey(forn))
      ok = orderOf("ID_FORN", forn);
    else if (hasKey(rapp))
      ok = orderOf("ID_RAPP", rapp);
    else if (dm.IBOrd.isEmpty()) {
      // Reached only for a product with neither supplier nor agent while no order exists; the line
      // needs an order to belong to.
      nuovoOrdine();
      ok = PostPending(dm.IBOrd);
    }
    if (ok) AggiungiRiga();
  } catch (const std::exception& e) {
    // A failure can leave a half-made order in insert state, which would stay pending in the
    // shared dataset. An order being edited, not inserted, is left alone.
    if (dm.IBOrd.state() == ds::State::Insert) dm.IBOrd.cancel();
    ui::error(QString::fromUtf8(e.what()));
  }
  UpdateTotale();
}

// Starts a line from IBProd's current record, so the caller must have placed that cursor. The line
// stays in insert state with QUANT_UACQ and PREZZO_UACQ as proposals the user can change; done()
// posts or cancels it.
void TOrdineProdottoDlg::AggiungiRiga() {
  if (dm.IBOrd.isEmpty() || dm.IBProd.isEmpty()) return;
  try {
    if (!dm.IBDettOrd.active()) dm.IBDettOrd.open();
    ds::SqlDataSet& r = dm.IBDettOrd;
    r.append();
    r.fieldByName(S("ID_PROD")).setValue(dm.IBProd.fieldByName(S("ID_PROD")).value());
    r.fieldByName(S("Q")).setValue(dm.IBProd.fieldByName(S("QUANT_UACQ")).value());
    r.fieldByName(S("PREZZOUNITARIO")).setValue(dm.IBProd.fieldByName(S("PREZZO_UACQ")).value());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  UpdateTotale();
}

void TOrdineProdottoDlg::UpdateTotale() {
  // The supplier's button works on the current order, so it is disabled when there is none. The
  // grid may also return no button, hence the test.
  if (QWidget* b = OrdFrm->cxDBVerticalGrid1->button(OrdFrm->cxDBVerticalGrid1->rowNameOf(S("ID_FORN"))))
    b->setEnabled(dm.IBOrd.active() && !dm.IBOrd.isEmpty());
  ds::SqlDataSet& r = dm.IBDettOrd;
  // Record number 0 means no current line: the labels go back to their empty form instead of
  // showing the previous line's figures.
  if (!r.active() || r.recNo() == 0) {
    LabelPrezzoTot->setText(S("Prezzo totale:"));
    LabelUM->clear();
    return;
  }
  // Rounded to four decimals first, then shown with two: 3 at 1.23456 gives 3.70368, kept as
  // 3.7037 and shown as 3,70.
  const double tot = std::round(r.fieldByName(S("Q")).asFloat() * r.fieldByName(S("PREZZOUNITARIO")).asFloat() * 10000.0) / 10000.0;
  LabelPrezzoTot->setText(S("Prezzo Totale: ") + QLocale(QLocale::Italian).toCurrencyString(tot, S("€"), 2));
  const int id = r.fieldByName(S("ID_PROD")).asInteger();
  QString um;
  if (id > 0 && dm.IBProd.active()) {
    // The unit without moving the products' cursor.
    const int n = dm.IBProd.fetchedCount();
    ds::Field* idf = dm.IBProd.findField(S("ID_PROD"));
    ds::Field* umf = dm.IBProd.findField(S("UM"));
    for (int i = 0; idf && umf && i < n; ++i)
      if (dm.IBProd.valueAt(i, idf->index()).toInt() == id) {
        um = dm.IBProd.valueAt(i, umf->index()).toString();
        break;
      }
  }
  LabelUM->setText(um);
}

// Replaces the product of the current line with one chosen in the products' dialog. IBProd's
// cursor carries the choice both ways: it is set to the line's product before the dialog and read
// back after it is accepted.
void TOrdineProdottoDlg::ProdottoClick() {
  ds::SqlDataSet& r = dm.IBDettOrd;
  const int current = r.active() && r.recNo() > 0 ? r.fieldByName(S("ID_PROD")).asInteger() : 0;
  if (current > 0) dm.IBProd.locate(S("ID_PROD"), current);
  std::unique_ptr<TProdCaricoDlg> dlg(TProdCaricoDlg::CreateEx1(dm, this, false));
  if (RunStockDialog(*dlg) != QDialog::Accepted || dm.IBProd.isEmpty() || !r.active()) return;
  const int chosen = dm.IBProd.fieldByName(S("ID_PROD")).asInteger();
  // Choosing the same product again must not overwrite the quantity and price already typed in the
  // line.
  if (chosen == current) return;
  try {
    // Only a line at rest has to be put into edit; one already being inserted or edited keeps its
    // state and takes the new values directly.
    if (r.state() == ds::State::Browse) {
      if (r.isEmpty()) return;
      r.edit();
    }
    r.fieldByName(S("ID_PROD")).setAsInteger(chosen);
    r.fieldByName(S("Q")).setValue(dm.IBProd.fieldByName(S("QUANT_UACQ")).value());
    r.fieldByName(S("PREZZOUNITARIO")).setValue(dm.IBProd.fieldByName(S("PREZZO_UACQ")).value());
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  UpdateTotale();
}

// accept() and reject() both end here, so returning without calling QDialog::done keeps the dialog
// open. That is how a refused post leaves the user's data on screen to be corrected.
void TOrdineProdottoDlg::done(int r) {
  ds::SqlDataSet& righe = dm.IBDettOrd;
  if (r == QDialog::Accepted) {
    // Values still being typed in an editor reach the datasets only through these calls, so they
    // come before the posts.
    cxDBVerticalGrid2->commitPending();
    OrdFrm->cxDBVerticalGrid1->commitPending();
    // The order is posted before its line, because the line takes its ID_ORD from the order just
    // below.
    if (!PostPending(dm.IBOrd)) return;
    if (righe.isEditing()) {
      try {
        righe.fieldByName(S("ID_ORD")).setValue(dm.IBOrd.fieldByName(S("ID_ORD")).value());
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
        return;
      }
      if (!PostPending(righe)) return;  // told (a missing quantity); the dialog stays
    }
  } else {
    // Line first, then order, the reverse of saving. Only unsaved changes are undone: an order
    // that prepare has already posted remains after Cancel.
    if (righe.isEditing()) righe.cancel();
    if (dm.IBOrd.isEditing()) dm.IBOrd.cancel();
  }
  QDialog::done(r);
}

// ---------------------------------------------------------------- TSottoScortaF

TSottoScortaF::TSottoScortaF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(S("SottoScortaF"));
  setWindowTitle(S("Materiali sotto scorta"));
  // A member that also has a Qt parent: members are destroyed before the QObject base deletes its
  // children, so by then it has removed itself from the parent and is not deleted twice.
  IBSottoScorta.setParent(this);
  IBSottoScorta.setName(S("IBSottoScorta"));
  SetupSottoScorta(dm, IBSottoScorta);
  frxReport = &frxReport1;
  // The report reads kbmMemProd, the same table that PrepareReport has filled, not the list's
  // dataset.
  frxReport1.SetDataSet(S("kbmMemProd"), &kbmMemProd);
  frxDBDS1 = &kbmMemProd;

  cxGrid1DBTableView1 = grid(this, "cxGrid1DBTableView1", IBSottoScorta,
                             {{"CODICE", "Codice"},
                              {"NOME", "Nome"},
                              {"DESCRIZIONE", "Descrizione"},
                              {"UM", "Unità"},
                              {"ID_CAT", "Cat. merc."},
                              {"QGIACENZA", "Giacenza"},
                              {"SOTTOSCORTA", "Scorta min."},
                              {"ID_FORN", "Fornitore"},
                              {"NOTE", "Note"},
                              {"ID_RAPP", "Rappres."},
                              {"PREZZO_UACQ", "Pr.ult.ac."},
                              {"DATA_UACQ", "Data ult."},
                              {"QCARICO", "Carichi"},
                              {"QSCARICO", "Scarichi"},
                              {"QPERDITA", "Perdita"},
                              {"QUANT_UACQ", "Q.ult.ac."},
                              {"VALORIZZAZIONE", "Valorizzazione"},
                              {"RESERVED", ""}});
  QTableView* t1 = cxGrid1DBTableView1->table();
  t1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  // Columns 7 and 9, ID_FORN and ID_RAPP, are left out so that supplier and agent can be changed
  // in the list. The loop stops before 17, the button. Column 4 gets its own delegate after the
  // loop, which replaces the read-only one, so the order matters.
  auto* ro = new TReadOnlyDelegate(this);
  for (int c = 0; c < 17; ++c)
    if (c != 7 && c != 9) t1->setItemDelegateForColumn(c, ro);
  // The category by its description, shown only.
  t1->setItemDelegateForColumn(4, new TLookupShowDelegate(LookupItems(dm.IBCat, S("SIGLA"), S("DESCRIZIONE")), this));
  t1->setItemDelegateForColumn(7, new TLookupDelegate(LookupItems(dm.IBDitte, S("ID_FORN"), S("RAG_SOCIALE")), this));
  t1->setItemDelegateForColumn(17, new TButtonDelegate([this](int row) { OrdinaProdotto(row); }, this));
  // By position these are DESCRIZIONE, UM, NOTE, QPERDITA and VALORIZZAZIONE; they stay in the
  // grid but start hidden.
  for (int c : {2, 3, 8, 14, 16}) t1->setColumnHidden(c, true);
  t1->horizontalHeader()->resizeSection(17, 28);

  auto* lower = new QWidget(this);
  auto* ll = new QVBoxLayout(lower);
  ll->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new QLabel(S("Elenco ordini in fase di compilazione"), lower));
  BtnNuovoOrdine = StockButton(lower, "Nuovo ordine", "BtnNuovoOrdine");
  connect(BtnNuovoOrdine, &QPushButton::clicked, this, &TSottoScortaF::NuovoOrdine);
  bar->addWidget(BtnNuovoOrdine);
  bar->addStretch();
  ll->addLayout(bar);
  cxGrid2DBTableView1 = grid(lower, "cxGrid2DBTableView1", dm.IBOrd,
                             {{"NOME", "Rif. Ordine"},
                              {"DATA", "Data"},
                              {"NUMERO", "Num"},
                              {"ID_OP", "Op."},
                              {"ID_FORN", "Fornit."},
                              {"ID_RAPP", "Rappres."},
                              {"NOTE", "Note"},
                              {"IMPORTO_PREVISTO", "Importo"}});
  QTableView* t2 = cxGrid2DBTableView1->table();
  // Orders and lines are not edited in place here; a double click is connected to MostraOrdine
  // instead, which opens the dialog.
  t2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The operators come from another data module, which may be absent or have its dataset closed;
  // the column then shows the plain key.
  if (TDMClt* c = DMClt(); c && c->IBDSOperatori.active())
    t2->setItemDelegateForColumn(3, new TLookupDelegate(LookupItems(c->IBDSOperatori, S("SIGLA"), S("DESCRIZIONE")), this));
  t2->setItemDelegateForColumn(4, new TLookupDelegate(LookupItems(dm.IBDitte, S("ID_FORN"), S("RAG_SOCIALE")), this));
  t2->setItemDelegateForColumn(5, new TLookupDelegate(LookupItems(dm.IBRapp, S("ID_RAPP"), S("RAG_SOCIALE")), this));
  for (int c : {3, 6, 7}) t2->setColumnHidden(c, true);
  cxGrid3DBTableView1 = grid(lower, "cxGrid3DBTableView1", dm.IBDettOrd,
                             {{"ID_PROD", "Prodotto"}, {"Q", "Q"}, {"PREZZOUNITARIO", "Pr Unit"}, {"PREZZO", "Pr"}, {"NOTE", "Note"}});
  QTableView* t3 = cxGrid3DBTableView1->table();
  t3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Provisional items: IBProd may still be closed at this point, so the list is filled again after
  // the datasets are opened below.
  t3->setItemDelegateForColumn(0, new TLookupDelegate(LookupItems(dm.IBProd.active() ? dm.IBProd : IBSottoScorta, S("ID_PROD"),
                                                                  S("NOMECOMPLETO")),
                                                      this));
  cxGrid3DBTableView1->setFooterSummary(S("PREZZO"), ui::TGridView::Summary::SumTwoDecimals);
  cxGrid3DBTableView1->setFooterSummary(S("ID_PROD"), ui::TGridView::Summary::Count);
  auto* lowerSplit = new QSplitter(lower);
  lowerSplit->addWidget(cxGrid2DBTableView1);
  lowerSplit->addWidget(cxGrid3DBTableView1);
  ll->addWidget(lowerSplit, 1);
  for (ui::TGridView* g : {cxGrid2DBTableView1, cxGrid3DBTableView1})
    connect(g->table(), &QAbstractItemView::doubleClicked, this, &TSottoScortaF::MostraOrdine);

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(cxGrid1DBTableView1);
  split->addWidget(lower);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split, 1);

  cxGrid[0] = cxGrid1DBTableView1;
  cxGrid[1] = cxGrid2DBTableView1;
  cxGrid[2] = cxGrid3DBTableView1;
  InitGridViews(cxGrid1DBTableView1, cxGrid2DBTableView1, cxGrid3DBTableView1);

  try {
    if (!dm.IBProd.active()) dm.IBProd.open();
    // IBOrd is shared, so it may still be open with another screen's query; it is closed before
    // its text changes.
    dm.IBOrd.close();
    // The state filter's line is there whatever the last screen left.
    dm.IBOrd.setSelectSQL(S("select * from ORDINI\nwhere stato = :Stato"));
    // The parameter belongs to the text just set, so the order is text, value, open. The lines
    // open after their orders.
    dm.IBOrd.setParam(S("Stato"), 0);
    dm.IBOrd.open();
    dm.IBDettOrd.open();
    IBSottoScorta.open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // IBProd has been opened by now, so the product names replace the provisional items. This also
  // runs after a failed opening, whose error has already been shown.
  if (auto* d = qobject_cast<TLookupDelegate*>(t3->itemDelegateForColumn(0)))
    d->setItems(LookupItems(dm.IBProd, S("ID_PROD"), S("NOMECOMPLETO")));
  try {
    CaricaReportFromTable(S("SottoScorta"));
  } catch (const std::exception&) {
    // Errors of the template list are ignored.
  }
  CreaTabellaStampa(IBSottoScorta, kbmMemProd, 3, dm);
}

TSottoScortaF::~TSottoScortaF() {
  // The loading thread works from this window's grid and print table, so it has to end before the
  // datasets are closed. The lines, orders and products belong to the data module and outlive the
  // window; they are closed here, lines before orders, so that they don't stay open behind it.
  StopAndWait();
  dm.IBDettOrd.close();
  dm.IBOrd.close();
  dm.IBProd.close();
  IBSottoScorta.close();
}

// Hands the list's grid and the report's table to a loading thread, which the destructor waits
// for.
void TSottoScortaF::PrepareReport() { StartLoadThread(cxGrid1DBTableView1, &kbmMemProd); }

void TSottoScortaF::OrdinaProdotto(int row) {
  // Rows count from 0 and records from 1: a click on row 4 selects record 5 below. Rows outside
  // the fetched range are ignored.
  if (!IBSottoScorta.active() || row < 0 || row >= IBSottoScorta.fetchedCount()) return;
  // A supplier or agent just changed in the list has to be stored before the cursor moves and
  // before the products are compared with it. If the post is refused, no dialog opens.
  if (!PostPending(IBSottoScorta)) return;
  IBSottoScorta.setRecNo(row + 1);
  const int id = IBSottoScorta.fieldByName(S("ID_PROD")).asInteger();
  try {
    // The products' row as stored: the supplier or agent may just have changed here.
    if (!dm.IBProd.locate(S("ID_PROD"), id) ||
        dm.IBProd.fieldByName(S("ID_FORN")).value() != IBSottoScorta.fieldByName(S("ID_FORN")).value() ||
        dm.IBProd.fieldByName(S("ID_RAPP")).value() != IBSottoScorta.fieldByName(S("ID_RAPP")).value()) {
      // The dialog takes supplier and agent from IBProd, not from this list, so an outdated copy
      // would pick the wrong order. The refresh runs only when the product is not found or one of
      // the keys differs, and the product is located again because the cursor may have moved.
      dm.IBProd.refresh();
      dm.IBProd.locate(S("ID_PROD"), id);
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return;
  }
  std::unique_ptr<TOrdineProdottoDlg> dlg(TOrdineProdottoDlg::CreateEx(dm, this, id));
  RunStockDialog(*dlg);
}

// Opens the dialog on the current order; the empty variant makes prepare skip both the choice of
// an order and the new line.
void TSottoScortaF::MostraOrdine() {
  if (!dm.IBOrd.active() || dm.IBOrd.isEmpty()) return;
  std::unique_ptr<TOrdineProdottoDlg> dlg(TOrdineProdottoDlg::CreateEx(dm, this, QVariant()));
  RunStockDialog(*dlg);
}

// Unlike the dialog, this creates a new order even if one exists for the same supplier, and posts
// it at once. It copies both supplier and agent from the current list row; with an empty list the
// order is posted without them.
void TSottoScortaF::NuovoOrdine() {
  if (!PostPending(IBSottoScorta)) return;
  // Holds back the attached views while the order is built. The matching enableControls is at the
  // end, which is why exceptions are caught in between and not passed on.
  dm.IBOrd.disableControls();
  try {
    dm.IBOrd.append();
    if (IBSottoScorta.active() && !IBSottoScorta.isEmpty()) {
      // The product's supplier and agent as the list shows them (stored at each change).
      dm.IBProd.locate(S("ID_PROD"), IBSottoScorta.fieldByName(S("ID_PROD")).value());
      dm.IBOrd.fieldByName(S("ID_FORN")).setValue(IBSottoScorta.fieldByName(S("ID_FORN")).value());
      dm.IBOrd.fieldByName(S("ID_RAPP")).setValue(IBSottoScorta.fieldByName(S("ID_RAPP")).value());
    }
    // A ds::Abort raised here is swallowed without a message, while other exceptions are shown to
    // the user.
    dm.IBOrd.post();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // After a successful post the state is no longer Insert and nothing happens; after any failure
  // this removes the unfinished order before the views are enabled again.
  if (dm.IBOrd.state() == ds::State::Insert) dm.IBOrd.cancel();
  dm.IBOrd.enableControls();
}

}  // namespace stock
