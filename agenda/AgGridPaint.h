#pragma once
// How the appointment grids paint their cells: appointment colours and frames,
// closed slots, absent operators, activity colours, the state, reserved, memo,
// confirmation and cloud marks; the hint text of a cell.
#include <QColor>
#include <QIcon>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTime>

#include "FontText.h"

class TAgAbs;
namespace db {
class Database;
}

// White on dark colours, black on light ones (luminance 0.299 R + 0.587 G + 0.114 B).
TColor ColoreTestoContrasto(TColor colour);

// The hint of an appointment: "Memo: " + note, then its confirmation line.
// Outside reserved mode a reserved appointment has none.
QString AgHintLines(const QString& note, const QVariant& orNotifica, const QString& codNotifica);
QString AgHintText(db::Database& database, const QString& table, const QDate& day, const QTime& ora, bool modProtetta);

// The icons of the grids (drawn, 16 by 16): state k (0..9), memo, reserved mark,
// confirmation 1..3.
QPixmap AgStateIcon(int k);
QPixmap AgMemoIcon();
QPixmap AgReservedIcon();
QPixmap AgConfirmIcon(int n);
// A square of a colour (toolbar buttons of agendas, colours and activities).
QIcon AgColourIcon(TColor c);

class TAgGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int IconSize = 16;
  TAgGridDelegate(TAgAbs* view, QObject* parent);
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Paints one cell of view column n (0: the time column) of a row.
  void PaintCell(QPainter* p, const QRect& rect, int row, int n, bool selected, bool focused) const;

private:
  TAgAbs* m_view;
  // The time column fits its text and is measured at every refill of the view: the
  // width of an hour's text in a font, measured once, by the hour (the font's key and the
  // hour's text cost more than the measure they would look up).
  mutable QFont m_oraFont;
  mutable QHash<int, int> m_oraWidth;
};
