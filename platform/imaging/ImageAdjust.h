#pragma once
// Changes made to a picture being retouched: rotation, mirror, resampling to a
// scale, the viewing colourings of an 8-bit palette, and the short list of undo
// steps a picture view keeps.
#include <QImage>
#include <QList>
#include <QSize>

namespace imaging {

// Rotated by degrees (counter-clockwise for positive angles, as the rotation
// dialog's bar reads), nearest pixel, the uncovered corners in background.
QImage Rotated(const QImage& image, double degrees, const QColor& background = Qt::black);
// Mirrored left to right (horizontal) and/or top to bottom (vertical).
QImage Mirrored(const QImage& image, bool horizontal, bool vertical);
// The size of a picture resampled to percent of its width, the height in
// proportion: width = round(w * percent / 100), height = round(width * h / w).
// Either may come out below 1 (nothing to apply then).
QSize ScaledSize(const QSize& size, int percent);

// The colourings offered for viewing a picture.
enum class Colouring { Grigi = 0, Verde = 1, Rosso = 2, Arcobaleno = 3, Negativo = 4 };
// The 256 palette entries of a colouring (Negativo has none: empty).
QList<QRgb> ColouringPalette(Colouring c);
// The picture in 8-bit palette form: one already in that form is kept; any
// other is turned into 256 grey levels ordered by brightness (index = level), so
// a palette colouring maps the picture's brightness.
QImage PaletteForm(const QImage& image);
// The picture coloured: its palette form with the colouring's palette, or, for
// Negativo, its palette form inverted.
QImage Coloured(const QImage& image, Colouring c);

// The undo steps of a picture being changed: at most limit pictures, the
// oldest dropped first.
class UndoSteps {
public:
  explicit UndoSteps(int limit = 4) : m_limit(limit) {}
  void save(const QImage& picture);
  bool canUndo() const { return !m_steps.isEmpty(); }
  int count() const { return int(m_steps.size()); }
  QImage last() const { return m_steps.isEmpty() ? QImage() : m_steps.last(); }
  QImage take();       // the most recent step, removed from the list
  void dropLast();     // the most recent step removed, nothing applied
  void clear() { m_steps.clear(); }

private:
  int m_limit;
  QList<QImage> m_steps;
};

}  // namespace imaging
