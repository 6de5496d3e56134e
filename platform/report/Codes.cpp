/*
 * Turns text into bar code and QR geometry scaled to a target rectangle, or into a QR picture.
 * Each drawing function first obtains a table of library functions, then encodes the UTF-8 bytes,
 * converts the library's result into its own rectangles or pixels and releases that result. The
 * tables are function-level statics, so the first call does the loading and later calls reuse its
 * outcome, including a failure. Errors come back through an optional error pointer, which may be
 * null.
 */
#include "Codes.h"

#include <qrencode.h>
#include <zint.h>

#include <memory>

#include "OnDemandLibrary.h"

namespace rpt {

namespace {

// libzint and libqrencode are opened when the first code is drawn, not when a
// program starts: their functions are reached through these tables, each
// resolved once per process (the run-time names come from the libraries the
// build found).
struct Zint {
  decltype(&::ZBarcode_Create) create;
  decltype(&::ZBarcode_Delete) destroy;
  decltype(&::ZBarcode_Encode_and_Buffer_Vector) encodeVector;
};
struct QrEncode {
  decltype(&::QRcode_encodeData) encodeData;
  decltype(&::QRcode_free) freeCode;
};

template <class Api>
struct Loaded {
  Api api{};
  QString error;  // empty when the library could be opened
};

// The table, or nullptr with *error telling why the library could not be opened.
template <class Api>
const Api* available(const Loaded<Api>& l, QString* error) {
  // The pointer leads into the caller's static object, so it stays valid after the call.
  if (l.error.isEmpty()) return &l.api;
  if (error) *error = l.error;
  return nullptr;
}

// The library object is static as well, because the function pointers are usable only while the
// library stays loaded. The && chain stops at the first symbol that fails, and its error is kept;
// a failed load is not tried again.
const Zint* zint(QString* error) {
  static const Loaded<Zint> loaded = [] {
    static loader::OnDemandLibrary lib(LM_ZINT_SONAME, loader::OnDemandLibrary::System);
    Loaded<Zint> l;
    if (!(lib.resolve("ZBarcode_Create", l.api.create) && lib.resolve("ZBarcode_Delete", l.api.destroy) &&
          lib.resolve("ZBarcode_Encode_and_Buffer_Vector", l.api.encodeVector)))
      l.error = lib.error();
    return l;
  }();
  return available(loaded, error);
}

const QrEncode* qrencode(QString* error) {
  static const Loaded<QrEncode> loaded = [] {
    static loader::OnDemandLibrary lib(LM_QRENCODE_SONAME, loader::OnDemandLibrary::System);
    Loaded<QrEncode> l;
    if (!(lib.resolve("QRcode_encodeData", l.api.encodeData) && lib.resolve("QRcode_free", l.api.freeCode)))
      l.error = lib.error();
    return l;
  }();
  return available(loaded, error);
}

// EAN-8 and EAN-13 share one zint symbology, which chooses by the number of digits. An unknown
// name falls back to Code 128.
int zintSymbology(const QString& name) {
  if (name == QLatin1String("code39")) return BARCODE_CODE39;
  if (name == QLatin1String("ean13") || name == QLatin1String("ean8")) return BARCODE_EANX;
  if (name == QLatin1String("interleaved25")) return BARCODE_C25INTER;
  return BARCODE_CODE128;
}

// Carries the function table because the delete function is known only at run time; unique_ptr
// then frees the symbol on every return path.
struct ZintDeleter {
  const Zint* z;
  void operator()(zint_symbol* s) const { z->destroy(s); }
};

}  // namespace

bool MakeBarcode(const QString& symbology, const QString& data, bool showText, const QRectF& rect,
                 PreparedItem& item, QString* error) {
  // Set before any return, so an item with empty data is still a valid one with its rectangle and
  // no bars.
  item.kind = PreparedItem::Bars;
  item.rect = rect;
  if (data.isEmpty()) return true;  // nothing to encode: nothing drawn
  const Zint* z = zint(error);
  if (!z) return false;
  std::unique_ptr<zint_symbol, ZintDeleter> s(z->create(), ZintDeleter{z});
  if (!s) {
    if (error) *error = QStringLiteral("memoria insufficiente per il codice a barre");
    return false;
  }
  s->symbology = zintSymbology(symbology);
  s->input_mode = UNICODE_MODE;
  s->show_hrt = showText ? 1 : 0;
  const QByteArray utf8 = data.toUtf8();
  const int rc = z->encodeVector(s.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                   int(utf8.size()), 0);
  // Codes below ZINT_ERROR are warnings and still give a usable symbol. The size checks also
  // protect the divisions that follow.
  if (rc >= ZINT_ERROR || !s->vector || s->vector->width <= 0 || s->vector->height <= 0) {
    if (error)
      *error = QStringLiteral("dato non valido per il codice %1: %2").arg(symbology, QString::fromLatin1(s->errtxt));
    return false;
  }
  const zint_vector* v = s->vector;
  // The axes scale separately, so the symbol fills the rectangle: a 200 x 100 vector in a 50 x 20
  // rectangle gives sx 0.25 and sy 0.2.
  const double sx = rect.width() / v->width, sy = rect.height() / v->height;
  for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
    if (r->colour == -1 || r->colour == 7)
      item.bars.emplace_back(rect.left() + r->x * sx, rect.top() + r->y * sy, r->width * sx, r->height * sy);
  for (const zint_vector_string* t = v->strings; t; t = t->next) {
    PreparedItem::Caption c;
    c.text = QString::fromUtf8(reinterpret_cast<const char*>(t->text), t->length);
    QFont f(QStringLiteral("Arial"));
    // Text takes the smaller scale so it does not outgrow either axis, and at least 1 because Qt
    // rejects a pixel size of zero.
    f.setPixelSize(qMax(1, int(t->fsize * qMin(sx, sy))));
    f.setHintingPreference(QFont::PreferNoHinting);
    c.font = QFont(f, MeasureDevice());
    c.pos = QPointF(rect.left() + t->x * sx, rect.top() + t->y * sy);
    item.captions.push_back(std::move(c));
  }
  return true;
}

bool MakeQrCode(const QString& level, const QString& data, const QRectF& rect, PreparedItem& item, QString* error) {
  item.kind = PreparedItem::Bars;
  item.rect = rect;
  if (data.isEmpty()) return true;
  const QrEncode* qr = qrencode(error);
  if (!qr) return false;
  // Stays at M for "M" and for any unrecognised level.
  QRecLevel l = QR_ECLEVEL_M;
  if (level == QLatin1String("L")) l = QR_ECLEVEL_L;
  else if (level == QLatin1String("Q")) l = QR_ECLEVEL_Q;
  else if (level == QLatin1String("H")) l = QR_ECLEVEL_H;
  const QByteArray utf8 = data.toUtf8();
  // Version 0 lets the library choose the smallest symbol that holds the data.
  QRcode* code = qr->encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, l);
  if (!code) {
    if (error) *error = QStringLiteral("il dato è troppo lungo per un codice QR");
    return false;
  }
  // A quiet zone of two modules inside the object; the page around is white too.
  const int w = code->width, quiet = 2;
  // Modules stay square and the code is centred. With w = 21 there are 25 modules across; a 50 x
  // 30 rectangle gives module 1.2 and an origin 12.4 from the left and 2.4 from the top.
  const double module = qMin(rect.width(), rect.height()) / (w + 2 * quiet);
  const QPointF origin(rect.left() + (rect.width() - module * (w + 2 * quiet)) / 2 + quiet * module,
                       rect.top() + (rect.height() - module * (w + 2 * quiet)) / 2 + quiet * module);
  for (int y = 0; y < w; ++y) {
    int x = 0;
    while (x < w) {
      // Only the lowest bit tells dark from light; the others carry other information about the
      // module.
      if (!(code->data[y * w + x] & 1)) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < w && (code->data[y * w + x] & 1)) ++x;  // a run of dark modules is one rectangle
      item.bars.emplace_back(origin.x() + x0 * module, origin.y() + y * module, (x - x0) * module, module);
    }
  }
  // The bars hold their own coordinates, so the symbol can be released here; the earlier exits
  // have none to free.
  qr->freeCode(code);
  return true;
}

QImage QrCodeImage(const QString& data, int quietZone, QString* error) {
  const QrEncode* qr = qrencode(error);
  // Empty data gives a null image without setting an error of its own.
  if (!qr || data.isEmpty()) return QImage();
  const QByteArray utf8 = data.toUtf8();
  QRcode* code = qr->encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
  if (!code) {
    if (error) *error = QStringLiteral("il dato è troppo lungo per un codice QR");
    return QImage();
  }
  // The zone is added on both sides: 21 modules with a quiet zone of 4 make a 29-pixel square.
  const int w = code->width, side = w + 2 * quietZone;
  QImage img(side, side, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < w; ++y)
    for (int x = 0; x < w; ++x)
      if (code->data[y * w + x] & 1) img.setPixel(x + quietZone, y + quietZone, qRgb(0, 0, 0));
  qr->freeCode(code);
  return img;
}

}  // namespace rpt
