#pragma once
// "Informazioni Immagine": the technical and EXIF properties of a picture, one
// row each, in a grid the user may edit but that stores nothing.
#include <QDialog>
#include <QImage>

class QTableWidget;

class TImgInfoDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImgInfoDlg(QWidget* parent = nullptr);
  QTableWidget* StringGrid1 = nullptr;  // "Prorietà" | "Valore", 80 rows

  // Fills the grid from the picture and the bytes of its file (a JPEG's EXIF
  // block; any other bytes give the picture's own size only).
  void ReadParameters(const QImage& picture, const QByteArray& fileBytes);
  // The rows filled, "label=value".
  QStringList Rows() const;
};
