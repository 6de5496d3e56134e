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
    m_view->setPage(picture.size());
    m_view->page() = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_view->viewport()->update();
  }
  QString Hint() const override { return m_view->toolTip(); }
  void SetHint(const QString& hint) override { m_view->setToolTip(hint); }

private:
  imaging::LayerView* m_view;
};

