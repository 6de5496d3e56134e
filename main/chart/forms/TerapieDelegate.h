#pragma once
// The delegate that draws the therapy list (a view over TDMClt::TreeTerapie) by the
// data module's rule of a cell's look (TerapieCellLook, DMCltTerList.h).
#include <QStyledItemDelegate>

#include "DMCltTerList.h"

class TDMClt;

// DisegnaCellaTerapie and AltezzaRigaTerapie for a view over TDMClt::TreeTerapie.
class TTerapieDelegate : public QStyledItemDelegate {
public:
  explicit TTerapieDelegate(TDMClt& dm, QObject* parent = nullptr) : QStyledItemDelegate(parent), m_dm(dm) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The cell's inputs read from the tree's node.
  TTerapieCell CellOf(const QModelIndex& index, bool selectedInFocus) const;

private:
  TDMClt& m_dm;
};
