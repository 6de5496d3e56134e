/*
 * Draws a text switch as a centred check box and flips it on a mouse release. Painting and
 * clicking both read the value through isChecked, so a click always writes the opposite of what is
 * shown. No editor is ever opened.
 */
#include "CheckDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace ui {

bool CheckDelegate::isChecked(const QModelIndex& i) const {
  // Empty or null reads as unticked, so the first click writes checked. A stored "TRUE" reads as
  // ticked and becomes "0" with the default codes.
  const QString v = i.data(Qt::EditRole).toString().trimmed();
  return v == checked || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void CheckDelegate::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  QStyleOptionViewItem opt = o;
  initStyleOption(&opt, i);
  // With the text gone, the style still draws the cell's background and selection, without the
  // digit.
  opt.text.clear();
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
  QStyleOptionButton box;
  // Only the size matters here; the next line moves the box to the cell's centre.
  box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, opt.widget);
  box.rect.moveCenter(o.rect.center());
  box.state = (isChecked(i) ? QStyle::State_On : QStyle::State_Off) | (readOnly ? QStyle::State_None : QStyle::State_Enabled);
  style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p, opt.widget);
}

QWidget* CheckDelegate::createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const { return nullptr; }

bool CheckDelegate::editorEvent(QEvent* e, QAbstractItemModel* m, const QStyleOptionViewItem& o, const QModelIndex& i) {
  if (readOnly || e->type() != QEvent::MouseButtonRelease) return false;
  const auto* view = qobject_cast<const QAbstractItemView*>(o.widget);
  // Without an item view in o.widget, only readOnly can block the click.
  if (view && view->editTriggers() == QAbstractItemView::NoEditTriggers) return false;
  // Posted at once: the model edits and posts the row.
  return m->setData(i, isChecked(i) ? unchecked : checked, Qt::EditRole);
}

QSize CheckDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const {
  QStyle* style = o.widget ? o.widget->style() : QApplication::style();
  QStyleOptionButton box;
  const QRect r = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, o.widget);
  return {r.width() + 8, r.height() + 4};
}

}  // namespace ui
