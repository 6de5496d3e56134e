// The custom record masks document: names, text encodings, default masks, the
// designer's edits on the document, typical records and the record's R element.
#include "MemDataSet.h"
#include "RecordMasks.h"

#include <gtest/gtest.h>

using namespace chart;

TEST(RecordMasks, FieldNamesAreXmlNamesAndComeBack) {
  const struct {
    const char* label;
    const char* name;
  } cases[] = {{"Zona", "Zona"},
               {"Tipo esame", "Tipo_20esame"},
               {"Età", "Et_C3_A0"},
               {"N_lotto", "N_5Flotto"},
               {"1 dente", "_31_20dente"},
               {"", "_"}};
  // Characters that are not plain letters or digits become an underscore and two hex digits for
  // each UTF-8 byte, so "à" gives _C3_A0. The underscore itself is escaped as _5F, or decoding
  // could not tell it from an escape. A leading digit is escaped too, because an XML name cannot
  // begin with one.
  for (const auto& c : cases) {
    const QString label = QString::fromUtf8(c.label);
    EXPECT_EQ(EncodeFieldName(label), QString::fromLatin1(c.name)) << c.label;
    EXPECT_EQ(DecodeFieldName(EncodeFieldName(label)), label) << c.label;
    QDomDocument doc;
    EXPECT_FALSE(doc.createElement(EncodeFieldName(label)).isNull());
  }
  // A label with blanks and accents keeps its values through a parse of the text.
  QDomDocument doc = DefaultMasks(85, ChartRegisterButtons());
  // A QDomElement is a handle to a node of the document, so the edit through b changes doc itself.
  QDomElement b = MaskButton(doc, 1);
  SetLookupValues(b, QStringLiteral("Tipo esame è"), {QStringLiteral("Opt"), QStringLiteral("Però")});
  QDomDocument back;
  ASSERT_TRUE(ParseMasks(MasksText(doc), back));
  EXPECT_EQ(LookupValues(MaskButton(back, 1), QStringLiteral("Tipo esame è")),
            (QStringList{QStringLiteral("Opt"), QStringLiteral("Però")}));
}

TEST(RecordMasks, TextsAreBase64OfWindows1252WithCrLf) {
  QDomDocument doc = EmptyMasks();
  QDomElement b = AppendNewMask(doc);
  SetMaskFields(b, {QStringLiteral("Città"), QStringLiteral("Op")});
  const QByteArray raw = QByteArray::fromBase64(b.firstChildElement("campi").text().toLatin1());
  // The byte E0 is "à" in Windows-1252; UTF-8 would give two bytes here. Lines are joined with CR
  // LF and none follows the last one.
  EXPECT_EQ(raw, QByteArray("Citt\xE0\r\nOp"));
  EXPECT_EQ(MaskFields(b), (QStringList{QStringLiteral("Città"), QStringLiteral("Op")}));
  // Reading accepts both kinds of line end, and a final one does not add an empty line.
  EXPECT_EQ(SplitLines(QStringLiteral("a\nb\r\nc\r\n")), (QStringList{"a", "b", "c"}));
}

TEST(RecordMasks, DefaultMasksFollowTheDesignedButtons) {
  const QDomDocument doc = DefaultMasks(120, ChartRegisterButtons());
  // The width is the one passed in, not the 85 used when the panel element is missing.
  EXPECT_EQ(PanelWidth(doc), 120);
  EXPECT_EQ(ButtonHeight(doc), 25);
  const QList<QDomElement> masks = MaskButtons(doc);
  ASSERT_EQ(masks.size(), 2);
  EXPECT_EQ(MaskTitle(masks[0]), "Reg Radiazioni");
  EXPECT_EQ(MaskTop(masks[1]), 34);
  EXPECT_EQ(MaskFields(masks[0]).size(), 11);
  EXPECT_EQ(MaskFields(masks[1]),
            (QStringList{"Zona", "Codice", "Lotto", "Partita", "Op", "Note"}));
  for (const QDomElement& m : masks) {
    EXPECT_EQ(m.attribute("Hint"), "");
    // 3 + 32 + 20 = 55 values. The lookup is attached to the field named Zona, so both masks have
    // it.
    EXPECT_EQ(LookupValues(m, "Zona").size(), 55);  // GL AS AI, 32 permanent, 20 deciduous
  }
  EXPECT_EQ(ZonaValues().mid(0, 4), (QStringList{"GL", "AS", "AI", "11"}));
  EXPECT_EQ(ZonaValues().last(), "85");
  // Without designed buttons: a panel and no mask.
  const QDomDocument bare = DefaultMasks(85, {});
  EXPECT_FALSE(HasMasks(bare));
  EXPECT_FALSE(bare.documentElement().firstChildElement("Panel").isNull());
  // Defaults for a missing panel element.
  QDomDocument none = EmptyMasks();
  EXPECT_EQ(PanelWidth(none), 85);
  EXPECT_EQ(ButtonHeight(none), 25);
}

TEST(RecordMasks, NewMoveAndDelete) {
  QDomDocument doc = DefaultMasks(85, ChartRegisterButtons());
  QDomElement added = AppendNewMask(doc);
  // A new mask gets the highest tag plus one and a top 3 below the last mask, here 34 + 3 = 37.
  EXPECT_EQ(MaskTag(added), 3);
  EXPECT_EQ(MaskTop(added), 37);
  EXPECT_EQ(MaskTitle(added), "Nuovo");
  EXPECT_EQ(MaskFields(added), (QStringList{"Zona", "Op", "Note"}));
  EXPECT_EQ(LookupValues(added, "Zona"), ZonaValues());

  // Reads the document again at each call, so it shows the order after the latest edit.
  auto order = [&] {
    QList<int> tags;
    for (const QDomElement& b : MaskButtons(doc)) tags << MaskTag(b);
    return tags;
  };
  EXPECT_FALSE(MoveMask(doc, 1, true));  // the first cannot go up
  EXPECT_FALSE(MoveMask(doc, 3, false));
  ASSERT_TRUE(MoveMask(doc, 3, true));
  EXPECT_EQ(order(), (QList<int>{1, 3, 2}));
  // The moved mask goes just past its neighbour and the neighbour takes the place left free.
  // Moving up, mask 3 gets 34 - 1 = 33 and mask 2 gets the old 37.
  EXPECT_EQ(MaskTop(MaskButton(doc, 3)), 33);
  EXPECT_EQ(MaskTop(MaskButton(doc, 2)), 37);
  ASSERT_TRUE(MoveMask(doc, 1, false));
  EXPECT_EQ(order(), (QList<int>{3, 1, 2}));
  // Moving down works the other way round: mask 1 gets 33 + 1 = 34 and mask 3 takes over the old
  // top of mask 1, which is 3.
  EXPECT_EQ(MaskTop(MaskButton(doc, 1)), 34);
  EXPECT_EQ(MaskTop(MaskButton(doc, 3)), 3);

  EXPECT_TRUE(RemoveMask(doc, 1));
  EXPECT_FALSE(RemoveMask(doc, 1));
  EXPECT_EQ(order(), (QList<int>{3, 2}));
  // Tag 1 is free again but is not reused; the number still follows the highest one left, 3.
  EXPECT_EQ(MaskTag(AppendNewMask(doc)), 4);

  QDomElement b = MaskButton(doc, 2);
  SetMaskTitle(b, QStringLiteral("Lotti"));
  EXPECT_EQ(MaskTitle(b), "Lotti");
  // Changing the title must leave the child elements alone, since they hold the fields and
  // lookups.
  EXPECT_EQ(MaskFields(b).size(), 6);  // children kept
}

TEST(RecordMasks, LookupEmptiedRemovesTheChild) {
  QDomDocument doc = DefaultMasks(85, ChartRegisterButtons());
  QDomElement b = MaskButton(doc, 2);
  SetLookupValues(b, "Lotto", {"A1", "B2"});
  EXPECT_TRUE(HasLookup(b, "Lotto"));
  // An empty list removes the lookup of this field alone; the one for Zona stays.
  SetLookupValues(b, "Lotto", {});
  EXPECT_FALSE(HasLookup(b, "Lotto"));
  EXPECT_TRUE(HasLookup(b, "Zona"));
}

TEST(RecordMasks, TypicalRecords) {
  QDomDocument doc = EmptyMasks();
  QDomElement b = AppendNewMask(doc);  // Zona, Op, Note
  SetMaskFields(b, {"Data", "Zona", "op", "Note"});
  // "Data" and "op" are left out, whatever their case. The keys C0 and C1 of a typical record
  // count the remaining fields, so C0 is Zona and C1 is Note, not the first two fields of the
  // mask. TypicalToRecord has to map them back to positions 1 and 3.
  EXPECT_EQ(TypicalFields(MaskFields(b)), (QStringList{"Zona", "Note"}));
  SetTypicalRecords(b, {{{"N", "Controllo"}, {"C0", "16"}, {"C1", "Tutto bene"}}, {{"N", ""}, {"C0", ""}}});
  // Through the stored text, a note of two lines keeps them.
  QDomElement other = AppendNewMask(doc);
  SetTypicalRecords(other, {{{"N", "Due righe"}, {"C1", "uno\ndue"}}});
  QDomDocument back;
  ASSERT_TRUE(ParseMasks(MasksText(doc), back));
  // back is a separate document, so the mask is looked up again by its tag. value() gives an empty
  // default where nothing is found, so a lost record fails the comparison without a crash.
  EXPECT_EQ(TypicalRecords(MaskButton(back, MaskTag(other))).value(0).value("C1"), "uno\ndue");
  ASSERT_TRUE(HasTypicalRecords(b));
  const QList<TTypicalRecord> recs = TypicalRecords(b);
  ASSERT_EQ(recs.size(), 1);  // a row without values writes nothing
  EXPECT_EQ(recs[0].value("C1"), "Tutto bene");
  // Into a record: matched by label, "Data" and "op" left empty.
  EXPECT_EQ(TypicalToRecord(MaskFields(b), recs[0]), (QStringList{"", "16", "", "Tutto bene"}));
  SetTypicalRecords(b, {});
  EXPECT_FALSE(HasTypicalRecords(b));
}

TEST(RecordMasks, RecordElement) {
  // Just the filled fields become attributes, named by position. The number of fields is therefore
  // not in the text, and RecordValues needs it as an argument to restore the empty ones.
  QStringList values(11);
  values[0] = "16";
  values[5] = "70";
  const QString xml = RecordXml(values);
  EXPECT_EQ(xml, R"(<R C0="16" C5="70"/>)");
  EXPECT_EQ(RecordValues(xml, 11), values);
  EXPECT_EQ(RecordXml(QStringList(6)), QString());  // every field empty: NULL
  // Quotes, markup and the lines of a note come back as typed.
  const QStringList odd{"a \"b\" <c> & è", "riga 1\r\nriga 2\tfine"};
  // An XML parser turns raw line breaks and tabs inside an attribute into blanks, so they must be
  // written as character references to come back.
  EXPECT_EQ(RecordValues(RecordXml(odd), 2), odd);
  EXPECT_EQ(RecordValues("non xml <", 3), QStringList(3));  // damaged: empty fields
  EXPECT_EQ(RecordValues(QString(), 2), QStringList(2));
}

TEST(RecordMasks, MaskRowWrittenWhenMissingOrUnusable) {
  ds::MemDataSet imp;
  imp.addField("ID", ds::FieldType::Integer);
  imp.addField("PROGRESSIVO", ds::FieldType::Integer);
  imp.addField("TIPO1", ds::FieldType::String, 30);
  imp.addField("TIPO2", ds::FieldType::String, 30);
  imp.addField("STRUCT_2", ds::FieldType::Blob);
  bool written = false;
  // The dataset has columns but no row and has not been opened; loading has to cope with both and
  // create the row.
  QDomDocument doc = LoadMaskDocument(imp, 90, ChartRegisterButtons(), &written);
  EXPECT_TRUE(written);
  EXPECT_EQ(MaskButtons(doc).size(), 2);
  // Loading leaves the dataset closed, so it is opened again before each direct access to it.
  imp.open();
  ASSERT_EQ(imp.recordCount(), 1);
  EXPECT_EQ(imp.fieldByName("ID").asInteger(), 20);
  EXPECT_EQ(imp.fieldByName("TIPO2").asString(), "OdToolButton");
  // Damaged texts: not XML, XML without buttons.
  for (const char* stored : {"<Macchinari><Panel", "<Macchinari><Panel W=\"99\"/></Macchinari>", ""}) {
    imp.open();
    StoreMaskDocument(imp, QString::fromLatin1(stored));
    doc = LoadMaskDocument(imp, 90, ChartRegisterButtons(), &written);
    EXPECT_TRUE(written) << stored;
    EXPECT_EQ(MaskButtons(doc).size(), 2) << stored;
  }
  // A usable document is kept as it is.
  QDomDocument mine = EmptyMasks();
  AppendNewMask(mine);
  imp.open();
  StoreMaskDocument(imp, MasksText(mine));
  doc = LoadMaskDocument(imp, 90, ChartRegisterButtons(), &written);
  // written was true after the loop, so the call must set it to false itself and not just leave it
  // alone.
  EXPECT_FALSE(written);
  EXPECT_EQ(MaskTitle(MaskButtons(doc).value(0)), "Nuovo");
  EXPECT_FALSE(imp.active());
}
