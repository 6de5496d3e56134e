/*
 * Runs dataset commands from a row of buttons and turns a list dataset into (text, key) pairs for
 * drop-downs and grid columns. A click goes through Run, which acts on the dataset and shows an
 * error if one is thrown; the dataset's signals also call UpdateButtons, so the buttons follow
 * changes made elsewhere. LookupItems reads the pairs, which FillLookupCombo puts in a combo and
 * TLookupDelegate shows in a cell while the model keeps the key.
 */
#include "StockNavigator.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QPushButton>
#include <QToolButton>

#include "DataSet.h"
#include "Prompter.h"

namespace stock {

std::function<int(QDialog&)> RunStockDialog = [](QDialog& d) { return d.exec(); };

namespace {
struct Look {
  const char* name;
  QStyle::StandardPixmap icon;
};
// Indexed by the Button value, so the rows must stay in the order of that enum: Insert is 4 and
// finds "BtnInsert".
const Look kLooks[] = {
    {"BtnFirst", QStyle::SP_MediaSkipBackward}, {"BtnPrior", QStyle::SP_MediaSeekBackward},
    {"BtnNext", QStyle::SP_MediaSeekForward},   {"BtnLast", QStyle::SP_MediaSkipForward},
    {"BtnInsert", QStyle::SP_FileDialogNewFolder}, {"BtnDelete", QStyle::SP_TrashIcon},
    {"BtnPost", QStyle::SP_DialogApplyButton},  {"BtnCancel", QStyle::SP_DialogCancelButton},
};
}  // namespace

TStockNavigator::TStockNavigator(ds::DataSet* dataSet, const QList<QPair<Button, QString>>& buttons, QWidget* parent)
    : QWidget(parent), m_ds(dataSet) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(1);
  for (const auto& [b, hint] : buttons) {
    auto* t = new QToolButton(this);
    t->setObjectName(QString::fromLatin1(kLooks[b].name));
    t->setIcon(style()->standardIcon(kLooks[b].icon));
    t->setToolTip(hint);
    t->setAutoRaise(true);
    lay->addWidget(t);
    m_buttons << qMakePair(b, t);
    // b is copied into the capture by name because C++17 does not let a lambda capture a
    // structured binding directly. The signal is emitted even when Run returned false.
    connect(t, &QToolButton::clicked, this, [this, b = b] {
      Run(m_ds, b);
      UpdateButtons();
      emit clicked(int(b));
    });
  }
  lay->addStretch();
  if (m_ds) {
    connect(m_ds, &ds::DataSet::stateChanged, this, &TStockNavigator::UpdateButtons);
    connect(m_ds, &ds::DataSet::scrolled, this, &TStockNavigator::UpdateButtons);
    connect(m_ds, &ds::DataSet::dataSetChanged, this, &TStockNavigator::UpdateButtons);
  }
  UpdateButtons();
}

QToolButton* TStockNavigator::button(Button b) const {
  for (const auto& [k, t] : m_buttons)
    if (k == b) return t;
  return nullptr;
}

bool TStockNavigator::Run(ds::DataSet* d, Button b) {
  if (!d || !d->active()) return false;
  try {
    switch (b) {
      // Each move calls checkBrowseMode first: if that throws, the cursor is not moved and Run
      // returns false.
      case First: d->checkBrowseMode(); d->first(); break;
      case Prior: d->checkBrowseMode(); d->prior(); break;
      case Next: d->checkBrowseMode(); d->next(); break;
      case Last: d->checkBrowseMode(); d->last(); break;
      case Insert: d->append(); break;
      case Delete:
        // A row still being inserted is not stored yet, so deleting it means cancelling it. On an
        // empty dataset nothing happens and Run still returns true.
        if (d->state() == ds::State::Insert) d->cancel();
        else if (!d->isEmpty()) d->remove();
        break;
      case Post:
        return PostPending(*d);
      case Cancel:
        if (d->isEditing()) d->cancel();
        break;
    }
    return true;
  } catch (const ds::Abort&) {
    return false;  // the rule has told why
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

void TStockNavigator::UpdateButtons() {
  const bool open = m_ds && m_ds->active();
  const bool editing = open && m_ds->isEditing();
  for (const auto& [b, t] : m_buttons) {
    bool on = open;
    // Post and Cancel follow the editing state; Delete is also on for a new row in an otherwise
    // empty dataset, where Run cancels it.
    if (b == Post || b == Cancel) on = editing;
    else if (b == Delete) on = open && (editing || !m_ds->isEmpty());
    t->setEnabled(on);
  }
}

bool PostPending(ds::DataSet& d) {
  try {
    if (d.isEditing()) d.post();
    return true;
  } catch (const ds::Abort&) {
    return false;  // the rule has told why
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

QList<QPair<QString, QVariant>> LookupItems(ds::DataSet& list, const QString& keyField, const QString& textField) {
  QList<QPair<QString, QVariant>> items;
  if (!list.active()) return items;
  // fetchedCount covers only the rows read so far, so the rest is loaded first; valueAt then reads
  // by row number.
  list.fetchAll();
  const ds::Field* key = list.findField(keyField);
  const ds::Field* text = list.findField(textField);
  if (!key || !text) return items;
  for (int i = 0; i < list.fetchedCount(); ++i)
    items << qMakePair(list.valueAt(i, text->index()).toString(), list.valueAt(i, key->index()));
  return items;
}

void FillLookupCombo(QComboBox* combo, ds::DataSet& list, const QString& keyField, const QString& textField) {
  const QSignalBlocker block(combo);
  // The chosen key is saved before clear() drops it. If the new list lacks it, findData gives -1
  // and the combo is left without a choice.
  const QVariant was = combo->currentData();
  combo->clear();
  for (const auto& [text, key] : LookupItems(list, keyField, textField)) combo->addItem(text, key);
  const int at = combo->findData(was);
  combo->setCurrentIndex(at);
}

QPushButton* StockButton(QWidget* parent, const char* text, const char* name) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromUtf8(name));
  return b;
}

TLookupDelegate::TLookupDelegate(const QList<QPair<QString, QVariant>>& items, QObject* parent)
    : QStyledItemDelegate(parent), m_items(items) {}

// Keys are compared as text, so an integer 3 matches "3". A null shows as blank, and a key without
// an item is passed to the base class to display.
QString TLookupDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  if (value.isNull() || !value.isValid()) return QString();
  for (const auto& [text, key] : m_items)
    if (key.toString() == value.toString()) return text;
  return QStyledItemDelegate::displayText(value, locale);
}

QWidget* TLookupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* c = new QComboBox(parent);
  for (const auto& [text, key] : m_items) c->addItem(text, key);
  return c;
}

void TLookupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* c = static_cast<QComboBox*>(editor);
  const QVariant v = index.data(Qt::EditRole);
  int at = -1;
  for (int i = 0; i < c->count(); ++i)
    if (c->itemData(i).toString() == v.toString()) at = i;
  c->setCurrentIndex(at);
}

void TLookupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* c = static_cast<QComboBox*>(editor);
  // With nothing chosen the model is not written, so a key missing from the items survives opening
  // and closing the editor.
  if (c->currentIndex() >= 0) model->setData(index, c->currentData(), Qt::EditRole);
}

}  // namespace stock
