#pragma once
// Pictures over the whole screen, for looking at them with the patient: one
// (TImgFullScreenFrm), two stacked or side by side (TImgFullScreen2Frm) or four
// in a two-by-two grid (TImgFullScreen4Frm). Borderless, stay-on-top, black;
// "+" / "-" zoom, "X" closes, so does any key or a click on a picture.
#include <QDialog>
#include <QList>
#include <memory>

class QToolButton;
class QGridLayout;

namespace imaging {
class PictureView;
}

class TImgFullScreenBase : public QDialog {
  Q_OBJECT
public:
  QToolButton *BtnZoomIn = nullptr, *BtnZoomOut = nullptr, *BtnChiudi = nullptr;
  QList<imaging::PictureView*> Views;  // ImageEnViewFull, ImageEnViewFull2, ...

protected:
  explicit TImgFullScreenBase(int views, QWidget* parent);
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  virtual void Zoom(bool in);
  QWidget* FButtons = nullptr;
  QWidget* FArea = nullptr;  // the views' place, under the buttons
};

class TImgFullScreenFrm : public TImgFullScreenBase {
  Q_OBJECT
public:
  explicit TImgFullScreenFrm(QWidget* parent = nullptr);
  imaging::PictureView* ImageEnViewFull = nullptr;

protected:
  void Zoom(bool in) override;  // the fit stops: a resize keeps the zoom
};

class TImgFullScreen2Frm : public TImgFullScreenBase {
  Q_OBJECT
public:
  explicit TImgFullScreen2Frm(QWidget* parent = nullptr);
  QWidget *GridPanelO = nullptr, *GridPanelV = nullptr;  // stacked (shown first); side by side
  QToolButton* BtnLayout = nullptr;                      // "..." "Cambia Verticale/Orizzontale"
  void CambiaLayout();
};

class TImgFullScreen4Frm : public TImgFullScreenBase {
  Q_OBJECT
public:
  explicit TImgFullScreen4Frm(QWidget* parent = nullptr);
};

// The window for that many pictures (1, 2, else the first four), made but not shown.
std::unique_ptr<TImgFullScreenBase> MakeFullScreen(const QList<QImage>& pictures, QWidget* parent = nullptr);
// The pictures full screen, modal; nothing without a picture.
void ShowFullScreen(const QList<QImage>& pictures, QWidget* parent = nullptr);
