/*
 * Calculations behind the image archive that work from their arguments alone, with no shared state
 * or order of calls. CalibraPixels gives the length that CalibraMm and CalibraDpi take.
 */
#include "ArchiveRules.h"

#include <cmath>

#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace archive {

QStringList LimitItems() {
  return {QStringLiteral("Apri tutte le immagini"), QStringLiteral("Apri max 5 immagini"),
          QStringLiteral("Apri max10 immagini"), QStringLiteral("Apri max20 immagini"),
          QStringLiteral("Apri max50 immagini")};
}

TLimitHint LimitHint(int limitIndex, int count) {
  // Indexed like LimitItems. With index 2 and 30 rows the hint is "Aperte 10 di 30 Immagini";
  // index 0 or -1 means no limit.
  static const int caps[] = {0, 5, 10, 20, 50};
  if (limitIndex >= 1 && limitIndex <= 4 && count >= caps[limitIndex])
    return {QStringLiteral("Aperte %1 di %2 Immagini").arg(caps[limitIndex]).arg(count), true};
  return {QStringLiteral("Aperte tutte le %1 Immagini").arg(count), false};
}

int InsertPosition(const QList<QDate>& dates, const QDate& rowDate, const QDate& today) {
  if (!rowDate.isValid() || rowDate >= today) return 0;
  // Expects the newest first and passes over undated thumbnails: days 20, 10, 5 and a row of day 7
  // give 2.
  for (int i = 0; i < dates.size(); ++i)
    if (dates[i].isValid() && dates[i] < rowDate) return i;
  return 0;
}

int WriteAnswer(void* buffer, int bytes, const QString& text) {
  if (!buffer || bytes < 2) return 0;
  // Counts UTF-16 units less the terminator: 9 bytes leave room for 3.
  const int room = bytes / 2 - 1;
  const int n = std::min<int>(room, int(text.size()));
  auto* out = static_cast<char16_t*>(buffer);
  std::memcpy(out, text.utf16(), size_t(n) * 2);
  out[n] = 0;
  return n;
}

QStringList ZoneCodes(const QString& zona) {
  return zona.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString FolderCaption(const QString& tipo, const QDate& opened) {
  return QStringLiteral("%1 - %2").arg(tipo, opened.toString(QStringLiteral("dd/MM/yyyy")));
}

double CalibraPixels(QPoint from, QPoint to) {
  const double dx = to.x() - from.x(), dy = to.y() - from.y();
  return std::round(std::sqrt(dx * dx + dy * dy) * 100.0) / 100.0;
}

// At 25.4 mm per inch, 300 pixels at 300 dpi give 25.4, cut to 25.
int CalibraMm(double pixels, int dpi) { return dpi == 0 ? 0 : int(pixels * 254.0 / (dpi * 10.0)); }

int CalibraDpi(double pixels, int knownMm) { return knownMm == 0 ? 0 : int(pixels * 254.0 / (knownMm * 10.0)); }

}  // namespace archive
