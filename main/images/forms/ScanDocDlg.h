#pragma once
// "Scansione Documenti": the pages of a paper document, from the scanner (the
// document feeder, duplex where the device offers it) or from picture files,
// reordered by dragging, deleted, and written as one PDF (optionally black and
// white, 1 bit a pixel). The creator sets fName; the result is OK only after
// "Salva in pdf" has written the file.
#include <QDialog>
#include <QImage>
#include <QList>
#include <QListWidget>

class QCheckBox;
class QPushButton;

// The page strip: pages moved by dragging inside it, a red line where they land.
class TPageStrip : public QListWidget {
  Q_OBJECT
public:
  explicit TPageStrip(QWidget* parent = nullptr);
  void AppendPage(const QImage& page);
  QList<QImage> Pages() const;
  // Moves the selected pages (in their strip order) before row `to` (count(): the end).
  void MoveSelectedTo(int to);

protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  int InsertRowAt(const QPoint& pos) const;
  int FDropRow = -1;
};

class TScanDocDlg : public QDialog {
  Q_OBJECT
public:
  explicit TScanDocDlg(QWidget* parent = nullptr);

  QString fName;              // the PDF to write
  int SourceTwainIndex = -1;  // the chosen scanner among the devices; -1 the default
  TPageStrip* ImageEnMView1 = nullptr;
  QPushButton *BtnScan = nullptr, *BtnSource = nullptr, *BtnFile = nullptr, *BtnDelete = nullptr, *BtnPdf = nullptr;
  QCheckBox* CBPdfBW = nullptr;  // "Ottimizza il pdf e  converti in Bianco e Nero"

  void Acquire();                          // "Acquisisci da Scanner"
  void ChooseSource();                     // "..."
  void AddFromFile(const QString& file);   // every page of a picture file
  void DeleteSelected();                   // "Elimina"
  bool SavePdf();                          // "Salva in pdf": true when written (and accepted)

private:
  void UpdateButtons();
  bool isLoading = true;
};

// Writes pages as one PDF (each page the size of its picture at the picture's
// resolution, 150 dpi when it has none), through a temporary file renamed over
// `file`. blackWhite: every page dithered (Floyd-Steinberg) to 1 bit a pixel.
// False with why set when nothing was written.
bool WritePagesPdf(const QList<QImage>& pages, const QString& file, bool blackWhite, QString& why);
