#pragma once
// A view of one picture: fitted to the view, zoomed in steps or shown at its
// real size, scrolled when larger than the view; it keeps the picture's
// resolution (dots per inch) as the picture's record gives it.
#include <QImage>
#include <QScrollArea>

class QLabel;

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

  void setResolution(int dpiX, int dpiY);
  int dpiX() const { return m_dpiX; }
  int dpiY() const { return m_dpiY; }

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  void apply();
  QLabel* m_label;
  QImage m_picture;
  double m_zoom = 1.0;
  bool m_fit = true;
  int m_dpiX = 0, m_dpiY = 0;
};

}  // namespace imaging
