// Preparation: expressions over data sets and variables, bands over rows,
// sums, page breaks, stretching and rich text with merge tokens.
#include <QBuffer>
#include <QTextCursor>
#include <QTextDocument>

#include "Expression.h"
#include "OnDemandLibrary.h"
#include "ReportTestUtil.h"
#include "RichText.h"

using namespace rpt;
using namespace rpttest;

namespace {

// Prepares small report templates against in-memory data and checks the resulting pages, mostly
// through their plain text and otherwise through item rectangles, clips and pictures. The fixture
// holds an invoice set of three rows and a report that reads it by name; since the report is
// declared after the set, it is destroyed before it. Log lines go to a list in the fixture through
// a sink that captures this, so the sink must be cleared before the fixture goes away. Tests
// either put one text in a title band through printed() or fill the model's bands themselves, then
// call PrepareReport() and read Prepared().
class Engine : public ::testing::Test {
protected:
  std::unique_ptr<ds::MemDataSet> fat = invoices(3);
  Report r;
  QStringList logged;

  void SetUp() override {
    SetLogSink([this](const QString& l) { logged << l; });
    r.SetDataSet("DMClt.IBContabFat", fat.get());
  }
  void TearDown() override { SetLogSink({}); }

  // What one text object in a title band prints.
  QString printed(const QString& value) {
    // Replaces the bands a test set before, while variables, data sets and hooks stay. A failed
    // preparation comes back as text with the prefix "ERRORE: ", so callers can compare a result
    // or an error in the same way.
    r.Model().bands.clear();
    Band title = band(BandType::ReportTitle, "ReportTitle1", 10);
    title.objects.push_back(text("Memo1", value, 0, 0, 150));
    r.Model().bands.push_back(title);
    if (!r.PrepareReport()) return "ERRORE: " + r.ErrorText();
    return r.Prepared().plainText();
  }
};

}  // namespace

// First in the file: no earlier test of a whole run has drawn a code.
TEST_F(Engine, CodeLibrariesAreOpenedByTheFirstCodeNotByTheStart) {
  using loader::OnDemandLibrary;
  // A precondition: if something in this process had already loaded either library, the checks
  // after the first run would prove nothing, so the test stops here.
  ASSERT_FALSE(OnDemandLibrary::isMapped("libzint.so"));
  ASSERT_FALSE(OnDemandLibrary::isMapped("libqrencode.so"));
  Band title = band(BandType::ReportTitle, "ReportTitle1", 40);
  title.objects.push_back(text("Memo1", "senza codici", 0, 0, 60));
  r.Model().bands = {title};
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  EXPECT_FALSE(OnDemandLibrary::isMapped("libzint.so"));
  EXPECT_FALSE(OnDemandLibrary::isMapped("libqrencode.so"));

  // Changes the band inside the model, because the local title was copied into the list and
  // editing it now would have no effect.
  r.Model().bands[0].objects = {object(ObjectKind::Barcode, "Barcode1", "LM1X", 0, 0, 60, 20),
                                 object(ObjectKind::QrCode, "QR1", "LM1X", 80, 0, 30, 30)};
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  EXPECT_TRUE(OnDemandLibrary::isMapped("libzint.so"));
  EXPECT_TRUE(OnDemandLibrary::isMapped("libqrencode.so"));
  // Counts the codes found, since the loop alone would pass on a page that holds neither of them.
  int drawn = 0;
  for (const PreparedItem& i : r.Prepared().pages[0].items)
    if (i.name == "Barcode1" || i.name == "QR1") {
      EXPECT_FALSE(i.bars.empty()) << i.name.toStdString();
      ++drawn;
    }
  EXPECT_EQ(drawn, 2);
  EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
}

TEST_F(Engine, ExpressionsPrintAsTheTemplatesExpect) {
  // A variable's value is itself an expression, so a plain text needs single quotes, with an
  // apostrophe inside it doubled: 'D''Angelo' prints D'Angelo.
  r.SetVariable("Cognome", "'D''Angelo'");
  // The double quotes belong to the name. Templates may write [Cognome] or ["Cognome"], and the
  // two are set here as separate variables.
  r.SetVariable("\"Cognome\"", "'D''Angelo'");
  // A variable whose value is a text in double quotes prints that text with its quotes, unlike an
  // unknown quoted name in a template, which prints empty.
  r.SetVariable("\"Dottore\"", "\"Nome Dottore curante\"");
  // Evaluated through two other variables, so the lookup has to follow names inside a variable's
  // own expression.
  r.SetVariable("Doppio", "Cognome + ' ' + \"Cognome\"");
  r.SetVariable("Vuota", "");
  // A title band has no data set of its own, so its fields read the set's current row; the
  // expected values below hold for the first row.
  fat->first();  // NUMERO 1, DATA 02/03/2015, IMPORTO 100,25
  const struct {
    const char* text;
    QString expected;
  } cases[] = {
      {"Fattura n. [DMClt.IBContabFat.\"NUMERO\"]", "Fattura n. 1"},
      {"[dmclt.ibcontabfat.numero] e [<DMClt.IBContabFat.\"NUMERO\">] e [<DMClt.IBContabFat.'NUMERO'>]", "1 e 1 e 1"},
      {"Gentile [\"Cognome\"], [Cognome]", "Gentile D'Angelo, D'Angelo"},
      {"[Doppio]", "D'Angelo D'Angelo"},
      {"Dott. [\"Dottore\"]", "Dott. \"Nome Dottore curante\""},
      {"[Vuota]|", "|"},
      {"['a' + 'b' + 1]", "ab1"},
      {"[2 + 3 * 4] [(2 + 3) * 4] [7 / 2] [-5]", "14 20 3,5 -5"},
      {"Totale € [DMClt.IBContabFat.\"IMPORTO\"]", "Totale € 100,25"},
      {"[DMClt.IBContabFat.\"IMPORTO\" * 10]", "1002,5"},
      {"[MONEY(1234567.891)] [MONEY('')]", "1.234.567,89 "},
      {"[DMClt.IBContabFat.\"DATA\"] [FORMATDATE(DMClt.IBContabFat.\"DATA\", 'yyyy-mm-dd')]", "02/03/2015 2015-03-02"},
      {"[UPPER(\"Cognome\")] [LOWER('ABC')] [TRIM('  x  ')]", "D'ANGELO abc x"},
      {"[DATE]", QDate::currentDate().toString("dd/MM/yyyy")},
      {"Pagina [PAGE#] di [TOTALPAGES#]", "Pagina 1 di 1"},
      {"senza espressioni", "senza espressioni"},
      {"[Sconosciuta]|[\"Nessuna\"]|[DMClt.IBNessuno.\"X\"]|[DMClt.IBContabFat.\"NESSUNO\"]", "|||"},
  };
  // The results show the formatting rules: numbers take a decimal comma without padding (100,25 *
  // 10 gives 1002,5), MONEY groups thousands and rounds to two decimals (1234567.891 gives
  // 1.234.567,89), and adding a number to a text joins them ('a' + 'b' + 1 gives ab1).
  for (const auto& c : cases) EXPECT_EQ(printed(QString::fromUtf8(c.text)), c.expected) << c.text;
  // unknown names print empty and are logged once each
  EXPECT_TRUE(logged.join('\n').contains("Sconosciuta"));
  EXPECT_TRUE(logged.join('\n').contains("DMClt.IBContabFat.\"NESSUNO\""));

  // The owner answers the names the template leaves open; a variable of the template wins.
  QStringList asked;
  // Returning true means v holds the answer; returning false leaves the name unknown, so it prints
  // empty and is logged as it would be without the hook.
  r.OnGetValue = [&asked](const QString& name, QVariant& v) {
    asked << name;
    if (!name.startsWith('B')) return false;
    v = QStringLiteral("II Classe");
    return true;
  };
  // Drops the lines logged by the table above, so that the check on Altro reads this run alone.
  logged.clear();
  EXPECT_EQ(printed("[B1]|[Cognome]|[Altro]"), "II Classe|D'Angelo|");
  // Cognome is missing from the list because the template's variable answered it before the hook
  // was reached; the two open names are asked once each, in the order of the text.
  EXPECT_EQ(asked, (QStringList{"B1", "Altro"}));
  EXPECT_TRUE(logged.join('\n').contains("Altro"));
  // The hook refers to the local list asked, while the report lives on in the fixture.
  r.OnGetValue = nullptr;
}

TEST_F(Engine, SyntaxErrorsFailPreparationNamingTheObject) {
  // A missing operand, an unclosed quote, an unclosed bracket, an unknown function, a text where
  // SUM takes a band name, empty brackets, and two names with no operator between them. These stop
  // the preparation, whereas a well-formed but unknown name just prints empty.
  for (const char* bad : {"[1 +]", "[ 'aperto ]", "Totale [", "[FUNZIONE(1)]", "[SUM(1, 'x')]", "[]", "[a b]"}) {
    const QString out = printed(QString::fromUtf8(bad));
    EXPECT_TRUE(out.startsWith("ERRORE: Oggetto Memo1:")) << bad << " -> " << out.toStdString();
    EXPECT_EQ(r.PageCount(), 0);
  }
  // The template text [Rotta] is valid here; the error lies in the variable's expression, so the
  // message has to name the variable for the user to find it.
  r.SetVariable("Rotta", "'x' +");
  EXPECT_TRUE(printed("[Rotta]").contains("Variabile Rotta")) << printed("[Rotta]").toStdString();
}

TEST_F(Engine, MasterRowsSumsAndPagesFollowTheData) {
  auto many = invoices(120);
  // Registering under the same name puts this set in place of the fixture's three rows.
  r.SetDataSet("DMClt.IBContabFat", many.get());
  // Preparation must start from the first row whatever row is current, and put the cursor back
  // afterwards; row 17 would show a failure of either.
  many->setRecNo(17);  // the window's current row
  Template& t = r.Model();
  t.page.top = t.page.bottom = 10;
  Band header = band(BandType::PageHeader, "PageHeader1", 10);
  header.objects.push_back(text("Head", "Elenco fatture - pagina [PAGE#] di [TOTALPAGES#]", 0, 0, 150));
  Band master = band(BandType::MasterData, "MasterData1", 6, "DMClt.IBContabFat");
  master.objects.push_back(text("Num", "[LINE#]. n. [DMClt.IBContabFat.\"NUMERO\"]", 0, 0, 40));
  master.objects.push_back(text("Imp", "[DMClt.IBContabFat.\"IMPORTO\"]", 120, 0, 40));
  // Without a band name SUM gives the total up to the row being printed, so on the first row it
  // equals the amount itself: 100,25.
  master.objects.push_back(text("Run", "[SUM(DMClt.IBContabFat.\"IMPORTO\")]", 160, 0, 30));
  Band footer = band(BandType::PageFooter, "PageFooter1", 8);
  footer.objects.push_back(text("Foot", "fine pagina [PAGE#]", 0, 0, 100));
  Band summary = band(BandType::ReportSummary, "ReportSummary1", 10);
  // Names the band whose rows are added up, since the summary has no rows of its own; here the
  // total covers the 120 rows of MasterData1.
  summary.objects.push_back(text("Tot", "Totale [MONEY(SUM(<DMClt.IBContabFat.\"IMPORTO\">, MasterData1))]", 0, 0, 150));
  // The footer stands before the summary in the list, yet the last page prints the total first and
  // the footer after it: a page footer's place comes from its type, not from its position here.
  t.bands = {header, master, footer, summary};
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();

  // 297 - 20 margins - 10 header - 8 footer leaves 259 mm: 43 rows a page
  ASSERT_EQ(r.PageCount(), 3);
  // plainText() separates pages with a form feed and items with a newline. Page 1 already prints
  // the total of 3, which is known only once the last page has been laid out.
  const QStringList pages = r.Prepared().plainText().split('\f');
  EXPECT_TRUE(pages[0].startsWith("Elenco fatture - pagina 1 di 3\n1. n. 1\n100,25\n100,25\n"));
  EXPECT_TRUE(pages[0].contains("43. n. 43")) << pages[0].toStdString();
  EXPECT_FALSE(pages[0].contains("44. n. 44"));
  EXPECT_TRUE(pages[0].endsWith("fine pagina 1"));
  EXPECT_TRUE(pages[1].startsWith("Elenco fatture - pagina 2 di 3\n44. n. 44"));
  // 120 * 100 + 0,25 * (1 + ... + 120) = 12.000 + 1.815
  EXPECT_TRUE(pages[2].contains("Totale 13.815,00\nfine pagina 3")) << pages[2].toStdString();
  EXPECT_EQ(many->recNo(), 17);  // the data set is back on its row
  // footer at the page's bottom, header at its top
  const PreparedPage& p0 = r.Prepared().pages[0];
  // Items keep their printing order, so the first one is the header's text and the last one the
  // footer's. With margins of 10 mm they start at 10 mm and at 297 - 10 - 8 = 279 mm.
  EXPECT_NEAR(p0.items.front().rect.top(), 10 * UnitsPerMm, 0.01);
  EXPECT_NEAR(p0.items.back().rect.top(), (297 - 10 - 8) * UnitsPerMm, 0.01);
}

TEST_F(Engine, DetailBandsRepeatForEachMasterRow) {
  auto lines = std::make_unique<ds::MemDataSet>();
  lines->addField("RIGA", ds::FieldType::String, 10);
  lines->open();
  for (const char* s : {"a", "b"}) {
    lines->append();
    lines->fieldByName("RIGA").setAsString(s);
    lines->post();
  }
  r.SetDataSet("Righe", lines.get());
  Band master = band(BandType::MasterData, "MasterData1", 5, "DMClt.IBContabFat");
  master.objects.push_back(text("M", "F[DMClt.IBContabFat.\"NUMERO\"]", 0, 0, 20));
  // A detail band follows its master in the list. No field links the two sets, so Righe is walked
  // from its first row again for each invoice.
  Band detail = band(BandType::DetailData, "DetailData1", 5, "Righe");
  // LINE# counts within one run of the detail band and starts again at 1 under the next master
  // row, hence a1 and b2 three times.
  detail.objects.push_back(text("D", "[Righe.RIGA][LINE#]", 10, 0, 20));
  Band summary = band(BandType::ReportSummary, "S", 5);
  // SUM(1, band) counts the rows printed by that band: 3 masters with 2 details each give 6. The
  // other 6 is the sum of the numbers 1 + 2 + 3.
  summary.objects.push_back(text("T", "[SUM(DMClt.IBContabFat.\"NUMERO\", MasterData1)] righe [SUM(1, DetailData1)]", 0, 0, 50));
  r.Model().bands = {master, detail, summary};
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  EXPECT_EQ(r.Prepared().plainText(), "F1\na1\nb2\nF2\na1\nb2\nF3\na1\nb2\n6 righe 6");
}

TEST_F(Engine, MissingDataSetsAndBadMarginsAreReported) {
  r.Model().bands = {band(BandType::MasterData, "MasterData1", 5, "DMClt.IBNonPubblicato")};
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_EQ(r.ErrorText(), "Banda MasterData1: data set \"DMClt.IBNonPubblicato\" non trovato");
  // A master band without a data set is valid, which leaves the margins as the reason to fail: 150
  // + 100 = 250 mm, more than the 210 mm width of an A4 sheet.
  r.Model().bands = {band(BandType::MasterData, "MasterData1", 5)};
  r.Model().page.left = 150;
  r.Model().page.right = 100;
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_TRUE(r.ErrorText().contains("margini"));
}

TEST_F(Engine, StretchedTextGrowsItsBand) {
  // Without a data set the band prints once, so the page holds exactly the three texts built here.
  Band master = band(BandType::MasterData, "MasterData1", 6);
  ReportObject note = text("Note", QString("parola ").repeated(80), 0, 0, 60);
  note.stretch = true;
  master.objects.push_back(note);
  master.objects.push_back(text("After", "x", 70, 0, 10));
  Band summary = band(BandType::ReportSummary, "S", 5);
  summary.objects.push_back(text("End", "fine", 0, 0, 20));
  r.Model().bands = {master, summary};
  ASSERT_TRUE(r.PrepareReport());
  const auto& items = r.Prepared().pages[0].items;
  ASSERT_EQ(items.size(), 3u);
  // The bound is 24 mm, four times the band's designed height, so a band that grew by just a line
  // or two would not pass.
  EXPECT_GT(items[0].rect.height(), 6 * 8 * UnitsPerMm / 2);  // many lines
  EXPECT_NEAR(items[2].rect.top(), items[0].rect.bottom(), 0.5);  // the summary follows the grown band
  // Text that fits on its page is printed whole and carries no clip, unlike the slices of a letter
  // split over pages.
  EXPECT_TRUE(items[0].clip.isNull());
}

TEST_F(Engine, RichTextTokensAndPageSplits) {
  // A letter longer than a page, with merge tokens in bold text.
  QString body = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Gentile {\\b [\"Cognome\"]},\\par ";
  for (int i = 1; i <= 120; ++i) body += QStringLiteral("Paragrafo %1 della lettera.\\par ").arg(i);
  body += "Data [DATE]\\par}";
  ReportObject rich;
  rich.kind = ObjectKind::RichText;
  rich.name = "Rich2";
  rich.stretch = true;
  rich.left = 0;
  rich.width = 180;
  rich.height = 10;
  // Rich text travels as bytes in data, not in text; its merge tokens are found inside the RTF.
  rich.data = body.toLatin1();
  Band master = band(BandType::MasterData, "MasterData1", 12);
  master.objects.push_back(rich);
  r.Model().bands = {master};
  // SetVariable takes an expression, and a bare D'Angelo would open a quote that never closes;
  // QuotedString makes a text literal of it.
  r.SetVariable("\"Cognome\"", Report::QuotedString("D'Angelo"));
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  ASSERT_GE(r.PageCount(), 3);
  const PreparedItem& first = r.Prepared().pages[0].items[0];
  ASSERT_TRUE(first.doc);
  // The item on page 1 carries the whole document, down to the date line that prints at the end of
  // the letter; its clip selects the part shown on that page.
  const QString plain = first.doc->toPlainText();
  EXPECT_TRUE(plain.startsWith("Gentile D'Angelo,")) << plain.left(40).toStdString();
  EXPECT_TRUE(plain.endsWith("Data " + QDate::currentDate().toString("dd/MM/yyyy")));
  // the token's replacement keeps the bold of its bracket
  QTextCursor c(first.doc.get());
  // charFormat() describes the character before the cursor. At position 9 that is the D at index
  // 8, the first character put in place of the token.
  c.setPosition(int(QString("Gentile D").size()));
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  // every page holds a slice that ends on a line boundary inside the printable area
  for (const PreparedPage& p : r.Prepared().pages) {
    ASSERT_EQ(p.items.size(), 1u);
    EXPECT_FALSE(p.items[0].clip.isNull());
    // The printable area runs from 10 mm to 287 mm on a page 297 mm high; the 0.01 absorbs
    // rounding.
    EXPECT_LE(p.items[0].clip.bottom(), (297 - 10) * UnitsPerMm + 0.01);
    EXPECT_GE(p.items[0].clip.top(), 10 * UnitsPerMm - 0.01);
  }
}

TEST_F(Engine, TheHookChangesOnePrintOnly) {
  int calls = 0;
  // The hook runs before expressions are evaluated, so the text it sets may hold brackets of its
  // own: the field prints as 1. It works on a copy of the object, which is why the model still
  // holds "dal modello" afterwards.
  r.OnBeforePrint = [&](ReportObject& o) {
    ++calls;
    if (o.name == "Memo1") o.text = "dal codice [DMClt.IBContabFat.\"NUMERO\"]";
  };
  EXPECT_EQ(printed("dal modello"), "dal codice 1");
  EXPECT_EQ(r.Model().findObject("Memo1")->text, "dal modello");
  EXPECT_EQ(calls, 1);
  // An object hidden by the hook is left out of the page, and the preparation still succeeds with
  // an empty text.
  r.OnBeforePrint = [](ReportObject& o) { o.visible = false; };
  EXPECT_EQ(printed("nascosto"), "");
}

// A cross-table filled before it prints: a header row and a row per entry,
// columns sharing the object's width by their content, rows kept whole across
// pages; brackets in the cells print as they stand.
TEST_F(Engine, CrossTableFilledBeforePrintSpreadsOverPages) {
  Band summary = band(BandType::ReportSummary, "ReportSummary1", 10);
  ReportObject cross = object(ObjectKind::CrossTab, "Cross1", "", 0, 2, 180, 5);
  summary.objects.push_back(cross);
  r.Model().bands = {summary};
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  EXPECT_EQ(r.Prepared().plainText(), "");  // never filled: nothing prints

  auto cells = std::make_shared<CrossCells>();
  cells->columns = {"Data", "Paziente", "Note"};
  // Days run from 01 to 28 and then start again. Row 5 alone has a note, 180 characters long, to
  // test both the column widths and a row that needs more height.
  for (int i = 0; i < 200; ++i)
    cells->rows.push_back({QString("%1/01/2024").arg(i % 28 + 1, 2, 10, QChar('0')), QString("Rossi [%1]").arg(i),
                           i == 5 ? QString("una nota lunga ").repeated(12) : QString()});
  // One cell for three columns: the missing ones count as empty, and the row must still print.
  cells->rows.push_back({"solo data"});  // a short row
  r.OnBeforePrint = [&](ReportObject& o) {
    if (o.kind == ObjectKind::CrossTab) o.cells = cells;
  };
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  const PreparedReport& p = r.Prepared();
  ASSERT_GT(p.pages.size(), 1u);
  const QString all = p.plainText();
  EXPECT_TRUE(all.startsWith("Data\nPaziente\nNote\n01/01/2024\nRossi [0]"));
  EXPECT_TRUE(all.contains("Rossi [199]"));
  EXPECT_TRUE(all.endsWith("Rossi [199]\nsolo data")) << all.right(40).toStdString();  // empty cells print nothing
  EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();

  // Columns: inside the object, side by side, widths by content; a row's cells share its height.
  const auto& first = p.pages[0].items;
  // The header row and the first entry give three items each, which the checks by index below rely
  // on.
  ASSERT_GE(first.size(), 6u);
  const double left = 10 * UnitsPerMm, right = left + 180 * UnitsPerMm;
  EXPECT_NEAR(first[0].rect.left(), left, 0.01);
  EXPECT_NEAR(first[2].rect.right(), right, 0.01);
  EXPECT_NEAR(first[0].rect.right(), first[1].rect.left(), 0.01);
  EXPECT_GT(first[2].rect.width(), first[0].rect.width());  // the long note widens its column
  for (const PreparedPage& page : p.pages)
    for (size_t i = 0; i + 2 < page.items.size(); i += 3) {
      EXPECT_DOUBLE_EQ(page.items[i].rect.height(), page.items[i + 2].rect.height());
      const PreparedItem& cell = page.items[i];  // a page slice holds whole rows
      // A clip is allowed as long as it cuts no cell: it has to contain the cell's rectangle, give
      // or take 0.01.
      EXPECT_TRUE(cell.clip.isNull() || cell.clip.adjusted(-0.01, -0.01, 0.01, 0.01).contains(cell.rect))
          << "row cut at " << cell.plainText.toStdString();
      EXPECT_LE(page.items[i].rect.bottom(), page.size.height() - 10 * UnitsPerMm + 0.01);
    }
  // The model keeps no cells: the next print without the hook is empty again.
  EXPECT_FALSE(r.Model().findObject("Cross1")->cells);
}

// A picture given before each row prints (same size, other colours) prints as given,
// never the one of an earlier row whose freed bytes sat at the same address.
TEST_F(Engine, PicturesGivenBeforePrintStayApart) {
  Band rows = band(BandType::MasterData, "MasterData1", 12);
  rows.dataSet = "DMClt.IBContabFat";
  rows.objects.push_back(object(ObjectKind::Picture, "Picture1", "", 0, 0, 16, 12));
  r.Model().bands = {rows};
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  int row = 0;
  // Called once for each of the three rows, so the counter picks red, green and blue in turn. The
  // image and its bytes are local to the call, which lets a later row reuse the memory of an
  // earlier one.
  r.OnBeforePrint = [&](ReportObject& o) {
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(colours[row++ % 3]);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    o.data = png;
  };
  ASSERT_TRUE(r.PrepareReport()) << r.ErrorText().toStdString();
  // Hides the fixture's printed() within this test.
  QList<QColor> printed;
  for (const PreparedItem& i : r.Prepared().pages[0].items)
    if (i.kind == PreparedItem::Picture) printed << i.image.pixelColor(1, 1);
  // PNG is lossless and the images are of one solid colour, so a single pixel can be compared
  // exactly; the order is that of the rows.
  EXPECT_EQ(printed, (QList<QColor>{Qt::red, Qt::green, Qt::blue}));
}
