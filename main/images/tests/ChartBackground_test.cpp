// The picture behind the clinical chart through the data module on an embedded
// patient file: the folder's background text read into the chart control (old
// and damaged texts, a low opacity, a file that is gone, a picture on the FTP
// store), the commands that choose, fade, zoom, hide and remove it and what they
// store, their enabled states, the diagnosis label, and symbols put back.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "FolderFixture.h"
#include "FtpTestServer.h"
#include "ImageStore.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "images/ChartBackground.h"

namespace {

// 12 ROSSI MARIO, one dental folder with two chart rows placed by hand.
const QString& patientFile() {
  static const QString file = pattest::newFileWith(
      {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
       "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
       "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
       "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, TERAPIA, X, Y, STATO, FATTO, DATA) values (1, 12, 1, '11', 'A', 40, 50, 0, '0', '2024-01-02')",
       "insert into CLINICA (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DENTE, TERAPIA, X, Y, STATO, FATTO, DATA) values (2, 12, 1, '12', 'B', 60, 70, 0, '0', '2024-01-02')"});
  return file;
}

class ChartBackground : public dmtest::FolderTest {
protected:
  dmtest::RecordingDentalChart chart;
  lmtest::FtpTestServer ftp;

  QString fixtureFile() override { return patientFile(); }
  void start() {
    FolderTest::start();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
    dm->RegisterDentalChart(&chart);
    load(1, 1);
  }
  void TearDown() override {
    if (dm) dm->RegisterDentalChart(nullptr);
    FolderTest::TearDown();
  }
  QString picture(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage i(40, 30, QImage::Format_RGB32);
    i.fill(Qt::red);
    EXPECT_TRUE(i.save(path, "PNG"));
    return path;
  }
  // A local image of the patient, its IMMAGINI row.
  QString image(int id) {
    const QString path = picture(tmp.file(QString("img/%1.png").arg(id)));
    sql(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (12, 1, %1, '%2')")
            .arg(id)
            .arg(path));
    return path;
  }
  void setText(const QString& text) { images::WriteFolderBackground(*dm, text); }
  QString storedText() {
    const QStringList r = rows("select coalesce(IMMAGINE_SFONDO, '<null>') from CARTELLE where CODICE_CLIENTE = 12");
    return r.isEmpty() ? QString() : r.first();
  }
  void run(const char* name) { dm->Action(QString::fromLatin1(name))->trigger(); }
};

TEST_F(ChartBackground, TheFolderTextIsAppliedToTheChart) {
  const QString file = image(57);
  image(58);
  QFile::remove(tmp.file("img/58.png"));  // its file is gone
  start();
  struct Case {
    const char* text;
    int id, x, y, opacity;
    bool shown;
  } cases[] = {
      {"57", 57, 0, 0, 200, true},                  // the single number: defaults
      {"57 12 -8 120 0", 57, 12, -8, 120, false},   // everything, hidden
      {"57 0 0 30 1", 57, 0, 0, 200, true},         // an opacity below 50 is shown as 200
      {"57 5 6 90 1,1;2;3", 57, 5, 6, 90, true},    // an older text: up to its first ","
      {"57;5;6", 0, 0, 0, 200, false},              // ";" without ",": nothing
      {"0 10 10 100 1", 0, 0, 0, 200, false},       // no image
      {"abc", 0, 0, 0, 200, false},                 // damaged
      {"58 1 1 100 1", 0, 0, 0, 200, false},        // the picture's file is gone
  };
  for (const Case& c : cases) {
    setText(QString::fromLatin1(c.text));
    chart.ResetPictureContainer();
    chart.SetPictureId(99);  // the last folder's picture must not stay
    chart.SetShowPictureContainer(true);
    images::CaricaSfondoCartella(*dm);
    EXPECT_EQ(chart.pictureId, c.id) << c.text;
    EXPECT_EQ(chart.shown, c.shown) << c.text;
    if (c.id) {
      EXPECT_EQ(chart.picture, file) << c.text;
      EXPECT_EQ(chart.pos, QPoint(c.x, c.y)) << c.text;
      EXPECT_EQ(chart.opacity, c.opacity) << c.text;
    } else {
      EXPECT_TRUE(chart.picture.isEmpty()) << c.text;
    }
  }
  EXPECT_TRUE(prompter.unanswered().isEmpty()) << promptTexts();
}

TEST_F(ChartBackground, CommandsStoreWhatTheyChangeAndFollowTheBackground) {
  image(57);
  image(58);
  start();
  dm->IsClinica = true;
  images::UpdateChartBackgroundCommands(*dm);
  EXPECT_FALSE(dm->Action(cmd::ActionRxMostraImmagine)->isVisible());
  EXPECT_FALSE(dm->Action(cmd::ActionRxClinDelSfondo)->isEnabled());
  EXPECT_TRUE(dm->Action(cmd::ActionRxClinAddSfondo)->isEnabled());

  // Chosen among the patient's images: written alone, applied and shown.
  int offered = -1;
  bool onlyFiles = false;
  DMDialogs().ImgSeleziona = [&](QWidget*, int& id, bool onlyFileImg, bool) {
    offered = id;
    onlyFiles = onlyFileImg;
    id = 57;
    return true;
  };
  run(cmd::ActionRxClinAddSfondo);
  EXPECT_EQ(offered, 0);
  EXPECT_TRUE(onlyFiles);
  EXPECT_EQ(storedText(), "57");
  EXPECT_EQ(chart.pictureId, 57);
  EXPECT_TRUE(chart.shown);
  images::UpdateChartBackgroundCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionRxMostraImmagine)->isVisible());
  EXPECT_TRUE(dm->Action(cmd::ActionRxMostraImmagine)->isChecked());
  EXPECT_TRUE(dm->Action(cmd::ActionRxClinOpacitaPiu)->isVisible());

  // Opacity steps stop at the ends and each is stored with position and state.
  struct Step {
    int from;
    const char* action;
    const char* text;
  } steps[] = {{252, cmd::ActionRxClinOpacitaPiu, "57 0 0 255 1"},
               {100, cmd::ActionRxClinOpacitaPiu, "57 0 0 105 1"},
               {3, cmd::ActionRxClinOpacitaMeno, "57 0 0 0 1"},
               {100, cmd::ActionRxClinOpacitaMeno, "57 0 0 95 1"}};
  for (const Step& s : steps) {
    chart.opacity = s.from;
    run(s.action);
    EXPECT_EQ(storedText(), s.text) << s.from << " " << s.action;
  }
  chart.pos = QPoint(14, 9);
  run(cmd::ActionRxClinZoompiu);
  run(cmd::ActionRxClinZoompiu);
  run(cmd::ActionRxClinZoomMeno);
  EXPECT_EQ(chart.zoom, 1);
  EXPECT_EQ(storedText(), "57 14 9 95 1");

  // Hidden: stored, the zoom and opacity commands go, the toggle stays unticked.
  run(cmd::ActionRxMostraImmagine);
  EXPECT_FALSE(chart.shown);
  EXPECT_EQ(storedText(), "57 14 9 95 0");
  images::UpdateChartBackgroundCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionRxMostraImmagine)->isVisible());
  EXPECT_FALSE(dm->Action(cmd::ActionRxMostraImmagine)->isChecked());
  EXPECT_FALSE(dm->Action(cmd::ActionRxClinZoompiu)->isVisible());
  // Without the chart window the same rules enable instead of hiding.
  dm->IsClinica = false;
  images::UpdateChartBackgroundCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionRxClinZoompiu)->isVisible());
  EXPECT_FALSE(dm->Action(cmd::ActionRxClinZoompiu)->isEnabled());

  // The same image chosen again changes nothing stored; another one starts afresh.
  DMDialogs().ImgSeleziona = [&](QWidget*, int& id, bool, bool) {
    offered = id;
    return true;
  };
  run(cmd::ActionRxClinAddSfondo);
  EXPECT_EQ(offered, 57);
  EXPECT_EQ(storedText(), "57 14 9 95 0");
  DMDialogs().ImgSeleziona = [](QWidget*, int& id, bool, bool) {
    id = 58;
    return true;
  };
  run(cmd::ActionRxClinAddSfondo);
  EXPECT_EQ(storedText(), "58");
  EXPECT_EQ(chart.pos, QPoint(0, 0));

  // Removing asks; No keeps it, Yes clears the folder and the chart.
  prompter.answer(ui::Button::No);
  run(cmd::ActionRxClinDelSfondo);
  EXPECT_EQ(storedText(), "58");
  prompter.answer(ui::Button::Yes);
  run(cmd::ActionRxClinDelSfondo);
  EXPECT_EQ(storedText(), "<null>");
  EXPECT_EQ(chart.pictureId, 0);
  EXPECT_FALSE(chart.shown);
  EXPECT_TRUE(prompter.unanswered().isEmpty()) << promptTexts();
}

TEST_F(ChartBackground, APictureOnTheFtpStoreIsFetchedIntoTheCacheFirst) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "no python3-pyftpdlib";
  ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
  cfg(QString("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = '%1', PORTFTP = %2, USERFTP = '%3', PWDFTP = '%4'")
          .arg(ftp.host())
          .arg(ftp.port())
          .arg(ftp.user(), ftp.password()));
  picture(ftp.root() + "/paz12/pano.png");
  sql("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (12, 1, 70, '-paz12\\pano.png')");
  sql("update CARTELLE set IMMAGINE_SFONDO = '70 3 4 180 1' where CODICE_CLIENTE = 12");
  start();
  dm->LoadFolderBackground();
  EXPECT_EQ(chart.pictureId, 70) << promptTexts();
  EXPECT_TRUE(chart.shown);
  EXPECT_EQ(chart.opacity, 180);
  ASSERT_FALSE(chart.picture.isEmpty());
  EXPECT_NE(chart.picture, ftp.root() + "/paz12/pano.png");  // the cache copy
  EXPECT_EQ(QImage(chart.picture).size(), QSize(40, 30));
  EXPECT_EQ(images::CurFileCartella(*dm), chart.picture);
}

TEST_F(ChartBackground, DiagnosisLabelAndSymbolsPutBack) {
  start();
  chart.diagExists = true;
  images::UpdateChartBackgroundCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionRXClinDiagnosi)->isEnabled());
  run(cmd::ActionRXClinDiagnosi);
  EXPECT_TRUE(chart.diagVisible);
  images::UpdateChartBackgroundCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionRXClinDiagnosi)->isChecked());

  // The current row only; then all of them once confirmed.
  ASSERT_TRUE(dm->IBClin->locate("AUTOID", 2));
  run(cmd::ActionClinEliminaXY);
  EXPECT_EQ(rows("select AUTOID || ':' || coalesce(X, -1) || ',' || coalesce(Y, -1) from CLINICA order by AUTOID"),
            (QStringList{"1:40,50", "2:-1,-1"}));
  prompter.answer(ui::Button::No);
  run(cmd::ActionClinEliminaXYAll);
  EXPECT_EQ(rows("select count(*) from CLINICA where X is not null"), QStringList{"1"});
  prompter.answer(ui::Button::Yes);
  run(cmd::ActionClinEliminaXYAll);
  EXPECT_EQ(rows("select count(*) from CLINICA where X is not null or Y is not null"), QStringList{"0"});
  EXPECT_TRUE(dm->IBClin->active());
  EXPECT_TRUE(prompter.unanswered().isEmpty()) << promptTexts();
}

}  // namespace

// "Scelta foto da file esterno": the picture becomes an image of the patient and
// the folder's background, shown; on a data file that keeps pictures in the
// database the image is stored but cannot be a background: said, no background
// written.
TEST_F(ChartBackground, APictureFromAFileGoesBehindTheChartOnlyWhenHeldInAFile) {
  cfg("update IMP_IMMAGINI set SAVETO = '1', COLLEGA_SUBITO = '1'");
  start();
  TImageStore store(dm.get());
  SetImageStore(&store);
  const auto unset = qScopeGuard([] { SetImageStore(nullptr); });
  prompter.answerText(picture(tmp.file("in/pano.png")));
  run("ActionRxClinAddSfondo2");
  const QStringList id = rows("select AUTOID from IMMAGINI where CODICE_CLIENTE = 12 and EXTFILE is not null");
  ASSERT_EQ(id.size(), 1) << promptTexts();
  EXPECT_EQ(storedText(), id[0]);
  EXPECT_EQ(chart.pictureId, id[0].toInt());
  EXPECT_TRUE(chart.shown);
  EXPECT_FALSE(chart.picture.isEmpty());

  cfg("update IMP_IMMAGINI set SAVETO = '0'");
  dm->IB_IMPIMG->close();
  dm->IB_IMPIMG->open();
  prompter.answerText(picture(tmp.file("in/pano2.png")));
  run("ActionRxClinAddSfondo2");
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12 and GRAPHICS is not null").value(0), "1")
      << promptTexts();
  EXPECT_TRUE(shown("supporta solo immagini su file")) << promptTexts();
  EXPECT_EQ(storedText(), id[0]);  // the earlier background stays
  EXPECT_EQ(chart.pictureId, id[0].toInt());
}
