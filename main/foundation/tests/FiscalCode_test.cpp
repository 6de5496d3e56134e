/*
 * Checks the Italian fiscal code and VAT number functions: validation, building a code from
 * personal data, and decoding the text of a card into Pazdata. The cases lean on each other:
 * letter rules feed the computed codes, computed codes must pass the validation, and decoding uses
 * the same letters to part surname from name. Refusal messages are caught by a scripted prompter,
 * so no box waits for a user.
 */
#include "FiscalCode.h"

#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

// For 12345678903 the digits in odd places add up to 25 and the doubled ones, less 9 when above 9,
// to 22: 47, and 3 more reach the next ten. An empty number passes, so a required field needs its
// own check.
TEST(lmfoundation_FiscalCode, VatNumbers) {
  struct Case {
    const char* v;
    bool ok;
  } cases[] = {
      {"", true},
      {"12345678903", true},   // sum 47, check digit 3
      {"12345678904", false},  // wrong check digit
      {"00000000000", true},
      {"1234567890", false},   // 10 characters
      {"123456789031", false}, // 12 characters
      {"1234567890A", false},  // a letter
      {"12345 78903", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckVatNumber(QString::fromLatin1(c.v), false), c.ok) << c.v;
}

// The control letter is computed from the 15 characters as they stand, so an omocodia letter
// changes it. RSSMRA85T10A562 sums to 122, which leaves 18 after division by 26: S. With N for the
// last 2 the sum is 137, which leaves 7: H. Eleven digits are checked as a VAT number instead.
TEST(lmfoundation_FiscalCode, CheckFiscalCodeCases) {
  struct Case {
    const char* code;
    bool ok;
  } cases[] = {
      {"", true},
      {"RSSMRA85T10A562S", true},
      {"rssmra85t10a562s", true},          // lower case
      {"  RSSMRA85T10A562S ", true},       // surrounding blanks
      {"RSSMRA85T10A562T", false},         // wrong control letter
      {"RSSMRA85T10A56NH", true},          // omocodia: 2 -> N, new control letter
      {"RSSMRA85T10A5SNT", true},          // two omocodia letters
      {"RSSMRA85T10A56NS", false},         // omocodia letter with the old control letter
      {"RSSMRA 85T10A562S", false},        // inner blank: 17 characters
      {"RSSMRA85T10A562", false},          // 15 characters
      {"RSSMRA85T10A562SS", false},        // 17 characters
      {"RSSMRA85T10A56-S", false},         // character outside the tables
      {"RSSMRA85T10A56\xC3\x88S", false},  // accented letter
      {"12345678903", true},               // a company's VAT number
      {"12345678904", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckFiscalCode(QString::fromUtf8(c.code), QString()), c.ok) << c.code;
}

// Consonants come first, then vowels in their order, then X up to three letters; apostrophes and
// blanks are passed over. FO gives F, O, X. A name with four or more consonants drops the second:
// GIANFRANCO has G, N, F, R, N, C and gives GFR.
TEST(lmfoundation_FiscalCode, LetterRules) {
  EXPECT_EQ(FiscalSurnameLetters("FO"), "FOX");
  EXPECT_EQ(FiscalSurnameLetters("ROSSI"), "RSS");
  EXPECT_EQ(FiscalSurnameLetters("D'AMICO"), "DMC");
  EXPECT_EQ(FiscalSurnameLetters("DE LUCA"), "DLC");
  EXPECT_EQ(FiscalSurnameLetters("OIA"), "OIA");
  EXPECT_EQ(FiscalSurnameLetters(""), "XXX");
  EXPECT_EQ(FiscalNameLetters("GIANFRANCO"), "GFR");  // 4+ consonants: 1st, 3rd, 4th
  EXPECT_EQ(FiscalNameLetters("MARIO"), "MRA");
  EXPECT_EQ(FiscalNameLetters("LAURA"), "LRA");
  EXPECT_EQ(FiscalNameLetters("ANNA MARIA"), "NMR");
  EXPECT_EQ(FiscalNameLetters("ANNA"), "NNA");  // exactly 3 consonants is not reached: vowels follow
  EXPECT_EQ(FiscalNameLetters("EA"), "EAX");
}

// A woman's day of birth is raised by 40, so Laura's 1 January 1990 becomes 90A41.
TEST(lmfoundation_FiscalCode, ComputeFiscalCodeCases) {
  struct Case {
    const char *surname, *name, *sex, *comune;
    QDate birth;
    const char* code;
  } cases[] = {
      {"Rossi", "Mario", "M", "A562", {1985, 12, 10}, "RSSMRA85T10A562S"},
      {"Bianchi", "Laura", "f", "Z404", {1990, 1, 1}, "BNCLRA90A41Z404C"},  // born abroad, lower-case sex
      {"Verdi", "Anna Maria", "F", "F205", {2002, 5, 5}, "VRDNMR02E45F205E"},
      {"Fo", "Gianfranco", "M", "H501", {1970, 7, 1}, "FOXGFR70L01H501Z"},
      {"De Luca", "Mario", "M", "H501", {1960, 8, 15}, "DLCMRA60M15H501G"},
  };
  for (const auto& c : cases) {
    const QString code = ComputeFiscalCode(c.surname, c.name, c.sex, c.comune, c.birth);
    EXPECT_EQ(code, c.code) << c.surname;
    // Ties the two functions together: a computed code must carry the control letter that the
    // check expects.
    EXPECT_TRUE(CheckFiscalCode(code, QString())) << c.surname;
  }
}

TEST(lmfoundation_FiscalCode, DecodeCardTexts) {
  struct Case {
    const char* text;
    const char *surname, *name, *sex, *comune;
    QDate birth;
  } cases[] = {
      {"RSSMRA85T10A562S ROSSI MARIO", "ROSSI", "MARIO", "M", "A562", {1985, 12, 10}},
      {"RSSMRA85T10A56NH ROSSI MARIO", "ROSSI", "MARIO", "M", "A562", {1985, 12, 10}},  // omocodia
      {"rssmra85t10a562s ROSSI MARIO", "ROSSI", "MARIO", "M", "A562", {1985, 12, 10}},  // lower-case code
      {"VRDNMR02E45F205E VERDI ANNA MARIA", "VERDI", "ANNA MARIA", "F", "F205", {2002, 5, 5}},
      {"DLCMRA60M15H501G DE LUCA MARIO", "DE LUCA", "MARIO", "M", "H501", {1960, 8, 15}},
      {"BNCLRA90A41Z404C  BIANCHI LAURA  ", "BIANCHI", "LAURA", "F", "Z404", {1990, 1, 1}},
      {"BNCLRA90A41Z404C LAURA BIANCHI", "BIANCHI", "LAURA", "F", "Z404", {1990, 1, 1}},  // reversed
      {"BNCLRA90A41Z404C BIANCHI", "BIANCHI", "", "F", "Z404", {1990, 1, 1}},            // one word
  };
  for (const auto& c : cases) {
    // A new record for each case, so no field can pass with a value left by the one before.
    Pazdata p;
    ASSERT_TRUE(DecodeFiscalCode(QString::fromLatin1(c.text), p)) << c.text;
    EXPECT_EQ(p.FCognome, c.surname) << c.text;
    EXPECT_EQ(p.FNome, c.name) << c.text;
    EXPECT_EQ(p.FSesso, c.sex) << c.text;
    // The place is decoded, the code is not: for RSSMRA85T10A56NH this is A562, while
    // FCodiceFiscale keeps the N as read.
    EXPECT_EQ(p.FCodComune, c.comune) << c.text;
    EXPECT_EQ(p.FDataNascita, c.birth) << c.text;
    EXPECT_EQ(p.FCodiceFiscale, QString::fromLatin1(c.text).left(16));
    EXPECT_EQ(p.FstrOrig, QString::fromLatin1(c.text));
  }
}

TEST(lmfoundation_FiscalCode, DecodeRefusesBadCodes) {
  for (const char* t : {"", "RSSMRA85T10A56", "RSSMRA85Z10A562S ROSSI MARIO" /* month Z */,
                        "RSSMRA85T32A562S ROSSI MARIO" /* day 32 */, "RSSMRA85B30A562S ROSSI MARIO" /* 30 Feb */,
                        "RSSMRAX5T10A562S ROSSI MARIO" /* year not a digit */}) {
    Pazdata p;
    EXPECT_FALSE(DecodeFiscalCode(QString::fromLatin1(t), p)) << t;
  }
  Pazdata company;
  // A VAT number is accepted but leaves FCodiceFiscale empty, so a true result alone does not mean
  // that a person was decoded.
  EXPECT_TRUE(DecodeFiscalCode("12345678903", company));
  EXPECT_TRUE(company.FCodiceFiscale.isEmpty());
  EXPECT_EQ(company.FstrOrig, "12345678903");
}

TEST(lmfoundation_FiscalCode, CenturyAndSexFromDigits) {
  // Padded to two digits, as in a code: 5 becomes "05".
  const QString cur = QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'));
  // Two digits not below the current year's mean 19xx, smaller ones 20xx. In 2030, "30" would be
  // 1930 and "00" 2000. The expectations follow the clock, so the test does not age.
  EXPECT_EQ(FiscalBirthDate(cur, "1", "01").year(), 1900 + cur.toInt());
  EXPECT_EQ(FiscalBirthDate("00", "1", "01").year(), cur.toInt() > 0 ? 2000 : 1900);
  EXPECT_EQ(FiscalBirthDate("85", "12", "45"), QDate(1985, 12, 5));
  // The border: 40 still counts as male, anything to be read as female lies above it.
  EXPECT_EQ(FiscalSex("40"), "M");
  EXPECT_EQ(FiscalSex("45"), "F");
}

TEST(lmfoundation_FiscalCode, SplitFullNameRules) {
  QString s, n;
  // MARIO is the only later word starting with M, so all before it is the surname.
  SplitFiscalFullName("DLC", "MRA", "DE LUCA MARIO", s, n);
  EXPECT_EQ(s, "DE LUCA");
  EXPECT_EQ(n, "MARIO");
  // No word starts with N: the trailing run ANNA MARIA gives NMR.
  SplitFiscalFullName("VRD", "NMR", "VERDI ANNA MARIA", s, n);
  EXPECT_EQ(s, "VERDI");
  EXPECT_EQ(n, "ANNA MARIA");
  // The run matches but the surname letters do not: whole text as surname.
  SplitFiscalFullName("XYZ", "NMR", "VERDI ANNA MARIA", s, n);
  EXPECT_EQ(s, "VERDI ANNA MARIA");
  // n held ANNA MARIA from the call before, so this also shows that it is cleared.
  EXPECT_TRUE(n.isEmpty());
  // Two later words start with M: step 1 does not decide.
  SplitFiscalFullName("DMI", "MRA", "DI MAIO MARIO", s, n);
  // MAIO and MARIO both start with M. The trailing run MARIO gives MRA and the rest, DI MAIO,
  // gives DMI, so the split falls there.
  EXPECT_EQ(s, "DI MAIO");
  EXPECT_EQ(n, "MARIO");
}

TEST(lmfoundation_FiscalCode, RefusalsAreToldOnlyWhenAsked) {
  ui::ScriptedPrompter p;
  p.setAcknowledgeBoxes(true);
  // A false flag or an empty caption keeps the refusal silent; the result is the same.
  EXPECT_FALSE(CheckVatNumber("12345678904", false));
  EXPECT_FALSE(CheckFiscalCode("RSSMRA85T10A562T", QString()));
  EXPECT_TRUE(p.texts().isEmpty());

  EXPECT_FALSE(CheckVatNumber("12345678904", true));
  EXPECT_FALSE(CheckVatNumber("1234567890", true));
  EXPECT_FALSE(CheckVatNumber("1234567890A", true));
  EXPECT_FALSE(CheckFiscalCode("RSSMRA85T10A562T", "Codice fiscale "));
  EXPECT_FALSE(CheckFiscalCode("RSSMRA85T10A562", "Codice fiscale "));
  EXPECT_FALSE(CheckFiscalCode("12345678904", "Codice fiscale "));
  // The texts come in call order. The caption appears only for a wrong control letter; a wrong
  // length has its own text, and eleven digits get the VAT message.
  EXPECT_EQ(p.texts(), QStringList({"Partita IVA non valida: il codice di controllo erratao",
                                    "La lunghezza della partita IVA diversa da 11 caratteri.",
                                    "La partita IVA contiene dei caratteri non ammessi.", "Codice fiscale Errato",
                                    "Codice Fiscale Errato",
                                    "Partita IVA non valida: il codice di controllo erratao"}));
}
