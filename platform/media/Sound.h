#pragma once
// Recording and playing voice notes (wave files of 8 bits, one channel, 8192
// samples a second), and a short alert sound.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

#include "SoundBackend.h"

namespace media {

// One recording at a time: start, pause and resume, play back what was recorded,
// save it as a wave file (which ends it) or cancel it (nothing kept).
class SoundRecorder {
public:
  explicit SoundRecorder(SoundFormat format = {});
  ~SoundRecorder();
  // Starts a new recording (a running one is discarded); false with why set when
  // no device can record.
  bool Start(QString& why);
  void Pause();
  void Resume();
  void Cancel();
  // Writes what was recorded (pauses kept out) into path through a temporary file
  // and ends the recording; false when the file could not be written.
  bool Save(const QString& path);
  bool Recording() const { return m_input != nullptr; }
  bool Paused() const { return m_paused; }
  // What was recorded so far, in the format the device records (Format()); Save
  // writes it in the recorder's own format.
  const QByteArray& Samples() const { return m_pcm; }
  SoundFormat Format() const { return m_captured; }

private:
  SoundFormat m_format, m_captured;
  std::unique_ptr<ISoundInput> m_input;
  QByteArray m_pcm;
  bool m_paused = false;
};

// Plays wave files or samples; one sound at a time.
class SoundPlayer {
public:
  ~SoundPlayer();
  // finished runs when the sound has been played or stopped. False with why set
  // when the file is no PCM wave file or no device can play.
  bool PlayFile(const QString& path, std::function<void()> finished, QString& why);
  bool Play(const QByteArray& pcm, const SoundFormat& format, std::function<void()> finished, QString& why);
  void Stop();
  bool Playing() const { return m_playing; }

private:
  std::unique_ptr<ISoundOutput> m_output;
  int m_generation = 0;
  bool m_playing = false;
};

// The voice-note device of the program: one recording or playing at a time, in
// wave files of 8 bits, one channel, 8192 samples a second.
SoundRecorder& AudioRecorder();
SoundPlayer& AudioPlayer();
// A new recording (one still open is discarded); false with why set when no
// device can record.
bool AudioRecord(QString& why);
// Pauses (true) or resumes (false) the recording.
void AudioPause(bool pause);
// The recording into file (through a temporary file) and closed; false when
// nothing was recorded or the file could not be written.
bool AudioSave(const QString& file);
// What is being recorded, played from its start.
bool AudioPlay(QString& why);
// Playing stopped and the recording closed (nothing kept).
void AudioStop();
// The device closed, then the wave file played; finished runs when it ends or is stopped.
bool AudioPlayFile(const QString& file, std::function<void()> finished, QString& why);

// A short alert: the wave file when given and readable, else a built-in tone.
// Nothing (and false) when no device can play.
bool PlayAlertSound(const QString& waveFile = QString());

}  // namespace media
