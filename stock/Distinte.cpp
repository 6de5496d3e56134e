/*
 * Holds the dialogs for material kits and for the treatments that unload stock by themselves, and
 * the function that carries out such an unload. The kit and treatment editors work directly on the
 * shared datasets of TDMMag, opening them on creation and closing them on destruction. The unload
 * dialog instead copies a kit into a memory table, where rows can be changed before Scrivi writes
 * them to stock. ScaricoDaTerapia ties these together: it looks up the treatment and phase, then
 * runs the kit dialog or the single-product dialog, with or without showing it.
 */
#include "Distinte.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "GridView.h"
#include "LmError.h"
#include "Movimenti.h"
#include "MovimentiDlg.h"
#include "Prompter.h"
#include "StockDataModules.h"
#include "StockNavigator.h"
#include "FormSaver.h"

namespace stock {

namespace {
const QString S(const char* s) { return QString::fromUtf8(s); }

QPushButton* button(QWidget* parent, const char* text, const char* name) { return StockButton(parent, text, name); }

// Columns appear in the order of the list, and the callers attach their lookup delegates by column
// number. Inserting or moving an entry here therefore means renumbering the
// setItemDelegateForColumn calls of that dialog.
ui::TGridView* grid(QWidget* parent, const char* name, ds::DataSet& data,
                    const QList<QPair<const char*, const char*>>& columns) {
  auto* g = new ui::TGridView(parent);
  g->setObjectName(S(name));
  QStringList names;
  for (const auto& c : columns) names << S(c.first);
  g->setDataSet(&data, names);
  for (const auto& c : columns) g->model()->setColumnLabel(S(c.first), S(c.second));
  g->table()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  return g;
}

// A row added through the navigator: its first cell current and edited.
void editNewRow(TStockNavigator* nav, ui::TGridView* g) {
  // Relies on the navigator having added the row before it emits clicked, and on the new row being
  // the last one. With g as context object the connection ends when the grid is destroyed.
  QObject::connect(nav, &TStockNavigator::clicked, g, [g](int b) {
    if (b != TStockNavigator::Insert) return;
    QTableView* t = g->table();
    const QModelIndex i = t->model()->index(t->model()->rowCount() - 1, 0);
    t->setCurrentIndex(i);
    t->setFocus();
    t->edit(i);
  });
}

// Pairs the chosen text field with ID_PROD as the value to store. The product dataset is opened on
// demand, so a caller need not have done it.
QList<QPair<QString, QVariant>> products(TDMMag& dm, const char* text) {
  if (!dm.IBProd.active()) dm.IBProd.open();
  return LookupItems(dm.IBProd, S("ID_PROD"), S(text));
}

TStockNavigator* navigator(ds::DataSet* d, QWidget* parent, const char* name, bool withCancelHint = true) {
  auto* n = new TStockNavigator(d,
                                {{TStockNavigator::Insert, S("Nuovo")},
                                 {TStockNavigator::Delete, S("Elimina")},
                                 {TStockNavigator::Post, S("Salva")},
                                 {TStockNavigator::Cancel, withCancelHint ? S("Annulla") : QString()}},
                                parent);
  n->setObjectName(S(name));
  return n;
}

// Positions of the stock dialogs: in the suite's one place, under "Magazzino.<name>".
void restorePosition(QWidget* w) { ui::RestoreFormPlacement(w, S("Magazzino.") + w->objectName()); }
// The key is built from objectName(), so each constructor sets the name before it restores the
// position. Renaming a dialog object loses the position stored for it.
void savePosition(QWidget* w) { ui::SaveFormPlacement(w, S("Magazzino.") + w->objectName()); }
}  // namespace

// --- kits

TDistProdDlg::TDistProdDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("DistProdDlg"));
  setWindowTitle(S("Distinta prodotti"));
  for (ds::SqlDataSet* s : std::initializer_list<ds::SqlDataSet*>{&dm.IBProd, &dm.IBDist, &dm.IBDettDist})
    if (!s->active()) s->open();
  GridDistinte = grid(this, "GridDistinte", dm.IBDist, {{"DESCRIZIONE", "Nome distinta"}});
  NavDistinte = navigator(&dm.IBDist, this, "NavDistinte");
  editNewRow(NavDistinte, GridDistinte);
  LabelNome = new QLabel(this);
  LabelNome->setObjectName(S("LabelNome"));
  LabelNome->setAlignment(Qt::AlignCenter);
  GridDettaglio = grid(this, "GridDettaglio", dm.IBDettDist, {{"ID_PROD", "Prodotti della distinta"}, {"QUANTITA", "Quantità"}});
  GridDettaglio->table()->setItemDelegateForColumn(0, new TLookupDelegate(products(dm, "NOME"), this));
  NavDettaglio = navigator(&dm.IBDettDist, this, "NavDettaglio");
  editNewRow(NavDettaglio, GridDettaglio);
  BtnOK = button(this, "&OK", "BtnOK");
  BtnCancel = button(this, "&Annulla", "BtnCancel");
  BtnCopia = button(this, "Copia", "BtnCopia");
  BtnCopia->setToolTip(S("Copia la distinta corrente"));
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnCopia, &QPushButton::clicked, this, &TDistProdDlg::Copia);
  // The label has to follow both signals: scrolled for a move to another kit, rowChanged for a
  // change to the current one. The direct call below sets the first text, before either signal has
  // fired.
  auto showName = [this] {
    LabelNome->setText(dm.IBDist.active() && !dm.IBDist.isEmpty() ? dm.IBDist.fieldByName(S("DESCRIZIONE")).asString()
                                                                   : QString());
  };
  connect(&dm.IBDist, &ds::DataSet::scrolled, this, showName);
  connect(&dm.IBDist, &ds::DataSet::rowChanged, this, showName);
  showName();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(S("Elenco delle distinte materiali"), this));
  lay->addWidget(GridDistinte, 1);
  lay->addWidget(NavDistinte);
  lay->addWidget(new QLabel(S("Prodotti associati alla distinta"), this));
  lay->addWidget(LabelNome);
  lay->addWidget(GridDettaglio, 1);
  lay->addWidget(NavDettaglio);
  auto* b = new QHBoxLayout;
  b->addWidget(BtnCopia);
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  lay->addLayout(b);
  resize(520, 620);
  restorePosition(this);
}

TDistProdDlg::~TDistProdDlg() {
  savePosition(this);
  // The detail set goes first, then the kits, then the products. An edit still open at this point
  // is dropped, which is also how a kit row left in edit by "Annulla" ends.
  for (ds::SqlDataSet* s : std::initializer_list<ds::SqlDataSet*>{&dm.IBDettDist, &dm.IBDist, &dm.IBProd}) {
    if (s->isEditing()) s->cancel();
    s->close();
  }
}

// Copies the current kit under a new name and returns the new ID_DIST, or 0 when there is no kit,
// a pending row cannot be posted, the name prompt is cancelled or a write fails. A kit with
// products 5 and 9 gives a second kit with the same two products and quantities, which is then the
// current one.
int TDistProdDlg::Copia() {
  if (!dm.IBDist.active() || dm.IBDist.isEmpty()) return 0;
  // A detail row still being edited must be posted before the loop moves the cursor, so that the
  // copy includes it.
  if (!PostPending(dm.IBDettDist)) return 0;
  // The rows are held in memory because appending to IBDist below makes another kit current, and
  // the same detail dataset then receives the copies.
  QList<QPair<QString, QString>> rows;
  dm.IBDettDist.first();
  while (!dm.IBDettDist.eof()) {
    rows << qMakePair(dm.IBDettDist.fieldByName(S("ID_PROD")).asString(), dm.IBDettDist.fieldByName(S("QUANTITA")).asString());
    dm.IBDettDist.next();
  }
  QString name;
  if (!ui::inputQuery(S("Copia Distinta"), S("Nome Distinta"), name)) return 0;
  // An Abort ends the copy without a message, while other standard exceptions show their text.
  try {
    dm.IBDist.append();
    dm.IBDist.fieldByName(S("DESCRIZIONE")).setAsString(name);
    dm.IBDist.post();
    for (const auto& [prod, q] : rows) {
      dm.IBDettDist.append();
      dm.IBDettDist.fieldByName(S("ID_PROD")).setAsInteger(prod.toInt());
      dm.IBDettDist.fieldByName(S("QUANTITA")).setAsString(q);
      dm.IBDettDist.post();
    }
  } catch (const ds::Abort&) {
    return 0;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return 0;
  }
  return dm.IBDist.fieldByName(S("ID_DIST")).asInteger();
}

// On OK a pending detail row is posted only if it names a product; one with an ID_PROD below 1,
// such as a row just added and left blank, is discarded. If a post is refused the method returns
// without calling QDialog::done, so the dialog stays open with the row still there. "Annulla"
// drops the detail edit and does not touch rows posted earlier.
void TDistProdDlg::done(int r) {
  ds::SqlDataSet& d = dm.IBDettDist;
  if (d.isEditing()) {
    if (r == QDialog::Accepted && d.fieldByName(S("ID_PROD")).asInteger() >= 1) {
      if (!PostPending(d)) return;
    } else {
      d.cancel();
    }
  }
  if (r == QDialog::Accepted && dm.IBDist.isEditing() && !PostPending(dm.IBDist)) return;
  QDialog::done(r);
}

// --- kit unload

TScaricoDistintaDlg::TScaricoDistintaDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("ScaricoDistintaDlg"));
  setWindowTitle(S("Scarico distinta materiali"));
  // These two datasets belong to the dialog and share only the connection and transaction of the
  // data module, so opening one kit here does not move the cursor of dm.IBDist.
  for (ds::SqlDataSet* s : {&IBDist, &IBDettDist}) {
    // The datasets are members that also get a Qt parent. That is sound because members are
    // destroyed before the QObject base deletes its children, and each one leaves the child list
    // as it goes.
    s->setParent(this);
    s->setDatabase(&dm.IBDatabaseMagaz);
    s->setTransaction(&dm.IBTransactionMag);
  }
  IBDist.setSelectSQL(S("select * from DISTINTA\nwhere ID_DIST = :ID_DIST"));
  IBDettDist.setSelectSQL(S("select * from DET_DISTINTA where ID_DIST = :ID_DIST"));
  // The memory table needs its fields before the grid below is bound to it.
  CreaTabellaScarichi(kbmMemScar);
  LabelNome = new QLabel(this);
  LabelNome->setObjectName(S("LabelNome"));
  cxGrid1DBTableView1 = grid(this, "cxGrid1DBTableView1", kbmMemScar,
                             {{"QUANTITA", "Q."},
                              {"ID_PROD", "Nome"},
                              {"NOTEPRODOTTO", "Note"},
                              {"MATRICOLA", "Matricola"},
                              {"TERAPIA", "Terapia"},
                              {"PAZIENTE", "Paziente"},
                              {"ID_OP", "Op"},
                              {"ID_DES", "Destin."},
                              {"ID_CAR", "Da carico"}});
  auto* t = cxGrid1DBTableView1->table();
  t->setItemDelegateForColumn(1, new TLookupDelegate(products(dm, "NOME"), this));
  // The operator names come from another data module that may not exist or may have its dataset
  // closed. The column then simply shows the stored code.
  if (TDMClt* c = DMClt(); c && c->IBDSOperatori.active())
    t->setItemDelegateForColumn(6, new TLookupDelegate(LookupItems(c->IBDSOperatori, S("SIGLA"), S("DESCRIZIONE")), this));
  if (!dm.IBDest.active()) dm.IBDest.open();
  t->setItemDelegateForColumn(7, new TLookupDelegate(LookupItems(dm.IBDest, S("SIGLA"), S("DESCRIZIONE")), this));
  DBNavigator = navigator(&kbmMemScar, this, "DBNavigator1");
  editNewRow(DBNavigator, cxGrid1DBTableView1);
  BtnOK = button(this, "&OK", "BtnOK");
  BtnCancel = button(this, "&Annulla", "BtnCancel");
  auto* daCarico = button(this, "Da carico", "BtnDaCarico");
  connect(daCarico, &QPushButton::clicked, this, &TScaricoDistintaDlg::DaCarico);
  connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  File = new TTargetFileButton(dm, this);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LabelNome);
  lay->addWidget(cxGrid1DBTableView1, 1);
  auto* nav = new QHBoxLayout;
  nav->addWidget(DBNavigator);
  nav->addWidget(daCarico);
  nav->addStretch();
  lay->addLayout(nav);
  auto* b = new QHBoxLayout;
  b->addWidget(File->BtnFile);
  b->addStretch();
  b->addWidget(BtnOK);
  b->addWidget(BtnCancel);
  lay->addLayout(b);
  resize(860, 420);
  restorePosition(this);
}

TScaricoDistintaDlg::~TScaricoDistintaDlg() { savePosition(this); }

// Prepares the dialog for one kit but fills no rows; that happens in Scarica. The caller owns the
// result. Both parameters must be set before the queries open, and a null patient or treatment
// leaves its text empty, which Scarica takes as nothing to fill in.
TScaricoDistintaDlg* TScaricoDistintaDlg::CreateEx(TDMMag& dm, QWidget* owner, int id_dist, const QVariant& Paz,
                                                   const QVariant& Ter) {
  auto* d = new TScaricoDistintaDlg(dm, owner);
  d->File->BtnFile->show();
  if (Paz.isValid() && !Paz.isNull()) d->FPaz = Paz.toString();
  if (Ter.isValid() && !Ter.isNull()) d->FTer = Ter.toString();
  d->id_dist = id_dist;
  d->IBDist.setParam(S("ID_DIST"), id_dist);
  d->IBDettDist.setParam(S("ID_DIST"), id_dist);
  d->IBDist.open();
  d->IBDettDist.open();
  d->LabelNome->setText(d->IBDist.isEmpty() ? QString() : d->IBDist.fieldByName(S("DESCRIZIONE")).asString());
  return d;
}

// Turns the kit rows into unload rows and returns a dialog code in both modes. With conferma the
// dialog is shown and done() does the writing; without it Scrivi is called directly and no window
// appears. A kit without rows still gives Accepted when not shown, since Scrivi counts it as a
// success.
int TScaricoDistintaDlg::Scarica(bool conferma) {
  // Starts from an empty table, so a second call does not add the kit twice.
  kbmMemScar.emptyTable();
  IBDettDist.first();
  while (!IBDettDist.eof()) {
    kbmMemScar.append();
    kbmMemScar.fieldByName(S("ID_PROD")).setValue(IBDettDist.fieldByName(S("ID_PROD")).value());
    kbmMemScar.fieldByName(S("QUANTITA")).setValue(IBDettDist.fieldByName(S("QUANTITA")).value());
    // Patient and treatment are cut to 30 and 8 characters: a treatment "ABCDEFGHIJ" is stored as
    // "ABCDEFGH".
    if (!FPaz.isEmpty()) kbmMemScar.fieldByName(S("PAZIENTE")).setAsString(FPaz.left(30));
    if (!FTer.isEmpty()) kbmMemScar.fieldByName(S("TERAPIA")).setAsString(FTer.left(8));
    kbmMemScar.fieldByName(S("ID_OP")).setAsString(CurrentOperator());
    kbmMemScar.fieldByName(S("ID_DES")).setAsString(CurrentDestination());
    kbmMemScar.fieldByName(S("DATA")).setAsDate(QDate::currentDate());
    kbmMemScar.post();
    IBDettDist.next();
  }
  kbmMemScar.first();
  if (conferma) return RunStockDialog(*this);
  return Scrivi() ? QDialog::Accepted : QDialog::Rejected;
}

// Links the current row to a stock load, or removes the link. Pending edits are posted first, so
// that the product passed to the dialog is the one the row really holds. Any result other than an
// accepted load or Dissassocia leaves the row as it was.
void TScaricoDistintaDlg::DaCarico() {
  if (kbmMemScar.isEmpty()) return;
  if (!PostPending(kbmMemScar)) return;
  const int prod = kbmMemScar.fieldByName(S("ID_PROD")).asInteger();
  std::unique_ptr<TAssociaCaricoDlg> dlg(TAssociaCaricoDlg::CreateEx(dm, this, prod, kbmMemScar.fieldByName(S("ID_CAR")).value()));
  const int r = RunStockDialog(*dlg);
  if (r == QDialog::Accepted && dlg->CurrentLoad() > 0) {
    // The chosen load replaces NOTEPRODOTTO, MATRICOLA and QUANTITA as well as the link, so a
    // quantity typed before is overwritten. The values are read from the dialog's own dataset,
    // which is why the dialog must still exist here.
    kbmMemScar.edit();
    kbmMemScar.fieldByName(S("ID_CAR")).setAsInteger(dlg->CurrentLoad());
    for (const char* c : {"NOTEPRODOTTO", "MATRICOLA", "QUANTITA"})
      kbmMemScar.fieldByName(S(c)).setValue(dlg->IBCarichi.fieldByName(S(c)).value());
    kbmMemScar.post();
  } else if (r == TAssociaCaricoDlg::Dissassocia) {
    kbmMemScar.edit();
    // Only the link goes; note, MATRICOLA and quantity keep the values they have.
    kbmMemScar.fieldByName(S("ID_CAR")).clear();
    kbmMemScar.post();
  }
}

bool TScaricoDistintaDlg::Scrivi() {
  if (!PostPending(kbmMemScar)) return false;
  if (kbmMemScar.isEmpty()) return true;  // a kit without rows writes nothing
  try {
    // The target is decided at the moment of writing, from the state of the file button. Either
    // path reports failure by throwing, which becomes a message and false.
    if (File->OtherFile()) ScaricaSuAltroFile(dm, TargetStockFile(), kbmMemScar);
    else ScriviScarichiDistinta(dm, kbmMemScar);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

void TScaricoDistintaDlg::done(int r) {
  if (r == QDialog::Accepted && !Scrivi()) return;  // nothing written: the rows stay to be mended
  if (r != QDialog::Accepted && kbmMemScar.isEditing()) kbmMemScar.cancel();
  QDialog::done(r);
}

// --- treatments

TTerapieDlg::TTerapieDlg(TDMMag& d, QWidget* parent) : QDialog(parent), dm(d) {
  setObjectName(S("TerapieDlg"));
  setWindowTitle(S("Terapie con scarico automatico"));
  for (ds::SqlDataSet* s : std::initializer_list<ds::SqlDataSet*>{&dm.IBProd, &dm.IBDist, &dm.IBTerapia})
    if (!s->active()) s->open();
  auto* info = new QLabel(
      S("Scegliere per ogni terapia una distinta di materiali oppure un singolo prodotto, indicando in questo caso "
        "anche la quantità da scaricare. La fase 0 è la prestazione principale, le fase successive gli allegati in "
        "ordine d'inserimento"),
      this);
  info->setWordWrap(true);
  cxGrid1DBTableView1 = grid(this, "cxGrid1DBTableView1", dm.IBTerapia,
                             {{"TERAPIA", "Terapia"},
                              {"FASE", "Fase"},
                              {"TIPO_SCAR", "Scarico"},
                              {"ID_DIST", "Distinta"},
                              {"ID_PROD", "Codice"},
                              {"PROD_Q", "Quantità"}});
  auto* t = cxGrid1DBTableView1->table();
  // The stored values are the texts "0" and "1". ScaricoDaTerapia compares with "0", so these must
  // not change on one side alone.
  t->setItemDelegateForColumn(
      2, new TLookupDelegate({{S("Automatico"), S("0")}, {S("Con conferma"), S("1")}}, this));
  t->setItemDelegateForColumn(3, new TLookupDelegate(LookupItems(dm.IBDist, S("ID_DIST"), S("DESCRIZIONE")), this));
  QList<QPair<QString, QVariant>> prodItems;
  const auto codes = products(dm, "CODICE");
  const auto names = products(dm, "NOME");
  // Joins two lists by position, giving entries of the form code - name. This works because both
  // are read from the same dataset and so have the same order.
  for (int i = 0; i < codes.size(); ++i) prodItems << qMakePair(codes[i].first + S(" - ") + names.value(i).first, codes[i].second);
  t->setItemDelegateForColumn(4, new TLookupDelegate(prodItems, this));
  // A row holds a kit or a product, never both.
  dm.IBTerapia.setFieldChangeHandler(S("ID_PROD"), [this](ds::Field& f) {
    if (!f.isNull()) dm.IBTerapia.fieldByName(S("ID_DIST")).clear();
  });
  dm.IBTerapia.setFieldChangeHandler(S("ID_DIST"), [this](ds::Field& f) {
    if (f.isNull()) return;
    dm.IBTerapia.fieldByName(S("ID_PROD")).clear();
    dm.IBTerapia.fieldByName(S("PROD_Q")).clear();
  });
  DBNavigator = new TStockNavigator(&dm.IBTerapia,
                                    {{TStockNavigator::Insert, S("Nuovo")},
                                     {TStockNavigator::Delete, S("Elimina")},
                                     {TStockNavigator::Post, S("Salva")},
                                     {TStockNavigator::Cancel, S("Annulla")}},
                                    this);
  DBNavigator->setObjectName(S("DBNavigator1"));
  connect(DBNavigator, &TStockNavigator::clicked, this, [this](int b) {
    if (b == TStockNavigator::Insert) {
      auto* t = cxGrid1DBTableView1->table();
      const QModelIndex i = t->model()->index(t->model()->rowCount() - 1, 0);
      t->setCurrentIndex(i);
      t->setFocus();
      t->edit(i);
    }
  });
  BtnEsci = button(this, "&Esci", "BtnEsci");
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(info);
  lay->addWidget(cxGrid1DBTableView1, 1);
  auto* b = new QHBoxLayout;
  b->addWidget(DBNavigator);
  b->addStretch();
  b->addWidget(BtnEsci);
  lay->addLayout(b);
  resize(760, 480);
  restorePosition(this);
}

TTerapieDlg::~TTerapieDlg() {
  savePosition(this);
  // The handlers capture this dialog, while the dataset belongs to the data module and lives on.
  // They have to be removed before the dialog is gone, or the next field change would call into a
  // destroyed object.
  dm.IBTerapia.setFieldChangeHandler(S("ID_PROD"), {});
  dm.IBTerapia.setFieldChangeHandler(S("ID_DIST"), {});
  for (ds::SqlDataSet* s : {&dm.IBTerapia, &dm.IBDist}) {
    if (s->isEditing()) s->cancel();
    s->close();
  }
}

// A pending row with neither product nor kit has nothing to unload and is discarded even on
// "Esci". A filled one is posted, and a refused post keeps the dialog open. Leaving by another way
// than accept drops the edit.
void TTerapieDlg::done(int r) {
  ds::SqlDataSet& d = dm.IBTerapia;
  if (d.isEditing()) {
    const bool empty = d.fieldByName(S("ID_PROD")).asInteger() < 1 && d.fieldByName(S("ID_DIST")).asInteger() < 1;
    if (r == QDialog::Accepted && !empty) {
      if (!PostPending(d)) return;
    } else {
      d.cancel();
    }
  }
  QDialog::done(r);
}

// Returns true only if an unload was accepted. It gives false when no row matches treatment and
// phase, when the row names neither kit nor product, and when the user cancels or the write fails.
// Just the first matching row is used.
bool ScaricoDaTerapia(TDMMag& dm, const QString& paziente, const QString& ter, const QString& op, int fase,
                      QWidget* owner) {
  db::Query& q = dm.IBFoundTer;
  q.close();
  q.bind(S("TER"), ter);
  q.bind(S("FASE"), fase);
  q.execute();
  if (!q.next()) {
    q.close();
    return false;
  }
  // The values are copied out before the query is closed, since the query object is shared through
  // the data module and should not stay open while a dialog runs.
  const QString tipo = q.value(S("TIPO_SCAR")).asString();
  const int idDist = q.value(S("ID_DIST")).asInteger();
  const int idProd = q.value(S("ID_PROD")).asInteger();
  const double prodQ = q.value(S("PROD_Q")).asDouble();
  q.close();
  // Any value but "0" asks for confirmation, an empty one included.
  const bool conferma = tipo != S("0");
  // The operator given is the unload's; the program's own is kept for later.
  const QString savedOp = CurrentOperator();
  // The operator is trimmed and cut to two characters, so " MRX" becomes "MR". A blank one leaves
  // the program's current operator in force.
  if (!op.trimmed().isEmpty()) CurrentOperator() = op.trimmed().left(2);
  // An automatic unload records what the treatment used, even below zero (logged);
  // one shown for confirmation asks as a typed unload does.
  const bool savedAsk = dm.ChiediGiacenza;
  dm.ChiediGiacenza = conferma;
  // The guard restores both shared settings on every way out, including an exception. It holds
  // copies, because CurrentOperator() refers to the very value that is being replaced.
  const auto restore = qScopeGuard([&dm, savedOp, savedAsk] {
    CurrentOperator() = savedOp;
    dm.ChiediGiacenza = savedAsk;
  });
  bool done = false;
  // The kit is tested first, so it would win if a row held both. The dialogs live inside these
  // branches and are destroyed before the guard puts the settings back.
  if (idDist > 0) {
    std::unique_ptr<TScaricoDistintaDlg> dlg(TScaricoDistintaDlg::CreateEx(dm, owner, idDist, paziente, ter));
    done = dlg->Scarica(conferma) == QDialog::Accepted;
  } else if (idProd > 0) {
    std::unique_ptr<TScaricoProdDlg> dlg(
        TScaricoProdDlg::CreateEx(dm, owner, paziente.left(30), ter, tipo, idProd, prodQ, true));
    done = dlg->Scarica(conferma) == QDialog::Accepted;
  }
  return done;
}

}  // namespace stock
