// The writer: what it writes, what the reader makes of it again, and what an
// independent reader (Debian's unrtf) finds in it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include "Cp1252.h"
#include "RichText.h"
#include "RtfTestUtil.h"
#include "TestSupport.h"

using namespace richtext;
using rtftest::describe;
using rtftest::formatOf;

namespace {

// Builds the RTF that the round trip and the unrtf test both start from. The PNG carries a display
// size (600 by 450 twips) and the JPEG none, so one size has to be kept and the other worked out.
// The round trip finds the table by searching for "Data", so that word must not turn up earlier.
QByteArray sourceRtf() {
  const QImage img = rtftest::sampleImage();
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Tahoma;}{\\f1\\fswiss\\fcharset0 Arial;}"
         "{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
         "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red255\\green255\\blue0;}\r\n"
         "\\pard\\sa120\\f0\\fs20 Gentile {\\b [\"Cognome\"]}, oggi [DATE] \\i corsivo\\i0  \\ul sottolineato\\ulnone "
         " \\strike barrato\\strike0\\par\r\n"
         "\\pard\\par\r\n"
         "\\pard\\qc\\f1\\fs32\\cf1 Titolo rosso\\cf0\\par\r\n"
         "\\pard\\qr\\f0\\fs20 {\\highlight3 evidenziato} {\\protect\\cf2 testo protetto}\\par\r\n"
         "\\pard\\qj\\li360\\ri720\\fi360\\sb240 Giustificato perch\\'e9 pi\\'f9 \\u937? \\u-10179?\\u-8704? a\\~b"
         "\\line riga\\tab tab \\{graffe\\} \\\\\\par\r\n"
         "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li720 uno\\par\r\n"
         "{\\pntext\\f2\\'B7\\tab}due\\par\r\n"
         "\\pard{\\pntext\\f0 a)\\tab}{\\*\\pn\\pnlvlbody\\pnlcltr{\\pntxta)}}\\fi-360\\li1440 sotto\\par\r\n"
         "\\pard{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}\\fi-360\\li720 "
         "primo\\par\r\n"
         "{\\pntext\\f0 2.\\tab}secondo\\par\r\n"
         "\\pard Vedi {\\field{\\*\\fldinst{HYPERLINK \"https://www.esempio.it/?a=1&b=2\"}}{\\fldrslt{\\ul\\cf2 il "
         "sito}}} oppure {\\field{\\*\\fldinst HYPERLINK \\\\l \"sez\"}{\\fldrslt qui}}\\par\r\n"
         "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx2880\\clbrdrt\\brdrs\\cellx7200\r\n"
         "\\pard\\intbl\\b Data\\b0\\cell Descrizione\\cell\\row\r\n"
         "\\trowd\\trgaph108\\clbrdrt\\brdrs\\cellx2880\\clbrdrt\\brdrs\\cellx7200\r\n"
         "\\pard\\intbl 01/02/2024\\cell Visita\\par {\\i controllo}\\cell\\row\r\n"
         "\\pard Foto: {\\pict\\pngblip\\picwgoal600\\pichgoal450 " +
         rtftest::encoded(img, "PNG").toHex() + "} e {\\pict\\jpegblip " + rtftest::encoded(img, "JPEG").toHex() +
         "}\\par\r\n\\pard\\par\r\n}";
}

// A document as the letter editor makes one: formats set through Qt, a
// picture known only as a resource of the document, a table from HTML.
void editorDocument(QTextDocument& doc) {
  doc.setHtml("<p>Intestazione</p><table border=\"1\" width=\"100%\"><tr><td>uno</td><td>due</td></tr></table>");
  QTextCursor c(&doc);
  c.movePosition(QTextCursor::End);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontPointSize(14);
  bold.setForeground(QColor(0, 128, 0));
  c.insertBlock();
  c.insertText("Diagnosi ", bold);
  // The empty format ends the bold green one: insertText without a format would carry on with the
  // cursor's current format.
  c.insertText("carie 1.6 ", QTextCharFormat());
  // The picture has 10 by 8 pixels but is shown at 20 by 16, so a mix-up of pixel size and display
  // size shows in the test.
  doc.addResource(QTextDocument::ImageResource, QUrl("mem:foto"), rtftest::sampleImage(10, 8));
  QTextImageFormat pic;
  pic.setName("mem:foto");
  pic.setWidth(20);
  pic.setHeight(16);
  c.insertImage(pic);
  c.insertBlock();
  QTextListFormat lf;
  lf.setStyle(QTextListFormat::ListUpperRoman);
  // insertList opens a block of its own as the first item, and the plain insertBlock after it
  // copies that block's format, so the second paragraph stays in the same list and counts as II.
  c.insertList(lf);
  c.insertText("prima voce");
  c.insertBlock();
  c.insertText("seconda voce");
}

// Splitting on runs of white space makes the comparison independent of line breaks and repeated
// blanks.
QStringList words(const QString& s) { return s.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts); }

// The words a reader without Unicode and without lists should find: the
// characters Windows-1252 lacks read as their '?' fallback, a hyperlink as
// its address in quotes (what unrtf prints for a HYPERLINK field), and no
// non-breaking space (unrtf's text output leaves it out).
QStringList expectedWords(const QTextDocument& doc) {
  QString t;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    QString href;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (f.isAnchor()) {
        // A link whose formatting changes inside it has several fragments; its address is added
        // once for the run. Plain text or a new block resets href, so a later link to the same
        // target is added again.
        if (f.anchorHref() != href) t += " \"" + f.anchorHref() + "\" ";
        href = f.anchorHref();
        continue;
      }
      href.clear();
      for (QChar c : it.fragment().text()) {
        if (c == QChar::ObjectReplacementCharacter || c == QChar::Nbsp) continue;
        if (c == QChar::LineSeparator) c = '\n';
        t += settings::toWindows1252(QString(c)) == "?" && c != '?' ? QChar('?') : c;
      }
    }
    t += '\n';
  }
  return words(t);
}

QString unrtfText(const QByteArray& rtf) {
  lmtest::TempDir dir;
  QFile f(dir.file("doc.rtf"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(rtf);
  f.close();
  QProcess p;
  p.start("unrtf", {"--text", f.fileName()});
  EXPECT_TRUE(p.waitForFinished(30000)) << "unrtf non eseguito (scripts/setup lo installa)";
  QStringList lines = settings::decodeText(p.readAllStandardOutput()).split('\n');
  lines.removeIf([](const QString& l) { return l.startsWith("###") || l.startsWith("-----"); });
  return lines.join('\n');
}

}  // namespace

TEST(lmrichtext_RtfWriter, Characters) {
  QTextDocument doc;
  doc.setPlainText(QString::fromUtf8("àè € Ω \xF0\x9F\x98\x80 {x}\\ [DATE] [\"Cognome\"]\tfine") + QChar(0xA0) +
                   "b");
  const QByteArray rtf = WriteRtf(&doc);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
  for (const char* part : {"\\'e0\\'e8 \\'80 \\u937? \\u-10179?\\u-8704? \\{x\\}\\\\ [DATE] [\"Cognome\"]\\tab fine\\~b"})
    EXPECT_TRUE(rtf.contains(part)) << part << "\n" << rtf.constData();
  // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
  // the test.
  EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char c) { return uchar(c) < 0x80; }));
  QTextDocument back;
  ReadRtf(rtf, &back);
  // Raw text keeps the non-breaking space, which toPlainText would turn into an ordinary one and
  // so hide its loss.
  EXPECT_EQ(back.toRawText(), doc.toRawText());
  // back still holds the text read above, so this also checks that reading an empty document
  // clears it.
  QTextDocument empty;
  ReadRtf(WriteRtf(&empty), &back);
  EXPECT_EQ(back.blockCount(), 1);
  EXPECT_TRUE(back.isEmpty());
}

TEST(lmrichtext_RtfWriter, RoundTripKeepsTextAndProperties) {
  // d1 is read from the hand-written source and d2 from the writer's first output. Only the two
  // outputs are compared byte by byte, as the source need not be spelt the writer's way.
  QTextDocument d1, d2, d3;
  ReadRtf(sourceRtf(), &d1);
  const QByteArray rtf1 = WriteRtf(&d1);
  ReadRtf(rtf1, &d2);
  EXPECT_EQ(describe(d2).toStdString(), describe(d1).toStdString());
  // After one pass the writer gives back what it was given.
  const QByteArray rtf2 = WriteRtf(&d2);
  EXPECT_EQ(rtf2, rtf1);

  // Pictures keep their bytes: no re-encoding.
  const QImage img = rtftest::sampleImage();
  // The hex data is broken into lines, so the newlines are removed from a copy before looking for
  // the whole picture.
  const QByteArray flat = QByteArray(rtf1).replace('\n', "");
  EXPECT_TRUE(flat.contains("\\pngblip\\picw6\\pich4\\picwgoal600\\pichgoal450" +
                            rtftest::encoded(img, "PNG").toHex()));
  // The source gives the JPEG no display size; its 6 by 4 pixels become 90 by 60 twips, at 15
  // twips a pixel.
  EXPECT_TRUE(flat.contains("\\jpegblip\\picw6\\pich4\\picwgoal90\\pichgoal60" +
                            rtftest::encoded(img, "JPEG").toHex()));
  // Table cell widths come back.
  QTextTable* t1 = QTextCursor(d1.find("Data")).currentTable();
  QTextTable* t2 = QTextCursor(d2.find("Data")).currentTable();
  // A failed find gives a null cursor and so no table; stopping here keeps the lines below from
  // using a null pointer.
  ASSERT_TRUE(t1 && t2);
  EXPECT_EQ(t2->format().columnWidthConstraints(), t1->format().columnWidthConstraints());
  EXPECT_EQ(t2->format().border(), 1);
}

TEST(lmrichtext_RtfWriter, PicturesOfOtherFormsBecomePng) {
  const QImage img = rtftest::sampleImage();
  QTextDocument doc;
  ReadRtf("{\\rtf1 {\\pict\\dibitmap " + rtftest::dib(img).toHex() + " }}", &doc);
  const QByteArray rtf = WriteRtf(&doc);
  EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw6\\pich4\\picwgoal90\\pichgoal60\n"));
  QTextDocument back;
  ReadRtf(rtf, &back);
  const QTextImageFormat f = back.begin().begin().fragment().charFormat().toImageFormat();
  EXPECT_EQ(PictureKind(f.intProperty(PictureData)), PictureKind::Png);
  const QImage shown = back.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixel(5, 3), img.pixel(5, 3));
}

TEST(lmrichtext_RtfWriter, EditorDocument) {
  QTextDocument doc;
  editorDocument(doc);
  QTextDocument back;
  const QByteArray rtf = WriteRtf(&doc);
  ReadRtf(rtf, &back);
  EXPECT_EQ(back.toPlainText(), doc.toPlainText());
  const QTextCharFormat b = formatOf(back, "Diagnosi");
  EXPECT_EQ(b.fontWeight(), QFont::Bold);
  EXPECT_EQ(b.fontPointSize(), 14);
  EXPECT_EQ(b.foreground().color(), QColor(0, 128, 0));
  EXPECT_NE(formatOf(back, "carie").fontWeight(), QFont::Bold);
  QTextTable* t = QTextCursor(back.find("uno")).currentTable();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->cellAt(0, 1).firstCursorPosition().block().text(), "due");
  const QTextBlock item = back.find("seconda voce").block();
  ASSERT_TRUE(item.textList());
  EXPECT_EQ(item.textList()->format().style(), QTextListFormat::ListUpperRoman);
  // The number II. shows that both items came back in one list; a list for each item would start
  // again at I.
  EXPECT_EQ(item.textList()->itemText(item), "II.");
  const QTextCursor pic = back.find(QString(QChar::ObjectReplacementCharacter));
  ASSERT_FALSE(pic.isNull());
  const QTextImageFormat f = pic.charFormat().toImageFormat();
  EXPECT_EQ(f.width(), 20);
  EXPECT_EQ(f.height(), 16);
  // The stored picture keeps its 10 by 8 pixels; only the format above carries the display size.
  EXPECT_EQ(back.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>().size(), QSize(10, 8));
}

TEST(lmrichtext_RtfWriter, UnrtfReadsWhatWeWrite) {
  ASSERT_FALSE(QStandardPaths::findExecutable("unrtf").isEmpty()) << "unrtf manca: scripts/setup lo installa";
  QTextDocument source, editor, plain;
  ReadRtf(sourceRtf(), &source);
  editorDocument(editor);
  plain.setPlainText(QString::fromUtf8("Nota del 01/02/2024: controllo però.\nSeconda riga [DATE]"));
  for (QTextDocument* doc : {&source, &editor, &plain}) {
    const QStringList got = words(unrtfText(WriteRtf(doc)));
    const QStringList want = expectedWords(*doc);
    // Every word, in order; unrtf adds the list markers of \pntext.
    qsizetype at = 0;
    // at only moves forward and steps past each match, so order counts and a repeated word needs a
    // second occurrence. With "I. prima voce II. seconda voce" the search for "prima" skips "I."
    // and the one for "seconda" skips "II.".
    for (const QString& w : want) {
      while (at < got.size() && got[at] != w) ++at;
      ASSERT_LT(at, got.size()) << "manca \"" << w.toStdString() << "\" in:\n" << got.join(' ').toStdString();
      ++at;
    }
  }
}
