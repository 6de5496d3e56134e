#pragma once
// WM_COPYDATA records: the wire form, the encoder and the checking decoder.
//
// Wire form of one record (little endian):
//   u32 dwData   the code; for the image codes 511, 5111, 512 and 513 only the
//                low 16 bits are the code and the high 16 bits the resolution
//   u32 cbData   the payload size, or a value for the codes that use it so
//   ...          the payload bytes
// Every record a window procedure sees has passed DecodeCopyData; a record
// that fails it is dropped and logged by the transport.
#include "IpcTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ipc {

// What the payload of a code is.
enum class CopyDataKind {
  Text,       // ANSI text with its terminating zero (cbData = characters + 1), or nothing
  Binary,     // bytes (image files)
  None,       // no payload; cbData 0
  ValueText,  // cbData is a value (a date serial), the payload a zero-terminated text
  Value,      // cbData is a value (a row id), no payload
  Unknown,    // a code this layer does not know: bytes, left to the receiver
};

// Largest payload of a text or of an unknown code, and of image bytes.
constexpr quint32 kMaxTextPayload = 1u << 20;
constexpr quint32 kMaxBinaryPayload = 32u << 20;
constexpr int kCopyDataHeader = 8;

// The kind of a code as it travels in dwData.
CopyDataKind CopyDataKindOf(quint32 dwData);
// The code proper: the low 16 bits for the image codes, dwData otherwise.
quint32 CopyDataCode(quint32 dwData);

// A decoded record; lParam of WM_COPYDATA points to one (CopyDataOf).
struct CopyDataRecord {
  quint32 dwData = 0;
  quint32 cbData = 0;
  CopyDataKind kind = CopyDataKind::Unknown;
  QByteArray data;  // payload; for texts the bytes before the zero
  QString text;     // Text and ValueText: the payload read as Windows-1252

  quint32 code() const { return CopyDataCode(dwData); }
  // Resolution of the image codes in dots per inch, 0 when not given.
  quint16 dpi() const { return code() != dwData ? HiWord(dwData) : 0; }
  // The lines of a text, split on CR LF or on LF alone.
  QStringList lines() const;
};

struct CopyDataDecode {
  std::optional<CopyDataRecord> record;
  QString error;  // why the record was refused, in Italian
};

// Pure: checks sizes, the terminating zero of texts and the limits.
CopyDataDecode DecodeCopyData(const QByteArray& wire);

// Encoders. Texts go out as Windows-1252 with their terminating zero.
QByteArray EncodeCopyData(quint32 dwData, const QByteArray& payload);
QByteArray EncodeCopyDataText(quint32 dwData, const QString& text);
// A text as the protocol carries it: Windows-1252 bytes and the terminating zero.
QByteArray AnsiText(const QString& text);
// For the codes whose cbData carries a value instead of a size.
QByteArray EncodeCopyDataValue(quint32 dwData, quint32 value, const QByteArray& payload = {});

inline const CopyDataRecord* CopyDataOf(LPARAM lParam) {
  return reinterpret_cast<const CopyDataRecord*>(lParam);
}

// Splits a received text on CR LF or LF; a trailing line break yields an
// empty last line, so "the part after the last line feed" is lines().last().
QStringList SplitLines(const QString& text);

}  // namespace ipc
