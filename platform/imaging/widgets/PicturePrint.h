#pragma once
// Printing one picture: fitted into the printable area of the page, centred,
// its proportions kept, through Qt's print preview.
#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace imaging {

// Where the picture goes on a page of that size: as large as fits, centred.
QRect PictureOnPage(const QSize& picture, const QRect& page);
void PaintPictureOnPage(QPainter& painter, const QRect& page, const QImage& picture);
// The print preview of the picture (modal); false for no picture.
bool PrintPicturePreview(const QImage& picture, QWidget* parent = nullptr);

}  // namespace imaging
