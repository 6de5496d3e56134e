#pragma once
#include <QImage>

#include "LayerView.h"
#include "images/PictureControl.h"

// The picture view as message 1047 reaches it: the picture becomes the view's
// page, the path its hint.
class TImplViewControl : public images::IPictureControl {
public:
  explicit TImplViewControl(imaging::LayerView* view) : m_view(view) {}
  void SetPicture(const QImage& picture) override {
    // The picture itself becomes the page (no blank page of its size first, no
    // conversion of a picture the view paints as it is).
    m_view->setPage(QSize());
    const bool paintable = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32 ||
                           picture.format() == QImage::Format_ARGB32_Premultiplied;
    m_view->page() = paintable ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_view->setScale(m_view->scale());  // the scroll bars follow the new size
    m_view->viewport()->update();
  }
  QString Hint() const override { return m_view->toolTip(); }
  void SetHint(const QString& hint) override { m_view->setToolTip(hint); }

private:
  imaging::LayerView* m_view;
};

