/*
 * Pure functions that turn patient values given as arguments into texts, dates and line lists;
 * they keep no state between calls, so they can be called in any order.
 */
#include "PatientFindRules.h"

void PulisciTelefono(QString& text) {
  // Runs from the end so that a removal does not shift the characters still to be visited. "Tel.
  // 06/123" becomes " 06123": the blank stays.
  for (int i = int(text.size()) - 1; i >= 0; --i) {
    const char16_t c = text[i].unicode();
    if (c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) text.remove(i, 1);
  }
}

QString PatientContactText(const QString& cognome, const QString& nome, const QString& telcell,
                           const QString& email, const QString& sms) {
  // Empty or non-numeric text converts to 0, which matches neither branch, so the result is empty.
  const int pref = sms.trimmed().toInt();
  QString text;
  if ((pref == 1 || pref == 3) && !telcell.isEmpty()) {
    QString cell = telcell;
    PulisciTelefono(cell);
    text = QStringLiteral("%1,%2,%3").arg(cognome, nome, cell);
  }
  if ((pref == 2 || pref == 3) && !email.isEmpty()) {
    const QString mail = QStringLiteral("%1,%2,%3").arg(cognome, nome, email);
    // The line break is added only after a mobile line: preference 3 without a mobile number gives
    // the e-mail line alone.
    text = text.isEmpty() ? mail : text + QStringLiteral("\r\n") + mail;
  }
  return text;
}

QString PatientCodeText(const QString& cognome, const QString& nome, const QString& badge) {
  return QStringLiteral("%1,%2,%3,").arg(cognome, nome, badge);
}

QString PatientPhoneText(const QString& telefono, const QString& ufficio, const QString& cellulare) {
  QString t;
  if (!telefono.isEmpty()) t += QStringLiteral("Ab ") + telefono;
  // The leading blank stays even when no home number precedes it.
  if (!ufficio.isEmpty()) t += QStringLiteral(" uff ") + ufficio;
  if (!cellulare.isEmpty()) t += QStringLiteral(" cell ") + cellulare;
  return t;
}

QList<QDate> BirthdayDays(const QDate& today) { return {today, today.addDays(1), today.addDays(2)}; }

// 1 January 1900 gives 2; earlier dates than the base give negative numbers.
double DelphiDate(const QDate& date) { return double(QDate(1899, 12, 30).daysTo(date)); }

QString QuickListCode(const QString& line) {
  const int eq = int(line.indexOf(QLatin1Char('=')));
  // Later "=" signs belong to the code: "A=B=C" gives "B=C". A line without "=" gives an empty
  // string, as "A=" does.
  return eq < 0 ? QString() : line.mid(eq + 1);
}

QStringList CephalometryCommandLines(const TCephalometryPatient& p) {
  // Month and day are padded to two digits: 5 March 1980 becomes "19800305".
  const QString birth = p.nascita.isValid() ? QString::asprintf("%d%.2d%.2d", p.nascita.year(), p.nascita.month(),
                                                                p.nascita.day())
                                            : QString();
  // The position of a value is its meaning, so a missing value stays as an empty line instead of
  // moving the following ones up. A sex other than "M" gives "0".
  return {p.badge,  p.nome,   p.cognome,
          p.sesso == QLatin1String("M") ? QStringLiteral("1") : QStringLiteral("0"),
          p.cf,     p.natoA,  birth, p.indirizzo, p.telefono, QString(), p.imageFolder};
}
