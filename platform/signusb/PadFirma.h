#pragma once
// The pad window of libLMSignUSB.so: the patient signs with pen, touch or mouse
// on a picture (a white bitmap, or an image of the archive), then confirms.
#include <QDialog>
#include <QImage>

class TPadCanvas : public QWidget {
  Q_OBJECT
public:
  explicit TPadCanvas(const QImage& start, QWidget* parent = nullptr);
  // The picture with the strokes, at the size it was given.
  QImage Result() const { return m_image; }
  bool Signed() const { return m_strokes > 0; }
  void Clear();
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void tabletEvent(QTabletEvent* e) override;
  bool event(QEvent* e) override;  // touch

private:
  QPointF toImage(const QPointF& p) const;
  void begin(const QPointF& p);
  void lineTo(const QPointF& p, qreal pressure = 1.0);
  QImage m_start, m_image;
  QPointF m_last;
  bool m_drawing = false;
  int m_strokes = 0;
  qreal m_scale = 1.0;
};

class TPadFirmaDlg : public QDialog {
  Q_OBJECT
public:
  // fullScreen: the touch-screen form, over the whole screen.
  TPadFirmaDlg(const QImage& start, const QString& caption, bool fullScreen, QWidget* parent = nullptr);
  TPadCanvas* Canvas() const { return m_canvas; }

private:
  TPadCanvas* m_canvas;
};
