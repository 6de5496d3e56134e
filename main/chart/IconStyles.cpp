/*
 * Picks the next code for treatment icons, category icons and styles from the codes already in
 * use.
 */
#include "IconStyles.h"

namespace chart {

QString NextTreatmentIconCode(const QStringList& used) {
  for (int n = 1; n <= 9; ++n)
    for (char c = 'A'; c <= 'Z'; ++c) {
      const QString code = QChar(c) + QString::number(n);
      // Case is ignored, so "a1" also blocks "A1".
      if (!used.contains(code, Qt::CaseInsensitive)) return code;
    }
  return QStringLiteral("A10");
}

QString NextCategoryIconCode(const QStringList& used) {
  int highest = -1;
  for (const QString& c : used) {
    bool ok = false;
    const int v = c.trimmed().toInt(&ok);
    // The highest code counts, not the first gap: "0" and "2" give "3".
    if (ok && v > highest) highest = v;
  }
  return QString::number(highest + 1);
}

QStringList CategoryIconCodes(int n) {
  QStringList codes;
  for (int i = 0; i < n; ++i) codes << QString::number(i);
  return codes;
}

QString NextStyleId(const QStringList& used) {
  for (int c = 65; c <= 253; ++c) {
    const QString id = QString(QChar(c));
    if (!used.contains(id)) return id;
  }
  return {};
}

}  // namespace chart
