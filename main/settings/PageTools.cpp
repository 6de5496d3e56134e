/*
 * Gives settings pages grid columns limited to a closed list, controls bound to a dataset field,
 * and handlers that show a failure instead of letting the exception escape. For a pick-list column
 * the delegate builds a combo from the model's lists. The combo carries the stored values as item
 * data, and the model turns them into texts for display and checks them again when they are
 * written. The Bound functions create and bind a control, and PostOnChange adds the immediate post
 * where a page wants it.
 */
#include "PageTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include "DMDialogs.h"
#include "FieldBinder.h"
#include "LogFile.h"
#include "Prompter.h"

namespace settingsdlg {

void TPickListModel::setPickList(const QString& field, const QStringList& values, const QStringList& texts) {
  // Texts of a different length are replaced by the values, so every index found in values is also
  // valid in texts: values "1", "2" with a single text show "1" and "2".
  m_lists[field.toUpper()] = List{values, texts.size() == values.size() ? texts : values};
  // Cells already on screen depend on the list, so all are announced as changed; without rows
  // there is no last index to name.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Null when the column has no field or no list. The pointer leads into m_lists, whose entries stay
// in place when lists for other fields are added.
const TPickListModel::List* TPickListModel::listOf(int column) const {
  ds::Field* f = columnField(column);
  if (!f) return nullptr;
  auto it = m_lists.find(f->fieldName().toUpper());
  return it == m_lists.end() ? nullptr : &it->second;
}

bool TPickListModel::hasPickList(int column) const { return listOf(column) != nullptr; }
QStringList TPickListModel::pickValues(int column) const { return listOf(column) ? listOf(column)->values : QStringList(); }
QStringList TPickListModel::pickTexts(int column) const { return listOf(column) ? listOf(column)->texts : QStringList(); }

QVariant TPickListModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole && index.isValid())
    if (const List* l = listOf(index.column())) {
      // The lookup needs the stored value, so the base model is asked for the edit role. Blanks
      // around it are ignored, and a value outside the list is shown as it is.
      const QString v = ds::DataSetModel::data(index, Qt::EditRole).toString().trimmed();
      const int i = l->values.indexOf(v);
      return i >= 0 ? l->texts[i] : v;
    }
  return ds::DataSetModel::data(index, role);
}

bool TPickListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::EditRole && index.isValid())
    if (const List* l = listOf(index.column())) {
      const QString v = value.toString().trimmed();
      // An empty entry skips the list check and is passed on as an invalid QVariant, not as an
      // empty string.
      if (!v.isEmpty() && !l->values.contains(v)) {
        emit errorOccurred(QStringLiteral("Valore \"%1\" non previsto: sceglierlo dall'elenco.").arg(v));
        return false;
      }
      return ds::DataSetModel::setData(index, v.isEmpty() ? QVariant() : QVariant(v), role);
    }
  return ds::DataSetModel::setData(index, value, role);
}

QWidget* TPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  auto* m = qobject_cast<const TPickListModel*>(i.model());
  if (!m || !m->hasPickList(i.column())) return QStyledItemDelegate::createEditor(parent, o, i);
  auto* c = new QComboBox(parent);
  // The blank first item lets the user clear the cell, and setEditorData falls back to it at index
  // 0.
  c->addItem(QString(), QString());
  const QStringList values = m->pickValues(i.column()), texts = m->pickTexts(i.column());
  for (int k = 0; k < values.size(); ++k) c->addItem(texts[k], values[k]);
  return c;
}

void TPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* c = qobject_cast<QComboBox*>(editor)) {
    // findData returns -1 when nothing matches, which max turns into 0, the blank item.
    c->setCurrentIndex(std::max(0, c->findData(index.data(Qt::EditRole).toString().trimmed())));
    return;
  }
  QStyledItemDelegate::setEditorData(editor, index);
}

void TPickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* c = qobject_cast<QComboBox*>(editor)) {
    // The item data is the stored value; the visible text could fail the list check in
    // TPickListModel::setData.
    model->setData(index, c->currentData(), Qt::EditRole);
    return;
  }
  QStyledItemDelegate::setModelData(editor, model, index);
}

void Guarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
  }
}

QCheckBox* BoundCheck(const QString& name, const QString& text, ds::DataSet* row, const QString& field, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  ds::FieldBinder::bind(c, row, field);
  return c;
}

QComboBox* BoundChoice(const QString& name, const std::vector<std::pair<QString, QString>>& items, ds::DataSet* row,
                       const QString& field, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  for (const auto& [value, text] : items) c->addItem(text, value);
  ds::FieldBinder::bind(c, row, field);
  return c;
}

QSpinBox* BoundSpin(const QString& name, int max, ds::DataSet* row, const QString& field, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  // The range is set before binding because a spin box clamps values to it, and its default
  // maximum is 99.
  s->setRange(0, max);
  ds::FieldBinder::bind(s, row, field);
  return s;
}

namespace {
// Posts only a row that is open and being edited, so a click that changed nothing is harmless. A
// failed post is shown by Guarded and does not escape into Qt's signal delivery.
void postRow(ds::DataSet* row) {
  Guarded([row] {
    if (row->active() && row->isEditing()) row->post();
  });
}
}  // namespace

// The row is captured as a plain pointer, so the dataset must stay alive as long as the box can be
// clicked.
void PostOnChange(QCheckBox* box, ds::DataSet* row) {
  // The binder has written the field by then (it follows the state change).
  QObject::connect(box, &QCheckBox::clicked, box, [row] { postRow(row); });
}

void PostOnChange(QComboBox* box, ds::DataSet* row) {
  // activated reports a choice made by the user, not an index set by code, so loading the combo
  // does not post.
  QObject::connect(box, &QComboBox::activated, box, [row] { postRow(row); });
}

void OpenImgImpFile(QPushButton* button, bool images) {
  QObject::connect(button, &QPushButton::clicked, button, [button, images] {
    try {
      // The window is looked up at the click, when the button already sits in its final dialog.
      DMDialogs().ImgImpFile(button->window(), images);
    } catch (const std::exception& e) {
      ui::error(ds::errorText(e));
    }
  });
}

bool AskDatabase(TDatabaseDlgData& data) {
  return DMDialogs().OpenDatabase(data);
}

}  // namespace settingsdlg
