// The questionnaire structure text, the statements built from it and the alert lines.
#include <gtest/gtest.h>

#include <QDate>

#include "patient/AnamnesisStructure.h"
#include "LmError.h"

namespace {

// Fills the leading places that the code treats as the table's own columns. They are recognised by
// position, not by name, so invented names will do.
FieldRecordArray baseFields() {
  FieldRecordArray f;
  for (int i = 0; i < anamnesis::BaseColumns; ++i) f.append({QStringLiteral("BASE%1").arg(i), 2, 0});
  return f;
}

// Adds the root element alone, so that a test can pass a damaged body.
QString structureText(const QString& fieldsBody) { return "<field_info>" + fieldsBody + "</field_info>"; }

}  // namespace

// A round trip through the text. numero counts the base columns too: 45 plus A and B makes 47,
// which puts B at index 46.
TEST(AnamnesisStructure, SaveAndLoadKeepFieldsAlertsAndSound) {
  FieldRecordArray fields = baseFields();
  fields.append({"A", 2, 1});
  fields.append({"B", 1, 31});
  // NOTE is not among the fields, yet its alert is saved and read back: alerts are not matched
  // against the field list.
  const FieldBreakPointArray bps{{"A", 2, "Allergia"}, {"NOTE", 16, "NOTE"}};
  const QString xml = anamnesis::SaveStructure(fields, bps, "/suoni/campana.wav");
  const AnamnesisStructure s = anamnesis::LoadStructure(xml);
  ASSERT_TRUE(s.present);
  EXPECT_EQ(s.numero, 47);
  ASSERT_EQ(s.fields.size(), 47);
  EXPECT_EQ(s.fields[46].FieldName, "B");
  EXPECT_EQ(s.fields[46].FieldSize, 31);
  ASSERT_EQ(s.breakPoints.size(), 2);
  EXPECT_EQ(s.breakPoints[0].ComponentName, "Allergia");
  EXPECT_EQ(s.breakPoints[1].FieldType, 16);
  EXPECT_EQ(s.wave, "/suoni/campana.wav");

  // The default sound is not written; only base fields and no alert: NULL.
  EXPECT_FALSE(anamnesis::SaveStructure(fields, bps, "ding.wav").contains("wave"));
  // A sound of its own does not make a structure worth saving, whereas a single alert does, as the
  // next check shows.
  EXPECT_TRUE(anamnesis::SaveStructure(baseFields(), {}, "x.wav").isEmpty());
  EXPECT_FALSE(anamnesis::SaveStructure(baseFields(), {{"A", 1, "A"}}, "ding.wav").isEmpty());
}

// Two outcomes are kept apart: a text with no fields element counts as absent, while a fields
// element with a bad number throws. A missing attribute is as bad as a wrong one: fields without
// numero, a field without Size, a breakpoint without Type.
TEST(AnamnesisStructure, DamagedTexts) {
  // Nothing to do: no text, no root, no fields element.
  for (const QString& t : {QString(), QString("<<<"), structureText("<altro/>")})
    EXPECT_FALSE(anamnesis::LoadStructure(t).present) << t.toStdString();
  // Numbers that are not: the element is named.
  for (const QString& t : {structureText("<fields numero=\"x\"/>"), structureText("<fields/>"),
                           structureText("<fields numero=\"1\"><field Name=\"A\" Type=\"uno\" Size=\"0\"/></fields>"),
                           structureText("<fields numero=\"1\"><field Name=\"A\" Type=\"1\"/></fields>"),
                           structureText("<fields numero=\"0\"><breakpoint Name=\"A\" Component=\"A\"/></fields>")})
    EXPECT_THROW(anamnesis::LoadStructure(t), lm::Error) << t.toStdString();
  // Readers do not look at the root's name.
  EXPECT_TRUE(anamnesis::LoadStructure("<x><fields numero=\"0\"/></x>").present);
}

// The second argument lists the columns the table already has; what is left past the base becomes
// one ADD each, with a comma before every one but the first. A text field's Size is one more than
// its length, so 31 gives VARCHAR(30). The other types ignore Size.
TEST(AnamnesisStructure, AlterStatementAddsOnlyMissingFieldsPastTheBase) {
  FieldRecordArray fields = baseFields();
  // Index 3 lies below BaseColumns, so the name is skipped although no existing column matches it.
  fields[3].FieldName = "MANCANTE";  // a missing base column is never added
  fields.append({"A", 2, 1});
  fields.append({"B", 1, 31});
  fields.append({"C", 11, 0});
  fields.append({"D", 16, 0});
  EXPECT_EQ(anamnesis::AlterStatement(fields, {"C", "D"}), "Alter table anamnesi\nADD A SMALLINT\n,ADD B VARCHAR(30)");
  EXPECT_EQ(anamnesis::AlterStatement(fields, {"A", "B"}), "Alter table anamnesi\nADD C DATE\n,ADD D Blob SUB_TYPE 0");
  EXPECT_TRUE(anamnesis::AlterStatement(fields, {"A", "B", "C", "D"}).isEmpty());
  EXPECT_TRUE(anamnesis::AlterStatement(baseFields(), {}).isEmpty());
}

// Column names and types cannot be bound as parameters and go into the statement as text, so each
// is checked first: characters, first letter, reserved words, case, length, known type. Size 1 is
// refused since it would mean VARCHAR(0), and 9000 is beyond the accepted range.
TEST(AnamnesisStructure, NamesTypesAndSizesFromAnImportedTextAreChecked) {
  struct Case {
    FieldRecord field;
    const char* fault;  // what the message names
  };
  const Case cases[] = {
      {{"A; DROP TABLE ANAGRAFICA", 1, 31}, "A; DROP TABLE ANAGRAFICA"},
      {{"1CAMPO", 2, 0}, "1CAMPO"},
      {{"SELECT", 2, 0}, "SELECT"},
      {{"minuscolo", 2, 0}, "minuscolo"},
      {{QString(40, 'A'), 2, 0}, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
      {{"TIPO", 42, 0}, "TIPO"},
      {{"CORTO", 1, 1}, "CORTO"},
      {{"LUNGO", 1, 9000}, "LUNGO"},
  };
  for (const Case& c : cases) {
    FieldRecordArray fields = baseFields();
    // A good field comes before the faulty one, to show that one fault refuses the whole statement
    // rather than leaving a part of it.
    fields.append({"BUONO", 2, 0});
    fields.append(c.field);
    try {
      anamnesis::AlterStatement(fields, {});
      ADD_FAILURE() << c.fault;
    } catch (const lm::Error& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.fault)) << e.what();
    }
  }
  // The alert query is held to the same name check, here with the fault in the second entry.
  EXPECT_THROW(anamnesis::BreakPointQuery({{"A", 1, "A"}, {"NOTE)--", 1, "x"}}), lm::Error);
  EXPECT_EQ(anamnesis::BreakPointQuery({{"A", 2, "A"}, {"B", 1, "B"}}),
            "select A\n,B\nfrom anamnesi where codice_cliente = :codice_cliente");
  EXPECT_TRUE(anamnesis::BreakPointQuery({}).isEmpty());
}

// The line is labelled with the component name, not the column. A type 2 answer speaks only when
// it is 1, so 2 is as silent as 0. In a text field "0" is an answer, but blanks and NULL are not.
// Dates are written day first, and type 3 shows its plain value.
TEST(AnamnesisStructure, AlertLinesByFieldType) {
  struct Case {
    int type;
    QVariant value;
    const char* line;
  };
  const Case cases[] = {
      {2, QVariant(short(1)), "Cuore: Si"},
      {2, QVariant(short(0)), ""},
      {2, QVariant(short(2)), ""},
      {1, QVariant(QString("penicillina")), "Cuore: penicillina"},
      {1, QVariant(QString("0")), "Cuore: 0"},
      {1, QVariant(QString("  ")), ""},
      {1, QVariant(), ""},
      {11, QVariant(QDate(2024, 3, 5)), "Cuore: 05/03/2024"},
      {16, QVariant(QByteArray("testo lungo")), "Cuore: testo lungo"},
      {16, QVariant(QByteArray()), ""},
      {3, QVariant(7), "Cuore: 7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(anamnesis::BreakPointLine({"CUORE", c.type, "Cuore"}, c.value), QString::fromUtf8(c.line))
        << c.type << ' ' << c.value.toString().toStdString();
}
