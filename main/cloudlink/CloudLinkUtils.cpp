/*
 * Small stateless helpers of the cloud link: random text, treatment progress, the folder
 * description to send and the start of a recall month.
 */
#include "CloudLinkUtils.h"

#include <QRandomGenerator>
#include <cmath>

QString RandomDigitsAndLetters(int n) {
  static const QString chars = QStringLiteral("1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  QString out;
  out.reserve(qMax(n, 1));
  for (int i = 0; i < qMax(n, 1); ++i) out += chars.at(int(QRandomGenerator::system()->bounded(quint32(chars.size()))));
  return out;
}

int FolderProgress(Currency preventivo, Currency cureFatte) {
  if (preventivo.isZero()) return 0;
  if (cureFatte == preventivo) return 100;
  // 25 done of 200 is 12.5 and gives 12; 75 of 200 is 37.5 and gives 38. More done than quoted
  // gives over 100.
  return int(std::nearbyint(cureFatte.toDouble() * 100.0 / preventivo.toDouble()));  // half to even
}

QString FolderDescription(const QString& descrizione, bool onCloud) {
  if (onCloud || descrizione.contains(QLatin1String("Ciclo"))) return descrizione;
  return QStringLiteral("Ciclo di cure di ") + descrizione;
}

QDate RecallStart(int mese, int anno) { return QDate(anno, 1, 1).addMonths(mese); }
