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
    case 130: return 1361;   // Johab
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

bool isMultiByte(int cp) { return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361; }

Decoders::Decoders() = default;
Decoders::~Decoders() = default;

QStringDecoder* Decoders::find(int cp) {
  auto it = m_decoders.find(cp);
  if (it != m_decoders.end()) return it->second.get();
  std::unique_ptr<QStringDecoder> d;
  if (cp > 0 && cp < 100000) {
    // Names ICU knows the Windows and DOS code pages by.
    const QByteArray n = QByteArray::number(cp);
    const QByteArray names[] = {cp == 10000 ? QByteArray("macintosh") : "windows-" + n, "cp" + n, "ibm-" + n};
    for (const QByteArray& name : names) {
      auto candidate = std::make_unique<QStringDecoder>(name.constData(), QStringConverter::Flag::Stateless);
      if (candidate->isValid()) {
        d = std::move(candidate);
        break;
      }
    }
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
