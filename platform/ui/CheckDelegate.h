#pragma once
// A grid column of a "1"/"0" switch stored as text, drawn as a check box instead of the
// digit; a click writes the other code through the model (which posts the row), unless
// the column is read-only or the view takes no edits.
#include <QStyledItemDelegate>

namespace ui {

class CheckDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool readOnly = false;
  QString checked = QStringLiteral("1"), unchecked = QStringLiteral("0");

  // Whether a stored value reads as ticked ("1" or "true").
  bool isChecked(const QModelIndex& i) const;
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  bool editorEvent(QEvent* e, QAbstractItemModel* m, const QStyleOptionViewItem& o, const QModelIndex& i) override;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
};

}  // namespace ui
