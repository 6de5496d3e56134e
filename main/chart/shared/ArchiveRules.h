#pragma once
// Rules of the image archive window that need no window: the limit combo's hint,
// where a new thumbnail goes, the answers written into a caller's buffer.
#include <QDate>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

namespace archive {

// Items of ComboBoxNumImg, in order; index 1..4 limit the strip to 5, 10, 20, 50.
QStringList LimitItems();

// The hint of the limit combo and "..." after a fill of `count` matching rows with
// the combo at `limitIndex` (-1: none); enabled: "..." can open more.
struct TLimitHint {
  QString text;
  bool enabled = false;
};
TLimitHint LimitHint(int limitIndex, int count);

// Where a row dated `rowDate` enters a strip whose thumbnails carry `dates`:
// first when dated today or later, else before the first thumbnail dated earlier
// than the row, and first as well when none is.
int InsertPosition(const QList<QDate>& dates, const QDate& rowDate, const QDate& today);

// Writes `text` as a zero-terminated UTF-16 text into a caller's buffer of
// `bytes` bytes, cut to fit; nothing for a null buffer or one without room for
// the terminator. The number of characters written, terminator excluded.
int WriteAnswer(void* buffer, int bytes, const QString& text);

// The zone codes of a zone text (codes separated by blanks).
QStringList ZoneCodes(const QString& zona);

// The folder combo's caption of a folder ("%s - %s" of Tipo and the opening date).
QString FolderCaption(const QString& tipo, const QDate& opened);

// Calibration of a picture by a line of known length. The line's length in
// pixels (two decimals); the millimetres it measures at dpi dots per inch and
// the resolution that makes it knownMm long, whole parts (0 for a 0 divisor).
double CalibraPixels(QPoint from, QPoint to);
int CalibraMm(double pixels, int dpi);
int CalibraDpi(double pixels, int knownMm);
// The largest resolution the images' DPI column (small integer) holds.
constexpr int kMaxStoredDpi = 32767;

}  // namespace archive
