// The vCard exchange without windows: values, the phone model, the reader over the
// files other programs write, the writer and a round trip, the personal code.
#include <gtest/gtest.h>

#include <QSet>

#include "Cp1252.h"
#include "VCard.h"

namespace {

// Uses EXPECT and not ASSERT because ASSERT can only stand in a function returning void. When
// decoding fails, the reason is printed and the test goes on with whatever lines were filled in.
QStringList linesOf(const QByteArray& bytes) {
  QStringList l;
  QString why;
  EXPECT_TRUE(VCardLines(bytes, l, &why)) << why.toStdString();
  return l;
}

// Runs the whole reading path, from bytes to lines to cards to patients, and gives one patient for
// each card in card order.
std::vector<TVCardPatient> patients(const QByteArray& bytes) {
  std::vector<TVCardPatient> out;
  for (const TVCard& c : ReadVCards(linesOf(bytes))) out.push_back(PatientOfCard(c));
  return out;
}

}  // namespace

// An empty part in the middle is kept, but a separator at the end adds none. SplitEscaped leaves
// the backslash in its parts, so a value has to be split first and unescaped afterwards; the other
// way round "a\;b" would fall into two parts.
TEST(VCardValues, SplitEscapeAndUnescape) {
  EXPECT_EQ(SplitEscaped("a;;b;", ';'), (QStringList{"a", "", "b"}));
  EXPECT_EQ(SplitEscaped("a\\;b;c", ';'), (QStringList{"a\\;b", "c"}));
  EXPECT_TRUE(SplitEscaped("", ';').isEmpty());
  EXPECT_EQ(UnescapeValue("a\\,b\\;c\\:d"), "a,b;c:d");
  EXPECT_EQ(EscapeValue("a,b;c:d"), "a\\,b\\;c\\:d");
  EXPECT_EQ(EscapeValue("a\\,b"), "a\\,b");  // an escape already there is not doubled
  // EscapeText takes its input as raw text and doubles a backslash, unlike EscapeValue above,
  // which leaves an existing escape alone.
  EXPECT_EQ(EscapeText("Via Roma, 3; int\\2\nB"), "Via Roma\\, 3\\; int\\\\2\\nB");
}

TEST(VCardPhones, TelLinesAndKinds) {
  struct Case {
    const char* line;
    const char* number;
    // A set of bits, one at the position of each TVCPhoneType value, so CELL,VOICE sets two of
    // them.
    TVCPhoneAttr kinds;
  } cases[] = {
      {"TEL;TYPE=CELL:333 1", "333 1", 1u << int(TVCPhoneType::vcpMobile)},
      {"TEL;CELL:333 2", "333 2", 1u << int(TVCPhoneType::vcpMobile)},  // older cards
      {"TEL;TYPE=CELL,VOICE:333 3", "333 3",
       TVCPhoneAttr((1u << int(TVCPhoneType::vcpMobile)) | (1u << int(TVCPhoneType::vcpVoice)))},
      {"TEL;type=home:06 1", "06 1", 1u << int(TVCPhoneType::vcpHome)},
      {"TEL:06 2", "", 0},        // no parameters: nothing
      {"EMAIL;WORK:a@b", "", 0},  // not a TEL line
  };
  // The line is added to each message because the loop would otherwise not show which case failed.
  for (const Case& c : cases) {
    TVCPhoneRec r;
    r.LoadFromString(c.line);
    EXPECT_EQ(r.Number, c.number) << c.line;
    EXPECT_EQ(r.Attributes, c.kinds) << c.line;
  }
  // A second TYPE parameter is an error for this class, but not for the card reader:
  // FilesOfOtherPrograms below expects the number of such a line.
  TVCPhoneRec two;
  EXPECT_THROW(two.LoadFromString("TEL;TYPE=CELL;TYPE=VOICE:1"), std::runtime_error);

  TVCPhoneNumbers n;
  n.LoadFromStringList({"FN:x", "TEL;WORK:1", "TEL;HOME,FAX:2\\,3"});
  // Phone counts from 1 and over TEL lines only, so the FN line takes no position.
  EXPECT_EQ(n.Phone(1).Number, "1");
  EXPECT_EQ(n.Phone(2).Number, "2,3");
  QStringList out;
  n.SaveToStringList(out);
  // Saving writes the TYPE= form even for lines read in the older bare form. The comma in the
  // number was unescaped on loading and is escaped again here.
  EXPECT_EQ(out, (QStringList{"TEL;TYPE=WORK:1", "TEL;TYPE=HOME,FAX:2\\,3"}));
  TVCPhoneNumbers copy;
  copy.Assign(n);
  EXPECT_EQ(copy.Phone(2).Number, "2,3");
}

// Empty fields produce no line of their own, but the note is written even without a badge, as
// "(UI-LM )". A title also changes the N line, from "Rossi;Ada;;" to "Rossi;Ada;;Dott.;".
TEST(VCardWriter, CardsOfTheList) {
  TVCardPatient bare;
  bare.Cognome = "Rossi";
  bare.Nome = "Ada";
  EXPECT_EQ(ScriviVCard(bare), (QStringList{"BEGIN:VCARD", "VERSION:3.0", "FN:Ada Rossi", "N:Rossi;Ada;;", "NOTE:(UI-LM )",
                                            "END:VCARD"}));
  TVCardPatient full = bare;
  full.Suffisso = "Dott.";
  full.data_di_nascita = QDate(1970, 5, 23);
  full.Email = "ada@example.it";
  full.TelCell = "333";
  full.Telefono = "06";
  full.TelUfficio = "02";
  full.Indirizzo = "Via Roma, 3; scala B";
  full.Citta = "Roma";
  full.Provincia = "RM";
  full.Cap = "00100";
  full.sesso = "F";
  full.CF = "RSSDAA70E63H501X";
  full.Badge = "B1";
  // A CF selects the note form with both CF-LM and UID-LM. The comma and semicolon of the street
  // are escaped, so that the ADR line keeps its number of fields.
  EXPECT_EQ(ScriviVCard(full),
            (QStringList{"BEGIN:VCARD", "VERSION:3.0", "FN:Ada Rossi", "N:Rossi;Ada;;Dott.;", "BDAY:1970-05-23",
                         "EMAIL:ada@example.it", "TEL;TYPE=CELL:333", "TEL;TYPE=HOME:06", "TEL;TYPE=WORK:02",
                         "ADR;TYPE=HOME:;;Via Roma\\, 3\\; scala B;Roma;RM;00100;", "GENDER:F",
                         "NOTE:(CF-LM;RSSDAA70E63H501X) (UID-LM;B1)", "END:VCARD"}));
  TVCardPatient noCf = bare;
  noCf.Badge = "B2";
  // Index 4 is the note because only BEGIN, VERSION, FN and N come before it when the optional
  // fields are empty.
  EXPECT_EQ(ScriviVCard(noCf)[4], "NOTE:(UI-LM B2)");

  // what is written comes back whole, through Windows-1252, for both note forms
  QByteArray file;
  for (const TVCardPatient& p : {full, noCf})
    for (const QString& l : ScriviVCard(p)) file += settings::toWindows1252(l) + "\r\n";
  const auto back = patients(file);
  // ASSERT stops the test here, since indexing a shorter vector below would be undefined
  // behaviour.
  ASSERT_EQ(back.size(), 2u);
  // Comes back whole only if the escaped semicolon was not taken for the end of the field.
  EXPECT_EQ(back[0].Indirizzo, "Via Roma, 3; scala B");
  EXPECT_EQ(back[0].Citta, "Roma");
  EXPECT_EQ(back[0].Cap, "00100");
  EXPECT_EQ(back[0].Provincia, "RM");
  EXPECT_EQ(back[0].Suffisso, "Dott.");
  EXPECT_EQ(back[0].CF, "RSSDAA70E63H501X");
  EXPECT_EQ(back[0].Badge, "B1");
  EXPECT_EQ(back[0].TelCell, "333");
  EXPECT_EQ(back[0].Telefono, "06");
  EXPECT_EQ(back[0].TelUfficio, "02");
  EXPECT_EQ(back[0].sesso, "F");
  EXPECT_EQ(back[0].data_di_nascita, QDate(1970, 5, 23));
  EXPECT_EQ(back[1].Badge, "B2");  // "UI-LM " read too
}

// The byte-order mark needs a literal of its own: a hex escape takes in every hex digit that
// follows, so the B and E of BEGIN would become part of it. The fold inside "Mi lano" must vanish
// together with its blank, and the soft break "Lu=" must join with "ca".
TEST(VCardReader, FilesOfOtherPrograms) {
  // UTF-8 with a byte-order mark, folded lines, blank lines between cards, a card
  // without END, two TYPE parameters, a note whose tag has no ")"
  const QByteArray utf8 =
      "\xEF\xBB\xBF"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Citt\xC3\xA0;Nicol\xC3\xB2;;;\r\nEMAIL;TYPE=INTERNET:n@x.it\r\nEMAIL:second@x.it\r\n"
      "ADR;TYPE=HOME:;;Via Lunga 1;Mi\r\n lano;MI;20100;Italia\r\nTEL;TYPE=CELL;TYPE=VOICE:333 9\r\n"
      "NOTE:(CF-LM;ABC\r\nEND:VCARD\r\n\r\n\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Bianch=C3=AC;Lu=\r\nca;;;\r\n"
      "TEL;HOME;VOICE:06 5\r\nNOTE:(UI-LM;X9)\r\nBDAY:19800229\r\n\r\n"
      "BEGIN:VCARD\r\nN:Verdi;;;;\r\nTEL:0\r\nEND:VCARD\r\n\r\n\r\n";
  auto p = patients(utf8);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].Cognome, QString::fromUtf8("Città"));
  EXPECT_EQ(p[0].Nome, QString::fromUtf8("Nicolò"));
  // The first EMAIL line wins over the second.
  EXPECT_EQ(p[0].Email, "n@x.it");
  EXPECT_EQ(p[0].Indirizzo, "Via Lunga 1");
  EXPECT_EQ(p[0].Citta, "Milano");
  EXPECT_EQ(p[0].Provincia, "MI");
  EXPECT_EQ(p[0].TelCell, "333 9");  // the reader's, the own pass stopped by the two parameters
  EXPECT_TRUE(p[0].CF.isEmpty());     // no ")" after the tag
  EXPECT_EQ(p[1].Cognome, QString::fromUtf8("Bianchì"));
  EXPECT_EQ(p[1].Nome, "Luca");
  EXPECT_EQ(p[1].Telefono, "06 5");
  EXPECT_EQ(p[1].Badge, "X9");
  // The date is accepted without hyphens, and 29 February exists because 1980 is a leap year.
  EXPECT_EQ(p[1].data_di_nascita, QDate(1980, 2, 29));
  EXPECT_EQ(p[2].Cognome, "Verdi");
  // TEL:0 has no parameters, so its number is dropped, as in the TelLinesAndKinds cases.
  EXPECT_TRUE(p[2].Telefono.isEmpty());

  // UTF-16 with its mark, in both byte orders
  const QString text = QString::fromUtf8("BEGIN:VCARD\nN:Façade;Zoë\nTEL;TYPE=WORK:02 1\nEND:VCARD\n");
  QByteArray le("\xFF\xFE"), be("\xFE\xFF");
  // Writes each 16-bit unit low byte first for le and high byte first for be: "ç" (U+00E7) gives
  // E7 00 and 00 E7.
  for (QChar c : text) {
    le += char(c.unicode() & 0xff);
    le += char(c.unicode() >> 8);
    be += char(c.unicode() >> 8);
    be += char(c.unicode() & 0xff);
  }
  for (const QByteArray& f : {le, be}) {
    p = patients(f);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].Cognome, QString::fromUtf8("Façade"));
    EXPECT_EQ(p[0].TelUfficio, "02 1");
  }
  // Windows-1252 without a mark
  p = patients("BEGIN:VCARD\r\nN:Perr\xF2;Jos\xE9\r\nEND:VCARD\r\n");
  // The byte F2 followed by a semicolon is not valid UTF-8, so the text can only come out right
  // through Windows-1252.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].Cognome, QString::fromUtf8("Perrò"));

  // a binary file is refused with the reason
  QStringList lines;
  QString why;
  // The length 16 is passed because the data holds zero bytes, and a plain C string would end at
  // the first.
  EXPECT_FALSE(VCardLines(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), lines, &why));
  EXPECT_TRUE(why.contains("binari"));
}

TEST(VCardBadge, FormatAndRedrawWhileTaken) {
  const QString code = GeneraBadge("D'Ar", "Li .");
  EXPECT_LE(code.size(), 14);
  EXPECT_TRUE(code.startsWith("_ILA_D")) << code.toStdString();  // "D'A" and "Li " reversed, marks as "_"
  EXPECT_EQ(code, code.toUpper());
  // Zeros fill the place of the missing name, and the surname's first three letters follow
  // reversed.
  EXPECT_TRUE(GeneraBadge("Rossi", "").startsWith("000SOR"));
  QSet<QString> taken;
  int asked = 0;
  for (int i = 0; i < 50; ++i) {
    const QString c = GeneraBadge("Rossi", "Ada", [&](const QString& c) {
      ++asked;
      // The counter runs on over all rounds, and calls 1, 4, 7 and so on are refused, so the very
      // first code drawn already has to be replaced.
      return taken.contains(c) || asked % 3 == 1;  // every third answer says "taken"
    });
    EXPECT_FALSE(taken.contains(c));
    // Keeps the accepted code, so that later rounds are tested against it too.
    taken.insert(c);
  }
  // Fifty accepted codes need at least fifty questions; more than that proves that a refusal led
  // to a new draw.
  EXPECT_GT(asked, 50);
}
