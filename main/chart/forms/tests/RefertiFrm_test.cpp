// Image reports of the chart window's patient: a report made from a typical report,
// its commands by state, images linked and unlinked (a vanished image's link goes),
// the typical report saved with the generator and the GUID kept unique, and the
// report printed to PDF with its variables, signature and one picture per image.
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "ChartWindowFixture.h"
#include "CollegaDlg.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "RefertiFrm.h"
#include "Report.h"
#include "SqlDataSet.h"
#include "ThumbStrip.h"

using namespace chartwin;

namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

class Referti : public ChartWindow {
protected:
  QStringList printed;
  std::function<bool(QPrinter&, QWidget*)> savedDialog;
  void SetUp() override {
    ChartWindow::SetUp();
    QFile::link(realBin + "/report", bin + "/report");  // the stock templates of the build
    savedDialog = rpt::Report::PrintDialog;
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      printed << tmp.file(QString("referto%1.pdf").arg(printed.size()));
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(printed.last());
      return true;
    };
    cfg("delete from DOCUMENTI");
    cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TESTO, TIPO, STAMPA) values "
        "(5, 1500, 'Ecografia', '{\\rtf1\\ansi Esito per [\"Cognome\"]: nella norma\\par}', 'Referti', 0)");
  }
  void TearDown() override {
    rpt::Report::PrintDialog = savedDialog;
    ChartWindow::TearDown();
  }
  // An image of the patient kept as a file.
  int addImage(int autoId, const QColor& colour, const QSize& size = {64, 48}) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    const QString file = tmp.file(QString("img%1.png").arg(autoId));
    img.save(file);
    sql(QString("insert into IMMAGINI (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, DATA, EXTFILE) values (%1, 12, 1, "
                "'2024-03-0%2', '%3')")
            .arg(autoId)
            .arg(autoId % 9 + 1)
            .arg(file));
    return autoId;
  }
  // "Nuovo" with the chooser answered by its first template.
  void nuovo(TRefertiFrm& f) {
    QTimer::singleShot(0, [] {
      auto* c = qobject_cast<Tstampalettera1collegaDlg*>(QApplication::activeModalWidget());
      ASSERT_TRUE(c);
      EXPECT_EQ(c->windowTitle(), "Scelta Referto");
      c->Grid->selectRow(0);
      c->kbmDoc.locate("DESCRIZIONE", "Ecografia");
      c->accept();
    });
    f.Nuovo();
  }
};

}  // namespace

TEST_F(Referti, NewReportLinksImagesAndFollowsItsState) {
  addImage(71, Qt::red);
  addImage(72, Qt::blue);
  open();
  TRefertiFrm f(*dm);
  EXPECT_FALSE(f.ActionModifica->isEnabled());  // no report yet
  EXPECT_FALSE(f.ActionElimina->isEnabled());
  nuovo(f);
  EXPECT_EQ(rows("select IDTIPO, ICONA, TIPO, TITOLO from DOCUMENTI where CODICE_CLIENTE = 12"),
            QStringList{"7|-2|Referti|Ecografia"});
  EXPECT_TRUE(f.RichReferto->toPlainText().contains("nella norma"));
  EXPECT_TRUE(f.ActionModifica->isEnabled());
  EXPECT_TRUE(f.ToolbarStampa->isVisibleTo(&f));
  EXPECT_FALSE(f.ToolbarEmesso->isVisibleTo(&f));

  f.CollegaImmagine(71);
  f.CollegaImmagine(72);
  f.CollegaImmagine(72);  // once only
  EXPECT_EQ(f.Strip->ThumbCount(), 2);
  EXPECT_EQ(rows("select AUTOID_IMG from DOCUMENTI_DETT order by IDDOC_DETT"), (QStringList{"71", "72"}));
  f.ImageEnMView->selectThumb(0);
  f.EliminaDaReferto();
  EXPECT_EQ(rows("select AUTOID_IMG from DOCUMENTI_DETT"), QStringList{"72"});
  EXPECT_EQ(f.Strip->ThumbCount(), 1);
  // An image deleted elsewhere: its link goes when the report loads.
  sql("delete from IMMAGINI where AUTOID = 72");
  f.CaricaReferto();
  EXPECT_EQ(f.Strip->ThumbCount(), 0);
  EXPECT_EQ(rows("select count(*) from DOCUMENTI_DETT"), QStringList{"0"});

  // A report with its PDF: nothing to edit until the PDF is deleted.
  const QString pdf = tmp.file("emesso.pdf");
  QFile(pdf).open(QIODevice::WriteOnly);
  dm->IBDoc->edit();
  dm->IBDoc->fieldByName("LINK").setAsString(pdf);
  dm->IBDoc->post();
  f.CaricaReferto();
  EXPECT_FALSE(f.ActionModifica->isEnabled());
  EXPECT_FALSE(f.ActionCambia->isEnabled());
  EXPECT_FALSE(f.ActionDaImmagini->isEnabled());
  EXPECT_TRUE(f.ActionDuplica->isEnabled());
  EXPECT_TRUE(f.ToolbarEmesso->isVisibleTo(&f));
  EXPECT_FALSE(f.ToolbarStampa->isVisibleTo(&f));
  prompter.answer(ui::Button::No);
  f.EliminaPdf();
  EXPECT_TRUE(QFile::exists(pdf));
  prompter.answer(ui::Button::Yes);
  f.EliminaPdf();
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_EQ(rows("select coalesce(LINK, '') from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{""});
  EXPECT_TRUE(f.ActionModifica->isEnabled());
  EXPECT_TRUE(f.ToolbarStampa->isVisibleTo(&f));

  // Duplicated, then deleted after the question.
  prompter.answer(ui::Button::Yes);
  f.Duplica();
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where IDTIPO = '7'"), QStringList{"2"});
  prompter.answer(ui::Button::Yes);
  f.Elimina();
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where IDTIPO = '7'"), QStringList{"1"});
  EXPECT_TRUE(prompter.texts().contains("Cancellare if referto?"));
}

// A practice without typical reports is told where to make them; nothing is added.
TEST_F(Referti, NoTypicalReportSaysWhereToMakeOne) {
  cfg("delete from DOCUMENTI");
  open();
  TRefertiFrm f(*dm);
  f.Nuovo();
  EXPECT_TRUE(shown("Non ci sono referti tipici")) << promptTexts();
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{"0"});
}

TEST_F(Referti, TypicalReportKeepsGeneratorAndGuidUnique) {
  open();
  // Numbers already drawn beyond the templates' highest ID.
  cfg("SET GENERATOR DOC_ID_GEN TO 900");
  TRefertiFrm f(*dm);
  nuovo(f);
  prompter.answer(ui::Button::Yes).answerText("Ecografia");  // a title in use
  f.SalvaComeTipico();
  EXPECT_TRUE(prompter.texts().contains("Un documento con questo titolo esiste già"));
  prompter.answer(ui::Button::Yes).answerText("Ecografia addome");
  f.SalvaComeTipico();
  EXPECT_TRUE(prompter.texts().contains("Nuovo referto tipico inserito correttamente"));
  const QStringList added = cfgtest::Conn(configPath()).rows(
      "select ID, GUID, TIPO, STAMPA from DOCUMENTI where DESCRIZIONE = 'Ecografia addome'");
  ASSERT_EQ(added.size(), 1);
  const QStringList cols = added[0].split('|');
  EXPECT_GT(cols[0].toInt(), 900);  // the generator never went back
  EXPECT_NE(cols[1].toInt(), 1500);
  EXPECT_GE(cols[1].toInt(), 1000);
  EXPECT_EQ(cols[2], "Referti");
  EXPECT_EQ(cols[3], "0");
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select count(*) from DOCUMENTI group by GUID having count(*) > 1"),
            QStringList{});
}

TEST_F(Referti, PrintsVariablesSignatureAndOnePicturePerImage) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdfimages").isEmpty())
    GTEST_SKIP() << "poppler-utils missing";
  addImage(81, Qt::red, {300, 200});
  addImage(82, Qt::green, {200, 300});
  open();
  TRefertiFrm f(*dm);
  // The stock templates of the group came in with the window.
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select NOME_REPORT from STAMPE where TIPO = 'Referti' order by NOME_REPORT"),
            (QStringList{"RefertoA4", "RefertoA4Img", "RefertoA5"}));
  nuovo(f);
  f.CollegaImmagine(81);
  f.CollegaImmagine(82);
  QAction* img = nullptr;
  for (QAction* a : f.TBXComboReport->actions())
    if (a->text() == "RefertoA4Img") img = a;
  ASSERT_TRUE(img);
  img->trigger();
  ASSERT_TRUE(dm->ActionStampaExecute(0)) << prompter.texts().join("\n").toStdString();
  ASSERT_EQ(printed.size(), 1);
  const QString text = run("pdftotext", {"-layout", printed[0], "-"});
  for (const char* t : {"Ecografia", "Paziente: ROSSI MARIO", "Esito per ROSSI: nella norma"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  const QString list = run("pdfimages", {"-list", printed[0]});
  EXPECT_EQ(list.split('\n', Qt::SkipEmptyParts).size() - 2, 2) << list.toStdString();  // two header lines

  // Without a patient every registry variable prints its name and " paziente".
  f.PreparaStampa();
  dm->IBAn->close();
  f.PreparaStampa();
  EXPECT_EQ(f.frxReport->Variable("\"Cognome\""), "'Cognome paziente'");
}

TEST_F(Referti, CommandOpensTheWindowWithTheReportsPage) {
  open();
  chart()->show();
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<TRefertiFrm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(w);
    w->ActionEsci->trigger();
  });
  dm->Action("ActionRefertiImg")->trigger();
  EXPECT_TRUE(chart()->DockReferti->isVisible());
}
