#pragma once
// Rules of the orthodontic images and their tracing values that need no window:
// a new image row, the exchange of two display positions, the record behind each
// thumbnail, the methods file "ortho.txt" (its menu, the import of a method's
// measures, the editor's load and write-back) and the masks of the value columns.
#include <QByteArray>
#include <QDate>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

// What each thumbnail of the strip carries (the image archive keeps TAddListInfo
// of the data module; this is its orthodontic counterpart): copies of the row's picture and
// measurements, made once per rebuild.
struct TOrtoListInfo {
  QString FPath;     // always empty: pictures come from the database
  qint64 FSize = 0;  // bytes of the picture
  int ID = 0;        // SIMB_ID of the image row
  QSize FPixels;     // picture size once the thumbnail is drawn
  QString FComment;  // NOME
  std::optional<QByteArray> FStream;     // IMMAGINE; none for an empty image
  std::optional<QByteArray> FStreamMis;  // MISURE; none when never measured
  float Scale = 1.0f;
  quint16 Resx = 0, Resy = 0;
};

// The most rows the folder's image dataset may hold for a picture to be added.
constexpr int kMaxImageRows = 6;
// Adding is allowed: the dataset open with at most six rows.
bool CanAddImage(ds::DataSet* images);
// "%s - %s %s": the date, the kind ("Collega", "Cattura", "Scatto") and x + 1.
QString ImageRowName(const QDate& day, const QString& kind, int x);
// Appends an image row (ID -1, X the row count before it, the fixed columns),
// with the picture and its name when jpeg is given (kind names it), and posts it.
// A refused post cancels the row and reaches the caller. Returns the new X.
int AddImageRow(ds::DataSet& images, const QByteArray* jpeg, const QString& kind);
// After the row movedSimbId went from oldX to newX (its Y holding oldX): the first
// other image row at newX with Y 0 takes oldX, then the moved row's Y goes to 0.
void ExchangeImagePosition(ds::DataSet& images, int movedSimbId, int oldX, int newX);

// --- "ortho.txt"

// The methods file beside the program.
QString OrthoFile();
// The method names of section "list", in file order; none when the file is missing.
QStringList OrthoMethods(const QString& file);
// The values of a method's lines in file order; a repeated key gives the first one's value.
QStringList OrthoMethodValues(const QString& file, const QString& method);

// The columns a method line fills, in line order.
extern const std::array<const char*, 6> kTracingLineColumns;  // DATO VAL_NORM DEVPOS DEVNEG TIPOMISURA NOTE
// The fields of a line as the import reads them: a field is unset when the line
// ended before it, or when VAL_NORM, DEVPOS or DEVNEG is a lone blank.
std::array<std::optional<QString>, 6> SplitImportLine(const QString& value);
// Appends one tracing row (TIPODATO 0) per value and posts it. A refused post
// cancels that row and reaches the caller (the rows before it stay); in every
// case the dataset ends on its first row.
void ImportMethod(ds::DataSet& tracing, const QStringList& values);

// The fields of a line as the editor reads them: exactly as they stand, the
// remainder of the line in the field where the separators run out.
std::array<QString, 6> SplitMethodLine(const QString& value);
// A line as the editor writes it: "; " for an empty middle field, the note only when set.
QString MethodLineText(const std::array<QString, 6>& fields);
// The editor's tables: methods (Nome 20, ID) and lines (ID, DATO 20, VAL_NORM 20,
// TIPOMISURA 1, Ordine, DEVPOS 15, DEVNEG 15, Note 30).
void DefineMethodTables(ds::MemDataSet& methods, ds::MemDataSet& lines);
// Fills both tables from the file (empty when missing); longer values are cut.
void LoadMethods(const QString& file, ds::MemDataSet& methods, ds::MemDataSet& lines);
// Writes "list" and each method's section back, lines in Ordine order numbered
// from 0, empty DATO skipped; TYPE and unlisted sections kept; the file replaced whole.
void SaveMethods(const QString& file, ds::MemDataSet& methods, ds::MemDataSet& lines);
// One more than the highest method identifier in the table (0 when empty).
int NextMethodId(ds::MemDataSet& methods);

// Mask A of the standard value and mask B of the values and deviations.
QString TracingMaskA();
QString TracingMaskB();
// The whole text matches the mask (an empty text is allowed: the column stays empty).
bool MatchesMask(const QString& mask, const QString& text);
