#pragma once
// A view of one picture: fitted to the view, zoomed in steps or shown at its
// real size, scrolled when larger than the view; it keeps the picture's
// resolution (dots per inch) as the picture's record gives it.
#include <QImage>
#include <QScrollArea>

class QLabel;
class QRubberBand;

namespace imaging {

class PictureView : public QScrollArea {
  Q_OBJECT
public:
  explicit PictureView(QWidget* parent = nullptr);

  void setPicture(const QImage& picture);
  bool loadFile(const QString& file);        // false (view emptied) when it is no picture
  bool loadData(const QByteArray& data);
  QImage picture() const { return m_picture; }
  bool isEmpty() const { return m_picture.isNull(); }
  void clear();

  void fit();                 // the whole picture in the view, never enlarged
  void zoomIn();              // x 1.25
  void zoomOut();             // / 1.25, at least 1%
  void zoomReal();            // 100%
  double zoom() const { return m_zoom; }  // 1 = real size
  bool fitted() const { return m_fit; }

  // Smooth (true, the default) or nearest-pixel drawing of a zoomed picture.
  void setSmoothZoom(bool smooth);
  bool smoothZoom() const { return m_smooth; }

  // Rectangle selection with the mouse: on, the cursor is a cross and a drag
  // marks an area; off, the area is dropped.
  void setSelecting(bool on);
  bool selecting() const { return m_selecting; }
  QRect selection() const { return m_selection; }  // in picture pixels; empty: none
  void clearSelection();

  void setResolution(int dpiX, int dpiY);
  int dpiX() const { return m_dpiX; }
  int dpiY() const { return m_dpiY; }

signals:
  void selectionChanged();

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void apply();
  QLabel* m_label;
  QImage m_picture;
  double m_zoom = 1.0;
  bool m_fit = true;
  int m_dpiX = 0, m_dpiY = 0;
  bool m_smooth = true, m_selecting = false;
  QRect m_selection;
  QPoint m_anchor;  // where the drag began, in label pixels
  QRubberBand* m_band = nullptr;
  QSize m_appliedRoom;  // the viewport size of the last drawing
  void showBand();
};

}  // namespace imaging
