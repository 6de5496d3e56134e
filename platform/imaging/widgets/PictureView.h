#pragma once
// A view of one picture: fitted to the view, zoomed in steps or shown at its
// real size, scrolled when larger than the view; it keeps the picture's
// resolution (dots per inch) as the picture's record gives it.
#include <QImage>
#include <QScrollArea>

#include "Annotations.h"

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

  // A line drawn with the mouse (a measuring or calibrating line): on, the
  // cursor is a cross and a drag draws a line, reported in picture pixels; the
  // line goes when the button is released. Selection is off meanwhile.
  void setLineTool(bool on);
  bool lineTool() const { return m_lineTool; }

  // Vector objects over the picture (annotations). Off: shown only. Select:
  // a click selects (Ctrl adds), a drag moves the selected ones, the handle at
  // the bottom right of a single selection resizes it. Draw: a drag makes the
  // next object (a polyline follows the mouse; an angle takes a third click).
  enum class AnnotMode { Off, Select, Draw };
  void setAnnotations(const QList<Annotation>& objects);  // the selection dropped
  const QList<Annotation>& annotations() const { return m_annots; }
  void setAnnotation(int index, const Annotation& a);
  void removeAnnotation(int index);
  void setAnnotationsVisible(bool on);
  bool annotationsVisible() const { return m_annotsVisible; }
  void setAnnotMode(AnnotMode mode);
  AnnotMode annotMode() const { return m_annotMode; }
  void setNextAnnotation(AnnotKind kind, const AnnotStyle& style);
  AnnotKind nextAnnotation() const { return m_nextKind; }
  QList<int> selectedAnnotations() const { return m_annotSel; }
  void selectAnnotations(const QList<int>& indexes);
  // The picture with the visible objects drawn into it.
  QImage pictureWithAnnotations() const;

  void setResolution(int dpiX, int dpiY);
  int dpiX() const { return m_dpiX; }
  int dpiY() const { return m_dpiY; }

signals:
  void selectionChanged();
  void linePressed(QPoint at);  // picture pixels
  void lineMoved(QPoint from, QPoint to);
  void lineReleased(QPoint from, QPoint to);
  void annotationCreated(int index);
  void annotationsMoved();  // moved or resized by the mouse
  void annotationSelectionChanged();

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
  bool m_lineTool = false, m_lineDown = false;
  QPoint m_lineFrom, m_lineTo;  // picture pixels
  QWidget* m_lineOverlay = nullptr;  // draws the line and the objects
  friend class LineOverlay;
  bool annotMouse(QEvent* e);
  QWidget* overlay();
  QList<Annotation> m_annots;
  QList<int> m_annotSel;
  bool m_annotsVisible = true;
  AnnotMode m_annotMode = AnnotMode::Off;
  AnnotKind m_nextKind = AnnotKind::Line;
  AnnotStyle m_nextStyle;
  std::optional<Annotation> m_drawing;  // the object being drawn
  bool m_angleWaits = false;           // an angle's first leg drawn, its third point awaited
  enum class Drag { None, Move, Resize } m_drag = Drag::None;
  QPointF m_dragLast;
  bool m_dragged = false;
};

}  // namespace imaging
