// Printing the chart from the chart window through the data module's print
// command: the stock template "Cartella_clinica" is imported on first use, the
// print table follows the list's order without the rows excluded and not drawn,
// and "Picture1" carries the chart as drawn.
#include <QHeaderView>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTreeView>

#include "ChartWindowFixture.h"
#include "ControlImage.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "Report.h"
#include "TClinIEDBTerList.h"

using namespace chartwin;

namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList printedCodes(TDMClt& dm) {
  QStringList out;
  ds::MemDataSet* t = dm.kbmMemTablePrintClin;
  for (t->first(); !t->eof(); t->next()) out << t->fieldByName("TERAPIA").asString();
  return out;
}

class ChartPrint : public ChartWindow {
protected:
  QStringList printed;
  std::function<bool(QPrinter&, QWidget*)> savedDialog;
  void SetUp() override {
    ChartWindow::SetUp();
    QFile::link(realBin + "/report", bin + "/report");  // the stock templates of the build
    prompter.setAcknowledgeBoxes(true);
    savedDialog = rpt::Report::PrintDialog;
    rpt::Report::PrintDialog = [this](QPrinter& p, QWidget*) {
      printed << tmp.file(QString("cartella%1.pdf").arg(printed.size()));
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(printed.last());
      return true;
    };
  }
  void TearDown() override {
    rpt::Report::PrintDialog = savedDialog;
    ChartWindow::TearDown();
  }
};

// The print table: VIEWID order, or the order of the list's sorted column; never
// the rows excluded and not drawn, which stay in the list.
TEST_F(ChartPrint, PrintTableFollowsTheListWithoutHiddenRows) {
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  ASSERT_TRUE(w->NodeOfKey(104).isValid());  // in the list
  w->PreparaStampa();
  EXPECT_EQ(printedCodes(*dm), (QStringList{"PONTE", "PERNO", "OTT"}));
  w->cxDBTreeListClin->header()->sectionClicked(column(w, "TERAPIA"));
  w->PreparaStampa();
  EXPECT_EQ(printedCodes(*dm), (QStringList{"OTT", "PERNO", "PONTE"}));
  w->cxDBTreeListClin->header()->sectionClicked(column(w, "TERAPIA"));
  w->cxDBTreeListClin->header()->sectionClicked(column(w, "TERAPIA"));  // back to VIEWID
  EXPECT_TRUE(w->SortField().isEmpty());
  w->PreparaStampa();
  EXPECT_EQ(printedCodes(*dm), (QStringList{"PONTE", "PERNO", "OTT"}));
}

// The print command on the chart window: the rows and the patient in the text,
// the chart's picture on the page as a control image shows it.
TEST_F(ChartPrint, PrintedChartRowsAndPicture) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
    GTEST_SKIP() << "poppler-utils missing";
  open();
  TMainClinica* w = chart();
  ASSERT_TRUE(w);
  ASSERT_EQ(dm->tipoStampe, "Cartella_clinica");
  ASSERT_TRUE(dm->frxReport);
  EXPECT_EQ(dm->frxReport.data(), w->frxReport);
  ASSERT_FALSE(w->frxReport->IsEmpty()) << "stock template not imported";
  ASSERT_TRUE(dm->ActionStampaExecute(0)) << prompter.texts().join("\n").toStdString();
  ASSERT_EQ(printed.size(), 1);

  const QString text = run("pdftotext", {"-layout", printed[0], "-"});
  for (const char* t : {"Cartella clinica di ROSSI MARIO", "PONTE", "Ponte in ceramica", "PERNO", "OTT", "Otturazione",
                        "Totale prestazioni € 790,00"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains("Sigillatura")) << text.toStdString();

  const QString base = tmp.file("pagina");
  run("pdftoppm", {"-r", "40", "-f", "1", "-l", "1", "-png", "-singlefile", printed[0], base});
  const QImage page(base + ".png");
  ASSERT_FALSE(page.isNull());
  lmtest::ExpectMatchesControl(page, "main/chart/forms/tests/images/cartella_clinica_40dpi.png", 0.005, 32);
  // the chart is on the page: the page differs from a print whose picture is empty
  int ink = 0;
  for (int y = page.height() * 8 / 100; y < page.height() * 40 / 100; ++y)
    for (int x = 0; x < page.width(); ++x) ink += page.pixelColor(x, y).lightness() < 200;
  EXPECT_GT(ink, 500);
}

}  // namespace
