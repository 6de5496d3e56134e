/*
 * Turns WM_COPYDATA records into bytes and back. Decoding reads the eight-byte header, derives the
 * payload's kind from the code, and lets that kind decide how cbData is read, which size limit
 * holds and whether a terminating zero is required. A failed check yields an error text and no
 * record. The encoders write the same layout but check neither kind nor limits, so the caller must
 * pair code and payload correctly.
 */
#include "CopyData.h"

#include "Cp1252.h"

#include <QtEndian>

namespace ipc {

namespace {

bool isImageCode(quint16 low) { return low == 511 || low == 5111 || low == 512 || low == 513; }

// Does no bounds check: the caller must ensure four bytes from at, as DecodeCopyData does by
// testing the header length first.
quint32 readU32(const QByteArray& b, int at) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData()) + at);
}

void appendU32(QByteArray& b, quint32 v) {
  uchar buf[4];
  qToLittleEndian(v, buf);
  b.append(reinterpret_cast<const char*>(buf), 4);
}

CopyDataDecode refuse(const QString& why, quint32 dwData) {
  return {std::nullopt, QStringLiteral("WM_COPYDATA rifiutato (codice %1): %2").arg(dwData).arg(why)};
}

}  // namespace

// 0x012C01FF has the low word 511 and gives 511; 65736 has the low word 200, no image code, so it
// stays whole and its kind is Unknown.
quint32 CopyDataCode(quint32 dwData) {
  return isImageCode(LoWord(dwData)) ? LoWord(dwData) : dwData;
}

CopyDataKind CopyDataKindOf(quint32 dwData) {
  switch (CopyDataCode(dwData)) {
    case 0: case 200: case 202: case 203: case 500: case 513:
    case 600: case 700: case 802: case 803: case 805:
      return CopyDataKind::Text;
    case 510: case 511: case 5111:
      return CopyDataKind::Binary;
    case 201: case 512:
      return CopyDataKind::None;
    case 501:
      return CopyDataKind::ValueText;
    case 804:
      return CopyDataKind::Value;
    default:
      return CopyDataKind::Unknown;
  }
}

// "a\r\nb\n" gives "a", "b" and an empty line; an empty text gives one empty line.
QStringList SplitLines(const QString& text) {
  QStringList out = text.split(QLatin1Char('\n'));
  for (QString& l : out)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  return out;
}

QStringList CopyDataRecord::lines() const { return SplitLines(text); }

CopyDataDecode DecodeCopyData(const QByteArray& wire) {
  if (wire.size() < kCopyDataHeader)
    return refuse(QStringLiteral("record troncato (%1 byte)").arg(wire.size()), 0);
  CopyDataRecord r;
  r.dwData = readU32(wire, 0);
  r.cbData = readU32(wire, 4);
  r.kind = CopyDataKindOf(r.dwData);
  const qint64 present = wire.size() - kCopyDataHeader;
  const bool valueInSize = r.kind == CopyDataKind::Value || r.kind == CopyDataKind::ValueText;
  // Where cbData is a value it says nothing about length, so the bytes present are taken as the
  // size and only the limit can refuse them.
  const qint64 size = valueInSize ? present : qint64(r.cbData);
  const quint32 limit = r.kind == CopyDataKind::Binary ? kMaxBinaryPayload : kMaxTextPayload;

  if (size > limit)
    return refuse(QStringLiteral("dati troppo grandi (%1 byte, massimo %2)").arg(size).arg(limit), r.dwData);
  if (size > present)
    return refuse(QStringLiteral("dimensione dichiarata %1 maggiore dei %2 byte ricevuti").arg(size).arg(present),
                  r.dwData);
  // Past this check size equals present, so the copy below takes exactly the declared payload.
  if (size < present)
    return refuse(QStringLiteral("%1 byte ricevuti oltre la dimensione dichiarata %2").arg(present - size).arg(size),
                  r.dwData);
  r.data = wire.mid(kCopyDataHeader);

  switch (r.kind) {
    case CopyDataKind::None:
    case CopyDataKind::Value:
      if (!r.data.isEmpty() || (r.kind == CopyDataKind::None && r.cbData != 0))
        return refuse(QStringLiteral("dati inattesi per un messaggio senza dati"), r.dwData);
      break;
    case CopyDataKind::Text:
    case CopyDataKind::ValueText: {
      // An empty ValueText does not leave here; it is refused below for its missing zero.
      if (r.data.isEmpty() && r.kind == CopyDataKind::Text) break;  // a payload of nothing
      const qsizetype zero = r.data.indexOf('\0');
      if (zero < 0) return refuse(QStringLiteral("testo senza zero finale"), r.dwData);
      // The first zero ends the text: "ab\0cd\0" leaves "ab" in data, while cbData stays 6.
      r.data.truncate(zero);
      r.text = settings::fromWindows1252(r.data);
      break;
    }
    case CopyDataKind::Binary:
    case CopyDataKind::Unknown:
      break;
  }
  return {std::move(r), {}};
}

QByteArray AnsiText(const QString& text) {
  QByteArray bytes = settings::toWindows1252(text);
  // A zero inside the text would end it early at the receiver.
  const qsizetype z = bytes.indexOf('\0');
  if (z >= 0) bytes.truncate(z);
  bytes.append('\0');
  return bytes;
}

QByteArray EncodeCopyData(quint32 dwData, const QByteArray& payload) {
  QByteArray out;
  out.reserve(kCopyDataHeader + payload.size());
  appendU32(out, dwData);
  appendU32(out, quint32(payload.size()));
  out.append(payload);
  return out;
}

QByteArray EncodeCopyDataText(quint32 dwData, const QString& text) {
  return EncodeCopyData(dwData, AnsiText(text));
}

// No payload length is written; the decoder infers it from the record's total size.
QByteArray EncodeCopyDataValue(quint32 dwData, quint32 value, const QByteArray& payload) {
  QByteArray out;
  appendU32(out, dwData);
  appendU32(out, value);
  out.append(payload);
  return out;
}

}  // namespace ipc
