/*
 * Draws and hit-tests turned implants and keeps the layer list's entries and rows in step with
 * them. A layer holds position, angle and pivot in picture pixels; one transformation built from
 * them serves painting, and its inverse the hit test. BuildImplantPicture prepares the image a
 * layer paints. A list entry passes selection and visibility on to its layer, or to the view's
 * picture for the picture's row. The row widget just shows state and emits signals, so its owner
 * has to update entry and row together.
 */
#include "ImplLayers.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ImplGeometry.h"

// --- TOuterExtBitmapLayer

TOuterExtBitmapLayer::TOuterExtBitmapLayer() {
  location = QRectF(0, 0, 1, 1);
  mouseEvents = false;
  paint = [this](QPainter& p, const QRectF& unit) {
    // The unit rectangle's size is the zoom and its corner the offset: with (-100, -40, 2 x 2),
    // picture point (50, 30) lands on device point (0, 20).
    Paint(p, QTransform(unit.width(), 0, 0, unit.height(), unit.left(), unit.top()));
  };
}

QTransform TOuterExtBitmapLayer::Transformation() const { return implant::LayerTransform(Position, Angle, PivotPoint); }

QPolygonF TOuterExtBitmapLayer::Corners() const { return implant::LayerCorners(BitmapSize, Position, Angle, PivotPoint); }

// Turns the point back into the upright picture and tests it there. Right and bottom edges are
// excluded: at width 38, x = 37.9 hits and 38 does not.
bool TOuterExtBitmapLayer::Hits(const QPointF& pt) const {
  bool ok = false;
  const QPointF c = Transformation().inverted(&ok).map(pt);
  return ok && c.x() >= 0 && c.y() >= 0 && c.x() < BitmapSize.width() && c.y() < BitmapSize.height();
}

void TOuterExtBitmapLayer::Paint(QPainter& p, const QTransform& pageToDevice) {
  // FOuter itself is changed, so the outline stays on after the first paint.
  if (FOuterForce) FOuter = true;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (FOuter) {
    // The outline in device pixels, one pixel wide whatever the zoom.
    p.setTransform(QTransform());
    QPen pen(FColOuter, 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(pageToDevice.map(Corners()));
  } else if (!Bitmap.isNull()) {
    // The left factor applies first: turn and place in picture pixels, then zoom and scroll.
    p.setTransform(Transformation() * pageToDevice);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(BitmapSize)), Bitmap);
  }
  if (!FTxt.isEmpty() && FShowTxt) {
    // The text is drawn in device coordinates, so it stays upright and keeps its size whatever the
    // angle or zoom. The wide box just centres it below the pivot.
    p.setTransform(QTransform());
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(std::max(1, FTxtSize));
    p.setFont(f);
    p.setPen(FTxtColor);
    const QPointF at = pageToDevice.map(Centre());
    const QRectF box(at.x() - 2000, at.y(), 4000, 2000);
    p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, FTxt);
  }
  p.restore();
}

QImage BuildImplantPicture(const QByteArray& bitmap, const QByteArray& mask, const QSize& size) {
  // At least 1 x 1, since an image with a zero side would be null and could not be filled or
  // scanned.
  QImage out(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  const QImage work = bitmap.isEmpty() ? QImage() : QImage::fromData(bitmap);
  if (!work.isNull()) out = work.convertToFormat(QImage::Format_ARGB32).scaled(out.size(), Qt::IgnoreAspectRatio,
                                                                                  Qt::SmoothTransformation);
  const QImage m = mask.isEmpty() ? QImage() : QImage::fromData(mask);
  if (!m.isNull()) {
    // Scaled to the same size as out, so both scan lines can be walked with one x.
    const QImage grey = m.convertToFormat(QImage::Format_Grayscale8).scaled(out.size(), Qt::IgnoreAspectRatio,
                                                                            Qt::SmoothTransformation);
    for (int y = 0; y < out.height(); ++y) {
      auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
      const uchar* a = grey.constScanLine(y);
      // Colours stay and the alpha is replaced by the grey level: 128 gives about half opacity.
      // Premultiplying waits until the alpha is final.
      for (int x = 0; x < out.width(); ++x) px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), a[x]);
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// --- TLayerProp

TLayerProp::TLayerProp(TOuterExtBitmapLayer* layer, const QList<QWidget*>& toolWindows, int index, int tipo, QImage* bmp,
                       const QImage* bmpOrig)
    : FIndColl(index), FTipo(tipo), FLayer(layer), FBmp(bmp), FBmpOrig(bmpOrig) {
  // Held as QPointer, so a window destroyed earlier reads as null and SetSelected skips it.
  for (QWidget* w : toolWindows) FBarreStrumenti.append(w);
}

void TLayerProp::SetSelected(bool v) {
  if (v == FSelected) return;
  FSelected = v;
  if (FLayer) FLayer->mouseEvents = !v;  // the selection frame takes the mouse
  for (const QPointer<QWidget>& w : FBarreStrumenti)
    if (w) w->setVisible(v);
}

void TLayerProp::SetVisible(bool v) {
  if (v == FVisible) return;
  FVisible = v;
  if (FLayer) {
    FLayer->visible = v;
    FLayer->Update();
  }
  // The picture is hidden by painting it white, which destroys its pixels; it can come back just
  // because BindCopy supplied the row's copy.
  if (FBmp) {
    if (v && FBmpOrig) *FBmp = *FBmpOrig;
    else if (!v) FBmp->fill(Qt::white);
  }
}

// --- TCompositePanel

TCompositePanel::TCompositePanel(QWidget* parent) : QFrame(parent) {
  setFixedHeight(30);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FColorSel = palette().color(QPalette::Highlight).lighter(150);
  FcbVis = new QCheckBox(this);
  FcbVis->setObjectName(QStringLiteral("FcbVis"));
  FcbVis->setGeometry(6, 6, 18, 18);
  FcbVis->setChecked(true);
  Bvl1 = new QFrame(this);
  Bvl1->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  Bvl1->setGeometry(26, 1, 2, 28);
  FImg = new QLabel(this);
  FImg->setObjectName(QStringLiteral("FImg"));
  FImg->setGeometry(30, 2, 28, 25);
  FImg->setAutoFillBackground(true);
  FImg->setAlignment(Qt::AlignCenter);
  QPalette white = FImg->palette();
  white.setColor(QPalette::Window, Qt::white);
  FImg->setPalette(white);
  Bvl2 = new QFrame(this);
  Bvl2->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  Bvl2->setGeometry(60, 1, 2, 28);
  pnl = new QLabel(QStringLiteral("Caption"), this);
  pnl->setObjectName(QStringLiteral("pnl"));
  pnl->setAutoFillBackground(true);
  pnl->setMargin(2);
  pnl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A QLabel has no click signal, so eventFilter watches its mouse presses.
  pnl->installEventFilter(this);
  // Uses clicked rather than toggled: setChecked from code does not emit it, so synchronising the
  // box causes no feedback.
  connect(FcbVis, &QCheckBox::clicked, this, [this] { emit OnCheckClick(this, Data); });
}

QString TCompositePanel::Caption() const { return pnl->text(); }
void TCompositePanel::SetCaption(const QString& c) {
  pnl->setText(c);
  pnl->setToolTip(c);
}

void TCompositePanel::SetTag(int t) {
  FTag = t;
  pnl->setProperty("Tag", t);
  FcbVis->setProperty("Tag", t);
}

void TCompositePanel::SetSelected(bool v) {
  if (v == FSelected) return;
  FSelected = v;
  QPalette pal = pnl->palette();
  pal.setColor(QPalette::Window, v ? FColorSel : palette().color(QPalette::Window));
  pnl->setPalette(pal);
}

void TCompositePanel::SetImg(const QImage& img) {
  FImgCopy = img;
  if (img.isNull()) return FImg->setPixmap(QPixmap());
  // A large picture is first reduced by sampling: smoothing every pixel of a
  // radiograph for a 28 x 25 thumbnail costs more than the whole load.
  const QSize box = FImg->size();
  // The limit is 224 x 200. A 3000 x 2000 picture is first sampled down to 224 x 149, then
  // smoothed into the thumbnail.
  const QImage near = img.width() > box.width() * 8 || img.height() > box.height() * 8
                          ? img.scaled(box * 8, Qt::KeepAspectRatio, Qt::FastTransformation)
                          : img;
  FImg->setPixmap(QPixmap::fromImage(near.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TCompositePanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  // The caption fills what the fixed parts leave: a row 300 wide gives it 237 pixels, and a very
  // narrow one 0 instead of a negative width.
  pnl->setGeometry(62, 1, std::max(0, width() - 63), height() - 2);
}

bool TCompositePanel::eventFilter(QObject* o, QEvent* e) {
  if (o == pnl && e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
    emit OnClickPanel(this, Data);
  // The press is passed on, so the label still handles it normally after the signal.
  return QFrame::eventFilter(o, e);
}
