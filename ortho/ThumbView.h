#pragma once
// TThumbView: a scrolling grid of thumbnails (TThumb: a picture surface
// TDragImage32 over a caption strip TThumbLabel), laid out in centred rows.
// Selection by click, Ctrl, Shift, right click, Ctrl+A and rubber band (with
// automatic scrolling past the edges); double clicks by the 460 ms rule on the
// tick source; drag starts after 8 pixels; sorting by the caller's comparison.
// The view knows nothing of images or databases: each thumbnail carries the
// caller's Data pointer, never owned here.
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QRubberBand;
class QTimer;
class TThumb;
class TThumbView;

// The tick count (milliseconds) the double-click rule reads; tests replace it.
using TTickSource = std::function<quint32()>;
TTickSource& ThumbTickSource();

// The picture surface: the bitmap centred on the thumbnail's background,
// shrunk or grown to fit (smResize) or at its own size (smNormal).
class TDragImage32 : public QWidget {
  Q_OBJECT
public:
  enum TScaleMode { smNormal, smResize };
  explicit TDragImage32(QWidget* parent = nullptr);
  QImage Bitmap;
  TScaleMode ScaleMode = smResize;
  QColor Color;
  std::function<void(QMouseEvent*)> OnPress, OnRelease, OnMove;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
};

// The caption strip: the caption fitted into lines, with optional icons at the
// left (IndexImage) and right (IndexImageSigned). It takes no mouse input.
class TThumbLabel : public QWidget {
  Q_OBJECT
public:
  explicit TThumbLabel(QWidget* parent = nullptr);
  QString Caption() const { return FText; }
  void SetCaption(const QString& text);
  int IndexImage() const { return FIndexImage; }
  void SetIndexImage(int i);
  int IndexImageSigned() const { return FIndexImageSigned; }
  void SetIndexImageSigned(int i);
  const QList<QImage>* ImageList = nullptr;
  // The display lines for the strip's width (rebuilt when marked).
  QStringList Lines();
  // One piece of caption fitted into width pixels ("..." appended when cut).
  static QString FitPiece(const QString& piece, int width, const QFontMetrics& fm);

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent* e) override;

private:
  QString FText;
  QStringList FLines;
  int FBrSpace = 5, FTop = 0, FDistance = -1;
  bool FCanvasUpdate = true;
  int FIndexImage = -1, FIndexImageSigned = -1;
};

class TThumb : public QWidget {
  Q_OBJECT
public:
  explicit TThumb(QWidget* parent = nullptr);

  TDragImage32* Image() const { return FImage; }
  TThumbLabel* LabelInfo() const { return FInfo; }
  QImage& Bitmap() { return FImage->Bitmap; }
  void BeginUpdate();
  void EndUpdate();
  void Changed();  // the picture surface's bitmap changed

  QString Text() const { return FText; }
  void SetText(const QString& t);
  QString Hint() const { return FHint; }
  void SetHint(const QString& h);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool on);
  bool ShowText() const { return FShowText; }
  void SetShowText(bool on);
  int BorderSpace() const { return FBrSpace; }
  void SetBorderSpace(int b);
  TDragImage32::TScaleMode ScaleMode() const { return FImage->ScaleMode; }
  void SetScaleMode(TDragImage32::TScaleMode m);
  QColor BackGroundColor() const { return FBGColor; }
  void SetBackGroundColor(const QColor& c);
  bool Selected() const { return FSelected; }
  void SetSelected(bool on);
  int IndexImage() const { return FInfo->IndexImage(); }
  void SetIndexImage(int i) { FInfo->SetIndexImage(i); }
  int IndexImageSigned() const { return FInfo->IndexImageSigned(); }
  void SetIndexImageSigned(int i) { FInfo->SetIndexImageSigned(i); }
  void SetImageList(const QList<QImage>* list);
  int ID = 0;
  void* Data = nullptr;

  // Events: the view binds them when the thumbnail is added.
  std::function<void(TThumb*)> OnDblClick, OnDragThumb;
  std::function<void(TThumb*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)> OnMouseDown, OnMouseUp;
  std::function<void(TThumb*, const QPoint&)> OnMouseMove;

  // The picture surface's mouse (exposed for the tests' pointer).
  void ImageMouseDown(Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& p);
  void ImageMouseUp(Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& p);
  void ImageMouseMove(const QPoint& p);

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  // A press on the margin or the caption strip is taken and does nothing.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

private:
  void LayoutChildren();
  TDragImage32* FImage;
  TThumbLabel* FInfo;
  QString FText, FHint;
  int FBrSpace = 40;
  QColor FBGColor;
  quint32 FLastTickCount = 0;
  bool FHasLastTick = false;
  QPoint FMousePos;
  int FUpdate = 0;
  bool FIsMouseDown = false, FSelected = false, FShowHint = false, FShowText = true;
};

// The owned list of thumbnails: deleting an entry or clearing frees them.
class TThumbItems {
public:
  ~TThumbItems() { Clear(); }
  int Count() const { return int(FList.size()); }
  void SetCount(int n);  // lowering frees the thumbnails beyond n
  TThumb* operator[](int i) const { return FList[size_t(i)]; }
  TThumb* Thumb(int i) const { return FList[size_t(i)]; }
  int IndexOf(const TThumb* t) const;
  // A parentless thumbnail with that caption and data, appended; OnAddThumb fires.
  int AddThumbObject(const QString& caption, void* data);
  void Delete(int index);
  void Clear();
  std::function<void(TThumb*)> OnAddThumb;
  std::vector<TThumb*>& List() { return FList; }
  TThumb* FThumb = nullptr;  // the thumbnail added last

private:
  std::vector<TThumb*> FList;
};

using TThumbViewCompare = std::function<void(TThumbView* sender, TThumb* thumb1, TThumb* thumb2, int& compare)>;

class TThumbView : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TThumbView(QWidget* parent = nullptr);
  ~TThumbView() override;

  TThumbItems& Items() { return FItems; }
  void BeginUpdate() { ++FUpdate; }
  void EndUpdate() { if (FUpdate > 0) --FUpdate; }
  int Updating() const { return FUpdate; }
  void Clear();
  void SetLength(int length);
  void MakeParent();
  void Arrange();
  void Sort();
  TThumb* GetThumbAt(int x, int y) const;
  int GetThumbIndexAt(int x, int y) const;
  int FindData(int startIndex, const void* value, bool inclusive, bool wrap) const;
  TThumb* Selected() const;
  void SetSelected(TThumb* thumb);
  int SelCount() const;
  void SelectAll();
  int Columns() const;  // as laid out for the client width

  bool MultiSelect = false;
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool on);
  bool ShowText() const { return FShowText; }
  void SetShowText(bool on);
  int ThumbSpace = 12, ThumbHeight = 150, ThumbWidth = 150, ThumbBorderSpace = 7;
  QColor ThumbBGColor;
  int DrawWidth() const { return FDrawWidth; }
  int DrawHeight() const { return FDrawHeight; }
  const QList<QImage>* ImageList = nullptr;
  QRect FocusFrame() const { return FFocusFrame; }  // the band drawn now; empty when none
  int ScrollPos() const;
  void SetScrollPos(int y);
  void ScrollTimerTick();  // one step of the automatic scroll (the timer's tick)
  bool ScrollTimerActive() const;

  std::function<void(TThumb*)> OnDragThumb, OnSelectThumb;
  std::function<void(TThumbView*)> OnDblClick;
  TThumbViewCompare OnCompare;
  std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint&)> OnMouseDown, OnMouseUp;

protected:
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void ThumbAdded(TThumb* t);
  void ThumbMouseDown(TThumb* t, Qt::MouseButton b, Qt::KeyboardModifiers m);
  void UpdateSelection(Qt::KeyboardModifiers m);
  void EraseBand();
  void QuickSort(int l, int r);
  void UpdateRange();

  TThumbItems FItems;
  bool FShowHint = true, FShowHintBuffer = true, FShowText = true;
  QRect FFocusFrame, FSelBuffer;
  QPoint FPosBuffer;
  bool FBandPress = false;
  int FDrawHeight = 0, FDrawWidth = 0, FUpdate = 0, FScrollUpDown = 0;
  QTimer* FScrollTimer;
  QRubberBand* FBand = nullptr;
  std::vector<int> FPreSel;
};
