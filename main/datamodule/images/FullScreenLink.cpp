#include "FullScreenLink.h"

std::function<void(const QList<QImage>& pictures)>& ImgFullScreenLink() {
  static std::function<void(const QList<QImage>&)> call;
  return call;
}
