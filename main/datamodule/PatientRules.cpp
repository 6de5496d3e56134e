/*
 * Turns plain patient values into texts, codes, dates and decisions, so the caller fetches the
 * values beforehand and applies the result itself. The functions here keep no state between calls
 * and need no particular order. Where there is nothing to give back, the answer is a marker such
 * as -1, an empty text or an invalid date, which the caller has to test for.
 */
#include "PatientRules.h"

#include <QLocale>
#include <algorithm>

#include "DMCltMenu.h"

QString ChartFieldName(int index) { return ClinMaskFieldName(index); }

int IndexOfListValue(const QStringList& lines, const QString& text) {
  for (int i = 0; i < lines.size(); ++i) {
    const int eq = lines[i].indexOf(QLatin1Char('='));
    // A line without "=" counts as having an empty value, so a search for an empty text finds it.
    const QString value = eq < 0 ? QString() : lines[i].mid(eq + 1);
    if (value.compare(text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString QuickListLine(const QString& cognome, const QString& nome, const QString& badge) {
  return QStringLiteral("%1 %2=%3").arg(cognome, nome, badge);
}

QString QuickListCaption(const QString& line) {
  const int eq = line.indexOf(QLatin1Char('='));
  return eq < 0 ? line : line.left(eq);
}

QString GeneratedPersonalCode(const QString& cognome, const QString& nome, qint32 random) {
  QString letters = cognome.left(3) + (nome.isEmpty() ? QStringLiteral("000") : nome.left(3));
  // "Rossi", "Mario" and -42 give "RosMar", reversed "raMsoR", and in the end "RAMSOR42".
  std::reverse(letters.begin(), letters.end());
  // The absolute value of the lowest 32-bit number does not fit 32 bits.
  QString code = letters + QString::number(qAbs(qint64(random)));
  for (QChar& c : code)
    if (c == QLatin1Char('\'') || c == QLatin1Char('.') || c == QLatin1Char(' ')) c = QLatin1Char('_');
  // Six letters and a ten-digit number make 16 characters, so the cut drops the last two digits.
  return code.left(14).toUpper();
}

QString PrefixedPersonalCode(const QString& prefix, const QString& code) {
  if (prefix.isEmpty()) return code;
  // The end of the code is what gets lost: a prefix of 3 before a code of 14 makes 17, and the
  // last two characters go.
  return (prefix + code).left(PersonalCodeSize);
}

QString PatientFullName(const QString& cognome, const QString& nome, const QString& coniuge) {
  return cognome + QLatin1Char(' ') + nome + QLatin1Char(' ') + coniuge;
}

QString PatientFullAddress(const QString& indirizzo, const QString& citta, const QString& provincia,
                           const QString& cap) {
  return indirizzo + QLatin1Char(' ') + citta + QLatin1Char(' ') + provincia + QLatin1Char(' ') + cap;
}

QString PatientPhones(const QString& telefono, const QString& ufficio, const QString& cellulare) {
  QString s;
  if (!telefono.isEmpty()) s += QStringLiteral("Ab. ") + telefono;
  if (!ufficio.isEmpty()) s += QStringLiteral(" Uff. ") + ufficio;
  if (!cellulare.isEmpty()) s += QStringLiteral(" Cell. ") + cellulare;
  return s;
}

QString PatientStatusText(int barraMsg, int fileIndex, const TPatientStatusFields& p) {
  // Empty fields still become parts, so the join leaves two blanks in a row where one is missing.
  QStringList parts{QString::number(fileIndex + 1)};
  switch (barraMsg) {
    case 1: parts << p.allCog << p.dataDiNascita; break;
    case 2: parts << p.allCog << p.cf; break;
    case 3: parts << p.allCog << p.badge; break;
    case 4: parts << p.allCog << p.badge << p.cf; break;
    case 5: parts << p.cf; break;
    case 6: parts << p.badge << p.cf; break;
    case 7: break;
    default: parts << p.allCog; break;
  }
  QString text = parts.join(QLatin1Char(' '));
  if (!p.convenzionato.isEmpty()) text += QStringLiteral(" - (") + p.convenzionato + QLatin1Char(')');
  return text;
}

bool FolderReadOnly(const TReadOnlyInputs& in) {
  // For a logged-in operator with this restriction the answer is settled here, whatever the folder
  // row says.
  if (in.opAv && in.cartReadonly) return true;
  bool readOnly = false;
  if (!in.disattiva.isNull() && in.disattiva.isValid()) {
    bool ok = false;
    const int v = in.disattiva.toString().trimmed().toInt(&ok);
    // Null leaves the folder open, while an empty text fails to parse and closes it. "0" and
    // numbers other than 1 leave it open.
    readOnly = !ok || v == 1;  // a value that is no number cannot say "open"
  }
  // The lock can only add the restriction; it does not lift one set by the folder row.
  if (in.heldElsewhere && in.fullLock) readOnly = true;
  return readOnly;
}

TFolderChoice ChooseFolder(const TFolderChoiceInput& in) {
  TFolderChoice c;
  // The full list serves only when no folder is open, so a patient with none but deactivated
  // folders still gets one shown.
  const QList<TFolderRow>& rows = in.openRows.isEmpty() ? in.allRows : in.openRows;
  if (rows.isEmpty()) {
    c.curOpenCart = -100;
    c.curModulo = in.deptMode ? in.deptModule : (in.hostTag > 0 ? in.hostTag : 1);
    c.result = 2;
    return c;
  }
  c.curModulo = in.frontChartTag;
  c.curOpenCart = rows.first().numero;
  const int m0 = rows.first().modulo;
  // The front window already shows the first folder's module, so no module is asked for and the
  // first folder is taken.
  if (m0 == c.curModulo) c.curModulo = -1;
  c.result = 1;
  if (c.curModulo != -1) {
    c.result = 0;
    // With front tag 3 and rows (module 1, number 10) and (module 3, number 12), the loop picks
    // folder 12 and keeps module 3. The first match in display order wins.
    for (const TFolderRow& r : rows)
      if (r.modulo == c.curModulo) {
        c.curOpenCart = r.numero;
        c.result = 1;
        return c;
      }
    // No row has the front window's module and result stays 0. Department mode asks for a new
    // folder in its own module; otherwise the first row's folder and module are used.
    if (in.deptMode) {
      c.curModulo = in.deptModule;
      c.curOpenCart = -100;
    } else {
      c.curModulo = m0;
    }
  }
  return c;
}

QString CapitalizeWords(const QString& text) {
  QString out = text;
  for (int i = 0; i < out.size(); ++i) {
    const QChar c = out.at(i);
    if ((i == 0 || out.at(i - 1) == QLatin1Char(' ')) && c >= QLatin1Char('a') && c <= QLatin1Char('z'))
      out[i] = QChar(c.unicode() - 'a' + 'A');
  }
  return out;
}

QString GeneralPostcode(const QString& cap) {
  if (cap.size() != 5) return cap;
  // "20121" becomes "20100".
  return cap.left(3) + QStringLiteral("00");
}

bool ShortDateHasTwoDigitYears() { return QLocale::system().dateFormat(QLocale::ShortFormat).size() < 9; }

int AgeInYears(const QDate& birth, const QDate& today, bool twoDigitYears) {
  if (!birth.isValid() || !today.isValid()) return -1;
  // A birth year typed as 45 and read as 2045 is taken as 1945 while today is before that date in
  // 2045.
  const QDate b = twoDigitYears && birth > today ? birth.addYears(-100) : birth;
  int years = today.year() - b.year();
  // The birthday has not come yet this year. Someone born on 29 February turns a year older on 1
  // March in common years.
  if (today.month() < b.month() || (today.month() == b.month() && today.day() < b.day())) --years;
  return years;
}

QDate NextRecallDate(const QDate& visit, int frequency) {
  if (!visit.isValid() || frequency <= 0) return QDate();
  if (frequency == 12) return visit.addYears(1);
  return visit.addMonths(frequency);
}

bool OperatorListAdmits(const QString& list, const QString& code) {
  return list.isEmpty() || list.contains(code + QLatin1Char(';'));
}

QString NamesakeDescription(const QString& cognome, const QString& nome, const QDate& nascita, const QString& cf,
                            int file) {
  QString out = cognome + QLatin1Char(' ') + nome;
  if (nascita.isValid()) out += QStringLiteral(" Nato il ") + nascita.toString(QStringLiteral("dd/MM/yyyy"));
  if (!cf.isEmpty()) out += QStringLiteral(" CF ") + cf;
  return out + QStringLiteral(" sul file ") + QString::number(file);
}

QString NamesakeBirth(const QString& natoA, const QDate& nascita) {
  const QString date = nascita.isValid() ? nascita.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  // "Roma" and 5 March 1970 give "Roma il 05/03/1970".
  if (natoA.isEmpty()) return date;
  return date.isEmpty() ? natoA : natoA + QStringLiteral(" il ") + date;
}
