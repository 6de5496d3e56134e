#pragma once
// Drawing helpers shared by the windows and the alert windows' painting.
class QColor;
class QPainter;
class QRect;

// Stripes of colours going linearly from the first to the last colour.
void DrawGradient(QPainter& canvas, const QRect& rect, const QColor& first, bool vertical, int bands,
                  const QColor& last);
// Width of the 52 letters A..Z, a..z in the painter's font divided by 52.
int AverageCharWidth(const QPainter& canvas);
// A colour stored as the old programs stored it (0x00BBGGRR) and back; 0 means "not set".
QColor ColorFromWin(int value);
int WinFromColor(const QColor& c);
