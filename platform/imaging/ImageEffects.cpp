/*
 * Recolours a picture held in a QImage, either value by value through a tone table or by weighing
 * each pixel against its eight neighbours. Both entry points clamp their settings, work on a
 * 32-bit copy, carry the alpha through unchanged, and finish in one helper that restores the
 * source's pixel format, with palette pictures the exception. Calls share nothing but a constant
 * kernel table.
 */
#include "ImageEffects.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <cmath>

namespace imaging {

namespace {

// A picture in a 32-bit form the effects read and write pixel by pixel; the
// result is converted back to the source's format when that is a plain one.
QImage workForm(const QImage& image) {
  // Neither form is premultiplied, so colours can be changed without rescaling them by alpha.
  return image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32)
                                 : image.convertToFormat(QImage::Format_RGB32);
}

QImage backTo(const QImage& work, const QImage& source) {
  switch (source.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_Indexed8:  // a palette picture comes back in full colour
      return work;
    default: return work.convertToFormat(source.format());
  }
}

// Rounding comes before clamping: 254.6 gives 255 and -3.2 gives 0.
int clamp8(double v) { return int(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

QImage Adjusted(const QImage& image, const Adjustments& in) {
  // The early return also keeps the source's own format, so an untouched palette picture stays a
  // palette picture.
  if (image.isNull() || in.isIdentity()) return image;
  const int brightness = std::clamp(in.brightness, -100, 100);
  const int contrast = std::clamp(in.contrast, -100, 100);
  const double gamma = std::clamp(in.gamma, 0.1, 5.0);
  const double saturation = 1.0 + std::clamp(in.saturation, -100, 100) / 100.0;
  // One table for the three channels: brightness, then contrast around 128, then gamma.
  const double factor = contrast >= 0 ? 1.0 + contrast / 100.0 * 3.0 : 1.0 + contrast / 100.0;
  std::array<int, 256> lut{};
  for (int v = 0; v < 256; ++v) {
    double x = v + brightness * 2.55;
    // Contrast 100 makes factor 4, so 150 becomes 22 * 4 + 128 = 216; contrast -100 makes it 0 and
    // every value lands on 128.
    x = (x - 128.0) * factor + 128.0;
    // The clamp must precede the power: a negative base with a fractional exponent gives NaN.
    x = std::clamp(x, 0.0, 255.0);
    // With gamma 2.0 the exponent is 0.5, so 64 becomes 255 * sqrt(64 / 255), about 128, while 0
    // and 255 stay put.
    x = 255.0 * std::pow(x / 255.0, 1.0 / gamma);
    lut[size_t(v)] = clamp8(x);
  }
  QImage out = workForm(image);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = line[x];
      double r = lut[size_t(qRed(p))], g = lut[size_t(qGreen(p))], b = lut[size_t(qBlue(p))];
      if (saturation != 1.0) {
        // The weights add up to 1, so a neutral pixel equals its own grey and does not shift. With
        // saturation 2.0, (200, 100, 100) has grey 129.9 and becomes (270.1, 70.1, 70.1), which
        // the final clamp brings to (255, 70, 70).
        const double grey = 0.299 * r + 0.587 * g + 0.114 * b;
        r = grey + (r - grey) * saturation;
        g = grey + (g - grey) * saturation;
        b = grey + (b - grey) * saturation;
      }
      line[x] = qRgba(clamp8(r), clamp8(g), clamp8(b), qAlpha(p));
    }
  }
  return backTo(out, image);
}

QStringList FilterNames() {
  return {QStringLiteral("Nitidezza"), QStringLiteral("Sfocatura"), QStringLiteral("Sfocatura gaussiana"),
          QStringLiteral("Contorni"), QStringLiteral("Rilievo"), QStringLiteral("Mediana")};
}

QImage Filtered(const QImage& image, Filter f, int passes) {
  if (image.isNull()) return image;
  passes = std::clamp(passes, 1, 10);
  struct Kernel {
    std::array<int, 9> k;
    int divisor, offset;
  };
  // Rows are picked by the numeric value of Filter, so their order must follow the enum. Mediana
  // has no row and has to be handled before the lookup. Weights over divisor add up to 1, which
  // keeps flat areas unchanged, except for Contorni: its sum is 0 and flat areas turn black.
  static const Kernel kernels[] = {
      {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},      // Nitidezza
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},          // Sfocatura
      {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},         // Sfocatura gaussiana
      {{-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 0},  // Contorni
      {{-2, -1, 0, -1, 1, 1, 0, 1, 2}, 1, 0},       // Rilievo
  };
  QImage cur = workForm(image);
  const int w = cur.width(), h = cur.height();
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass writes to a separate picture, because neighbours still to be computed need the
    // values from before the pass.
    QImage out(cur.size(), cur.format());
    for (int y = 0; y < h; ++y) {
      const QRgb* rows[3] = {reinterpret_cast<const QRgb*>(cur.constScanLine(std::max(y - 1, 0))),
                             reinterpret_cast<const QRgb*>(cur.constScanLine(y)),
                             reinterpret_cast<const QRgb*>(cur.constScanLine(std::min(y + 1, h - 1)))};
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const int xs[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
        if (f == Filter::Mediana) {
          std::array<int, 9> r{}, g{}, b{};
          for (int i = 0; i < 9; ++i) {
            const QRgb p = rows[i / 3][xs[i % 3]];
            r[size_t(i)] = qRed(p);
            g[size_t(i)] = qGreen(p);
            b[size_t(i)] = qBlue(p);
          }
          // Nine samples put the median at index 4. The channels are ordered separately, so the
          // result can be a colour that none of the nine pixels has.
          for (auto* c : {&r, &g, &b}) std::nth_element(c->begin(), c->begin() + 4, c->end());
          line[x] = qRgba(r[4], g[4], b[4], qAlpha(rows[1][x]));
          continue;
        }
        const Kernel& k = kernels[int(f)];
        int r = 0, g = 0, b = 0;
        for (int i = 0; i < 9; ++i) {
          const QRgb p = rows[i / 3][xs[i % 3]];
          r += k.k[size_t(i)] * qRed(p);
          g += k.k[size_t(i)] * qGreen(p);
          b += k.k[size_t(i)] * qBlue(p);
        }
        line[x] = qRgba(clamp8(double(r) / k.divisor + k.offset), clamp8(double(g) / k.divisor + k.offset),
                        clamp8(double(b) / k.divisor + k.offset), qAlpha(rows[1][x]));
      }
    }
    cur = out;
  }
  return backTo(cur, image);
}

}  // namespace imaging
