#pragma once
// Pure rules of the image commands and the chart background: sizes of resized
// copies, the folder's background text. No data, no windows.
#include <QSize>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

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

// Acquisition devices ("sensori.ini").
// "<ID>" under [CodPersNumerico]: the badge without letters, blanks, "-" and "_",
// read as an integer and reduced by 99999 while above 99999 ("AB-123456" -> 23457).
// Throws lm::Error with a clear message when what is left is no number.
int NumericBadge(const QString& badge);
// Every occurrence of each "<KEY>" of values replaced by its text.
QString FillExchangeTemplate(QString text, const QList<QPair<QString, QString>>& values);
// [ExchangeCommand] split into the program and its arguments first (double quotes
// group), then "%s" replaced by the exchange text inside each: the patient's data
// can never start another command (no shell runs it).
QStringList ExchangeCommandArguments(const QString& command, const QString& exchangeText);

}  // namespace images
