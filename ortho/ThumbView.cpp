/*
 * Draws a scrolling grid of captioned pictures and turns mouse input into selection, drag and
 * double-click callbacks. Events on a picture surface go to its thumbnail, which tracks click
 * times and drag distance, and from there to the view, which settles the selection before it calls
 * its own handlers; presses on free ground reach the view directly and start the rubber band. The
 * item list owns the thumbnails, and its add hook binds each new one to the view. New thumbnails
 * have no parent, so a caller fills the list, then calls MakeParent to put them into the viewport
 * and Arrange to place them. Scrolling and resizing run Arrange again unless the view's update
 * counter is raised.
 */
#include "ThumbView.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QRubberBand>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

// Returns a reference to one shared function object, so assigning to the result replaces the clock
// for all thumbnails. The default counts from its first call and is cut to 32 bits, so it wraps
// after about 49.7 days; ImageMouseUp allows for that.
TTickSource& ThumbTickSource() {
  static TTickSource source = [] {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return quint32(clock.elapsed());
  };
  return source;
}

// --- picture surface

TDragImage32::TDragImage32(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TDragImage32"));
  setMouseTracking(false);
}

void TDragImage32::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Color.isValid() ? Color : palette().color(QPalette::Button));
  if (Bitmap.isNull()) return;
  QSize s = Bitmap.size();
  // Scales up as well as down. A 300x200 bitmap on a 100x100 surface becomes 100x66 and is drawn
  // from y = (100 - 66) / 2 = 17.
  if (ScaleMode == smResize) s.scale(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, Bitmap);
}

void TDragImage32::mousePressEvent(QMouseEvent* e) {
  if (OnPress) OnPress(e);
  e->accept();
}
void TDragImage32::mouseReleaseEvent(QMouseEvent* e) {
  if (OnRelease) OnRelease(e);
  e->accept();
}
void TDragImage32::mouseMoveEvent(QMouseEvent* e) {
  if (OnMove) OnMove(e);
  e->accept();
}

// --- caption strip

TThumbLabel::TThumbLabel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TThumbLabel"));
  // Clicks on the strip fall through to the TThumb below, which accepts them, so they neither
  // select the thumbnail nor start a rubber band in the view.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TThumbLabel::SetCaption(const QString& text) {
  if (text == FText) return;
  FText = text;
  // The lines are not refitted here; Lines() does it once at the next paint or call, however many
  // changes came before.
  FCanvasUpdate = true;
  update();
}

void TThumbLabel::SetIndexImage(int i) {
  if (i == FIndexImage) return;
  FIndexImage = i;
  update();
}

void TThumbLabel::SetIndexImageSigned(int i) {
  if (i == FIndexImageSigned) return;
  FIndexImageSigned = i;
  update();
}

void TThumbLabel::resizeEvent(QResizeEvent*) { FCanvasUpdate = true; }

void TThumbLabel::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) FCanvasUpdate = true;
  QWidget::changeEvent(e);
}

// Halves the piece until it fits with the dots, then adds characters back one by one while the
// result stays narrower than width. With 10 characters and dots of 10 px each and width 75, 5
// characters need 80, 2 need 50, and growing stops at 4 (70). At least one character is kept, so
// in a very narrow strip the result can be wider than width.
QString TThumbLabel::FitPiece(const QString& piece, int width, const QFontMetrics& fm) {
  if (piece.isEmpty() || fm.horizontalAdvance(piece) <= width) return piece;
  const QString dots = QStringLiteral("...");
  QString candidate = piece;
  int n = int(piece.size()) / 2;
  for (;;) {
    if (fm.horizontalAdvance(candidate + dots) <= width || n <= 0) break;
    candidate = piece.left(n);
    n /= 2;
    if (fm.horizontalAdvance(candidate + dots) < width) {
      while (candidate.size() < piece.size() &&
             fm.horizontalAdvance(candidate + piece.at(candidate.size()) + dots) < width)
        candidate += piece.at(candidate.size());
      break;
    }
  }
  return candidate + dots;
}

// Breaks the caption at carriage returns and drops one line feed after each, so "A\r\nB\r\n" gives
// "A" and "B". An empty caption still gives one empty line. The result is cached until the text,
// the font or the strip's size changes.
QStringList TThumbLabel::Lines() {
  if (FCanvasUpdate) {
    FLines.clear();
    const QFontMetrics fm(font());
    const int available = width() - 2 * FBrSpace;
    const QStringList pieces = FText.split(QLatin1Char('\r'));
    for (int i = 0; i < pieces.size(); ++i) {
      QString piece = pieces[i];
      if (piece.startsWith(QLatin1Char('\n'))) piece.remove(0, 1);
      // The remainder after the last carriage return counts only when not empty.
      if (i == pieces.size() - 1 && i > 0 && piece.isEmpty()) break;
      FLines << FitPiece(piece, available, fm);
    }
    FCanvasUpdate = false;
  }
  return FLines;
}

void TThumbLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(backgroundRole()));
  const QStringList lines = Lines();
  const QFontMetrics fm(font());
  // With FTop 0 and FDistance -1 neighbouring lines overlap by one pixel: two lines of 15 px give
  // 1 + 14 + 14 = 29, so a strip 32 px high starts them at y = 1. Text taller than the strip
  // starts at FTop and is cut at the bottom.
  int total = 2 * FTop - FDistance;
  for (const QString& l : lines) total += fm.height() + FDistance;
  int y = total < height() ? (height() - total) / 2 : FTop;
  const bool leftIcon = FIndexImage != -1 && ImageList && FIndexImage < ImageList->size();
  // Half the icon's width centres the text in the room to the right of the icon; a 16 px icon
  // moves it by 8.
  const int iconShift = leftIcon ? (*ImageList)[FIndexImage].width() / 2 : 0;
  p.setPen(palette().color(QPalette::WindowText));
  for (const QString& l : lines) {
    const int x = (width() - fm.horizontalAdvance(l)) / 2 + iconShift;
    p.drawText(x, y + fm.ascent(), l);
    y += fm.height() + FDistance;
  }
  if (leftIcon) {
    const QImage& icon = (*ImageList)[FIndexImage];
    p.drawImage(-1, (height() - icon.height()) / 2, icon);
  }
  if (FIndexImageSigned != -1 && ImageList && FIndexImageSigned < ImageList->size()) {
    const QImage& icon = (*ImageList)[FIndexImageSigned];
    p.drawImage(width() - icon.width() - 1, (height() - icon.height()) / 2, icon);
  }
}

// --- thumbnail

TThumb::TThumb(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TThumb"));
  FBGColor = palette().color(QPalette::Base);
  FImage = new TDragImage32(this);
  FImage->Color = FBGColor;
  FInfo = new TThumbLabel(this);
  FImage->OnPress = [this](QMouseEvent* e) { ImageMouseDown(e->button(), e->modifiers(), e->position().toPoint()); };
  FImage->OnRelease = [this](QMouseEvent* e) { ImageMouseUp(e->button(), e->modifiers(), e->position().toPoint()); };
  FImage->OnMove = [this](QMouseEvent* e) { ImageMouseMove(e->position().toPoint()); };
  resize(150, 150);
}

// Calls nest: painting stays off until EndUpdate has been called as often as BeginUpdate.
void TThumb::BeginUpdate() {
  ++FUpdate;
  FImage->setUpdatesEnabled(false);
}

void TThumb::EndUpdate() {
  // A surplus EndUpdate leaves the counter at 0. The repaint below is needed because paintEvent
  // draws nothing while the counter is raised.
  if (FUpdate > 0) --FUpdate;
  if (FUpdate == 0) {
    FImage->setUpdatesEnabled(true);
    update();
    FImage->update();
  }
}

void TThumb::Changed() { FImage->update(); }

void TThumb::SetText(const QString& t) {
  if (t == FText) return;
  FText = t;
  FInfo->SetCaption(t);
}

void TThumb::SetHint(const QString& h) {
  if (h == FHint) return;
  FHint = h;
  // The text is kept in FHint even while hints are off, so SetShowHint can bring it back later.
  FImage->setToolTip(FShowHint ? h : QString());
}

void TThumb::SetShowHint(bool on) {
  if (on == FShowHint) return;
  FShowHint = on;
  FImage->setToolTip(on ? FHint : QString());
}

void TThumb::SetShowText(bool on) {
  if (on == FShowText) return;
  FShowText = on;
  FInfo->setVisible(on);
  LayoutChildren();
  FImage->update();
}

void TThumb::SetBorderSpace(int b) {
  if (b == FBrSpace) return;
  FBrSpace = b;
  LayoutChildren();
  update();
}

void TThumb::SetScaleMode(TDragImage32::TScaleMode m) {
  if (m == FImage->ScaleMode) return;
  FImage->ScaleMode = m;
  Changed();
}

void TThumb::SetBackGroundColor(const QColor& c) {
  if (c == FBGColor) return;
  FBGColor = c;
  // The picture surface fills itself from its own Color, while the caption strip takes its
  // background from the palette it inherits from this widget, so both must be set.
  FImage->Color = c;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, c);
  setPalette(pal);
  setAutoFillBackground(true);
  FImage->update();
  update();
}

void TThumb::SetSelected(bool on) {
  if (on == FSelected) return;
  FSelected = on;
  update();
}

void TThumb::SetImageList(const QList<QImage>* list) {
  // Just the pointer is kept, so the list must outlive its use by the strip.
  FInfo->ImageList = list;
  FInfo->update();
}

void TThumb::resizeEvent(QResizeEvent*) { LayoutChildren(); }

// For a 150x150 thumbnail with border 7, the strip is 137x32 at (6, 112) and the picture surface
// 133x101 at (8, 8). Without the caption the surface grows to 133x133. Arrange derives the view's
// DrawHeight from the same 35 px, so change both together.
void TThumb::LayoutChildren() {
  const int w = width(), h = height(), b = FBrSpace;
  if (FShowText) {
    FInfo->setGeometry(6, h - 38, w - 13, 32);
    FImage->setGeometry(b + 1, b + 1, w - 2 * b - 3, h - 2 * b - 35);
  } else {
    FImage->setGeometry(b + 1, b + 1, w - 2 * b - 3, h - 2 * b - 3);
  }
}

void TThumb::paintEvent(QPaintEvent*) {
  if (FUpdate > 0) return;
  QPainter p(this);
  const int w = width(), h = height();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.drawRect(QRect(QPoint(2, 2), QPoint(w - 4, h - 4)));
  p.setPen(QPen(Qt::black, 1));
  // Drawn after the dark frame because it covers that frame's bottom and right edges, which gives
  // the shadowed look.
  const QPoint line[] = {{2, h - 3}, {w - 3, h - 3}, {w - 3, 1}};
  p.drawPolyline(line, 3);
  if (FSelected) {
    // The selection frame: two dashed rectangles in the highlight colour.
    QPen pen(palette().color(QPalette::Highlight), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({2, 1});
    p.setPen(pen);
    p.drawRect(QRect(0, 0, w - 1, h - 1));
    p.drawRect(QRect(QPoint(4, 4), QPoint(w - 6, h - 6)));
  }
}

void TThumb::ImageMouseDown(Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& p) {
  FMousePos = p;
  FIsMouseDown = true;
  if (OnMouseDown) OnMouseDown(this, b, m, p);
}

// Double clicks are timed between left-button releases, not presses. The unsigned difference
// survives the wrap of the clock: a release at 4294967196 followed by one at 100 is 200 ms apart.
// FHasLastTick keeps the first release from being compared with the initial 0.
void TThumb::ImageMouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& p) {
  const quint32 now = ThumbTickSource()();
  if (b == Qt::LeftButton) {
    if (FHasLastTick && quint32(now - FLastTickCount) < 460 && OnDblClick) OnDblClick(this);
    FLastTickCount = now;
    FHasLastTick = true;
  }
  FIsMouseDown = false;
  if (OnMouseUp) OnMouseUp(this, b, m, p);
}

void TThumb::ImageMouseMove(const QPoint& p) {
  // A drag needs a press, a selected thumbnail and 8 px on one axis: from (20, 20), a move to (27,
  // 27) is not enough, one to (28, 20) is. The view selects during the press, so an unselected
  // thumbnail can be dragged in the same gesture.
  if (FIsMouseDown && FSelected && (std::abs(p.x() - FMousePos.x()) >= 8 || std::abs(p.y() - FMousePos.y()) >= 8)) {
    // Cleared first so that one press starts at most one drag.
    FIsMouseDown = false;
    if (OnDragThumb) OnDragThumb(this);
  }
  if (OnMouseMove) OnMouseMove(this, p);
}

// --- list

int TThumbItems::IndexOf(const TThumb* t) const {
  const auto it = std::find(FList.begin(), FList.end(), t);
  return it == FList.end() ? -1 : int(it - FList.begin());
}

int TThumbItems::AddThumbObject(const QString& caption, void* data) {
  auto* t = new TThumb;
  t->SetText(caption);
  t->Data = data;
  FList.push_back(t);
  FThumb = t;
  // Called after the append, so the handler already finds the thumbnail in the list. It stays
  // without a parent until MakeParent.
  if (OnAddThumb) OnAddThumb(t);
  return Count() - 1;
}

// The index must be valid; it is not checked. The entry leaves the list and FThumb before the
// widget is freed, so neither keeps a dangling pointer.
void TThumbItems::Delete(int index) {
  TThumb* t = FList[size_t(index)];
  FList.erase(FList.begin() + index);
  if (FThumb == t) FThumb = nullptr;
  delete t;
}

void TThumbItems::SetCount(int n) {
  while (Count() > n) Delete(Count() - 1);
}

void TThumbItems::Clear() {
  std::vector<TThumb*> gone;
  // Emptying the list before deleting means that code run by a destructor sees no half-freed
  // entries.
  gone.swap(FList);
  FThumb = nullptr;
  for (TThumb* t : gone) delete t;
}

// --- view

TThumbView::TThumbView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("TThumbView"));
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ThumbBGColor = palette().color(QPalette::Button);
  FItems.OnAddThumb = [this](TThumb* t) { ThumbAdded(t); };
  FScrollTimer = new QTimer(this);
  FScrollTimer->setInterval(60);
  connect(FScrollTimer, &QTimer::timeout, this, &TThumbView::ScrollTimerTick);
  // A child of the viewport, so the band shares its coordinates with the view's mouse events and
  // the thumbnails' geometry.
  FBand = new QRubberBand(QRubberBand::Rectangle, viewport());
  FBand->hide();
}

// Runs while the viewport still exists. Deleted thumbnails leave its child list, so Qt does not
// free them a second time, and those that never got a parent are freed too.
TThumbView::~TThumbView() { FItems.Clear(); }

// Hands the view's current settings to a new thumbnail and routes its events to the view.
// ImageList is a plain field read here, so assigning it later does not by itself reach thumbnails
// already added.
void TThumbView::ThumbAdded(TThumb* t) {
  t->SetShowHint(FShowHint);
  t->SetShowText(FShowText);
  t->SetImageList(ImageList);
  t->OnDblClick = [this](TThumb*) {
    if (OnDblClick) OnDblClick(this);
  };
  t->OnMouseDown = [this](TThumb* th, Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint&) {
    ThumbMouseDown(th, b, m);
  };
  t->OnMouseUp = [this](TThumb*, Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint&) {
    // The point a thumbnail reports is relative to its picture surface, so the cursor position is
    // mapped to viewport coordinates instead.
    if (OnMouseUp) OnMouseUp(b, m, viewport()->mapFromGlobal(QCursor::pos()));
  };
  t->OnDragThumb = [this](TThumb* th) {
    if (OnDragThumb) OnDragThumb(th);
  };
}

// Changes the selection first, so OnSelectThumb and OnMouseDown see the new state. Without
// MultiSelect, a left click with Ctrl or Shift selects like a plain one.
void TThumbView::ThumbMouseDown(TThumb* t, Qt::MouseButton b, Qt::KeyboardModifiers m) {
  setFocus();
  if (b == Qt::LeftButton) {
    if (m.testFlag(Qt::ControlModifier) && MultiSelect) {
      t->SetSelected(!t->Selected());
    } else if (m.testFlag(Qt::ShiftModifier) && MultiSelect) {
      t->SetSelected(true);
      // There is no anchor: the range runs from the first to the last selected thumbnail,
      // including the clicked one. With 2 and 5 selected, Shift and a click on 9 select 2 to 9.
      int first = -1, last = -1;
      for (int i = 0; i < FItems.Count(); ++i)
        if (FItems[i]->Selected()) {
          if (first < 0) first = i;
          last = i;
        }
      for (int i = first; i >= 0 && i <= last; ++i) FItems[i]->SetSelected(true);
    } else {
      SetSelected(t);
    }
  } else if (b == Qt::RightButton) {
    // A right click on a selected thumbnail keeps a multiple selection as it is.
    if (!t->Selected()) SetSelected(t);
  }
  if (OnSelectThumb) OnSelectThumb(t);
  if (OnMouseDown) OnMouseDown(b, m, viewport()->mapFromGlobal(QCursor::pos()));
}

void TThumbView::SetShowHint(bool on) {
  if (on == FShowHint) return;
  FShowHint = on;
  for (TThumb* t : FItems.List()) t->SetShowHint(on);
}

void TThumbView::SetShowText(bool on) {
  if (on == FShowText) return;
  FShowText = on;
  for (TThumb* t : FItems.List()) t->SetShowText(on);
}

void TThumbView::Clear() {
  BeginUpdate();
  FItems.Clear();
  EndUpdate();
  UpdateRange();
}

// Shrinking frees thumbnails from the end; growing appends empty ones, which need MakeParent and
// Arrange before they show in place. Zero or less clears the list.
void TThumbView::SetLength(int length) {
  if (length <= 0) return Clear();
  if (length < FItems.Count()) {
    setUpdatesEnabled(false);
    FItems.SetCount(length);
    setUpdatesEnabled(true);
  }
  while (FItems.Count() < length) FItems.AddThumbObject(QString(), nullptr);
}

void TThumbView::MakeParent() {
  viewport()->update();
  for (TThumb* t : FItems.List()) {
    // setParent hides a widget, hence the show() that follows for each thumbnail.
    if (t->parentWidget() != viewport()) t->setParent(viewport());
    t->show();
  }
}

// A viewport 500 px wide gives (500 - 12) / 162 = 3 columns. The minimum of 1 also protects the
// divisions by the column count elsewhere.
int TThumbView::Columns() const {
  return std::max(1, (viewport()->width() - ThumbSpace) / (ThumbWidth + ThumbSpace));
}

int TThumbView::ScrollPos() const { return verticalScrollBar()->value(); }

void TThumbView::SetScrollPos(int y) { verticalScrollBar()->setValue(y); }

// Seven thumbnails in 3 columns make 3 rows and 10 + 3 * 162 = 496 px of content; a viewport 300
// px high then scrolls from 0 to 196.
void TThumbView::UpdateRange() {
  const int cols = Columns();
  const int rows = (FItems.Count() + cols - 1) / cols;
  const int content = rows > 0 ? 10 + rows * (ThumbHeight + ThumbSpace) : 0;
  verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(ThumbHeight / 4 + 1);
}

void TThumbView::Arrange() {
  // 1.
  FDrawWidth = ThumbWidth - 3 * ThumbBorderSpace - 4;
  FDrawHeight = ThumbHeight - 2 * ThumbBorderSpace - 35;
  // 2. - 4.
  BeginUpdate();
  // Setting the range can move the scroll bar or resize the viewport, which would call Arrange
  // again from inside itself; the raised update counter prevents that.
  UpdateRange();
  // Read after UpdateRange, since a scroll bar that appears or disappears can change the
  // viewport's width.
  const int clientWidth = viewport()->width();
  const int cols = Columns();
  // Centres the row: 500 px with 3 columns leaves (500 - 474) / 2 = 13 on the left.
  const int x0 = (clientWidth - ((cols - 1) * ThumbSpace + cols * ThumbWidth)) / 2;
  const int pos = ScrollPos();
  for (int i = 0; i < FItems.Count(); ++i) {
    TThumb* t = FItems[i];
    const int r = i / cols, c = i % cols;
    t->BeginUpdate();
    t->SetBorderSpace(ThumbBorderSpace);
    t->SetBackGroundColor(ThumbBGColor);
    // Scrolling works by moving the widgets, hence the subtracted position. With 3 columns and x0
    // = 13, index 4 lands at (175, 172 - pos).
    t->setGeometry(x0 + c * (ThumbWidth + ThumbSpace), 10 + r * (ThumbHeight + ThumbSpace) - pos, ThumbWidth,
                   ThumbHeight);
    t->EndUpdate();
  }
  EndUpdate();
}

// OnCompare must be bound once there are two thumbnails, because calling an empty std::function
// throws. Sorting just reorders the pointers, so Arrange has to follow.
void TThumbView::Sort() {
  BeginUpdate();
  QuickSort(0, FItems.Count() - 1);
  EndUpdate();
  Arrange();
}

// Sorts in place around the first element, whose slot becomes a hole filled in turn from the right
// and the left. For 5, 3, 8, 1 the 1 moves to the front, the 8 to the end and the 5 into the
// remaining hole: 1, 3, 5, 8. The left part recurses and the loop goes on with the right. Equal
// thumbnails may change their order.
void TThumbView::QuickSort(int l, int r) {
  std::vector<TThumb*>& a = FItems.List();
  auto cmp = [this](TThumb* item, TThumb* pivot) {
    // A handler that leaves compare untouched reports the two as equal; a positive value puts the
    // item after the pivot.
    int c = 0;
    OnCompare(this, item, pivot, c);
    return c;
  };
  while (l < r) {
    int i = l, j = r;
    TThumb* pivot = a[size_t(l)];
    while (i < j) {
      while (i < j && cmp(a[size_t(j)], pivot) > 0) --j;
      if (i < j) a[size_t(i++)] = a[size_t(j)];
      while (i < j && cmp(a[size_t(i)], pivot) <= 0) ++i;
      if (i < j) a[size_t(j--)] = a[size_t(i)];
    }
    a[size_t(i)] = pivot;
    QuickSort(l, i - 1);
    l = i + 1;
  }
}

TThumb* TThumbView::GetThumbAt(int x, int y) const {
  const int i = GetThumbIndexAt(x, y);
  return i < 0 ? nullptr : FItems[i];
}

// Takes viewport coordinates and walks the children backwards, so the topmost thumbnail wins. The
// rubber band fails the cast and is skipped; thumbnails not yet shown are never hit.
int TThumbView::GetThumbIndexAt(int x, int y) const {
  const QObjectList& kids = viewport()->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    auto* t = qobject_cast<TThumb*>(*it);
    if (!t || !t->isVisible() || !t->isEnabled()) continue;
    if (t->geometry().contains(x, y)) return FItems.IndexOf(t);
  }
  return -1;
}

// With 5 items, startIndex 3 and wrap, the order is 4, 0, 1, 2, with 3 first if inclusive. To
// search from the beginning pass -1 with inclusive off; with inclusive on, -1 ends the forward
// scan at once.
int TThumbView::FindData(int startIndex, const void* value, bool inclusive, bool wrap) const {
  for (int i = inclusive ? startIndex : startIndex + 1; i >= 0 && i < FItems.Count(); ++i)
    if (FItems[i]->Data == value) return i;
  if (wrap)
    for (int i = 0; i < startIndex && i < FItems.Count(); ++i)
      if (FItems[i]->Data == value) return i;
  return -1;
}

TThumb* TThumbView::Selected() const {
  for (int i = 0; i < FItems.Count(); ++i)
    if (FItems[i]->Selected()) return FItems[i];
  return nullptr;
}

void TThumbView::SetSelected(TThumb* thumb) {
  // A null thumb matches no entry and so clears the whole selection.
  for (int i = 0; i < FItems.Count(); ++i) FItems[i]->SetSelected(FItems[i] == thumb);
}

int TThumbView::SelCount() const {
  int n = 0;
  for (int i = 0; i < FItems.Count(); ++i) n += FItems[i]->Selected() ? 1 : 0;
  return n;
}

void TThumbView::SelectAll() {
  for (int i = 0; i < FItems.Count(); ++i) FItems[i]->SetSelected(true);
}

void TThumbView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (FUpdate == 0) Arrange();
}

void TThumbView::scrollContentsBy(int, int) {
  if (FUpdate == 0) Arrange();
}

void TThumbView::paintEvent(QPaintEvent*) {
  if (FUpdate > 0) return;
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
}

void TThumbView::EraseBand() {
  // mouseReleaseEvent takes an empty frame to mean that no band is on show, so it must be reset
  // together with the hiding.
  FFocusFrame = QRect();
  FBand->hide();
}

void TThumbView::mousePressEvent(QMouseEvent* e) {
  // 1.
  setFocus();
  FPosBuffer = e->position().toPoint();
  FSelBuffer = QRect(FPosBuffer, QSize(0, 0));
  FBandPress = true;
  // UpdateSelection needs the hints off during the drag; the release restores this saved value.
  FShowHintBuffer = FShowHint;
  // Indexes selected before a Ctrl or Shift drag. UpdateSelection judges from this snapshot, not
  // from the state the previous mouse move left behind.
  FPreSel.clear();
  if (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
    for (int i = 0; i < FItems.Count(); ++i)
      if (FItems[i]->Selected()) FPreSel.push_back(i);
  if (OnMouseDown) OnMouseDown(e->button(), e->modifiers(), FPosBuffer);
}

void TThumbView::mouseMoveEvent(QMouseEvent* e) {
  // 2.
  if (!(e->buttons() & Qt::LeftButton) || FUpdate > 0 || !MultiSelect || !FBandPress) return;
  FScrollTimer->stop();
  const QPoint p = e->position().toPoint();
  const QScrollBar* sb = verticalScrollBar();
  const int h = viewport()->height();
  // Scrolls only if more than 10 px remain in that direction, so the tick can make its full step
  // and the anchor shift matches it.
  if ((p.y() < 0 && sb->value() > 10) || (p.y() > h - 1 && sb->maximum() - sb->value() > 10)) {
    EraseBand();
    // Here the pointer is either above or below the viewport, so this test merely picks the
    // direction.
    FScrollUpDown = p.y() > 4 ? 10 : -10;
    FScrollTimer->start();
    return;
  }
  if (viewport()->rect().contains(p) &&
      (std::abs(p.x() - FPosBuffer.x()) > 5 || std::abs(p.y() - FPosBuffer.y()) > 5)) {
    SetShowHint(false);
    FSelBuffer = QRect(FPosBuffer, p);
    UpdateSelection(e->modifiers());
  }
}

void TThumbView::ScrollTimerTick() {
  SetScrollPos(ScrollPos() + FScrollUpDown);
  // The anchor moves against the scroll to stay on the same content: after scrolling down by 10,
  // an anchor at y = 200 belongs at 190.
  FPosBuffer.ry() -= FScrollUpDown;
  // One step per start; the next mouse move outside the viewport starts the timer again.
  FScrollTimer->stop();
  EraseBand();
}

bool TThumbView::ScrollTimerActive() const { return FScrollTimer->isActive(); }

void TThumbView::UpdateSelection(Qt::KeyboardModifiers m) {
  // 3.
  EraseBand();
  const QRect band = FSelBuffer.normalized();
  if (FItems.Count() == 0 || band.width() == 0 || band.height() == 0) return;
  FFocusFrame = band;
  FBand->setGeometry(band);
  FBand->show();
  // Thumbnails parented after the band was created lie above it, so it must be raised to be seen.
  FBand->raise();
  int first = -1, last = -1;
  // A corner may lie in a gap, so it is probed diagonally inwards in steps of 5 px up to 30. With
  // thumbnail 1 starting at x = 175, a corner at (165, 80) hits it at d = 10. If either corner
  // finds nothing, the selection stays as it is.
  for (int d = 0; d <= 30 && first < 0; d += 5) first = GetThumbIndexAt(band.left() + d, band.top() + d);
  for (int d = 0; d <= 30 && last < 0; d += 5) last = GetThumbIndexAt(band.right() - d, band.bottom() - d);
  if (first < 0 || last < 0) return;
  const bool shift = m.testFlag(Qt::ShiftModifier);
  // For thumbnails selected before the drag, Ctrl inverts the result (off inside the band, on
  // outside) and Shift leaves them alone. Others simply follow the band.
  auto verdict = [&](int i, bool on) {
    if (std::find(FPreSel.begin(), FPreSel.end(), i) != FPreSel.end()) {
      if (!shift) FItems[i]->SetSelected(!on);
      return;
    }
    FItems[i]->SetSelected(on);
  };
  const int cols = Columns();
  int e = first % cols, f = last % cols;
  // The band covers a block of columns, not a run of indexes. With 3 columns, first 1 and last 8,
  // columns 1 and 2 are taken: 1, 2, 4, 5, 7 and 8 go on, 3 and 6 off.
  if (f < e) std::swap(e, f);
  // Thumbnails before and after the range are judged again on each move, so those a shrinking band
  // leaves behind are released.
  for (int i = 0; i < first; ++i) verdict(i, false);
  for (int i = last + 1; i < FItems.Count(); ++i) verdict(i, false);
  for (int rowStart = first - first % cols; rowStart <= last; rowStart += cols) {
    for (int c = 0; c < cols; ++c) {
      const int i = rowStart + c;
      if (i < first || i > last || i >= FItems.Count()) continue;
      if (c >= e && c <= f)
        verdict(i, true);
      else if (!shift)
        verdict(i, false);
    }
  }
}

void TThumbView::mouseReleaseEvent(QMouseEvent* e) {
  // 4.
  FScrollTimer->stop();
  // With no band on show the press counts as a click on free ground and clears the selection;
  // otherwise UpdateSelection has already done the selecting.
  if (FFocusFrame.isEmpty()) {
    if (FBandPress && FItems.Count() > 0) SetSelected(nullptr);
  } else {
    EraseBand();
    viewport()->update();
  }
  // The saved value is valid only after a press on the view itself, hence the check.
  if (FBandPress) SetShowHint(FShowHintBuffer);
  FBandPress = false;
  setFocus();
  if (OnMouseUp) OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
}

void TThumbView::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_A && e->modifiers().testFlag(Qt::ControlModifier)) {
    SelectAll();
    return;
  }
  QAbstractScrollArea::keyPressEvent(e);
}

void TThumbView::wheelEvent(QWheelEvent* e) {
  // Uses just the sign of the wheel delta: each event moves by one thumbnail height, and the
  // scroll bar clamps the result to its range.
  SetScrollPos(ScrollPos() + (e->angleDelta().y() > 0 ? -ThumbHeight : ThumbHeight));
  e->accept();
}
