#pragma once
// The two groups of effects offered on a picture being retouched: adjustments
// (brightness, contrast, gamma, saturation) and filters (3x3 convolutions and a
// median). Pure functions on QImage; the preview dialog lives in the widgets
// library beside this one.
#include <QImage>
#include <QStringList>

namespace imaging {

struct Adjustments {
  int brightness = 0;   // -100..100: added as a share of full scale
  int contrast = 0;     // -100..100: around the middle grey
  double gamma = 1.0;   // 0.1..5.0: > 1 brightens the dark tones
  int saturation = 0;   // -100 (grey) .. 100 (twice as saturated)
  bool isIdentity() const { return brightness == 0 && contrast == 0 && gamma == 1.0 && saturation == 0; }
};
// The picture adjusted (values out of range are brought within); the alpha
// channel is kept. The identity gives the picture unchanged.
QImage Adjusted(const QImage& image, const Adjustments& a);

enum class Filter { Nitidezza = 0, Sfocatura, SfocaturaGaussiana, Contorni, Rilievo, Mediana };
// The captions of the filters, in enum order.
QStringList FilterNames();
// The filter applied passes times (1..10); the border pixels take their nearest neighbours.
QImage Filtered(const QImage& image, Filter f, int passes = 1);

}  // namespace imaging
