#include "Wav.h"

#include <QtEndian>

namespace media {

namespace {
void put32(QByteArray& b, quint32 v) {
  char x[4];
  qToLittleEndian(v, x);
  b.append(x, 4);
}
void put16(QByteArray& b, quint16 v) {
  char x[2];
  qToLittleEndian(v, x);
  b.append(x, 2);
}
quint32 get32(const char* p) { return qFromLittleEndian<quint32>(p); }
quint16 get16(const char* p) { return qFromLittleEndian<quint16>(p); }
}  // namespace

QByteArray MakeWav(const QByteArray& pcm, const SoundFormat& f) {
  QByteArray b;
  b.reserve(44 + pcm.size());
  b.append("RIFF", 4);
  put32(b, quint32(36 + pcm.size()));
  b.append("WAVEfmt ", 8);
  put32(b, 16);
  put16(b, 1);  // PCM
  put16(b, quint16(f.channels));
  put32(b, quint32(f.rate));
  put32(b, quint32(f.bytesPerSecond()));
  put16(b, quint16(f.channels * f.bits / 8));
  put16(b, quint16(f.bits));
  b.append("data", 4);
  put32(b, quint32(pcm.size()));
  b.append(pcm);
  return b;
}

bool ParseWav(const QByteArray& file, SoundFormat& format, QByteArray& pcm) {
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return false;
  bool haveFormat = false;
  qsizetype pos = 12;
  while (pos + 8 <= file.size()) {
    const QByteArray id = file.mid(pos, 4);
    const quint32 size = get32(file.constData() + pos + 4);
    const qsizetype body = pos + 8;
    if (size > quint32(file.size() - body)) return false;
    if (id == "fmt " && size >= 16) {
      const char* p = file.constData() + body;
      if (get16(p) != 1) return false;  // PCM only
      format.channels = get16(p + 2);
      format.rate = int(get32(p + 4));
      format.bits = get16(p + 14);
      haveFormat = format.channels > 0 && format.rate > 0 && (format.bits == 8 || format.bits == 16);
      if (!haveFormat) return false;
    } else if (id == "data") {
      if (!haveFormat) return false;
      pcm = file.mid(body, size);
      return true;
    }
    pos = body + size + (size & 1);
  }
  return false;
}

}  // namespace media
