#include "CodePage.h"

#include <QStringDecoder>
#include <array>

#include "Cp1252.h"

namespace richtext::detail {

int codePageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;   // Mac Roman
    case 128: return 932;    // Shift-JIS
    case 129: return 949;    // Hangul
    case 134: return 936;    // GB2312
    case 136: return 950;    // Big5
    case 161: return 1253;   // Greek
    case 162: return 1254;   // Turkish
    case 163: return 1258;   // Vietnamese
    case 177: return 1255;   // Hebrew
    case 178: return 1256;   // Arabic
    case 186: return 1257;   // Baltic
    case 204: return 1251;   // Cyrillic
    case 222: return 874;    // Thai
    case 238: return 1250;   // Central European
    case 254: return 437;    // PC 437
    case 255: return 850;    // OEM
    default: return 0;
  }
}

bool isMultiByte(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950; }

Decoders::Decoders() = default;
Decoders::~Decoders() = default;

namespace {
// The code pages RTF names: Windows ANSI and DBCS, DOS OEM, Mac Roman. Other
// numbers (ICU also knows UTF-16 and EBCDIC ones) read as Windows-1252.
QByteArray codePageName(int cp) {
  switch (cp) {
    case 874: case 932: case 936: case 949: case 950: case 1250: case 1251: case 1252: case 1253:
    case 1254: case 1255: case 1256: case 1257: case 1258:
      return "windows-" + QByteArray::number(cp);
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861:
    case 862: case 863: case 864: case 865: case 866: case 869:
      return "ibm-" + QByteArray::number(cp);
    case 10000: return "macintosh";
    default: return {};
  }
}
}  // namespace

QStringDecoder* Decoders::find(int cp) {
  auto it = m_decoders.find(cp);
  if (it != m_decoders.end()) return it->second.get();
  std::unique_ptr<QStringDecoder> d;
  const QByteArray name = codePageName(cp);
  if (!name.isEmpty()) {
    d = std::make_unique<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
    if (!d->isValid()) d.reset();
  }
  QStringDecoder* raw = d.get();
  m_decoders.emplace(cp, std::move(d));
  return raw;
}

bool Decoders::known(int cp) {
  return cp == kCp1252 || cp == kCpUtf8 || find(cp) != nullptr;
}

QString Decoders::decode(const QByteArray& bytes, int cp) {
  if (cp == kCpUtf8) return QString::fromUtf8(bytes);
  if (cp != kCp1252)
    if (QStringDecoder* d = find(cp)) return d->decode(bytes);
  return settings::fromWindows1252(bytes);
}

int windows1252Byte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  // The inverse of the suite's table for 0x80..0x9F, made from it once.
  static const std::array<char16_t, 32> high = [] {
    QByteArray bytes(32, '\0');
    for (int i = 0; i < 32; ++i) bytes[i] = char(0x80 + i);
    const QString s = settings::fromWindows1252(bytes);
    std::array<char16_t, 32> a{};
    for (int i = 0; i < 32; ++i) a[i] = s[i].unicode();
    return a;
  }();
  for (int i = 0; i < 32; ++i)
    if (high[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace richtext::detail
