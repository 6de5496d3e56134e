// The template format: what is written reads back the same, and streams that
// are not ours, damaged or newer are refused with nothing loaded.
#include "ReportTestUtil.h"

using namespace rpt;
using namespace rpttest;

namespace {

// Builds a template that uses each kind of object and many unusual values, then sends it through
// WriteTemplate() and ReadTemplate() to show that the text format loses nothing. The same
// template, once written, is the sound stream from which damaged ones are made by cutting or
// replacing bytes. Each of those must raise a FormatError whose message gives the reason. A last
// test loads through Report, where a failed load must leave the earlier template in place.
Template everyKind() {
  Template t;
  t.page.paper = "A5";
  t.page.width = 148;
  t.page.height = 210;
  t.page.landscape = true;
  t.page.left = 7.5;
  t.page.copies = 2;
  t.variables = {{"Cognome", "'D''Angelo'"}, {"\"Cognome\"", "'D''Angelo'"}, {"Vuota", ""}};
  Band header = band(BandType::PageHeader, "PageHeader1", 20);
  // The format is made of lines with values in quotes, so a line break, quotes and a backslash
  // inside a text are the characters that need escaping.
  ReportObject memo = text("Memo1", "Fattura n. [DMClt.IBContabFat.\"NUMERO\"]\nseconda riga \"tra virgolette\" \\ fine", 0, 0, 80);
  memo.bold = true;
  memo.halign = HAlign::Right;
  memo.valign = VAlign::Center;
  memo.color = QColor("#123456");
  memo.stretch = true;
  memo.frame = true;
  header.objects.push_back(memo);
  ReportObject pic;
  pic.kind = ObjectKind::Picture;
  pic.name = "Firma1";
  // The explicit length is needed because the data contains a zero byte, where a constructor
  // without it would stop. The 16 bytes are the 15 written here plus the literal's closing zero.
  pic.data = QByteArray("\x89PNG\r\n\x1a\n\0binary", 16);
  header.objects.push_back(pic);
  t.bands.push_back(header);
  Band master = band(BandType::MasterData, "MasterData1", 6, "DMClt.IBContabFat");
  master.startNewPage = true;
  ReportObject rich;
  rich.kind = ObjectKind::RichText;
  rich.name = "Rich2";
  rich.data = "{\\rtf1\\ansi Gentile [\"Cognome\"]\\par}";
  master.objects.push_back(rich);
  ReportObject line;
  line.kind = ObjectKind::Line;
  line.name = "Line1";
  line.height = 0;
  // A negative width is a legal value for a line and has to survive the trip with its sign.
  line.width = -20;
  master.objects.push_back(line);
  ReportObject rect;
  rect.kind = ObjectKind::Rectangle;
  rect.name = "Shape1";
  rect.fill = QColor("#eeeeee");
  master.objects.push_back(rect);
  ReportObject bar;
  bar.kind = ObjectKind::Barcode;
  bar.name = "Barcode1";
  bar.text = "[DMClt.IBAn.\"BADGE\"]";
  bar.symbology = "ean13";
  bar.showText = false;
  master.objects.push_back(bar);
  ReportObject qr;
  qr.kind = ObjectKind::QrCode;
  qr.name = "QR1";
  // Holds an equals sign, which the format also uses between a property and its value.
  qr.text = "https://example.test/?a=1&b=2";
  qr.level = "H";
  master.objects.push_back(qr);
  ReportObject cross;
  cross.kind = ObjectKind::CrossTab;
  cross.name = "Cross1";
  cross.fontSize = 7;
  master.objects.push_back(cross);
  t.bands.push_back(master);
  // A band without objects must be written and read as well.
  t.bands.push_back(band(BandType::ReportSummary, "ReportSummary1", 10));
  return t;
}

}  // namespace

TEST(ReportFormat, EveryKindRoundTrips) {
  const Template t = everyKind();
  const QByteArray first = WriteTemplate(t);
  const Template back = ReadTemplate(first);
  // Equal bytes alone would not reveal a property that the writer leaves out, as it would be
  // absent both times; the checks below therefore compare single values with the template built in
  // code.
  EXPECT_EQ(WriteTemplate(back), first);  // a fixpoint: nothing lost, nothing added
  EXPECT_TRUE(back.page.landscape);
  EXPECT_EQ(back.page.copies, 2);
  EXPECT_DOUBLE_EQ(back.page.left, 7.5);
  ASSERT_EQ(back.variables.size(), 3u);
  EXPECT_EQ(back.variables[1].name, "\"Cognome\"");
  EXPECT_EQ(back.variables[1].expression, "'D''Angelo'");
  const ReportObject* memo = back.findObject("memo1");  // names ignore case
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->text, t.bands[0].objects[0].text);
  EXPECT_TRUE(memo->bold);
  EXPECT_EQ(memo->halign, HAlign::Right);
  EXPECT_EQ(memo->color, QColor("#123456"));
  // Compares the bytes of the picture, including the zero in their middle.
  EXPECT_EQ(back.findObject("Firma1")->data, t.bands[0].objects[1].data);
  EXPECT_EQ(back.findObject("Rich2")->data, t.bands[1].objects[0].data);
  EXPECT_EQ(back.findObject("Barcode1")->symbology, "ean13");
  EXPECT_EQ(back.findObject("QR1")->level, "H");
  EXPECT_EQ(back.findObject("Cross1")->kind, ObjectKind::CrossTab);
  EXPECT_DOUBLE_EQ(back.findObject("Cross1")->fontSize, 7);
  EXPECT_EQ(back.findBand("MasterData1")->dataSet, "DMClt.IBContabFat");
  EXPECT_TRUE(back.findBand("MasterData1")->startNewPage);
}

TEST(ReportFormat, BadStreamsAreRefusedWithTheirReason) {
  const QByteArray good = WriteTemplate(everyKind());
  struct Case {
    const char* what;
    QByteArray data;
    const char* message;
  };
  QByteArray newer = good;
  newer.replace("LMREPORT 1", "LMREPORT 7");
  // Adds a statement the reader does not know. The expected message is still the one about the
  // version, which proves that the version is checked before the statements are read.
  newer.replace("object kind=text", "gadget kind=text");
  QByteArray badValue = good;
  // Should the written form ever change so that this replacement finds nothing, the stream stays
  // sound and the case fails as accepted instead of passing unnoticed.
  badValue.replace("size=10", "size=dieci");
  QByteArray twin = good;
  // Gives the rectangle the name that the line in the same band already has.
  twin.replace("name=Shape1", "name=Line1");
  // The two cuts differ on purpose: the truncated stream ends after a whole line, so just its
  // closing statement is missing, while the other stops inside the memo's text. The height of
  // 1e300 is a readable number and has to be refused for its size.
  const Case cases[] = {
      {"another program's template", "<?xml version=\"1.0\"?><TfrxReport Version=\"6\"/>", "non è nel formato di Lumetra"},
      {"empty", "", "non è nel formato di Lumetra"},
      {"truncated", good.left(good.lastIndexOf('\n', good.size() / 2) + 1), "incompleto"},
      {"cut inside a quoted text", good.left(good.indexOf("seconda")), "non chiuso"},
      {"newer version", newer, "versione più recente (7)"},
      {"no version", "LMREPORT x\nend\n", "versione del formato mancante"},
      {"unknown statement", "LMREPORT 1\nwidget a=1\nend\n", "istruzione sconosciuta"},
      {"object outside a band", "LMREPORT 1\nobject kind=text name=A\nend\n", "fuori da una banda"},
      {"bad value", badValue, "Valore non valido per la proprietà size"},
      {"twin names", twin, "nome ripetuto"},
      {"unknown property", "LMREPORT 1\nband type=MasterData name=B colour=red\nend\n", "Proprietà sconosciuta"},
      {"text after the end", good + "band type=MasterData name=X\n", "dopo la fine"},
      {"absurd length", "LMREPORT 1\nband type=MasterData name=B height=1e300\nend\n", "height"},
  };
  for (const Case& c : cases) {
    try {
      ReadTemplate(c.data);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.what << ": " << e.message().toStdString();
    }
  }
}

TEST(ReportFormat, AReportKeepsItsTemplateWhenALoadFails) {
  Report r;
  r.LoadFromStream(WriteTemplate(everyKind()));
  r.FileName = "Fattura";
  const QByteArray before = r.SaveToStream();
  // The band line is valid and the stream fails for want of its end, after a band has already been
  // read; even so, nothing of it may reach the report.
  EXPECT_THROW(r.LoadFromStream(QByteArray("LMREPORT 1\nband type=MasterData name=B\n")), FormatError);
  // Comparing the saved bytes covers the whole template, not just its bands.
  EXPECT_EQ(r.SaveToStream(), before);
  EXPECT_EQ(r.FileName, "Fattura");

  lmtest::TempDir tmp;
  r.SaveToFile(tmp.file("a.fr3"));
  Report other;
  other.LoadFromFile(tmp.file("a.fr3"));
  EXPECT_EQ(other.SaveToStream(), before);
  // A file that does not exist raises the same exception type as a damaged one, so callers need
  // one handler for both.
  EXPECT_THROW(other.LoadFromFile(tmp.file("manca.fr3")), FormatError);
}
