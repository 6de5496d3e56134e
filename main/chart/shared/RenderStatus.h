#pragma once
// TRenderStatus draws one layout instance of the patient on a layered page view:
// a frame layer per slot (caption and order number while empty), a picture layer
// per filled slot; it fills, empties, swaps and re-renders slots, writing every
// change back into the STATUS blob of the instance row at once.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "LayerView.h"
#include "StatusItem.h"

namespace ds {
class DataSet;
}

class TMyPositionedLayer : public imaging::Layer {
public:
  QString Txt;
  TStatusItem* stItem = nullptr;
  TStatusArray* stArray = nullptr;
  bool DoPosition(int x, int y) const { return Layer::DoPosition(x, y); }
};

class TMyBitmapLayer : public imaging::Layer {
public:
  TStatusItem* ItemPaz = nullptr;
  bool DoPosition(int x, int y) const { return Layer::DoPosition(x, y); }
};

// What a stored picture is, wherever it is kept.
struct TStatusPicture {
  bool found = false;
  QString extFile;      // EXTFILE as stored
  QByteArray graphics;  // GRAPHICS
  QDate date;
  QString zona, commento;
};

// Where the renderer gets pictures: the stored path resolved to a local file
// (an FTP picture fetched into the cache first; empty when none) and the row of
// an image that is not in the images dataset.
struct TStatusPictureSource {
  std::function<QString(const QString& extFile)> LocalFile;
  std::function<TStatusPicture(int codiceCliente, int autoId)> QueryImage;
};

// The picture of a stored image fitted into box: a file decoded at the scale of
// twice the box, else the blob; null when there is nothing to show.
QImage LoadStatusPicture(const TStatusPictureSource& src, const TStatusPicture& pic, const QSizeF& box);
// The picture's slot hint: short date, blank, zone, and the comment on a new line.
QString StatusHint(const TStatusPicture& pic);

class TRenderStatus {
public:
  imaging::LayerView* ImgView321 = nullptr;
  ds::DataSet* DSIMG = nullptr;
  ds::DataSet* DSImgDet = nullptr;
  TStatusPictureSource Source;
  int CodiceCliente = 0;  // the patient of the fallback query (0: the images row's)
  using MouseDown = std::function<void(imaging::Layer*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)>;
  MouseDown FOnMouseDown1, FOnMouseDown2, FOnMouseDown, FOnMouseUp;
  // After a swap: the owner is told (message 2125 code 4, no buffer) and redraws.
  std::function<void()> OnSwapped;
  // "Eliminare anche il relativo file dal disco rigido?": deletes the image record.
  std::function<void(int autoId)> DeleteImageRecord;
  int Flow = 0;
  bool IsShowFull = false;
  bool HasImage = false;
  QString DraggedFile;
  std::vector<TStatusItem*> itemList;

  TMyPositionedLayer* CreaPosLayer(const QRectF& r);
  void PaintHandler(TMyPositionedLayer* l, QPainter& p, const QRectF& shown) const;
  bool RenderImage(TStatusItem* stItemPaz);
  void RenderToBitmap(const QByteArray& memData);
  void VisualizzaStatus();
  void SetSelection(imaging::Layer* Value);
  void ResetSelection();
  void DeleteSelection();
  void RefreshItem(TStatusItem* itemPaz);
  void AddImageToStatus(TMyPositionedLayer* L, int IDImage);
  bool DeleteSelectedImg(TMyBitmapLayer* L, bool isnotDeleteFile);
  QString Zoom();  // the local file of the selected picture shown full screen; empty: none
  static void FullScreen(const QString& fname);
  QRectF RBResizing(const QRectF& oldLoc, const QRectF& newLoc, imaging::BandHandle h) const;
  void RBMouseUp(Qt::MouseButton b, const QPoint& viewPt);

  TStatusArray* Layout() const { return m_layout.get(); }
  // The slot under the page point (frame layers, topmost first).
  TMyPositionedLayer* SlotAt(const QPointF& pagePt) const;
  TMyPositionedLayer* SlotOfItem(int idItem) const;
  bool WriteBack();  // the layout into STATUS of the current row, posted

  // The stored picture: the images dataset's row, else the fallback query.
  TStatusPicture Find(int autoId) const;

private:
  std::unique_ptr<TStatusArray> m_layout;
};
