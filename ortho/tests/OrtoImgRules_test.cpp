// The image and tracing rules without a database: the import's reading of a
// method line, the methods file through the editor's tables and back, the masks,
// the new image row and the exchange of positions on an in-memory image table.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include "IniFile.h"
#include "MemDataSet.h"
#include "OrtoImgRules.h"

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& text) {
  const QString path = dir.filePath("ortho.txt");
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text.toUtf8());
  return path;
}

QString joined(const std::array<std::optional<QString>, 6>& f) {
  QStringList out;
  for (const auto& v : f) out << (v ? "[" + *v + "]" : "-");
  return out.join('|');
}

TEST(OrtoImgRules, ImportLineFields) {
  const std::pair<const char*, const char*> cases[] = {
      // Six fields, each followed by ";": six columns; text after the sixth ";" ignored.
      {"SNA;82;2;2;A;nota;resto", "[SNA]|[82]|[2]|[2]|[A]|[nota]"},
      // Name only: only DATO.
      {"SNA", "[SNA]|-|-|-|-|-"},
      // A lone blank leaves VAL_NORM empty and the next field is still read.
      {"SNB; ;3;3;B", "[SNB]|-|[3]|[3]|[B]|-"},
      // Lone blanks of the deviations likewise; blanks of the kind and note are values.
      {"ANB;2; ; ; ; ", "[ANB]|[2]|-|-|[ ]|[ ]"},
      // Empty fields are assigned as they are.
      {";;;;;", "[]|[]|[]|[]|[]|[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(SplitImportLine(c.first)), c.second) << c.first;
}

// A refused post stops the import at that line: the rows before it stay, the
// refused one is cancelled, the error reaches the caller, the cursor goes first.
TEST(OrtoImgRules, ImportStopsAtARefusedPost) {
  ds::MemDataSet t;
  for (const char* f : {"DATO", "VAL_NORM", "DEVPOS", "DEVNEG", "TIPOMISURA", "NOTE"}) t.addField(f, ds::FieldType::String, 5);
  t.addField("TIPODATO", ds::FieldType::Integer);
  t.open();
  t.beforePost = [](ds::DataSet& d) {
    if (d.fieldByName("DATO").asString() == "NO") throw ds::Error("rifiutato");
  };
  EXPECT_THROW(ImportMethod(t, {"A;1", "Lungo oltre;123456", "NO", "C"}), ds::Error);
  ASSERT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.recNo(), 1);
  t.last();
  EXPECT_EQ(t.fieldByName("DATO").asString(), "Lungo");  // cut to the field
  EXPECT_EQ(t.fieldByName("VAL_NORM").asString(), "12345");
  EXPECT_EQ(t.fieldByName("TIPODATO").asInteger(), 0);
}

TEST(OrtoImgRules, MethodLineWrittenAndReadBack) {
  EXPECT_EQ(MethodLineText({"SNA", "82", "", "", "A", ""}), "SNA;82; ; ;A");
  EXPECT_EQ(MethodLineText({"SNA", "", "", "", "", ""}), "SNA; ; ; ; ");
  EXPECT_EQ(MethodLineText({"SNA", "82", "2", "-2", "A", "nota"}), "SNA;82;2;-2;A;nota");
  const auto f = SplitMethodLine("SNA;82; ; ;A");
  EXPECT_EQ(f[0], "SNA");
  EXPECT_EQ(f[2], " ");  // the editor keeps a lone space as it stands
  EXPECT_EQ(f[4], "A");
  EXPECT_EQ(f[5], "");
}

TEST(OrtoImgRules, Masks) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"A", "82", true},   {"A", "-5", true},  {"A", "82,5", true}, {"A", "8", false},
      {"A", "8,5", false}, {"A", "abc", false}, {"A", "", true},
      {"B", "8", true},    {"B", "-8,25", true}, {"B", "8,", false}, {"B", "8.5", false}, {"B", "--8", false},
  };
  for (const auto& [mask, text, ok] : cases)
    EXPECT_EQ(MatchesMask(QString(mask) == "A" ? TracingMaskA() : TracingMaskB(), text), ok) << mask << " " << text;
}

// The editor's tables from a file and back: order by Ordine renumbered, empty
// DATO skipped, a method without lines listed only, twin names as one key, the
// first of two equal keys read for both, TYPE and unlisted sections untouched.
TEST(OrtoImgRules, MethodsRoundTrip) {
  QTemporaryDir dir;
  const QString path = writeFile(dir,
                                 "[TYPE]\r\nA=Angolo\r\nL=Lineare\r\n"
                                 "[list]\r\nSteiner=\r\nVuota=\r\n"
                                 "[Steiner]\r\n0=SNA;82;2;2;A\r\n0=doppione\r\n1=Nome molto lungo oltre venti;1;2;3;L;nota\r\n"
                                 "[Vecchia]\r\n0=resta\r\n");
  ds::MemDataSet methods, lines;
  DefineMethodTables(methods, lines);
  LoadMethods(path, methods, lines);
  ASSERT_EQ(methods.recordCount(), 2);
  ASSERT_EQ(lines.recordCount(), 3);
  lines.first();
  EXPECT_EQ(lines.fieldByName("DATO").asString(), "SNA");
  lines.next();
  EXPECT_EQ(lines.fieldByName("DATO").asString(), "SNA");  // the repeated key reads the first value
  lines.next();
  EXPECT_EQ(lines.fieldByName("DATO").asString(), "Nome molto lungo olt");  // cut to 20
  EXPECT_EQ(NextMethodId(methods), 2);

  // Reorder with a gap, blank one line's name, add a twin method and a new line.
  lines.first();
  lines.edit();
  lines.fieldByName("Ordine").setValue(9);
  lines.post();
  lines.locate("Ordine", 1);
  lines.edit();
  lines.fieldByName("DATO").setValue(QString());
  lines.post();
  methods.append();
  methods.fieldByName("Nome").setValue("Steiner");
  methods.fieldByName("ID").setValue(NextMethodId(methods));
  methods.post();
  lines.append();
  lines.fieldByName("ID").setValue(2);
  lines.fieldByName("DATO").setValue("ANB");
  lines.fieldByName("Ordine").setValue(0);
  lines.post();
  SaveMethods(path, methods, lines);

  settings::IniFile ini(path);
  EXPECT_EQ(ini.ReadSection("list"), (QStringList{"Steiner", "Vuota"}));
  // The twin written last holds the section.
  EXPECT_EQ(ini.ReadSectionValues("Steiner"), QStringList{"0=ANB; ; ; ;"});  // values are read trimmed
  EXPECT_FALSE(ini.SectionExists("Vuota"));
  EXPECT_EQ(ini.ReadSectionValues("TYPE"), (QStringList{"A=Angolo", "L=Lineare"}));
  EXPECT_EQ(ini.ReadString("Vecchia", "0"), "resta");

  // The first twin alone: lines in Ordine order, numbered from 0, the blank one skipped.
  methods.last();
  methods.remove();
  SaveMethods(path, methods, lines);
  EXPECT_EQ(settings::IniFile(path).ReadSectionValues("Steiner"),
            (QStringList{"0=Nome molto lungo olt;1;2;3;L;nota", "1=SNA;82;2;2;A"}));
}

TEST(OrtoImgRules, MissingFileGivesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ortho.txt");
  EXPECT_TRUE(OrthoMethods(path).isEmpty());
  EXPECT_TRUE(OrthoMethodValues(path, "Steiner").isEmpty());
  ds::MemDataSet methods, lines;
  DefineMethodTables(methods, lines);
  LoadMethods(path, methods, lines);
  EXPECT_EQ(methods.recordCount(), 0);
  // Confirming an empty editor with one method creates the file.
  methods.append();
  methods.fieldByName("Nome").setValue("Nuova");
  methods.fieldByName("ID").setValue(0);
  methods.post();
  SaveMethods(path, methods, lines);
  EXPECT_EQ(OrthoMethods(path), QStringList{"Nuova"});
}

// Image rows on an in-memory table: the new row's fixed columns and name, and
// the exchange of positions (a table of moves over three images and the time row).
TEST(OrtoImgRules, AddingAndExchangingPositions) {
  auto table = [] {
    auto t = std::make_unique<ds::MemDataSet>();
    for (const char* f : {"SIMB_ID", "ID", "X", "Y", "ANGLE", "SCALE", "OPACITY"}) t->addField(f, ds::FieldType::Integer);
    t->addField("TRANSPARENT", ds::FieldType::String, 1);
    t->addField("NOME", ds::FieldType::String, 60);
    t->addField("IMMAGINE", ds::FieldType::Blob);
    t->open();
    // The time row (ID -2) holds X 1 as well: it is never touched.
    t->appendRows({{10, -1, 0, 0}, {11, -1, 1, 0}, {12, -2, 1, 0}, {13, -1, 2, 0}});
    return t;
  };
  {
    auto t = table();
    const QByteArray jpeg("\xFF\xD8 data");
    t->onNewRecord = [](ds::DataSet& d) { d.fieldByName("SIMB_ID").setValue(20); };
    EXPECT_EQ(AddImageRow(*t, &jpeg, "Collega"), 4);
    EXPECT_EQ(t->fieldByName("NOME").asString(), ImageRowName(QDate::currentDate(), "Collega", 4));
    EXPECT_EQ(t->fieldByName("TRANSPARENT").asString(), "1");
    EXPECT_EQ(t->fieldByName("SCALE").asInteger(), 100);
    EXPECT_EQ(t->fieldByName("IMMAGINE").asBytes(), jpeg);
    EXPECT_EQ(ImageRowName(QDate(2026, 3, 5), "Cattura", 0), "05/03/2026 - Cattura 1");
  }
  struct Move {
    int simb, from, to;
    const char* xs;  // X of 10, 11, 12 (time row), 13 after the move
  };
  const Move moves[] = {
      {10, 0, 2, "2,1,1,0"},  // exchanged with 13
      {13, 2, 1, "0,2,1,1"},  // exchanged with 11, the time row stays
      {13, 2, 5, "0,1,1,5"},  // a place no image holds: only the moved image changes
  };
  for (const Move& m : moves) {
    auto t = table();
    t->locate("SIMB_ID", m.simb);
    t->edit();
    t->fieldByName("Y").setValue(m.from);
    t->fieldByName("X").setValue(m.to);
    t->post();
    ExchangeImagePosition(*t, m.simb, m.from, m.to);
    QStringList xs, ys;
    for (int r = 0; r < t->recordCount(); ++r) {
      xs << t->valueAt(r, t->fieldByName("X").index()).toString();
      ys << t->valueAt(r, t->fieldByName("Y").index()).toString();
    }
    EXPECT_EQ(xs.join(','), m.xs) << m.simb << "->" << m.to;
    EXPECT_EQ(ys.join(','), "0,0,0,0");
  }
}

}  // namespace
