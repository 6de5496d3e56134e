/*
 * Each accessor returns a reference to its own function-local static, so all callers share one
 * object.
 */
#include "FullScreenLink.h"
#include "PictureWindowsLink.h"

std::function<void(const QList<QImage>& pictures)>& ImgFullScreenLink() {
  static std::function<void(const QList<QImage>&)> call;
  return call;
}

TPictureWindowsLink& PictureWindowsLink() {
  static TPictureWindowsLink link;
  return link;
}
