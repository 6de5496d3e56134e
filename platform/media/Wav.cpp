/*
 * Builds and reads PCM wave files in memory and converts samples between formats. MakeWav puts a
 * fixed 44-byte header before the samples, while ParseWav walks the chunks and so accepts others
 * around the format. ConvertPcm takes every real conversion through one mono float per frame, so
 * width, channels and rate can change together.
 */
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <vector>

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
  // Counts the file without the first 8 bytes: 100 bytes of samples give 136 here, in a file of
  // 144.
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

// format may already be overwritten when the result is false; pcm changes only on success.
bool ParseWav(const QByteArray& file, SoundFormat& format, QByteArray& pcm) {
  if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") return false;
  bool haveFormat = false;
  qsizetype pos = 12;
  while (pos + 8 <= file.size()) {
    const QByteArray id = file.mid(pos, 4);
    const quint32 size = get32(file.constData() + pos + 4);
    const qsizetype body = pos + 8;
    // Keeps the reads below inside the file, since a chunk's size comes from the file itself.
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
      // Samples mean nothing without their format, so the format chunk must come first.
      if (!haveFormat) return false;
      pcm = file.mid(body, size);
      return true;
    }
    // Chunks start at even offsets: a body of 5 bytes is followed by one padding byte.
    pos = body + size + (size & 1);
  }
  return false;
}

QByteArray ConvertPcm(const QByteArray& pcm, const SoundFormat& from, const SoundFormat& to) {
  if (from == to) return pcm;
  const int inBytes = from.bits / 8, inFrame = inBytes * from.channels;
  if (inFrame <= 0 || from.rate <= 0 || to.rate <= 0 || to.channels <= 0) return {};
  // Rounds down, so an incomplete frame at the end is dropped.
  const qsizetype frames = pcm.size() / inFrame;
  // One value a frame, -1..1, channels averaged.
  std::vector<float> mono(size_t(frames), 0.f);
  const auto* in = reinterpret_cast<const uchar*>(pcm.constData());
  for (qsizetype f = 0; f < frames; ++f) {
    float sum = 0;
    for (int c = 0; c < from.channels; ++c) {
      const uchar* s = in + f * inFrame + c * inBytes;
      // Both widths land on the same scale: 8-bit 0x80 gives 0 and 0x00 gives -1, 16-bit 0x4000
      // gives 0.5.
      sum += inBytes == 1 ? (int(s[0]) - 128) / 128.f : qint16(quint16(s[0] | (s[1] << 8))) / 32768.f;
    }
    mono[size_t(f)] = sum / float(from.channels);
  }
  const qsizetype outFrames = frames * qint64(to.rate) / from.rate;
  const int outBytes = to.bits / 8;
  QByteArray out(outFrames * outBytes * to.channels, Qt::Uninitialized);
  auto* o = reinterpret_cast<uchar*>(out.data());
  for (qsizetype f = 0; f < outFrames; ++f) {
    // Position of the output frame among the input frames. From 8192 to 16384, frame 1 falls at
    // 0.5, so 0x80 and 0xa0 give 0x90; frame 3 falls at 1.5, past the last pair, and repeats the
    // last value.
    const double at = double(f) * from.rate / to.rate;
    const qsizetype i = qsizetype(at);
    const double w = at - double(i);
    const float a = mono[size_t(i)], b = i + 1 < frames ? mono[size_t(i + 1)] : a;
    const float v = std::clamp(float(a + (b - a) * w), -1.f, 1.f);
    for (int c = 0; c < to.channels; ++c) {
      uchar* d = o + (f * to.channels + c) * outBytes;
      if (outBytes == 1) {
        // Full scale needs the clamp: 1.0 gives 128 + 128 = 256, stored as 255.
        d[0] = uchar(std::clamp(int(std::lround(v * 128.f)) + 128, 0, 255));
      } else {
        const qint16 x = qint16(std::clamp(int(std::lround(v * 32768.f)), -32768, 32767));
        d[0] = uchar(quint16(x) & 0xff);
        d[1] = uchar(quint16(x) >> 8);
      }
    }
  }
  return out;
}

}  // namespace media
