/*
 * Converts between byte strings and QString with one 32-entry table for 0x80 to 0x9F; the other
 * bytes equal their code points. Decoding indexes the table and encoding searches it. decodeText
 * reads the bytes as Windows-1252 only after UTF-8 decoding has failed.
 */
#include "Cp1252.h"

#include <QStringDecoder>

namespace settings {

namespace {
// 0x80..0x9F; the five unassigned bytes map to the C1 control of the same
// value, as Windows itself converts them, so every byte survives a round trip.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

QString fromWindows1252(const QByteArray& bytes) {
  QString out;
  out.resize(bytes.size());
  QChar* d = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    d[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
  }
  return out;
}

QByteArray toWindows1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.append(char(u));
      continue;
    }
    char b = '?';
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] == u) {
        b = char(0x80 + i);
        break;
      }
    out.append(b);
  }
  return out;
}

QString decodeText(const QByteArray& bytes, bool* usedUtf8) {
  // Stateless makes a sequence cut short at the end count as an error instead of waiting for more
  // bytes.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString s = utf8(bytes);
  if (!utf8.hasError()) {
    if (s.startsWith(QChar(0xFEFF)))
      s.remove(0, 1);
    if (usedUtf8) *usedUtf8 = true;
    return s;
  }
  if (usedUtf8) *usedUtf8 = false;
  return fromWindows1252(bytes);
}

}  // namespace settings
