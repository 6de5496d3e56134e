/*
 * Edits the methods and their measures in two memory tables, so cancelling the dialog simply drops
 * the changes and the file is written only by accept(). FCurrent, the ID of the current method,
 * ties the tables together: the measures are filtered by it and new measures receive it. Moving in
 * the method table runs MethodChanged, which updates FCurrent and refilters. Any code that changes
 * FCurrent has to refilter as well, or the right grid keeps showing another method's measures.
 */
#include "OrtoPersMetodiche.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "MemDataSet.h"
#include "Named.h"
#include "OrtoImgRules.h"
#include "OrtoMain.h"
#include "OrtoTracingGrid.h"
#include "Prompter.h"

namespace {

// Builds a grid whose current row and the dataset's current record follow each other. Each
// direction first checks whether the rows already agree, which stops the two connections from
// calling each other endlessly. Sorting is off.
QTableView* table(const char* name, ds::DataSetModel* model, QWidget* parent) {
  auto* v = ui::Named<QTableView>(name, parent);
  v->setModel(model);
  v->setSortingEnabled(false);
  v->verticalHeader()->hide();
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  QObject::connect(model, &ds::DataSetModel::currentRowChanged, v, [v, model](int row) {
    // With no current cell the column is -1, so it is raised to 0 to make a valid index.
    if (row >= 0 && v->currentIndex().row() != row) v->setCurrentIndex(model->index(row, std::max(0, v->currentIndex().column())));
  });
  // Must come after setModel, which gives the view a new selection model.
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v, [model](const QModelIndex& i) {
    if (i.isValid() && model->currentRow() != i.row()) model->setCurrentRow(i.row());
  });
  QObject::connect(model, &ds::DataSetModel::errorOccurred, v, [](const QString& m) { ui::error(m); });
  return v;
}

// Runs a toolbar action and turns an exception into a message, because exceptions must not escape
// from a slot into Qt's event loop.
void guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

}  // namespace

TOrtoPersMetodicheDlg::TOrtoPersMetodicheDlg(ds::DataSet* kinds, QWidget* parent, const QString& file)
    : QDialog(parent), FFile(file.isEmpty() ? OrthoFile() : file) {
  setObjectName(QStringLiteral("OrtoPersMetodicheDlg"));
  setWindowTitle(TOrtoMainFrm::Text(47715, QStringLiteral("Personalizzazione metodiche")));
  kbmMetodi = new ds::MemDataSet(this);
  kbmMetodi->setName(QStringLiteral("kbmMetodi"));
  kbmDati = new ds::MemDataSet(this);
  kbmDati->setName(QStringLiteral("kbmDati"));
  DefineMethodTables(*kbmMetodi, *kbmDati);
  // A new method has its ID from the start, before it is posted, so AddMethod can read it straight
  // after append.
  kbmMetodi->onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID")).setValue(NextMethodId(*kbmMetodi));
  };
  kbmDati->onNewRecord = [this](ds::DataSet& d) { d.fieldByName(QStringLiteral("ID")).setValue(FCurrent); };
  // Also covers lines inserted from the grid itself, which don't pass through AddLine. A method
  // still being inserted is posted first, so that the new line belongs to a stored method, and
  // FCurrent is brought up to date for the line's ID.
  kbmDati->beforeInsert = [this](ds::DataSet&) {
    if (kbmMetodi->state() == ds::State::Insert) kbmMetodi->post();
    FCurrent = kbmMetodi->isEmpty() ? FCurrent : kbmMetodi->fieldByName(QStringLiteral("ID")).asInteger();
  };
  kbmDati->onFilterRecord = [this](ds::DataSet& d) { return d.fieldByName(QStringLiteral("ID")).asInteger() == FCurrent; };
  {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      LoadMethods(FFile, *kbmMetodi, *kbmDati);
    } catch (const std::exception& e) {
      // Override cursors form a stack. The wait cursor is taken off while the message is open and
      // put back so that the restore below finds one to remove. After a failed load the dialog
      // still opens.
      QGuiApplication::restoreOverrideCursor();
      ui::error(QString::fromUtf8(e.what()));
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QGuiApplication::restoreOverrideCursor();
  }
  // Filtering starts only after loading, when FCurrent can be set to a real method.
  kbmDati->setFiltered(true);
  // -1 forces the next call to see a change. With no methods MethodChanged computes 0, which is
  // also the initial FCurrent, and it would return without filtering.
  FCurrent = -1;
  MethodChanged();
  connect(kbmMetodi, &ds::DataSet::scrolled, this, &TOrtoPersMetodicheDlg::MethodChanged);
  connect(kbmMetodi, &ds::DataSet::dataSetChanged, this, &TOrtoPersMetodicheDlg::MethodChanged);

  auto* mModel = new ds::DataSetModel(kbmMetodi, this);
  mModel->setColumns({QStringLiteral("Nome")});
  mModel->setColumnLabel(QStringLiteral("Nome"), TOrtoMainFrm::Text(47725, QStringLiteral("Metodica")));
  auto* dModel = new ds::DataSetModel(kbmDati, this);
  dModel->setColumns({QStringLiteral("DATO"), QStringLiteral("VAL_NORM"), QStringLiteral("DEVPOS"), QStringLiteral("DEVNEG"),
                      QStringLiteral("TIPOMISURA"), QStringLiteral("Note"), QStringLiteral("Ordine")});
  const std::pair<const char*, std::pair<int, const char*>> labels[] = {
      {"DATO", {47718, "Dato"}},     {"VAL_NORM", {47724, "Val.Standard"}}, {"DEVPOS", {47720, "Dev +"}},
      {"DEVNEG", {47719, "Dev -"}},  {"TIPOMISURA", {47723, "Tipo misura "}}, {"Note", {47721, "Note"}},
      {"Ordine", {47722, "Ordine"}}};
  for (const auto& l : labels)
    dModel->setColumnLabel(QString::fromLatin1(l.first), TOrtoMainFrm::Text(l.second.first, QString::fromUtf8(l.second.second)));

  auto* split = new QSplitter(this);
  auto* left = new QWidget(split);
  auto* right = new QWidget(split);
  cxGridMetodi = table("cxGridMetodi", mModel, left);
  cxGridDati = table("cxGridDati", dModel, right);
  // The view doesn't take ownership of a delegate, so the grid is also given as its parent.
  for (const char* f : {"VAL_NORM", "DEVPOS", "DEVNEG"})
    cxGridDati->setItemDelegateForColumn(dModel->columnOf(QString::fromLatin1(f)),
                                         new TMaskDelegate(TracingMaskB(), kbmDati->fieldByName(QString::fromLatin1(f)).size(), cxGridDati));
  cxGridDati->setItemDelegateForColumn(dModel->columnOf(QStringLiteral("TIPOMISURA")), new TTipoDelegate(kinds, cxGridDati));

  // Builds the four-button toolbar of one table and hands the actions back through the reference
  // parameters. Hint numbers count from firstHint: with 47881 the add button uses 47882, delete
  // 47883, save 47885 and cancel 47886. The button handlers capture the dataset by value because
  // they outlive this call.
  auto navigator = [this](QWidget* host, ds::DataSet* d, int firstHint, const char* prefix, QAction*& add,
                          QAction*& del, QAction*& post, QAction*& cancel) {
    auto* bar = new QToolBar(host);
    bar->setObjectName(QStringLiteral("Navigator%1").arg(QString::fromLatin1(prefix)));
    auto make = [&](const char* caption, int hint, std::function<void()> fn) {
      QAction* a = bar->addAction(QString::fromUtf8(caption));
      a->setObjectName(QStringLiteral("Action%1%2").arg(QString::fromLatin1(prefix), QString::fromUtf8(caption)));
      a->setToolTip(TOrtoMainFrm::Text(hint, QString::fromUtf8(caption)));
      connect(a, &QAction::triggered, this, [fn] { guarded(fn); });
      return a;
    };
    add = make("Aggiungi", firstHint + 1, [this, d] { d == kbmMetodi ? AddMethod() : AddLine(); });
    del = make("Elimina", firstHint + 2, [d] {
      if (d->active() && !d->isEmpty()) d->remove();
    });
    post = make("Salva", firstHint + 4, [d] {
      if (d->isEditing()) d->post();
    });
    cancel = make("Annulla", firstHint + 5, [d] {
      if (d->isEditing()) d->cancel();
    });
    return bar;
  };
  auto* lcol = new QVBoxLayout(left);
  lcol->addWidget(navigator(left, kbmMetodi, 47881, "Met", ActionMetAdd, ActionMetDel, ActionMetPost, ActionMetCancel));
  lcol->addWidget(cxGridMetodi);
  auto* rcol = new QVBoxLayout(right);
  rcol->addWidget(navigator(right, kbmDati, 47888, "Dat", ActionDatAdd, ActionDatDel, ActionDatPost, ActionDatCancel));
  rcol->addWidget(cxGridDati);
  split->setSizes({200, 600});

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(TOrtoMainFrm::Text(47717, QStringLiteral("Ok")), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("BtnOk"));
  QPushButton* no = buttons->addButton(TOrtoMainFrm::Text(47716, QStringLiteral("Annulla")), QDialogButtonBox::RejectRole);
  no->setObjectName(QStringLiteral("BtnAnnulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* col = new QVBoxLayout(this);
  col->addWidget(split, 1);
  col->addWidget(buttons);
  resize(900, 500);
}

// Returns early when the method is the same, since dataSetChanged also fires without a change of
// method and refiltering then would disturb a line being edited. On a real change the pending line
// is settled before the filter can hide it. No method at all counts as ID 0.
void TOrtoPersMetodicheDlg::MethodChanged() {
  const int id = kbmMetodi->active() && !kbmMetodi->isEmpty() ? kbmMetodi->fieldByName(QStringLiteral("ID")).asInteger() : 0;
  if (id == FCurrent) return;
  FCurrent = id;
  if (kbmDati->isEditing()) kbmDati->checkBrowseMode();
  kbmDati->refilter();
}

// A pending line is posted first, while the method it belongs to is still current. FCurrent is
// then set here directly, so the measures grid switches to the new method at once and a later
// MethodChanged finds nothing to do.
void TOrtoPersMetodicheDlg::AddMethod() {
  if (kbmDati->isEditing()) kbmDati->post();
  kbmMetodi->append();
  FCurrent = kbmMetodi->fieldByName(QStringLiteral("ID")).asInteger();
  kbmDati->refilter();
}

// A measure needs a method to belong to: one still being inserted is posted first, and with none
// in the table nothing is added.
void TOrtoPersMetodicheDlg::AddLine() {
  if (kbmMetodi->state() == ds::State::Insert) kbmMetodi->post();
  if (kbmMetodi->isEmpty()) return;
  kbmDati->append();
}

// Rows still in edit are posted before saving so that the last typed values are included. If a
// post or the save fails, the return skips QDialog::accept and the edits remain in the tables for
// another try.
void TOrtoPersMetodicheDlg::accept() {
  try {
    if (kbmDati->isEditing()) kbmDati->post();
    if (kbmMetodi->isEditing()) kbmMetodi->post();
    SaveMethods(FFile, *kbmMetodi, *kbmDati);
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  QDialog::accept();
}
