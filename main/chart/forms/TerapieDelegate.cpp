/*
 * Draws the cells of the therapy list. paint() has CellOf() gather a cell's field values from the
 * tree model, hands them to TerapieCellLook() with the data module's colour lists, and puts the
 * resulting font and colours into the style option before the style draws it.
 */
#include "TerapieDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include "DMShared.h"
#include "DataSetTreeModel.h"

TTerapieCell TTerapieDelegate::CellOf(const QModelIndex& index, bool selectedInFocus) const {
  TTerapieCell c;
  auto* tree = qobject_cast<const ds::DataSetTreeModel*>(index.model());
  // An index of another model, a proxy's included, yields a default cell.
  if (!tree) return c;
  const ds::Field* f = tree->columnField(index.column());
  c.colourColumn = f && f->fieldName().compare(QLatin1String(terlist::ColourField), Qt::CaseInsensitive) == 0;
  c.colour = tree->fieldValue(index, QString::fromLatin1(terlist::ColourField));
  c.colourByOperator = dmshared::ColorByOperator(m_dm);
  c.operatorCode = tree->fieldValue(index, QString::fromLatin1(terlist::OperatorField)).toString();
  c.typeCode = tree->fieldValue(index, QString::fromLatin1(terlist::TypeField)).toString();
  const QVariant image = tree->fieldValue(index, QString::fromLatin1(terlist::ImageField));
  // -1 stands for no image; a stored number goes through IndiceImmagineTerapie() first.
  c.imageIndex = image.isNull() ? -1 : IndiceImmagineTerapie(image.toInt());
  c.state = tree->fieldValue(index, QString::fromLatin1(terlist::StateField));
  c.selectedInFocus = selectedInFocus;
  return c;
}

void TTerapieDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  // An active window is enough, so the whole selected row counts and not just the cell with the
  // focus.
  const bool selectedInFocus = opt.state.testFlag(QStyle::State_Selected) &&
                               (opt.state.testFlag(QStyle::State_HasFocus) || opt.state.testFlag(QStyle::State_Active));
  const TTerapieCell cell = CellOf(index, selectedInFocus);
  const TTerapieCellLook look =
      TerapieCellLook(cell, dmshared::listColoriOp(m_dm), dmshared::listColoriTip(m_dm), opt.palette.color(QPalette::Base));
  opt.font.setBold(look.bold);
  opt.font.setStrikeOut(look.strikeOut);
  if (cell.colourColumn) {
    // A solid block: the text takes the background's colour.
    painter->fillRect(opt.rect, look.background);
    return;
  }
  if (look.background.isValid()) {
    opt.backgroundBrush = look.background;
    // The selection highlight would cover the background chosen for the cell.
    opt.state &= ~QStyle::State_Selected;
  }
  if (look.foreground.isValid()) opt.palette.setColor(QPalette::Text, look.foreground);
  const QWidget* w = opt.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

QSize TTerapieDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // A height of 0 or less keeps the height the style works out.
  if (const int h = dmshared::AltezzaRigaTerapie(m_dm); h > 0) s.setHeight(h);
  return s;
}
