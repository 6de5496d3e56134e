// The data module's image commands on an embedded patient file: voice notes
// recorded through a fake microphone (saved while paused, cancelled, a note
// whose file is gone, deleted), and the delete rule of the images (both answers,
// and a delete that fails leaving its files to the row that still names them).
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Commands.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "QsLocale.h"
#include "Sound.h"
#include "SqlDataSet.h"
#include "Wav.h"
#include "images/VoiceNotes.h"

namespace {

// A microphone the test feeds; a speaker that reports what it was given.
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
};
struct FakeBackend : media::ISoundBackend {
  FakeInput* input_ = nullptr;
  int played = 0;
  struct Out : media::ISoundOutput {
    int* played;
    explicit Out(int* p) : played(p) {}
    bool play(const QByteArray&, const media::SoundFormat&, std::function<void()>, QString&) override {
      ++*played;
      return true;
    }
    void stop() override {}
  };
  std::unique_ptr<media::ISoundInput> input() override {
    auto i = std::make_unique<FakeInput>();
    input_ = i.get();
    return i;
  }
  std::unique_ptr<media::ISoundOutput> output() override { return std::make_unique<Out>(&played); }
  void feed(const QByteArray& b) {
    if (input_ && input_->sink && !input_->suspended) input_->sink(b);
  }
};

const QString& patientFile() {
  static const QString file = pattest::newFileWith(
      {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
       "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
       "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')"});
  return file;
}

class ImageCommands : public dmtest::FolderTest {
protected:
  FakeBackend sound;
  QString fixtureFile() override { return patientFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    media::SetSoundBackend(&sound);
    cfg("update IMP_IMMAGINI set SAVETO = '1', EXTERNAL_FOLDER = '" + tmp.file("archivio") + "'");
  }
  void TearDown() override {
    if (dm) images::ResetVoiceNotes(*dm);
    media::SetSoundBackend(nullptr);
    FolderTest::TearDown();
  }
  void run(const char* name) { dm->Action(QString::fromLatin1(name))->trigger(); }
  QStringList notes() { return rows("select TIPO || '|' || LINK from DOCUMENTI where CODICE_CLIENTE = 12 and ICONA = -3"); }
  QStringList wavFiles() {
    QStringList out;
    QDirIterator it(tmp.file("archivio"), {"*.wav"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
  }
  // A local image of the patient with its file.
  QString image(int id) {
    const QString path = tmp.file(QString("img/%1.jpg").arg(id));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("jpeg");
    f.close();
    sql(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (12, 1, %1, '%2')")
            .arg(id)
            .arg(path));
    return path;
  }
  void remove(int id) {
    if (!dm->IBImmagini->active()) dm->IBImmagini->open();
    ASSERT_TRUE(dm->IBImmagini->locate("AUTOID", id));
    dm->IBImmagini->remove();
  }
};

TEST_F(ImageCommands, VoiceNotesSavedWhilePausedCancelledAndGone) {
  start();
  load(1, 1);
  // Cancelled: no file, no row.
  run(cmd::ActionAudioRegistra);
  sound.feed(QByteArray(100, 'a'));
  run(cmd::ActionAudioRegistra);
  EXPECT_TRUE(notes().isEmpty());
  EXPECT_TRUE(wavFiles().isEmpty());

  // Recorded, paused (nothing kept meanwhile), saved while paused.
  run(cmd::ActionAudioRegistra);
  images::UpdateVoiceNoteCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionAudioSalva)->isVisible());
  sound.feed(QByteArray(800, 'x'));
  run(cmd::ActionAudioPausa);
  EXPECT_EQ(dm->Action(cmd::ActionAudioPausa)->text(), "Riprendi registrazione");
  sound.feed(QByteArray(500, 'y'));
  run(cmd::ActionAudioSalva);
  EXPECT_TRUE(prompter.unanswered().isEmpty()) << promptTexts();
  const QStringList saved = wavFiles();
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved[0].contains("/doc/")) << saved[0].toStdString();
  QFile wav(saved[0]);
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  const QByteArray bytes = wav.readAll();
  EXPECT_EQ(bytes.size(), 44 + 800);
  EXPECT_EQ(bytes.mid(44), QByteArray(800, 'x'));
  ASSERT_EQ(notes().size(), 1);
  EXPECT_TRUE(notes()[0].startsWith("Audio|")) << notes()[0].toStdString();
  EXPECT_FALSE(dm->Action(cmd::ActionAudioRegistra)->isChecked());
  EXPECT_EQ(dm->Action(cmd::ActionAudioPausa)->text(), "Pausa");

  // Played: the pause command stops it once; a note whose file is gone says so.
  dm->IBDocAudio->close();
  dm->IBDocAudio->open();
  run(cmd::ActionAudioPlay);
  EXPECT_EQ(sound.played, 1) << promptTexts();
  images::UpdateVoiceNoteCommands(*dm);
  EXPECT_TRUE(dm->Action(cmd::ActionAudioPausa)->isEnabled());
  run(cmd::ActionAudioPausa);
  EXPECT_EQ(dm->Action(cmd::ActionAudioRegistra)->property("Tag").toInt(), 0);
  QFile::remove(saved[0]);
  prompter.clear();
  run(cmd::ActionAudioPlay);
  EXPECT_TRUE(shown("il file non esiste")) << promptTexts();
  EXPECT_EQ(sound.played, 1);

  // Deleted once confirmed.
  prompter.answer(ui::Button::No);
  run(cmd::ActionAudioElimina);
  EXPECT_EQ(notes().size(), 1);
  prompter.answer(ui::Button::Yes).answer(ui::Button::Yes);
  run(cmd::ActionAudioElimina);
  EXPECT_TRUE(notes().isEmpty()) << promptTexts();
}

TEST_F(ImageCommands, DeletedImagesTakeTheirFilesOnlyOnceTheRowIsGone) {
  const QString one = image(1), two = image(2), three = image(3);
  // Image 1 cannot be deleted (a rule of the file refuses it).
  sql("create exception NO_DEL 'immagine bloccata'");
  sql("create trigger IMG_NO_DEL for IMMAGINI before delete as begin if (old.AUTOID = 1) then exception NO_DEL; end");
  start();
  load(1, 1);
  // The file question answered No: the row goes, the file stays.
  prompter.answer(ui::Button::No);
  remove(3);
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 3"), QStringList{"0"});
  EXPECT_TRUE(QFile::exists(three));
  // The delete fails after Yes: row and file stay.
  prompter.answer(ui::Button::Yes);
  EXPECT_ANY_THROW(remove(1));
  if (dm->IBImmagini->state() != ds::State::Browse) dm->IBImmagini->cancel();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where AUTOID = 1"), QStringList{"1"});
  EXPECT_TRUE(QFile::exists(one));
  // The next delete takes its own file only.
  dm->IBImmagini->close();
  dm->IBImmagini->open();
  prompter.answer(ui::Button::Yes);
  remove(2);
  EXPECT_FALSE(QFile::exists(two));
  EXPECT_TRUE(QFile::exists(one));
  EXPECT_EQ(rows("select AUTOID from IMMAGINI where CODICE_CLIENTE = 12"), QStringList{"1"});
  EXPECT_TRUE(shown(LoadLocalizedString(45049))) << promptTexts();
}

}  // namespace
