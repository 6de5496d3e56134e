// What leaves the layer, read back by independent tools: PDF text and
// information (poppler), the page as a picture against a control image, bar and
// QR codes (zbar), JPEG pages, and printing through the printer dialog's hook.
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include "ControlImage.h"
#include "Expression.h"

#include "ReportTestUtil.h"

using namespace rpt;
using namespace rpttest;

namespace {

// Exports or prints one small invoice and reads the result back with outside programs, so that the
// files are judged by readers other than the code that wrote them. SetUp() builds an A5 template
// with a title holding a bar code and a QR code, a shaded row for each of three invoices, and a
// summary with the total. The export tests call PrepareReport() first and then write into a
// temporary folder, while the printing tests call Print() directly and steer it through the static
// Report::PrintDialog hook. Tests that change that hook or the log sink put it back themselves,
// because both outlive the fixture.
class Export : public ::testing::Test {
protected:
  lmtest::TempDir tmp;
  std::unique_ptr<ds::MemDataSet> fat = invoices(3);
  Report r;

  void SetUp() override {
    // GTEST_SKIP() returns from SetUp() and the test body is then not run, so the tests can rely
    // on the four tools being there.
    for (const char* tool : {"pdftotext", "pdfinfo", "pdftoppm", "zbarimg"})
      if (!haveTool(tool)) GTEST_SKIP() << tool << " missing (scripts/setup installs poppler-utils and zbar-tools)";
    r.SetDataSet("DMClt.IBContabFat", fat.get());
    // Becomes the PDF's title and, when printing without a queue, the base of the offered file
    // name.
    r.FileName = "Fattura";
    Template& t = r.Model();
    t.page.paper = "A5";
    t.page.width = 148;
    t.page.height = 210;
    Band title = band(BandType::ReportTitle, "ReportTitle1", 40);
    ReportObject head = text("Head", "Fattura n. [DMClt.IBContabFat.\"NUMERO\"] del [DMClt.IBContabFat.\"DATA\"]", 0, 0, 120, 8);
    head.fontSize = 14;
    head.bold = true;
    title.objects.push_back(head);
    // The expression sits inside fixed text: with the set on its first row the code holds LM1X,
    // which the readers must return.
    title.objects.push_back(object(ObjectKind::Barcode, "Barcode1", "LM[DMClt.IBContabFat.\"NUMERO\"]X", 0, 12, 60, 20));
    title.objects.push_back(
        object(ObjectKind::QrCode, "QR1", "https://lumetra.example/doc?n=[DMClt.IBContabFat.\"NUMERO\"]", 80, 10, 30, 30));
    Band rows = band(BandType::MasterData, "MasterData1", 7, "DMClt.IBContabFat");
    ReportObject box;
    box.kind = ObjectKind::Rectangle;
    box.name = "Box";
    box.width = 128;
    box.height = 7;
    box.fill = QColor("#dddddd");
    rows.objects.push_back(box);
    rows.objects.push_back(text("Cog", "[DMClt.IBContabFat.\"COGNOME\"]", 2, 1, 60));
    ReportObject amount = text("Imp", "[DMClt.IBContabFat.\"IMPORTO\"]", 90, 1, 35);
    amount.halign = HAlign::Right;
    rows.objects.push_back(amount);
    Band summary = band(BandType::ReportSummary, "ReportSummary1", 12);
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = "Line1";
    line.width = 128;
    // A line runs across its width and height, so a height of zero makes it horizontal.
    line.height = 0;
    line.lineWidth = 0.5;
    summary.objects.push_back(line);
    ReportObject total = text("Tot", "Totale € [MONEY(SUM(DMClt.IBContabFat.\"IMPORTO\", MasterData1))]", 60, 2, 65);
    total.halign = HAlign::Right;
    summary.objects.push_back(total);
    t.bands = {title, rows, summary};
    r.PdfAuthor = "Quor Software";
    r.PdfSubject = "Esportazione Documento PDF da Lumetra";
  }
};

}  // namespace

TEST_F(Export, PdfHoldsTheTextAndTheDocumentInformation) {
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  const QString pdf = tmp.file("fattura.pdf");
  ASSERT_TRUE(r.ExportPdf(pdf)) << r.ErrorText().toStdString();
  const QString text = pdfText(pdf);
  // The amounts are 100,25, 100,50 and 100,75, which add up to 301,50.
  for (const char* s : {"Fattura n. 1 del 02/03/2015", "Rossi 1", "100,25", "Rossi 3", "100,75", "Totale € 301,50"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << "\n" << text.toStdString();
  const QString info = pdfInfo(pdf);
  EXPECT_TRUE(info.contains(QRegularExpression("Author:\\s+Quor Software"))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression("Subject:\\s+Esportazione Documento PDF da Lumetra")));
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Fattura")));
  // pdfinfo reports points: 148 / 25.4 * 72 = 419.5 and 210 / 25.4 * 72 = 595.3, rounded to 420 x
  // 595.
  EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+420 x 595 pts"))) << info.toStdString();  // A5
  // The word boundary keeps a count such as 10 or 12 from matching.
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b")));
}

TEST_F(Export, ThePageMatchesItsControlImage) {
  // The date changes nothing here; the control image is the A5 page at 40 dpi.
  ASSERT_TRUE(r.PrepareReport());
  const QString pdf = tmp.file("fattura.pdf");
  ASSERT_TRUE(r.ExportPdf(pdf));
  const QImage page = pdfPage(pdf, 40);
  const QImage expected = lmtest::ControlImage(page, "platform/report/tests/data/fattura_a5_40dpi.png");
  ASSERT_FALSE(expected.isNull());
  // The measure is the mean over the page in grey levels from 0 to 255, so small differences in
  // the smoothing of letters pass, while a shape that moves does not, as the second half shows.
  EXPECT_LT(difference(page, expected), 0.5);
  // a moved object is noticed
  r.Model().findObject("Box")->left = 30;
  ASSERT_TRUE(r.PrepareReport());
  ASSERT_TRUE(r.ExportPdf(pdf));
  EXPECT_GT(difference(pdfPage(pdf, 40, 1), expected), 0.5);
}

TEST_F(Export, CodesReadBackFromPdfAndJpeg) {
  ASSERT_TRUE(r.PrepareReport());
  const QString pdf = tmp.file("codici.pdf");
  ASSERT_TRUE(r.ExportPdf(pdf));
  // zbarimg reads picture files, so the PDF page is first drawn at 200 dpi and saved.
  pdfPage(pdf, 200).save(tmp.file("codici.png"));
  QStringList codes = codesIn(tmp.file("codici.png"));
  EXPECT_TRUE(codes.contains("CODE-128:LM1X")) << codes.join(" | ").toStdString();
  EXPECT_TRUE(codes.contains("QR-Code:https://lumetra.example/doc?n=1")) << codes.join(" | ").toStdString();

  const QStringList pages = r.ExportJpeg(tmp.file("tablet"), 200);
  // The name passed in is a base: a page number of three digits and the extension are added for
  // each page. The assertion guards the use of pages[0] below.
  ASSERT_EQ(pages, QStringList{tmp.file("tablet_001.jpg")});
  codes = codesIn(pages[0]);
  EXPECT_TRUE(codes.contains("CODE-128:LM1X") && codes.contains("QR-Code:https://lumetra.example/doc?n=1"))
      << codes.join(" | ").toStdString();
  const QImage jpeg(pages[0]);
  // 148 mm at 200 dots per inch: 148 / 25.4 * 200 = 1165.4, rounded to 1165 pixels.
  EXPECT_EQ(jpeg.width(), qRound(148 / 25.4 * 200));
}

TEST_F(Export, CodesThatCannotBeEncodedAreLeftOutAndLogged) {
  QStringList logged;
  // The sink refers to a local list, so it is cleared right after the preparation. The check in
  // between is an EXPECT, since an ASSERT would leave the test with the sink still set.
  SetLogSink([&](const QString& l) { logged << l; });
  ReportObject& bar = *r.FindObject("Barcode1");
  // EAN-13 encodes digits alone, so this text has no valid code. The report still prepares,
  // without the object and with its name in the log.
  bar.symbology = "ean13";
  bar.text = "non numerico";
  EXPECT_TRUE(r.PrepareReport());
  SetLogSink({});
  EXPECT_TRUE(logged.join('\n').contains("Barcode1")) << logged.join('\n').toStdString();
  for (const PreparedItem& i : r.Prepared().pages[0].items) EXPECT_NE(i.name, "Barcode1");
}

TEST_F(Export, PrintingGoesThroughTheDialogHook) {
  // The hook is static and shared by every report in the process, so it has to be restored for the
  // tests that follow.
  const auto saved = Report::PrintDialog;
  int asked = 0;
  // The printer arrives with the template's page size already set, before the user sees the
  // dialog. Returning false stands for a cancelled dialog and makes Print() return false.
  Report::PrintDialog = [&](QPrinter& p, QWidget*) {
    ++asked;
    EXPECT_EQ(p.pageLayout().pageSize().size(QPageSize::Millimeter), QSizeF(148, 210));
    return false;  // cancelled
  };
  // No PrepareReport() comes before this call: Print() prepares the report itself.
  EXPECT_FALSE(r.Print());
  EXPECT_EQ(asked, 1);
  const QString out = tmp.file("stampa.pdf");
  // Accepts the dialog but sends the pages to a PDF, so the test needs no printer and can read the
  // text back.
  Report::PrintDialog = [&](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(out);
    return true;
  };
  EXPECT_TRUE(r.Print());
  Report::PrintDialog = saved;
  EXPECT_TRUE(pdfText(out).contains("Fattura n. 1"));
}

// Without a printer queue the dialog opens on a PDF file named after the
// template, and accepting it writes that file.
TEST_F(Export, PrintingWithoutAPrinterQueueOffersAPdfFile) {
  if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this computer has a printer queue";
  const auto saved = Report::PrintDialog;
  // The template's extension must give way to .pdf, not be kept in front of it.
  r.FileName = "Fattura.fr3";
  QString offered;
  const QString out = tmp.file("fattura.pdf");
  Report::PrintDialog = [&](QPrinter& p, QWidget*) {
    EXPECT_EQ(p.outputFormat(), QPrinter::PdfFormat);
    // Noted before the next line redirects the output into the temporary folder. The check below
    // looks at the end of the path, because the folder offered is not fixed.
    offered = p.outputFileName();
    p.setOutputFileName(out);
    return true;
  };
  EXPECT_TRUE(r.Print());
  Report::PrintDialog = saved;
  EXPECT_TRUE(offered.endsWith("/Fattura.pdf")) << offered.toStdString();
  EXPECT_TRUE(pdfText(out).contains("Fattura n. 1"));
}

TEST_F(Export, UnwritableTargetsFailWithTheirReason) {
  // With the pages ready, a failure below can come only from writing to a folder that does not
  // exist.
  ASSERT_TRUE(r.PrepareReport());
  EXPECT_FALSE(r.ExportPdf(tmp.file("manca/cartella/x.pdf")));
  EXPECT_TRUE(r.ErrorText().contains("Impossibile scrivere il file"));
  EXPECT_TRUE(r.ExportJpeg(tmp.file("manca/x")).isEmpty());
  EXPECT_FALSE(r.ErrorText().isEmpty());
}
