#pragma once
// TOrtoImageFrm "Immagine": the selected picture of the strip at a chosen scale,
// copied, replaced (clipboard, scanner, file, screen captures on an empty
// picture) through the chart's image commands, and the picture's tracing values
// beside it ("Tracciato").
#include <QDialog>
#include <QImage>

class QAction;
class QMenu;
class QScrollArea;
class QSplitter;
class QTableView;
class TOrtoData;
class TOrtoImages;

// The picture at a scale; the scroll bars shown or hidden by the viewer.
class TImgView32 : public QWidget {
  Q_OBJECT
public:
  explicit TImgView32(QWidget* parent = nullptr);
  QImage Bitmap;
  double Scale() const { return FScale; }
  void SetScale(double s);
  void SetScrollBarsVisible(bool on);
  bool ScrollBarsVisible() const;
  QSize ViewSize() const;  // the visible area
  QScrollArea* Area;

private:
  class Canvas;
  Canvas* FCanvas;
  double FScale = 1.0;
};

class TOrtoImageFrm : public QDialog {
  Q_OBJECT
public:
  TOrtoImageFrm(TOrtoImages& images, TOrtoData& data, QWidget* parent = nullptr);
  TImgView32* ImgView321;
  QTableView* cxGridTracc;
  QWidget* PanelTracc;
  QSplitter* Splitter;
  quint16 Resx = 0, Resy = 0;
  QAction *ActionCapDesktop, *ActionCapActive, *ActionCapArea, *ActionCapObject, *ActionZoomIn, *ActionZoomOut,
      *ActionRealSize, *ActionFit, *ActionCopy, *ActionPaste, *ActionScan, *ActionLinkFile, *ActionClose,
      *ActionTracciato, *ActionStrumenti, *ItemModRecord, *ItemElimina;
  QMenu* PopupMenu;

  // The selected picture into the view at scale 1, its resolution read.
  void LoadPicture();
  void SetTracingVisible(bool on);
  void ZoomIn();
  void ZoomOut();
  void RealSize();
  void Fit();
  void CaptureInto(int tag);
  void LinkFile();
  void UpdateActions();

protected:
  void showEvent(QShowEvent* e) override;

private:
  void ShowScrollBarsIfNeeded();
  TOrtoImages& m_images;
  bool FShown = false;
};
