/*
 * Works on text alone, so the result does not depend on the locale.
 */
#include "HealthExpenseText.h"

QString JoinDocumentNumber(const QString& numero, const QString& apice) {
  QString out = numero;
  if (!apice.isEmpty()) out += apice.contains('/') ? apice : QStringLiteral("_") + apice;
  out.remove(' ');
  return out;
}

QString CurrencyToDotText(Currency amount) {
  QString text = amount.toPlainString();  // "1234.5000"
  // Only a text with a dot is trimmed: 1234.5000 becomes 1234.5, while 100 keeps its zeros.
  if (text.contains('.')) {
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

QString SistemaTSHelpUrl() { return QStringLiteral("https://www.lumetrazirc.it/manuale/impostazioni/sistema-ts"); }
