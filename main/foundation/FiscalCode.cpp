/*
 * Checks, builds and decodes Italian fiscal codes and VAT numbers. The Refusal functions return
 * the reason as text, empty when the value is accepted, and the Check functions show it and give a
 * bool. ComputeFiscalCode and the name splitting share the same letter rules, so a name read with
 * a code can be compared with the code's letters. DecodeFiscalCode first turns substitute letters
 * back into digits, then fills the record step by step.
 */
#include "FiscalCode.h"

#include "FoundationMessages.h"

#include <QStringList>

namespace {

const QString MonthLetters = QStringLiteral("ABCDEHLMPRST");
const QString OddTable = QStringLiteral("B1A0KKPPLLC2QQD3RRE4VVOOSSF5TTG6UUH7MMI8NNJ9WWZZYYXX");
const QString EvenTable = QStringLiteral("A0B1C2D3E4F5G6H7I8J9KKLLMMNNOOPPQQRRSSTTUUVVWWXXYYZZ");
const QString Vowels = QStringLiteral("AEIOU");
const QString Consonants = QStringLiteral("BCDFGHJKLMNPQRSTVWXYZ");
// Letters that stand for 0-9 in codes of homonyms.
const QString OmocodiaLetters = QStringLiteral("LMNPQRSTUV");
// 0-based positions of the code that hold digits.
constexpr int DigitPositions[] = {6, 7, 9, 10, 12, 13, 14};

// Index of the pair holding c, -1 when none.
int pairValue(const QString& table, QChar c) {
  // The value of a character is the index of its pair: in OddTable "C2" is the sixth pair, so both
  // C and 2 count 5. The tables hold capitals only.
  for (int i = 0; i + 1 < table.size(); i += 2)
    if (table[i] == c || table[i + 1] == c)
      return i / 2;
  return -1;
}

QString normalised(const QString& code) { return code.trimmed().toUpper(); }

bool allDigits(const QString& s) {
  if (s.isEmpty())
    return false;
  for (QChar c : s)
    if (c < '0' || c > '9')
      return false;
  return true;
}

}  // namespace

QString VatNumberRefusal(const QString& v) {
  // Empty is accepted, so a field that must be filled needs its own test.
  if (v.isEmpty())
    return {};
  if (v.size() != 11)
    return QStringLiteral("La lunghezza della partita IVA diversa da 11 caratteri.");
  if (!allDigits(v))
    return QStringLiteral("La partita IVA contiene dei caratteri non ammessi.");
  int s = 0;
  for (int i = 0; i < 10; ++i) {
    int d = v[i].digitValue();
    if (i % 2 == 1) {  // positions 2, 4, 6, 8, 10
      d *= 2;
      if (d > 9)
        d -= 9;
    }
    s += d;
  }
  // For "12345678903" the plain digits add up to 25 and the doubled ones to 22; 47 leaves 7, and
  // 10 - 7 is the final 3. The outer remainder turns 10 into 0 when the sum is a multiple of ten.
  if ((10 - s % 10) % 10 != v[10].digitValue())
    return QStringLiteral("Partita IVA non valida: il codice di controllo erratao");
  return {};
}

bool CheckVatNumber(const QString& v, bool show) {
  const QString refusal = VatNumberRefusal(v);
  if (refusal.isEmpty())
    return true;
  if (show)
    lmfoundation::ShowFoundationMessage(refusal);
  return false;
}

QChar FiscalControlLetter(const QString& first15) {
  if (first15.size() < 15)
    return {};
  int sum = 0;
  for (int i = 0; i < 15; ++i) {
    // Position i+1 is odd for even i.
    const int v = pairValue(i % 2 == 0 ? OddTable : EvenTable, first15[i]);
    // One character outside the table makes the result null, which callers must test before using
    // it.
    if (v < 0)
      return {};
    sum += v;
  }
  return QChar('A' + sum % 26);
}

QString FiscalCodeRefusal(const QString& codeIn, const QString& label) {
  const QString code = normalised(codeIn);
  if (code.isEmpty())
    return {};
  // A code that starts with a digit is judged as a VAT number.
  if (!code[0].isLetter())
    return VatNumberRefusal(code);
  if (code.size() != 16)
    return QStringLiteral("Codice Fiscale Errato");
  const QChar ctrl = FiscalControlLetter(code.left(15));
  // A null letter means an unreadable character among the first fifteen, and the code is refused.
  if (!ctrl.isNull() && ctrl == code[15])
    return {};
  return label + QStringLiteral("Errato");
}

bool CheckFiscalCode(const QString& codeIn, const QString& label) {
  const QString refusal = FiscalCodeRefusal(codeIn, label);
  if (refusal.isEmpty())
    return true;
  // An empty label makes the check silent.
  if (!label.isEmpty())
    lmfoundation::ShowFoundationMessage(refusal);
  return false;
}

namespace {
// Consonants and vowels in order; every other character is ignored.
void splitLetters(const QString& s, QString& cons, QString& vow) {
  for (QChar c : s) {
    if (Consonants.contains(c))
      cons += c;
    else if (Vowels.contains(c))
      vow += c;
  }
}
}  // namespace

QString FiscalSurnameLetters(const QString& s) {
  QString cons, vow;
  splitLetters(s, cons, vow);
  // Vowels and then X fill up short surnames: "FO" gives "FOX".
  return (cons.left(3) + vow + QStringLiteral("XXX")).left(3);
}

QString FiscalNameLetters(const QString& s) {
  QString cons, vow;
  splitLetters(s, cons, vow);
  // With four or more consonants the second is left out: "FRANCESCO" gives F, N, C, while "MARCO"
  // with just three keeps M, R, C.
  if (cons.size() > 3)
    return QString(cons[0]) + cons[2] + cons[3];
  return (cons + vow + QStringLiteral("XXX")).left(3);
}

QString ComputeFiscalCode(const QString& surname, const QString& name, const QString& sex,
                          const QString& codComune, const QDate& birth) {
  QString code = FiscalSurnameLetters(surname.toUpper()) + FiscalNameLetters(name.toUpper());
  code += QStringLiteral("%1").arg(birth.year() % 100, 2, 10, QLatin1Char('0'));
  // The bounds keep the index inside the table for an invalid date, whose month is 0.
  code += MonthLetters[qBound(1, birth.month(), 12) - 1];
  int day = birth.day();
  // Women have 40 added to the day: a woman born on 5 March 1980 gets "80C45".
  if (sex.compare(QStringLiteral("F"), Qt::CaseInsensitive) == 0)
    day += 40;
  code += QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0'));
  code += codComune;
  const QChar ctrl = FiscalControlLetter(code);
  // Without a control letter the code is returned short, so its length shows the failure.
  if (!ctrl.isNull())
    code += ctrl;
  return code;
}

QString FiscalUndoOmocodia(const QString& code16) {
  QString out = code16;
  // Only digit positions are touched, so the month letter at 8 and the letter at 11 stay. "UR" in
  // the year becomes "85". The control letter still belongs to the original spelling.
  for (int p : DigitPositions) {
    if (p >= out.size())
      break;
    const int d = OmocodiaLetters.indexOf(out[p]);
    if (d >= 0)
      out[p] = QChar('0' + d);
  }
  return out;
}

QDate FiscalBirthDate(const QString& yy, const QString& mm, const QString& dd) {
  // The month arrives here as a number, already converted from its letter by the caller.
  if (!allDigits(yy) || yy.size() != 2 || !allDigits(mm) || !allDigits(dd))
    return {};
  const int y2 = yy.toInt();
  const int cur2 = QDate::currentDate().year() % 100;
  const int year = (y2 < cur2 ? 2000 : 1900) + y2;
  int day = dd.toInt();
  if (day >= 40)
    day -= 40;
  return QDate(year, mm.toInt(), day);  // invalid when out of range
}

QString FiscalSex(const QString& dd) { return dd.toInt() <= 40 ? QStringLiteral("M") : QStringLiteral("F"); }

void SplitFiscalFullName(const QString& cogL, const QString& nomL, const QString& full, QString& surname,
                         QString& name) {
  if (full.isEmpty())
    return;
  const QStringList words = full.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Until a split is found the whole text counts as surname and the name is empty; this is also
  // the result when no step matches.
  surname = full;
  name.clear();
  if (words.size() < 2)
    return;  // one word: nothing tells the given name apart
  if (words.size() == 2) {
    // Card order is surname first; the reverse order is accepted when only it matches.
    if (FiscalSurnameLetters(words[0]) == cogL && FiscalNameLetters(words[1]) == nomL) {
      surname = words[0];
      name = words[1];
    } else if (FiscalSurnameLetters(words[1]) == cogL && FiscalNameLetters(words[0]) == nomL) {
      surname = words[1];
      name = words[0];
    }
    return;
  }

  // Step 1: exactly one later word starts with the first name letter.
  if (!nomL.isEmpty()) {
    int found = -1, hits = 0;
    for (int i = 1; i < full.size(); ++i)
      if (full[i - 1] == QLatin1Char(' ') && full[i] == nomL[0]) {
        ++hits;
        found = i;
      }
    // With name letters "MRA", "DE ROSSI MARIO" has one later word in M, giving "DE ROSSI" and
    // "MARIO". Two or more hits are ambiguous and go on to step 2.
    if (hits == 1) {
      name = full.mid(found);
      surname = full.left(found - 1);
      return;
    }
  }

  // Step 2: the shortest run of trailing words giving the name letters.
  for (int k = 1; k < words.size(); ++k) {
    const QString run = words.mid(words.size() - k).join(QLatin1Char(' '));
    if (FiscalNameLetters(run) != nomL)
      continue;
    const QString sur = words.mid(0, words.size() - k).join(QLatin1Char(' ')).trimmed();
    // The first run that fits the name letters decides; if the surname letters then disagree, no
    // longer run is tried.
    if (FiscalSurnameLetters(sur) == cogL) {
      name = run.trimmed();
      surname = sur;
    }
    return;
  }
}

bool DecodeFiscalCode(const QString& text, Pazdata& rec) {
  rec.FstrOrig = text;
  if (text.isEmpty())
    return false;
  // Here true comes with only FstrOrig filled, so the caller cannot take the other fields as set.
  if (!text[0].isLetter())
    return true;  // a company's number: nothing to decode
  if (text.size() < 16)
    return false;
  const QString code = text.left(16).toUpper();
  const QString plain = FiscalUndoOmocodia(code);
  // The code is kept as read, substitute letters included, while the fields below come from the
  // restored digits: "H5LM" gives "H501". Both stay in the record even if a later step returns
  // false.
  rec.FCodiceFiscale = text.left(16);
  rec.FCodComune = plain.mid(11, 4);
  const QString full = text.mid(16).trimmed();
  // indexOf gives -1 for a letter that is no month, hence 0 after the addition; C gives 3.
  const int month = MonthLetters.indexOf(plain[8]) + 1;
  if (month <= 0)
    return false;
  const QString dd = plain.mid(9, 2);
  if (!allDigits(dd))
    return false;
  rec.FSesso = FiscalSex(dd);
  rec.FDataNascita = FiscalBirthDate(plain.mid(6, 2), QString::number(month), dd);
  if (!rec.FDataNascita.isValid())
    return false;
  QString surname, name;
  SplitFiscalFullName(code.left(3), code.mid(3, 3), full, surname, name);
  rec.FCognome = surname;
  rec.FNome = name;
  return true;
}
