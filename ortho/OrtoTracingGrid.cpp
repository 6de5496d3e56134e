/*
 * Prepares a table view for editing tracing measurements and supplies its delegates: a line edit
 * limited by a pattern for the values, and a combo box that stores a kind's code but shows its
 * description. SetupTracingGrid wires these to the columns by field name and adds the filter that
 * makes Enter move across the row.
 */
#include "OrtoTracingGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>

#include "DataSet.h"
#include "DataSetModel.h"
#include "OrtoImgRules.h"
#include "Prompter.h"

TMaskDelegate::TMaskDelegate(const QString& mask, int maxLength, QObject* parent)
    : QStyledItemDelegate(parent), FMask(mask), FMaxLength(maxLength) {}

QWidget* TMaskDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* e = new QLineEdit(parent);
  // The validator requires the whole text to match the pattern, not just a part of it.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(FMask), e));
  // A length of 0 means no limit, which is what SetupTracingGrid passes for a field it cannot
  // find.
  if (FMaxLength > 0) e->setMaxLength(FMaxLength);
  return e;
}

TTipoDelegate::TTipoDelegate(ds::DataSet* kinds, QObject* parent) : QStyledItemDelegate(parent), FKinds(kinds) {}

QWidget* TTipoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* c = new QComboBox(parent);
  // The empty first entry lets the user clear the kind. Each entry shows the description and
  // carries the code as its data.
  c->addItem(QString(), QString());
  if (FKinds && FKinds->active()) {
    const int tipo = FKinds->fieldByName(QStringLiteral("Tipo")).index();
    const int descr = FKinds->fieldByName(QStringLiteral("Descr")).index();
    for (int r = 0; r < FKinds->fetchedCount(); ++r)
      c->addItem(FKinds->valueAt(r, descr).toString(), FKinds->valueAt(r, tipo).toString());
  }
  c->view()->setMinimumWidth(100);
  return c;
}

void TTipoDelegate::setEditorData(QWidget* editor, const QModelIndex& i) const {
  auto* c = static_cast<QComboBox*>(editor);
  // findData gives -1 for an empty list or an unknown code; max turns that into 0, so the empty
  // entry is shown.
  c->setCurrentIndex(std::max(0, c->findData(i.data(Qt::EditRole).toString().trimmed())));
}

void TTipoDelegate::setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const {
  // Stores the entry's code; the default delegate would not write the item data.
  m->setData(i, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
}

// Looks the code up again for each painted cell, so changes in the kinds show without a refresh of
// their own. An unknown code, or a closed kinds dataset, shows the code itself.
QString TTipoDelegate::displayText(const QVariant& value, const QLocale&) const {
  const QString code = value.toString().trimmed();
  if (FKinds && FKinds->active() && !code.isEmpty()) {
    const int tipo = FKinds->fieldByName(QStringLiteral("Tipo")).index();
    const int descr = FKinds->fieldByName(QStringLiteral("Descr")).index();
    for (int r = 0; r < FKinds->fetchedCount(); ++r)
      if (FKinds->valueAt(r, tipo).toString() == code) return FKinds->valueAt(r, descr).toString();
  }
  return code;
}

namespace {
// Enter moves to the next cell.
class EnterNext : public QObject {
public:
  explicit EnterNext(QTableView* v) : QObject(v), m_v(v) {}
  // Sits on the grid and not on its editors, so Enter in an open editor is not caught here.
  // Returning false lets the view handle the key as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    const QModelIndex cur = m_v->currentIndex();
    if (!cur.isValid()) return false;
    int c = cur.column() + 1;
    while (c < m_v->model()->columnCount() && m_v->isColumnHidden(c)) ++c;
    // Stays on the same row. With the columns set up below, Enter in NOTE (column 4) skips the
    // hidden 5 and 6, reaches 7, the column count, and leaves the cursor there; the key is still
    // consumed.
    if (c < m_v->model()->columnCount()) m_v->setCurrentIndex(cur.siblingAtColumn(c));
    return true;
  }

private:
  QTableView* m_v;
};
}  // namespace

ds::DataSetModel* SetupTracingGrid(QTableView* grid, ds::DataSet* tracing, ds::DataSet* kinds, const QStringList& labels) {
  const QStringList fields{"DATO", "VAL_NORM", "TIPOMISURA", "VALORE", "NOTE", "DEVPOS", "DEVNEG"};
  // The caller's labels are used only if there is exactly one per field, seven in all; any other
  // number falls back to the built-in captions.
  const QStringList captions =
      labels.size() == fields.size() ? labels : QStringList{"Dato", "Val.Standard", "Tipo", "Valore", "Note", "Dev +", "Dev -"};
  // A DataSetModel already on the grid is kept with its dataset and columns, and receives the
  // captions anew.
  auto* model = qobject_cast<ds::DataSetModel*>(grid->model());
  if (!model) {
    model = new ds::DataSetModel(tracing, grid);
    model->setColumns(fields);
    grid->setModel(model);
  }
  for (int i = 0; i < fields.size(); ++i) model->setColumnLabel(fields[i], captions[i]);
  QObject::connect(model, &ds::DataSetModel::errorOccurred, grid, [](const QString& m) { ui::error(m); });
  // Takes the field's size as the editor's maximum length, so typed text cannot outgrow the
  // column.
  auto width = [tracing](const char* f) {
    const ds::Field* fl = tracing ? tracing->findField(QString::fromLatin1(f)) : nullptr;
    return fl ? fl->size() : 0;
  };
  grid->setItemDelegateForColumn(model->columnOf(QStringLiteral("VAL_NORM")),
                                 new TMaskDelegate(TracingMaskA(), width("VAL_NORM"), grid));
  for (const char* f : {"VALORE", "DEVPOS", "DEVNEG"})
    grid->setItemDelegateForColumn(model->columnOf(QString::fromLatin1(f)), new TMaskDelegate(TracingMaskB(), width(f), grid));
  grid->setItemDelegateForColumn(model->columnOf(QStringLiteral("TIPOMISURA")), new TTipoDelegate(kinds, grid));
  // The two deviation columns stay in the model with their delegates, so showing them later takes
  // no more setup.
  for (const char* f : {"DEVPOS", "DEVNEG"}) grid->setColumnHidden(model->columnOf(QString::fromLatin1(f)), true);
  // No editor opened by a mere move: closing it would write its row and end a new one.
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // Keeps a click on a header from reordering the measurements.
  grid->setSortingEnabled(false);
  grid->installEventFilter(new EnterNext(grid));
  return model;
}
