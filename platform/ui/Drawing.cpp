/*
 * Paints banded gradients, measures an average letter width and converts colours to and from
 * integers that hold red in the lowest byte.
 */
#include "Drawing.h"

#include <QPainter>

void DrawGradient(QPainter& canvas, const QRect& rect, const QColor& first, bool vertical, int bands,
                  const QColor& last) {
  if (bands <= 0 || rect.isEmpty()) return;
  const int length = vertical ? rect.height() : rect.width();
  int start = 0;
  for (int i = 0; i < bands; ++i) {
    // Each end is rounded from the running total, so bands meet without gaps and the last one ends
    // exactly at length: 10 pixels in 3 bands end at 3, 7 and 10.
    const int end = int((qint64(i + 1) * length + bands / 2) / bands);
    const auto mix = [&](int a, int b) { return a + (b - a) * i / qMax(1, bands - 1); };
    const QColor c(mix(first.red(), last.red()), mix(first.green(), last.green()), mix(first.blue(), last.blue()));
    const QRect band = vertical ? QRect(rect.left(), rect.top() + start, rect.width(), end - start)
                                : QRect(rect.left() + start, rect.top(), end - start, rect.height());
    // With more bands than pixels some bands come out empty and are skipped.
    if (band.width() > 0 && band.height() > 0) canvas.fillRect(band, c);
    start = end;
  }
}

int AverageCharWidth(const QPainter& canvas) {
  QString letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += QLatin1Char(c);
  for (char c = 'a'; c <= 'z'; ++c) letters += QLatin1Char(c);
  return canvas.fontMetrics().horizontalAdvance(letters) / 52;
}

QColor ColorFromWin(int value) { return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff); }
int WinFromColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
