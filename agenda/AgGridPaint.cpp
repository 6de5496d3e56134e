// Cell painting, icons and hint text of the appointment grids.
#include "AgGridPaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTableView>

#include "AgAbs.h"
#include "DM1.h"
#include "FbDatabase.h"
#include "AgendaConfig.h"

namespace {

// The clamp keeps the index inside the ten colours: 12 gives the last one and -1 the first.
QColor stateColour(int k) {
  static const QColor c[] = {QColor(0, 128, 0),   QColor(0, 0, 255),   QColor(255, 128, 0), QColor(128, 0, 128),
                             QColor(200, 0, 0),   QColor(120, 120, 120), QColor(60, 60, 60), QColor(0, 160, 160),
                             QColor(160, 160, 0), QColor(90, 60, 30)};
  return c[std::clamp(k, 0, 9)];
}

// A new pixmap has undefined contents, so it is cleared to transparent before an icon is drawn on
// it; otherwise the cell colour would not show around the shape.
QPixmap blank() {
  QPixmap pm(TAgGridDelegate::IconSize, TAgGridDelegate::IconSize);
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

TColor ColoreTestoContrasto(TColor colour) {
  const QColor c = ColorToQColor(colour);
  // The weighted sum runs from 0 to 1. Pure blue gives 0.114 and gets white text, yellow gives
  // 0.299 + 0.587 = 0.886 and gets black; exactly 0.5 counts as dark.
  const double l = (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0;
  return l <= 0.5 ? clWhite : clBlack;
}

QPixmap AgStateIcon(int k) {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(stateColour(k));
  // 1.5 plus half of 13 is 8, so the disc is centred in the 16 pixel square.
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setPen(Qt::white);
  QFont f;
  // The size is in pixels, not points, so the digit fits the disc whatever the screen resolution.
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(k));
  return pm;
}

QIcon AgColourIcon(TColor c) {
  QPixmap pm(16, 16);
  pm.fill(ColorToQColor(c));
  return QIcon(pm);
}

QPixmap AgMemoIcon() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setPen(QColor(120, 100, 0));
  p.setBrush(QColor(255, 240, 120));
  p.drawRect(2, 1, 11, 13);
  // Gives three lines, at y 4, 7 and 10, inside the sheet.
  for (int y = 4; y <= 11; y += 3) p.drawLine(4, y, 11, y);
  return pm;
}

QPixmap AgReservedIcon() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(80, 80, 80), 2));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, starting at three o'clock and going
  // counterclockwise, so 0 and 180 * 16 draw the upper half.
  p.drawArc(QRectF(4, 1, 8, 9), 0, 180 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 150, 0));
  p.drawRect(3, 7, 10, 8);
  return pm;
}

// 1 draws a green tick, 2 a red cross and anything else a blue envelope. PaintCell asks for 1 to 3
// only.
QPixmap AgConfirmIcon(int n) {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (n == 1) {
    p.setPen(QPen(QColor(0, 150, 0), 2.5));
    p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)}));
  } else if (n == 2) {
    p.setPen(QPen(QColor(210, 0, 0), 2.5));
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
  } else {
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    p.setBrush(QColor(150, 200, 255));
    p.drawRect(2, 4, 12, 9);
    p.drawLine(2, 4, 8, 9);
    p.drawLine(14, 4, 8, 9);
  }
  return pm;
}

// Either part may be missing: the line break is added only when a memo precedes the second line.
// An unknown code is shown as it is, so "XYZ" gives "Confermato XYZ: ", while an empty one reads
// as a plain confirmation.
QString AgHintLines(const QString& note, const QVariant& orNotifica, const QString& codNotifica) {
  QString text;
  if (!note.isEmpty()) text = QStringLiteral("Memo: ") + note;
  if (orNotifica.isValid() && !orNotifica.isNull()) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    const QString cod = codNotifica.trimmed();
    if (cod == QLatin1String("NOT"))
      text += QStringLiteral("Notificato: ");
    else if (cod == QLatin1String("ANN"))
      text += QStringLiteral("Annullato: ");
    else if (cod.isEmpty() || cod == QLatin1String("CON"))
      text += QStringLiteral("Confermato: ");
    else
      text += QStringLiteral("Confermato ") + cod + QStringLiteral(": ");
    // The day names are fixed, so they do not follow the system language. dayOfWeek() counts from
    // 1 for Monday, hence the minus one: Wednesday is 3 and gives "mer".
    static const char* const days[] = {"lun", "mar", "mer", "gio", "ven", "sab", "dom"};
    const QDate d = orNotifica.toDateTime().date();
    text += QString::fromLatin1(days[d.dayOfWeek() - 1]) + QLatin1Char(' ') + d.toString(QStringLiteral("dd/MM/yyyy"));
  }
  return text;
}

// Reads one appointment in a transaction of its own. The table name is part of the SQL text
// because an identifier cannot be bound as a parameter, so it first passes through
// AgendaTableIdentifier, and an empty result ends the call. A database error is not reported: the
// hint just stays empty.
QString AgHintText(db::Database& database, const QString& table, const QDate& day, const QTime& ora, bool modProtetta) {
  const QString t = agenda::AgendaTableIdentifier(table);
  if (t.isEmpty() || !ora.isValid()) return QString();
  QString text;
  db::Transaction tr(&database);
  try {
    if (!database.connected()) database.open();
    tr.start();
    db::Query q(&database, &tr);
    q.setSQL(QStringLiteral("select note,or_notifica,cod_notifica,p from ") + t +
             QStringLiteral(" where data = :data and ora = :ora"));
    q.bind(QStringLiteral("data"), day);
    q.bind(QStringLiteral("ora"), ora);
    q.execute();
    if (q.next()) {
      // A reserved appointment tells nothing outside reserved mode.
      if (q.value(3).asInteger() == 1 && !modProtetta) return QString();
      // The note is taken as raw bytes and decoded as UTF-8 here.
      text = AgHintLines(QString::fromUtf8(q.value(0).asBytes()), q.value(1).variant(), q.value(2).asString());
    }
    q.close();
  } catch (const std::exception&) {
  }
  try {
    // Nothing was written, but the commit ends the transaction. If it fails, the text already read
    // is still returned.
    if (tr.inTransaction()) tr.commit();
  } catch (...) {
  }
  return text;
}

// ---------------------------------------------------------------- the delegate

TAgGridDelegate::TAgGridDelegate(TAgAbs* view, QObject* parent) : QStyledItemDelegate(parent), m_view(view) {}

QSize TAgGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int height = DM1 ? DM1->DefaultRowHeight : 17;
  if (m_view->ColumnTag(index.column()) == 0) {
    const QVariant ora = index.data(Qt::EditRole);
    // A cell without a time has no key for the table of widths, so it is measured each time.
    if (ora.typeId() != QMetaType::QTime) return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height);
    // The stored widths hold for one font; another font empties them.
    if (option.font != m_oraFont) {
      m_oraFont = option.font;
      m_oraWidth.clear();
    }
    // The key is the time in milliseconds, which fits an int: 08:30 is 30600000 and a whole day is
    // 86400000.
    const int key = ora.toTime().msecsSinceStartOfDay();
    auto w = m_oraWidth.constFind(key);
    if (w == m_oraWidth.constEnd()) w = m_oraWidth.insert(key, QStyledItemDelegate::sizeHint(option, index).width());
    return QSize(*w, height);
  }
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(height);
  return s;
}

// Draws the cell entirely through PaintCell, without the base class, after turning the model
// column into the view's column number.
void TAgGridDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int n = m_view->ColumnTag(index.column());
  const bool selected = option.state & QStyle::State_Selected;
  const bool focused = option.state & QStyle::State_HasFocus;
  PaintCell(p, option.rect, index.row(), n, selected, focused);
}

// Four cases are tested in order: time column, continuation row, empty slot, appointment. Each way
// out needs its own restore() to match the save() here, or the clip of this cell would stay on the
// painter for the next one.
void TAgGridDelegate::PaintCell(QPainter* p, const QRect& r, int row, int n, bool selected, bool focused) const {
  const QPalette pal;
  p->save();
  p->setClipRect(r);
  if (n == 0) {
    const bool cur = m_view->CurrentRow() == row;
    p->fillRect(r, cur ? pal.highlight() : pal.button());
    p->setPen(cur ? pal.highlightedText().color() : pal.buttonText().color());
    p->drawText(r.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                agenda::AgendaTimeText(m_view->OraRiga(row)));
    p->restore();
    return;
  }
  const auto val = [&](const char* f) { return m_view->CellValue(row, QLatin1String(f), n); };
  QString text = val("A").toString();
  if (DM1 && DM1->MostraOpGriglia) {
    // The operator is put before an existing text only. Adding it to an empty one would make a
    // free slot pass for an appointment further down.
    const QString op = val("O").toString().trimmed();
    if (!op.isEmpty() && !text.isEmpty()) text = op + QLatin1Char(' ') + text;
  }
  const QString txtProtect = DM1 ? DM1->TxtProtect : QString();
  bool reserved = false;
  // A cell that already shows TxtProtect as its text gets no reserved mark.
  if (DM1 && DM1->IcoPretect && text != txtProtect) {
    const QString pv = val("P").toString();
    reserved = !pv.isEmpty() && pv.at(0) == QLatin1Char('1');
  }
  // 0 stands for "no colour" in all the cases below, each of which then has its own fallback.
  const TColor c = val("C").isNull() ? 0 : TColor(val("C").toInt());
  const TColor colorApp = DM1 ? DM1->ColorApp : TColor(0xE1FFFF);
  const bool following = val("S").toInt() == 1;
  const QVariant tv = val("T");
  const int tval = tv.toInt();
  // Last pixel inside the cell: left 10 and width 50 give 59.
  const int right = r.left() + r.width() - 1;
  const int bottom = r.top() + r.height() - 1;

  // A continuation row shows no text, just the colour and the side lines that carry on the frame
  // of the row above; the bottom line closes it when the value is 1. It is tested before the empty
  // text, or it would be painted as a free slot.
  if (following) {
    p->fillRect(r, ColorToQColor(c != 0 ? c : colorApp));
    p->setPen(Qt::black);
    p->drawLine(r.left(), r.top(), r.left(), bottom);
    p->drawLine(right - 2, r.top(), right - 2, bottom);
    if (tval == 1) p->drawLine(r.left(), bottom - 2, right, bottom - 2);
    p->restore();
    return;
  }
  if (text.isEmpty()) {
    const QString b = val("B").toString();
    const QChar mark = b.isEmpty() ? QLatin1Char('1') : b.at(0);
    // Pattern brushes leave gaps, so the background goes first. A missing mark counts as '1',
    // which means no hatching.
    p->fillRect(r, pal.base());
    if (mark == QLatin1Char('0')) {
      if (c != 0) {
        p->fillRect(r, QBrush(ColorToQColor(c), Qt::VerPattern));
      } else {
        p->fillRect(r, QBrush(QColor(192, 192, 192), Qt::DiagCrossPattern));
      }
    } else if (mark == QLatin1Char('2')) {
      if (c != 0)
        p->fillRect(r, QBrush(ColorToQColor(c), Qt::VerPattern));
      else
        p->fillRect(r, QBrush(Qt::red, Qt::FDiagPattern));
    } else if (c != 0) {
      p->fillRect(r, ColorToQColor(c));
    }
    // The highlight is laid on with an alpha of 90 out of 255, so the hatching stays visible under
    // it.
    if (selected) p->fillRect(r, QColor(pal.highlight().color().red(), pal.highlight().color().green(),
                                        pal.highlight().color().blue(), 90));
    p->restore();
    return;
  }
  bool ok = false;
  const QString iv = val("I").toString();
  // The first character alone counts: "7x" gives 7, "x" fails and gives no icon. hasState keeps a
  // real "0", which has an icon, apart from an empty value, which has none.
  int state = iv.isEmpty() ? 0 : iv.left(1).toInt(&ok);
  if (!ok) state = 0;
  const bool hasState = !iv.isEmpty() && ok;
  const QColor brush = selected ? pal.highlight().color() : ColorToQColor(c != 0 ? c : colorApp);
  QColor font = focused ? pal.highlightedText().color() : Qt::black;
  // With a colour of its own the cell takes its contrast from the brush really used, so a selected
  // cell is judged by the highlight colour and the focus colour above is replaced.
  if (c != 0) font = ColorToQColor(ColoreTestoContrasto(QColorToColor(brush)));
  p->fillRect(r, brush);
  // x moves right past each mark drawn. With the 4 pixel bar and two icons of 16 it stands at 36,
  // and the text starts one pixel further and ends at the right edge.
  int x = r.left();
  const bool month = m_view->IsMonthView();
  if (!month && val("D").toInt() == 1) {
    p->fillRect(QRect(r.left(), r.top(), 4, r.height()), ColorToQColor(0xE5B342));
    x += 4;
  }
  const int top = r.top() + 1;
  if (reserved) {
    p->drawPixmap(x, top, AgReservedIcon());
    x += IconSize;
  }
  if (hasState) {
    p->drawPixmap(x, top, AgStateIcon(state));
    x += IconSize;
  }
  p->setPen(font);
  p->drawText(QRect(x + 1, top, right - x, r.height() - 1), Qt::AlignLeft | Qt::AlignTop, text);
  const bool memo = !val("M").toString().isEmpty();
  // The sheet inside the icon ends at its pixel 13, so starting 13 pixels before the edge puts it
  // flush right; the transparent rest is clipped.
  if (memo) p->drawPixmap(right - IconSize + 3, top, AgMemoIcon());
  const int conf = val("N").toInt();
  // Next to a memo the mark moves 12 pixels further left: it starts at right - 29 and ends at
  // right - 14, just before the memo icon.
  if (!month && conf > 0 && conf <= 3)
    p->drawPixmap(right - IconSize - 1 - (memo ? 12 : 0), r.top() - 1, AgConfirmIcon(conf));
  const int noHLine = DM1 ? DM1->DefaultNoHLine : 0;
  // With 0 the frame needs a value above zero, with 1 a value that is not null is enough, so a 0
  // is framed only in the second case; other settings draw none. The lines come last so the icons
  // do not cover them.
  if ((noHLine == 0 && tval > 0) || (noHLine == 1 && !tv.isNull())) {
    p->setPen(Qt::black);
    p->drawLine(r.left(), r.top(), right, r.top());
    p->drawLine(r.left(), r.top(), r.left(), bottom);
    p->drawLine(right - 2, r.top(), right - 2, bottom);
  }
  p->restore();
}
