// The pictures of "Studi analitici" in the chart window on patient 12's
// orthodontic folder: adding from captures, files and nothing, the strip's
// rebuild and its worker, the enabling at the row limit, caption and position,
// delete, measuring through the measuring library, the viewer, and the tracing
// values imported from the methods file.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "IniFile.h"
#include "MemDataSet.h"
#include "OrtoData.h"
#include "OrtoFixture.h"
#include "OrtoImage.h"
#include "OrtoImages.h"
#include "OrtoModImgRec.h"
#include "OrtoPersMetodiche.h"
#include "PictureFiles.h"
#include "SqlDataSet.h"
#include "ThumbView.h"

namespace {

using dmtest::whenShown;

QImage picture(int w, int h, QColor c) {
  QImage i(w, h, QImage::Format_RGB32);
  i.fill(c);
  return i;
}

class OrtoImages : public ortotest::OrtoChart {
protected:
  void SetUp() override {
    OrtoChart::SetUp();
    QFile::link(realBin + "/libLMImgMisure.so", bin + "/libLMImgMisure.so");
  }
  TOrtoMainFrm* w = nullptr;
  TOrtoImages* im = nullptr;
  void openWindow() {
    w = openOrtho();
    ASSERT_TRUE(w) << promptTexts();
    im = w->Images;
    ASSERT_TRUE(im);
    im->CaptureSource = [](int tag) { return tag == 2 ? picture(800, 600, Qt::red) : QImage(); };
    im->ScanSource = [] { return picture(300, 400, Qt::blue); };
    im->ClipboardSource = [] { return QImage(); };
    waitDrawn();
  }
  // Until the worker has drawn every thumbnail.
  void waitDrawn() {
    auto pending = [this] {
      for (int i = 0; i < w->ThumbView->thumbCount(); ++i)
        if (w->ThumbView->thumbBottomText(i) == "Loading...") return true;
      return im->Worker() && im->Worker()->isRunning();
    };
    // A loop of processEvents() rather than lmtest::processEventsUntil: with the
    // event wait, the new picture was now and then not yet selected when the wait
    // ended (one run in three); with this loop, never in six.
    QElapsedTimer t;
    t.start();
    while (pending() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
  }
  // Rows of the folder's SCLINICA (the time row counts too).
  int folderRows() { return rows("select count(*) from SCLINICA where NUMERO_CARTELLA = 2").value(0).toInt(); }
  static QString n(int x) { return QString::number(x); }
  QStringList captions() {
    QStringList out;
    for (int i = 0; i < w->ThumbView->thumbCount(); ++i) out << w->ThumbView->thumbBottomText(i);
    return out;
  }
  QStringList images() {
    return rows("select X || '|' || Y || '|' || coalesce(NOME, '-') || '|' || IIF(IMMAGINE is null, 'vuota', 'foto') from "
                "SCLINICA where NUMERO_CARTELLA = 2 and ID = -1 order by X, SIMB_ID");
  }
  void select(int index) {
    w->ThumbView->selectThumb(index);
    im->SyncToSelected();
    im->UpdateActions();
  }
  QString pngFile(const QString& name, const QImage& img) {
    const QString path = tmp.path() + "/" + name;
    img.save(path);
    return path;
  }
};

TEST_F(OrtoImages, AddingRebuildAndEnablingAtTheLimit) {
  openWindow();
  EXPECT_EQ(w->ThumbView->thumbCount(), 0);
  const QString day = QDate::currentDate().toString("dd/MM/yyyy");
  const int b = folderRows();  // the folder's time row

  im->ActionCapArea->trigger();                       // a capture
  im->Capture(3);                                      // a cancelled window pick: nothing
  im->AddFromFile(pngFile("lastra.png", picture(1000, 500, Qt::green)));
  im->ActionCapNull->trigger();                        // an empty picture
  QFile bad(tmp.path() + "/rotta.jpg");
  bad.open(QIODevice::WriteOnly);
  bad.write("non sono una immagine");
  bad.close();
  im->AddFromFile(bad.fileName());                     // refused with a message
  EXPECT_TRUE(shown("rotta.jpg")) << promptTexts();
  EXPECT_EQ(images(), (QStringList{n(b) + "|0|" + day + " - Cattura " + n(b + 1) + "|foto",
                                   n(b + 1) + "|0|" + day + " - Collega " + n(b + 2) + "|foto", n(b + 2) + "|0|-|vuota"}));

  // The strip: placeholders first, in X order, then the drawn thumbnails.
  im->RebuildThumbs();
  EXPECT_EQ(captions(), (QStringList{"Loading...", "Loading...", "Loading..."}));
  waitDrawn();
  EXPECT_EQ(captions(), (QStringList{day + " - Cattura " + n(b + 1), day + " - Collega " + n(b + 2), " "}));
  const TOrtoListInfo& first = *im->Infos()[0];
  EXPECT_EQ(first.FPixels, QSize(800, 600));
  EXPECT_EQ(first.Resx, 96);
  EXPECT_EQ(w->ThumbView->thumbPicture(0).size(), QSize(120, 90));
  EXPECT_TRUE(w->ThumbView->thumbHint(0).endsWith(" - 800x600"));
  EXPECT_EQ(w->ThumbView->thumbHint(2), "");  // empty picture: no size
  EXPECT_TRUE(w->ThumbView->thumbPicture(2).isNull());
  EXPECT_EQ(w->ThumbView->selectedIndex(), 0);

  // Six rows still allow adding; the seventh row stops it.
  while (folderRows() < 6) im->AddEmpty();
  waitDrawn();
  im->UpdateActions();
  EXPECT_TRUE(im->ActionCapNull->isEnabled());
  EXPECT_FALSE(im->ActionCapPaste->isEnabled());  // nothing on the clipboard
  im->AddEmpty();
  waitDrawn();
  im->UpdateActions();
  for (QAction* a : {im->ActionCapNull, im->ActionCapArea, im->ActionCapCollegaFile, im->ActionCapTWain})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  im->AddEmpty();
  EXPECT_EQ(folderRows(), 7);
}

TEST_F(OrtoImages, ClipboardTextDisablesPasteAndAPictureIsPasted) {
  openWindow();
  im->ClipboardSource = [] {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && m->hasImage() ? QGuiApplication::clipboard()->image() : QImage();
  };
  QGuiApplication::clipboard()->setText("solo testo");
  im->UpdateActions();
  EXPECT_FALSE(im->ActionCapPaste->isEnabled());
  QGuiApplication::clipboard()->setImage(picture(50, 40, Qt::yellow));
  im->UpdateActions();
  EXPECT_TRUE(im->ActionCapPaste->isEnabled());
  im->ActionCapPaste->trigger();
  im->ActionCapTWain->trigger();
  waitDrawn();
  EXPECT_EQ(images().size(), 2);
  EXPECT_EQ(im->Infos()[0]->FPixels, QSize(50, 40));
  EXPECT_EQ(im->Infos()[1]->FPixels, QSize(300, 400));
}

TEST_F(OrtoImages, CaptionAndPositionDeleteAndReplace) {
  openWindow();
  for (int i = 0; i < 3; ++i) im->AddFromFile(pngFile(QString("p%1.png").arg(i), picture(100 + i, 100, Qt::gray)));
  waitDrawn();
  const int b = folderRows() - 3;
  // Move the first picture to the third one's place with a new caption: the two exchange.
  select(0);
  whenShown<TOrtoModImgRecDlg>([b](TOrtoModImgRecDlg& d) {
    EXPECT_EQ(d.ComboOrdine->currentIndex(), b);
    d.EditCommento->selectAll();
    QTest::keyClicks(d.EditCommento, "Teleradiografia");
    d.ComboOrdine->setCurrentIndex(b + 2);
    d.accept();
  });
  im->ActionCapModRecord->trigger();
  waitDrawn();
  QStringList names = images();
  ASSERT_EQ(names.size(), 3);
  EXPECT_TRUE(names[0].startsWith(n(b) + "|0|")) << names.join(' ').toStdString();
  EXPECT_TRUE(names[0].contains("Collega " + n(b + 3)));
  EXPECT_TRUE(names[1].contains("Collega " + n(b + 2)));  // untouched
  EXPECT_EQ(names[2], n(b + 2) + "|0|Teleradiografia|foto");
  EXPECT_EQ(captions().last(), "Teleradiografia");

  // Cancelled: nothing changes.
  select(0);
  whenShown<TOrtoModImgRecDlg>([](TOrtoModImgRecDlg& d) {
    QTest::keyClicks(d.EditCommento, "Annullato");
    d.ComboOrdine->setCurrentIndex(5);
    d.reject();
  });
  im->ModifyRecord();
  EXPECT_EQ(images(), names);

  // Replacing the selected picture keeps its row and redraws the thumbnail.
  select(2);
  im->ReplaceCurrent(imaging::SaveImageAsJpeg(picture(64, 48, Qt::white)));
  EXPECT_EQ(im->SelectedInfo()->FPixels, QSize(64, 48));

  // Delete asks first.
  prompter.answer(ui::Button::No);
  im->ActionCapDel->trigger();
  EXPECT_EQ(images().size(), 3);
  prompter.answer(ui::Button::Yes);
  im->ActionCapDel->trigger();
  waitDrawn();
  EXPECT_EQ(images().size(), 2);
  EXPECT_EQ(w->ThumbView->thumbCount(), 2);
}

// Measuring through the library: cancelled (0), measures (1), measures drawn
// into the picture (2); a missing library is told.
TEST_F(OrtoImages, MeasuringThroughTheLibrary) {
  openWindow();
  im->AddFromFile(pngFile("ceph.png", picture(400, 300, Qt::darkGray)));
  waitDrawn();
  select(0);
  const QByteArray before = rows("select IMMAGINE from SCLINICA where ID = -1").value(0).toLatin1();
  auto measureWith = [this](const std::function<void(QDialog&)>& act) {
    whenShown<QDialog>([act](QDialog& d) {
      EXPECT_EQ(d.objectName(), "TMisDialog");
      act(d);
    });
    im->ActionCapMisure->trigger();
  };
  auto clickTwice = [](QDialog& d) {
    QWidget* canvas = d.findChild<QWidget*>("MisCanvas");
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center() - QPoint(40, 0));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->rect().center() + QPoint(40, 0));
  };
  const QString misure = "select coalesce(char_length(MISURE), 0) || '|' || octet_length(IMMAGINE) from SCLINICA where ID = -1";
  const QString start = rows(misure).value(0);
  EXPECT_TRUE(start.startsWith("0|"));
  measureWith([&](QDialog& d) {
    clickTwice(d);
    d.reject();
  });
  EXPECT_EQ(rows(misure).value(0), start);
  EXPECT_EQ(im->ThumbMark(0), -1);

  measureWith([&](QDialog& d) {
    clickTwice(d);
    d.accept();
  });
  const QString measured = rows(misure).value(0);
  EXPECT_FALSE(measured.startsWith("0|")) << measured.toStdString();
  EXPECT_EQ(measured.section('|', 1), start.section('|', 1));  // the picture as it was
  EXPECT_EQ(im->ThumbMark(0), 12);    // the measured mark
  {  // drawn over the picture by the strip
    w->ThumbView->resize(300, 300);  // the whole thumbnail in sight
    const QImage shot = w->ThumbView->viewport()->grab().toImage();
    bool red = false;
    for (int y = 0; y < shot.height() && !red; ++y)
      for (int x = 0; x < shot.width() && !red; ++x) {
        const QColor c = shot.pixelColor(x, y);
        red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
      }
    EXPECT_TRUE(red);
  }

  measureWith([&](QDialog& d) {
    d.findChild<QAction*>("ActionImprimi")->trigger();
    d.accept();
  });
  EXPECT_NE(rows(misure).value(0).section('|', 1), start.section('|', 1));  // the picture changed

  QFile::remove(bin + "/libLMImgMisure.so");
  im->ActionCapMisure->trigger();
  EXPECT_TRUE(shown("Impossibile caricare la libreria")) << promptTexts();
  Q_UNUSED(before);
}

// The viewer: capture commands only on an empty picture, zoom steps and their floor, fit.
TEST_F(OrtoImages, ViewerZoomAndCaptures) {
  openWindow();
  im->AddFromFile(pngFile("v.png", picture(2000, 1000, Qt::cyan)));
  im->AddEmpty();
  waitDrawn();
  select(0);
  bool checked = false;
  whenShown<TOrtoImageFrm>([&](TOrtoImageFrm& v) {
    EXPECT_FALSE(v.ActionCapArea->isVisible());
    EXPECT_FALSE(v.PanelTracc->isVisible());  // no tracing values yet
    EXPECT_LT(v.ImgView321->Scale(), 1.0);    // fitted on show
    v.ActionRealSize->trigger();
    EXPECT_DOUBLE_EQ(v.ImgView321->Scale(), 1.0);
    EXPECT_TRUE(v.ImgView321->ScrollBarsVisible());
    for (int i = 0; i < 12; ++i) v.ActionZoomOut->trigger();
    EXPECT_NEAR(v.ImgView321->Scale(), 0.1, 1e-9);
    v.ActionZoomIn->trigger();
    EXPECT_NEAR(v.ImgView321->Scale(), 0.2, 1e-9);
    v.ActionTracciato->trigger();
    EXPECT_TRUE(v.PanelTracc->isVisible());
    checked = true;
    v.accept();
  });
  im->ActionCapOpen->trigger();
  EXPECT_TRUE(checked);

  // An empty picture: the captures show, fit does nothing, a capture fills it.
  select(1);
  checked = false;
  whenShown<TOrtoImageFrm>([&](TOrtoImageFrm& v) {
    EXPECT_TRUE(v.ActionCapArea->isVisible());
    const double scale = v.ImgView321->Scale();
    v.ActionFit->trigger();
    EXPECT_EQ(v.ImgView321->Scale(), scale);
    v.ActionCapArea->trigger();
    EXPECT_EQ(v.ImgView321->Bitmap.size(), QSize(800, 600));
    EXPECT_EQ(v.Resx, 72);
    checked = true;
    v.accept();
  });
  im->OpenViewer();
  EXPECT_TRUE(checked);
  EXPECT_EQ(images().value(1).section('|', 3), "foto");
}

// A rebuild while the worker draws, and the window closed while it draws.
TEST_F(OrtoImages, RebuildAndCloseWhileDrawing) {
  openWindow();
  for (int i = 0; i < 5; ++i) im->AddFromFile(pngFile(QString("g%1.png").arg(i), picture(3000, 2000, QColor(i * 40, 0, 0))));
  waitDrawn();
  im->RebuildThumbs();
  im->RebuildThumbs();  // the first worker is stopped and its pictures dropped
  waitDrawn();
  EXPECT_EQ(w->ThumbView->thumbCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(im->Infos()[size_t(i)]->FPixels, QSize(3000, 2000));
  im->RebuildThumbs();
  closeHost();  // the worker is stopped and waited for
  EXPECT_FALSE(TOrtoMainFrm::Instance);
}

// A method imported twice into the selected picture's values, and the editor
// reached from the chart.
TEST_F(OrtoImages, ImportingAMethodAndEditingMethods) {
  {
    QFile f(bin + "/ortho.txt");
    f.open(QIODevice::WriteOnly);
    f.write("[TYPE]\r\nA=Angolo\r\n[list]\r\nSteiner=\r\nManca=\r\n"
            "[Steiner]\r\n0=SNA;82;2;2;A;nota\r\n1=SNB; ;3;3;A\r\n2=Solo nome\r\n");
  }
  openWindow();
  w->Data->LoadTipoMis(bin + "/ortho.txt");
  EXPECT_FALSE(im->ActionImpMet->isEnabled());  // no picture selected
  im->AddEmpty();
  waitDrawn();
  EXPECT_TRUE(im->ActionImpMet->isEnabled());
  im->FillMethodMenu();
  QStringList items;
  for (QAction* a : im->PopupMetodi->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Scelta metodica", "-", "Steiner", "Manca", "-", "Personalizza metodiche"}));
  auto* steiner = im->PopupMetodi->findChild<QAction*>("Metodo0");
  ASSERT_TRUE(steiner);
  steiner->trigger();
  steiner->trigger();
  im->PopupMetodi->findChild<QAction*>("Metodo1")->trigger();  // no section: nothing
  const QString q = "select DATO || '|' || coalesce(VAL_NORM, '-') || '|' || coalesce(DEVPOS, '-') || '|' || "
                    "coalesce(TIPOMISURA, '-') || '|' || coalesce(NOTE, '-') || '|' || TIPODATO from ORTO_TRACC order by TRACC_ID";
  const QStringList once{"SNA|82|2|A|nota|0", "SNB|-|3|A|-|0", "Solo nome|-|-|-|-|0"};
  EXPECT_EQ(rows(q), once + once) << promptTexts();
  EXPECT_EQ(w->Data->IBDSTracc->recNo(), 1);

  // A row typed by hand stays after the values are read again.
  w->findChild<QAction*>("NavTraccAggiungi")->trigger();
  ASSERT_EQ(w->Data->IBDSTracc->state(), ds::State::Insert) << promptTexts();
  w->Data->IBDSTracc->fieldByName("DATO").setValue("Mano");
  w->findChild<QAction*>("NavTraccSalva")->trigger();
  w->Data->IBDSTracc->close();
  w->Data->IBDSTracc->open();
  EXPECT_EQ(w->Data->IBDSTracc->recordCount(), 7);

  whenShown<TOrtoPersMetodicheDlg>([](TOrtoPersMetodicheDlg& d) {
    EXPECT_EQ(d.kbmMetodi->recordCount(), 2);
    EXPECT_EQ(d.kbmDati->recordCount(), 3);  // Steiner's lines
    d.ActionMetAdd->trigger();
    d.kbmMetodi->fieldByName("Nome").setValue("Ricketts");
    d.ActionDatAdd->trigger();
    d.kbmDati->fieldByName("DATO").setValue("Xi");
    d.kbmDati->fieldByName("Ordine").setValue(0);
    d.findChild<QPushButton*>("BtnOk")->click();
  });
  im->ActionPersMet->trigger();
  settings::IniFile ini(bin + "/ortho.txt");
  EXPECT_EQ(ini.ReadSection("list"), (QStringList{"Steiner", "Manca", "Ricketts"}));
  EXPECT_EQ(ini.ReadString("Ricketts", "0"), "Xi; ; ; ;");
  EXPECT_EQ(ini.ReadString("TYPE", "A"), "Angolo");
}

}  // namespace
