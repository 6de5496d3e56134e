// The pad window driven by mouse events offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "PadFirma.h"

// The exported functions have no header, so they are declared by hand. With C linkage the
// parameter types are not part of the symbol, so the linker would not notice a declaration that
// differs from Exports.cpp.
extern "C" bool FirmaDoc(QWidget* owner, QImage* bmp);
extern "C" bool FirmaImg(QWidget* owner, QImage* bmp, int);

namespace {

// The limit of 100 counts clearly dark pixels and leaves out the pale edges that antialiasing
// gives a stroke.
int darkPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 100) ++n;
  return n;
}

// Runs fn on the pad window once it is shown.
void onPad(std::function<void(TPadFirmaDlg*)> fn) {
  // FirmaDoc and FirmaImg block in the dialog's exec(), so this must be called before them: the
  // timer fires inside that event loop, when the pad is the active modal window.
  QTimer::singleShot(0, [fn] {
    auto* dlg = qobject_cast<TPadFirmaDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    fn(dlg);
  });
}

void stroke(QWidget* canvas, QPoint from, QPoint to) {
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 10; ++i) {
    // Ten equal steps, the last one exactly at the end point: from (20, 50) to (280, 200) the
    // first is (46, 65).
    const QPoint p = from + (to - from) * i / 10;
    // Built by hand so that the event says the left button is held; the canvas ignores moves
    // without it.
    QMouseEvent move(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
  }
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

// The name must be an object name set in the dialog's constructor, as the pointer found is used
// unchecked. The click runs its slot before returning.
void click(TPadFirmaDlg* dlg, const char* name) { dlg->findChild<QPushButton*>(name)->click(); }

}  // namespace

TEST(PadFirma, ASignatureDrawnAndConfirmedLandsOnTheBitmap) {
  QImage bmp(316, 271, QImage::Format_ARGB32);
  bmp.fill(Qt::white);
  onPad([](TPadFirmaDlg* dlg) {
    click(dlg, "BtnConferma");  // an empty pad cannot be confirmed
    EXPECT_TRUE(dlg->isVisible());
    stroke(dlg->Canvas(), {20, 50}, {280, 200});
    click(dlg, "BtnConferma");
  });
  ASSERT_TRUE(FirmaDoc(nullptr, &bmp));
  EXPECT_EQ(bmp.size(), QSize(316, 271));
  EXPECT_EQ(bmp.format(), QImage::Format_ARGB32);
  // The stroke is about 300 pixels long, so more than 200 dark ones show a continuous line and not
  // just a dot.
  EXPECT_GT(darkPixels(bmp), 200);
  EXPECT_EQ(qGray(bmp.pixel(300, 10)), 255);  // away from the stroke: still white
}

TEST(PadFirma, CancelledOrClearedLeavesTheBitmapUnsigned) {
  QImage bmp(480, 100, QImage::Format_ARGB32);
  bmp.fill(Qt::white);
  onPad([](TPadFirmaDlg* dlg) {
    stroke(dlg->Canvas(), {10, 10}, {400, 90});
    click(dlg, "BtnCancella");
    EXPECT_FALSE(dlg->Canvas()->Signed());
    EXPECT_EQ(darkPixels(dlg->Canvas()->Result()), 0);
    click(dlg, "BtnAnnulla");
  });
  EXPECT_FALSE(FirmaDoc(nullptr, &bmp));
  // A cancelled dialog returns before anything is copied back, so the caller's image is as it was.
  EXPECT_EQ(darkPixels(bmp), 0);
}

TEST(PadFirma, ALargePictureIsShownSmallerAndSignedAtItsOwnSize) {
  QImage photo(1800, 1200, QImage::Format_RGB32);
  photo.fill(Qt::white);
  onPad([](TPadFirmaDlg* dlg) {
    EXPECT_EQ(dlg->Canvas()->size(), QSize(900, 600));
    stroke(dlg->Canvas(), {450, 100}, {450, 500});  // a vertical line in the middle
    click(dlg, "BtnConferma");
  });
  ASSERT_TRUE(FirmaImg(nullptr, &photo, 0));
  EXPECT_EQ(photo.size(), QSize(1800, 1200));
  // The canvas works in ARGB32 inside; the caller still gets its own format back.
  EXPECT_EQ(photo.format(), QImage::Format_RGB32);
  // The shown line at x = 450 lands at 900, and y from 100 to 500 becomes 200 to 1000, so this
  // point lies in its middle.
  EXPECT_LT(qGray(photo.pixel(900, 600)), 100);  // at twice the shown coordinates
  EXPECT_EQ(qGray(photo.pixel(300, 600)), 255);
}
