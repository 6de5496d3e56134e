/*
 * Places a picture on a page and prints it through Qt's preview dialog, which asks for its pages
 * by signal and gets the picture placed and painted afresh at each request.
 */
#include "PicturePrint.h"

#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace imaging {

QRect PictureOnPage(const QSize& picture, const QRect& page) {
  if (picture.isEmpty() || page.isEmpty()) return {};
  const QSize fitted = picture.scaled(page.size(), Qt::KeepAspectRatio);
  // Half of the spare room goes on each side: a 400 x 200 picture on a 1000 x 1000 page at 0,0
  // becomes 1000 x 500 at 0,250.
  return QRect(page.x() + (page.width() - fitted.width()) / 2, page.y() + (page.height() - fitted.height()) / 2,
               fitted.width(), fitted.height());
}

void PaintPictureOnPage(QPainter& painter, const QRect& page, const QImage& picture) {
  const QRect target = PictureOnPage(picture.size(), page);
  if (target.isEmpty()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, picture);
}

bool PrintPicturePreview(const QImage& picture, QWidget* parent) {
  if (picture.isNull()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPrintPreviewDialog preview(&printer, parent);
  preview.setObjectName(QStringLiteral("PicturePrintPreview"));
  preview.setWindowTitle(QStringLiteral("Anteprima di stampa"));
  // The picture is captured by reference, which holds because exec() below returns only when the
  // dialog is closed.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&picture](QPrinter* p) {
    QPainter painter(p);
    PaintPictureOnPage(painter, painter.viewport(), picture);
  });
  preview.exec();
  return true;
}

}  // namespace imaging
