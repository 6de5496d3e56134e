#pragma once
// "Controlli": rotation, mirror and resize of a picture view's picture, tried
// first on a reduced preview and applied with OK; the colourings, applied to
// the view at each click as a viewing aid and taken back when the dialog closes.
#include <QDialog>
#include <QImage>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace imaging {
class PictureView;
}

class TControlliImgDlg : public QDialog {
  Q_OBJECT
public:
  enum Page { Regola = 0, Ruota = 1, Rifletti = 2, Resize = 3, Filtri = 4, Colorazioni = 5 };
  explicit TControlliImgDlg(QWidget* parent = nullptr);

  // Prepares the dialog on the caller's view at that page; the caller then runs
  // exec() and, after OK, reads isDirty.
  void CreaEnBitmap(imaging::PictureView* view, int page);
  bool isDirty = false;

  QStackedWidget* PageControl1 = nullptr;
  QSlider* GaugeBarRot = nullptr;                 // -180 .. 180
  QCheckBox *CBRiflettiOr = nullptr, *CBRiflettiVer = nullptr;
  QLabel* LabelSize = nullptr;
  QSlider* sbScale = nullptr;                     // 25 .. 1000 percent
  QButtonGroup* Colori = nullptr;                 // "Grigi" 0 .. "Negativo" 4
  imaging::PictureView* ImageEnView1 = nullptr;   // the preview
  QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Preview();
  void ShowSize();
  QSize NewSize() const;
  imaging::PictureView* ImageEnViewOrig = nullptr;
  QImage m_previewStart;  // the preview as the dialog opened: every change starts from it
  QImage m_colourStart;   // the caller's picture before the colourings
};
