/*
 * Builds the load, unload and loss screens of the stock program, each around an entry frame, a
 * view of the current product and a grid over the dataset that the frame edits. A constructor
 * opens the dataset through the frame's ApriDb before it builds the grid, because the grid lists
 * calculated product columns that are added there. Scrolling a grid moves the shared dm.IBProd to
 * the row's product. The destructors call StopAndWait before the frame closes its dataset, since
 * PrepareReport starts work on it. The load screen can also be lent to a modal dialog, once an
 * order's lines have been loaded.
 */
#include "MovimentiF.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "Distinte.h"
#include "GridView.h"
#include "MagazMain.h"
#include "Movimenti.h"
#include "MovimentiDlg.h"
#include "MovimentiFrame.h"
#include "ProdotFrame.h"
#include "Prompter.h"
#include "StockDataModules.h"
#include "StockNavigator.h"

namespace stock {

namespace {
// Literals are read as UTF-8 whatever the locale, so accented captions such as "Quantità" come out
// right.
const QString S(const char* s) { return QString::fromUtf8(s); }

// Each pair is a field name and its caption. The order of the pairs is the column order, counted
// from 0, and the lookup delegates in the constructors address columns by that number, so
// inserting a pair shifts them.
ui::TGridView* movementGrid(QWidget* parent, ds::DataSet& data, const QList<QPair<const char*, const char*>>& columns) {
  auto* g = new ui::TGridView(parent);
  g->setObjectName(S("cxGrid1DBTableView1"));
  QStringList names;
  for (const auto& c : columns) names << S(c.first);
  g->setDataSet(&data, names);
  for (const auto& c : columns) g->model()->setColumnLabel(S(c.first), S(c.second));
  g->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  return g;
}

// Stacks a bold caption over body; the stretch of 1 gives body the spare height. Adding body to
// the layout also makes it a child of the returned widget.
QWidget* titled(QWidget* parent, const char* caption, QWidget* body) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  auto* t = new QLabel(S(caption), w);
  QFont f = t->font();
  f.setBold(true);
  t->setFont(f);
  l->addWidget(t);
  l->addWidget(body, 1);
  return w;
}

// Called while a screen is being constructed, so an exception let through here would stop the
// screen from opening.
void loadTemplates(TMagaFrm* f, const char* group) {
  try {
    f->CaricaReportFromTable(S(group));
  } catch (const std::exception&) {
    // A template list that cannot be read leaves the screen without templates.
  }
}

// The products dataset follows the movement's product while browsing.
void followProduct(QObject* owner, TDMMag& dm, ds::DataSet& data, const bool* enabled) {
  // The owner is the connection's context: data belongs to the data module and outlives the
  // screen, and the connection ends with the screen. The flag is read through its pointer at every
  // scroll, so it must live as long as the connection. Outside Browse nothing moves here; during
  // an insert the entry frame's ID_PROD handler positions dm.IBProd itself.
  QObject::connect(&data, &ds::DataSet::scrolled, owner, [&dm, &data, enabled] {
    if (!*enabled || data.state() != ds::State::Browse || data.isEmpty()) return;
    const int id = data.fieldByName(S("ID_PROD")).asInteger();
    if (id > 0 && dm.IBProd.active()) dm.IBProd.locate(S("ID_PROD"), id);
  });
}
}  // namespace

std::function<int(QDialog&)> TCarichiF::RunOrderWindow = [](QDialog& d) { return d.exec(); };

// --- loads

TCarichiF::TCarichiF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(S("CarichiF"));
  setWindowTitle(S("Carichi"));
  CarichiFrame = new TCarichiFrame(dm, this);
  // Must precede the grid below: ApriDb adds CODICE_PROD and NOME_PROD to dm.IBCarico, and both
  // are among the grid's columns.
  CarichiFrame->ApriDb();
  ProdotFrameView = new TProdotFrameView(dm, this);
  // The inherited pointers are aimed at this screen's own report and print table. Both are
  // members, so they last as long as the screen does.
  frxReport = &frxReport1;
  frxReport1.SetDataSet(S("kbmMemCar"), &kbmMemCar);
  frxDBDS1 = &kbmMemCar;
  cxGrid1DBTableView1 = movementGrid(this, dm.IBCarico,
                                     {{"CODICE_PROD", "Codice"},
                                      {"NOME_PROD", "Nome"},
                                      {"DATA", "Data"},
                                      {"QUANTITA", "Quantità"},
                                      {"PREZZO", "Prezzo"},
                                      {"NOTEPRODOTTO", "Note"},
                                      {"MATRICOLA", "Matricola"},
                                      {"ID_FORN", "Fornitore"},
                                      {"NUM_FAT", "Numero ft"},
                                      {"DATA_FATT", "Data ft."},
                                      {"ID_RAPP", "Rappresentante"},
                                      {"ID_OP", "Op."},
                                      {"SEDE_STOCC", "Sede Stoc"},
                                      {"STUDI_SETT", "St Sett"}});
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* t = cxGrid1DBTableView1->table();
  // Columns count from 0 in the list above: CODICE_PROD is 0, ID_FORN is 7, ID_RAPP 10, ID_OP 11,
  // SEDE_STOCC 12 and STUDI_SETT 13. The delegates show the description in place of the stored
  // key.
  t->setItemDelegateForColumn(7, new TLookupDelegate(LookupItems(dm.IBDitte, S("ID_FORN"), S("RAG_SOCIALE")), this));
  t->setItemDelegateForColumn(10, new TLookupDelegate(LookupItems(dm.IBRapp, S("ID_RAPP"), S("RAG_SOCIALE")), this));
  // The operators come from another data module, which may be absent or have its list closed. The
  // column then has no delegate and shows the stored ID_OP.
  if (TDMClt* c = DMClt(); c && c->IBDSOperatori.active())
    t->setItemDelegateForColumn(11, new TLookupDelegate(LookupItems(c->IBDSOperatori, S("SIGLA"), S("DESCRIZIONE")), this));
  t->setItemDelegateForColumn(12, new TLookupDelegate(LookupItems(dm.IBSediStoc, S("SIGLA"), S("DESCRIZIONE")), this));
  t->setItemDelegateForColumn(13, new TLookupDelegate(LookupItems(dm.IBStudiSett, S("SIGLA"), S("DESCRIZIONE")), this));
  // The flag is a member here, not a static as in the other two screens, because CaricaDaOrdine
  // and the destructor switch it off.
  followProduct(this, dm, dm.IBCarico, &m_follow);
  loadTemplates(this, "Elenco_Carichi");
  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);
  // The third argument tells the print tables apart: 0 for loads, 1 for unloads and 2 for losses
  // in the three constructors. The call comes after ApriDb, when the source has its calculated
  // columns.
  CreaTabellaStampa(dm.IBCarico, kbmMemCar, 0, dm);

  LabelOrdine = new QLabel(this);
  LabelOrdine->setObjectName(S("LabelOrdine"));
  LabelOrdine->hide();
  PanelEsci = new QWidget(this);
  PanelEsci->setObjectName(S("PanelEsci"));
  auto* esci = new QPushButton(S("Esci"), PanelEsci);
  esci->setObjectName(S("BtnEsci"));
  auto* pe = new QHBoxLayout(PanelEsci);
  pe->addStretch();
  pe->addWidget(esci);
  PanelEsci->hide();
  connect(esci, &QPushButton::clicked, this, [this] {
    // The parent is the order dialog while CaricaDaOrdine has the screen inside it, and accept
    // then ends that modal run. With a parent that is not a dialog the cast gives null and the
    // click does nothing.
    if (auto* dlg = qobject_cast<QDialog*>(parentWidget())) dlg->accept();
  });

  auto* top = new QSplitter(this);
  top->addWidget(CarichiFrame);
  top->addWidget(ProdotFrameView);
  auto* bottom = new QWidget(this);
  auto* bl = new QVBoxLayout(bottom);
  bl->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QHBoxLayout;
  caption->addWidget(new QLabel(S("Dati di carico inseriti nella sessione corrente"), bottom));
  caption->addWidget(LabelOrdine);
  caption->addStretch();
  bl->addLayout(caption);
  bl->addWidget(cxGrid1DBTableView1, 1);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(top);
  split->addWidget(bottom);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split, 1);
  lay->addWidget(PanelEsci);
}

// StopAndWait comes first, so that nothing started by PrepareReport still works on the dataset
// when it closes. The flag goes off next, because cancelling and closing may scroll the dataset
// and would otherwise move dm.IBProd.
TCarichiF::~TCarichiF() {
  StopAndWait();
  m_follow = false;
  CarichiFrame->CloseDb();
}

void TCarichiF::PrepareReport() { StartLoadThread(cxGrid1DBTableView1, &kbmMemCar); }

// Loads the order's lines first and then shows this very screen inside a temporary dialog, so the
// user sees the new rows. The window opens even when loading failed, and the way it is closed does
// not affect the returned count.
int TCarichiF::CaricaDaOrdine(const QDate& Data, const QString& num) {
  LabelOrdine->setText(dm.IBOrd.active() && !dm.IBOrd.isEmpty() ? dm.IBOrd.fieldByName(S("NOME")).asString() : QString());
  LabelOrdine->show();
  PanelEsci->show();
  // Off before loading, so that the scrolls caused by the new rows do not move dm.IBProd while
  // CaricaRigheOrdine works.
  m_follow = false;
  int loaded = 0;
  try {
    loaded = CaricaRigheOrdine(dm, Data, num);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    // Keeps a failure apart from 0, which means that no line was loaded.
    loaded = -1;
  }
  if (dm.IBDettOrd.active()) dm.IBDettOrd.first();
  // Remembered because the screen moves into the dialog below and has to go back to where it was,
  // which may be no parent at all.
  QWidget* oldParent = parentWidget();
  // The host window's owner is the window this screen sits in; a screen made
  // without a parent (the state dialog's loading) is a window of its own, and
  // making it the parent of the dialog that is about to become its parent would
  // close a loop of parents (Qt then walks it without end).
  QWidget* owner = oldParent ? oldParent->window() : QApplication::activeModalWidget();
  // With owner null the dialog simply has no parent. For example, if this parentless screen is
  // itself the active modal widget, owner equals this and is dropped.
  if (owner == this || (owner && isAncestorOf(owner))) owner = nullptr;
  QDialog dlg(owner);
  dlg.setWindowTitle(windowTitle());
  dlg.setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
  auto* l = new QVBoxLayout(&dlg);
  // Changing the parent hides a widget in Qt, hence the explicit show() after it has been put in
  // the layout.
  setParent(&dlg);
  l->addWidget(this);
  show();
  RunOrderWindow(dlg);
  hide();
  // The dialog lives on the stack and would delete its children when it goes out of scope, this
  // screen among them. Moving the screen back must therefore happen before the function returns.
  setParent(oldParent);
  return loaded;
}

// --- unloads

TScarichiF::TScarichiF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(S("ScarichiF"));
  setWindowTitle(S("Scarichi"));
  frxReport = &frxReport1;
  frxReport1.SetDataSet(S("kbmMemScar"), &kbmMemScar);
  frxDBDS1 = &kbmMemScar;
  ScarichiFrame = new TScarichiFrame(dm, this);
  // Opens dm.IBScarico with its calculated columns and also dm.IBDest, whose entries fill the
  // recipient box and the grid delegate further down.
  ScarichiFrame->ApriDb();
  // The kit list is opened before its detail lines, and either one is left alone if it is already
  // open. The destructor closes them in the opposite order.
  for (ds::SqlDataSet* s : {&dm.IBDist, &dm.IBDettDist})
    if (!s->active()) s->open();
  ProdotFrameView = new TProdotFrameView(dm, this);

  auto* metodo = new QGroupBox(S("Metodo di scarico"), this);
  RadioSingolo = new QRadioButton(S("Scarico per singolo prodotto"), metodo);
  RadioSingolo->setObjectName(S("RadioSingolo"));
  RadioDistinta = new QRadioButton(S("Scarico da distinta prodotti"), metodo);
  RadioDistinta->setObjectName(S("RadioDistinta"));
  RadioSingolo->setChecked(true);
  auto* ml = new QHBoxLayout(metodo);
  ml->addWidget(RadioSingolo);
  ml->addWidget(RadioDistinta);
  ml->addStretch();
  // The two buttons exclude each other, so listening to one is enough: switching it on gives page
  // 1, switching it off gives page 0. SetMetodo uses Pages, which is created further down, so
  // nothing may toggle the button before then.
  connect(RadioDistinta, &QRadioButton::toggled, this, [this](bool on) { SetMetodo(on); });

  // The kit panel.
  auto* kit = new QWidget(this);
  GridDistinte = movementGrid(kit, dm.IBDist, {{"DESCRIZIONE", "Nome distinta"}});
  // movementGrid gives every grid the same object name, so the two kit grids get their own
  // afterwards.
  GridDistinte->setObjectName(S("GridDistinte"));
  GridDistinte->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridDettDistinta = movementGrid(kit, dm.IBDettDist, {{"ID_PROD", "Prodotti della distinta"}, {"QUANTITA", "Quantità"}});
  GridDettDistinta->setObjectName(S("GridDettDistinta"));
  // Unlike the kit list, the detail lines are edited in place; column 0 holds ID_PROD and is shown
  // as the product's name.
  GridDettDistinta->table()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  GridDettDistinta->table()->setItemDelegateForColumn(
      0, new TLookupDelegate(LookupItems(dm.IBProd, S("ID_PROD"), S("NOME")), this));
  NavDettDistinta = new TStockNavigator(&dm.IBDettDist,
                                        {{TStockNavigator::Insert, S("Inserisci")},
                                         {TStockNavigator::Delete, S("Elimina")},
                                         {TStockNavigator::Post, S("Salva")},
                                         {TStockNavigator::Cancel, S("Annulla")}},
                                        kit);
  NavDettDistinta->setObjectName(S("NavDettDistinta"));
  ComboDestinatario = new QComboBox(kit);
  ComboDestinatario->setObjectName(S("ComboDestinatario"));
  FillLookupCombo(ComboDestinatario, dm.IBDest, S("SIGLA"), S("DESCRIZIONE"));
  // CurrentDestination returns a reference to a value shared outside this screen. If it is not in
  // the list, findData gives -1 and the box starts with nothing selected.
  ComboDestinatario->setCurrentIndex(ComboDestinatario->findData(CurrentDestination()));
  // activated fires when the user picks an entry, not when the index is set by code, so the
  // selection made above does not write back to the shared value.
  connect(ComboDestinatario, &QComboBox::activated, this,
          [this] { CurrentDestination() = ComboDestinatario->currentData().toString(); });
  BtnScarica = new QPushButton(S("S&carica"), kit);
  BtnScarica->setObjectName(S("BtnScarica"));
  BtnGestioneDistinte = new QPushButton(S("Gestione Distinte"), kit);
  BtnGestioneDistinte->setObjectName(S("BtnGestioneDistinte"));
  for (QPushButton* b : {BtnScarica, BtnGestioneDistinte}) b->setToolTip(S("Effettua lo scarico della\r\ndistinta selezionata"));
  connect(BtnScarica, &QPushButton::clicked, this, &TScarichiF::ScaricaDistinta);
  connect(BtnGestioneDistinte, &QPushButton::clicked, this, &TScarichiF::GestioneDistinte);
  auto* kl = new QHBoxLayout(kit);
  kl->addWidget(GridDistinte, 1);
  auto* kr = new QVBoxLayout;
  kr->addWidget(GridDettDistinta, 1);
  kr->addWidget(NavDettDistinta);
  auto* dest = new QHBoxLayout;
  dest->addWidget(new QLabel(S("Destinatario"), kit));
  dest->addWidget(ComboDestinatario, 1);
  dest->addWidget(BtnScarica);
  dest->addWidget(BtnGestioneDistinte);
  kr->addLayout(dest);
  kl->addLayout(kr, 2);

  auto* single = new QSplitter(this);
  single->addWidget(ScarichiFrame);
  single->addWidget(ProdotFrameView);
  Pages = new QStackedWidget(this);
  // The order of these two calls fixes the page numbers that SetMetodo relies on: 0 for single
  // products, 1 for the kit.
  Pages->addWidget(single);
  Pages->addWidget(kit);

  cxGrid1DBTableView1 = movementGrid(this, dm.IBScarico,
                                     {{"ID_SCARICO", "N. scarico"},
                                      {"ID_OP", "Op."},
                                      {"CODICE_PROD", "Codice"},
                                      {"NOME_PROD", "Nome"},
                                      {"DATA", "Data"},
                                      {"QUANTITA", "Quantità"},
                                      {"NOTEPRODOTTO", "Note"},
                                      {"ID_DES", "Destinatario"},
                                      {"MATRICOLA", "Matricola"},
                                      {"TERAPIA", "Terapia"},
                                      {"TIPO_SCAR", "Tipo scarico"},
                                      {"PAZIENTE", "Paziente"},
                                      {"ID_CAR", "Da carico"}});
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->table()->setItemDelegateForColumn(
      7, new TLookupDelegate(LookupItems(dm.IBDest, S("SIGLA"), S("DESCRIZIONE")), this));
  // followProduct keeps the address and reads it at each later scroll, after this constructor has
  // returned. A static outlives the call; a plain local would not.
  static bool follow = true;
  followProduct(this, dm, dm.IBScarico, &follow);
  loadTemplates(this, "Elenco_Scarichi");
  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);
  CreaTabellaStampa(dm.IBScarico, kbmMemScar, 1, dm);

  auto* bottom = titled(this, "Dati di scarico inseriti nella sessione corrente", cxGrid1DBTableView1);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(Pages);
  split->addWidget(bottom);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(metodo);
  lay->addWidget(split, 1);
}

// Waits for the print work before any dataset closes. The kit datasets were opened by this screen
// and not by the frame, so they are closed here: details before the list, with an unsaved edit
// dropped first.
TScarichiF::~TScarichiF() {
  StopAndWait();
  ScarichiFrame->CloseDb();
  for (ds::SqlDataSet* s : {&dm.IBDettDist, &dm.IBDist}) {
    if (s->isEditing()) s->cancel();
    s->close();
  }
}

void TScarichiF::SetMetodo(bool distinta) { Pages->setCurrentIndex(distinta ? 1 : 0); }

void TScarichiF::PrepareReport() { StartLoadThread(cxGrid1DBTableView1, &kbmMemScar); }

// Unloads the kit on the current row of the list, for the patient and treatment that the
// single-product frame remembers. Without an open, filled list it returns without a message.
void TScarichiF::ScaricaDistinta() {
  if (!dm.IBDist.active() || dm.IBDist.isEmpty()) return;
  const int kit = dm.IBDist.fieldByName(S("ID_DIST")).asInteger();
  try {
    // The unique_ptr destroys the dialog even when Scarica throws.
    std::unique_ptr<TScaricoDistintaDlg> dlg(
        TScaricoDistintaDlg::CreateEx(dm, this, kit, ScarichiFrame->FPaziente, ScarichiFrame->FTerapia));
    dlg->Scarica(true);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Afterwards, also after an error: the lists as stored.
  try {
    // A second try block, so that a failure of the reload is shown as well and does not leave the
    // slot as an exception, which Qt does not support.
    if (!dm.IBProd.active()) dm.IBProd.open();
    if (dm.IBScarico.active()) dm.IBScarico.refresh();
    else dm.IBScarico.open();
    // Moves to the last row, where followProduct can bring the product view along.
    dm.IBScarico.last();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// The inner block destroys the dialog before the datasets are looked at again. Those found closed
// are reopened, and the frame's product lists are refilled in case the products changed meanwhile.
void TScarichiF::GestioneDistinte() {
  {
    TDistProdDlg dlg(dm, this);
    RunStockDialog(dlg);
  }
  for (ds::SqlDataSet* s : std::initializer_list<ds::SqlDataSet*>{&dm.IBProd, &dm.IBDist, &dm.IBDettDist})
    if (!s->active()) s->open();
  ScarichiFrame->RefreshProducts();
}

// --- losses

TPerditeF::TPerditeF(TDMMag& d, QWidget* parent) : TMagaFrm(parent), dm(d) {
  setObjectName(S("PerditeF"));
  setWindowTitle(S("Perdite"));
  PerditeFrame = new TPerditeFrame(dm, this);
  // Must come before the grid, which lists the calculated CODICE_PROD and NOME_PROD columns.
  PerditeFrame->ApriDb();
  ProdotFrameView = new TProdotFrameView(dm, this);
  frxReport = &frxReport1;
  frxReport1.SetDataSet(S("kbmMemPerd"), &kbmMemPerd);
  frxDBDS1 = &kbmMemPerd;
  cxGrid1DBTableView1 = movementGrid(this, dm.IBPerdite,
                                     {{"CODICE_PROD", "Codice"},
                                      {"NOME_PROD", "Nome"},
                                      {"DATA", "Data"},
                                      {"QUANTITA", "Quantità"},
                                      {"NOTEPRODOTTO", "Note"},
                                      {"MATRICOLA", "Matricola"}});
  // Cells are edited in place; no inserting or sorting from the grid.
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed);
  cxGrid1DBTableView1->table()->setSortingEnabled(false);
  // Static because followProduct reads it through its address long after the constructor has
  // ended.
  static bool follow = true;
  followProduct(this, dm, dm.IBPerdite, &follow);
  loadTemplates(this, "Elenco_Perdite");
  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);
  CreaTabellaStampa(dm.IBPerdite, kbmMemPerd, 2, dm);

  auto* top = new QSplitter(this);
  top->addWidget(PerditeFrame);
  top->addWidget(ProdotFrameView);
  auto* bottom = titled(this, "Dati di prodotti in perdita inseriti nella sessione corrente", cxGrid1DBTableView1);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(top);
  split->addWidget(bottom);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(split, 1);
}

// The same order as for loads: the print work is over before the frame closes the dataset.
TPerditeF::~TPerditeF() {
  StopAndWait();
  PerditeFrame->CloseDb();
}

void TPerditeF::PrepareReport() { StartLoadThread(cxGrid1DBTableView1, &kbmMemPerd); }

// The numbers 2, 3 and 4 are the keys under which the screens are registered. DMMag() is
// dereferenced when a screen is created, not here, so registration may run before the stock data
// module exists, but opening a screen may not.
void RegisterMovementScreens() {
  RegisterStockScreen(2, [](QWidget* p) -> TMagaFrm* { return new TCarichiF(*DMMag(), p); });
  RegisterStockScreen(3, [](QWidget* p) -> TMagaFrm* { return new TScarichiF(*DMMag(), p); });
  RegisterStockScreen(4, [](QWidget* p) -> TMagaFrm* { return new TPerditeF(*DMMag(), p); });
}

}  // namespace stock
