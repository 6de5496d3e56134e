/*
 * Shows a stored photo layout as layers on an image view and carries out the changes made to it.
 * RenderToBitmap reads the layout from bytes and adds a frame layer per item; RenderImage finds an
 * item's picture through Find and lays it over the frame. Items and layers point at each other
 * (Layer, BLayer, stItem, ItemPaz), so the layers have to go whenever m_layout is replaced or
 * dropped. Changes are made to an item's IDImage and stored by WriteBack.
 */
#include "RenderStatus.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "DataSet.h"
#include "PictureFiles.h"
#include "Prompter.h"

namespace {

const QColor kRed(0xFF, 0x00, 0x00);

// A missing column gives a null variant, so a dataset without COMMENTO, for example, yields an
// empty text instead of an error.
QVariant valueOf(ds::DataSet* d, int pos, const char* column) {
  ds::Field* f = d->findField(QString::fromLatin1(column));
  return f ? d->valueAt(pos, f->index()) : QVariant();
}

// A click anywhere closes the full-screen picture.
class FullScreenLabel : public QLabel {
protected:
  void mousePressEvent(QMouseEvent*) override { close(); }
};

}  // namespace

// The file comes first and the GRAPHICS bytes second: an empty name, no LocalFile function, a
// missing file or one that does not load all lead on to the bytes. The image is null when neither
// source works.
QImage LoadStatusPicture(const TStatusPictureSource& src, const TStatusPicture& pic, const QSizeF& box) {
  bool ok = false;
  if (!pic.extFile.isEmpty() && src.LocalFile) {
    const QString local = src.LocalFile(pic.extFile);
    if (!local.isEmpty() && QFileInfo::exists(local)) {
      const QByteArray jpeg = imaging::LoadScaledJpegStream(local, box);
      if (!jpeg.isEmpty()) {
        QImage img = imaging::LoadPictureFitted(QString(), ok, &jpeg, box);
        if (ok && !img.isNull()) return img;
      }
    }
  }
  if (pic.graphics.isEmpty()) return {};
  // A copy, because the resampling works on its argument and pic is const. A box of 200 by 150 is
  // resampled for 400 by 300 and then fitted to 200 by 150.
  QByteArray jpeg = pic.graphics;
  imaging::ResampleJpegStream(jpeg, box * 2);
  QImage img = imaging::LoadPictureFitted(QString(), ok, &jpeg, box);
  return ok ? img : QImage();
}

QString StatusHint(const TStatusPicture& pic) {
  QString h = QLocale(QLocale::Italian).toString(pic.date, QLocale::ShortFormat) + QLatin1Char(' ') + pic.zona;
  if (!pic.commento.isEmpty()) h += QStringLiteral("\r\n") + pic.commento;
  return h;
}

// The closure holds the layer's own pointer and is stored in that layer, so it does not outlive
// it. The caller sets stItem afterwards, which works because PaintHandler reads it only when
// painting.
TMyPositionedLayer* TRenderStatus::CreaPosLayer(const QRectF& r) {
  auto* l = ImgView321->addLayer<TMyPositionedLayer>();
  l->location = r;
  l->paint = [this, l](QPainter& p, const QRectF& shown) { PaintHandler(l, p, shown); };
  return l;
}

void TRenderStatus::PaintHandler(TMyPositionedLayer* l, QPainter& p, const QRectF& shown) const {
  const TStatusItem* it = l->stItem;
  if (!it) return;
  // One pixel less at the right and bottom, because drawRect puts its outline one pixel beyond the
  // rectangle's size and the edge would fall outside the slot.
  const QRect r = shown.toRect().adjusted(0, 0, -1, -1);
  p.save();
  p.setBrush(Qt::NoBrush);
  if (it->Empty()) {
    p.setPen(kRed);
    p.drawRect(r);
    QFont f = p.font();
    // The text follows the zoom but stays readable: 12 pixels at full size, 6 at half size and
    // still 6 at a quarter, where the sum gives 3. The lower limit of 1.0 avoids dividing by a
    // zero width.
    f.setPixelSize(std::max(6, int(12 * shown.width() / std::max(1.0, l->location.width()))));
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, l->Txt);
    p.drawText(r.adjusted(3, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(it->IDItem));
  } else if (it->Border) {
    p.setPen(Qt::black);
    p.drawRect(r);
  }
  p.restore();
}

// Looks through the rows of DSIMG first and asks Source.QueryImage only when the id is not there.
// The query's patient is CodiceCliente or, when that is 0, the CODICE_CLIENTE of DSIMG's current
// row. Callers must test found before using the rest.
TStatusPicture TRenderStatus::Find(int autoId) const {
  TStatusPicture pic;
  int patient = CodiceCliente;
  if (DSIMG && DSIMG->active()) {
    // fetchedCount covers only the rows fetched so far; without this an image further down would
    // be missed.
    DSIMG->fetchAll();
    ds::Field* id = DSIMG->findField(QStringLiteral("AUTOID"));
    for (int pos = 0; id && pos < DSIMG->fetchedCount(); ++pos) {
      if (DSIMG->valueAt(pos, id->index()).toInt() != autoId) continue;
      pic.found = true;
      pic.extFile = valueOf(DSIMG, pos, "EXTFILE").toString().trimmed();
      pic.graphics = valueOf(DSIMG, pos, "GRAPHICS").toByteArray();
      pic.date = valueOf(DSIMG, pos, "DATA").toDate();
      pic.zona = valueOf(DSIMG, pos, "ZONA").toString().trimmed();
      pic.commento = valueOf(DSIMG, pos, "COMMENTO").toString().trimmed();
      return pic;
    }
    if (!patient && !DSIMG->isEmpty())
      if (ds::Field* c = DSIMG->findField(QStringLiteral("CODICE_CLIENTE"))) patient = c->asInteger();
  }
  if (Source.QueryImage) pic = Source.QueryImage(patient, autoId);
  return pic;
}

// Replaces the item's picture layer. When the picture is not found, IDImage is cleared in memory
// with no write to the dataset here, and the old layer is left in place.
bool TRenderStatus::RenderImage(TStatusItem* it) {
  TMyPositionedLayer* frame = it->Layer;
  const QSizeF box = frame ? frame->location.size() : it->Rect().size();
  const TStatusPicture pic = Find(it->IDImage);
  if (!pic.found) {
    it->IDImage = 0;
    return false;
  }
  const QImage img = LoadStatusPicture(Source, pic, box);
  it->Hint = StatusHint(pic);
  if (it->BLayer) ImgView321->removeLayer(it->BLayer);
  it->BLayer = nullptr;
  auto* l = ImgView321->addLayer<TMyBitmapLayer>();
  l->tag = it->IDImage;
  l->picture = img;
  const QPointF at = frame ? frame->location.topLeft() : it->Rect().topLeft();
  // A picture that could not be loaded still gets a layer, as large as the slot, so there is
  // something to click. Otherwise the layer takes the image's own size, at the slot's top left
  // corner.
  l->location = QRectF(at, img.isNull() ? box : QSizeF(img.size()));
  l->ItemPaz = it;
  l->onMouseDown = FOnMouseDown;
  if (FOnMouseUp) l->onMouseUp = FOnMouseUp;
  it->BLayer = l;
  HasImage = true;
  return true;
}

void TRenderStatus::RenderToBitmap(const QByteArray& memData) {
  // These pointers refer to the layout about to be replaced, so they go first.
  itemList.clear();
  try {
    m_layout = ReadStatusArrayStrict(memData);
  } catch (const StatusStreamError&) {
    // A stream that cannot be read gives a default layout instead of an error; other exceptions
    // reach the caller.
    m_layout = std::make_unique<TStatusArray>();
  }
  Flow = m_layout->Flow;
  ImgView321->clearLayers();
  ImgView321->setPage(TStatusArray::PageSize(Flow), Qt::white);
  // Covers the whole page and is added before the frames. It has its own mouse handler, so a click
  // on the bare page is told apart from one on a slot.
  auto* bg = ImgView321->addLayer<TMyPositionedLayer>();
  bg->location = QRectF(QPointF(0, 0), QSizeF(TStatusArray::PageSize(Flow)));
  bg->stArray = m_layout.get();
  bg->onMouseDown = FOnMouseDown1;
  HasImage = false;
  // Items are numbered from 1 up to and including Count.
  for (int i = 1; i <= m_layout->Count(); ++i) {
    TStatusItem* it = m_layout->Items(i);
    itemList.push_back(it);
    TMyPositionedLayer* l = CreaPosLayer(it->Rect());
    l->stArray = m_layout.get();
    l->stItem = it;
    l->Txt = it->Descrizione;
    // Tag 1 marks a frame, but a picture layer carries its image id in tag, which can also be 1;
    // RBResizing therefore tests the layer's type as well.
    l->tag = 1;
    l->onMouseDown = FOnMouseDown2;
    it->Layer = l;
    if (it->IDImage > 0) {
      try {
        RenderImage(it);
      } catch (...) {
        // A picture that fails is dropped and the loop goes on, so one bad image does not cost the
        // rest of the layout.
        it->IDImage = 0;
        if (it->BLayer) ImgView321->removeLayer(it->BLayer);
        it->BLayer = nullptr;
      }
    }
  }
  ImgView321->fit();
}

// Without data in STATUS the view stays as it was. IsShowFull is what makes RBMouseUp exchange
// pictures between slots instead of storing a position.
void TRenderStatus::VisualizzaStatus() {
  if (!DSImgDet || !DSImgDet->active() || DSImgDet->isEmpty()) return;
  ds::Field* f = DSImgDet->findField(QStringLiteral("STATUS"));
  const QByteArray data = f ? f->asBytes() : QByteArray();
  if (data.isEmpty()) return;
  IsShowFull = true;
  RenderToBitmap(data);
}

void TRenderStatus::SetSelection(imaging::Layer* Value) {
  if (!Value) return;
  ImgView321->setBand(Value, !IsShowFull);
}

void TRenderStatus::ResetSelection() { ImgView321->setBand(nullptr, true); }

// The layers are cleared before the layout is released, because they hold pointers to its items.
void TRenderStatus::DeleteSelection() {
  ResetSelection();
  ImgView321->clearLayers();
  ImgView321->setPage(QSize());
  HasImage = false;
  itemList.clear();
  m_layout.reset();
}

void TRenderStatus::RefreshItem(TStatusItem* it) {
  // Asked beforehand because RenderImage clears IDImage when the picture is missing; this way the
  // item and its layer stay as they were.
  if (!it || !Find(it->IDImage).found) return;
  if (it->BLayer) ImgView321->removeLayer(it->BLayer);
  it->BLayer = nullptr;
  ResetSelection();
  RenderImage(it);
}

// Stores the whole layout, not just the changed item, and posts at once. An edit that is already
// open is used, so its other changes are posted too. False means there was no dataset, layout or
// row to write to; database errors reach the caller.
bool TRenderStatus::WriteBack() {
  if (!DSImgDet || !m_layout || !DSImgDet->active() || DSImgDet->isEmpty()) return false;
  if (!DSImgDet->isEditing()) DSImgDet->edit();
  DSImgDet->fieldByName(QStringLiteral("STATUS")).setAsBytes(m_layout->Stream());
  DSImgDet->post();
  return true;
}

void TRenderStatus::AddImageToStatus(TMyPositionedLayer* L, int IDImage) {
  if (!L || !L->stItem) return;
  L->stItem->IDImage = IDImage;
  WriteBack();
  RenderImage(L->stItem);
}

// With isnotDeleteFile false the slot is emptied without a question and the image record is left
// alone. With true the user is asked twice: a no to the first changes nothing, a no to the second
// empties the slot but keeps the image.
bool TRenderStatus::DeleteSelectedImg(TMyBitmapLayer* L, bool isnotDeleteFile) {
  if (!L || !L->ItemPaz) return false;
  if (isnotDeleteFile && !ui::confirm(QStringLiteral("Eliminare l'immagine dal set di foto?"))) return false;
  TStatusItem* it = L->ItemPaz;
  // Kept aside, since IDImage is already 0 when DeleteImageRecord needs the id.
  const int id = it->IDImage;
  it->IDImage = 0;
  L->tag = 0;
  WriteBack();
  if (isnotDeleteFile && ui::confirm(QStringLiteral("Eliminare anche il relativo file dal disco rigido?")) &&
      DeleteImageRecord) {
    DeleteImageRecord(id);
  }
  return true;
}

// Works on the selected picture layer, whose tag is the image id, and returns the local file's
// name. The result is empty when a frame or nothing is selected, or when the picture has no file;
// one held only in GRAPHICS is not enlarged.
QString TRenderStatus::Zoom() {
  auto* l = dynamic_cast<TMyBitmapLayer*>(ImgView321->bandChild());
  if (!l) return {};
  const TStatusPicture pic = Find(l->tag);
  if (!pic.found || pic.extFile.isEmpty() || !Source.LocalFile) return {};
  const QString f = Source.LocalFile(pic.extFile);
  if (!f.isEmpty()) FullScreen(f);
  return f;
}

void TRenderStatus::FullScreen(const QString& fname) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QImage img(fname);
  QApplication::restoreOverrideCursor();
  // The window has no parent; WA_DeleteOnClose frees it when a click closes it.
  auto* w = new FullScreenLabel;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  w->setStyleSheet(QStringLiteral("background:black"));
  w->setAlignment(Qt::AlignCenter);
  // Only a picture larger than the screen is scaled: on 1920 by 1080, one of 4000 by 3000 becomes
  // 1440 by 1080, while one of 800 by 600 keeps its size.
  const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1024, 768);
  if (!img.isNull())
    w->setPixmap(QPixmap::fromImage(img.size().boundedTo(screen) == img.size()
                                        ? img
                                        : img.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  w->showFullScreen();
}

// Decides which rectangle a drag may give: o is the present one, n the proposed one, and returning
// o refuses the change. Moves pass as proposed, while resizing is refused in the full layout.
QRectF TRenderStatus::RBResizing(const QRectF& o, const QRectF& n, imaging::BandHandle h) const {
  using H = imaging::BandHandle;
  auto* child = ImgView321->bandChild();
  if (child && child->tag == 1 && dynamic_cast<TMyPositionedLayer*>(child)) return o;  // frames never move
  if (h == H::Move) return n;
  if (IsShowFull) return o;
  const double w = o.width(), ht = o.height();
  // The width is the divisor below, so an empty rectangle is left as it is.
  if (w <= 0) return o;
  QRectF r = n;
  // A corner keeps the proportions: the width comes from the drag and the height is worked out
  // from it. With 200 by 100 at the origin, pulling the bottom right corner to x = 300 puts the
  // bottom at 100 + 100 * 100 / 200 = 150, giving 300 by 150.
  switch (h) {
    case H::TopLeft: r.setTop(o.top() + ht * (n.left() - o.left()) / w); break;
    case H::TopRight: r.setTop(o.top() + ht * (o.right() - n.right()) / w); break;
    case H::BottomLeft: r.setBottom(o.bottom() + ht * (o.left() - n.left()) / w); break;
    case H::BottomRight: r.setBottom(o.bottom() + ht * (n.right() - o.right()) / w); break;
    default: return o;  // a side does nothing
  }
  return r;
}

// Searched from the end, so where slots overlap the later one wins. pt is in page coordinates,
// like location, unlike the view point that RBMouseUp passes to DoPosition.
TMyPositionedLayer* TRenderStatus::SlotAt(const QPointF& pt) const {
  for (auto it = itemList.rbegin(); it != itemList.rend(); ++it)
    if ((*it)->Layer && (*it)->Layer->location.contains(pt)) return (*it)->Layer;
  return nullptr;
}

TMyPositionedLayer* TRenderStatus::SlotOfItem(int idItem) const {
  for (TStatusItem* it : itemList)
    if (it->IDItem == idItem) return it->Layer;
  return nullptr;
}

// Ends a drag in one of two ways. Outside the full layout the layer's rectangle is stored in the
// DSImgDet row whose AUTOID is the layer's tag; in the full layout a picture dropped on another
// slot changes places with that slot's content.
void TRenderStatus::RBMouseUp(Qt::MouseButton b, const QPoint& viewPt) {
  if (b == Qt::RightButton) return;
  imaging::Layer* child = ImgView321->bandChild();
  if (!child) return;
  if (!IsShowFull) {
    if (!DSImgDet || !DSImgDet->locate(QStringLiteral("AUTOID"), child->tag)) return;
    DSImgDet->edit();
    const QRectF r = child->location;
    DSImgDet->fieldByName(QStringLiteral("X")).setAsFloat(r.left());
    DSImgDet->fieldByName(QStringLiteral("Y")).setAsFloat(r.top());
    DSImgDet->fieldByName(QStringLiteral("W")).setAsFloat(r.width());
    DSImgDet->fieldByName(QStringLiteral("H")).setAsFloat(r.height());
    DSImgDet->post();
    return;
  }
  auto* pic = dynamic_cast<TMyBitmapLayer*>(child);
  if (!pic || !pic->ItemPaz) return;
  TStatusItem* dragged = pic->ItemPaz;
  TStatusItem* target = nullptr;
  // A slot with the same image id as the dragged one is no target: this rules out the picture's
  // own slot, and exchanging equal ids would change nothing.
  for (TStatusItem* it : itemList)
    if (it->IDImage != dragged->IDImage && it->Layer && it->Layer->DoPosition(viewPt.x(), viewPt.y())) {
      target = it;
      break;
    }
  if (!target) {
    // Dropped outside another slot, the picture goes back to its own corner and nothing is stored.
    pic->location.moveTopLeft(dragged->Layer ? dragged->Layer->location.topLeft() : dragged->Rect().topLeft());
    ImgView321->viewport()->update();
    return;
  }
  // The two slots exchange their pictures; the stored slot positions stay.
  std::swap(dragged->IDImage, target->IDImage);
  WriteBack();
  ResetSelection();
  if (OnSwapped) OnSwapped();
}
