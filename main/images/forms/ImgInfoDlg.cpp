/*
 * Fills a two-column grid with the size and EXIF properties of one picture. ReadParameters clears
 * the grid, reads the tags from the file's bytes and passes each property through one local
 * helper, which drops values that say nothing and places the rest one below the other. The pixel
 * sizes are settled first because the resolution rows turn them into millimetres. Rows then reads
 * the grid back as text.
 */
#include "ImgInfoDlg.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "Exif.h"

TImgInfoDlg::TImgInfoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImgInfoDlg"));
  setWindowTitle(QStringLiteral("Informazioni Immagine"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* l = new QVBoxLayout(this);
  // The 80 rows are only a starting size: ReadParameters adds a row when the values need more.
  StringGrid1 = new QTableWidget(80, 2);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Prorietà"), QStringLiteral("Valore")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setColumnWidth(0, 128);
  StringGrid1->setColumnWidth(1, 234);
  l->addWidget(StringGrid1);
  resize(400, 420);
}

void TImgInfoDlg::ReadParameters(const QImage& picture, const QByteArray& fileBytes) {
  // Removes the cells of the previous picture but keeps the headers and the row count.
  StringGrid1->clearContents();
  const imaging::ExifTags tags = imaging::ReadExifTags(fileBytes);
  auto exif = [&tags](const char* key) { return tags.value(QString::fromLatin1(key)); };
  int row = 0;
  auto add = [this, &row](const QString& label, const QString& value) {
    // The test is on the whole text, so a tag whose value is exactly "0" gets no row, while "0.0"
    // would. A skipped value leaves no gap, since row advances only after a row is written.
    if (value.isEmpty() || value == QLatin1String("-1") || value == QLatin1String("-1000") || value == QLatin1String("0"))
      return;
    if (row >= StringGrid1->rowCount()) StringGrid1->setRowCount(row + 1);
    StringGrid1->setItem(row, 0, new QTableWidgetItem(label));
    StringGrid1->setItem(row, 1, new QTableWidgetItem(value));
    ++row;
  };
  // The EXIF size wins over the picture's own. toInt gives 0 for text that is no number, which
  // also selects the fallback.
  auto pixels = [&exif](const char* key, int own) {
    const int v = exif(key).toInt();
    return v != 0 ? v : own;
  };
  const int width = pixels("Exif.Photo.PixelXDimension", picture.width());
  const int height = pixels("Exif.Photo.PixelYDimension", picture.height());
  add(QStringLiteral("Larghezza Immagine (px)"), QString::number(width));
  add(QStringLiteral("Altezza Immagine (px)"), QString::number(height));
  add(QStringLiteral("Descrizione Immagine"), exif("Exif.Image.ImageDescription"));
  add(QStringLiteral("Make"), exif("Exif.Image.Make"));
  add(QStringLiteral("Modello"), exif("Exif.Image.Model"));
  add(QStringLiteral("Orientamento"), exif("Exif.Image.Orientation"));
  // a resolution with the side in millimetres: pixels * 254 / (whole dpi * 10)
  auto resolution = [&exif](const char* key, int side) {
    QString v = exif(key);
    // Text that is not a plain number, such as a fraction, gives 0 here and is shown without
    // millimetres.
    const double dpi = v.toDouble();
    // The second test keeps a value such as 0.5 from becoming a division by zero. With a side of
    // 1000 pixels and "300", the row reads "300 (84.67 mm)".
    if (dpi > 0 && std::trunc(dpi) >= 1)
      v += QStringLiteral(" (") + QString::number(std::round(side * 254.0 / (std::trunc(dpi) * 10.0) * 100) / 100) +
           QStringLiteral(" mm)");
    return v;
  };
  add(QStringLiteral("Risoluzione X"), resolution("Exif.Image.XResolution", width));
  add(QStringLiteral("Risoluzione Y"), resolution("Exif.Image.YResolution", height));
  add(QStringLiteral("Copyright"), exif("Exif.Image.Copyright"));
  add(QStringLiteral("Software"), exif("Exif.Image.Software"));
  add(QStringLiteral("Data e Ora"), exif("Exif.Image.DateTime"));
  add(QStringLiteral("Data e Ora Originale"), exif("Exif.Photo.DateTimeOriginal"));
  add(QStringLiteral("Data e Ora Acquisizione"), exif("Exif.Photo.DateTimeDigitized"));
  add(QStringLiteral("Tempo Esposizione (sec)"), exif("Exif.Photo.ExposureTime"));
  add(QStringLiteral("Valore Esposizione"), exif("Exif.Photo.FNumber"));
  add(QStringLiteral("Programma Esposizione"), exif("Exif.Photo.ExposureProgram"));
  for (const char* name : {"CompressedBitsPerPixel", "ShutterSpeedValue", "ApertureValue", "BrightnessValue",
                           "ExposureBiasValue", "MaxApertureValue", "SubjectDistance", "LightSource", "Flash"})
    add(QString::fromLatin1(name), tags.value(QStringLiteral("Exif.Photo.") + QString::fromLatin1(name)));
  add(QStringLiteral("Lunghezza Focale"), exif("Exif.Photo.FocalLength"));
  add(QStringLiteral("ColorSpace"), exif("Exif.Photo.ColorSpace"));
  add(QStringLiteral("RelatedSoundFile"), exif("Exif.Photo.RelatedSoundFile"));
  // The XP prefix is part of both texts: "Title" is looked up as Exif.Image.XPTitle and labelled
  // "XP Title".
  for (const char* name : {"Title", "Comment", "Author", "Keywords", "Subject"})
    add(QStringLiteral("XP ") + QString::fromLatin1(name), tags.value(QStringLiteral("Exif.Image.XP") + QString::fromLatin1(name)));
}

// Returns what the grid holds now, so edits made by the user are included. Rows without a label
// cell are passed over.
QStringList TImgInfoDlg::Rows() const {
  QStringList out;
  for (int r = 0; r < StringGrid1->rowCount(); ++r)
    if (QTableWidgetItem* l = StringGrid1->item(r, 0)) out << l->text() + QLatin1Char('=') + StringGrid1->item(r, 1)->text();
  return out;
}
