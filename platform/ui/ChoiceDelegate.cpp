/*
 * Shows a stored code by its name and edits it through a drop-down of the listed choices. Values
 * are compared as text, so a number 1 matches a choice stored as "1"; null matches none.
 */
#include "ChoiceDelegate.h"

#include <QComboBox>

QString TFixedChoiceDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  for (const auto& [stored, text] : m_choices)
    if (!value.isNull() && stored.toString() == value.toString()) return text;
  // An unlisted value is shown as it is.
  return QStyledItemDelegate::displayText(value, locale);
}

void TFixedChoiceDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  option->displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;  // a name, even over a numeric code
}

QWidget* TFixedChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* box = new QComboBox(parent);
  box->addItem(QString(), QVariant());  // no choice
  for (const auto& [stored, text] : m_choices) box->addItem(text, stored);
  return box;
}

// Entry 0 is the empty one, so the search starts at 1 and null stays on 0.
void TFixedChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  const QVariant v = index.data(Qt::EditRole);
  int at = 0;
  for (int i = 1; i < box->count(); ++i)
    if (!v.isNull() && box->itemData(i).toString() == v.toString()) at = i;
  box->setCurrentIndex(at);
}

void TFixedChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* box = static_cast<QComboBox*>(editor);
  // Writes the stored value, not the name; the empty entry writes an invalid QVariant, which is
  // null.
  model->setData(index, box->currentData(), Qt::EditRole);
}
