#pragma once
// The sound devices behind the recorder and the player. The program's backend is
// Qt Multimedia, in the module liblmmedia_qt.so opened on first use; tests
// install a fake one (SetSoundBackend). Header-only interfaces: the module
// implements them without linking lmmedia.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace media {

// PCM as stored in a wave file: unsigned 8-bit or signed 16-bit little-endian.
struct SoundFormat {
  int rate = 8192, channels = 1, bits = 8;
  int bytesPerSecond() const { return rate * channels * bits / 8; }
  bool operator==(const SoundFormat&) const = default;
};

class ISoundInput {
public:
  virtual ~ISoundInput() = default;
  // Starts capturing; each block of samples goes to sink (on the caller's thread).
  // False with why set when no device can record.
  virtual bool start(const SoundFormat& format, std::function<void(const QByteArray&)> sink, QString& why) = 0;
  // The format the device records nearest to wanted (wanted when it has it); the
  // recorder converts what it records into wanted.
  virtual SoundFormat recordable(const SoundFormat& wanted) { return wanted; }
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual void stop() = 0;
};

class ISoundOutput {
public:
  virtual ~ISoundOutput() = default;
  // Plays pcm; finished runs once when it has been played or stopped.
  virtual bool play(const QByteArray& pcm, const SoundFormat& format, std::function<void()> finished, QString& why) = 0;
  // The format the device plays nearest to wanted; the player converts into it.
  virtual SoundFormat playable(const SoundFormat& wanted) { return wanted; }
  virtual void stop() = 0;
};

class ISoundBackend {
public:
  virtual ~ISoundBackend() = default;
  virtual std::unique_ptr<ISoundInput> input() = 0;
  virtual std::unique_ptr<ISoundOutput> output() = 0;
};

// The backend in use: the one installed, else Qt Multimedia's (opened now);
// nullptr with why set when the module cannot be opened.
ISoundBackend* SoundBackend(QString* why = nullptr);
// Installs a backend (tests; nullptr: back to Qt Multimedia). Stays the caller's.
void SetSoundBackend(ISoundBackend* backend);

}  // namespace media

// The module's entry point: a backend that lives as long as the module.
extern "C" media::ISoundBackend* lmMediaQtBackend();
