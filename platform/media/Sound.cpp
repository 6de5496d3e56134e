/*
 * Moves samples between the backend's devices and wave files. Blocks from the input collect in the
 * recorder in the device's format, and Save converts them to the recorder's own format before
 * writing. The player converts the other way, from the sound's format into one the output plays.
 * The Audio functions share one recorder and one player and close whichever is in the way before
 * starting, while the alert sound keeps a player of its own.
 */
#include "Sound.h"

#include <QFile>
#include <QSaveFile>
#include <cmath>

#include "QtModule.h"
#include "Wav.h"

namespace media {

namespace {
ISoundBackend* g_installed = nullptr;
}

ISoundBackend* SoundBackend(QString* why) {
  return g_installed ? g_installed : QtModuleBackend<ISoundBackend>("lmMediaQtBackend", why);
}

void SetSoundBackend(ISoundBackend* backend) { g_installed = backend; }

// --- recorder

SoundRecorder::SoundRecorder(SoundFormat format) : m_format(format), m_captured(format) {}

SoundRecorder::~SoundRecorder() { Cancel(); }

bool SoundRecorder::Start(QString& why) {
  Cancel();
  ISoundBackend* backend = SoundBackend(&why);
  if (!backend) return false;
  auto input = backend->input();
  if (!input) {
    why = QStringLiteral("nessun dispositivo di registrazione");
    return false;
  }
  // A device without the voice notes' rate records in its own; Save converts.
  m_captured = input->recordable(m_format);
  if (!input->start(m_captured, [this](const QByteArray& block) {
        if (!m_paused) m_pcm.append(block);
      }, why))
    return false;
  // Kept only once the device has started, so Recording() stays false after a failed start.
  m_input = std::move(input);
  return true;
}

void SoundRecorder::Pause() {
  if (!m_input || m_paused) return;
  // The flag is set after suspend here and cleared before resume in Resume, so a block delivered
  // during either call is still kept.
  m_input->suspend();
  m_paused = true;
}

void SoundRecorder::Resume() {
  if (!m_input || !m_paused) return;
  m_paused = false;
  m_input->resume();
}

void SoundRecorder::Cancel() {
  if (m_input) m_input->stop();
  m_input.reset();
  m_pcm.clear();
  m_paused = false;
}

bool SoundRecorder::Save(const QString& path) {
  if (m_input) m_input->stop();
  m_input.reset();
  m_paused = false;
  QSaveFile f(path);
  // If a step fails, commit is not reached and QSaveFile drops its temporary file, leaving a file
  // already at path as it was.
  const bool ok = f.open(QIODevice::WriteOnly) && f.write(MakeWav(ConvertPcm(m_pcm, m_captured, m_format), m_format)) >= 0 &&
                  f.commit();
  // Cleared after a failed write too: the recording has ended either way.
  m_pcm.clear();
  return ok;
}

// --- player

SoundPlayer::~SoundPlayer() { Stop(); }

bool SoundPlayer::PlayFile(const QString& path, std::function<void()> finished, QString& why) {
  QFile f(path);
  SoundFormat format;
  QByteArray pcm;
  if (!f.open(QIODevice::ReadOnly) || !ParseWav(f.readAll(), format, pcm)) {
    why = QStringLiteral("file audio non leggibile: ") + path;
    return false;
  }
  return Play(pcm, format, std::move(finished), why);
}

bool SoundPlayer::Play(const QByteArray& pcm, const SoundFormat& format, std::function<void()> finished, QString& why) {
  Stop();
  ISoundBackend* backend = SoundBackend(&why);
  if (!backend) return false;
  auto output = backend->output();
  if (!output) {
    why = QStringLiteral("nessun dispositivo di riproduzione");
    return false;
  }
  m_output = std::move(output);
  const SoundFormat device = m_output->playable(format);
  const QByteArray samples = device == format ? pcm : ConvertPcm(pcm, format, device);
  // Ties the end call to its sound: after sound 2 starts, a late end from sound 1 compares 1 with
  // 2 and does nothing.
  const int generation = ++m_generation;
  // Set before play, because done ignores a call that finds m_playing false, even one made from
  // inside play.
  m_playing = true;
  auto done = [this, generation, finished = std::move(finished)] {
    if (generation != m_generation || !m_playing) return;  // once, for the sound still current
    m_playing = false;
    if (finished) finished();
  };
  if (!m_output->play(samples, device, done, why)) {
    m_playing = false;
    m_output.reset();
    return false;
  }
  return true;
}

// The output has to stop while m_playing is still true, or done would return early and the
// caller's finished would not run.
void SoundPlayer::Stop() {
  if (m_output) m_output->stop();  // its finished call ends the playing mode
  m_playing = false;
  m_output.reset();
}

// --- the voice-note device

SoundRecorder& AudioRecorder() {
  static SoundRecorder r;
  return r;
}

SoundPlayer& AudioPlayer() {
  static SoundPlayer p;
  return p;
}

bool AudioRecord(QString& why) {
  AudioPlayer().Stop();
  return AudioRecorder().Start(why);
}

void AudioPause(bool pause) {
  if (pause)
    AudioRecorder().Pause();
  else
    AudioRecorder().Resume();
}

bool AudioSave(const QString& file) {
  // Without this check, Save would write a wave file with no samples.
  if (!AudioRecorder().Recording()) return false;
  return AudioRecorder().Save(file);
}

// Leaves the recording open, so it can still be resumed or saved. The samples are passed with the
// format they were captured in, not the one Save writes.
bool AudioPlay(QString& why) {
  const SoundRecorder& r = AudioRecorder();
  return AudioPlayer().Play(r.Samples(), r.Format(), {}, why);
}

void AudioStop() {
  AudioPlayer().Stop();
  AudioRecorder().Cancel();
}

bool AudioPlayFile(const QString& file, std::function<void()> finished, QString& why) {
  AudioStop();
  return AudioPlayer().PlayFile(file, std::move(finished), why);
}

bool PlayAlertSound(const QString& waveFile) {
  // Never destroyed: its output may belong to a backend already gone at exit.
  static SoundPlayer& player = *new SoundPlayer;
  QString why;
  if (!waveFile.isEmpty() && player.PlayFile(waveFile, {}, why)) return true;
  // 0.2 s of 880 Hz
  SoundFormat f;
  // One byte a sample: 8192 / 5 gives 1638 samples, swinging between 68 and 188 around the silent
  // level 128.
  QByteArray pcm(f.rate / 5, '\0');
  for (int i = 0; i < pcm.size(); ++i)
    pcm[i] = char(128 + int(60 * std::sin(2 * M_PI * 880.0 * i / f.rate)));
  return player.Play(pcm, f, {}, why);
}

}  // namespace media
