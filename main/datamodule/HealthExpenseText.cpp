/*
 * Supplies the manual's address and the document number: "12" with "A" gives "12_A", with "/A"
 * "12/A".
 */
#include "HealthExpenseText.h"

QString JoinDocumentNumber(const QString& numero, const QString& apice) {
  QString out = numero;
  if (!apice.isEmpty()) out += apice.contains('/') ? apice : QStringLiteral("_") + apice;
  out.remove(' ');
  return out;
}

QString SistemaTSHelpUrl() { return QStringLiteral("https://www.lumetrazirc.it/manuale/impostazioni/sistema-ts"); }
