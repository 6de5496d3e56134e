// The sound backend over Qt Multimedia (QAudioSource / QAudioSink), built as the
// module liblmmedia_qt.so so that the programs map Qt Multimedia only when a
// sound is recorded or played.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QMediaDevices>

#include "SoundBackend.h"

namespace {

QAudioFormat toQt(const media::SoundFormat& f) {
  QAudioFormat q;
  q.setSampleRate(f.rate);
  q.setChannelCount(f.channels);
  // Any width other than 16 is taken as unsigned 8-bit.
  q.setSampleFormat(f.bits == 16 ? QAudioFormat::Int16 : QAudioFormat::UInt8);
  return q;
}

// The device's format nearest to wanted: wanted when the device has it, else the
// device's own rate and channels in 16 or 8 bits (wanted when it has neither).
media::SoundFormat nearest(const QAudioDevice& dev, const media::SoundFormat& wanted) {
  // With no device, wanted goes back unchanged, and start or play then reports the missing device.
  if (dev.isNull() || dev.isFormatSupported(toQt(wanted))) return wanted;
  const QAudioFormat own = dev.preferredFormat();
  // Tries 16 bits first. For a wanted 8192 mono on a device that prefers 44100 stereo, it tries
  // 44100 stereo in 16 bits, then in 8.
  for (int bits : {16, 8}) {
    const media::SoundFormat f{own.sampleRate(), own.channelCount(), bits};
    if (f.rate > 0 && f.channels > 0 && dev.isFormatSupported(toQt(f))) return f;
  }
  return wanted;
}

// Captures from the default microphone; the source exists only between start and stop.
class Input final : public media::ISoundInput {
public:
  media::SoundFormat recordable(const media::SoundFormat& wanted) override {
    return nearest(QMediaDevices::defaultAudioInput(), wanted);
  }
  bool start(const media::SoundFormat& format, std::function<void(const QByteArray&)> sink, QString& why) override {
    const QAudioDevice dev = QMediaDevices::defaultAudioInput();
    if (dev.isNull()) {
      why = QStringLiteral("nessun microfono");
      return false;
    }
    const QAudioFormat f = toQt(format);
    // Still needed after recordable, which returns wanted even when the device supports none of
    // the formats tried.
    if (!dev.isFormatSupported(f)) {
      why = QStringLiteral("formato audio non supportato dal microfono");
      return false;
    }
    m_source = std::make_unique<QAudioSource>(dev, f);
    // The returned device belongs to m_source, so it is never deleted here and must not be used
    // once the source is gone.
    m_device = m_source->start();
    if (!m_device) {
      why = QStringLiteral("registrazione non avviata");
      return false;
    }
    // Each signal drains all that is waiting and passes it on as one block. The connection ends
    // with the device.
    QObject::connect(m_device, &QIODevice::readyRead, m_device, [this, sink] { sink(m_device->readAll()); });
    return true;
  }
  void suspend() override {
    if (m_source) m_source->suspend();
  }
  void resume() override {
    if (m_source) m_source->resume();
  }
  // May be called twice or before start: with no source it only clears the pointer.
  void stop() override {
    if (m_source) m_source->stop();
    m_source.reset();
    m_device = nullptr;
  }
  ~Input() override { stop(); }

private:
  std::unique_ptr<QAudioSource> m_source;
  QIODevice* m_device = nullptr;
};

// Plays one sound from memory on the default output. The sink reads from m_buffer, which reads
// from m_data, and the end is reported through done.
class Output final : public media::ISoundOutput {
public:
  media::SoundFormat playable(const media::SoundFormat& wanted) override {
    return nearest(QMediaDevices::defaultAudioOutput(), wanted);
  }
  bool play(const QByteArray& pcm, const media::SoundFormat& format, std::function<void()> finished,
            QString& why) override {
    const QAudioDevice dev = QMediaDevices::defaultAudioOutput();
    if (dev.isNull()) {
      why = QStringLiteral("nessun dispositivo audio");
      return false;
    }
    // The member keeps the samples alive while the sink reads them, after the caller's array may
    // be gone.
    m_data = pcm;
    m_buffer.setBuffer(&m_data);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(dev, toQt(format));
    m_finished = std::move(finished);
    // Idle means the buffer has been played to its end, stopped that the sink was halted; both
    // count as the end. Connected before start, so no early change is missed.
    QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(), [this](QAudio::State s) {
      if (s == QAudio::IdleState || s == QAudio::StoppedState) done();
    });
    m_sink->start(&m_buffer);
    if (m_sink->error() != QAudio::NoError) {
      why = QStringLiteral("riproduzione non avviata");
      return false;
    }
    return true;
  }
  void stop() override {
    // Stopping can already reach done through stateChanged; the call below covers the other cases,
    // such as no sink, and does nothing the second time.
    if (m_sink) m_sink->stop();
    done();
  }
  ~Output() override {
    // Cleared before the sink stops, so destroying an output does not call back into its owner.
    m_finished = nullptr;
    if (m_sink) m_sink->stop();
  }

private:
  void done() {
    // The callback is taken out before it runs, so finished is called at most once, even if it
    // leads back here.
    if (auto f = std::exchange(m_finished, nullptr)) f();
  }
  QByteArray m_data;
  QBuffer m_buffer;
  // Declared after the buffer and the data, so it is destroyed before them and never reads from
  // freed memory.
  std::unique_ptr<QAudioSink> m_sink;
  std::function<void()> m_finished;
};

class Backend final : public media::ISoundBackend {
public:
  // Each call gives a new object that the caller owns; the backend itself keeps no state.
  std::unique_ptr<media::ISoundInput> input() override { return std::make_unique<Input>(); }
  std::unique_ptr<media::ISoundOutput> output() override { return std::make_unique<Output>(); }
};

}  // namespace

// Exported under a plain C name because the program looks it up by that string. The static backend
// stays the module's and must not be deleted by callers.
extern "C" __attribute__((visibility("default"))) media::ISoundBackend* lmMediaQtBackend() {
  static Backend backend;
  return &backend;
}
