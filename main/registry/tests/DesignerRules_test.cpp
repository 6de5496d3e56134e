// The designer's geometry as tables: handles, handle drags, key steps, the
// alignments with a labelled edit's label on each side, vertical spacing.
#include <gtest/gtest.h>

#include "DesignerRules.h"

using namespace designer;

TEST(DesignerRules, GrabHandlesAndCursors) {
  // Handles are 4 by 4 squares centred on the border. The left ones start at 10 - 2 = 8, the right
  // ones at 10 + 31 - 2 = 39, and the middle ones at 10 + (31 - 4) / 2 = 23.
  const QRect c(10, 20, 31, 15);  // odd sizes: (W-4) div 2 rounds toward zero
  struct Case {
    TGrabHandleDirect d;
    QPoint at;
    Qt::CursorShape cursor;
  } cases[] = {
      {fdLeftUp, {8, 18}, Qt::SizeFDiagCursor},   {fdUp, {23, 18}, Qt::SizeVerCursor},
      {fdRightUp, {39, 18}, Qt::SizeBDiagCursor}, {fdRight, {39, 25}, Qt::SizeHorCursor},
      {fdRightDown, {39, 33}, Qt::SizeFDiagCursor}, {fdDown, {23, 33}, Qt::SizeVerCursor},
      {fdLeftDown, {8, 33}, Qt::SizeBDiagCursor}, {fdLeft, {8, 25}, Qt::SizeHorCursor},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(GrabHandleRect(k.d, c), QRect(k.at, QSize(4, 4))) << k.d;
    EXPECT_EQ(GrabHandleCursor(k.d, 1), k.cursor) << k.d;
    EXPECT_EQ(GrabHandleCursor(k.d, 2), Qt::ArrowCursor) << k.d;
  }
  EXPECT_EQ(GrabHandleRect(fdUp, QRect(0, 0, 1, 1)).topLeft(), QPoint(-1, -2));  // (1-4)/2 = -1, not -2
}

TEST(DesignerRules, HandleDragSteps) {
  const QRect b(100, 100, 50, 40);
  struct Case {
    TGrabHandleDirect d;
    // The deltas run from the cursor back to the start, so positive means left or up: fdLeftUp
    // with 5,5 takes the corner from 100,100 to 95,95 and the size to 55 by 45.
    int dx, dy;
    QRect bounds;
    // The flags tell which axis was really applied. A side may shrink to 2 but not below: fdDown
    // with 39 would leave 40 - 39 = 1, so the bounds stay and movedY is false.
    bool movedX, movedY;
  } cases[] = {
      {fdRight, -1, 1, b, false, false},                          // below 2: nothing
      {fdRight, -10, 0, QRect(100, 100, 60, 40), true, false},    // cursor 10 right: wider
      {fdLeft, 10, 0, QRect(90, 100, 60, 40), true, false},       // cursor 10 left: left edge out
      {fdLeftUp, 5, 5, QRect(95, 95, 55, 45), true, true},
      {fdDown, 0, 30, QRect(100, 100, 50, 10), false, true},
      {fdDown, 0, 39, b, false, false},                           // would leave height 1
      {fdUp, 0, -38, QRect(100, 138, 50, 2), false, true},
      {fdRight, 49, 0, b, false, false},                          // width 1: the step dropped whole
      {fdRightDown, 48, -5, QRect(100, 100, 2, 45), true, true},
  };
  for (const Case& k : cases) {
    const HandleStep s = HandleDrag(k.d, b, k.dx, k.dy);
    EXPECT_EQ(s.bounds, k.bounds) << k.d << " " << k.dx << "," << k.dy;
    EXPECT_EQ(s.movedX, k.movedX) << k.d;
    EXPECT_EQ(s.movedY, k.movedY) << k.d;
  }
}

TEST(DesignerRules, KeySteps) {
  // The first flag asks for a resize and the second for a move; with neither, or with a key that
  // is no arrow, the rectangle is returned unchanged. The height starts at the minimum of 2 to
  // test the refusal to shrink.
  const QRect b(10, 10, 20, 2);
  EXPECT_EQ(KeyStep(b, Qt::Key_Left, false, true), QRect(9, 10, 20, 2));
  EXPECT_EQ(KeyStep(b, Qt::Key_Down, true, true), QRect(10, 11, 20, 2));  // Ctrl wins
  EXPECT_EQ(KeyStep(b, Qt::Key_Right, true, false), QRect(10, 10, 21, 2));
  EXPECT_EQ(KeyStep(b, Qt::Key_Up, true, false), b);  // height 2 stays
  EXPECT_EQ(KeyStep(QRect(0, 0, 2, 9), Qt::Key_Left, true, false), QRect(0, 0, 2, 9));
  EXPECT_EQ(KeyStep(b, Qt::Key_Left, false, false), b);
  EXPECT_EQ(KeyStep(b, Qt::Key_A, true, true), b);
}

namespace {
TAlignItem plain(int x, int y, int w, int h) { return {QRect(x, y, w, h)}; }
// With the default label and spacing, a label at the side adds 40 + 3 = 43 to the width and one
// above adds 14 + 3 = 17 to the height.
TAlignItem labelled(int x, int y, int w, int h, TLabelPosition p, QSize label = {40, 14}, int spacing = 3) {
  return {QRect(x, y, w, h), true, p, label, spacing};
}
}  // namespace

TEST(DesignerRules, AlignmentsWithTheLabelOnEachSide) {
  using P = TLabelPosition;
  // The first item is the reference and keeps its place. Rectangles are those of the edit without
  // its label, while alignment uses the outer edge: a label-left reference at 100 puts a plain
  // item at 100 - 43 = 57. For equal widths it counts 60 + 43 = 103, so a plain item gets 103 and
  // a label-left one 103 - 43 = 60. A label above counts by the wider of the two, here 70 against
  // 30.
  struct Case {
    const char* what;
    TAlign how;
    QList<TAlignItem> items;
    QList<QRect> expected;
  } cases[] = {
      {"left: plain reference", TAlign::Left, {plain(50, 0, 30, 20), plain(90, 40, 30, 20), labelled(10, 80, 50, 20, P::lpLeft)},
       {QRect(50, 0, 30, 20), QRect(50, 40, 30, 20), QRect(93, 80, 50, 20)}},
      {"left: label-left reference", TAlign::Left, {labelled(100, 0, 50, 20, P::lpLeft), plain(0, 40, 30, 20)},
       {QRect(100, 0, 50, 20), QRect(57, 40, 30, 20)}},
      {"right: label-right reference", TAlign::Right,
       {labelled(100, 0, 50, 20, P::lpRight), plain(0, 40, 30, 20), labelled(0, 80, 20, 20, P::lpRight)},
       {QRect(100, 0, 50, 20), QRect(163, 40, 30, 20), QRect(130, 80, 20, 20)}},
      {"top: label-above reference", TAlign::Top, {labelled(0, 50, 50, 20, P::lpAbove), plain(60, 0, 30, 20),
                                                    labelled(120, 0, 50, 20, P::lpAbove)},
       {QRect(0, 50, 50, 20), QRect(60, 33, 30, 20), QRect(120, 47, 50, 20)}},
      {"bottom", TAlign::Bottom, {plain(0, 10, 30, 40), plain(40, 0, 30, 20)}, {QRect(0, 10, 30, 40), QRect(40, 30, 30, 20)}},
      {"same width: label left reference", TAlign::SameWidth,
       {labelled(0, 0, 60, 20, P::lpLeft), plain(0, 40, 10, 20), labelled(0, 80, 10, 20, P::lpLeft)},
       {QRect(0, 0, 60, 20), QRect(0, 40, 103, 20), QRect(0, 80, 60, 20)}},
      {"same width: label above, wider label", TAlign::SameWidth,
       {labelled(0, 0, 30, 20, P::lpAbove, {70, 14}), plain(0, 40, 10, 20)},
       {QRect(0, 0, 30, 20), QRect(0, 40, 70, 20)}},
  };
  for (const Case& k : cases) EXPECT_EQ(Align(k.how, k.items), k.expected) << k.what;
  // A lone reference has nothing to align and comes back as it was.
  EXPECT_EQ(Align(TAlign::Left, {plain(5, 5, 5, 5)}), QList<QRect>{QRect(5, 5, 5, 5)});
}

TEST(DesignerRules, VerticalSpacing) {
  // Band 0..200, heights 20+20+20+(20+14+3): gap (200-97)/3 = 34.
  const QList<TAlignItem> items{plain(0, 180, 10, 20), plain(0, 0, 10, 20), plain(0, 30, 10, 20),
                                labelled(0, 60, 10, 20, TLabelPosition::lpAbove)};
  // Items are spaced by their vertical position but returned in the order given, which is why the
  // topmost is out[1] and the lowest out[0]. The gap is a whole number, so the remainder goes to
  // the last one: the labelled edit ends at 125 + 20 = 145, which leaves 35 before 180.
  const QList<QRect> out = SpaceVertically(items);
  EXPECT_EQ(out[1].y(), 0);    // first stays
  EXPECT_EQ(out[0].y(), 180);  // last stays
  EXPECT_EQ(out[2].y(), 54);   // 20 + 34
  EXPECT_EQ(out[3].y(), 54 + 20 + 34 + 14 + 3);  // its label starts the gap below
  // Two items are only the fixed first and last, so nothing moves.
  EXPECT_EQ(SpaceVertically({plain(0, 0, 5, 5), plain(0, 50, 5, 5)}), (QList<QRect>{QRect(0, 0, 5, 5), QRect(0, 50, 5, 5)}));
}
