// Recording and playing through a fake backend (no sound device in tests): what is
// kept across pauses, saving and cancelling, the wave files, the player's end.
#include <gtest/gtest.h>

#include <QFile>

#include "Sound.h"
#include "TestSupport.h"
#include "Wav.h"

namespace {

// A microphone the test feeds by hand; a speaker that finishes when told.
struct FakeInput : media::ISoundInput {
  std::function<void(const QByteArray&)> sink;
  bool suspended = false;
  bool start(const media::SoundFormat&, std::function<void(const QByteArray&)> s, QString&) override {
    sink = std::move(s);
    return true;
  }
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
  FakeOutput(QByteArray* p, std::function<void()>* e) : played(p), end(e) {}
  bool play(const QByteArray& pcm, const media::SoundFormat&, std::function<void()> f, QString&) override {
    *played = pcm;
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
  std::function<void()> end;
  std::unique_ptr<media::ISoundInput> input() override {
    auto i = std::make_unique<FakeInput>();
    lastInput = i.get();
    return i;
  }
  std::unique_ptr<media::ISoundOutput> output() override { return std::make_unique<FakeOutput>(&played, &end); }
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
