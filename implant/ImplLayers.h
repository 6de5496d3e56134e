#pragma once
// The implant layers over the case's picture and the rows of the layer list.
// TOuterExtBitmapLayer: an implant's picture (or only its outline) placed at
// Position and turned by Angle about its centre, with the identification under
// the centre. TLayerProp / TLayerPropBitmap: what a row of the list stands for
// (the picture, or an implant with its layer). TCompositePanel: the row itself
// (visibility box, thumbnail, caption).
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <vector>

#include "LayerView.h"

class QCheckBox;
class QLabel;

// An implant layer. The view hands its paint callback a unit rectangle (location
// 0,0 1x1) so the callback learns the page-to-device mapping; the layers take no
// mouse events from the plain view (the chart's view hit-tests them turned).
class TOuterExtBitmapLayer : public imaging::Layer {
public:
  TOuterExtBitmapLayer();
  QPointF Position;      // picture pixels: top-left of the unturned picture
  double Angle = 0;      // degrees, positive anticlockwise on screen
  QPointF PivotPoint;    // in the layer picture's pixels: its centre
  QString Name;
  QImage Bitmap;         // premultiplied, with alpha
  QSize BitmapSize;      // the layer's size (the bitmap's, kept when nothing was loaded)
  bool FOuter = false, FOuterForce = false;
  QColor FColOuter = Qt::red;
  QColor FTxtColor = Qt::white;
  QString FTxt;
  int FTxtSize = 24;
  bool FShowTxt = true;

  QTransform Transformation() const;
  QPolygonF Corners() const;                 // picture pixels
  bool Hits(const QPointF& picturePt) const;  // inside the turned rectangle
  QPointF Centre() const { return Position + PivotPoint; }  // the pivot, wherever the angle
  // Paints onto a device whose mapping from picture pixels is pageToDevice.
  void Paint(QPainter& p, const QTransform& pageToDevice);
};

// The implant picture at w x h: the catalogue picture stretched (linear), the
// mask's grey levels as its alpha (white opaque, black transparent). Either may
// be empty: no picture leaves the layer transparent.
QImage BuildImplantPicture(const QByteArray& bitmap, const QByteArray& mask, const QSize& size);

class TLayerProp {
public:
  // toolWindows: the windows shown while the row is selected.
  TLayerProp(TOuterExtBitmapLayer* layer, const QList<QWidget*>& toolWindows, int index, int tipo, QImage* bmp,
             const QImage* bmpOrig);
  virtual ~TLayerProp() = default;
  QString FDescription;
  int FIndColl = 0, FTipo = 0, FIDDb = 0;

  bool Visible() const { return FVisible; }
  bool Selected() const { return FSelected; }
  TOuterExtBitmapLayer* Layer() const { return FLayer; }
  void SetSelected(bool v);
  void SetVisible(bool v);
  virtual void ShowLayerDialog() {}
  // The picture's row: the full-size copy (held by its list row) a shown picture comes back from.
  void BindCopy(const QImage* copy) { FBmpOrig = copy; }
  const QImage* Copy() const { return FBmpOrig; }

protected:
  bool FVisible = true, FSelected = false;
  QList<QPointer<QWidget>> FBarreStrumenti;
  TOuterExtBitmapLayer* FLayer;
  QImage* FBmp;             // the view's picture (the picture's row only)
  const QImage* FBmpOrig;   // its full-size copy held by the row
};

class TLayerPropBitmap : public TLayerProp {
public:
  using TLayerProp::TLayerProp;
  int opacity = 255;
  double Angle = 0;
  QPointF Position;
};

// A row of the layer list: 30 pixels high; visibility box, thumbnail 28 x 25,
// caption panel taking the selection colour.
class TCompositePanel : public QFrame {
  Q_OBJECT
public:
  explicit TCompositePanel(QWidget* parent = nullptr);
  QString Caption() const;
  void SetCaption(const QString& c);
  int Tag() const { return FTag; }
  void SetTag(int t);
  bool Selected() const { return FSelected; }
  void SetSelected(bool v);
  QColor FColorSel;
  // The full-size picture the thumbnail shows.
  const QImage& Img() const { return FImgCopy; }
  void SetImg(const QImage& img);
  QCheckBox* cbVis() const { return FcbVis; }
  QLabel* Pannello() const { return pnl; }
  TLayerPropBitmap* Data = nullptr;

signals:
  void OnClickPanel(TCompositePanel* row, TLayerPropBitmap* data);
  void OnCheckClick(TCompositePanel* row, TLayerPropBitmap* data);

protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  QCheckBox* FcbVis;
  QFrame *Bvl1, *Bvl2;
  QLabel* FImg;
  QLabel* pnl;
  QImage FImgCopy;
  bool FSelected = false;
  int FTag = 0;
};
