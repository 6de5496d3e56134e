// Rules of the aesthetic chart that need no window: the chart record, the labels'
// markup and the summary, the tab order and the layout kept in Setup.ini.
#include <gtest/gtest.h>

#include <QXmlStreamWriter>

#include "EsteticaLayoutRules.h"
#include "EsteticaMarkup.h"
#include "EsteticaRecord.h"
#include "IniFile.h"
#include "TestSupport.h"

using namespace estetica;

// Compares each rule's result with plain values. The record tests fill a TEsteticaRecord, pass it
// through WriteEsteticaRecord and ParseEsteticaRecord, or check the text against hand-written XML
// and a QXmlStreamWriter. The markup tests go from typed fields through BuildSummary to tagged
// text, and from tagged text through RichText to HTML. The layout tests feed in screen sizes,
// corner points and layout codes; the last one runs its saves and loads on a single IniFile, so
// each step depends on the ones before it.
TEST(EsteticaRecord, WrittenRecordReadsBackWithEveryPart) {
  TEsteticaRecord rec;
  rec.op = {{"01/02/2025 10:00:00", "DR"}, {"03/02/2025 11:00:00", "AB"}};
  rec.pesi = {{"01/02/2025", "70,5"}};
  // A row is a list of name and value pairs rather than a fixed struct: each pair's first text
  // becomes an element name inside the row.
  rec.pliche = {{{"d", "01/02/2025"}, {"p0", "70"}, {"p1", "12"}}};
  // The values cover markup characters and quotes, a line break inside a memo, and a field that
  // also carries a document id.
  rec.campi = {{"LabeledEdit1", "polline <& \"acari\">"}, {"Memo1", "riga 1\nriga 2"}, {"EditFCute", "esito.pdf"}};
  // The key must be the name of a field in campi, because the id is written on that field's
  // element.
  rec.documenti = {{"EditFCute", 57}};
  rec.hasRecordClinico = true;
  const TEsteticaRecord back = ParseEsteticaRecord(WriteEsteticaRecord(rec));
  EXPECT_TRUE(back.complete()) << back.error.toStdString();
  EXPECT_EQ(back.op, rec.op);
  EXPECT_EQ(back.pesi, rec.pesi);
  EXPECT_EQ(back.pliche, rec.pliche);
  EXPECT_EQ(back.campi, rec.campi);
  EXPECT_EQ(back.documenti, rec.documenti);
  // The document's id is an attribute: the field's text stays what older readers take.
  EXPECT_TRUE(WriteEsteticaRecord(rec).contains("<EditFCute IDDOC=\"57\">esito.pdf</EditFCute>"));
  EXPECT_TRUE(ParseEsteticaRecord("<CartelleEstetica><RecordClinico><EditFCute>a.pdf</EditFCute></RecordClinico>"
                                  "</CartelleEstetica>")
                  .documenti.isEmpty());
}

// The record's text is what an XML stream writer makes of it, byte for byte: every
// ASCII character, entities, characters XML cannot carry, empty values and a document
// id, in each part of the record; and a record with no parts.
TEST(EsteticaRecord, WrittenAsAStreamWriterWritesIt) {
  QString ascii;
  // Starts at 0, so NUL and the other control characters are in the text; appending them one by
  // one avoids a C string, which would end at the NUL.
  for (char16_t c = 0; c < 0x80; ++c) ascii += QChar(c);
  const QStringList texts{ascii,
                          "",
                          "a<b>&\"c'd",
                          QString::fromUtf16(u"\U0001F600 \u00E8 \u2028 \uFFFD \uFFFE \uFFFF"),
                          QString(QChar(0xD800)) + "x",
                          "riga\r\nriga\rriga"};
  estetica::TEsteticaRecord full;
  full.hasRecordClinico = true;
  for (int i = 0; i < texts.size(); ++i) {
    const QString& t = texts[i];
    full.op.append(estetica::TextPair(t, t));
    full.pesi.append(estetica::TextPair(t, t));
    full.pliche.append(QList<estetica::TextPair>{estetica::TextPair("d", t), estetica::TextPair("p0", t)});
    full.campi.append(estetica::TextPair(QString("Memo%1").arg(i), t));
  }
  // Memo0 holds the ASCII text and Memo1 the empty one, so the id is checked on a field with
  // content and on one without.
  full.documenti.insert("Memo0", 7);
  full.documenti.insert("Memo1", 8);
  estetica::TEsteticaRecord bare;
  bare.hasRecordClinico = true;
  for (const estetica::TEsteticaRecord& rec : {full, bare}) {
    QString expected;
    QXmlStreamWriter w(&expected);
    w.writeStartDocument();
    w.writeStartElement("CartelleEstetica");
    // A list of pairs: the outer element, an element per pair holding its two texts.
    auto pairs = [&w](const char* outer, const char* inner, const char* first, const char* second,
                      const QList<estetica::TextPair>& list) {
      w.writeStartElement(outer);
      for (const auto& [a, b] : list) {
        w.writeStartElement(inner);
        w.writeTextElement(first, a);
        w.writeTextElement(second, b);
        w.writeEndElement();
      }
      w.writeEndElement();
    };
    // No test for emptiness here, unlike the weights and the pliche below: the bare record still
    // expects its op element.
    pairs("op", "record", "d", "dr", rec.op);
    if (!rec.pesi.isEmpty()) pairs("rilevazionipesi", "rilevazionipeso", "datapeso", "strpeso", rec.pesi);
    if (!rec.pliche.isEmpty()) {
      w.writeStartElement("pliche");
      for (const auto& row : rec.pliche) {
        w.writeStartElement("plica");
        for (const auto& [c, v] : row) w.writeTextElement(c, v);
        w.writeEndElement();
      }
      w.writeEndElement();
    }
    w.writeStartElement("RecordClinico");
    for (const auto& [name, value] : rec.campi) {
      w.writeStartElement(name);
      // A name that is not in documenti gives 0 and so no attribute, as for Memo2 to Memo5. The
      // attribute must come before the characters, while the start tag is still open.
      if (rec.documenti.value(name) > 0) w.writeAttribute("IDDOC", QString::number(rec.documenti.value(name)));
      w.writeCharacters(value);
      w.writeEndElement();
    }
    // Also closes RecordClinico and the root, which are still open here.
    w.writeEndDocument();
    EXPECT_EQ(estetica::WriteEsteticaRecord(rec), expected);
  }
}

TEST(EsteticaRecord, EmptyPartsAreLeftOutButLogAndFieldsAlwaysWritten) {
  TEsteticaRecord rec;
  rec.hasRecordClinico = true;
  const QString xml = WriteEsteticaRecord(rec);
  // Both spellings of an empty element are accepted, since they mean the same in XML.
  EXPECT_TRUE(xml.contains("<op/>") || xml.contains("<op></op>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("RecordClinico"));
  EXPECT_FALSE(xml.contains("rilevazionipesi"));
  EXPECT_FALSE(xml.contains("pliche"));
}

TEST(EsteticaRecord, DamagedRecordsKeepWhatCameBeforeTheFault) {
  struct Case {
    const char* name;
    QString text;
    int ops;
    int fields;
  };
  // In the first case LabeledEdit1 is closed before the cut and counts, while Memo1 breaks off
  // after "ab" and does not: 1 field. The second is well-formed XML, yet not complete without
  // RecordClinico. Under another root nothing is taken, even though a Memo1 is there.
  const QList<Case> cases{
      {"cut in the fields",
       "<CartelleEstetica><op><record><d>1</d><dr>DR</dr></record></op><RecordClinico><LabeledEdit1>x</LabeledEdit1><Memo1>ab",
       1, 1},
      {"no RecordClinico", "<CartelleEstetica><op><record><d>1</d><dr>DR</dr></record></op></CartelleEstetica>", 1, 0},
      {"another root", "<Altro><RecordClinico><Memo1>x</Memo1></RecordClinico></Altro>", 0, 0},
      {"not XML", "testo libero", 0, 0},
  };
  for (const Case& c : cases) {
    const TEsteticaRecord r = ParseEsteticaRecord(c.text);
    EXPECT_FALSE(r.complete()) << c.name;
    EXPECT_EQ(r.op.size(), c.ops) << c.name;
    EXPECT_EQ(r.campi.size(), c.fields) << c.name;
  }
}

TEST(EsteticaRecord, OnlyTheFirstElementOfEachNameCounts) {
  // The parts also come in an unusual order, RecordClinico before op and dr before d, and the log
  // pair must still read as date, then operator.
  const TEsteticaRecord r = ParseEsteticaRecord(
      "<CartelleEstetica><RecordClinico><Memo1>primo</Memo1></RecordClinico>"
      "<RecordClinico><Memo1>secondo</Memo1></RecordClinico><op><record><dr>DR</dr><d>1</d></record></op>"
      "<op><record><d>2</d><dr>XX</dr></record></op></CartelleEstetica>");
  ASSERT_TRUE(r.complete());
  EXPECT_EQ(r.campi, (QList<TextPair>{{"Memo1", "primo"}}));
  EXPECT_EQ(r.op, (QList<TextPair>{{"1", "DR"}}));
}

TEST(EsteticaRecord, LogLinesAndNumbers) {
  // newest first in the window, oldest first in the record; the operator is after the first "=".
  EXPECT_EQ(SplitLines({"2=B", "1=A=x"}, true), (QList<TextPair>{{"1", "A=x"}, {"2", "B"}}));
  // Only the first point becomes a comma: "1.2.3" gives "1,2.3".
  const QList<QPair<QString, QString>> numbers{{"70.5", "70,5"}, {"1.2.3", "1,2.3"}, {"70", "70"}, {"", ""}};
  for (const auto& [in, out] : numbers) EXPECT_EQ(PuntoInVirgola(in), out) << in.toStdString();
  EXPECT_EQ(QString(PrescrSectionOf(0).memo), "Memo11");
  EXPECT_EQ(QString(PrescrSectionOf(4).caption), "FARMACOLOGICHE");
  EXPECT_EQ(QString(PrescrSectionOf(9).memo), "Memo18");
  // A negative index must still give a section, the same one as 9.
  EXPECT_EQ(QString(PrescrSectionOf(-1).memo), "Memo18");
}

TEST(EsteticaMarkup, TagsBecomeRichTextAndTypedTextStaysText) {
  // Only the typed part goes through Escaped; the tags around it stay live for RichText to turn
  // into HTML. The "<" before " 4" starts no tag, so it must come out as text.
  const QString html = RichText("<IND x=\"10\">Allergie: " + Escaped("<b>polline</b> & co") + "<br>"
                                "<b><FONT size=\"10\">Viso</FONT></b><br><A href=\"x:1\">apri</A> 3 < 4");
  EXPECT_TRUE(html.contains("margin-left:10px")) << html.toStdString();
  EXPECT_TRUE(html.contains("&lt;b&gt;polline&lt;/b&gt; &amp; co")) << html.toStdString();
  EXPECT_TRUE(html.contains("<span style=\"font-size:10pt\">Viso</span>"));
  EXPECT_TRUE(html.contains("<a href=\"x:1\">apri</a>"));
  EXPECT_TRUE(html.contains("3 &lt; 4"));
  EXPECT_FALSE(html.contains("<IND"));
}

TEST(EsteticaMarkup, SummaryTakesFilledFieldsByKindAndSplitsPrescriptions) {
  using K = FieldKind;
  // Each entry tries one rule: the empty Fumo is skipped, the empty Pdf is listed because it is a
  // PlainEdit with a label, and the PlainEdit without a label is skipped despite its text. A check
  // box counts by its flag, not its text. Gambe has nothing filled in, so not even its title
  // appears.
  QList<TSummaryPanel> panels{
      {"Anamnesi",
       {{K::LabeledEdit, "Allergie", "polline", false},
        {K::LabeledEdit, "Fumo", "", false},
        {K::Memo, "Note", "a\nb", false},
        {K::PlainEdit, "Pdf", "", false},
        {K::PlainEdit, QString(), "senza etichetta", false},
        {K::CheckBox, "Sportivo", "", true},
        {K::Combo, "Biotipo", "Secca", false}}},
      {"Gambe", {{K::LabeledEdit, "Windsor", "", false}}},
      {"Prescrizioni", {{K::Memo, "COSMETICHE", "01/01/2025 - Crema", false}}},
  };
  const TSummary s = BuildSummary(panels);
  const QString expected =
      "<b><FONT size=\"10\">Anamnesi</FONT></b><br>"
      "<IND x=\"10\">Allergie: polline<br>"
      "<IND x=\"10\">Note:<br><IND x=\"20\">a<br><IND x=\"20\">b<br>"
      "<IND x=\"10\">Pdf: <br>"
      "<IND x=\"10\">Sportivo: Vero<br>"
      "<IND x=\"10\">Biotipo: Secca<br>";
  EXPECT_EQ(s.sezione, expected);
  EXPECT_EQ(s.prescrizioni, "<b><FONT size=\"10\">Prescrizioni</FONT></b><br>"
                            "<IND x=\"10\">COSMETICHE:<br><IND x=\"20\">01/01/2025 - Crema<br>");
}

TEST(EsteticaLayoutRules, SizesFromTheScreen) {
  // The limits belong to the smaller size: 1000 still gives 140 and 1001 gives 210; likewise 600
  // and 601 for the heights.
  const QList<QPair<int, int>> widths{{800, 140}, {1000, 140}, {1001, 210}, {1920, 210}};
  for (const auto& [screen, tab] : widths) EXPECT_EQ(TabColumnWidth(screen), tab) << screen;
  const QList<QPair<int, int>> heights{{480, 30}, {600, 30}, {601, 37}};
  for (const auto& [screen, tab] : heights) EXPECT_EQ(TabHeight(screen), tab) << screen;
}

TEST(EsteticaLayoutRules, TabOrderTopToBottomThenLeftToRight) {
  // child order: low right, top right, top left, same place as top left, middle far left
  const QList<QPoint> corners{{300, 100}, {200, 10}, {10, 10}, {10, 10}, {0, 50}};
  // The result lists child indexes in visiting order. At y 10 come 2 and 3, which share a corner
  // and keep their child order, then 1 at x 200; next 4 at y 50 and last 0 at y 100.
  EXPECT_EQ(OrdinaTabOrder(corners), (QList<int>{2, 3, 1, 4, 0}));
}

TEST(EsteticaLayoutRules, SetupIniFollowsTheLastCode) {
  lmtest::TempDir tmp;
  settings::IniFile ini(tmp.file("Setup.ini"));
  TEsteticaLayout l;
  l.DBRichEdit1 = 300;
  l.cxDBImage1Left = 5;
  l.cxDBImage1Width = 120;
  l.PanelDatiPaz = 200;
  l.AdvOfficePagerHeight = 180;
  for (int i = 0; i < 12; ++i) l.captions << QString("Pagina %1").arg(i);
  // Two saves before the first load: the panel sizes must still be there after the names are
  // stored.
  SalvaLayout(ini, LayoutPanels, l);
  SalvaLayout(ini, LayoutNames, l);
  TEsteticaLayout defaults;
  // "x" differs from the stored names, so a caption read back shows whether it came from the file
  // or from the defaults.
  defaults.captions = QStringList(12, "x");
  TEsteticaLayout read = CaricaLayout(ini, defaults);
  EXPECT_EQ(read.DBRichEdit1, 300);
  EXPECT_EQ(read.PanelDatiPaz, 200);
  EXPECT_EQ(read.AdvOfficePagerHeight, 180);
  EXPECT_EQ(read.captions[2], "Pagina 2");
  // The code decides, not the values passed: l still holds 300, yet DBRichEdit1 then reads 0, and
  // the names stay.
  SalvaLayout(ini, LayoutResetPanels, l);
  SalvaLayout(ini, LayoutNone, l);  // nothing to store
  read = CaricaLayout(ini, defaults);
  EXPECT_EQ(read.DBRichEdit1, 0);
  EXPECT_EQ(read.captions[2], "Pagina 2");
  SalvaLayout(ini, LayoutResetNames, l);
  read = CaricaLayout(ini, defaults);
  EXPECT_EQ(read.AdvOfficePagerHeight, 0);
  EXPECT_EQ(read.captions[2], "x");
  // After the page-names dialog: OK stores names, a reset asks its removal, cancel keeps the code.
  EXPECT_EQ(LayoutCodeAfterNames(true, 0, LayoutPanels), LayoutNames);
  // The second argument is the reset asked for, 1 for the names and 2 for the panels; on OK it
  // takes precedence over storing the names.
  EXPECT_EQ(LayoutCodeAfterNames(true, 1, LayoutNone), LayoutResetNames);
  EXPECT_EQ(LayoutCodeAfterNames(true, 2, LayoutNone), LayoutResetPanels);
  // A reset chosen before cancelling is dropped: the 2 has no effect.
  EXPECT_EQ(LayoutCodeAfterNames(false, 2, LayoutPanels), LayoutPanels);
}
