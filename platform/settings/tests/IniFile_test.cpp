/*
 * Checks the INI document through its public calls: bytes are put into a temporary file, read
 * through the typed getters, changed, and the resulting bytes compared with the expected ones. An
 * object made with a path puts each change on disk within the call and follows changes made by
 * other objects, while one made without a path works in memory and hands its content back through
 * Text(). Names match in any letter case, and a missing or unreadable value yields the caller's
 * default.
 */
#include "IniFile.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using settings::IniFile;

namespace {
// ASSERT_TRUE needs a void function; a failed open ends this helper but not the test that called
// it. The file is opened without the Text flag, so line ends reach the disk exactly as given.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
// A function with a result cannot use ASSERT_TRUE, so a failed open is recorded by EXPECT_TRUE and
// the comparison in the caller runs on empty bytes.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}
}  // namespace

TEST(IniFile, ReadsCaseInsensitivelyWithTypedDefaults) {
  lmtest::TempDir dir;
  const QString path = dir.file("config.ini");
  // The fixture mixes the awkward cases: spaces around name and value, quotes, a key given twice
  // in different case, an empty value, both decimal signs, and a date that does not exist.
  writeBytes(path,
             "; connessione\r\n"
             "[DataBase]\r\n"
             "  File = \"C:\\dati\\PAZ.GDB\" \r\n"
             "protocollo=2\r\n"
             "file=second wins not\r\n"
             "hexa=0x1F\r\n"
             "[lc_ctype]\r\n"
             "use=1\r\n"
             "valore=WIN1252\r\n"
             "[Valori]\r\n"
             "zero=0\r\nmeno=-3\r\nvero=true\r\nvuoto=\r\ntesto=abc\r\n"
             "prezzo=12,5\r\nsconto=0.25\r\ndata=03/02/2024\r\niso=2024-02-03\r\nbrutta=31/02/2024\r\n"
             "migliaia=1.234,5\r\ncorta=01/02/25\r\n");
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("database", "FILE"), "C:\\dati\\PAZ.GDB");  // trimmed, quotes gone, first wins
  EXPECT_EQ(ini.ReadInteger("Database", "Protocollo", 0), 2);
  // Hexadecimal text is a valid integer: 0x1F is 16 + 15 = 31.
  EXPECT_EQ(ini.ReadInteger("Database", "hexa", 0), 31);
  EXPECT_EQ(ini.ReadString("Database", "host", "none"), "none");
  EXPECT_EQ(ini.ReadString("Missing", "File", "d"), "d");
  EXPECT_EQ(ini.ReadString("LC_CTYPE", "valore"), "WIN1252");

  // Where a number decides, the default is the opposite of the expected result, so it cannot pass
  // by accident: 0 gives false and -3 gives true. The word "true" is tried with both defaults and
  // returns each of them, because text that is no number counts as unreadable.
  struct BoolCase { const char* key; bool def; bool expected; };
  for (const BoolCase& c : {BoolCase{"zero", true, false}, {"meno", false, true}, {"vero", false, false},
                            {"vero", true, true}, {"vuoto", true, true}, {"absent", true, true}})
    EXPECT_EQ(ini.ReadBool("Valori", c.key, c.def), c.expected) << c.key << " def " << c.def;
  EXPECT_TRUE(ini.ReadBool("lc_ctype", "use", false));

  EXPECT_EQ(ini.ReadInteger("Valori", "testo", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Valori", "vuoto", 7), 7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Valori", "prezzo", 0), 12.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Valori", "sconto", 0), 0.25);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Valori", "testo", 9.5), 9.5);
  // Slashed dates are day first, so 03/02/2024 is 3 February, the same day as the ISO form below
  // it.
  EXPECT_EQ(ini.ReadDate("Valori", "data"), QDate(2024, 2, 3));
  EXPECT_EQ(ini.ReadDate("Valori", "iso"), QDate(2024, 2, 3));
  // Settings read typed text as parameters and fields do (TypedText.h).
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Valori", "migliaia", 0), 1234.5);
  // A two-digit year is completed: 25 becomes 2025.
  EXPECT_EQ(ini.ReadDate("Valori", "corta"), QDate(2025, 2, 1));
  // 31 February has the right shape but is no date, so the default comes back instead of a day
  // rolled over into March.
  EXPECT_EQ(ini.ReadDate("Valori", "brutta", QDate(2000, 1, 1)), QDate(2000, 1, 1));

  EXPECT_TRUE(ini.SectionExists("VALORI"));
  // A section matches by its whole name, not by a prefix.
  EXPECT_FALSE(ini.SectionExists("Valor"));
  EXPECT_TRUE(ini.ValueExists("database", "HEXA"));
  EXPECT_FALSE(ini.ValueExists("database", "host"));
  // The repeated "file" is listed once, with the spelling of its first occurrence, in the order of
  // the file.
  EXPECT_EQ(ini.ReadSection("Database"), QStringList({"File", "protocollo", "hexa"}));
  EXPECT_EQ(ini.ReadSectionValues("lc_ctype"), QStringList({"use=1", "valore=WIN1252"}));
  EXPECT_EQ(ini.ReadSections(), QStringList({"DataBase", "lc_ctype", "Valori"}));
}

TEST(IniFile, WritesKeepCommentsOrderAndLineEnds) {
  lmtest::TempDir dir;
  const QString path = dir.file("config.ini");
  writeBytes(path,
             "; intestazione\r\n"
             "[Database]\r\n"
             "File=CONFIG.GDB ; nota\r\n"
             "host=srv\r\n"
             "\r\n"
             "; commento della sezione dopo\r\n"
             "[Altro]\r\n"
             "x=1\r\n");
  IniFile ini(path);
  ini.WriteString("DATABASE", "HOST", "nuovo");    // replaced in place, spelling of the file kept
  ini.WriteInteger("database", "protocollo", 2);   // appended after the section's last value
  ini.WriteBool("Nuova", "use", true);             // new section at the end
  ini.WriteDate("Nuova", "giorno", QDate(2024, 3, 9));
  ini.WriteFloat("Nuova", "prezzo", 12.5);
  // The new key goes before the blank line and the comment that lead to the next section, so they
  // stay with [Altro]. Untouched lines keep their trailing notes, and a new section is set off by
  // a blank line. Dates are written day first with leading zeros, and 12.5 with a decimal comma,
  // the forms the getters read back.
  EXPECT_EQ(readBytes(path),
            "; intestazione\r\n"
            "[Database]\r\n"
            "File=CONFIG.GDB ; nota\r\n"
            "host=nuovo\r\n"
            "protocollo=2\r\n"
            "\r\n"
            "; commento della sezione dopo\r\n"
            "[Altro]\r\n"
            "x=1\r\n"
            "\r\n"
            "[Nuova]\r\n"
            "use=1\r\n"
            "giorno=09/03/2024\r\n"
            "prezzo=12,5\r\n");

  ini.DeleteKey("database", "FILE");
  ini.EraseSection("altro");
  // A second object reads the file anew, which shows that both deletions reached the disk and not
  // just the first object's memory.
  IniFile again(path);
  EXPECT_FALSE(again.ValueExists("Database", "File"));
  EXPECT_FALSE(again.SectionExists("Altro"));
  EXPECT_EQ(again.ReadString("Database", "host"), "nuovo");
  EXPECT_EQ(again.ReadDate("Nuova", "giorno"), QDate(2024, 3, 9));
  EXPECT_DOUBLE_EQ(again.ReadFloat("Nuova", "prezzo"), 12.5);
}

TEST(IniFile, SeesWritesOfAnotherObjectAndCreatesMissingFile) {
  lmtest::TempDir dir;
  // The folder "sub" does not exist yet: reading gives the default without an error, and the first
  // write has to create the folder.
  const QString path = dir.file("sub/user.ini");
  IniFile reader(path);
  EXPECT_EQ(reader.ReadString("S", "k", "def"), "def");
  IniFile writer(path);
  writer.WriteString("S", "k", "uno");
  EXPECT_EQ(reader.ReadString("S", "k"), "uno");
  writer.WriteString("S", "k", "due");  // same size, same clock tick: still seen
  EXPECT_EQ(reader.ReadString("S", "k"), "due");
  reader.WriteString("S", "j", "tre");   // a write starts from the file as it is now
  EXPECT_EQ(writer.ReadSectionValues("S"), QStringList({"k=due", "j=tre"}));
}

TEST(IniFile, ReadsOldWindows1252FilesAndWritesUtf8) {
  lmtest::TempDir dir;
  const QString path = dir.file("old.ini");
  // E0, 80 and 96 are à, € and an en dash in Windows-1252 but do not form valid UTF-8 here. The
  // space after each escape also ends it, since a hexadecimal escape takes in every hex digit that
  // follows.
  writeBytes(path, "[Studio]\nnome=Studio Citt\xE0 \x80 \x96 x\n");
  IniFile ini(path);
  EXPECT_EQ(ini.ReadString("studio", "nome"), QString::fromUtf8("Studio Città € – x"));
  ini.WriteString("Studio", "altro", QString::fromUtf8("perché"));
  // The write converts the whole file, the old line included, because one file cannot hold two
  // encodings. The bare LF line ends are kept.
  EXPECT_EQ(readBytes(path), QString::fromUtf8("[Studio]\nnome=Studio Città € – x\naltro=perché\n").toUtf8());
  EXPECT_EQ(IniFile(path).ReadString("Studio", "altro"), QString::fromUtf8("perché"));
}

TEST(IniFile, WriteToUnwritablePlaceRaisesItalianError) {
  lmtest::TempDir dir;
  writeBytes(dir.file("afile"), "x");
  IniFile ini(dir.file("afile/inside.ini"));  // parent is a file
  try {
    ini.WriteString("S", "k", "v");
    FAIL() << "no error";
  } catch (const lm::Error& e) {  // callers catch the suite's base
    // The catch goes through the base class, so the cast is what proves that the thrown type is
    // IniError.
    EXPECT_NE(dynamic_cast<const settings::IniError*>(&e), nullptr);
    EXPECT_TRUE(e.message().startsWith("Impossibile scrivere il file")) << e.message().toStdString();
  }
}

// A document kept in a database column: same parsing, nothing touches a disk.
TEST(IniFile, InMemoryDocumentReadsWritesAndGivesItsTextBack) {
  IniFile ini;
  EXPECT_TRUE(ini.InMemory());
  ini.SetText("; nota\n[Agenda]\nRossi = \"ROSSI\"\nrossi=doppia\n[Barra Colori]\n0=255\n");
  EXPECT_EQ(ini.ReadString("AGENDA", "ROSSI"), "ROSSI");  // first of two keys, quotes removed
  EXPECT_EQ(ini.ReadInteger("barra colori", "0"), 255);
  ini.WriteString("Agenda", "Bianchi Anna", "BIANCHI_ANNA");
  ini.EraseSection("Barra Colori");
  ini.WriteInteger("Setup", "DefaultRowHeight", 20);
  // Lines that were not written keep their spaces, quotes and even the duplicate key; new ones are
  // plain name=value. The line ends follow the LF of the text that was set.
  EXPECT_EQ(ini.Text(),
            "; nota\n[Agenda]\nRossi = \"ROSSI\"\nrossi=doppia\nBianchi Anna=BIANCHI_ANNA\n\n"
            "[Setup]\nDefaultRowHeight=20\n");
  IniFile fresh;  // a new document ends its lines with CR LF
  fresh.WriteBool("Mosta Op", "Mostra", true);
  EXPECT_EQ(fresh.Text(), "[Mosta Op]\r\nMostra=1\r\n");
  // SetText replaces the whole document, so the section written just before is gone.
  fresh.SetText(QString());
  EXPECT_TRUE(fresh.ReadSections().isEmpty());
}
