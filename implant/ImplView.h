#pragma once
// The chart's picture view: the case's picture with the implant layers, the
// selection frame (move and rotate only: no resizing, no pivot move) and an
// overlay for the measuring line. The window decides what a press means through
// the callbacks; the view only hit-tests the turned layers and drags the frame.
#include "LayerView.h"

class TOuterExtBitmapLayer;

class TImplView : public imaging::LayerView {
public:
  explicit TImplView(QWidget* parent = nullptr);

  // The selection frame: attached to a layer (none detaches it) and shown.
  void SetFrame(TOuterExtBitmapLayer* layer);
  TOuterExtBitmapLayer* FrameLayer() const { return m_frame; }
  bool FrameDragging() const { return m_drag != Drag::None; }
  // Frame angle and position set by the window (the gauge).
  void SetFrameAngle(double angle);

  // The topmost visible implant layer with mouse events under a view point.
  TOuterExtBitmapLayer* ImplantAt(const QPoint& viewPt) const;
  QPointF PageToView(const QPointF& pagePt) const;
  QTransform PageToViewTransform() const;

  // Press on a layer, press outside every layer, release (over a layer or at the
  // end of a drag), a move of the frame, the pointer over a layer (none: nothing).
  std::function<void(TOuterExtBitmapLayer*)> onLayerDown;
  std::function<void()> onEmptyDown, onRelease, onFrameChanged;
  std::function<void(TOuterExtBitmapLayer*)> onHover;
  // The measuring line: press, move and release in picture pixels; true when taken.
  enum class MouseKind { Press, Move, Release };
  std::function<bool(MouseKind, const QPointF& pagePt)> onMeasure;
  // Drawn over everything in picture pixels (the painter maps them to the view).
  std::function<void(QPainter&)> paintOverlay;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

private:
  enum class Drag { None, Move, Rotate };
  Drag handleAt(const QPoint& viewPt) const;
  TOuterExtBitmapLayer* m_frame = nullptr;
  Drag m_drag = Drag::None;
  QPoint m_dragStart;
  QPointF m_startPos;
  double m_startAngle = 0;
};
