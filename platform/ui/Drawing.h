#pragma once
// Two drawing helpers shared by the windows and the alert windows' painting.
class QColor;
class QPainter;
class QRect;

// Stripes of colours going linearly from the first to the last colour.
void DrawGradient(QPainter& canvas, const QRect& rect, const QColor& first, bool vertical, int bands,
                  const QColor& last);
// Width of the 52 letters A..Z, a..z in the painter's font divided by 52.
int AverageCharWidth(const QPainter& canvas);
