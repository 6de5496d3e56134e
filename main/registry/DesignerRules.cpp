/*
 * Works out rectangles for the run-time designer from plain values: the functions take the current
 * bounds and return new ones, keeping nothing between calls, so applying the result and
 * remembering the cursor is up to the caller. Handles and key steps deal with one control's
 * bounds. The alignments work on TAlignItem, which joins a box to its label, and they start from a
 * copy of the input boxes, so the result has the same order and size as the input even when
 * nothing moves.
 */
#include "DesignerRules.h"

#include <algorithm>
#include <numeric>

namespace designer {

// Each handle straddles its edge by 2 pixels: with x = 10 and width = 20 the right edge is at 30
// and a right-hand handle starts at 28.
QRect GrabHandleRect(TGrabHandleDirect d, const QRect& c) {
  const int L = c.x(), T = c.y(), W = c.width(), H = c.height();
  const int midX = L + (W - GrabHandleSize) / 2, midY = T + (H - GrabHandleSize) / 2;  // rounds toward zero
  QPoint p;
  switch (d) {
    case fdLeftUp: p = {L - 2, T - 2}; break;
    case fdUp: p = {midX, T - 2}; break;
    case fdRightUp: p = {L + W - 2, T - 2}; break;
    case fdRight: p = {L + W - 2, midY}; break;
    case fdRightDown: p = {L + W - 2, T + H - 2}; break;
    case fdDown: p = {midX, T + H - 2}; break;
    case fdLeftDown: p = {L - 2, T + H - 2}; break;
    case fdLeft: p = {L - 2, midY}; break;
  }
  return QRect(p, QSize(GrabHandleSize, GrabHandleSize));
}

Qt::CursorShape GrabHandleCursor(TGrabHandleDirect d, int selectedCount) {
  if (selectedCount > 1) return Qt::ArrowCursor;
  switch (d) {
    case fdLeftUp:
    case fdRightDown: return Qt::SizeFDiagCursor;
    case fdRightUp:
    case fdLeftDown: return Qt::SizeBDiagCursor;
    case fdUp:
    case fdDown: return Qt::SizeVerCursor;
    default: return Qt::SizeHorCursor;
  }
}

bool IsCorner(TGrabHandleDirect d) { return d == fdLeftUp || d == fdRightUp || d == fdRightDown || d == fdLeftDown; }

// The differences are old cursor minus new, so moving right gives a negative dx. Dragging a left
// handle 10 pixels to the left gives dx = 10: x 100, width 50 becomes x 90, width 60, and the
// right edge stays at 150.
HandleStep HandleDrag(TGrabHandleDirect d, const QRect& bounds, int dx, int dy) {
  HandleStep s{bounds};
  if (std::abs(dx) < 2 && std::abs(dy) < 2) return s;
  int l = bounds.x(), t = bounds.y(), w = bounds.width(), h = bounds.height();
  const bool left = d == fdLeftUp || d == fdLeft || d == fdLeftDown;
  const bool right = d == fdRightUp || d == fdRight || d == fdRightDown;
  const bool top = d == fdLeftUp || d == fdUp || d == fdRightUp;
  const bool bottom = d == fdLeftDown || d == fdDown || d == fdRightDown;
  if (d == fdRight && w - dx < 2) return s;  // the whole step dropped
  // A side that would shrink below 2 pixels is skipped and its moved flag stays false, so the
  // remembered coordinate must not follow the cursor there. A corner handle can still change the
  // other axis.
  if (left && w + dx > 1) {
    l -= dx;
    w += dx;
    s.movedX = true;
  }
  if (right && w - dx > 1) {
    w -= dx;
    s.movedX = true;
  }
  if (top && h + dy >= 2) {
    t -= dy;
    h += dy;
    s.movedY = true;
  }
  if (bottom && h - dy >= 2) {
    h -= dy;
    s.movedY = true;
  }
  s.bounds = QRect(l, t, w, h);
  return s;
}

QRect KeyStep(const QRect& b, int key, bool shift, bool ctrl) {
  if (ctrl) {
    switch (key) {
      case Qt::Key_Left: return b.translated(-1, 0);
      case Qt::Key_Right: return b.translated(1, 0);
      case Qt::Key_Up: return b.translated(0, -1);
      case Qt::Key_Down: return b.translated(0, 1);
      default: return b;
    }
  }
  if (!shift) return b;
  QRect r = b;
  switch (key) {
    case Qt::Key_Left:
      // The smallest size reached is 2: a width of 3 becomes 2, a width of 2 stays. Only the right
      // or bottom edge moves.
      if (b.width() - 1 > 1) r.setWidth(b.width() - 1);
      break;
    case Qt::Key_Up:
      if (b.height() - 1 > 1) r.setHeight(b.height() - 1);
      break;
    case Qt::Key_Right: r.setWidth(b.width() + 1); break;
    case Qt::Key_Down: r.setHeight(b.height() + 1); break;
    default: break;
  }
  return r;
}

QRect TAlignItem::labelRect() const {
  if (!labeled) return QRect();
  return QRect(TLabeledDBEdit::LabelPlace(position, spacing, box, label), label);
}

QRect TAlignItem::extent() const { return labeled ? box.united(labelRect()) : box; }

namespace {
// A label counts for an alignment only when it sits on the side in question, hence this test for
// both the reference and the item.
bool labelAt(const TAlignItem& i, TLabelPosition p) { return i.labeled && i.position == p; }
}  // namespace

QList<QRect> Align(TAlign how, const QList<TAlignItem>& items) {
  QList<QRect> out;
  for (const TAlignItem& i : items) out << i.box;
  if (items.size() < 2) return out;
  const TAlignItem& ref = items.first();
  for (int n = 1; n < items.size(); ++n) {
    const TAlignItem& i = items[n];
    QRect& b = out[n];
    switch (how) {
      case TAlign::Left: {
        const int refLeft = labelAt(ref, TLabelPosition::lpLeft) ? ref.labelRect().x() : ref.box.x();
        // The box is pushed right to leave room for its own label: with refLeft 10, a label 40
        // wide and spacing 3, it starts at 53.
        b.moveLeft(labelAt(i, TLabelPosition::lpLeft) ? refLeft + i.label.width() + i.spacing : refLeft);
        break;
      }
      case TAlign::Right: {
        const QRect r = labelAt(ref, TLabelPosition::lpRight) ? ref.labelRect() : ref.box;
        // x + width is used because QRect::right() is one pixel less.
        const int refRight = r.x() + r.width();
        b.moveLeft(labelAt(i, TLabelPosition::lpRight) ? refRight - i.label.width() - i.spacing - i.box.width()
                                                       : refRight - i.box.width());
        break;
      }
      case TAlign::Top: {
        const int refTop = labelAt(ref, TLabelPosition::lpAbove) ? ref.labelRect().y() : ref.box.y();
        b.moveTop(labelAt(i, TLabelPosition::lpAbove) ? refTop + i.label.height() : refTop);
        break;
      }
      case TAlign::Bottom: b.moveTop(ref.box.y() + ref.box.height() - i.box.height()); break;
      case TAlign::SameWidth: {
        int w = ref.box.width();
        // A label above or below overlaps the box's width, so the wider one counts; a label at the
        // side adds to it. A box of 100 with a side label of 40 and spacing 3 gives 143, and an
        // item with a left label of 30 then gets a box of 110.
        if (labelAt(ref, TLabelPosition::lpAbove) || labelAt(ref, TLabelPosition::lpBelow))
          w = std::max(ref.box.width(), ref.label.width());
        else if (ref.labeled)
          w = ref.label.width() + ref.box.width() + ref.spacing;
        b.setWidth(labelAt(i, TLabelPosition::lpLeft) ? w - i.label.width() - i.spacing : w);
        break;
      }
    }
  }
  return out;
}

QList<QRect> SpaceVertically(const QList<TAlignItem>& items) {
  QList<QRect> out;
  for (const TAlignItem& i : items) out << i.box;
  if (items.size() < 3) return out;
  QList<int> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indexes, not items, so results can be written back in the caller's order; equal tops
  // keep that order too.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return items[a].box.y() < items[b].box.y(); });
  int top = 10000, bottom = 0, total = 0;
  for (const TAlignItem& i : items) {
    const QRect e = i.extent();
    top = std::min(top, e.y());
    bottom = std::max(bottom, e.y() + e.height());
    total += labelAt(i, TLabelPosition::lpAbove) ? i.box.height() + i.label.height() + i.spacing : i.box.height();
  }
  // Tops 0, 25 and 100 with heights of 20 give a band of 120, a total of 60 and a gap of 30, so
  // the middle box goes to 50. The division drops any remainder, and the gap is negative when the
  // heights exceed the band.
  const int gap = (bottom - top - total) / (int(items.size()) - 1);
  for (int k = 1; k + 1 < order.size(); ++k) {
    const TAlignItem& prev = items[order[k - 1]];
    QRect prevExtent = prev.extent();
    // The previous item may have been moved in the last pass, so its extent is shifted by the same
    // offset before the next place is measured from it.
    prevExtent.moveTopLeft(prevExtent.topLeft() + (out[order[k - 1]].topLeft() - prev.box.topLeft()));
    const int at = prevExtent.y() + prevExtent.height() + gap;
    const TAlignItem& i = items[order[k]];
    out[order[k]].moveTop(labelAt(i, TLabelPosition::lpAbove) ? at + i.label.height() + i.spacing : at);
  }
  return out;
}

}  // namespace designer
