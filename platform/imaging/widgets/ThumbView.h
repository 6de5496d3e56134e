#pragma once
// A strip of thumbnails: a picture per item with a text under it, an info text
// and a hint; several may be selected and dragged. Each item carries an integer
// identifier. Marks over a thumbnail are drawn by an owner's handler.
#include <QImage>
#include <QListWidget>
#include <functional>

namespace imaging {

class ThumbView : public QListWidget {
  Q_OBJECT
public:
  // index, the thumbnail's picture rectangle, painter: extra marks over it.
  using DrawHandler = std::function<void(int index, const QRect& picture, QPainter& painter)>;

  explicit ThumbView(QWidget* parent = nullptr);

  int appendThumb(const QImage& picture, int id);
  int insertThumb(int index, const QImage& picture, int id);  // index clamped to [0, count]
  void removeThumb(int index);
  void clearThumbs();
  int thumbCount() const { return count(); }
  int thumbId(int index) const;
  int indexOfId(int id) const;  // -1 when none
  QImage thumbPicture(int index) const;
  void setThumbPicture(int index, const QImage& picture);
  void setThumbTexts(int index, const QString& bottom, const QString& info);
  QString thumbBottomText(int index) const;
  QString thumbInfoText(int index) const;
  void setThumbHint(int index, const QString& hint);
  QString thumbHint(int index) const;

  // The current thumbnail (-1 none) and every selected one, in strip order.
  int selectedIndex() const;
  QList<int> selectedIndexesInOrder() const;
  void selectThumb(int index);  // -1 clears the selection

  void setThumbSize(const QSize& size);
  QSize thumbSize() const { return m_thumb; }
  void setDrawHandler(DrawHandler handler) { m_draw = std::move(handler); }
  const DrawHandler& drawHandler() const { return m_draw; }

  // Held repaints while filling (nested).
  void lockUpdate();
  void unlockUpdate();

signals:
  void thumbSelected(int index);       // the current thumbnail changed (-1: none)
  void thumbDoubleClicked(int index);

private:
  QListWidgetItem* at(int index) const;
  QSize m_thumb{120, 96};
  DrawHandler m_draw;
  int m_locks = 0;
};

}  // namespace imaging
