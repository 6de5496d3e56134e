// The adjustment dialog and the full-screen windows on a small marked picture:
// rotation and mirror tried on the preview and applied once with OK, resize
// sizes, colourings taken back at closing, and the 1, 2 and 4 picture layouts.
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "CommandWalk.h"
#include "ControlImage.h"
#include "ControlliImg.h"
#include "Exif.h"
#include "ImageAdjust.h"
#include "ImgFormSingle.h"
#include "ImgInfoDlg.h"
#include "ImgFullScreen.h"
#include "PictureView.h"

namespace {

// 40 x 20, grey with a red top-left quarter.
QImage marked(QColor fill = Qt::gray) {
  QImage m(40, 20, QImage::Format_RGB32);
  m.fill(fill);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) m.setPixel(x, y, qRgb(255, 0, 0));
  return m;
}

struct Caller {
  imaging::PictureView view;
  Caller() {
    view.resize(200, 200);
    view.setPicture(marked());
  }
};

TEST(ControlliImg, RotationIsTriedOnThePreviewWithoutAddingUpAndAppliedOnceWithOk) {
  Caller c;
  TControlliImgDlg d;
  d.CreaEnBitmap(&c.view, TControlliImgDlg::Ruota);
  d.show();
  EXPECT_EQ(d.windowTitle(), "Ruota");
  EXPECT_EQ(d.LabelSize->text(), "Size 40 20 pixels");
  EXPECT_FALSE(d.isDirty);
  const QSize preview = d.ImageEnView1->picture().size();
  EXPECT_EQ(preview.width(), 320);  // the preview's width, proportional height
  d.findChild<QPushButton*>("BtnRot90")->click();
  d.GaugeBarRot->setValue(90);  // again: still a quarter turn
  EXPECT_TRUE(d.isDirty);
  EXPECT_EQ(d.ImageEnView1->picture().size(), preview.transposed());
  EXPECT_EQ(c.view.picture().size(), QSize(40, 20));  // the caller's picture waits for OK
  d.BtnOk->click();
  ASSERT_EQ(c.view.picture().size(), QSize(20, 40));
  EXPECT_EQ(c.view.picture().pixelColor(0, 39), QColor(Qt::red));  // top left turned to bottom left

  // Cancel, and OK without a change, apply nothing
  for (bool ok : {false, true}) {
    TControlliImgDlg again;
    again.CreaEnBitmap(&c.view, TControlliImgDlg::Rifletti);
    again.show();
    if (!ok) again.CBRiflettiOr->click();
    ok ? again.BtnOk->click() : again.BtnCancel->click();
    EXPECT_FALSE(ok && again.isDirty);
    EXPECT_EQ(c.view.picture().pixelColor(0, 39), QColor(Qt::red));
  }
}

TEST(ControlliImg, MirrorAndResize) {
  Caller c;
  {
    TControlliImgDlg d;
    d.CreaEnBitmap(&c.view, TControlliImgDlg::Rifletti);
    d.show();
    d.CBRiflettiOr->click();
    d.CBRiflettiVer->click();
    d.BtnOk->click();
    EXPECT_EQ(c.view.picture().pixelColor(39, 19), QColor(Qt::red));
  }
  struct Case {
    int scale;
    const char* label;
    QSize after;
  } cases[] = {{25, "Size 10 5 pixels", {10, 5}}, {1000, "Size 400 200 pixels", {400, 200}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.scale);
    c.view.setPicture(marked());
    TControlliImgDlg d;
    d.CreaEnBitmap(&c.view, TControlliImgDlg::Resize);
    d.show();
    d.sbScale->setValue(k.scale);
    EXPECT_EQ(d.LabelSize->text(), k.label);
    d.BtnOk->click();
    EXPECT_EQ(c.view.picture().size(), k.after);
  }
  // a width below 1: OK applies nothing
  c.view.setPicture(QImage(2, 100, QImage::Format_RGB32));
  TControlliImgDlg d;
  d.CreaEnBitmap(&c.view, TControlliImgDlg::Resize);
  d.show();
  d.sbScale->setValue(25);
  EXPECT_EQ(d.LabelSize->text(), "Size 1 50 pixels");
  c.view.setPicture(QImage(1, 100, QImage::Format_RGB32));
  d.sbScale->setValue(26);
  d.BtnOk->click();
  EXPECT_EQ(c.view.picture().size(), QSize(1, 100));
}

TEST(ControlliImg, ColouringsReachTheViewOnlyWhileTheDialogIsOpen) {
  Caller c;
  for (bool ok : {true, false}) {
    TControlliImgDlg d;
    d.CreaEnBitmap(&c.view, TControlliImgDlg::Colorazioni);
    d.show();
    d.findChild<QPushButton*>("BtnColore3")->click();  // "Arcobaleno"
    EXPECT_EQ(c.view.picture().format(), QImage::Format_Indexed8);
    d.findChild<QPushButton*>("BtnColore4")->click();  // "Negativo" over it
    EXPECT_EQ(c.view.picture().colorTable().size(), 256);
    ok ? d.BtnOk->click() : d.BtnCancel->click();
    EXPECT_FALSE(d.isDirty);
    EXPECT_EQ(c.view.picture().format(), QImage::Format_RGB32);
    EXPECT_EQ(c.view.picture(), marked());
  }
}

TEST(FullScreen, OneTwoAndFourPictures) {
  const QList<QImage> four{marked(Qt::gray), marked(Qt::blue), marked(Qt::green), marked(Qt::yellow)};
  auto one = MakeFullScreen({four[0]});
  auto two = MakeFullScreen(four.mid(0, 2));
  auto all = MakeFullScreen(four);
  EXPECT_FALSE(MakeFullScreen({}));
  ASSERT_TRUE(qobject_cast<TImgFullScreenFrm*>(one.get()));
  auto* w2 = qobject_cast<TImgFullScreen2Frm*>(two.get());
  ASSERT_TRUE(w2);
  ASSERT_TRUE(qobject_cast<TImgFullScreen4Frm*>(all.get()));
  EXPECT_EQ(all->Views.size(), 4);
  EXPECT_EQ(all->Views[3]->picture(), four[3]);
  EXPECT_TRUE(one->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(one->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  // the two pictures start one above the other; "..." puts them side by side and back
  w2->resize(400, 300);
  w2->show();
  QApplication::processEvents();
  EXPECT_TRUE(w2->GridPanelO->isVisible());
  EXPECT_LT(w2->Views[0]->geometry().bottom(), w2->Views[1]->geometry().top());
  const QImage stacked = w2->grab().toImage().convertToFormat(QImage::Format_RGB32);
  w2->BtnLayout->click();
  QApplication::processEvents();
  EXPECT_TRUE(w2->GridPanelV->isVisible());
  EXPECT_FALSE(w2->GridPanelO->isVisible());
  EXPECT_LT(w2->Views[0]->mapTo(w2, QPoint()).x() + w2->Views[0]->width(), w2->Views[1]->mapTo(w2, QPoint()).x() + 1);
  lmtest::ExpectMatchesControl(stacked, "main/images/forms/tests/control/schermo_intero_2.png", 0.01, 16);
  // "+" zooms both pictures together
  const double before = w2->Views[1]->zoom();
  w2->BtnZoomIn->click();
  EXPECT_GT(w2->Views[1]->zoom(), before);
  // any key closes with OK
  QTest::keyClick(w2, Qt::Key_A);
  EXPECT_EQ(w2->result(), QDialog::Accepted);
  EXPECT_FALSE(w2->isVisible());

  all->resize(400, 300);
  all->show();
  QApplication::processEvents();
  lmtest::ExpectMatchesControl(all->grab().toImage().convertToFormat(QImage::Format_RGB32),
                               "main/images/forms/tests/control/schermo_intero_4.png", 0.01, 16);
  // a click on a picture closes
  QTest::mouseClick(all->Views[2]->viewport(), Qt::LeftButton);
  EXPECT_FALSE(all->isVisible());

  // one picture: fitted when shown; after "-" a resize keeps the zoom
  one->resize(400, 300);
  one->show();
  QApplication::processEvents();
  auto* w1 = static_cast<TImgFullScreenFrm*>(one.get());
  EXPECT_TRUE(w1->ImageEnViewFull->isVisible());
  EXPECT_TRUE(w1->ImageEnViewFull->fitted());
  w1->BtnZoomOut->click();
  const double zoom = w1->ImageEnViewFull->zoom();
  one->resize(200, 150);
  QApplication::processEvents();
  EXPECT_FALSE(w1->ImageEnViewFull->fitted());
  EXPECT_DOUBLE_EQ(w1->ImageEnViewFull->zoom(), zoom);
  w1->BtnChiudi->click();
  EXPECT_EQ(one->result(), QDialog::Accepted);
}

TEST(ImgInfo, ListsTheFilledPropertiesOnly) {
  imaging::ExifFields f;
  f.description = "Arcata superiore";
  f.software = "Lumetra Sql";
  f.dateTime = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0));
  f.dpi = 300;
  const QByteArray jpeg = imaging::EncodeJpeg(marked(), f, 90);
  ASSERT_FALSE(jpeg.isEmpty());
  TImgInfoDlg d;
  d.ReadParameters(marked(), jpeg);
  // 40 pixels at 300 dpi: 40 * 254 / 3000 = 3.39 mm; nothing for the tags the file lacks
  EXPECT_EQ(d.Rows(), (QStringList{"Larghezza Immagine (px)=40", "Altezza Immagine (px)=20",
                                   "Descrizione Immagine=Arcata superiore", "Risoluzione X=300 (3.39 mm)",
                                   "Risoluzione Y=300 (1.69 mm)", "Software=Lumetra Sql", "Data e Ora=2024:3:5 9:7:0"}));
  // bytes that are no JPEG: the picture's own size only
  d.ReadParameters(marked(), QByteArray("no picture"));
  EXPECT_EQ(d.Rows(), (QStringList{"Larghezza Immagine (px)=40", "Altezza Immagine (px)=20"}));
}

}  // namespace

// Every command and button of the single-picture window does something.
TEST(ImgFormSingle, EveryCommandHasAHandler) {
  TImgFormSingle w;
  w.Open(marked(), "Immagine");
  EXPECT_EQ(lmtest::SilentCommands(&w).join("\n"), "");
  EXPECT_EQ(lmtest::SilentButtons(&w).join("\n"), "");
}
