// Planning on the picture: implant layers placed, selected, dragged and turned
// with the mouse and the gauge, written back; the layer list; calibration and
// its write-back; the measuring line. On the chart's fixture (patient 12,
// picture 1 a 600 x 300 JPEG at 150 dpi in the database, picture 2 a PNG file).
#include <QBuffer>
#include <QSlider>
#include <QSpinBox>

#include "DMClt.h"
#include "ImplCalibra.h"
#include "ImplGeometry.h"
#include "ImplantFixture.h"

namespace {
using namespace implanttest;

class ImplantPlan : public ImplantChart {
protected:
  void SetUp() override {
    ImplantChart::SetUp();
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    ImplantChart::TearDown();
  }
  static TOuterExtBitmapLayer* layerOf(TFormImplant* w, int position) { return w->ListaOggetti[size_t(position - 1)]->Layer(); }
  static QPoint viewPoint(TFormImplant* w, const QPointF& picturePt) { return w->ImgView->PageToView(picturePt).toPoint(); }
  QString implantRow(int id) {
    const QStringList r = rows(QString("select cast(X as integer) || '|' || cast(Y as integer) || '|' || COLORE "
                                       "from IMPLANT_DET where ID_IMPLANT_DET = %1").arg(id));
    return r.value(0);
  }
  double angle(int id) { return rows(QString("select ANGOLO from IMPLANT_DET where ID_IMPLANT_DET = %1").arg(id)).value(0).toDouble(); }
  QWidget* vp(TFormImplant* w) { return w->ImgView->viewport(); }
  // An implant row: "ID_IMPLANT_DET, ID_IMPLANT, CODICE_CLIENTE, SIGLA_IMP, IDENT_IMPL, D_OCC, LUNGHEZZA, COLORE, X, Y, ANGOLO".
  void addImplant(const QString& values) {
    sql("insert into IMPLANT_DET (ID_IMPLANT_DET, ID_IMPLANT, CODICE_CLIENTE, SIGLA_IMP, IDENT_IMPL, D_OCC, LUNGHEZZA, COLORE, "
        "X, Y, ANGOLO) values (" + values + ")");
  }
  // A folder picture's stored bytes replaced.
  void storePicture(int autoId, const QByteArray& bytes) {
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("update IMMAGINI set GRAPHICS = :G where AUTOID = :A");
    q.bind("G", bytes);
    q.bind("A", autoId);
    q.execute();
    d->defaultTransaction()->commit();
  }
  // Case 1 shown again on that picture ("null": the odontogram), the folder pictures read anew.
  void showCaseOn(TFormImplant* w, const char* idImg) {
    sql(QString("update IMPLANT set ID_IMG = %1 where ID_IMPLANT = 1").arg(idImg));
    w->Chiudi_Caso();
    w->Data().DSIBImg->close();
    w->Data().DSIBImg->open();
    w->Data().RiapriCasi(1);
    w->Carica_caso();
  }
  // The stored bytes of every folder picture, by AUTOID.
  QList<QByteArray> pictures() {
    auto d = pattest::open(file);
    db::Query q(d.get(), d->defaultTransaction());
    q.setSQL("select GRAPHICS from IMMAGINI order by AUTOID");
    q.execute();
    QList<QByteArray> out;
    while (q.next()) out.append(q.value(0).asBytes());
    d->defaultTransaction()->commit();
    return out;
  }
};

// Placed on either arch at the real size of the type; a drag and a turn by the
// frame are written at the release; the gauge turns by whole degrees and is
// written at the next release over a layer.
TEST_F(ImplantPlan, PlaceDragTurnAndWriteBack) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 1, 'Rx')");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  ASSERT_EQ(w->XRes, 150);
  newImplant(w, "05", 0);  // D 4 L 10, upper arch
  newImplant(w, "02", 1);  // D 3.3 L 12, lower arch
  ASSERT_EQ(w->pnlList.size(), 3);
  EXPECT_EQ(w->pnlList[1]->Caption(), "1 - Mod 4x10 D 4,00 L 10,00");
  EXPECT_EQ(w->pnlList[2]->Caption(), "2 - Mod 3.3x12 D 3,30 L 12,00");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->pnlList[i]->Tag(), i);
  TOuterExtBitmapLayer* upper = layerOf(w, 2);
  TOuterExtBitmapLayer* lower = layerOf(w, 3);
  EXPECT_EQ(upper->BitmapSize, QSize(23, 59));  // 4 and 10 mm at 150 dpi
  EXPECT_EQ(lower->BitmapSize, QSize(19, 70));
  EXPECT_EQ(upper->Angle, 180);
  EXPECT_EQ(lower->Angle, 0);
  const QPointF mid = w->ImgView->toPage(QPoint(vp(w)->width() / 2, vp(w)->height() / 2));
  EXPECT_LT(upper->Position.y(), mid.y());
  EXPECT_GT(lower->Position.y(), mid.y());
  EXPECT_EQ(upper->FTxt, "1");
  EXPECT_EQ(upper->FTxtSize, 24);
  EXPECT_EQ(upper->FTxtColor, QColor(Qt::white));
  EXPECT_FALSE(upper->FOuterForce);  // the default type has a picture
  // The last one placed is selected, with the frame and its tool window.
  EXPECT_EQ(w->CurrentPosition(), 3);
  EXPECT_EQ(w->ImgView->FrameLayer(), lower);
  EXPECT_FALSE(w->TBLayerBitmapProp->isHidden());
  const int lowerId = w->ListaOggetti[2]->FIDDb;

  // A drag of 30 view pixels to the right and 12 down.
  const QPoint c = viewPoint(w, lower->Centre());
  const QPointF before = lower->Position;
  QTest::mousePress(vp(w), Qt::LeftButton, {}, c);
  QTest::mouseMove(vp(w), c + QPoint(15, 6));
  QTest::mouseMove(vp(w), c + QPoint(30, 12));
  QTest::mouseRelease(vp(w), Qt::LeftButton, {}, c + QPoint(30, 12));
  const double s = w->ImgView->scale();
  EXPECT_NEAR(lower->Position.x(), before.x() + 30 / s, 1e-6);
  EXPECT_NEAR(lower->Position.y(), before.y() + 12 / s, 1e-6);
  EXPECT_EQ(angle(lowerId), 0);
  EXPECT_EQ(implantRow(lowerId), QString("%1|%2|255").arg(int(lower->Position.x())).arg(int(lower->Position.y())));

  // Turned by a corner grip: a quarter turn less a little, anticlockwise on screen.
  const QPolygonF corners = w->ImgView->PageToViewTransform().map(lower->Corners());
  const QPointF centre = w->ImgView->PageToView(lower->Centre());
  const QPoint grip = corners[1].toPoint();  // top right
  const double r = std::hypot(grip.x() - centre.x(), grip.y() - centre.y());
  const double a0 = std::atan2(grip.y() - centre.y(), grip.x() - centre.x());
  const QPoint turned = (centre + QPointF(std::cos(a0 - 1.2) * r, std::sin(a0 - 1.2) * r)).toPoint();
  QTest::mousePress(vp(w), Qt::LeftButton, {}, grip);
  QTest::mouseMove(vp(w), turned);
  QTest::mouseRelease(vp(w), Qt::LeftButton, {}, turned);
  EXPECT_GT(lower->Angle, 60);
  EXPECT_LT(lower->Angle, 75);
  EXPECT_EQ(w->LayerAngle->value(), int(lower->Angle));
  const double stored = angle(lowerId);
  EXPECT_NEAR(stored, lower->Angle, 1e-4);  // with its decimals
  EXPECT_NE(stored, std::trunc(stored));

  // The gauge: whole degrees at once on the layer, in the row at the next release.
  w->LayerAngle->setValue(-45);
  EXPECT_EQ(lower->Angle, -45);
  EXPECT_EQ(w->LbAngle->text(), "Ang. -45,00°");
  EXPECT_NEAR(angle(lowerId), stored, 1e-9);
  const QPoint c2 = viewPoint(w, lower->Centre());
  QTest::mouseClick(vp(w), Qt::LeftButton, {}, c2);
  EXPECT_EQ(angle(lowerId), -45);

  // While another workstation holds the patient a drag is refused and undone.
  PatientHeldElsewhere = true;
  const QPointF held = lower->Position;
  const QPoint c3 = viewPoint(w, lower->Centre());
  QTest::mousePress(vp(w), Qt::LeftButton, {}, c3);
  QTest::mouseMove(vp(w), c3 + QPoint(40, 0));
  QTest::mouseRelease(vp(w), Qt::LeftButton, {}, c3 + QPoint(40, 0));
  PatientHeldElsewhere = false;
  EXPECT_TRUE(prompter.texts().last().contains("Impossibile effettuare modifiche")) << promptTexts();
  EXPECT_EQ(lower->Position, QPointF(int(held.x()), int(held.y())));
  EXPECT_EQ(lower->Angle, -45);

  // Loaded again: the layers where they were left.
  const QPointF kept = lower->Position;
  w->Ricarica();
  ASSERT_EQ(w->pnlList.size(), 3);
  EXPECT_EQ(w->CurrentPosition(), 1);  // the picture's row after a load
  EXPECT_TRUE(w->TBLayerBitmapProp->isHidden());
  EXPECT_EQ(layerOf(w, 3)->Angle, -45);
  EXPECT_EQ(layerOf(w, 3)->Position, QPointF(int(kept.x()), int(kept.y())));
}

// Rows and layers selected together: by the caption, by a press on the implant,
// outside it and "Deseleziona"; the hint; hidden rows; "Profilo" on every implant;
// the outline colour stored; a delete renumbers; the only implant deleted leaves
// the picture selected.
TEST_F(ImplantPlan, SelectionVisibilityOutlineColourAndDelete) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 1, 'Rx')");
  addImplant("1, 1, 12, '01', '1', 3.3, 10, 255, 100, 100, 0");
  addImplant("2, 1, 12, 'ZZ', '2', 5, 8, 65280, 300, 100, 30");
  addImplant("3, 1, 12, '02', '3', 3.3, 12, 255, 450, 100, 0");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  ASSERT_EQ(w->pnlList.size(), 4);
  // A type no longer in the catalogue: an outline of the row's own size, named without model.
  TOuterExtBitmapLayer* gone = layerOf(w, 3);
  EXPECT_TRUE(gone->FOuterForce);
  EXPECT_EQ(gone->BitmapSize, QSize(implant::MmToPixels(5, 150), implant::MmToPixels(8, 150)));
  EXPECT_EQ(gone->Name, "2 D 5,00 L 8,00");
  EXPECT_EQ(w->CurrentPosition(), 1);

  // By the caption.
  QTest::mouseClick(w->pnlList[1]->Pannello(), Qt::LeftButton);
  EXPECT_EQ(w->CurrentPosition(), 2);
  EXPECT_TRUE(w->pnlList[1]->Selected());
  EXPECT_FALSE(w->pnlList[0]->Selected());
  EXPECT_EQ(w->Data().IBImplDet->fieldByName("ID_IMPLANT_DET").asInteger(), 1);
  EXPECT_EQ(w->LbModello->text(), "Mod 1");
  // By a press on an implant, and the hint over it.
  const QPoint onThird = viewPoint(w, layerOf(w, 4)->Centre());
  QTest::mouseMove(vp(w), onThird);
  EXPECT_EQ(w->ImgView->toolTip(), "3 - Mod 3.3x12 D 3,30 L 12,00");
  QTest::mouseClick(vp(w), Qt::LeftButton, {}, onThird);
  EXPECT_EQ(w->CurrentPosition(), 4);
  EXPECT_EQ(w->ImgView->FrameLayer(), layerOf(w, 4));
  EXPECT_EQ(w->Data().IBImplDet->fieldByName("ID_IMPLANT_DET").asInteger(), 3);
  EXPECT_EQ(implantRow(3), "450|100|255");
  EXPECT_EQ(angle(3), 0);  // a click moves nothing
  // Outside every implant, and "Deseleziona".
  QTest::mouseClick(vp(w), Qt::LeftButton, {}, viewPoint(w, {20, 280}));
  EXPECT_EQ(w->CurrentPosition(), 1);
  EXPECT_EQ(w->ImgView->FrameLayer(), nullptr);
  QTest::mouseClick(w->pnlList[2]->Pannello(), Qt::LeftButton);
  w->BtnDeseleziona->click();
  EXPECT_EQ(w->CurrentPosition(), 1);

  // The picture's row hidden: white; shown: the picture again.
  const QImage picture = w->ImgView->page().copy();
  QTest::mouseClick(w->pnlList[0]->cbVis(), Qt::LeftButton);
  EXPECT_EQ(w->ImgView->page().pixelColor(10, 10), QColor(Qt::white));
  EXPECT_EQ(w->ImgView->page().pixelColor(599, 299), QColor(Qt::white));
  QTest::mouseClick(w->pnlList[0]->cbVis(), Qt::LeftButton);
  EXPECT_EQ(w->ImgView->page(), picture);
  // An implant hidden while selected loses the frame; its caption shows it again.
  QTest::mouseClick(w->pnlList[1]->Pannello(), Qt::LeftButton);
  QTest::mouseClick(w->pnlList[1]->cbVis(), Qt::LeftButton);
  EXPECT_FALSE(layerOf(w, 2)->visible);
  EXPECT_EQ(w->ImgView->FrameLayer(), nullptr);
  QTest::mouseClick(w->pnlList[2]->Pannello(), Qt::LeftButton);
  QTest::mouseClick(w->pnlList[1]->Pannello(), Qt::LeftButton);
  EXPECT_TRUE(layerOf(w, 2)->visible);
  EXPECT_TRUE(w->pnlList[1]->cbVis()->isChecked());

  // "Profilo" and "Identificazione" on every implant.
  w->CBProfile->setChecked(true);
  for (int p = 2; p <= 4; ++p) EXPECT_TRUE(layerOf(w, p)->FOuter);
  w->CBZone->setChecked(false);
  for (int p = 2; p <= 4; ++p) EXPECT_FALSE(layerOf(w, p)->FShowTxt);
  w->CBProfile->setChecked(false);
  EXPECT_FALSE(layerOf(w, 4)->FOuter);

  // The outline colour of the selected implant, stored.
  const int blue = w->ColorBoxProfile->findText("Blu");
  w->ColorBoxProfile->setCurrentIndex(blue);
  emit w->ColorBoxProfile->activated(blue);
  EXPECT_EQ(layerOf(w, 2)->FColOuter, QColor(0, 0, 255));
  EXPECT_EQ(implantRow(1).split('|')[2], "16711680");

  // Back from the records with another implant current and a new identification:
  // that implant selected, named as it now reads.
  w->cxPageControl1->setCurrentIndex(2);
  ASSERT_EQ(w->cxPageControl1->currentIndex(), 2);
  ds::SqlDataSet* det = w->Data().IBImplDet;
  ASSERT_TRUE(det->locate("ID_IMPLANT_DET", 3));
  det->edit();
  det->fieldByName("IDENT_IMPL").setValue(QString("36"));
  det->post();
  w->cxPageControl1->setCurrentIndex(0);
  EXPECT_EQ(w->CurrentPosition(), 4);
  EXPECT_EQ(layerOf(w, 4)->FTxt, "36");
  EXPECT_EQ(w->pnlList[3]->Caption(), "36 - Mod 3.3x12 D 3,30 L 12,00");

  // The middle implant deleted: the rest renumbered, the next selected.
  QTest::mouseClick(w->pnlList[2]->Pannello(), Qt::LeftButton);
  TOuterExtBitmapLayer* third = layerOf(w, 4);
  w->Data().EliminaImpianto();
  settle();
  ASSERT_EQ(w->pnlList.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w->pnlList[i]->Tag(), i);
  EXPECT_EQ(w->ImgView->layerCount(), 2);
  EXPECT_EQ(layerOf(w, 3), third);
  EXPECT_EQ(w->CurrentPosition(), 3);
  EXPECT_EQ(rows("select ID_IMPLANT_DET from IMPLANT_DET order by 1"), QStringList({"1", "3"}));
  w->Data().EliminaImpianto();
  settle();
  w->Data().EliminaImpianto();
  settle();
  ASSERT_EQ(w->pnlList.size(), 1);
  EXPECT_EQ(w->CurrentPosition(), 1);
  EXPECT_TRUE(w->pnlList[0]->Selected());
  EXPECT_EQ(w->ImgView->layerCount(), 0);
}

// A picture without resolution: implants at 96 dpi without a word on load; a new
// type says the picture is not calibrated and keeps 96 dpi.
TEST_F(ImplantPlan, NoResolutionDrawsAt96DpiAndWarnsOnATypeChange) {
  QByteArray jpeg = jpegAt150Dpi({600, 300});
  imaging::SetJpegStreamDpi(jpeg, 0, 0);
  storePicture(1, jpeg);
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 1, 'Rx')");
  addImplant("1, 1, 12, '05', '1', 4, 10, 255, 100, 100, 0");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  EXPECT_EQ(w->XRes, 0);
  EXPECT_EQ(w->pnlList[0]->Caption(), "Img 0 x 0 mm");
  EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
  EXPECT_EQ(layerOf(w, 2)->BitmapSize, QSize(15, 37));

  QTest::mouseClick(w->pnlList[1]->Pannello(), Qt::LeftButton);
  prompter.setAcknowledgeBoxes(true);
  ASSERT_TRUE(w->Data().IBSelectImp->locate("SIGLA_IMP", "02"));
  w->Data().CambiaTipo();
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_EQ(prompter.texts().last(),
            "La calibrazione dell'immagine non è corrette. Effettuare la calibrazione prima di continuare");
  EXPECT_EQ(layerOf(w, 2)->Name, "1 - Mod 3.3x12 D 3,30 L 12,00");
  EXPECT_EQ(w->pnlList[1]->Caption(), "1 - Mod 3.3x12 D 3,30 L 12,00");
  EXPECT_EQ(layerOf(w, 2)->BitmapSize, QSize(12, 45));
  EXPECT_EQ(w->CurrentPosition(), 2);

  // The measuring text counts 0 along an axis without resolution.
  EXPECT_EQ(implant::DistanceText({0, 0}, {100, 0}, w->XRes, w->YRes), "0mm");
}

// "Calibrazione Misure": the fields follow each other, with and without proportions;
// a bad width puts the resolution back; 0 dpi gives 0 mm; a known segment by clicks.
TEST_F(ImplantPlan, CalibrationDialogFieldsAndKnownSegment) {
  start();
  QImage picture(1000, 800, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  TCalibraDlg dlg(&picture, 96, 96);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Calibrazione Misure");
  EXPECT_EQ(dlg.LbW->text(), "1000");
  EXPECT_EQ(dlg.CalEdit2->text(), "264");
  EXPECT_EQ(dlg.CalEdit1->text(), "211");
  auto type = [](QLineEdit* e, const QString& t) {
    e->selectAll();
    QTest::keyClicks(e, t);
  };
  type(dlg.CalEdit2, "50");
  EXPECT_EQ(dlg.CalEdit1->text(), "40");
  EXPECT_EQ(dlg.SpinEdit1->value(), 508);
  EXPECT_EQ(dlg.SpinEdit2->value(), 508);
  dlg.CheckBox1->setChecked(false);
  type(dlg.CalEdit1, "20");
  EXPECT_EQ(dlg.SpinEdit2->value(), 1016);
  EXPECT_EQ(dlg.SpinEdit1->value(), 508);
  EXPECT_EQ(dlg.CalEdit2->text(), "50");
  type(dlg.CalEdit2, "abc");
  EXPECT_EQ(dlg.SpinEdit1->value(), 96);
  dlg.SpinEdit1->setValue(0);
  EXPECT_EQ(dlg.CalEdit2->text(), "0");
  dlg.SpinEdit1->setValue(254);
  EXPECT_EQ(dlg.CalEdit2->text(), "100");

  // Two clicks 200 pixels apart; a bad length first (the dialog stays), then 10 mm.
  TDlgSegmento seg(picture);
  seg.show();
  QCoreApplication::processEvents();
  TSegmentView* v = seg.ImgView321;
  auto at = [v](QPointF p) { return v->toView(QRectF(p, QSizeF(0, 0))).topLeft().toPoint(); };
  const QPoint p1 = at({100, 100}), p2 = at({100 + 200 * 0.6, 100 + 200 * 0.8});
  prompter.answerText("dieci");
  prompter.setAcknowledgeBoxes(true);
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p1);
  EXPECT_EQ(seg.Cont, 1);
  QTest::mouseMove(v->viewport(), p2);
  EXPECT_EQ(seg.EndPoint, v->toPage(p2).toPoint());
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p2);
  EXPECT_EQ(seg.Cont, 0);
  EXPECT_TRUE(seg.isVisible());
  EXPECT_TRUE(prompter.texts().last().contains("Misura non valida")) << promptTexts();
  prompter.answerText("10");
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p1);
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, p2);
  EXPECT_EQ(seg.result(), QDialog::Accepted);
  const double len = std::sqrt(double(seg.dx) * seg.dx + double(seg.dy) * seg.dy);
  EXPECT_NEAR(len, 200, 2.5);  // view rounding
  dlg.SegmentoNoto(200, 10);
  EXPECT_EQ(dlg.SpinEdit1->value(), 508);
  EXPECT_EQ(dlg.SpinEdit2->value(), 508);
}

// A calibration of a picture of the database patches the density of the stored
// bytes (the scan data stays as it was) and loads the case at the new scale; a
// file that is no JPEG is left alone with a message; the odontogram stores nothing.
TEST_F(ImplantPlan, CalibrationWritesTheDensityBack) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 1, 'Rx')");
  addImplant("1, 1, 12, '05', '1', 4, 10, 255, 100, 100, 0");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  const QByteArray stored = w->Data().DSIBImg->fieldByName("GRAPHICS").asBytes();
  auto calibrate = [&](int x, int y) {
    dmtest::whenShown<TCalibraDlg>([x, y](TCalibraDlg& dlg) {
      dlg.SpinEdit1->setValue(x);
      dlg.SpinEdit2->setValue(y);
      dlg.accept();
    });
    return w->Calibra();
  };
  // Unchanged resolutions: nothing.
  EXPECT_FALSE(calibrate(150, 150));
  ASSERT_TRUE(calibrate(300, 200));
  const QByteArray after = pictures().value(0);
  QByteArray expected = stored;
  ASSERT_TRUE(imaging::SetJpegStreamDpi(expected, 300, 200));
  EXPECT_EQ(after, expected);  // only the density changed
  int x = 0, y = 0;
  EXPECT_EQ(imaging::GetJpegFileDpi(after, x, y), 300);
  EXPECT_EQ(y, 200);
  EXPECT_EQ(w->XRes, 300);
  EXPECT_EQ(w->YRes, 200);
  EXPECT_EQ(layerOf(w, 2)->BitmapSize, QSize(47, 78));  // reloaded at the new scale
  // Again: still the same scan data.
  ASSERT_TRUE(calibrate(254, 254));
  expected = stored;
  imaging::SetJpegStreamDpi(expected, 254, 254);
  EXPECT_EQ(pictures().value(0), expected);

  // A case on the PNG file: the file cannot take a density; it stays, the case is not reloaded.
  showCaseOn(w, "2");
  const QString png = QFileInfo(file).absolutePath() + "/img/opt.png";
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pngBytes = f.readAll();
  f.close();
  TCompositePanel* row = w->pnlList[0];
  prompter.setAcknowledgeBoxes(true);
  EXPECT_FALSE(calibrate(300, 300));
  EXPECT_TRUE(prompter.texts().last().contains("Impossibile salvare la risoluzione")) << promptTexts();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), pngBytes);
  f.close();
  EXPECT_EQ(w->pnlList[0], row);

  // A JPEG file: its density written in place.
  const QString jpg = QFileInfo(file).absolutePath() + "/img/rx.jpg";
  QFile out(jpg);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(jpegAt150Dpi({400, 200}));
  out.close();
  sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, EXTFILE) values (12, 1, 5, 'GL', '+\\img\\rx.jpg')");
  showCaseOn(w, "5");
  ASSERT_EQ(w->ImgView->pageSize(), QSize(400, 200)) << promptTexts();
  ASSERT_TRUE(calibrate(96, 96));
  EXPECT_EQ(imaging::ReadJpegFileDpi(jpg, x, y), 96);
  EXPECT_EQ(w->XRes, 96);

  // A stored picture that is no JPEG: encoded once from the picture as loaded, even
  // while its row is hidden (the view then shows white).
  QImage noJpeg(300, 200, QImage::Format_RGB32);
  noJpeg.fill(QColor(30, 60, 90));
  QByteArray noJpegBytes;
  QBuffer b(&noJpegBytes);
  b.open(QIODevice::WriteOnly);
  noJpeg.save(&b, "PNG");
  storePicture(3, noJpegBytes);
  showCaseOn(w, "3");
  ASSERT_EQ(w->ImgView->pageSize(), QSize(300, 200)) << promptTexts();
  QTest::mouseClick(w->pnlList[0]->cbVis(), Qt::LeftButton);
  ASSERT_EQ(w->ImgView->page().pixelColor(5, 5), QColor(Qt::white));
  ASSERT_TRUE(calibrate(200, 200));
  const QByteArray encoded = pictures().value(2);
  EXPECT_TRUE(encoded.startsWith("\xFF\xD8"));
  EXPECT_EQ(imaging::GetJpegFileDpi(encoded, x, y), 200);
  const QColor c = QImage::fromData(encoded).pixelColor(150, 100);
  EXPECT_NEAR(c.blue(), 90, 6);
  EXPECT_NEAR(c.red(), 30, 6);

  // The odontogram: nothing stored anywhere.
  const QList<QByteArray> blobs = pictures();
  showCaseOn(w, "null");
  ASSERT_EQ(w->ImgView->pageSize(), QSize(647, 300));
  EXPECT_FALSE(calibrate(300, 300));
  EXPECT_EQ(pictures(), blobs);
  EXPECT_EQ(w->XRes, 96);
}

// The measuring line: on with the picture's row, the length follows the pointer,
// the second click ends it and leaves the picture as it was; selecting an implant
// ends the mode.
TEST_F(ImplantPlan, MeasuringLine) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 1, 'Rx')");
  addImplant("1, 1, 12, '05', '1', 4, 10, 255, 500, 100, 0");
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  w->ZoomReal();
  settle();
  ASSERT_TRUE(w->ActionLinea->isEnabled());
  const QImage picture = w->ImgView->page().copy();
  w->ActionLinea->trigger();
  EXPECT_TRUE(w->IsLinea);
  EXPECT_TRUE(w->ActionLinea->isChecked());
  const QPoint a = viewPoint(w, {50, 100});
  QTest::mouseClick(vp(w), Qt::LeftButton, {}, a);
  EXPECT_TRUE(w->Drawing);
  QTest::mouseMove(vp(w), viewPoint(w, {168, 100}));
  EXPECT_EQ(w->EndPoint, QPointF(168, 100));
  EXPECT_EQ(implant::DistanceText(w->StartPoint, w->EndPoint, w->XRes, w->YRes), "19,98mm");  // 118 px at 150 dpi
  const QImage shown = w->ImgView->viewport()->grab().toImage();
  EXPECT_NE(shown.pixelColor(viewPoint(w, {110, 100})), picture.pixelColor(110, 100));  // the line is shown
  QTest::mouseClick(vp(w), Qt::LeftButton, {}, viewPoint(w, {168, 100}));
  EXPECT_FALSE(w->Drawing);
  EXPECT_TRUE(w->IsLinea);
  EXPECT_EQ(w->ImgView->page(), picture);
  // The implant is not taken while measuring; selecting it by its row ends the mode.
  QTest::mouseClick(vp(w), Qt::LeftButton, {}, viewPoint(w, layerOf(w, 2)->Centre()));
  EXPECT_EQ(w->CurrentPosition(), 1);
  QTest::mouseClick(w->pnlList[1]->Pannello(), Qt::LeftButton);
  EXPECT_FALSE(w->IsLinea);
  EXPECT_FALSE(w->ActionLinea->isChecked());
  EXPECT_FALSE(w->ActionLinea->isEnabled());
}

// What the chart draws: implant pictures and outlines with identifications, turned,
// on the radiograph and on the odontogram.
TEST_F(ImplantPlan, ControlImages) {
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, ID_IMG, DESCRIZIONE) values (1, 12, '2024-05-01', 1, 'Rx')");
  sql("insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA, DESCRIZIONE) values (2, 12, '2024-01-01', 'Odontogramma')");
  for (int c : {1, 2}) {
    addImplant(QString("%1, %2, 12, '05', '1', 4, 10, 255, 120, 60, 0").arg(c * 10 + 1).arg(c));
    addImplant(QString("%1, %2, 12, '02', '2', 3.3, 12, 65535, 260, 60, 30").arg(c * 10 + 2).arg(c));
    addImplant(QString("%1, %2, 12, 'ZZ', '3', 5, 8, 65280, 400, 150, -60").arg(c * 10 + 3).arg(c));
  }
  TFormImplant* w = openChart();
  ASSERT_TRUE(w) << promptTexts();
  ASSERT_EQ(w->pnlList.size(), 4);
  lmtest::ExpectMatchesControl(w->CompositePicture(), "implant/tests/control/plan_radiograph.png", 0.01, 24);
  w->CBProfile->setChecked(true);
  lmtest::ExpectMatchesControl(w->CompositePicture(), "implant/tests/control/plan_outlines.png", 0.01, 24);
  w->Data().RiapriCasi(2);
  w->Chiudi_Caso();
  w->Carica_caso();
  ASSERT_EQ(w->ImgView->pageSize(), QSize(647, 300));
  lmtest::ExpectMatchesControl(w->CompositePicture(), "implant/tests/control/plan_odontogram.png", 0.01, 24);
}

}  // namespace
