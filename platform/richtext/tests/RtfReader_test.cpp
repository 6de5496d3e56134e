// The reader, on RTF written by hand in the shapes Windows rich-edit controls
// and word processors write.
#include <gtest/gtest.h>

#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include "RichText.h"
#include "RtfTestUtil.h"
#include "TestSupport.h"

using namespace richtext;
using rtftest::formatOf;

namespace {

// One entry per paragraph, table cells included, so a missing or extra paragraph shows up as a
// shifted list. text() keeps line breaks inside a paragraph as U+2028, which toPlainText() would
// turn into newlines.
QStringList blockTexts(const QTextDocument& doc) {
  QStringList out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) out << b.text();
  return out;
}

// The text as read, without the spaces toPlainText() puts for non-breaking ones.
QString readText(const QByteArray& rtf) {
  QTextDocument doc;
  ReadRtf(rtf, &doc);
  return blockTexts(doc).join('\n');
}

}  // namespace

TEST(lmrichtext_RtfReader, Characters) {
  struct Case {
    const char* rtf;
    const char* text;  // UTF-8
  } cases[] = {
      {"{\\rtf1\\ansi Perch\\'e9 pi\\'f9 citt\\'e0}", "Perché più città"},
      {"{\\rtf1\\ansi\\uc1 Perch\\u233\\'e9 \\u232?}", "Perché è"},
      {"{\\rtf1\\ansi\\uc2 \\u224\\'61\\'60x}", "àx"},              // two fallback characters
      {"{\\rtf1\\ansi\\uc0\\u233 x}", "éx"},                        // no fallback
      {"{\\rtf1\\ansi {\\uc1\\u8364\\'80} \\'80}", "€ €"},
      {"{\\rtf1\\ansi \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},    // a surrogate pair
      {"{\\rtf1\\ansi \\u-10179?x \\u-8704?}", "\xEF\xBF\xBDx \xEF\xBF\xBD"},  // lone halves
      {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1}", "Аб"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset238 Arial CE;}}\\f0 \\'b9\\'e6}", "ąć"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0\\'83e}", "あテ"},
      {"{\\rtf1\\ansi\\ansicpg77777 \\'e0}", "à"},                  // unknown code page
      {"{\\rtf1\\ansi\\ansicpg1200 \\'e0\\'e8}", "àè"},               // UTF-16 is no RTF code page
      {"{\\rtf1\\ansi a\\u65532?b\\u8233?c}", "ab\u2028c"},  // no stray object character
      {"{\\rtf1\\ansi a\\~b\\emdash\\lquote c\\rquote\\endash}", "a\xC2\xA0" "b—‘c’–"},
      {"{\\rtf1\\ansi Gentile [\"Cognome\"], oggi [DATE]}", "Gentile [\"Cognome\"], oggi [DATE]"},
      {"{\\rtf1\\ansi a\\\\b\\{c\\}}", "a\\b{c}"},
  };
  for (const Case& c : cases) EXPECT_EQ(readText(c.rtf), QString::fromUtf8(c.text)) << c.rtf;
}

TEST(lmrichtext_RtfReader, PlainTextValues) {
  QTextDocument doc;
  // The 0xE9 before the line end is not valid UTF-8, so the bytes are taken as Windows-1252; the
  // C3 A0 below is valid and is read as UTF-8.
  EXPECT_FALSE(ReadRtf(QByteArray("Nota semplice: perch\xe9\r\nseconda riga"), &doc).rtf);
  EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Nota semplice: perché\nseconda riga"));
  ReadRtf(QByteArray("gi\xC3\xA0 UTF-8"), &doc);
  EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("già UTF-8"));
  // An RTF held in a text column arrives as characters, not bytes.
  EXPECT_TRUE(ReadRtf(QString::fromUtf8("  {\\rtf1\\ansi perché \\'e8}"), &doc).rtf);
  EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("perché è"));
  EXPECT_EQ(RtfToPlainText(QString("solo testo")), "solo testo");
  EXPECT_EQ(RtfToPlainText(QByteArray()), "");
  // The document still holds the text of an earlier read, so finding it empty shows that reading
  // replaces the content, even with an empty value.
  ReadRtf(QByteArray(), &doc);
  EXPECT_TRUE(doc.isEmpty());
}

TEST(lmrichtext_RtfReader, CharacterAndParagraphProperties) {
  // \fs counts half-points, so \fs20 is 10 points, and distances are in twips. Colour numbers
  // count from the empty first entry of the table, the automatic colour: \cf1 is red, \cf2 blue
  // and \highlight3 yellow.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1040{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}"
      "{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\f0\\fs20\\lang16 Normale \\b grassetto\\b0  \\i corsivo\\i0  "
      "\\ul sottolineato\\ulnone  \\strike barrato\\strike0\\par\r\n"
      "\\f1\\fs28\\cf1 rosso\\cf0  \\highlight3 evidenziato\\highlight0  \\cf2\\protect protetto\\protect0\\cf0  "
      "\\plain libero\\par\r\n"
      "\\pard\\qc centrato\\par\r\n\\pard\\qr destra\\par\r\n"
      "\\pard\\qj\\li720\\ri360\\fi-360\\sb120\\sa240 giustificato\\line a capo\\tab tab\\par\r\n}\r\n";
  QTextDocument doc;
  const ReadResult r = ReadRtf(rtf, &doc);
  EXPECT_TRUE(r.rtf);
  EXPECT_TRUE(r.dropped.isEmpty());
  EXPECT_EQ(blockTexts(doc), (QStringList{"Normale grassetto corsivo sottolineato barrato",
                                          "rosso evidenziato protetto libero", "centrato", "destra",
                                          QString("giustificato") + QChar(0x2028) + "a capo\ttab"}));

  const QTextCharFormat normal = formatOf(doc, "Normale");
  EXPECT_EQ(normal.fontFamilies().toStringList(), QStringList{"Tahoma"});
  EXPECT_EQ(normal.fontPointSize(), 10);
  EXPECT_FALSE(normal.fontWeight() > QFont::Normal || normal.fontItalic() || normal.fontUnderline());
  EXPECT_EQ(formatOf(doc, "grassetto").fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatOf(doc, "corsivo").fontItalic());
  EXPECT_TRUE(formatOf(doc, "sottolineato").fontUnderline());
  EXPECT_TRUE(formatOf(doc, "barrato").fontStrikeOut());

  const QTextCharFormat red = formatOf(doc, "rosso");
  EXPECT_EQ(red.fontFamilies().toStringList(), QStringList{"Arial"});
  EXPECT_EQ(red.fontPointSize(), 14);
  EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(formatOf(doc, "evidenziato").hasProperty(QTextFormat::ForegroundBrush));  // \cf0: automatic
  EXPECT_EQ(formatOf(doc, "evidenziato").background().color(), QColor(255, 255, 0));
  EXPECT_TRUE(formatOf(doc, "protetto").boolProperty(ProtectedText));
  EXPECT_EQ(formatOf(doc, "protetto").foreground().color(), QColor(0, 0, 255));
  EXPECT_FALSE(formatOf(doc, "libero").boolProperty(ProtectedText));
  EXPECT_EQ(formatOf(doc, "libero").fontPointSize(), 12);  // \plain: 12 points of the default font
  // \f1 was still in force before \plain, so Tahoma here comes from \deff0.
  EXPECT_EQ(formatOf(doc, "libero").fontFamilies().toStringList(), QStringList{"Tahoma"});

  const QTextBlock first = doc.begin();
  // Twips become pixels at 15 to 1 (1440 an inch against 96): 200 gives 13.33, and in the fifth
  // paragraph 720 gives 48, -360 gives -24 and 240 gives 16.
  EXPECT_EQ(first.blockFormat().bottomMargin(), 200.0 / 15);
  EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment(), Qt::AlignHCenter);
  EXPECT_EQ(doc.findBlockByNumber(3).blockFormat().alignment(), Qt::AlignRight);
  const QTextBlockFormat j = doc.findBlockByNumber(4).blockFormat();
  EXPECT_EQ(j.alignment(), Qt::AlignJustify);
  EXPECT_EQ(j.leftMargin(), 48);
  EXPECT_EQ(j.rightMargin(), 24);
  EXPECT_EQ(j.textIndent(), -24);
  EXPECT_EQ(j.topMargin(), 8);
  EXPECT_EQ(j.bottomMargin(), 16);
  // The closing \par ends the last paragraph; it opens no empty one.
  EXPECT_EQ(doc.blockCount(), 5);
}

TEST(lmrichtext_RtfReader, RichEditPnLists) {
  // {\pntext} holds the marker as text for readers without lists, and {\*\pn} describes the list.
  // Only the first item of each run has a \pn group; the items after it belong to the same list
  // until \pard resets the paragraph. The last paragraph has a marker but no \pn, so it is no list
  // item.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Tahoma;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
      "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720\\f0\\fs20 uno\\par\r\n"
      "{\\pntext\\f1\\'B7\\tab}due\\par\r\n"
      "\\pard dopo\\par\r\n"
      "\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 primo\\par\r\n"
      "{\\pntext\\f0 2.\\tab}secondo\\par\r\n"
      "\\pard{\\pntext\\f0 a)\\tab}{\\*\\pn\\pnlvlbody\\pnlcltr{\\pntxta)}}\\fi-360\\li1440 sotto\\par\r\n"
      "\\pard{\\pntext\\f0 3.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 terzo\\par\r\n"
      "\\pard{\\pntext\\f0 * \\tab}senza elenco\\par}";
  QTextDocument doc;
  ReadRtf(rtf, &doc);
  // The marker text is the list's; it stays only where no list took it.
  EXPECT_EQ(blockTexts(doc), (QStringList{"uno", "due", "dopo", "primo", "secondo", "sotto", "terzo",
                                          "* \tsenza elenco"}));
  const auto list = [&](int n) { return doc.findBlockByNumber(n).textList(); };
  ASSERT_TRUE(list(0));
  EXPECT_EQ(list(0), list(1));
  EXPECT_EQ(list(0)->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(list(2), nullptr);
  ASSERT_TRUE(list(3));
  EXPECT_NE(list(3), list(0));
  EXPECT_EQ(list(3)->format().style(), QTextListFormat::ListDecimal);
  EXPECT_EQ(list(3)->format().numberSuffix(), ".");
  EXPECT_EQ(list(3), list(4));
  ASSERT_TRUE(list(5));
  EXPECT_EQ(list(5)->format().style(), QTextListFormat::ListLowerAlpha);
  // 1440 twips are two steps of 720, so this item sits on the second level.
  EXPECT_EQ(list(5)->format().indent(), 2);
  EXPECT_EQ(list(6), list(3));  // back to the outer level: numbering goes on
  // The first two items are 1 and 2; the nested one before this belongs to a list of its own and
  // uses up no number here.
  EXPECT_EQ(list(6)->itemText(doc.findBlockByNumber(6)), "3.");
  EXPECT_EQ(list(7), nullptr);
}

TEST(lmrichtext_RtfReader, WordListTable) {
  // A paragraph finds its list in steps: \ls1 names an override, the override gives \listid100,
  // and the level picked by \ilvl gives the number form and text. \leveltext starts with a length
  // byte, and a byte such as \'00 in it stands for the number of that level: \'02\'00. is the
  // number and a full stop, \'03(\'01) the second level's number in brackets.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
      "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fmodern Courier New;}}\r\n"
      "{\\*\\listtable{\\list\\listtemplateid1\\listhybrid{\\listlevel\\levelnfc0\\levelnfcn0\\leveljc0\\levelfollow0"
      "\\levelstartat1{\\leveltext\\leveltemplateid2\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720\\lin720 }"
      "{\\listlevel\\levelnfc4\\levelnfcn4\\levelstartat1{\\leveltext\\'03(\\'01);}{\\levelnumbers\\'02;}"
      "\\fi-360\\li1440\\lin1440 }{\\listname ;}\\listid100}\r\n"
      "{\\list\\listtemplateid2{\\listlevel\\levelnfc23\\levelnfcn23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}"
      "\\f1\\fi-360\\li720}{\\listlevel\\levelnfc23{\\leveltext\\'01o;}{\\levelnumbers;}\\f2\\fi-360\\li1440}"
      "\\listid200}}\r\n"
      "{\\*\\listoverridetable{\\listoverride\\listid100\\listoverridecount0\\ls1}"
      "{\\listoverride\\listid200\\listoverridecount0\\ls2}}\r\n"
      "\\pard\\ls1\\ilvl0\\fi-360\\li720 {\\listtext 1.\\tab}Uno\\par\r\n"
      "\\pard\\ls1\\ilvl1\\fi-360\\li1440 {\\listtext (a)\\tab}Uno a\\par\r\n"
      "\\pard\\ls1\\ilvl0\\fi-360\\li720 {\\listtext 2.\\tab}Due\\par\r\n"
      "\\pard\\ls2\\ilvl0 {\\listtext\\f1 \\u-3913 ?\\tab}Punto\\par\r\n"
      "\\pard\\ls2\\ilvl1 {\\listtext\\f2 o\\tab}Cerchio\\par\r\n"
      "\\pard Fine\\par}";
  QTextDocument doc;
  ReadRtf(rtf, &doc);
  EXPECT_EQ(blockTexts(doc), (QStringList{"Uno", "Uno a", "Due", "Punto", "Cerchio", "Fine"}));
  const auto list = [&](int n) { return doc.findBlockByNumber(n).textList(); };
  ASSERT_TRUE(list(0) && list(1) && list(3) && list(4));
  EXPECT_EQ(list(0)->format().style(), QTextListFormat::ListDecimal);
  EXPECT_EQ(list(0)->format().numberSuffix(), ".");
  EXPECT_EQ(list(1)->format().style(), QTextListFormat::ListLowerAlpha);
  EXPECT_EQ(list(1)->itemText(doc.findBlockByNumber(1)), "(a)");
  EXPECT_EQ(list(1)->format().indent(), 2);
  // A deeper item and a repeated \pard in between start no new list, as \ls1 and \ilvl0 are the
  // same; numbering goes on with 2.
  EXPECT_EQ(list(2), list(0));
  EXPECT_EQ(list(0)->itemText(doc.findBlockByNumber(2)), "2.");
  EXPECT_EQ(list(3)->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(list(4)->format().style(), QTextListFormat::ListCircle);
  EXPECT_EQ(list(5), nullptr);
  EXPECT_EQ(doc.findBlockByNumber(0).blockFormat().leftMargin(), 0);  // the list's indent, not twice
}

TEST(lmrichtext_RtfReader, Table) {
  // \cellx gives the right edge of a cell, not its width. The \par inside the last cell adds a
  // paragraph to that cell, not a row.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\nPrima\\par\r\n"
      "\\trowd\\trgaph108\\trleft0\\clbrdrt\\brdrs\\cellx2880\\clbrdrt\\brdrs\\cellx7200\r\n"
      "\\pard\\intbl Data\\cell Descrizione\\cell\\row\r\n"
      "\\trowd\\trgaph108\\trleft0\\clbrdrt\\brdrs\\cellx2880\\clbrdrt\\brdrs\\cellx7200\r\n"
      "\\pard\\intbl 01/02/2024\\cell Visita\\par controllo\\cell\\row\r\n"
      "\\pard Dopo\\par}";
  QTextDocument doc;
  ReadRtf(rtf, &doc);
  EXPECT_EQ(blockTexts(doc), (QStringList{"Prima", "Data", "Descrizione", "01/02/2024", "Visita", "controllo", "Dopo"}));
  QTextCursor c(doc.findBlockByNumber(1));
  QTextTable* t = c.currentTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows(), 2);
  EXPECT_EQ(t->columns(), 2);
  EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().text(), "Visita");
  const auto widths = t->format().columnWidthConstraints();
  ASSERT_EQ(widths.size(), 2);
  // 2880 / 15 = 192 pixels; the second column spans 7200 - 2880 = 4320 twips, so 288.
  EXPECT_EQ(widths[0], QTextLength(QTextLength::FixedLength, 192));
  EXPECT_EQ(widths[1], QTextLength(QTextLength::FixedLength, 288));
  EXPECT_EQ(t->format().border(), 1);
  EXPECT_FALSE(QTextCursor(doc.lastBlock()).currentTable());
  EXPECT_EQ(RtfToPlainText(rtf), "Prima\nData\tDescrizione\n01/02/2024\tVisita\ncontrollo\nDopo");

  // A row with more cells than its definition, and a row left open at the end.
  ReadRtf(QByteArray("{\\rtf1 \\trowd\\cellx1000\\intbl a\\cell b\\cell c\\cell\\row\\intbl d\\cell e"), &doc);
  t = QTextCursor(doc.findBlockByNumber(1)).currentTable();
  ASSERT_TRUE(t);
  // There is one \cellx but three cells, so the table widens to what the row holds. The second row
  // has no \trowd of its own, and neither \cell nor \row after its last text, which still lands in
  // cell (1, 1).
  EXPECT_EQ(t->columns(), 3);
  EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().text(), "e");
  EXPECT_EQ(RtfToPlainText(QByteArray("{\\rtf1 x\\trowd\\cellx99999999999\\intbl a\\cell")), "xa");  // one paragraph, in the cell
}

TEST(lmrichtext_RtfReader, LongTables) {
  // Rows of a diary table, one of them wider than its definition.
  QByteArray rtf = "{\\rtf1 ";
  // Only row 300 has a third cell, met when 300 rows are already read, so the rows before and
  // after it must all gain an empty one.
  for (int r = 0; r < 700; ++r) {
    rtf += "\\trowd\\cellx1000\\cellx2000\\intbl r" + QByteArray::number(r) + "\\cell uno\\cell ";
    if (r == 300) rtf += "tre\\cell ";
    rtf += "\\row\r\n";
  }
  QTextDocument doc;
  ReadRtf(rtf + "\\pard dopo\\par}", &doc);
  QTextTable* t = QTextCursor(doc.findBlockByNumber(1)).currentTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows(), 700);
  EXPECT_EQ(t->columns(), 3);
  for (int r : {0, 1, 299, 300, 301, 699}) {
    EXPECT_EQ(t->cellAt(r, 0).firstCursorPosition().block().text(), "r" + QString::number(r));
    EXPECT_EQ(t->cellAt(r, 1).firstCursorPosition().block().text(), "uno");
    EXPECT_EQ(t->cellAt(r, 2).firstCursorPosition().block().text(), r == 300 ? "tre" : "");
  }
  EXPECT_EQ(doc.lastBlock().text(), "dopo");

  // A few bytes a row must not make millions of cells: past the bound rows go on as paragraphs.
  rtf = "{\\rtf1 \\trowd";
  // 63 columns by 1,700 rows would be 107,100 cells, over the bound of 100,000. The single \trowd
  // serves all the rows.
  for (int c = 1; c <= 63; ++c) rtf += "\\cellx" + QByteArray::number(c * 100);
  for (int r = 0; r < 1700; ++r) rtf += "\\intbl x\\row ";
  ReadRtf(rtf + "}", &doc);
  t = QTextCursor(doc.findBlockByNumber(1)).currentTable();
  ASSERT_TRUE(t);
  // The extra 63 leave room for one more row, the one that crosses the bound.
  EXPECT_LE(qint64(t->rows()) * t->columns(), 100000 + 63);
  EXPECT_EQ(doc.toPlainText().count('x'), 1700);
}

TEST(lmrichtext_RtfReader, Pictures) {
  const QImage img = rtftest::sampleImage();
  const QByteArray png = rtftest::encoded(img, "PNG");
  const QByteArray jpeg = rtftest::encoded(img, "JPEG");
  // Sizes are in pixels. Without a goal size the picture's own 6 x 4 holds; otherwise the goal is
  // scaled: 600 twips are 40 pixels, at 50% 20, and 450 are 30, at 200% 60. Line ends within the
  // hex are ignored, while \bin is followed by exactly the stated number of raw bytes. In the last
  // case a row is 2 bytes at one bit a pixel: ff00 is eight white pixels and padding, 0000 eight
  // black ones.
  struct Case {
    QByteArray rtf;
    PictureKind kind;
    double width, height;
    QByteArray bytes;  // kept as read; empty: not checked
  } cases[] = {
      // The form the letter editor's picture command writes.
      {"{\\rtf1 {\\pict\\dibitmap " + rtftest::dib(img).toHex() + " }}", PictureKind::Dib, 6, 4, rtftest::dib(img)},
      {"{\\rtf1 {\\pict\\picscalex50\\picscaley200\\pngblip\\picw6\\pich4\\picwgoal600\\pichgoal450\r\n" +
           png.toHex().insert(10, "\r\n") + "}}",
       PictureKind::Png, 20, 60, png},
      {"{\\rtf1 {\\*\\shppict{\\pict\\jpegblip\\bin" + QByteArray::number(jpeg.size()) + " " + jpeg +
           "}}{\\nonshppict{\\pict\\wmetafile8 0100}}}",
       PictureKind::Jpeg, 6, 4, jpeg},
      {"{\\rtf1 {\\pict\\wbitmap0\\picw8\\pich2\\wbmbitspixel1\\wbmplanes1\\wbmwidthbytes2 ff00 0000}}",
       PictureKind::Png, 8, 2, {}},
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    const ReadResult r = ReadRtf(c.rtf, &doc);
    // \nonshppict is an alternative to the \shppict picture already taken, so the metafile in it
    // is not reported as lost.
    EXPECT_TRUE(r.dropped.isEmpty()) << c.rtf.left(40).constData();
    const QTextCharFormat f = doc.begin().begin().fragment().charFormat();
    ASSERT_TRUE(f.isImageFormat()) << c.rtf.left(40).constData();
    const QTextImageFormat i = f.toImageFormat();
    EXPECT_EQ(PictureKind(i.intProperty(PictureData)), c.kind);
    EXPECT_EQ(i.width(), c.width);
    EXPECT_EQ(i.height(), c.height);
    if (!c.bytes.isEmpty()) EXPECT_EQ(i.property(PictureBytes).toByteArray(), c.bytes);
    const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(i.name())).value<QImage>();
    ASSERT_FALSE(shown.isNull());
    // The rows of this DIB are stored bottom up and padded to 4 bytes, so a corner pixel gives
    // away a flipped or slanted picture.
    if (c.kind == PictureKind::Dib) EXPECT_EQ(shown.pixel(5, 3), img.pixel(5, 3));
    if (c.bytes.isEmpty()) {
      EXPECT_EQ(QColor(shown.pixel(0, 0)), QColor(Qt::white));
      EXPECT_EQ(QColor(shown.pixel(7, 1)), QColor(Qt::black));
    }
  }
}

TEST(lmrichtext_RtfReader, HyperlinksAndFields) {
  QTextDocument doc;
  // A doubled backslash inside \fldinst is RTF for a single one, so the instruction contains the
  // switches \o and \l. The string right after HYPERLINK is the address, the one after \l a place
  // in the document. Only \fldrslt is shown.
  ReadRtf(QByteArray("{\\rtf1\\ansi{\\colortbl;\\red0\\green0\\blue255;}Vedi {\\field{\\*\\fldinst{HYPERLINK "
                     "\"https://www.esempio.it/a?b=1\" \\\\o \"suggerimento\"}}{\\fldrslt{\\ul\\cf1 il sito}}} e "
                     "{\\field{\\*\\fldinst PAGE }{\\fldrslt 3}} pagina {\\field{\\*\\fldinst HYPERLINK \\\\l "
                     "\"capitolo\"}{\\fldrslt qui}}.\\par}"),
          &doc);
  EXPECT_EQ(doc.toPlainText(), "Vedi il sito e 3 pagina qui.");
  const QTextCharFormat link = formatOf(doc, "il sito");
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.anchorHref(), "https://www.esempio.it/a?b=1");
  EXPECT_TRUE(link.fontUnderline());
  // A field other than HYPERLINK keeps its result as plain text, and a link ends with its group.
  EXPECT_FALSE(formatOf(doc, "3").isAnchor());
  EXPECT_FALSE(formatOf(doc, " e ").isAnchor());
  EXPECT_EQ(formatOf(doc, "qui").anchorHref(), "#capitolo");
}

TEST(lmrichtext_RtfReader, DroppedFeatures) {
  const QByteArray png = rtftest::encoded(rtftest::sampleImage(), "PNG").toHex();
  // Text is kept where its container is lost: header, footnote and shape text become paragraphs
  // where they stand, the footnote splitting its paragraph in two. The \shprslt fallback is
  // skipped once the shape's own text is taken. The OLE object's \result picture gives the one
  // object character expected; the metafile and the two broken pictures leave none.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}\r\n"
      "{\\info{\\title Lettera}{\\author Dott. Rossi}}\r\n"
      "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1134\r\n"
      "{\\header \\pard Intestazione studio\\par}\r\n"
      "{\\*\\bkmkstart inizio}{\\*\\bkmkend inizio}Corpo{\\footnote \\pard Nota a pie' di pagina}testo\\par\r\n"
      "{\\*\\revtbl {Unknown;}{Bianchi;}}{\\revised aggiunto} normale\\par\r\n"
      "\\sect\\sectd Seconda sezione\\par\r\n"
      "{\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Testo nel riquadro\\par}}"
      "{\\shprslt{\\*\\do\\dobxcolumn Ripiego}}}\r\n"
      "{\\object\\objemb{\\*\\objclass Paint.Picture}{\\*\\objdata 0105000002000000}{\\result {\\pict\\pngblip " +
      png + "}}}\r\n"
      "{\\pict\\emfblip 0100}{\\pict\\pngblip 89504e47zz}{\\pict\\pngblip 0102}\r\n"
      "{\\*\\ignota testo nascosto}\\parolaignota Visibile\\par}";
  QTextDocument doc;
  const ReadResult r = ReadRtf(rtf, &doc);
  // The empty entry is the paragraph that \sect ends straight after a \par.
  EXPECT_EQ(blockTexts(doc),
            (QStringList{"Intestazione studio", "Corpo", "Nota a pie' di pagina", "testo", "aggiunto normale",
                         "", "Seconda sezione", "Testo nel riquadro", QString(QChar::ObjectReplacementCharacter) + "Visibile"}));
  // A bookmark's start and end count as one, \revtbl and \revised as two. Zero means the kind has
  // no entry.
  const std::pair<DropKind, int> expected[] = {
      {DropKind::PageSetup, 7}, {DropKind::Section, 1},  {DropKind::StyleSheet, 1},
      {DropKind::DocumentInfo, 1}, {DropKind::Bookmark, 1}, {DropKind::Revision, 2},
      {DropKind::Shape, 1}, {DropKind::MetafilePicture, 1}, {DropKind::OleData, 1},
      {DropKind::BadPicture, 2}, {DropKind::DeepNesting, 0},
  };
  for (auto [kind, n] : expected) EXPECT_EQ(r.count(kind), n) << dropKindName(kind).toStdString();
  // One entry per kind, whatever its count: the ten above with a count over zero. The unknown
  // words \ignota and \parolaignota add none.
  EXPECT_EQ(r.dropped.size(), 10);
}

TEST(lmrichtext_RtfReader, BadInput) {
  // Groups nested past the reader's limit still give up their text, and the event is counted once,
  // not once a level.
  const QByteArray deep = "{\\rtf1 " + QByteArray(1000, '{') + "\\b profondo" + QByteArray(1000, '}') + " fine}";
  struct Case {
    QByteArray rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1 testo troncato {\\b grassetto {\\pict\\pngblip 8950", "testo troncato grassetto "},
      {"{\\rtf1 {\\b a}}} b}}", "a b"},
      {deep, "profondo fine"},
      {"{\\rtf1 a\\bin999999 xyz}", "a"},
      {"{\\rtf1 a\\bin-5 b}", "ab"},
      {"{\\rtf1\\fs99999999999999 enorme\\li-99999999999 \\par}", "enorme"},
      {"{\\rtf1 a\\'zzb\\'4}c", "abc"},
      {"{\\rtf1\\uc99999 \\u233 abcdefghijklmn}", "éklmn"},
      {"{\\rtf1 \\u99999999?x}", "\xEF\xBF\xBD" "x"},
      {"{\\rtf1 {\\*\\ignota nascosto}{\\*\\fonttbl x}\\paroladiquarantacaratterimoltolungadavvero visibile}", "visibile"},
      {"{\\rtf1 a\\'18b\\u0?c\\u d}", "abcd"},  // control characters are no text
      {QByteArray("a\0b\x01\tc", 6), "ab\tc"},
      {"{\\rtf1 {\\* a \\b b}c}", " a bc"},  // \\* without a destination word hides nothing
      {"{\\rtf1 \\", ""},
      {"{\\rtf1 \\'", ""},
      {"{\\rtf1 {\\fonttbl{\\f0 senza fine", ""},
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    ReadResult r;
    EXPECT_NO_THROW(r = ReadRtf(c.rtf, &doc));
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.text)) << c.rtf.left(60).constData();
    // The plain-text path must agree with the document path on broken input too.
    EXPECT_EQ(RtfToPlainText(c.rtf), QString::fromUtf8(c.text)) << c.rtf.left(60).constData();
    if (c.rtf == deep) EXPECT_EQ(r.count(DropKind::DeepNesting), 1);
  }
  QTextDocument doc;
  ReadRtf(QByteArray("{\\rtf1\\fs99999999999 x}"), &doc);
  // The size is capped at 3276 half-points, which is 1638 points, instead of overflowing.
  EXPECT_EQ(formatOf(doc, "x").fontPointSize(), 1638);
}

// A small PNG whose header claims 100,000 x 100,000 pixels: dropped before
// anything is decoded, the text around it stays.
TEST(lmrichtext_RtfReader, HugePictureClaims) {
  QByteArray png = rtftest::encoded(rtftest::sampleImage(), "PNG");
  // The CRC-32 that PNG uses, bit by bit. 0 - (c & 1) is all ones when the low bit is set and 0
  // otherwise, so the polynomial is applied only then.
  const auto crc32 = [](const QByteArray& b) {
    quint32 c = 0xFFFFFFFF;
    for (char ch : b) {
      c ^= uchar(ch);
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
  };
  // IHDR: length (4), "IHDR", width (4), height (4) at 16, ..., CRC after its 13 data bytes.
  const auto be32 = [](quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
  };
  png.replace(16, 8, be32(100000) + be32(100000));
  // The CRC covers 4 type bytes and 13 data bytes from offset 12 and is stored at 12 + 17 = 29, so
  // it is computed after the new size is in place. With a stale CRC the picture could be refused
  // as corrupt, and its claimed size would go untested.
  png.replace(29, 4, be32(crc32(png.mid(12, 17))));
  QTextDocument doc;
  const ReadResult r = ReadRtf("{\\rtf1 prima {\\pict\\pngblip " + png.toHex() + "} dopo}", &doc);
  EXPECT_EQ(r.count(DropKind::BadPicture), 1);
  EXPECT_EQ(doc.toPlainText(), "prima  dopo");
}
