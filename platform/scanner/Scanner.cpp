/*
 * Lists scanners and scans pages through SANE, whose functions are looked up at run time and kept
 * in one table. g_mutex guards both the setup of that table and the calls made through it; the
 * public functions take it, and the helpers expect it to be held. A scan opens the device, sets
 * resolution and source, then starts, asks for the parameters and reads a frame for each page, and
 * at the end cancels and closes. Scan does not look up the stored choice of device: the caller
 * puts it into the request.
 */
#include "Scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QMutex>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include "LmError.h"
#include "OnDemandLibrary.h"
#include "UserRegistry.h"

namespace scanner {

namespace {

struct Sane {
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;
  SANE_String_Const (*strstatus)(SANE_Status) = nullptr;
};

loader::OnDemandLibrary& library() {
  static loader::OnDemandLibrary lib(LM_SANE_SONAME, loader::OnDemandLibrary::System);
  return lib;
}

QMutex g_mutex;  // SANE is not reentrant: one call at a time

// The functions of libsane, initialised once; nullptr with why set when missing.
const Sane* sane(QString* why) {
  // The statics have no lock of their own: callers hold g_mutex. ready is set only after sane_init
  // has succeeded, so a failed attempt is tried again at the next call.
  static Sane s;
  static bool ready = false;
  if (ready) return &s;
  loader::OnDemandLibrary& lib = library();
  const bool all = lib.resolve("sane_init", s.init) && lib.resolve("sane_exit", s.exit) &&
                   lib.resolve("sane_get_devices", s.get_devices) && lib.resolve("sane_open", s.open) &&
                   lib.resolve("sane_close", s.close) &&
                   lib.resolve("sane_get_option_descriptor", s.get_option_descriptor) &&
                   lib.resolve("sane_control_option", s.control_option) &&
                   lib.resolve("sane_get_parameters", s.get_parameters) && lib.resolve("sane_start", s.start) &&
                   lib.resolve("sane_read", s.read) && lib.resolve("sane_cancel", s.cancel) &&
                   lib.resolve("sane_strstatus", s.strstatus);
  if (!all) {
    if (why) *why = lib.error();
    return nullptr;
  }
  SANE_Int version = 0;
  if (s.init(&version, nullptr) != SANE_STATUS_GOOD) {
    if (why) *why = QStringLiteral("sane_init");
    return nullptr;
  }
  ready = true;
  return &s;
}

const Sane& required() {
  QString why;
  if (const Sane* s = sane(&why)) return *s;
  throw lm::Error(NotInstalledText());
}

// Only builds the error; the caller throws it. Both texts are put in by one arg call, so a percent
// sign in a device name is not taken for a placeholder.
lm::Error statusError(const Sane& s, const QString& what, SANE_Status st) {
  return lm::Error(QStringLiteral("Scanner: %1: %2").arg(what, QString::fromUtf8(s.strstatus(st))));
}

// Sets the resolution option (integer or fixed); the resolution in force after it.
int setResolution(const Sane& s, SANE_Handle h, int dpi) {
  // Option 0 holds the number of options, so the search starts at 1; a null descriptor marks the
  // end. A result of 0 tells Scan that the resolution is unknown.
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = s.get_option_descriptor(h, i);
    if (!d) return 0;
    if (!d->name || std::strcmp(d->name, SANE_NAME_SCAN_RESOLUTION) != 0) continue;
    if (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) return 0;
    SANE_Word value = 0;
    if (dpi > 0 && SANE_OPTION_IS_SETTABLE(d->cap)) {
      value = d->type == SANE_TYPE_INT ? dpi : SANE_FIX(dpi);
      s.control_option(h, i, SANE_ACTION_SET_VALUE, &value, nullptr);
    }
    // The device may round the wish to a value it supports, so the value in force is read back. If
    // that fails, the requested dpi is assumed.
    if (s.control_option(h, i, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD) return dpi;
    // A fixed-point resolution below one dot per inch is a default the device keeps
    // as a whole number (SANE's test device does): scanning at it would give a
    // picture of one pixel. It is set again as the resolution it means.
    if (d->type == SANE_TYPE_FIXED && value >= 1 && SANE_UNFIX(value) < 1 && SANE_OPTION_IS_SETTABLE(d->cap)) {
      // For example, a raw 50 reads as 50/65536, about 0.0008 dpi; SANE_FIX(50) stores 3276800,
      // which reads as 50.
      SANE_Word meant = SANE_FIX(value);
      if (s.control_option(h, i, SANE_ACTION_SET_VALUE, &meant, nullptr) == SANE_STATUS_GOOD)
        s.control_option(h, i, SANE_ACTION_GET_VALUE, &value, nullptr);
    }
    return d->type == SANE_TYPE_INT ? value : int(SANE_UNFIX(value) + 0.5);
  }
}

// Chooses the document feeder among the device's sources, duplex when one is
// offered; the source in force when the device has no feeder. True when set.
bool setFeeder(const Sane& s, SANE_Handle h) {
  for (SANE_Int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = s.get_option_descriptor(h, i);
    if (!d) return false;
    if (!d->name || std::strcmp(d->name, SANE_NAME_SCAN_SOURCE) != 0) continue;
    if (d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
        !SANE_OPTION_IS_SETTABLE(d->cap))
      return false;
    const char* feeder = nullptr;
    // With "Flatbed", "ADF" and "ADF Duplex" the loop skips the first, keeps "ADF" for the time
    // being, then takes "ADF Duplex" and stops. Without a duplex entry the first feeder name
    // stays.
    for (const SANE_String_Const* v = d->constraint.string_list; v && *v; ++v) {
      const QString name = QString::fromUtf8(*v);
      const bool isFeeder = name.contains(QLatin1String("ADF"), Qt::CaseInsensitive) ||
                            name.contains(QLatin1String("Feeder"), Qt::CaseInsensitive);
      if (!isFeeder) continue;
      if (name.contains(QLatin1String("Duplex"), Qt::CaseInsensitive)) {
        feeder = *v;
        break;
      }
      if (!feeder) feeder = *v;
    }
    if (!feeder) return false;
    // The buffer has at least the option's full size, as the backend may use all of it; the zero
    // fill ends the string.
    std::vector<char> value(size_t(std::max<SANE_Int>(d->size, SANE_Int(std::strlen(feeder) + 1))), '\0');
    std::memcpy(value.data(), feeder, std::strlen(feeder));
    return s.control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr) == SANE_STATUS_GOOD;
  }
}

// One frame into an image (grey or RGB; 1, 8 or 16 bits).
QImage readFrame(const Sane& s, SANE_Handle h, const SANE_Parameters& p) {
  if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)
    throw lm::Error(QStringLiteral("Scanner: formato a tre passate non gestito"));
  QByteArray data;
  std::vector<SANE_Byte> buffer(64 * 1024);
  for (;;) {
    SANE_Int len = 0;
    const SANE_Status st = s.read(h, buffer.data(), SANE_Int(buffer.size()), &len);
    if (st == SANE_STATUS_EOF) break;
    if (st == SANE_STATUS_CANCELLED) return {};
    if (st != SANE_STATUS_GOOD) throw statusError(s, QStringLiteral("lettura"), st);
    data.append(reinterpret_cast<const char*>(buffer.data()), len);
  }
  const int bpl = p.bytes_per_line;
  const int width = p.pixels_per_line;
  // lines is -1 when the device can't tell the height beforehand; it is then worked out from the
  // data: 5050 bytes at 100 a line give 50 lines, and the rest is dropped.
  const int lines = p.lines > 0 ? p.lines : (bpl > 0 ? int(data.size() / bpl) : 0);
  if (width <= 0 || lines <= 0 || data.size() < qsizetype(bpl) * lines) return {};
  const bool rgb = p.format == SANE_FRAME_RGB;
  QImage img(width, lines, rgb ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
  for (int y = 0; y < lines; ++y) {
    // Source rows are bytes_per_line apart and may be padded; QImage pads its own rows to 4 bytes,
    // hence scanLine for each one.
    const auto* src = reinterpret_cast<const uchar*>(data.constData()) + qsizetype(y) * bpl;
    uchar* dst = img.scanLine(y);
    const int samples = width * (rgb ? 3 : 1);
    for (int x = 0; x < samples; ++x) {
      // A 16-bit sample keeps its high byte, so 0xABCD becomes 0xAB. A 1-bit sample is picked from
      // the highest bit down: x = 10 is in byte 1 under the mask 0x20.
      if (p.depth == 8) dst[x] = src[x];
      else if (p.depth == 16) dst[x] = uchar(reinterpret_cast<const quint16*>(src)[x] >> 8);
      else if (p.depth == 1) dst[x] = (src[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;  // 1 = black
      else throw lm::Error(QStringLiteral("Scanner: profondità di colore %1 non gestita").arg(p.depth));
    }
  }
  return img;
}

}  // namespace

QString NotInstalledText() { return QStringLiteral("Twain is not installed."); }

bool Available(QString* why) {
  QMutexLocker lock(&g_mutex);
  return sane(why) != nullptr;
}

// Trimming removes the stray blank when vendor or model is missing: only the model "M1" with the
// name "test:0" gives "M1 (test:0)".
QString Device::Caption() const {
  const QString maker = (vendor + QLatin1Char(' ') + model).trimmed();
  return maker.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(maker, name);
}

std::vector<Device> Devices() {
  QMutexLocker lock(&g_mutex);
  const Sane& s = required();
  const SANE_Device** list = nullptr;
  const SANE_Status st = s.get_devices(&list, SANE_FALSE);
  if (st != SANE_STATUS_GOOD) throw statusError(s, QStringLiteral("elenco dispositivi"), st);
  std::vector<Device> out;
  // The array ends with a null entry and belongs to SANE, which may change it at a later call, so
  // the strings are copied.
  for (int i = 0; list && list[i]; ++i)
    out.push_back({QString::fromUtf8(list[i]->name), QString::fromUtf8(list[i]->vendor),
                   QString::fromUtf8(list[i]->model)});
  return out;
}

namespace {
const char* const kChosenKey = "\\Software\\Quor Software\\Lumetra\\Scanner";
}

QString ChosenDevice() {
  settings::UserRegistry r;
  return r.OpenKeyReadOnly(QString::fromLatin1(kChosenKey)) ? r.ReadString(QStringLiteral("Device")) : QString();
}

void SetChosenDevice(const QString& name) {
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(kChosenKey), true)) r.WriteString(QStringLiteral("Device"), name);
}

std::vector<Page> Scan(const ScanRequest& request) {
  QString device = request.device;
  if (device.isEmpty()) {
    // Devices() takes g_mutex itself and QMutex is not recursive by default, so this has to come
    // before the lock below; the other way round would deadlock.
    const std::vector<Device> all = Devices();
    if (all.empty()) throw lm::Error(QStringLiteral("Nessuno scanner trovato"));
    device = all.front().name;
  }
  QMutexLocker lock(&g_mutex);
  const Sane& s = required();
  // Some backends' reader threads set SIGTERM back to its default for the whole
  // process (SANE's test backend does): the program's own handling of a logout or
  // a kill, which closes its windows first, is put back once the scan is over.
  struct SignalsKept {
    struct sigaction term{}, interrupt{}, pipe{};
    SignalsKept() {
      ::sigaction(SIGTERM, nullptr, &term);
      ::sigaction(SIGINT, nullptr, &interrupt);
      ::sigaction(SIGPIPE, nullptr, &pipe);
    }
    // signalsKept is declared before closer, so it is destroyed after it: the handlers come back
    // once the device is cancelled and closed, also when the scan throws.
    ~SignalsKept() {
      ::sigaction(SIGTERM, &term, nullptr);
      ::sigaction(SIGINT, &interrupt, nullptr);
      ::sigaction(SIGPIPE, &pipe, nullptr);
    }
  } signalsKept;
  SANE_Handle h = nullptr;
  if (const SANE_Status st = s.open(device.toUtf8().constData(), &h); st != SANE_STATUS_GOOD)
    throw statusError(s, device, st);
  // closer exists only once open has succeeded, and it ends the scan and closes the device on
  // every way out, exceptions included.
  struct Closer {
    const Sane& s;
    SANE_Handle h;
    ~Closer() {
      s.cancel(h);
      s.close(h);
    }
  } closer{s, h};
  const int dpi = setResolution(s, h, request.dpi);
  if (request.feeder) setFeeder(s, h);
  std::vector<Page> pages;
  while (int(pages.size()) < (request.multi ? request.maxPages : 1)) {
    const SANE_Status st = s.start(h);
    if (st == SANE_STATUS_NO_DOCS || st == SANE_STATUS_CANCELLED) break;
    if (st != SANE_STATUS_GOOD) {
      if (!pages.empty()) break;  // the feeder ran out after some pages
      throw statusError(s, QStringLiteral("avvio scansione"), st);
    }
    // The parameters are asked for after start, since before it SANE gives only an estimate.
    SANE_Parameters p{};
    if (const SANE_Status ps = s.get_parameters(h, &p); ps != SANE_STATUS_GOOD)
      throw statusError(s, QStringLiteral("parametri"), ps);
    QImage img = readFrame(s, h, p);
    if (img.isNull()) break;
    if (dpi > 0) {
      // An inch is 0.0254 m: 100 dpi gives 3937 dots per metre.
      img.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
      img.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    }
    pages.push_back({img, dpi});
  }
  return pages;
}

}  // namespace scanner
