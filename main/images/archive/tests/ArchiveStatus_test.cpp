// The archive's status view on patient 12: free boards filled by drops (places,
// sizes, duplicates, numbers), removal from every board, a layout filled and
// printed to PDF in both orientations.
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QProcess>
#include <QRadioButton>

#include "../../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "DocumentWindows.h"
#include "FolderFixture.h"
#include "LayerView.h"
#include "MainImgForm.h"
#include "RenderStatus.h"
#include "Report.h"
#include "StatusStore.h"
#include "ThumbView.h"
#include "TestImages.h"

namespace {

// The static local builds the file on the first call, and later calls in the same process get the
// same path. Patient 12 and folder 1 exist here, but no image rows do: open() adds those.
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')"}, {{"IMG_ID_GEN", 100}});
  return file;
}

QByteArray jpeg(const QColor& c, int w, int h) { return lmtest::jpegBytes(c, w, h); }

class ArchiveStatus : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  // A test may end before the frame exists, hence the null check. Closing a window can leave its
  // deletion posted as an event, so the deferred deletes are delivered here, before the base
  // fixture tears down what the windows use.
  void TearDown() override {
    if (frame) frame->area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FolderTest::TearDown();
  }
  // Files and rows are written before the patient is loaded, and the archive is registered before
  // its command is triggered. Returns null when no archive window came up, so callers assert on
  // the result.
  TMainImgFrm* open() {
    // The 80 by 40 size and the colours matter later: the first test relies on the 2 to 1
    // proportion, and the print test looks for red (image 1) and blue (image 2) on the page.
    const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
    for (int i = 1; i <= 3; ++i) {
      QFile f(tmp.file(QString("%1.jpg").arg(i)));
      f.open(QIODevice::WriteOnly);
      f.write(jpeg(colors[i - 1], 80, 40));
      f.close();
      // The first arg() fills every %1, so i becomes both the id and the month: image 2 is dated
      // 2024-02-01. The second fills %2 with the path.
      sql(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA) values (12, 1, "
                  "%1, '%2', '11', '2024-0%1-01')")
              .arg(i)
              .arg(tmp.file(QString("%1.jpg").arg(i))));
    }
    RegisterImageArchive();
    start();
    frame->area->setObjectName("MDIClient");
    frame->show();
    dm->CaricaPaziente(12);
    dm->Action("ActionImmagine")->trigger();
    QCoreApplication::processEvents();
    auto* w = qobject_cast<TMainImgFrm*>(DocumentWindowOf(TDocumentWindowKind::ImageArchive));
    if (w) w->window()->resize(1600, 1000);
    QCoreApplication::processEvents();
    return w;
  }
  // Selecting by image id goes through the strip's index, so tests do not depend on the order of
  // the thumbnails.
  void choose(TMainImgFrm* w, int id) { w->ImageEnMView->selectThumb(w->ImageEnMView->indexOfId(id)); }
};

}  // namespace

TEST_F(ArchiveStatus, FreeBoardsTakeDroppedImagesAndLoseThemEverywhere) {
  TMainImgFrm* w = open();
  ASSERT_TRUE(w);
  w->RBStatus->setChecked(true);
  EXPECT_TRUE(w->IsShowStatus);
  EXPECT_TRUE(w->ImgView321->isVisible());
  EXPECT_EQ(w->cxComboBox1->count(), 0);
  // A drop without a chosen thumbnail places nothing.
  w->curIdImgSelected = -1;
  EXPECT_FALSE(w->DropOnStatus(QPointF(10, 10)));
  choose(w, 1);
  ASSERT_EQ(w->curIdImgSelected, 1);
  ASSERT_TRUE(w->DropOnStatus(QPointF(10, 10)));
  // First row: a new set numbered 1, 160 wide, the height of the thumbnail's proportions.
  EXPECT_EQ(rows("select INDEX_STATUS, AUTOID, X, Y, W, H from IMMAGINI_DET"),
            QStringList{"1|1|10|10|160|80"});
  EXPECT_EQ(w->cxComboBox1->count(), 1);
  // The same image again: refused.
  EXPECT_FALSE(w->DropOnStatus(QPointF(50, 50)));
  EXPECT_EQ(prompter.texts().last(), "L'immagine è già nello status");
  // The next one 5 pixels right of the last.
  choose(w, 2);
  ASSERT_TRUE(w->DropOnStatus(QPointF(400, 300)));
  // 10 + 160 + 5 = 175, on the first picture's Y; the drop point (400, 300) is not used.
  EXPECT_EQ(rows("select X, Y from IMMAGINI_DET where AUTOID = 2"), QStringList{"175|10"});
  // A corner keeps the proportions; a side does nothing.
  const QRectF old(10, 10, 160, 80);
  // The drag asks for 240 by 80. The width wins: 240 * 80 / 160 = 120 high, so the bottom edge is
  // 10 + 120 = 130 rather than 90.
  const QRectF corner = w->RenderStatus->RBResizing(old, QRectF(QPointF(10, 10), QPointF(250, 90)),
                                                    imaging::BandHandle::BottomRight);
  EXPECT_EQ(corner, QRectF(QPointF(10, 10), QPointF(250, 130)));
  EXPECT_EQ(w->RenderStatus->RBResizing(old, QRectF(10, 10, 300, 80), imaging::BandHandle::Right), old);
  // Moving a picture is written back.
  imaging::Layer* l = w->Selection();
  ASSERT_TRUE(l);
  l->location = QRectF(30, 40, 200, 100);
  // Changing the location only touches the layer; the mouse-up handler writes it to the row.
  w->RubberBandMouseUp();
  EXPECT_EQ(rows("select X, Y, W, H from IMMAGINI_DET where AUTOID = 2"), QStringList{"30|40|200|100"});
  // Image 1 on another board too; removing it from one removes it from every board.
  sql("insert into IMMAGINI_DET (CODICE_CLIENTE, INDEX_STATUS, PROGRESSIVO, DESCRIZIONE, AUTOID, X, Y, W, H, MODULO) "
      "values (12, 7, 1, 'Altro', 1, 0, 0, 100, 50, 0)");
  // Setting the index from code opens and closes no popup, so the close-up handler is called by
  // hand.
  w->cxComboBox1->setCurrentIndex(w->cxComboBox1->findData(1));
  w->cxComboBox1CloseUp();
  imaging::Layer* first = nullptr;
  // A layer's tag holds its image id. The search comes after the board is chosen again, so it runs
  // on the layers now in the view.
  for (int i = 0; i < w->ImgView321->layerCount(); ++i)
    if (w->ImgView321->layer(i)->tag == 1) first = w->ImgView321->layer(i);
  ASSERT_TRUE(first);
  w->SetSelection(first);
  // The answer must be queued first, because the question is asked inside the command.
  prompter.answer(ui::Button::Yes);
  w->ActionStatusDelImgExecute();
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET where AUTOID = 1"), QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI_DET where AUTOID = 2"), QStringList{"1"});
  EXPECT_EQ(rows("select count(*) from IMMAGINI"), QStringList{"3"}) << "the images stay";
}

TEST_F(ArchiveStatus, LayoutsAreFilledAndPrintedInBothOrientations) {
  TMainImgFrm* w = open();
  ASSERT_TRUE(w);
  // Flow 0 is stored as set 10, flow 1 as set 11, so one number identifies both set and
  // orientation.
  for (int flow : {0, 1}) {
    TStatusArray a;
    a.Flow = flow;
    for (int n = 1; n <= 2; ++n) {
      auto it = std::make_unique<TStatusItem>();
      // Slot 1 spans x 20 to 200 and slot 2 x 220 to 400, both y 40 to 160.
      it->SetRect(QRectF(20 + (n - 1) * 200, 40, 180, 120));
      it->IDItem = n;
      it->Descrizione = QString("Slot %1").arg(n);
      a.Add(std::move(it));
    }
    auto* det = dm->IBImmaginiDet;
    det->close();
    // The parameter is changed while the dataset is closed, and reopening applies it.
    det->setParam("index_status", 10 + flow);
    det->open();
    layouts::AppendInstance(*det, a, 10 + flow, flow ? "Orizzontale" : "Verticale");
  }
  w->RBStatus->setChecked(true);
  ASSERT_EQ(w->cxComboBox1->count(), 2);
  for (int flow : {1, 0}) {
    w->cxComboBox1->setCurrentIndex(w->cxComboBox1->findData(10 + flow));
    w->cxComboBox1CloseUp();
    ASSERT_TRUE(w->IsShowFull);
    EXPECT_EQ(w->ImgView321->pageSize(), TStatusArray::PageSize(flow));
    // A drop on slot 1, then an insert aimed at the selected empty slot.
    choose(w, 1);
    // (60, 80) falls within slot 1's rectangle.
    ASSERT_TRUE(w->DropOnStatus(QPointF(60, 80)));
    TMyPositionedLayer* slot2 = w->RenderStatus->SlotOfItem(2);
    w->SetSelection(slot2);
    std::array<char16_t, 15> caption{};
    EXPECT_EQ(SendToDocumentWindow(w, 2125, 0, reinterpret_cast<ipc::LPARAM>(caption.data())), 1);
    EXPECT_EQ(QString::fromUtf16(caption.data()), "Slot 2");
    // Image 1 is still the chosen thumbnail, so finding image 2 in slot 2 shows that the argument
    // decides, not the strip.
    w->StatusImageInserted(2);
    auto back = w->RenderStatus->Layout();
    EXPECT_EQ(back->Items(1)->IDImage, 1);
    EXPECT_EQ(back->Items(2)->IDImage, 2);
    // Printed to PDF: heading, patient and the layout's picture on one page.
    rpt::Report* rep = w->CurStatusReport();
    ASSERT_TRUE(rep);
    EXPECT_EQ(rep, flow ? w->frxReportH : w->frxReportV);
    // The data sets are published before the report is prepared, since its text must contain the
    // patient's name.
    dm->PublishReportDataSets(*rep);
    const QString pdf = tmp.file(QString("status%1.pdf").arg(flow));
    ASSERT_TRUE(rep->PrepareReport()) << rep->ErrorText().toStdString();
    ASSERT_TRUE(rep->ExportPdf(pdf));
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    // This also fails when the tool cannot be started, so a machine without pdftotext fails the
    // test instead of skipping it.
    ASSERT_TRUE(text.waitForFinished(20000));
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains("ROSSI MARIO"));
    QProcess png;
    // With -singlefile the output is exactly page0.png or page1.png, without a page number added;
    // 20 dots per inch keeps the pixel loop short.
    png.start("pdftoppm", {"-r", "20", "-png", "-singlefile", pdf, tmp.file(QString("page%1").arg(flow))});
    ASSERT_TRUE(png.waitForFinished(20000));
    const QImage page(tmp.file(QString("page%1.png").arg(flow)));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width() > page.height(), flow == 1);
    int red = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        // The margins around pure red and blue absorb JPEG and scaling differences, while white
        // paper and black text match neither test.
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
        if (c.blue() > 180 && c.red() < 90 && c.green() < 90) ++blue;
      }
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 10);
  }
}
