/*
 * Builds the diet page: a list of links with command buttons on top, and below it three tabs, two
 * made by one shared helper and the third for ready-made documents and a print log. The widgets
 * are stored in the TCartelleEstetica passed in, whose methods load and edit the diets; the code
 * here mostly connects signals to them. Small pieces of state travel in dynamic "Tag" properties.
 * Loading is lazy: the list is requested when the page is shown, the documents when their tab is
 * selected. AdvOfficePager and IBDocDiete are used during the build, so they must be set
 * beforehand.
 */
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaDlg.h"
#include "EsteticaPanels.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"

namespace estetica {

namespace {

// The diet grids follow their size.
class TLarghezzeDieta : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    // The filter is installed on a grid's viewport, so the watched object's parent is the table
    // itself. With another kind of parent the cast gives null and nothing happens.
    if (e->type() == QEvent::Resize)
      if (auto* g = qobject_cast<QTableWidget*>(o->parent())) AdattaColonneDieta(g);
    // False lets the resize go on to the viewport, which still needs it for its own layout.
    return false;
  }
};

QLabel* etichetta(const char* name) {
  auto* l = new QLabel;
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::RichText);
  // Without this flag a click on a link would not emit linkActivated, on which the labels of this
  // page depend.
  l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  return l;
}

// A sub-page showing one diet: selection label, read-only grid, read-only notes.
QWidget* paginaDieta(TCartelleEstetica& w, const char* panel, const char* label, const char* grid, const char* memo,
                     QWidget*& outPanel, QLabel*& outLabel, QTableWidget*& outGrid, QTextEdit*& outMemo) {
  // The last four parameters are references to the caller's pointers, so the widgets made below
  // are handed back through them, while the return value is just the container for the tab.
  auto* page = new QWidget;
  auto* pv = new QVBoxLayout(page);
  pv->setContentsMargins(0, 0, 0, 0);
  outPanel = new QWidget(page);
  outPanel->setObjectName(QString::fromLatin1(panel));
  auto* v = new QVBoxLayout(outPanel);
  v->setContentsMargins(0, 0, 0, 0);
  outLabel = etichetta(label);
  outLabel->setProperty("Tag", 0);
  QObject::connect(outLabel, &QLabel::linkActivated, &w, [&w](const QString&) { w.DietaNuovaModifica(false); });
  v->addWidget(outLabel);
  auto* split = new QSplitter(Qt::Vertical, outPanel);
  outGrid = new QTableWidget(split);
  outGrid->setObjectName(QString::fromLatin1(grid));
  outGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outGrid->setProperty("Tag", 0);
  InizializzaGrigliaDieta(outGrid);
  // Watching the viewport rather than the table also catches width changes caused by a scroll bar
  // appearing. The filter is a child of the viewport and is destroyed with it.
  outGrid->viewport()->installEventFilter(new TLarghezzeDieta(outGrid->viewport()));
  QTableWidget* g = outGrid;
  // A double click edits the shown diet or starts a new one, depending on the grid's Tag at that
  // moment: 0 passes true, as the "Nuova" command does, while 57 passes false, as "Modifica" does.
  QObject::connect(outGrid, &QTableWidget::cellDoubleClicked, &w, [&w, g](int, int) {
    if (w.PazienteAperto()) w.DietaNuovaModifica(g->property("Tag").toInt() == 0);
  });
  outMemo = new QTextEdit(split);
  outMemo->setObjectName(QString::fromLatin1(memo));
  outMemo->setReadOnly(true);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  v->addWidget(split, 1);
  pv->addWidget(outPanel, 1);
  // The panel is hidden inside its page, not the page itself, so the tab stays selectable and is
  // blank until the panel is shown.
  outPanel->hide();
  return page;
}

}  // namespace

// Page 8 "Dietologia": the patient's diets (diaries and plans), the pre-written diet
// documents and the print log.
QWidget* BuildPageDietologia(TCartelleEstetica& w) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  // The list of diets and the diet commands.
  auto* top = new QHBoxLayout;
  w.AdvPanelDiete = etichetta("AdvPanelDiete");
  w.AdvPanelDiete->setWordWrap(true);
  // The link target carries the diet's number as text. Text that is not a number becomes 0 in
  // toInt and is passed on as 0.
  QObject::connect(w.AdvPanelDiete, &QLabel::linkActivated, &w,
                   [&w](const QString& id) { ui::RunGuarded(QStringLiteral("Dietologia"), [&w, id] { w.MostraDieta(id.toInt()); }); });
  top->addWidget(w.AdvPanelDiete, 1);
  // Makes an action owned by the dialog and its button in the top row, so the order of the calls
  // below is the order of the buttons. The caption is kept as a raw pointer and read again at each
  // trigger: pass string literals, not temporary buffers.
  auto action = [&w, top](const char* name, const char* caption, const char* hint, int tag, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(caption), &w);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    a->setProperty("Tag", tag);
    QObject::connect(a, &QAction::triggered, &w, [fn, caption] { ui::RunGuarded(QString::fromUtf8(caption), fn); });
    auto* b = new QToolButton;
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    top->addWidget(b);
    return a;
  };
  w.ActionDieteAdd = action("ActionDieteAdd", "Nuova", "Nuova Dieta", 1, [&w] { w.DietaNuovaModifica(true); });
  w.ActionDieteDel = action("ActionDieteDel", "Elimina", "Elimina dieta corrente", 0, [&w] { w.ActionDieteDelExecute(); });
  w.ActionDieteMod = action("ActionDieteMod", "Modifica", "Modifica Dieta", 0, [&w] { w.DietaNuovaModifica(false); });
  w.ActionDieteStampa = action("ActionDieteStampa", "Stampa", "Stampa dieta", 2, [&w] { w.ActionDieteStampaExecute(); });
  v->addLayout(top);

  w.AdvOfficePagerDiete = new QTabWidget(page);
  w.AdvOfficePagerDiete->setObjectName(QStringLiteral("AdvOfficePagerDiete"));
  // The order of the addTab calls fixes the tab indexes: 0 and 1 for the two diet grids, 2 for the
  // ready-made documents. The currentChanged handler below tests for 2, so a tab inserted earlier
  // means changing that test.
  w.AdvOfficePagerDiete->addTab(paginaDieta(w, "PanelDieteDiario", "LabelDieteDiarioSel", "asgDiario", "MemoDiario",
                                            w.PanelDieteDiario, w.LabelDieteDiarioSel, w.asgDiario, w.MemoDiario),
                                QStringLiteral("Diario Alimentare"));
  w.AdvOfficePagerDiete->addTab(paginaDieta(w, "PanelDietePiano", "LabelDietePianoSel", "asgPiano", "MemoPiano",
                                            w.PanelDietePiano, w.LabelDietePianoSel, w.asgPiano, w.MemoPiano),
                                QStringLiteral("Piano Alimentare"));

  // Pre-written diet documents and the print log; the page's Tag is the log's ID.
  w.PageDietePrecomp = new QWidget;
  w.PageDietePrecomp->setObjectName(QStringLiteral("AdvOfficePageDietePrecomp"));
  w.PageDietePrecomp->setProperty("Tag", 0);
  auto* pv = new QVBoxLayout(w.PageDietePrecomp);
  auto* head = new QHBoxLayout;
  w.HTMLabelDocSel = etichetta("HTMLabelDocSel");
  head->addWidget(w.HTMLabelDocSel, 1);
  head->addWidget(new QLabel(QStringLiteral("Op.")));
  w.cxExtLookupComboBoxOp = new QComboBox;
  w.cxExtLookupComboBoxOp->setObjectName(QStringLiteral("cxExtLookupComboBoxOp"));
  head->addWidget(w.cxExtLookupComboBoxOp);
  pv->addLayout(head);
  auto* split = new QSplitter(Qt::Vertical);
  auto* docs = new QSplitter(Qt::Horizontal, split);
  w.cxGridDocDiete = new QTableView(docs);
  w.cxGridDocDiete->setObjectName(QStringLiteral("cxGridDocDiete"));
  w.cxGridDocDiete->setEditTriggers(QAbstractItemView::NoEditTriggers);
  w.cxGridDocDiete->setSelectionBehavior(QAbstractItemView::SelectRows);
  w.cxGridDocDiete->setSelectionMode(QAbstractItemView::SingleSelection);
  w.cxGridDocDiete->verticalHeader()->hide();
  auto* model = new ds::DataSetModel(w.IBDocDiete, w.cxGridDocDiete);
  model->setColumns({QStringLiteral("TIPO"), QStringLiteral("DESCRIZIONE")});
  w.cxGridDocDiete->setModel(model);
  // This has to come after setModel: the view has no selection model before it, and a later
  // setModel would install a new one without this connection.
  QObject::connect(w.cxGridDocDiete->selectionModel(), &QItemSelectionModel::currentRowChanged, &w,
                   [model](const QModelIndex& i) {
                     // Moves the dataset along with the grid's selection. The comparison skips the
                     // move when the model is already on that row, so a selection change that
                     // started from the model does not echo back to it.
                     if (i.isValid() && model->currentRow() != i.row()) model->setCurrentRow(i.row());
                   });
  w.MemoDietaPrecomp = new QTextEdit(docs);
  w.MemoDietaPrecomp->setObjectName(QStringLiteral("MemoDietaPrecomp"));
  w.MemoDietaPrecomp->setReadOnly(true);
  w.MemoPrecomp = new QTextEdit(w.PageDietePrecomp);
  w.MemoPrecomp->setObjectName(QStringLiteral("MemoPrecomp"));
  w.MemoPrecomp->setProperty("Tag", 0);
  // Tag 1 marks the log text as changed. Code that fills the memo has to set isOperating first, or
  // its own text would count as a change too.
  QObject::connect(w.MemoPrecomp, &QTextEdit::textChanged, &w, [&w] {
    if (!w.isOperating) w.MemoPrecomp->setProperty("Tag", 1);
  });
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  pv->addWidget(split, 1);
  // The log view's parent is the page: the page's Tag is the log's ID.
  pv->addWidget(new QLabel(QStringLiteral("Registro stampe")));
  pv->addWidget(w.MemoPrecomp);
  w.AdvOfficePagerDiete->addTab(w.PageDietePrecomp, QStringLiteral("Diete precompilate"));
  // Connected after the tabs are added, because adding the first tab to an empty QTabWidget
  // already emits currentChanged and would run the handler on a half-built page.
  QObject::connect(w.AdvOfficePagerDiete, &QTabWidget::currentChanged, &w, [&w](int index) {
    if (index == 2) ui::RunGuarded(QStringLiteral("Diete precompilate"), [&w] { w.MostraDocDiete(); });
    w.AggiornaAzioniDiete();
  });
  v->addWidget(w.AdvOfficePagerDiete, 1);
  // Page shown: the list is built while its caption is empty.
  QObject::connect(w.AdvOfficePager, &QTabWidget::currentChanged, &w, [&w, page](int) {
    // The outer pager signals changes to other pages too; comparing the widget instead of an index
    // keeps this right if the pages are reordered.
    if (w.AdvOfficePager->currentWidget() != page) return;
    // Text in the list label means the list is already built, so returning to the page does not
    // load it again. To force a reload at the next showing, clear the label.
    if (w.PazienteAperto() && w.AdvPanelDiete->text().isEmpty())
      ui::RunGuarded(QStringLiteral("Dietologia"), [&w] { w.AggiornaDiete(0); });
    w.AggiornaAzioniDiete();
  });
  return page;
}

}  // namespace estetica
