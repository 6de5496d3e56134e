#pragma once
// A layered page view: a page bitmap with layers over it (pictures or painted
// frames, each with a tag and mouse handlers), a rubber band that moves and sizes
// one layer (with or without sizing handles, its rule deciding the final
// rectangle), a scale (fitted to the view or set), scrolling and panning. Layer
// rectangles are in page pixels; the view maps them through scale and scroll.
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;

namespace imaging {

class LayerView;

class Layer {
public:
  virtual ~Layer() = default;
  QRectF location;          // page pixels
  int tag = 0;
  bool visible = true;
  bool mouseEvents = true;
  QImage picture;           // drawn into location when not null, blended
  bool smooth = true;       // linear resampling of the picture (false: nearest)
  std::function<void(QPainter&, const QRectF& shown)> paint;  // extra drawing (shown: view pixels)
  std::function<void(Layer*, Qt::MouseButton, Qt::KeyboardModifiers, const QPoint& viewPt)> onMouseDown, onMouseUp;
  LayerView* view() const { return m_view; }
  // True when the view point lies in the layer as shown (left <= x < right, top <= y < bottom).
  bool DoPosition(int x, int y) const;
  void BringToFront();
  void Update();

private:
  friend class LayerView;
  LayerView* m_view = nullptr;
};

// The band's handle being dragged.
enum class BandHandle { None, Move, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

class LayerView : public QAbstractScrollArea {

public:
  explicit LayerView(QWidget* parent = nullptr);
  ~LayerView() override;

  // The page: size and colour; a null size empties it.
  void setPage(const QSize& size, const QColor& fill = Qt::white);
  QSize pageSize() const { return m_page.size(); }
  QImage& page() { return m_page; }
  // Drawn in place of the plain page (the page rectangle in view pixels).
  std::function<void(QPainter&, const QRectF& pageShown)> paintBackground;

  // Layers, bottom first; the view owns them.
  template <class T = Layer>
  T* addLayer() {
    auto l = std::make_unique<T>();
    T* p = l.get();
    adopt(std::move(l));
    return p;
  }
  void removeLayer(Layer* l);  // freed
  void clearLayers();
  int layerCount() const { return int(m_layers.size()); }
  Layer* layer(int i) const { return m_layers.at(size_t(i)).get(); }
  int indexOf(const Layer* l) const;
  void bringToFront(Layer* l);
  Layer* layerAt(const QPoint& viewPt) const;  // the topmost with mouse events

  // Scale: fitted (the whole page in the view, never enlarged above 1 when real) or set.
  void setScale(double s);
  double scale() const { return m_scale; }
  void fit();
  bool fitted() const { return m_fit; }
  QPointF toPage(const QPoint& viewPt) const;
  QRectF toView(const QRectF& pageRect) const;

  // The rubber band: around child (none hides it), handles offered or only moving.
  void setBand(Layer* child, bool handles);
  Layer* bandChild() const { return m_bandChild; }
  bool bandVisible() const { return m_bandChild != nullptr; }
  // Every move of the band proposes a rectangle; the rule returns the one taken.
  std::function<QRectF(const QRectF& oldRect, const QRectF& proposed, BandHandle, Qt::KeyboardModifiers)> bandRule;
  std::function<void(Qt::MouseButton, const QPoint& viewPt)> onBandMouseUp;
  std::function<void()> onBandMouseDown;
  // A press outside every layer (panning follows with the left button when on).
  std::function<void(Qt::MouseButton, const QPoint& viewPt)> onEmptyMouseDown;
  bool panning = false;

  // Drops: accepted where canDrop says so; dropped gets the page point.
  std::function<bool(const QPointF& pagePt, const QMimeData*)> canDrop;
  std::function<void(const QPointF& pagePt, const QMimeData*)> dropped;

  // The page with its layers (no band) drawn into an image of that size.
  QImage renderPage(const QSize& size) const;
  void paintPage(QPainter& p, const QRectF& target) const;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragMoveEvent(QDragMoveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void scrollContentsBy(int, int) override { viewport()->update(); }

private:
  void adopt(std::unique_ptr<Layer> l);
  void updateBars();
  QPointF origin() const;  // view position of the page's top-left corner
  BandHandle handleAt(const QPoint& viewPt) const;
  QImage m_page;
  std::vector<std::unique_ptr<Layer>> m_layers;
  double m_scale = 1.0;
  bool m_fit = true;
  Layer* m_bandChild = nullptr;
  bool m_bandHandles = true;
  BandHandle m_drag = BandHandle::None;
  QPoint m_dragStart;
  QRectF m_dragRect;
  bool m_panning = false;
  QPoint m_panLast;
};

}  // namespace imaging
