/*
 * Supplies the delegates that draw and edit an icon, a note and a looked-up code in the chart's
 * grids. Their setModelData methods write through the model only when the value differs or was
 * typed. The look-up delegate works from lists such as ItemsOf reads from a dataset, and writes to
 * its key column whichever column is being edited. The button of the note editor takes another
 * path: TypicalNotes commits and closes the editor, then works on the dataset itself.
 */
#include "OrtoGridEditors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "DMShared.h"
#include "ChartRowHooks.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

// Gives null for an invalid index or one of another model, such as a proxy; callers have to test
// for it.
const ds::DataSetModel* modelOf(const QModelIndex& index) {
  return qobject_cast<const ds::DataSetModel*>(index.model());
}

QString fieldNameOf(const QModelIndex& index) {
  const ds::DataSetModel* m = modelOf(index);
  const ds::Field* f = m ? m->columnField(index.column()) : nullptr;
  return f ? f->fieldName() : QString();
}

}  // namespace

// --- icon

TOrtoIconDelegate::TOrtoIconDelegate(TDMClt& dm, QObject* parent) : QStyledItemDelegate(parent), m_dm(dm) {}

// The value is a position in the image list: with 10 images, 0 to 9 give a picture. Null, text
// that is no number, negative and larger values give a null image, which callers take as no icon.
QImage TOrtoIconDelegate::Icon(const QVariant& value) const {
  bool ok = false;
  const int i = value.toString().trimmed().toInt(&ok);
  if (!ok || value.isNull() || i < 0 || i >= int(dmshared::ImageListIcoClin(m_dm).size())) return {};
  return dmshared::ImageListIcoClin(m_dm)[size_t(i)];
}

void TOrtoIconDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->text.clear();  // the picture, never the number
  const QImage img = Icon(index.data(Qt::EditRole));
  if (img.isNull()) return;
  option->features |= QStyleOptionViewItem::HasDecoration;
  option->icon = QIcon(QPixmap::fromImage(img));
  // Each side is capped on its own: an image of 32 x 24 gets 16 x 16, one of 12 x 12 keeps its
  // size.
  option->decorationSize = img.size().boundedTo(QSize(16, 16));
  option->decorationAlignment = Qt::AlignCenter;
}

QWidget* TOrtoIconDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("EditIcona"));
  for (const TImageComboItem& item : chartrows::DocIconItems(m_dm)) {
    // A negative ImageIndex marks an entry without a picture; it is listed by its description
    // alone.
    const QImage img = item.ImageIndex >= 0 ? Icon(item.ImageIndex) : QImage();
    box->addItem(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)), item.Description, item.Value);
  }
  if (box->count() == 0) box->addItem(QString(), QVariant());  // no icons: only none
  return box;
}

void TOrtoIconDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  const QVariant v = index.data(Qt::EditRole);
  // Entry 0 is the fallback for a null value; null item data is never matched as text, so it
  // cannot pass for an empty string.
  int at = 0;
  for (int i = 0; i < box->count(); ++i)
    if (!v.isNull() && !box->itemData(i).isNull() && box->itemData(i).toString() == v.toString().trimmed()) at = i;
  box->setCurrentIndex(at);
}

void TOrtoIconDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  // Null and an empty string both read as "", so the second test is needed to notice a change
  // between them.
  if (box->currentData().toString() != index.data(Qt::EditRole).toString().trimmed() ||
      box->currentData().isNull() != index.data(Qt::EditRole).isNull())
    model->setData(index, box->currentData(), Qt::EditRole);
}

// --- note

TOrtoNoteDelegate::TOrtoNoteDelegate(TDMClt& dm, QObject* parent) : QStyledItemDelegate(parent), m_dm(dm) {}

QWidget* TOrtoNoteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("EditNote"));
  box->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* line = new QLineEdit(box);
  line->setObjectName(QStringLiteral("EditNoteText"));
  line->setFrame(false);
  const ds::DataSetModel* m = modelOf(index);
  // The field's size limits the typing; a size of 0 leaves the line at its default limit.
  if (const ds::Field* f = m ? m->columnField(index.column()) : nullptr; f && f->size() > 0) line->setMaxLength(f->size());
  auto* button = new QToolButton(box);
  button->setObjectName(QStringLiteral("BtnNoteTipiche"));
  button->setText(QStringLiteral("..."));
  button->setToolTip(QStringLiteral("Note Tipiche"));
  row->addWidget(line, 1);
  row->addWidget(button);
  // The view gives the focus to the editor widget, here the box; the proxy passes it on, so typing
  // goes straight into the line.
  box->setFocusProxy(line);
  // createEditor is const, but TypicalNotes emits signals and is not, hence the cast.
  auto* self = const_cast<TOrtoNoteDelegate*>(this);
  // A persistent index follows its row when rows are added or removed while the editor is open; a
  // plain one would go stale.
  const QPersistentModelIndex at(index);
  connect(button, &QToolButton::clicked, self, [self, box, at] { self->TypicalNotes(box, at); });
  return box;
}

void TOrtoNoteDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = editor->findChild<QLineEdit*>(QStringLiteral("EditNoteText"));
  line->setText(index.data(Qt::EditRole).toString());
  // The flag is the base line for setModelData, which writes only if it has been set since.
  line->setModified(false);
}

void TOrtoNoteDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  // Only a typed change is written: a mere visit posts nothing.
  auto* line = editor->findChild<QLineEdit*>(QStringLiteral("EditNoteText"));
  if (line->isModified()) model->setData(index, line->text(), Qt::EditRole);
}

void TOrtoNoteDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  // The editor takes the whole cell, so line and button share its full width.
  editor->setGeometry(option.rect);
}

void TOrtoNoteDelegate::TypicalNotes(QWidget* editor, const QModelIndex& index) {
  // What was typed is written first, so the typical notes open on it.
  emit commitData(editor);
  // The view may release the editor from here on, so the code below uses only the index.
  emit closeEditor(editor, QAbstractItemDelegate::NoHint);
  const ds::DataSetModel* m = modelOf(index);
  const QString field = fieldNameOf(index);
  if (!m || !index.isValid() || field.isEmpty()) return;
  ds::DataSet* rows = m->dataSet();
  try {
    // Records count from 1 and model rows from 0: row 4 is record 5. A dataset in edit is not
    // moved.
    if (rows->recNo() != index.row() + 1 && !rows->isEditing()) rows->setRecNo(index.row() + 1);
    chartrows::EditClinicalNote(m_dm, rows, field);
  } catch (const ds::Abort&) {
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));  // the row stays in edit, as a refused post leaves it
  }
}

// --- look-up

TOrtoLookupDelegate::TOrtoLookupDelegate(const QString& keyField, const Items& choices, const Items& names,
                                         QObject* parent)
    : QStyledItemDelegate(parent), m_key(keyField), m_choices(choices), m_names(names.isEmpty() ? choices : names) {}

// Returns code and description pairs, trimmed. A dataset that cannot be opened or has no SIGLA
// gives an empty list, and a failure is only logged, so the caller can still build its grid;
// without DESCRIZIONE the names are empty.
TOrtoLookupDelegate::Items TOrtoLookupDelegate::ItemsOf(ds::DataSet* d) {
  Items out;
  if (!d) return out;
  try {
    auto* sql = qobject_cast<ds::SqlDataSet*>(d);
    if (!d->active() && sql && sql->database() && sql->database()->connected()) d->open();
    if (!d->active()) return out;
    // Needed before the loop, which counts fetched rows only; otherwise the list could end early.
    d->fetchAll();
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("%1 non aperto: %2").arg(d->objectName(), ds::errorText(e)), QStringLiteral("messaggi"));
    return out;
  }
  const ds::Field* key = d->findField(QStringLiteral("SIGLA"));
  const ds::Field* descr = d->findField(QStringLiteral("DESCRIZIONE"));
  if (!key) return out;
  for (int i = 0, n = d->fetchedCount(); i < n; ++i)
    out.append({d->valueAt(i, key->index()).toString().trimmed(),
                descr ? d->valueAt(i, descr->index()).toString().trimmed() : QString()});
  return out;
}

// Searches m_names, not the choices, so a code that is no longer offered can still show its name.
// The match is exact and the first one wins.
QString TOrtoLookupDelegate::NameOf(const QString& key) const {
  for (const auto& item : m_names)
    if (item.first == key) return item.second;
  return QString();
}

void TOrtoLookupDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  if (fieldNameOf(index).compare(m_key, Qt::CaseInsensitive) != 0) return;  // a description column shows itself
  const QString key = index.data(Qt::EditRole).toString().trimmed();
  const QString name = NameOf(key);
  // A code without a name is shown as it is, so the cell does not look empty.
  option->text = name.isEmpty() ? key : name;
}

QWidget* TOrtoLookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  box->setObjectName(QStringLiteral("EditLookup"));
  auto* items = new QStandardItemModel(0, 2, box);
  // Row 0 carries no key; its null data reads as an empty string, which setModelData turns into a
  // null value.
  items->appendRow({new QStandardItem, new QStandardItem});  // none
  for (const auto& [key, name] : m_choices) {
    auto* k = new QStandardItem(key);
    auto* n = new QStandardItem(name.isEmpty() ? key : name);
    // The key sits on the second item because the box's model column is 1, and currentData and
    // itemData read from that column.
    n->setData(key, Qt::UserRole);
    items->appendRow({k, n});
  }
  // The drop-down lists code and description; the box shows the description.
  auto* view = new QTableView(box);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setShowGrid(false);
  box->setModel(items);
  // The box hands its model to the view here, so the columns can be measured only after this call.
  box->setView(view);
  box->setModelColumn(1);
  view->resizeColumnsToContents();
  // The popup would otherwise follow the width of the box and could cut off the descriptions.
  view->setMinimumWidth(view->horizontalHeader()->length() + 24);
  return box;
}

void TOrtoLookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  const ds::DataSetModel* m = modelOf(index);
  const ds::Field* key = m ? m->dataSet()->findField(m_key) : nullptr;
  // The key is read from the dataset by row, not from the edited cell, which may be the
  // description column.
  const QString current = key ? m->dataSet()->valueAt(index.row(), key->index()).toString().trimmed() : QString();
  int at = 0;
  for (int i = 1; i < box->count(); ++i)
    if (box->itemData(i, Qt::UserRole).toString() == current) at = i;
  box->setCurrentIndex(at);
}

void TOrtoLookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  const ds::DataSetModel* m = modelOf(index);
  if (!m) return;
  const QString chosen = box->currentData(Qt::UserRole).toString();
  const ds::Field* key = m->dataSet()->findField(m_key);
  // Nothing is written when the key is unchanged, so closing the editor on the same choice does
  // not put the row into edit.
  if (!key || m->dataSet()->valueAt(index.row(), key->index()).toString().trimmed() == chosen) return;
  const int column = m->columnOf(m_key);
  if (column < 0) return;  // the key is a column of every grid that looks it up
  // The write goes to the key's column, even if the editor was opened on another; "none" is stored
  // as null, not as an empty string.
  model->setData(model->index(index.row(), column), chosen.isEmpty() ? QVariant() : QVariant(chosen), Qt::EditRole);
}
