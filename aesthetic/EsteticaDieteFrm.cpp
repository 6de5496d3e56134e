/*
 * Shows one diet as a weekly grid beside a searchable food list, and lets the user fill,
 * rearrange, clear and export it before handing it back to the chart. Menu entries, double clicks
 * and food drops all end in inserisci, while slot drags end in scambia; both write slots,
 * recompute the days whose sums change and mark the form modified. The food used is the current
 * record of the chart's shared catalogue dataset, so list selection and dataset position are kept
 * in step. FormShow must finish before edits count: until it sets m_mostrato, changes are treated
 * as loading. The launcher at the end fills in the callbacks and diet ID before exec and copies
 * the results to the chart only after OK.
 */
#include "EsteticaDieteFrm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaAlimentiVista.h"
#include "EsteticaDialogs.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDlg.h"
#include "FormSaver.h"
#include "IpcTypes.h"
#include "LmError.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "UnhandledError.h"

using estetica::kSenzaValore;
using estetica::TVoceLista;

namespace {

// The order matters: the index gives the day's column in the grid, 2 * index + 1, so the first
// entry is column 1 and the last is column 13.
const char* const kGiorniMenu[] = {"Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato", "Domenica"};

// Text of the "?" button; MostraAiuto normalises its mixed line ends before showing it.
const char* const kAiuto =
    "Per Aggiungere un Alimento alla  dieta\r\n\rO fare un Drag&Drop dell'alimento sulla cella desiderata\r\nO "
    "selezionare la cella e dare un doppio click sull'alimento.\r\nO selezionare l'alimento e dare un doppio click sulla "
    "cella.\r\n\rPer sostituire un Alimento tenere premuto\r\nCtrl o Alt durante l'operazione di aggiunta";
// Text of the "Note" button, one entry per line; an empty entry becomes a blank line.
const char* const kRegole[] = {"Regole per il piano alimentare",
                               "14 pasti principali (7 pranzi 7 cene)",
                               "",
                               "6 volte \"primi piatti\". 2-3 volte pasta o riso",
                               "1-2 legumi",
                               "1-2 minestre",
                               "la pizza come piatto unico",
                               "",
                               "8 volte \"secondi piatti\" :2-3 volte pesce",
                               "1- 2 volte carne rossa",
                               "2 volte carne bianca",
                               "1-2 volte prosciutto o bresaola",
                               "1 sola volta formaggi",
                               "uova (uno o due uova a settimana",
                               "tonno in scatola (i volta ogni 15 giorni)",
                               "frattaglie(fegato-trippa-cuore-cervello)",
                               "una volta ogni 15 giorni",
                               "",
                               "Accanto ai \"primi\" e ai \"secondi\" aggiungere verdure cotte e crude",
                               "e un po di pane (senza sale e senza olio) meglio se integrale."};

// Either key alone is enough to turn an insertion into a replacement. Callers choose which
// modifiers to pass: those of the moment, those saved at the mouse press, or both together.
bool sostituisce(Qt::KeyboardModifiers m) { return m & (Qt::ControlModifier | Qt::AltModifier); }

// A table widget has no item for a cell that was never filled, so a null item reads as empty text
// and callers need no check of their own.
QString testo(const QTableWidget* g, int row, int col) {
  const QTableWidgetItem* i = g->item(row, col);
  return i ? i->text() : QString();
}

// The diet grid of the form: only quantity cells of meal rows are edited; a food slot is
// dragged from its name cell; foods and slots are dropped through the form.
class TAsg : public QTableWidget {
public:
  TAsg(TEsteticaDieteFrm& form, QWidget* parent) : QTableWidget(parent), m_form(form) {
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
  }

protected:
  // Editing by key passes through here, so this is where the grid's layout is enforced. Each day
  // has a name column (odd) and a quantity column to its right (even); row 0 and the last three
  // rows hold no meals. With 12 rows, row 2 column 4 can be edited, while column 3 or row 9
  // cannot.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
    if (index.column() < 2 || index.column() % 2 || index.row() < 1 || index.row() > rowCount() - 4) return false;
    return QTableWidget::edit(index, trigger, event);
  }
  // Replaces Qt's own drag, so the result of exec is not used to remove the source cell: the whole
  // exchange is done by the form's Drop. An empty slot starts no drag.
  void startDrag(Qt::DropActions) override {
    const QModelIndex i = currentIndex();
    if (!i.isValid() || i.column() < 1 || i.column() % 2 == 0 || i.row() < 1 || i.row() > rowCount() - 4 ||
        testo(this, i.row(), i.column()).isEmpty())
      return;
    // The point holds column as x and row as y. It is set before exec, which returns only when the
    // drag is over, and then goes back to (0, 0), a position that can never be a meal slot.
    m_form.cellPtOleDrag = QPoint(i.column(), i.row());
    auto* mime = new QMimeData;
    // The payload is "row,column", the reverse of the point's order; the slot at row 3, column 5
    // travels as "3,5" and Drop splits it in that order.
    mime->setData(QString::fromLatin1(kMimeCella), QStringLiteral("%1,%2").arg(i.row()).arg(i.column()).toLatin1());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    m_form.cellPtOleDrag = QPoint(0, 0);
  }
  // Only the data format is judged on entry. The cell is judged on each move, because the pointer
  // may enter over a heading and go on to a valid slot.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (e->mimeData()->hasFormat(QString::fromLatin1(kMimeAlimento)) || e->mimeData()->hasFormat(QString::fromLatin1(kMimeCella)))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (i.isValid() && m_form.AccettaDrop(e->mimeData(), i.row(), i.column()))
      e->acceptProposedAction();
    else
      e->ignore();
  }
  // The target is checked again here, since the drop position decides the cell and the last move
  // event is not relied on.
  void dropEvent(QDropEvent* e) override {
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!i.isValid() || !m_form.AccettaDrop(e->mimeData(), i.row(), i.column())) return e->ignore();
    e->acceptProposedAction();
    ui::RunGuarded(QStringLiteral("Dietologia"), [this, e, i] { m_form.Drop(e->mimeData(), i.row(), i.column()); });
  }

private:
  TEsteticaDieteFrm& m_form;
};

// The food lists: a food is dragged by its ID.
class TListaAlimenti : public QTableView {
public:
  TListaAlimenti(estetica::TVistaAlimenti* vista, QWidget* parent) : QTableView(parent), m_vista(vista) {
    // The view is set directly, with no proxy between: the form casts list->model() back to
    // TVistaAlimenti, and startDrag uses the view's row numbers on m_vista. It also has to come
    // before the columns are hidden, as the header has no sections until there is a model.
    setModel(vista);
    setDragEnabled(true);
    setAcceptDrops(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    for (const char* hidden : {"ID", "Preferito"}) setColumnHidden(vista->colonna(QString::fromLatin1(hidden)), true);
  }

protected:
  void startDrag(Qt::DropActions) override {
    const QModelIndex i = currentIndex();
    if (!i.isValid()) return;
    // The ID is read from its hidden column, in the row as filtered and sorted by the view, so the
    // drag carries the food itself and not a row number that a filter could change.
    const int id = m_vista->data(m_vista->index(i.row(), m_vista->colonna(QStringLiteral("ID"))), Qt::EditRole).toInt();
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeAlimento), QByteArray::number(id));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
  }

private:
  estetica::TVistaAlimenti* m_vista;
};

// Refills a box without firing its change handlers, so callers must apply the new choice
// themselves. An entry whose value is kSenzaValore gets an empty string as data, which
// AggiornaFiltro turns back into kSenzaValore; the other values are kept as decimal text.
void riempi(QComboBox* box, const QList<TVoceLista>& voci) {
  const QSignalBlocker block(box);
  box->clear();
  for (const TVoceLista& v : voci) box->addItem(v.descrizione, v.valore == kSenzaValore ? QString() : QString::number(v.valore));
}

}  // namespace

// The blank grid as it was when the form was shown: rows, cells and merged areas.
struct TEsteticaDieteFrm::TStreamBack {
  // Row count at the time of the snapshot; restoring it also drops rows added since then.
  int rows = 0;
  struct Cella {
    int row, col;
    std::unique_ptr<QTableWidgetItem> item;
  };
  // Only cells that had an item are kept, each as a clone owned by the snapshot, so later edits of
  // the grid cannot reach them.
  std::vector<Cella> celle;
  struct Span {
    int row, col, rows, cols;
  };
  std::vector<Span> spans;
  std::vector<int> heights;

  // Takes the snapshot afresh, discarding an earlier one. The coperta mask is needed because every
  // cell inside a merged area reports the area's full span: for 2 rows by 3 columns starting at
  // (0, 1), one span {0, 1, 2, 3} is stored and six cells are marked, so the other five add no
  // overlapping spans.
  void salva(const QTableWidget* g) {
    rows = g->rowCount();
    celle.clear();
    spans.clear();
    heights.clear();
    std::vector<std::vector<bool>> coperta(size_t(rows), std::vector<bool>(size_t(g->columnCount())));
    for (int r = 0; r < rows; ++r) {
      heights.push_back(g->rowHeight(r));
      for (int c = 0; c < g->columnCount(); ++c) {
        if (const QTableWidgetItem* i = g->item(r, c)) celle.push_back({r, c, std::unique_ptr<QTableWidgetItem>(i->clone())});
        // A merged area once, by its top-left cell.
        if (coperta[size_t(r)][size_t(c)] || (g->rowSpan(r, c) == 1 && g->columnSpan(r, c) == 1)) continue;
        spans.push_back({r, c, g->rowSpan(r, c), g->columnSpan(r, c)});
        for (int rr = r; rr < r + g->rowSpan(r, c) && rr < rows; ++rr)
          for (int cc = c; cc < c + g->columnSpan(r, c) && cc < g->columnCount(); ++cc) coperta[size_t(rr)][size_t(cc)] = true;
      }
    }
  }
  // Old spans and items go first, so that nothing added after the snapshot survives. The items are
  // cloned again because the table takes ownership of what setItem receives; the snapshot stays
  // whole and can be restored any number of times. Column widths are not part of it, so SvuotaGrid
  // fits them again.
  void ripristina(QTableWidget* g) const {
    g->clearSpans();
    g->clearContents();
    g->setRowCount(rows);
    for (const Cella& c : celle) g->setItem(c.row, c.col, c.item->clone());
    for (const Span& s : spans) g->setSpan(s.row, s.col, s.rows, s.cols);
    for (int r = 0; r < rows && r < int(heights.size()); ++r) g->setRowHeight(r, heights[size_t(r)]);
  }
};

TEsteticaDieteFrm::TEsteticaDieteFrm(TCartelleEstetica& chart, QWidget* parent)
    : QDialog(parent), m_chart(chart), streamback(std::make_unique<TStreamBack>()) {
  setObjectName(QStringLiteral("TEsteticaDieteFrm"));
  setWindowTitle(QStringLiteral("Dietologia"));
  setProperty("Tag", 0);
  ds::MemDataSet* t = chart.kbmMemAlimenti;

  // --- left: the food list
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  const QStringList cols{QStringLiteral("Nome"), QStringLiteral("Categoria"), QStringLiteral("ID")};
  // Both views read the same dataset and differ in their filter, so a food changed through one tab
  // is the same record in the other.
  VistaTutti = new estetica::TVistaAlimenti(t, cols, this);
  VistaPreferiti = new estetica::TVistaAlimenti(t, cols, this);
  VistaPreferiti->setSoloPreferiti(true);
  for (auto* v : {VistaTutti, VistaPreferiti}) v->setCategorie(chart.cxEditRepImageCatAlimenti);
  cxGrid1 = new QTabWidget(Panel3);
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1DBTableView1 = new TListaAlimenti(VistaTutti, cxGrid1);
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  cxGrid1DBTableView2 = new TListaAlimenti(VistaPreferiti, cxGrid1);
  cxGrid1DBTableView2->setObjectName(QStringLiteral("cxGrid1DBTableView2"));
  cxGrid1->addTab(cxGrid1DBTableView1, QStringLiteral("Tutti"));
  cxGrid1->addTab(cxGrid1DBTableView2, QStringLiteral("Preferiti"));
  LabelNome = new QLabel(Panel3);
  LabelNome->setObjectName(QStringLiteral("LabelNome"));
  LabelTotale = new QLabel(Panel3);
  LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
  cxImageComboBoxCat = new QComboBox(Panel3);
  cxImageComboBoxCat->setObjectName(QStringLiteral("cxImageComboBoxCat"));
  cxTextEditCerca = new QLineEdit(Panel3);
  cxTextEditCerca->setObjectName(QStringLiteral("cxTextEditCerca"));
  cxImageComboBoxLista = new QComboBox(Panel3);
  cxImageComboBoxLista->setObjectName(QStringLiteral("cxImageComboBoxLista"));
  auto* resetCerca = new QPushButton(QStringLiteral("<"), Panel3);
  resetCerca->setObjectName(QStringLiteral("BtResetCerca"));
  resetCerca->setProperty("Tag", 0);
  auto* resetCat = new QPushButton(QStringLiteral("<"), Panel3);
  resetCat->setObjectName(QStringLiteral("BtResetCat"));
  resetCat->setProperty("Tag", 1);
  for (QPushButton* b : {resetCerca, resetCat}) b->setMaximumWidth(28);
  BtPersonalizza = new QPushButton(QStringLiteral("Personalizza Alimenti"), Panel3);
  BtPersonalizza->setObjectName(QStringLiteral("BtPersonalizza"));
  auto* lv = new QGridLayout(Panel3);
  lv->addWidget(cxGrid1, 0, 0, 1, 3);
  lv->addWidget(LabelNome, 1, 0, 1, 3);
  lv->addWidget(LabelTotale, 2, 0, 1, 3);
  lv->addWidget(new QLabel(QStringLiteral("Categoria"), Panel3), 3, 0);
  lv->addWidget(cxImageComboBoxCat, 3, 1);
  lv->addWidget(resetCat, 3, 2);
  lv->addWidget(new QLabel(QStringLiteral("Cerca"), Panel3), 4, 0);
  lv->addWidget(cxTextEditCerca, 4, 1);
  lv->addWidget(resetCerca, 4, 2);
  lv->addWidget(new QLabel(QStringLiteral("Lista"), Panel3), 5, 0);
  lv->addWidget(cxImageComboBoxLista, 5, 1, 1, 2);
  lv->addWidget(BtPersonalizza, 6, 0, 1, 3);

  // --- right: data, grid, notes, buttons
  Panel5 = new QWidget(this);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  PanelDati = new QWidget(Panel5);
  PanelDati->setObjectName(QStringLiteral("PanelDati"));
  cxDateEditData = new QDateEdit(QDate::currentDate(), PanelDati);
  cxDateEditData->setObjectName(QStringLiteral("cxDateEditData"));
  cxDateEditData->setCalendarPopup(true);
  cxComboBoxOp = new QComboBox(PanelDati);
  cxComboBoxOp->setObjectName(QStringLiteral("cxComboBoxOp"));
  cxComboBoxOp->setEditable(true);
  ComboBoxTipo = new QComboBox(PanelDati);
  ComboBoxTipo->setObjectName(QStringLiteral("ComboBoxTipo"));
  ComboBoxTipo->addItems({QStringLiteral("Diario"), QStringLiteral("Piano")});
  cxTextEditDescrizione = new QLineEdit(Panel5);
  cxTextEditDescrizione->setObjectName(QStringLiteral("cxTextEditDescrizione"));
  cxTextEditDescrizione->setMaxLength(30);
  BtNote = new QPushButton(QStringLiteral("Note"), PanelDati);
  BtNote->setObjectName(QStringLiteral("BtNote"));
  BtHelp = new QPushButton(QStringLiteral("?"), PanelDati);
  BtHelp->setObjectName(QStringLiteral("BtHelp"));
  for (QPushButton* b : {BtNote, BtHelp}) b->setCheckable(true);
  auto* dati = new QHBoxLayout(PanelDati);
  dati->setContentsMargins(0, 0, 0, 0);
  dati->addWidget(new QLabel(QStringLiteral("Data"), PanelDati));
  dati->addWidget(cxDateEditData);
  dati->addWidget(new QLabel(QStringLiteral("Operatore"), PanelDati));
  dati->addWidget(cxComboBoxOp);
  dati->addWidget(new QLabel(QStringLiteral("Tipo"), PanelDati));
  dati->addWidget(ComboBoxTipo);
  dati->addWidget(BtNote);
  dati->addWidget(BtHelp);
  dati->addStretch();

  asg = new TAsg(*this, Panel5);
  asg->setObjectName(QStringLiteral("asg"));
  asg->setContextMenuPolicy(Qt::CustomContextMenu);
  asg->setSelectionMode(QAbstractItemView::ContiguousSelection);
  // Double click is left out of the edit triggers because on this grid it adds the selected food
  // to the cell.
  asg->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  estetica::InizializzaGrigliaDieta(asg);

  MemoDiete1 = new QTextEdit(Panel5);
  MemoDiete1->setObjectName(QStringLiteral("MemoDiete1"));
  MemoDiete1->setProperty("Tag", 0);
  MemoDiete1->setMaximumHeight(120);
  LabelModificaNote = new QLabel(QStringLiteral("<a href=\"note\">Modificare le Note</a>"), Panel5);
  LabelModificaNote->setObjectName(QStringLiteral("LabelModificaNote"));

  auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromLatin1(name));
    return b;
  };
  BtModelli = button("BtModelli", "Modelli");
  BtDaPrec = button("BtDaPrec", "da Prec.");
  BtDaFile = button("BtDaFile", "da File");
  BtSvuota = button("BtSvuota", "Svuota");
  BtEsporta = button("BtEsporta", "Espor.");
  BtInerte = button("BtInerte", "");
  BtInerte->setEnabled(false);
  BtInerte->setFlat(true);
  BtOk = button("BtOk", "&Ok");
  BtAnnulla = button("BtAnnulla", "Annulla");
  auto* bottom = new QHBoxLayout;
  for (QPushButton* b : {BtModelli, BtDaPrec, BtDaFile, BtSvuota, BtEsporta}) bottom->addWidget(b);
  bottom->addStretch();
  bottom->addWidget(BtInerte);
  bottom->addWidget(BtOk);
  bottom->addWidget(BtAnnulla);

  auto* head = new QHBoxLayout;
  head->addWidget(PanelDati);
  head->addWidget(new QLabel(QStringLiteral("Descrizione"), Panel5));
  head->addWidget(cxTextEditDescrizione, 1);
  auto* rv = new QVBoxLayout(Panel5);
  rv->addLayout(head);
  rv->addWidget(asg, 1);
  rv->addWidget(LabelModificaNote);
  rv->addWidget(MemoDiete1);
  rv->addLayout(bottom);

  auto* split = new QSplitter(this);
  split->addWidget(Panel3);
  split->addWidget(Panel5);
  split->setStretchFactor(1, 1);
  auto* v = new QVBoxLayout(this);
  v->addWidget(split);

  // --- the grid's pop-up menu
  PopupGriglia = new QMenu(this);
  ActionAggiungi = PopupGriglia->addAction(QStringLiteral("Aggiungi"));
  ActionSostituisci = PopupGriglia->addAction(QStringLiteral("Sostituisci"));
  ActionElimina = PopupGriglia->addAction(QStringLiteral("Elimina"));
  ActionCopiaCella = PopupGriglia->addAction(QStringLiteral("Copia cella su tutta la settimana"));
  MenuCopiaGiorno = PopupGriglia->addMenu(QStringLiteral("Copia giorno su"));
  for (int d = 0; d < 7; ++d) {
    QAction* a = MenuCopiaGiorno->addAction(QString::fromLatin1(kGiorniMenu[d]));
    // The action carries the target day's name column: d = 0 gives 1, d = 3 gives 7, d = 6 gives
    // 13. CopiaGiornoSu expects this odd column, not a day number.
    a->setData(2 * d + 1);
    QObject::connect(a, &QAction::triggered, this, [this, a] { ui::RunGuarded(windowTitle(), [this, a] { CopiaGiornoSu(a->data().toInt()); }); });
  }
  ActionAggiungi->setObjectName(QStringLiteral("ActionAggiungi"));
  ActionSostituisci->setObjectName(QStringLiteral("ActionSostituisci"));
  ActionElimina->setObjectName(QStringLiteral("ActionElimina"));
  ActionCopiaCella->setObjectName(QStringLiteral("ActionCopiaCella"));
  MenuCopiaGiorno->setObjectName(QStringLiteral("MenuCopiaGiorno"));
  auto guarded = [this](QAction* a, std::function<void()> f) {
    QObject::connect(a, &QAction::triggered, this, [this, f] { ui::RunGuarded(windowTitle(), f); });
  };
  // A quantity of 0 asks for the food's own "Porzione" from the catalogue. The cell is read when
  // the action fires, not when the menu is built.
  guarded(ActionAggiungi, [this] { InserisciAlimento(asg->currentColumn(), asg->currentRow(), false, 0); });
  guarded(ActionSostituisci, [this] { InserisciAlimento(asg->currentColumn(), asg->currentRow(), true, 0); });
  guarded(ActionElimina, [this] { Elimina(); });
  guarded(ActionCopiaCella, [this] { CopiaCellaSettimana(); });
  QObject::connect(PopupGriglia, &QMenu::aboutToShow, this, [this] { AggiornaMenu(); });
  // The clicked cell becomes current before the menu opens, because AggiornaMenu and the actions
  // work on the current cell. A click outside the cells keeps the previous one, and the menu then
  // applies to that.
  QObject::connect(asg, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    const QModelIndex i = asg->indexAt(p);
    if (i.isValid()) asg->setCurrentCell(i.row(), i.column());
    PopupGriglia->popup(asg->viewport()->mapToGlobal(p));
  });

  // --- the lists' pop-up menus
  for (QTableView* list : {cxGrid1DBTableView1, cxGrid1DBTableView2}) {
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    const bool tutti = list == cxGrid1DBTableView1;
    QAction* a = new QAction(tutti ? QStringLiteral("Aggiungi a Preferiti") : QStringLiteral("Rimuovi dai Preferiti"), list);
    a->setObjectName(tutti ? QStringLiteral("ActionAggiungiPreferiti") : QStringLiteral("ActionRimuoviPreferiti"));
    list->addAction(a);
    // One handler serves both menus: true from the full list adds to the favourites, false from
    // the favourites list removes.
    guarded(a, [this, tutti] { ImpostaPreferito(tutti); });
    auto* vista = static_cast<estetica::TVistaAlimenti*>(list->model());
    // Carries the selected row over to the dataset, since InserisciAlimento and ImpostaPreferito
    // read the current record and never look at the lists.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [vista](const QModelIndex& i) { ui::RunGuarded(QStringLiteral("Dietologia"), [vista, i] { vista->rendiCorrente(i); }); });
    QObject::connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
      ui::RunGuarded(windowTitle(), [this] {
        // The keys held now are joined with those held at the mouse press, so Ctrl or Alt counts
        // even if it was released between the press and this call.
        if (asg->currentColumn() >= 1 && asg->currentRow() >= 1)
          InserisciAlimento(asg->currentColumn(), asg->currentRow(), sostituisce(QApplication::keyboardModifiers() | GridShift), 0);
      });
    });
    // The mouse press reaches the viewport, not the view, so the filter that records GridShift has
    // to be installed there.
    list->viewport()->installEventFilter(this);
  }
  // The opposite direction to the selection handler: when the dataset moves for another reason,
  // such as a locate in Drop, labels and lists follow.
  QObject::connect(VistaTutti->sorgente(), &ds::DataSetModel::currentRowChanged, this, [this](int) { mostraAlimento(); });
  asg->viewport()->installEventFilter(this);

  // --- the grid's own gestures
  QObject::connect(asg, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    ui::RunGuarded(windowTitle(), [this, row, col] {
      // The cell must be a name cell here, so a double click on a quantity adds nothing.
      if (cellaPasto(row, col) && !m_chart.kbmMemAlimenti->isEmpty()) InserisciAlimento(col, row, sostituisce(GridShift), 0);
    });
  });
  QObject::connect(asg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) {
    // Skips changes made while the form is loading and cells that are not meal quantities, so
    // names, headings and the last three rows do not start a recalculation.
    if (!m_mostrato || i->column() < 2 || i->column() % 2 || i->row() < 1 || i->row() > asg->rowCount() - 4) return;
    // Quantities are whole numbers: what is not a digit goes.
    QString q = i->text();
    q.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (q != i->text()) {
      // Without the block, setText would raise itemChanged again from inside its own handler. "80
      // g" becomes "80"; text without digits becomes empty.
      const QSignalBlocker block(asg);
      i->setText(q);
    }
    setModificato();
    // The balance is asked for by the day's name column, one to the left: an edit in column 4
    // recomputes day column 3.
    CalcolaBilancioGiorno(i->column() - 1);
  });

  // --- filters and buttons
  QObject::connect(cxTextEditCerca, &QLineEdit::textChanged, this, [this] { AggiornaFiltro(); });
  QObject::connect(cxImageComboBoxCat, &QComboBox::currentIndexChanged, this, [this] { AggiornaFiltro(); });
  QObject::connect(resetCerca, &QPushButton::clicked, cxTextEditCerca, &QLineEdit::clear);
  QObject::connect(resetCat, &QPushButton::clicked, this, [this] { cxImageComboBoxCat->setCurrentIndex(0); });
  QObject::connect(cxImageComboBoxLista, &QComboBox::currentIndexChanged, this, [this](int i) {
    // A box without a current entry reports -1, which is not a list choice.
    if (i >= 0) ui::RunGuarded(windowTitle(), [this, i] { ScegliLista(cxImageComboBoxLista->itemData(i).toInt()); });
  });
  QObject::connect(BtPersonalizza, &QPushButton::clicked, this, [this] {
    if (!PersonalizzaClick) return;
    PersonalizzaClick();
    riempi(cxImageComboBoxLista, m_chart.cxEditRepImageListeAlimenti);
    cxImageComboBoxLista->setCurrentIndex(std::max(0, cxImageComboBoxLista->findData(m_chart.ListaAlimentiCorrente)));
    for (auto* vi : {VistaTutti, VistaPreferiti}) vi->setCategorie(m_chart.cxEditRepImageCatAlimenti);
    // Called explicitly because the box sends no signal when its index has not changed, while the
    // foods and categories of that list may have been edited in the meantime.
    ScegliLista(m_chart.ListaAlimentiCorrente);
  });
  const std::pair<QPushButton*, int> imports[] = {{BtDaPrec, 0}, {BtModelli, 2}, {BtDaFile, 3}};
  for (const auto& imp : imports) {
    const int tag = imp.second;
    QObject::connect(imp.first, &QPushButton::clicked, this, [this, tag] {
      if (!DietaPrecClick) return;
      ui::RunGuarded(windowTitle(), [this, tag] {
        DietaPrecClick(tag);
        // Reached only when DietaPrecClick returns normally; if it throws, the form is not marked
        // by this step.
        setModificato();
      });
    });
  }
  QObject::connect(BtSvuota, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Svuota(); }); });
  QObject::connect(BtEsporta, &QPushButton::clicked, this, [this] { ui::RunGuarded(windowTitle(), [this] { Esporta(); }); });
  QObject::connect(BtOk, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(BtAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(BtHelp, &QPushButton::clicked, this, [this] { MostraAiuto(BtHelp); });
  QObject::connect(BtNote, &QPushButton::clicked, this, [this] { MostraAiuto(BtNote); });
  QObject::connect(LabelModificaNote, &QLabel::linkActivated, this, [this] { ui::RunGuarded(windowTitle(), [this] { ModificaNote(); }); });
  QObject::connect(MemoDiete1, &QTextEdit::textChanged, this, [this] {
    // Text loaded by FormShow is not an edit. Afterwards the notes get a mark of their own besides
    // the form's, because the chart is told separately whether the notes changed.
    if (!m_mostrato) return;
    MemoDiete1->setProperty("Tag", 1);
    setModificato();
  });
  // textEdited fires for typing only, so the description set by FormShow does not mark the form.
  QObject::connect(cxTextEditDescrizione, &QLineEdit::textEdited, this, [this] { setModificato(); });
}

// Defined here and not in the header because the unique_ptr needs the complete TStreamBack to
// destroy it.
TEsteticaDieteFrm::~TEsteticaDieteFrm() = default;

bool TEsteticaDieteFrm::noteModificate() const { return MemoDiete1->property("Tag").toInt() == 1; }

void TEsteticaDieteFrm::setModificato() {
  if (m_mostrato) setProperty("Tag", 1);
}

// Turns the form into the variant without date, operator and type. It must run before the form is
// shown: FormShow and done recognise this mode by PanelDati->isHidden(), which reports the
// explicit hide even while the dialog itself is not yet visible.
void TEsteticaDieteFrm::ModoModello() {
  cxDateEditData->hide();
  PanelDati->hide();
  // "?" beside OK, in the place of the inert button.
  BtInerte->hide();
  // The button row is found by looking for the layout that holds OK. Inserting "?" there also
  // moves it out of PanelDati; left inside, it would stay hidden with that panel.
  for (QHBoxLayout* h : Panel5->findChildren<QHBoxLayout*>())
    if (const int at = h->indexOf(BtOk); at >= 0) h->insertWidget(at, BtHelp);
  BtHelp->show();
  // A shorter limit than the usual 30 characters; FormShow cuts the description it is given to
  // whatever limit is in force.
  cxTextEditDescrizione->setMaxLength(15);
}

void TEsteticaDieteFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A dialog may be shown more than once; loading again would overwrite what the user has entered
  // since.
  if (!m_mostrato) FormShow();
}

// Prepares the form on its first show, when the callbacks and idDieta have been set. The order
// counts: placement before column fitting, the blank snapshot before the diet is loaded, the
// loaded data before the fields that display it, and m_mostrato last.
void TEsteticaDieteFrm::FormShow() {
  // The import buttons and the catalogue button appear only when the caller supplied the function
  // behind them.
  BtDaPrec->setVisible(bool(DietaPrecClick));
  BtModelli->setVisible(bool(DietaPrecClick));
  BtDaFile->setVisible(bool(DietaPrecClick));
  BtPersonalizza->setVisible(bool(PersonalizzaClick));
  ui::RestoreFormPlacement(this, objectName());
  estetica::AdattaColonneDieta(asg);
  // Taken before CaricaDieta, so that emptying the grid brings back the blank plan and not the
  // stored diet.
  streamback->salva(asg);
  // The lists and categories of the catalogue.
  riempi(cxImageComboBoxLista, m_chart.cxEditRepImageListeAlimenti);
  {
    // Choosing the entry would otherwise run ScegliLista, which moves the shared catalogue to its
    // first food while the form is still opening.
    const QSignalBlocker block(cxImageComboBoxLista);
    cxImageComboBoxLista->setCurrentIndex(std::max(0, cxImageComboBoxLista->findData(m_chart.ListaAlimentiCorrente)));
  }
  // A stored diet that cannot be read is said and the form closes: OK on a blank grid
  // would overwrite it.
  if (idDieta != 0) {
    try {
      m_chart.CaricaDieta(idDieta, asg, MemoDiete1, m_chart.EditorDieta, false, PanelDati->isHidden());
    } catch (const lm::Error& e) {
      ui::error(e.message());
      // Queued because this runs inside the show that exec performs before starting its event
      // loop; a direct reject could not end a loop that has not begun.
      QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
  }
  // The data the caller gave (or the stored diet's).
  const TCartelleEstetica::TEditorDieta& d = m_chart.EditorDieta;
  if (d.data.isValid()) cxDateEditData->setDate(d.data);
  cxTextEditDescrizione->setText(d.descrizione.left(cxTextEditDescrizione->maxLength()));
  // A box already filled by the caller is left as it is. The operator dataset belongs to the chart
  // and is shared, so its position is remembered before the scan and put back afterwards if still
  // valid.
  if (cxComboBoxOp->count() == 0)
    if (ds::DataSet* op = m_chart.Source(QStringLiteral("DSOperatori")); op && op->active()) {
      const ds::Bookmark b = op->bookmark();
      for (op->first(); !op->eof(); op->next()) cxComboBoxOp->addItem(op->fieldByName(QStringLiteral("SIGLA")).asString());
      if (op->bookmarkValid(b)) op->gotoBookmark(b);
    }
  // The box is editable, so an operator missing from the list is still shown as text.
  cxComboBoxOp->setCurrentText(d.operatore);
  // Only 1 selects "Piano"; every other value falls back to "Diario".
  ComboBoxTipo->setCurrentIndex(d.tipo == 1 ? 1 : 0);
  estetica::AdattaColonneDieta(asg);
  m_chart.AggiornaCategorieLista();
  riempi(cxImageComboBoxCat, m_chart.cxEditRepImageCatListaAlimenti);
  mostraAlimento();
  setProperty("Tag", 0);
  MemoDiete1->setProperty("Tag", 0);
  MemoDiete1->document()->setModified(false);
  // From here on changes count as the user's. Set any earlier, the loading above would mark the
  // form and its notes as modified.
  m_mostrato = true;
}

// Tells whether a cell is the name cell of a meal slot, the address by which the form handles a
// food. With 12 rows the valid rows are 1 to 8 and the columns 1, 3, 5 and so on; the quantity
// sits at col + 1. It has no upper column check, so callers pass cells taken from the grid.
bool TEsteticaDieteFrm::cellaPasto(int row, int col) const {
  return col >= 1 && col % 2 == 1 && row >= 1 && row <= asg->rowCount() - 4;
}

// Shows the dataset's current food in the labels and selects it in both lists. An empty or closed
// catalogue clears the labels, so no old food remains on display.
void TEsteticaDieteFrm::mostraAlimento() {
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  if (!t->active() || t->isEmpty()) {
    LabelNome->clear();
    LabelTotale->clear();
    return;
  }
  LabelNome->setText(t->fieldByName(QStringLiteral("Nome")).asString());
  LabelTotale->setText(t->fieldByName(QStringLiteral("Totale")).asString());
  for (QTableView* list : {cxGrid1DBTableView1, cxGrid1DBTableView2}) {
    auto* vista = static_cast<estetica::TVistaAlimenti*>(list->model());
    const QModelIndex i = vista->indiceCorrente();
    // The index is invalid when the view does not contain the food, for example one that is not a
    // favourite; that list then keeps its selection.
    if (i.isValid() && list->currentIndex().row() != i.row()) {
      // Keeps the selection handler from sending the same row back to the dataset, which would
      // make the two sides call each other.
      const QSignalBlocker block(list->selectionModel());
      list->setCurrentIndex(i);
    }
  }
}

// Category and search text act on the full list only. An empty box and the entry without a value
// both give empty data, hence the same kSenzaValore.
void TEsteticaDieteFrm::AggiornaFiltro() {
  const QString d = cxImageComboBoxCat->currentData().toString();
  VistaTutti->setFiltro(d.isEmpty() ? kSenzaValore : d.toInt(), cxTextEditCerca->text());
}

// Switches the catalogue to another list. Pending edits are settled first, and the categories are
// worked out again before the box is filled from them.
void TEsteticaDieteFrm::ScegliLista(int lista) {
  m_chart.kbmMemAlimenti->checkBrowseMode();
  m_chart.SetListaAlimenti(lista);
  m_chart.kbmMemAlimenti->first();
  m_chart.AggiornaCategorieLista();
  riempi(cxImageComboBoxCat, m_chart.cxEditRepImageCatListaAlimenti);
  cxImageComboBoxCat->setCurrentIndex(0);
  // Needed although the index was just set: riempi blocks signals and leaves the first entry
  // current, so setCurrentIndex(0) may change nothing and fire nothing.
  AggiornaFiltro();
  mostraAlimento();
}

// Changes the current food's flag and passes it to SalvaAlimenti at once, without waiting for the
// form's OK. The record is posted first, so that both the refreshed favourites view and the save
// see the new value.
void TEsteticaDieteFrm::ImpostaPreferito(bool on) {
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  if (!t->active() || t->isEmpty()) return;
  t->edit();
  t->fieldByName(QStringLiteral("Preferito")).setAsBoolean(on);
  t->post();
  VistaPreferiti->invalidate();
  m_chart.SalvaAlimenti();
}

// The common end of all insertions. Rows outside the meals are ignored, by the same limits as
// cellaPasto. When replacing, the food goes to exactly the given row; otherwise SlotAlimento
// chooses the row, which is why the current cell is set to r and not to row.
void TEsteticaDieteFrm::inserisci(int col, int row, bool replace, int quantita, const QString& nome, int id) {
  // 1. - 2.
  if (row >= asg->rowCount() - 3 || row < 1 || col < 1) return;
  // A quantity cell stands for the food on its left, so column 4 becomes 3 and the insertion works
  // from either half of a slot.
  if (col >= 2 && col % 2 == 0) --col;
  // 3.
  const int r = replace ? row : estetica::SlotAlimento(asg, col, row);
  // 4.
  asg->setCurrentCell(r, col);
  estetica::ImpostaSlot(asg, r, col, nome, QString::number(quantita), id);
  // 5.
  CalcolaBilancioGiorno(col);
  asg->resizeRowsToContents();
  setModificato();
}

// Inserts the catalogue's current food, so callers must position the dataset first, as Drop does.
// A quantity of 0 is taken as "not given" and replaced by the food's portion; it cannot be used to
// insert a real 0.
void TEsteticaDieteFrm::InserisciAlimento(int col, int row, bool replace, int quantita) {
  ds::MemDataSet* t = m_chart.kbmMemAlimenti;
  if (!t->active() || t->isEmpty()) return;
  t->checkBrowseMode();
  const int q = quantita != 0 ? quantita : t->fieldByName(QStringLiteral("Porzione")).asInteger();
  inserisci(col, row, replace, q, t->fieldByName(QStringLiteral("Nome")).asString(), t->fieldByName(QStringLiteral("ID")).asInteger());
}

// Blanks the slot first and then lets CompattaRiga deal with the gap in the row. Only the day of
// the removed food needs a new balance.
void TEsteticaDieteFrm::Elimina() {
  const int row = asg->currentRow(), col = asg->currentColumn();
  if (!cellaPasto(row, col)) return;
  estetica::ImpostaSlot(asg, row, col, QString(), QString(), 0);
  estetica::CompattaRiga(asg, row);
  CalcolaBilancioGiorno(col);
  asg->resizeRowsToContents();
  setModificato();
}

// Adds the food of the current slot to the other six days without replacing what they hold. It
// goes straight to inserisci so that the slot's own quantity is kept: an empty quantity copies as
// 0 and is not turned into the catalogue portion.
void TEsteticaDieteFrm::CopiaCellaSettimana() {
  const int row = asg->currentRow(), col = asg->currentColumn();
  if (!cellaPasto(row, col)) return;
  const int id = estetica::IdSlot(asg, row, col);
  const QString nome = testo(asg, row, col);
  const int q = testo(asg, row, col + 1).toInt();
  // The food must still be among the catalogue values, because the balance of every target day is
  // computed from them.
  if (nome.isEmpty() || !m_chart.CatalogoValori().contains(id)) return;
  for (int c = 1; c < estetica::kColonneDieta; c += 2)
    if (c != col) inserisci(c, row, false, q, nome, id);
  // inserisci moves the current cell at each insertion, so the selection is brought back to the
  // copied slot.
  asg->setCurrentCell(row, col);
  asg->setFocus();
}

void TEsteticaDieteFrm::CopiaGiornoSu(int target) {
  // Works from either column of the day: 3 and 4 both give 3. Column 0 gives -1 and the following
  // test rejects it.
  const int source = asg->currentColumn() % 2 ? asg->currentColumn() : asg->currentColumn() - 1;
  if (source < 1 || target == source) return;
  // The foods of the day, slot by slot; the target's own foods stay where the source has none.
  for (int r = 1; r <= asg->rowCount() - 4; ++r) {
    const QString nome = testo(asg, r, source);
    if (nome.isEmpty()) continue;
    // The copy goes to the same row and overwrites the target's food there, unlike the weekly cell
    // copy, which looks for a slot. The ID travels with the texts because the balance needs it,
    // and the balance is computed once after the loop.
    estetica::ImpostaSlot(asg, r, target, nome, testo(asg, r, source + 1), estetica::IdSlot(asg, r, source));
  }
  // The target's balance from what it now holds, then the week.
  CalcolaBilancioGiorno(target);
  asg->resizeRowsToContents();
  setModificato();
}

// Adding and copying a day need only a meal slot; removing, replacing and copying a cell also need
// a food in it.
void TEsteticaDieteFrm::AggiornaMenu() {
  const int row = asg->currentRow(), col = asg->currentColumn();
  const bool cella = cellaPasto(row, col);
  const bool piena = cella && !testo(asg, row, col).isEmpty();
  ActionAggiungi->setEnabled(cella);
  MenuCopiaGiorno->setEnabled(cella);
  ActionElimina->setEnabled(piena);
  ActionSostituisci->setEnabled(piena);
  ActionCopiaCella->setEnabled(piena);
}

bool TEsteticaDieteFrm::CalcolaBilancioGiorno(int col) {
  return estetica::CalcolaBilancioGiorno(asg, col, m_chart.CatalogoValori());
}

bool TEsteticaDieteFrm::CalcolaBilancioSettimana() { return estetica::CalcolaBilancioSettimana(asg, m_chart.CatalogoValori()); }

// Used while the pointer moves as well as at the drop, so the cursor and the outcome follow the
// same rule. Only name cells accept; a quantity cell refuses both kinds of data.
bool TEsteticaDieteFrm::AccettaDrop(const QMimeData* mime, int row, int col) const {
  if (!cellaPasto(row, col)) return false;
  return mime->hasFormat(QString::fromLatin1(kMimeAlimento)) || mime->hasFormat(QString::fromLatin1(kMimeCella));
}

void TEsteticaDieteFrm::Drop(const QMimeData* mime, int row, int col) {
  if (!AccettaDrop(mime, row, col)) return;
  if (mime->hasFormat(QString::fromLatin1(kMimeAlimento))) {
    const int id = mime->data(QString::fromLatin1(kMimeAlimento)).toInt();
    ds::MemDataSet* t = m_chart.kbmMemAlimenti;
    // Makes the dragged food current, since InserisciAlimento takes everything from the current
    // record. If the ID is no longer in the catalogue, nothing is inserted.
    if (!t->locate(QStringLiteral("ID"), id)) return;
    InserisciAlimento(col, row, sostituisce(GridShift), 0);
    return;
  }
  const QList<QByteArray> p = mime->data(QString::fromLatin1(kMimeCella)).split(',');
  if (p.size() != 2) return;
  // Text that is not a number converts to 0, which cellaPasto rejects, so a malformed payload ends
  // here. Dropping a slot on itself is also ignored.
  const int fromRow = p[0].toInt(), fromCol = p[1].toInt();
  if (!cellaPasto(fromRow, fromCol) || (fromRow == row && fromCol == col)) return;
  scambia(fromRow, fromCol, row, col);
}

// Exchanges two slots; with an empty target this amounts to a move. Names, quantities and IDs of
// both are read before the first write, otherwise the second write would copy back what the first
// had just stored.
void TEsteticaDieteFrm::scambia(int fromRow, int fromCol, int toRow, int toCol) {
  const QString nA = testo(asg, fromRow, fromCol), qA = testo(asg, fromRow, fromCol + 1);
  const int idA = estetica::IdSlot(asg, fromRow, fromCol);
  const QString nB = testo(asg, toRow, toCol), qB = testo(asg, toRow, toCol + 1);
  const int idB = estetica::IdSlot(asg, toRow, toCol);
  estetica::ImpostaSlot(asg, toRow, toCol, nA, qA, idA);
  // A source whose quantity becomes 0 keeps its quantity cell empty.
  estetica::ImpostaSlot(asg, fromRow, fromCol, nB, qB.toInt() == 0 ? QString() : qB, idB);
  // An exchange within one day leaves its sum as it was. Between two days both sums change:
  // dragging from column 3 to column 7 recomputes 7 and then 3.
  if (fromCol != toCol) {
    CalcolaBilancioGiorno(toCol);
    CalcolaBilancioGiorno(fromCol);
  }
  // Follows the exchange, because a move to an empty slot leaves a gap in the source row.
  estetica::CompattaRiga(asg, fromRow);
  asg->resizeRowsToContents();
  cellPtOleDrag = QPoint(0, 0);
  setModificato();
}

// Puts back the blank snapshot with its original rows, then numbers the meal rows and fits the
// columns. It asks nothing and does not mark the form; Svuota does both.
void TEsteticaDieteFrm::SvuotaGrid() {
  streamback->ripristina(asg);
  estetica::NumeraRighePasti(asg);
  estetica::AdattaColonneDieta(asg);
}

void TEsteticaDieteFrm::Svuota() {
  if (ui::confirm(QStringLiteral("Svuotare la griglia?"))) {
    setModificato();
    SvuotaGrid();
  }
  // The notes are a separate question, asked even after a refusal for the grid, but only when
  // there is text to lose.
  if (!MemoDiete1->toPlainText().isEmpty() && ui::confirm(QStringLiteral("Svuotare le note?"))) {
    setModificato();
    MemoDiete1->clear();
  }
}

void TEsteticaDieteFrm::Esporta() {
  const QString file = ui::saveFileName(cxTextEditDescrizione->text(), QStringLiteral("*.xml"));
  if (file.isEmpty()) return;
  // The extension is compared without regard to case: "dieta.XML" stays as it is, "dieta" becomes
  // "dieta.xml".
  const QString nome = file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".xml");
  estetica::TAsgLoader loader;
  loader.asg = asg;
  const QStringList note = MemoDiete1->toPlainText().split(QLatin1Char('\n'));
  const QString doc = loader.SalvaDieta(&note);
  // Written beside, then renamed over the old file.
  QSaveFile out(nome);
  // Opening, writing and committing must all succeed. Until commit the old file is untouched, so a
  // failure leaves it in place; the error travels up to the RunGuarded around the button's
  // handler.
  if (!out.open(QIODevice::WriteOnly) || out.write(doc.toUtf8()) < 0 || !out.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(nome));
}

// Passes the address of the note editor itself, so the receiver works on this widget and not on a
// copy of its text. The mark is read after the call, when changes made during it are already
// known.
void TEsteticaDieteFrm::ModificaNote() {
  m_chart.SendMainMessage(MsgImpostaControlliClinica, 105, ipc::LPARAM(MemoDiete1));
  if (noteModificate()) setModificato();
}

// Works as a toggle: the open state is read before ChiudiAiuto clears it. With a help text open,
// either button only closes it, so going from one text to the other takes two clicks.
void TEsteticaDieteFrm::MostraAiuto(QPushButton* b) {
  const bool aperto = bool(m_aiuto);
  ChiudiAiuto();
  if (aperto) return;
  m_aiuto = new QLabel(this, Qt::ToolTip);
  m_aiuto->setObjectName(QStringLiteral("Aiuto"));
  m_aiuto->setWordWrap(true);
  m_aiuto->setMaximumWidth(350);
  m_aiuto->setAutoFillBackground(true);
  QPalette pal = m_aiuto->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
  m_aiuto->setPalette(pal);
  m_aiuto->setMargin(6);
  if (b == BtHelp) {
    // Pairs become one newline and leftover carriage returns disappear, so "\r\n\r" ends up as a
    // single line break.
    m_aiuto->setText(QString::fromUtf8(kAiuto).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).remove(QLatin1Char('\r')));
  } else {
    QStringList lines;
    for (const char* l : kRegole) lines << QString::fromUtf8(l);
    m_aiuto->setText(lines.join(QLatin1Char('\n')));
  }
  m_aiuto->adjustSize();
  // Global coordinates, because the label is a window of its own. It is placed at the corner of
  // "?" whichever button was pressed, and so follows that button when ModoModello moves it.
  m_aiuto->move(BtHelp->mapToGlobal(QPoint(BtHelp->width(), BtHelp->height())));
  m_aiuto->show();
  // ChiudiAiuto has just released both buttons, so the pressed one is set again. setChecked does
  // not emit clicked and therefore cannot call this method back.
  b->setChecked(true);
}

void TEsteticaDieteFrm::ChiudiAiuto() {
  if (m_aiuto) m_aiuto->deleteLater();
  m_aiuto = nullptr;
  BtHelp->setChecked(false);
  BtNote->setChecked(false);
}

// Remembers the keys held at the last mouse press, for drops and double clicks that are handled
// later. A press on the grid also closes an open help text. The event is not consumed, so
// selection and dragging go on as usual.
bool TEsteticaDieteFrm::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress) {
    GridShift = static_cast<QMouseEvent*>(e)->modifiers();
    if (o == asg->viewport() && m_aiuto) ChiudiAiuto();
  }
  return QDialog::eventFilter(o, e);
}

// OK, Cancel, Esc and the window's close button all arrive here; returning without QDialog::done
// keeps the form open. Without the data panel a description is required for OK. Leaving without
// saving is questioned only when something was changed, with No as the default answer.
void TEsteticaDieteFrm::done(int r) {
  if (r == QDialog::Accepted) {
    if (PanelDati->isHidden() && cxTextEditDescrizione->text().trimmed().isEmpty()) {
      ui::showMessage(QStringLiteral("Inserire una descrizione"));
      return;
    }
  } else if (modificato() &&
             !ui::confirm(QStringLiteral("Hai scelto di uscire annullando l'introduzione dei dati.\r\nVuoi veramente uscire senza salvare?"),
                          ui::Button::No)) {
    return;
  }
  ChiudiAiuto();
  ui::SaveFormPlacement(this, objectName());
  QDialog::done(r);
}

namespace {
// The chart's dialog table opens the form for a new or a shown diet; the chart reads
// the grid and notes after OK, so the form ends with the event loop's next turn.
const bool registrato = [] {
  EsteticaDialogs()[QStringLiteral("TEsteticaDieteFrm")] = [](TCartelleEstetica& chart) {
    auto* f = new TEsteticaDieteFrm(chart, chart.window());
    // The ID and both callbacks are set before exec because FormShow reads them at the first show
    // to load the diet and decide which buttons are visible.
    f->idDieta = chart.EditorDieta.idDieta;
    f->DietaPrecClick = [&chart](int tag) { chart.DietaPrecClick(tag); };
    f->PersonalizzaClick = [&chart] { chart.AdvGlowButton32Click(); };
    // The chart receives pointers to the form's own widgets, not copies, so they are usable only
    // while the form exists.
    chart.EditorDieta.asg = f->asg;
    chart.EditorDieta.note = f->MemoDiete1;
    chart.EditorDieta.descrizioneBox = f->cxTextEditDescrizione;
    f->setWindowState(f->windowState() | Qt::WindowMaximized);
    const bool ok = f->exec() == QDialog::Accepted;
    // After Cancel the chart's editor data is not overwritten from these fields. The type is the
    // box index, 0 for "Diario" and 1 for "Piano", matching what FormShow reads.
    if (ok) {
      chart.EditorDieta.data = f->cxDateEditData->date();
      chart.EditorDieta.descrizione = f->cxTextEditDescrizione->text();
      chart.EditorDieta.operatore = f->cxComboBoxOp->currentText();
      chart.EditorDieta.tipo = f->ComboBoxTipo->currentIndex();
      chart.EditorDieta.noteModificate = f->noteModificate();
    }
    f->deleteLater();
    return ok;
  };
  return true;
}();
}  // namespace
