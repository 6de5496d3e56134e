// The thumbnail strip: layout, selection by mouse and keyboard, rubber band,
// double clicks on the tick source, drag threshold, search, length and sorting.
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "ControlImage.h"
#include "ThumbView.h"

namespace {

// Drives a real, shown thumbnail view with synthetic mouse and key events and checks geometry,
// selection and callbacks. Time comes from the member now through the replaced tick source, so it
// moves only when a test adds to it and double clicks do not depend on the machine's speed. Tests
// call fill first, which adds and arranges the thumbnails, and then address them by index. The
// addresses of the data elements serve as the thumbnails' identities.
class Strip : public ::testing::Test {
protected:
  TThumbView view;
  quint32 now = 100000;
  TTickSource saved;
  int data[10] = {};

  void SetUp() override {
    saved = ThumbTickSource();
    // The lambda reads this fixture's member, so it must not stay installed once the fixture is
    // gone.
    ThumbTickSource() = [this] { return now; };
    // This width gives three columns, on which the rubber band test's expected rows depend.
    view.resize(520, 400);
    view.MultiSelect = true;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
  // GoogleTest runs this even when the assertion in SetUp fails, so the tick source is put back in
  // that case too.
  void TearDown() override { ThumbTickSource() = saved; }

  // n may be at most 10, the size of data.
  void fill(int n) {
    for (int i = 0; i < n; ++i) view.Items().AddThumbObject(QStringLiteral("Foto %1").arg(i), &data[i]);
    view.MakeParent();
    view.Arrange();
  }
  TThumb* at(int i) { return view.Items()[i]; }
  // A press and release on a thumbnail's picture, as the pointer makes them.
  void clickPicture(int i, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
    // Events go straight to the picture child, since clicks on the label or margin are not meant
    // to select.
    QWidget* pic = at(i)->Image();
    QTest::mousePress(pic, b, m, pic->rect().center());
    QTest::mouseRelease(pic, b, m, pic->rect().center());
  }
  QList<int> selected() {
    QList<int> s;
    for (int i = 0; i < view.Items().Count(); ++i)
      if (at(i)->Selected()) s << i;
    return s;
  }
  // Builds the move by hand because QTest::mouseMove takes no modifiers. The left button is
  // reported as held, as in a drag, and sendEvent delivers at once, so results can be checked on
  // the next line.
  void moveTo(QWidget* w, const QPoint& p, Qt::KeyboardModifiers m = {}) {
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, m);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(Strip, ArrangesCentredRowsAndOneColumnWhenNarrow) {
  fill(5);
  // 520 - 2 frame pixels wide: (518 - 12) / 162 = 3 columns, the block centred.
  const int client = view.viewport()->width();
  const int cols = (client - 12) / 162;
  ASSERT_EQ(view.Columns(), cols);
  // A column takes 150 pixels plus a gap of 12. With a client width of 518 there are 3 columns,
  // the block is 2 * 12 + 3 * 150 = 474 wide and x0 is 22.
  const int x0 = (client - ((cols - 1) * 12 + cols * 150)) / 2;
  EXPECT_EQ(at(0)->geometry(), QRect(x0, 10, 150, 150));
  EXPECT_EQ(at(cols)->geometry().topLeft(), QPoint(x0, 10 + 162));
  EXPECT_EQ(view.DrawWidth(), 150 - 21 - 4);
  EXPECT_EQ(view.DrawHeight(), 150 - 14 - 35);
  // Narrower than a single thumbnail: the division would give 0 columns, yet one is kept. The
  // expected left edge is then negative, the thumbnail being cut equally on both sides.
  view.resize(100, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(view.Columns(), 1);
  EXPECT_EQ(at(1)->geometry().left(), (view.viewport()->width() - 150) / 2);
}

TEST_F(Strip, SelectsByClickCtrlShiftRightClickAndCtrlA) {
  fill(6);
  struct Case {
    bool multi;
    QList<int> before;
    int thumb;
    Qt::KeyboardModifiers mods;
    Qt::MouseButton button;
    QList<int> after;
  };
  // Shift fills the range from the selected 1 up to 4, while Ctrl on a selected thumbnail removes
  // just that one. With multi off both modifiers are ignored and the clicked thumbnail replaces
  // the selection.
  const Case cases[] = {
      {true, {}, 2, {}, Qt::LeftButton, {2}},
      {true, {1}, 3, Qt::ControlModifier, Qt::LeftButton, {1, 3}},
      {true, {1, 3}, 3, Qt::ControlModifier, Qt::LeftButton, {1}},
      {true, {1}, 4, Qt::ShiftModifier, Qt::LeftButton, {1, 2, 3, 4}},
      {true, {1, 4}, 4, {}, Qt::RightButton, {1, 4}},   // already selected: the selection stays
      {true, {1, 4}, 2, {}, Qt::RightButton, {2}},
      {false, {1}, 3, Qt::ControlModifier, Qt::LeftButton, {3}},
      {false, {1}, 4, Qt::ShiftModifier, Qt::LeftButton, {4}},
  };
  for (const Case& c : cases) {
    view.MultiSelect = c.multi;
    for (int i = 0; i < 6; ++i) at(i)->SetSelected(c.before.contains(i));
    // Starts at an index no thumbnail has, so a missing callback is noticed. The Ctrl click that
    // deselects 3 must report it as well.
    int reported = -1;
    view.OnSelectThumb = [&](TThumb* t) { reported = view.Items().IndexOf(t); };
    clickPicture(c.thumb, c.mods, c.button);
    EXPECT_EQ(selected(), c.after) << c.thumb << " multi " << c.multi;
    EXPECT_EQ(reported, c.thumb);
  }
  view.MultiSelect = false;
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  // Ctrl+A selects all six even though MultiSelect was just turned off; Selected() then gives the
  // first one.
  EXPECT_EQ(view.SelCount(), 6);
  EXPECT_EQ(view.Selected(), at(0));
}

TEST_F(Strip, OnlyThePictureTakesTheMouse) {
  fill(3);
  // Selecting another thumbnail beforehand exposes both possible mistakes: thumbnail 0 getting
  // selected and the selection being cleared.
  at(1)->SetSelected(true);
  QTest::mouseClick(at(0)->LabelInfo(), Qt::LeftButton, {}, at(0)->LabelInfo()->rect().center());
  QTest::mouseClick(at(0), Qt::LeftButton, {}, QPoint(2, 2));  // the margin
  EXPECT_EQ(selected(), QList<int>{1});
}

TEST_F(Strip, DoubleClickWithin460Milliseconds) {
  fill(2);
  // The limit is exclusive: a gap of 459 counts as a double click, 460 no longer does.
  for (const auto& [gap, expected] : {std::pair{459u, 1}, std::pair{460u, 0}}) {
    TThumb fresh;  // no previous release
    int doubles = 0;
    fresh.OnDblClick = [&](TThumb*) { ++doubles; };
    fresh.ImageMouseUp(Qt::LeftButton, {}, {});
    now += gap;
    fresh.ImageMouseUp(Qt::LeftButton, {}, {});
    EXPECT_EQ(doubles, expected) << gap;
  }
  int viewDoubles = 0;
  view.OnDblClick = [&](TThumbView* v) { viewDoubles += v == &view; };
  clickPicture(1);
  // Without this step the clock would stand still between the clicks; 200 lies well inside the
  // limit.
  now += 200;
  clickPicture(1);
  EXPECT_EQ(viewDoubles, 1);
}

TEST_F(Strip, DragStartsAtEightPixels) {
  fill(2);
  for (const auto& [distance, expected] : {std::pair{7, 0}, std::pair{8, 1}}) {
    at(0)->SetSelected(false);
    int drags = 0;
    view.OnDragThumb = [&](TThumb* t) { drags += t == at(0); };
    QWidget* pic = at(0)->Image();
    const QPoint start = pic->rect().center();
    QTest::mousePress(pic, Qt::LeftButton, {}, start);  // selects it first
    moveTo(pic, start + QPoint(distance, 0));
    // A second move past the threshold must not report the drag again. In the pass with 7 this
    // point is 7 across and 1 down, and still no drag is expected, so the two offsets are not
    // added together.
    moveTo(pic, start + QPoint(distance, 1));
    QTest::mouseRelease(pic, Qt::LeftButton, {}, start + QPoint(distance, 1));
    EXPECT_EQ(drags, expected) << distance;
    // Keeps the next pass from being taken for a double click on the same thumbnail.
    now += 1000;
  }
}

TEST_F(Strip, RubberBandSelectsTheBlockAndAClickClears) {
  fill(6);  // three columns: rows 0 1 2 / 3 4 5
  QWidget* vp = view.viewport();
  // The band runs from inside thumbnail 1 to inside thumbnail 5, covering columns 1 and 2 of both
  // rows. Events go to the viewport itself, so the pictures below these points do not take them.
  const QPoint from = at(1)->geometry().topLeft() + QPoint(20, 20);
  const QPoint to = at(5)->geometry().topLeft() + QPoint(20, 20);
  // A move of 5 pixels draws nothing.
  QTest::mousePress(vp, Qt::LeftButton, {}, from - QPoint(30, 30));
  moveTo(vp, from - QPoint(25, 25));
  EXPECT_TRUE(view.FocusFrame().isEmpty());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, from - QPoint(25, 25));

  // Lies outside the band, so its absence afterwards proves that a plain drag replaces the old
  // selection.
  at(0)->SetSelected(true);
  QTest::mousePress(vp, Qt::LeftButton, {}, from);
  moveTo(vp, to);
  EXPECT_FALSE(view.FocusFrame().isEmpty());
  // The selection already follows the band during the move; releasing only removes the frame.
  EXPECT_EQ(selected(), (QList<int>{1, 2, 4, 5}));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
  EXPECT_TRUE(view.FocusFrame().isEmpty());
  EXPECT_EQ(selected(), (QList<int>{1, 2, 4, 5}));

  // Ctrl-drag toggles what was selected; Shift-drag adds.
  for (int i = 0; i < 6; ++i) at(i)->SetSelected(i < 2);
  QTest::mousePress(vp, Qt::LeftButton, Qt::ControlModifier, from);
  moveTo(vp, to, Qt::ControlModifier);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, to);
  // Before the drag 0 and 1 were selected. 0 is outside the band and stays, 1 is switched off, and
  // 2, 4 and 5 are switched on.
  EXPECT_EQ(selected(), (QList<int>{0, 2, 4, 5}));

  // A click on the empty area without moving clears the selection.
  const QPoint empty(vp->width() - 3, vp->height() - 3);
  QTest::mouseClick(vp, Qt::LeftButton, {}, empty);
  EXPECT_EQ(view.SelCount(), 0);

  // Without multiple selection no band is drawn.
  view.MultiSelect = false;
  QTest::mousePress(vp, Qt::LeftButton, {}, from);
  moveTo(vp, to);
  EXPECT_TRUE(view.FocusFrame().isEmpty());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
}

TEST_F(Strip, AutoScrollsWhenTheBandLeavesTheView) {
  // Ten thumbnails in at most three columns need four rows or more, far taller than the 200 pixels
  // set next, so there is room to scroll.
  fill(10);
  view.resize(520, 200);
  QCoreApplication::processEvents();
  QWidget* vp = view.viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(5, 5));
  moveTo(vp, QPoint(5, vp->height() + 20));
  EXPECT_TRUE(view.ScrollTimerActive());
  // Called directly instead of waiting for the timer, which makes it exactly one step: 10 pixels,
  // after which the timer is off.
  view.ScrollTimerTick();
  EXPECT_EQ(view.ScrollPos(), 10);
  EXPECT_FALSE(view.ScrollTimerActive());
  QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(5, vp->height() + 20));
}

TEST_F(Strip, FindsDataSetsLengthAndSorts) {
  fill(4);
  struct Case {
    int start;
    int value;
    bool inclusive, wrap;
    int found;
  };
  // Without inclusive the start item is skipped, and wrapping does not come back to it: from 1,
  // item 1 is not found. From 2, item 0 is reached only by wrapping past the end.
  const Case cases[] = {{1, 1, true, false, 1},  {1, 1, false, false, -1}, {1, 1, false, true, -1},
                        {2, 0, false, true, 0},  {2, 0, false, false, -1}, {0, 3, false, false, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(view.FindData(c.start, &data[c.value], c.inclusive, c.wrap), c.found) << c.start << " " << c.value;

  // Growing appends thumbnails without data; shrinking drops them from the end, so the first two
  // keep theirs.
  view.SetLength(7);
  EXPECT_EQ(view.Items().Count(), 7);
  EXPECT_EQ(at(6)->Data, nullptr);
  view.SetLength(2);
  EXPECT_EQ(view.Items().Count(), 2);
  EXPECT_EQ(at(1)->Data, &data[1]);
  view.SetLength(0);
  EXPECT_EQ(view.Items().Count(), 0);

  // "b" occurs twice, so the comparison also returns 0 and both entries must survive the sort.
  const QStringList captions{"d", "b", "e", "a", "c", "b"};
  for (const QString& c : captions) view.Items().AddThumbObject(c, nullptr);
  view.OnCompare = [](TThumbView*, TThumb* a, TThumb* b, int& r) { r = a->Text().compare(b->Text()); };
  view.Sort();
  QStringList sorted;
  for (int i = 0; i < view.Items().Count(); ++i) sorted << at(i)->Text();
  EXPECT_EQ(sorted, (QStringList{"a", "b", "b", "c", "d", "e"}));
}

TEST_F(Strip, FitsCaptionLines) {
  const QFontMetrics fm(view.font());
  const QString wide = QStringLiteral("W");
  // Even when not one character fits, the first is kept before the dots, so the result may be
  // wider than asked. In the longer cut below, the 80 pixels include the dots.
  EXPECT_EQ(TThumbLabel::FitPiece(wide, fm.horizontalAdvance(wide) - 1, fm), "W...");
  EXPECT_EQ(TThumbLabel::FitPiece("Panoramica", 1000, fm), "Panoramica");
  const QString cut = TThumbLabel::FitPiece("Teleradiografia latero-laterale", 80, fm);
  EXPECT_TRUE(cut.endsWith("...")) << cut.toStdString();
  EXPECT_LE(fm.horizontalAdvance(cut), 80);
  TThumbLabel label;
  label.resize(140, 32);
  // A carriage return separates lines, and the one at the end adds no empty line.
  label.SetCaption("Prima\rSeconda riga\r");
  EXPECT_EQ(label.Lines(), (QStringList{"Prima", "Seconda riga"}));
}

TEST_F(Strip, ControlImage) {
  QList<QImage> icons;
  for (const QColor& c : {QColor(Qt::red), QColor(Qt::blue)}) {
    QImage i(12, 12, QImage::Format_ARGB32);
    i.fill(c);
    icons << i;
  }
  view.ImageList = &icons;
  // Size and font are fixed because the result is compared with a stored picture.
  view.resize(520, 360);
  view.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  fill(4);
  for (int i = 0; i < 4; ++i) {
    QImage pic(120, 80, QImage::Format_ARGB32);
    pic.fill(QColor::fromHsv(i * 80, 160, 220));
    // The temporary painter ends with this statement, so none is active on the picture when it is
    // assigned.
    QPainter(&pic).drawLine(0, 0, 119, 79);
    at(i)->Bitmap() = pic;
    // The picture was written through the reference from Bitmap(), so the thumbnail is told of the
    // change separately.
    at(i)->Changed();
  }
  at(0)->SetIndexImage(0);
  at(1)->SetIndexImageSigned(1);
  at(1)->SetSelected(true);
  at(3)->SetSelected(true);
  at(2)->SetText("Una didascalia molto lunga che non entra");
  QCoreApplication::processEvents();
  const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  lmtest::ExpectMatchesControl(shot, "ortho/tests/control/strip.png", 0.01, 16);
}

}  // namespace
