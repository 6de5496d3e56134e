/*
 * Computes sizes, opacity steps, badge numbers and exchange texts from its arguments alone, and
 * reads and writes the folder background text. Nothing is kept between calls; bad input falls back
 * to a default or the unchanged value, except a badge without a number, which throws.
 */
#include "ImageRules.h"

#include <QProcess>
#include <QStringList>

#include "LmError.h"
#include <cmath>

namespace images {

QSize EmailResizeTarget(QSize picture, int choice) {
  static const QSize kBox[] = {{0, 0}, {1024, 768}, {2048, 1536}, {640, 480}};
  if (choice < 1 || choice > 3 || picture.width() <= 0 || picture.height() <= 0) return picture;
  // The shorter side is not limited by the box: with choice 1, 1200x1000 gives 1024x853. The
  // 64-bit product avoids overflow.
  const QSize box = kBox[choice];
  if (picture.height() < picture.width())
    return {box.width(), int(qint64(picture.height()) * box.width() / picture.width())};
  return {int(qint64(picture.width()) * box.height() / picture.height()), box.height()};
}

QSize PatientPhotoSize(QSize picture) {
  if (picture.width() <= 640) return picture;
  // 1000x750 gives 640x480; 2000x1 would round to height 0 and keeps 1.
  const int h = int(std::lround(double(picture.height()) * 640.0 / picture.width()));
  return {640, h > 0 ? h : picture.height()};
}

TSfondoCartella ReadSfondoCartella(const QString& stored) {
  TSfondoCartella s;
  QString text = stored;
  if (text.contains(QLatin1Char(';'))) {
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) return s;
    text = text.left(comma);
  }
  const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  int* fields[] = {&s.id, &s.x, &s.y, &s.opacity, &s.shown};
  for (int i = 0; i < parts.size() && i < 5; ++i) {
    bool ok = false;
    const int v = parts[i].toInt(&ok);
    // Stops at the first non-number: "12 30 x" sets id and x, the rest keep their defaults.
    if (!ok) break;
    *fields[i] = v;
  }
  return s;
}

QString WriteSfondoCartella(const TSfondoCartella& s) {
  return QStringLiteral("%1 %2 %3 %4 %5").arg(s.id).arg(s.x).arg(s.y).arg(s.opacity).arg(s.shown ? 1 : 0);
}

int AppliedOpacity(int stored) { return stored < 50 ? 200 : stored; }

int StepOpacity(int opacity, bool up) {
  // The stepped value is tested: 245 gives 250, but 246 gives 255; downwards 10 gives 5 and 9
  // gives 0.
  if (up) return opacity + 5 > 250 ? 255 : opacity + 5;
  return opacity - 5 < 5 ? 0 : opacity - 5;
}

int NumericBadge(const QString& badge) {
  QString digits;
  for (const QChar c : badge)
    if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('_')) digits += c;
  // Other signs stay in the text, so "12/34" throws, as does an empty rest.
  bool ok = false;
  qint64 n = digits.toLongLong(&ok);
  if (!ok)
    throw lm::Error(QStringLiteral("Il badge del paziente \"%1\" non contiene un numero: impossibile formare il codice "
                                   "numerico per il dispositivo ([CodPersNumerico])")
                        .arg(badge));
  while (n > 99999) n -= 99999;
  return int(n);
}

QString FillExchangeTemplate(QString text, const QList<QPair<QString, QString>>& values) {
  // Keys come without brackets; a placeholder with no pair stays in the text.
  for (const auto& [key, value] : values) text.replace(QLatin1Char('<') + key + QLatin1Char('>'), value);
  return text;
}

QStringList ExchangeCommandArguments(const QString& command, const QString& exchangeText) {
  // Splitting comes first, so a text such as "Rossi Anna" stays one argument despite its blank.
  QStringList args = QProcess::splitCommand(command);
  for (QString& a : args) a.replace(QStringLiteral("%s"), exchangeText);
  return args;
}

}  // namespace images
