#pragma once
// Pure rules of the image commands and the chart background: sizes of resized
// copies, the folder's background text. No data, no windows.
#include <QSize>
#include <QString>

namespace images {

// "Dimensione File": 0 original, 1 medium (1024x768), 2 large (2048x1536),
// 3 small (640x480). A landscape picture (height below width) gets the width and
// the height in proportion (truncated); any other the height and the width in
// proportion. Choice 0 or an empty size: the size unchanged.
QSize EmailResizeTarget(QSize picture, int choice);
// The patient's photo: wider than 640 pixels -> width 640, height in proportion
// (rounded; kept when it would not be above 0).
QSize PatientPhotoSize(QSize picture);

// CARTELLE.IMMAGINE_SFONDO: "%d %d %d %d %d" = AUTOID, X, Y, opacity, shown.
struct TSfondoCartella {
  int id = 0, x = 0, y = 0, opacity = 200, shown = 1;
  bool operator==(const TSfondoCartella&) const = default;
};
// Missing numbers keep their defaults; a text of an older version (holding ";")
// is read up to its first "," only (nothing when there is none).
TSfondoCartella ReadSfondoCartella(const QString& text);
QString WriteSfondoCartella(const TSfondoCartella& s);
// The opacity the chart is given: below 50 -> 200.
int AppliedOpacity(int stored);
// Opacity +/- 5 within 0..255 (above 250 -> 255, below 5 -> 0).
int StepOpacity(int opacity, bool up);

}  // namespace images
