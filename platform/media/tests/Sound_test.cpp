// Recording and playing through a fake backend (no sound device in tests): what is
// kept across pauses, saving and cancelling, the wave files, the player's end.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>
#include <optional>

#include "Sound.h"
#include "TestSupport.h"
#include "Wav.h"

namespace {

// A microphone the test feeds by hand; a speaker that finishes when told.
struct FakeInput : media::ISoundInput {
  std::function<void(const QByteArray&)> sink;
  bool suspended = false;
  std::optional<media::SoundFormat> own;  // a device without the wanted format
  media::SoundFormat started;
  bool start(const media::SoundFormat& f, std::function<void(const QByteArray&)> s, QString&) override {
    started = f;
    sink = std::move(s);
    return true;
  }
  media::SoundFormat recordable(const media::SoundFormat& wanted) override { return own ? *own : wanted; }
  void suspend() override { suspended = true; }
  void resume() override { suspended = false; }
  void stop() override { sink = nullptr; }
  void feed(const QByteArray& b) {
    if (sink && !suspended) sink(b);
  }
};
struct FakeOutput : media::ISoundOutput {
  QByteArray* played;
  std::function<void()>* end;
  std::optional<media::SoundFormat> own;
  media::SoundFormat* playedFormat;
  FakeOutput(QByteArray* p, std::function<void()>* e, std::optional<media::SoundFormat> o, media::SoundFormat* pf)
      : played(p), end(e), own(o), playedFormat(pf) {}
  media::SoundFormat playable(const media::SoundFormat& wanted) override { return own ? *own : wanted; }
  bool play(const QByteArray& pcm, const media::SoundFormat& format, std::function<void()> f, QString&) override {
    *played = pcm;
    *playedFormat = format;
    *end = std::move(f);
    return true;
  }
  void stop() override {
    if (*end) (*end)();
  }
};
struct FakeBackend : media::ISoundBackend {
  FakeInput* lastInput = nullptr;
  QByteArray played;
  media::SoundFormat playedFormat;
  std::function<void()> end;
  std::optional<media::SoundFormat> inputOwn, outputOwn;
  std::unique_ptr<media::ISoundInput> input() override {
    auto i = std::make_unique<FakeInput>();
    i->own = inputOwn;
    lastInput = i.get();
    return i;
  }
  std::unique_ptr<media::ISoundOutput> output() override {
    return std::make_unique<FakeOutput>(&played, &end, outputOwn, &playedFormat);
  }
};

struct Installed {
  FakeBackend backend;
  Installed() { media::SetSoundBackend(&backend); }
  ~Installed() { media::SetSoundBackend(nullptr); }
};

}  // namespace

TEST(Sound, WavRoundTripAndRefusals) {
  const media::SoundFormat f;
  const QByteArray pcm("\x80\x81\x7f\x00\xff", 5);
  const QByteArray file = media::MakeWav(pcm, f);
  EXPECT_EQ(file.size(), 44 + 5);
  media::SoundFormat read{44100, 2, 16};
  QByteArray back;
  ASSERT_TRUE(media::ParseWav(file, read, back));
  EXPECT_EQ(read, f);
  EXPECT_EQ(back, pcm);
  QByteArray truncated = file.left(46);
  EXPECT_FALSE(media::ParseWav(truncated, read, back));  // data size beyond the file
  EXPECT_FALSE(media::ParseWav("RIFF0000WAVX", read, back));
  EXPECT_FALSE(media::ParseWav(QByteArray(), read, back));
}

TEST(Sound, RecordPauseSaveAndCancel) {
  Installed fake;
  lmtest::TempDir dir;
  media::SoundRecorder r;
  QString why;
  ASSERT_TRUE(r.Start(why)) << why.toStdString();
  fake.backend.lastInput->feed("aaaa");
  r.Pause();
  EXPECT_TRUE(r.Paused());
  fake.backend.lastInput->feed("bbbb");  // the device is suspended: nothing arrives
  // saving while paused keeps what came before the pause
  const QString path = dir.file("nota.wav");
  ASSERT_TRUE(r.Save(path));
  EXPECT_FALSE(r.Recording());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  media::SoundFormat fmt;
  QByteArray pcm;
  ASSERT_TRUE(media::ParseWav(f.readAll(), fmt, pcm));
  EXPECT_EQ(pcm, "aaaa");

  ASSERT_TRUE(r.Start(why));
  fake.backend.lastInput->feed("cc");
  r.Pause();
  r.Resume();
  fake.backend.lastInput->feed("dd");
  EXPECT_EQ(r.Samples(), "ccdd");
  r.Cancel();
  EXPECT_FALSE(r.Recording());
  EXPECT_TRUE(r.Samples().isEmpty());
  EXPECT_FALSE(r.Save(dir.file("none/x.wav")));  // a folder that does not exist
}

TEST(Sound, PlayerEndsOnceAndRefusesBadFiles) {
  Installed fake;
  lmtest::TempDir dir;
  media::SoundPlayer p;
  int ended = 0;
  QString why;
  QFile f(dir.file("n.wav"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(media::MakeWav("xyz", {}));
  f.close();
  ASSERT_TRUE(p.PlayFile(f.fileName(), [&] { ++ended; }, why));
  EXPECT_EQ(fake.backend.played, "xyz");
  EXPECT_TRUE(p.Playing());
  fake.backend.end();  // the sound ended by itself
  EXPECT_FALSE(p.Playing());
  p.Stop();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(p.PlayFile(dir.file("missing.wav"), {}, why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_TRUE(media::PlayAlertSound());  // the built-in tone
  EXPECT_FALSE(fake.backend.played.isEmpty());
}

// Samples between formats: lengths by rate and width, channels mixed, values kept.
TEST(Sound, ConvertPcmBetweenFormats) {
  auto s16 = [](std::initializer_list<qint16> v) {
    QByteArray b;
    for (qint16 x : v) {
      char le[2];
      qToLittleEndian(x, le);
      b.append(le, 2);
    }
    return b;
  };
  const media::SoundFormat voice;  // 8192, 1, 8
  struct Case {
    const char* what;
    QByteArray in;
    media::SoundFormat from, to;
    QByteArray out;
  } cases[] = {
      {"same format", "\x10\x20", voice, voice, "\x10\x20"},
      {"16 to 8 bits", s16({0, 32767, -32768, 16384}), {8192, 1, 16}, voice, QByteArray("\x80\xff\x00\xc0", 4)},
      {"8 to 16 bits", QByteArray("\x80\x00", 2), voice, {8192, 1, 16}, s16({0, -32768})},
      {"stereo mixed", s16({16384, -16384, 32767, 32767}), {8192, 2, 16}, voice, QByteArray("\x80\xff", 2)},
      {"mono copied", QByteArray("\x90", 1), voice, {8192, 2, 8}, QByteArray("\x90\x90", 2)},
      {"half the rate", QByteArray("\x80\x90\xa0\xb0", 4), {16384, 1, 8}, voice, QByteArray("\x80\xa0", 2)},
      {"twice the rate", QByteArray("\x80\xa0", 2), voice, {16384, 1, 8}, QByteArray("\x80\x90\xa0\xa0", 4)},
      {"a half frame dropped", QByteArray("\x00\x40\x7f", 3), {8192, 1, 16}, voice, QByteArray("\xc0", 1)},
  };
  for (const Case& c : cases) {
    if (c.from == c.to) {
      EXPECT_EQ(media::ConvertPcm(c.in, c.from, c.to), c.out) << c.what;
      continue;
    }
    EXPECT_EQ(media::ConvertPcm(c.in, c.from, c.to).toHex(), c.out.toHex()) << c.what;
  }
  // 44100 stereo 16 bits, one second: 8192 mono 8-bit frames
  const QByteArray second(44100 * 4, '\0');
  EXPECT_EQ(media::ConvertPcm(second, {44100, 2, 16}, voice).size(), 8192);
}

// The program's voice-note device: a microphone without 8192 samples a second
// records in its own format and the wave file still comes out 8 bits, mono, 8192;
// a speaker without the file's format gets the samples converted.
TEST(Sound, VoiceDeviceResamplesForTheDevices) {
  Installed fake;
  lmtest::TempDir dir;
  fake.backend.inputOwn = media::SoundFormat{16384, 2, 16};
  QString why;
  ASSERT_TRUE(media::AudioRecord(why)) << why.toStdString();
  EXPECT_EQ(fake.backend.lastInput->started, (media::SoundFormat{16384, 2, 16}));
  QByteArray block;
  for (int i = 0; i < 8; ++i) block += QByteArray("\x00\x40\x00\x40", 4);  // 8 frames of 16384 on both channels
  fake.backend.lastInput->feed(block);
  media::AudioPause(true);
  fake.backend.lastInput->feed(block);  // paused: not kept
  media::AudioPause(false);
  const QString path = dir.file("nota.wav");
  ASSERT_TRUE(media::AudioSave(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray file = f.readAll();
  EXPECT_EQ(file.mid(22, 2).toHex(), "0100");          // one channel
  EXPECT_EQ(file.mid(24, 4).toHex(), "00200000");      // 8192 samples a second
  EXPECT_EQ(file.mid(28, 4).toHex(), "00200000");      // 8192 bytes a second
  EXPECT_EQ(file.mid(34, 2).toHex(), "0800");          // 8 bits
  media::SoundFormat fmt;
  QByteArray pcm;
  ASSERT_TRUE(media::ParseWav(file, fmt, pcm));
  EXPECT_EQ(pcm, QByteArray(4, char(0xc0)));  // 8 frames at twice the rate: 4, each half of full scale
  EXPECT_FALSE(media::AudioSave(dir.file("again.wav")));  // nothing open any more

  fake.backend.outputOwn = media::SoundFormat{16384, 1, 16};
  int ended = 0;
  ASSERT_TRUE(media::AudioPlayFile(path, [&] { ++ended; }, why)) << why.toStdString();
  EXPECT_EQ(fake.backend.playedFormat, (media::SoundFormat{16384, 1, 16}));
  EXPECT_EQ(fake.backend.played.size(), 4 * 2 * 2);
  media::AudioStop();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(media::AudioPlayer().Playing());
}
