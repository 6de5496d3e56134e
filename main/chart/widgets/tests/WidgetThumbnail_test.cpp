// The chart widgets' container on a stand-in chart form: documents of every kind read
// and written back, positions across screens, broken documents, a picture gone (kept in
// the document), deletion to nothing, dirty and forced saves, resize rules, iconise.
#include <QCoreApplication>
#include <QDomDocument>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "ControlImage.h"
#include "EndoWidget.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "WidgetThumbnail.h"

#include <gtest/gtest.h>

namespace {

struct Widgets : ::testing::Test {
  QMainWindow form;
  TWidegtThumbnailCntr cntr;
  QTemporaryDir dir;
  QString picture;
  void SetUp() override {
    form.setObjectName("TMainClinica");
    form.resize(1000, 800);
    form.show();
    TWidegtThumbnailCntr::FScreenOverride = QSize(1920, 1080);
    picture = dir.filePath("p.png");
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::blue);
    img.save(picture);
    ChartWidgetServices().ImageFile = [this](int id) { return id == 7 ? picture : QString(); };
  }
  void TearDown() override {
    cntr.Clear();
    ChartWidgetServices() = TChartWidgetServices();
    TWidegtThumbnailCntr::FScreenOverride = QSize();
  }
  QStringList widgets(const QString& xml) {
    QDomDocument d;
    d.setContent(xml);
    QStringList out;
    for (QDomElement e = d.documentElement().firstChildElement("Widgets").firstChildElement("Widget"); !e.isNull();
         e = e.nextSiblingElement("Widget"))
      out << e.attribute("Tipo") + ":" + e.attribute("AutoId");
    return out;
  }
};

const char kDoc[] =
    "<ElencoWidgets><Widgets>"
    "<Widget Tipo=\"Txt\" AutoId=\"0\" Minimized=\"0\" parentname=\"MainClinica\" IsVisible=\"1\" Color=\"0\">"
    "<Positions><Position>100 120 200 150 1920 1080</Position><Position>1 2 90 80 1280 1024</Position></Positions>"
    "<Dati>promemoria</Dati></Widget>"
    "<Widget Tipo=\"Img\" AutoId=\"7\" Minimized=\"0\" parentname=\"MainClinica\" IsVisible=\"0\" Color=\"0\">"
    "<Positions><Position>300 540 200 100 1920 1080</Position></Positions></Widget>"
    "<Widget Tipo=\"Img\" AutoId=\"8\" Minimized=\"0\" parentname=\"MainClinica\" IsVisible=\"1\" Color=\"0\">"
    "<Positions><Position>5 5 50 50 1920 1080</Position></Positions></Widget>"
    "<Widget Tipo=\"End\" AutoId=\"-1\" parentname=\"MainClinica\" Color=\"0\" Cartella=\"2\">"
    "<Dati><Dente d=\"36\" d1=\"01/02/2024\"/><mv n=\"MV\" c1=\"12.5\"/></Dati></Widget>"
    "</Widgets></ElencoWidgets>";

}  // namespace

TEST_F(Widgets, ADocumentIsReadAndWrittenBackWithWhatCouldNotBeShown) {
  cntr.ReadFromXML(kDoc, 1);
  ASSERT_EQ(cntr.Count(), 3);  // the picture of row 8 is gone
  EXPECT_FALSE(cntr.IsDirty());
  TFrameThumb* text = cntr.Frame(0);
  EXPECT_EQ(text->Memo->toPlainText(), "promemoria");
  EXPECT_EQ(text->Memo->palette().color(QPalette::Base), QColor(255, 255, 0));  // colour 0: yellow
  EXPECT_EQ(text->ffpanel->geometry(), QRect(100, 120, 200, 150));
  EXPECT_TRUE(text->ffpanel->isVisible());
  TFrameThumb* image = cntr.Frame(1);
  EXPECT_TRUE(image->Iconized());  // IsVisible 0
  EXPECT_FALSE(image->IsVisible);
  TFrameThumb* endo = cntr.Frame(2);
  EXPECT_TRUE(endo->Minimized);                    // no Minimized attribute
  EXPECT_FALSE(endo->ffpanel->isVisible());        // another folder's widget
  EXPECT_EQ(endo->FrameEndo->kbmMemTable1->fieldByName("Dente").asString(), "36");
  // written back: every widget, the one whose picture is gone unchanged at the end
  const QString saved = cntr.SaveToXML();
  EXPECT_EQ(widgets(saved), (QStringList{"Txt:0", "Img:7", "End:-1", "Img:8"}));
  QDomDocument d;
  ASSERT_TRUE(d.setContent(saved));
  const QDomElement first = d.documentElement().firstChildElement("Widgets").firstChildElement("Widget");
  // the line of this screen replaced, the other screen's kept
  EXPECT_EQ(first.firstChildElement("Positions").elementsByTagName("Position").size(), 2);
  EXPECT_EQ(first.firstChildElement("Dati").text(), "promemoria");
  EXPECT_EQ(first.attribute("Color"), QString::number(0x00FFFF));
  EXPECT_TRUE(saved.contains("Cartella=\"2\""));
  // read again in the same folder: the endodontic widget keeps its record
  cntr.ReadFromXML(saved, 2);
  ASSERT_EQ(cntr.Count(), 3);
  EXPECT_TRUE(cntr.Frame(2)->ffpanel->isVisible());
  EXPECT_DOUBLE_EQ(cntr.Frame(2)->FrameEndo->kbmMemTable1->fieldByName("MVC1").asFloat(), 12.5);
}

TEST_F(Widgets, BrokenDocumentsShowNothingAndOtherScreensAreScaled) {
  for (const char* broken : {"", "non xml", "<ElencoWidgets/>", "<ElencoWidgets><Widgets><Widget Tipo=\"Xyz\" AutoId=\"q\"/>"
                                                                "</Widgets></ElencoWidgets>"}) {
    cntr.ReadFromXML(broken, 1);
    EXPECT_EQ(cntr.Count(), 0) << broken;
  }
  TWidegtThumbnailCntr::FScreenOverride = QSize(1280, 1024);
  cntr.ReadFromXML("<ElencoWidgets><Widgets><Widget Tipo=\"Txt\" AutoId=\"0\" Minimized=\"0\" IsVisible=\"1\">"
                   "<Positions><Position>300 540 200 150 1920 1080</Position></Positions></Widget></Widgets></ElencoWidgets>",
                   1);
  ASSERT_EQ(cntr.Count(), 1);
  EXPECT_EQ(cntr.Frame(0)->ffpanel->geometry(), QRect(200, 512, 200, 150));
}

TEST_F(Widgets, NewWidgetsAreDirtyDeletingTheLastLeavesNothing) {
  EXPECT_TRUE(cntr.SaveToXML().isEmpty());
  ASSERT_TRUE(cntr.CreaThumbNail(QString(), 0, QString(), 0, 0, true, 0, 0, 0, false, true, true));
  TFrameThumb* f = cntr.Frame(0);
  EXPECT_EQ(f->ffpanel->geometry(), QRect(10, 50, 150, 150));  // the creation defaults
  EXPECT_EQ(f->parentname, "MainClinica");
  EXPECT_TRUE(cntr.IsDirty());
  f->isDirty = false;
  EXPECT_FALSE(cntr.IsDirty());
  // iconise and open force a save
  f->Iconizza(false);
  EXPECT_TRUE(f->Iconized());
  EXPECT_TRUE(cntr.IsDirty());
  EXPECT_FALSE(cntr.IsDirty());  // cleared by the call
  f->Iconizza(false);
  EXPECT_FALSE(f->Iconized());
  // delete: confirmed, the window goes, the document is empty (stored as NULL)
  ui::ScriptedPrompter p;
  p.answer(ui::Button::Yes);
  f->Elimina1Click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(cntr.Count(), 0);
  EXPECT_TRUE(cntr.IsDirty());
  EXPECT_TRUE(cntr.SaveToXML().isEmpty());
  EXPECT_EQ(p.texts(), QStringList{"Vuoi eliminare il Widget?"});
}

TEST_F(Widgets, ResizingFollowsThePictureAndKeepsAMinimum) {
  ASSERT_TRUE(cntr.CreaThumbNail(picture, 7, QString(), 10, 10, true, 200, 200, 0, false, true, true));
  TFrameThumb* f = cntr.Frame(0);
  EXPECT_EQ(f->ffpanel->size(), QSize(200, 100));  // the 2:1 picture fitted
  EXPECT_DOUBLE_EQ(f->cursxfactor, 2.0);
  f->DragStart(f->Panel3, {0, 0});
  f->DragMove(f->Panel3, {40, 0});  // right border: width + dx, height from the width before
  EXPECT_EQ(f->ffpanel->size(), QSize(240, 100));
  f->DragMove(f->Panel2, {40, 20});  // bottom border: height + dy, width from the height before
  EXPECT_EQ(f->ffpanel->size(), QSize(200, 120));
  f->DragMove(f->Panel1, {-1000, -1000});  // moving: clamped at 0
  EXPECT_EQ(f->ffpanel->pos(), QPoint(0, 0));
  f->DragEnd();
  // a text widget below 21 pixels keeps that dimension
  ASSERT_TRUE(cntr.CreaThumbNail(QString(), 0, QString(), 10, 10, true, 100, 100, 0, false, true, true));
  TFrameThumb* t = cntr.Frame(1);
  t->DragStart(t->Panel3, {0, 0});
  t->DragMove(t->Panel3, {-90, 20});
  EXPECT_EQ(t->ffpanel->size(), QSize(100, 120));
  t->DragEnd();
  // full screen without the images module
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  ChartWidgetServices().ImagesModule = [] { return false; };
  f->SpeedButton2Click();
  EXPECT_EQ(p.texts(), QStringList{"Modulo immagini non trovato"});
}

TEST_F(Widgets, TextColourAndEndodonticSizes) {
  ASSERT_TRUE(cntr.CreaThumbNail(QString(), 0, QString(), 10, 10, true, 0, 0, 0, false, true, true));
  TFrameThumb* t = cntr.Frame(0);
  TFrameThumb::ChooseColour = [](QColor& c, QWidget*) {
    c = QColor(0, 128, 255);
    return true;
  };
  t->SpeedButton2Click();
  EXPECT_EQ(t->TColorValue(), 0 | (128 << 8) | (255 << 16));
  ASSERT_TRUE(cntr.CreaThumbNail(QString(), -1, QString(), 0, 0, true, 0, 0, 0, false, true, true));
  TEndoWidget* e = cntr.Frame(1)->FrameEndo;
  e->EditApicale[2]->setText("20");  // typed, then the editor is left
  emit e->EditApicale[2]->textEdited("20");
  emit e->EditApicale[2]->editingFinished();
  EXPECT_EQ(e->EditApicale[2]->palette().color(QPalette::Base), QColor(255, 255, 0));
  e->ChooseSize(2, 0);  // "Annulla": emptied, the button face
  EXPECT_TRUE(e->kbmMemTable1->fieldByName("MPC3").isNull());
  EXPECT_EQ(e->EditApicale[2]->palette().color(QPalette::Base), e->EditApicale[2]->palette().color(QPalette::Button));
  e->ChooseSize(0, 25);
  EXPECT_EQ(e->kbmMemTable1->fieldByName("MVC3").asString(), "25");
  // no tooth: Refresh empties the view
  e->LoadImages();
  EXPECT_EQ(e->Images.size(), 0);
}

// Control images: each kind open and iconised on the form, and the endodontic frame.
TEST_F(Widgets, ControlImagesOfEachKind) {
  ASSERT_TRUE(cntr.CreaThumbNail("Nota di prova", 0, QString(), 10, 10, false, 160, 120, 0, false, true, true));
  ASSERT_TRUE(cntr.CreaThumbNail(picture, 7, QString(), 200, 10, false, 200, 200, 0, false, true, true));
  ASSERT_TRUE(cntr.CreaThumbNail("<Dati><Dente d=\"36\" d1=\"01/02/2024\"/><mv n=\"MV\" c1=\"21\" c3=\"25\"/></Dati>", -1,
                                 QString(), 420, 10, false, 0, 0, 0, false, true, true));
  TFrameThumb* endo = cntr.Frame(2);
  endo->ffpanel->resize(endo->FrameEndo->sizeHint() + QSize(4, 18));
  auto grab = [this] {
    QImage img(form.size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    form.render(&img);
    return img;
  };
  const QString dir = "main/chart/widgets/tests/images/";
  lmtest::ExpectMatchesControl(grab(), dir + "widgets_open.png", 0.01, 32);
  for (int i = 0; i < 3; ++i) cntr.Frame(i)->Iconizza(true);
  lmtest::ExpectMatchesControl(grab(), dir + "widgets_iconised.png", 0.01, 32);
  QImage frame(endo->FrameEndo->sizeHint(), QImage::Format_ARGB32);
  frame.fill(Qt::white);
  cntr.Frame(2)->Iconizza(false);
  endo->FrameEndo->resize(endo->FrameEndo->sizeHint());
  endo->FrameEndo->render(&frame);
  lmtest::ExpectMatchesControl(frame, dir + "endo_frame.png", 0.01, 32);
}
