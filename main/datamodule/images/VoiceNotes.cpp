#include "VoiceNotes.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "Alias.h"
#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "Sound.h"
#include "documents/StoredNames.h"

namespace images {

namespace {

QAction* act(TDMClt& dm, const char* name) { return dmshared::Command(dm, QString::fromLatin1(name)); }

void setText(TDMClt& dm, const char* name, const char* caption, const char* hint = nullptr) {
  QAction* a = act(dm, name);
  a->setText(QString::fromUtf8(caption));
  if (hint) a->setToolTip(QString::fromUtf8(hint));
}

bool playing(TDMClt& dm) { return act(dm, cmd::ActionAudioRegistra)->property("Tag").toInt() == 1; }

void endPlaying(TDMClt& dm) {
  media::AudioPlayer().Stop();
  act(dm, cmd::ActionAudioRegistra)->setProperty("Tag", 0);
  dmshared::UpdateActionStates(dm);
}

void startPlaying(TDMClt& dm) {
  act(dm, cmd::ActionAudioRegistra)->setProperty("Tag", 1);
  dmshared::UpdateActionStates(dm);
}

void registra(TDMClt& dm) {
  QAction* rec = act(dm, cmd::ActionAudioRegistra);
  QAction* pause = act(dm, cmd::ActionAudioPausa);
  pause->setChecked(false);
  pause->setText(QStringLiteral("Pausa"));
  if (!rec->isChecked()) {  // it was recording: cancel
    rec->setToolTip(QStringLiteral("Registra"));
    media::AudioStop();
  } else {
    QString why;
    if (!media::AudioRecord(why)) {
      rec->setChecked(false);
      ui::error(QStringLiteral("Registrazione non avviata: ") + why);
    } else {
      rec->setToolTip(QStringLiteral("Annulla"));
    }
  }
  dmshared::UpdateActionStates(dm);
}

void pausa(TDMClt& dm) {
  QAction* pause = act(dm, cmd::ActionAudioPausa);
  if (playing(dm)) {
    pause->setChecked(false);
    endPlaying(dm);
    return;
  }
  media::AudioPause(pause->isChecked());
  pause->setText(pause->isChecked() ? QStringLiteral("Riprendi registrazione") : QStringLiteral("Pausa"));
}

void riascolta(TDMClt& dm) {
  QAction* pause = act(dm, cmd::ActionAudioPausa);
  if (pause->isChecked()) pause->trigger();  // resume
  QString why;
  if (!media::AudioPlay(why)) ui::error(QStringLiteral("Riproduzione non avviata: ") + why);
}

void salva(TDMClt& dm) {
  act(dm, cmd::ActionAudioPausa)->setChecked(false);
  act(dm, cmd::ActionAudioPausa)->setText(QStringLiteral("Pausa"));
  act(dm, cmd::ActionAudioRegistra)->setChecked(false);
  act(dm, cmd::ActionAudioRegistra)->setToolTip(QStringLiteral("Registra"));
  if (dmshared::Patient(dm).CurId() <= 0 || !dmshared::IBDocAudio(dm)) {
    media::AudioStop();
    dmshared::UpdateActionStates(dm);
    return;
  }
  const bool ftp = dmshared::FtpStoreMode(dm);
  const QString target = settings::nativePath(stored::DocumentTarget(dmshared::NomeAutoSalvataggio(dm, false), QStringLiteral("x.wav")));
  QString storedPath, local = target;
  if (ftp) {
    storedPath = stored::FtpForm(stored::StoredFormOf(*dmshared::Alias(dm), target));
    if (storedPath.isEmpty())
      storedPath = stored::FtpForm(
          stored::StoredFormOf(*dmshared::Alias(dm), stored::DocumentTarget(dmshared::NomeAutoSalvataggio(dm, true), QStringLiteral("x.wav"))));
    local = stored::CachePath(dmshared::FtpCacheFolder(dm), storedPath);
  }
  QDir().mkpath(QFileInfo(local).absolutePath());
  media::AudioSave(local);
  dmshared::UpdateActionStates(dm);
  if (!QFileInfo::exists(local)) throw lm::Error(QStringLiteral("Impossibile creare il file ") + local);
  ds::DataSet& d = *dmshared::IBDocAudio(dm);
  if (!d.active()) d.open();
  d.append();
  SetColumn(d, "TIPO", QStringLiteral("Audio"));
  SetColumn(d, "LINK", ftp ? stored::RemotePath(storedPath) : stored::StoredFormOf(*dmshared::Alias(dm), local));
  d.post();
  if (!ftp) return;
  // The upload runs in the background; the row names the store's file once it is sent off.
  dmshared::PutFileOnFtpStore(dm, storedPath, local, &dmshared::ConnectedFtpStore(dm), false, true, true);
  d.edit();
  SetColumn(d, "LINK", storedPath);
  d.post();
}

void note(TDMClt& dm) {
  ds::DataSet* d = dmshared::IBDocAudio(dm);
  if (!d || !d->active() || d->isEmpty()) return;
  QString title = FieldText(d, "TITOLO");
  if (!ui::inputQuery(QStringLiteral("Note Audio"), QStringLiteral("Testo (60 car max)"), title)) return;
  d->edit();
  SetColumn(*d, "TITOLO", title.left(60));
  d->post();
}

void play(TDMClt& dm, bool show) {
  ds::DataSet* d = dmshared::IBDocAudio(dm);
  if (!d || !d->active() || d->isEmpty()) return;
  const QString link = FieldText(d, "LINK");
  if (link.isEmpty()) return;
  QString path;
  if (stored::IsStorePath(link)) {
    path = dmshared::RecuperaFileImgDoc(dm, link, nullptr);
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    if (auto& open = dmshared::listOpenDoc(dm)) *open << path;
  } else {
    path = settings::nativePath(dmshared::Alias(dm)->AliasToPath(link));
    if (!QFileInfo::exists(path)) throw lm::Error(QStringLiteral("il file non esiste"));
    if (show) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
      return;
    }
  }
  QString why;
  if (!media::AudioPlayFile(path, [&dm] { endPlaying(dm); }, why)) {
    ui::error(QStringLiteral("Riproduzione non avviata: ") + why);
    return;
  }
  startPlaying(dm);
}

void elimina(TDMClt& dm) {
  ds::DataSet* d = dmshared::IBDocAudio(dm);
  if (!d || !d->active() || d->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare la nota vocale"))) return;
  d->remove();
}

}  // namespace

media::SoundRecorder& VoiceRecorder() { return media::AudioRecorder(); }

media::SoundPlayer& VoicePlayer() { return media::AudioPlayer(); }

void BindVoiceNoteCommands(TDMClt& dm) {
  setText(dm, cmd::ActionAudioRegistra, "Inzia a registrare", "Registra");
  setText(dm, cmd::ActionAudioPausa, "Pausa");
  setText(dm, cmd::ActionAudioSalva, "Salva", "Salva Registrazione");
  setText(dm, cmd::ActionAudioPlay1, "Riascolta");
  setText(dm, cmd::ActionAudioNote, "Note");
  setText(dm, cmd::ActionAudioPlay, "Play");
  setText(dm, cmd::ActionAudioFile, "Espora file audio");
  setText(dm, cmd::ActionAudioElimina, "Elimina", "Elimina Nota vocale");
  act(dm, cmd::ActionAudioRegistra)->setCheckable(true);
  act(dm, cmd::ActionAudioPausa)->setCheckable(true);
  act(dm, cmd::ActionAudioSalva)->setVisible(false);
  act(dm, cmd::ActionAudioPlay1)->setVisible(false);
  dmshared::BindCommand(dm, cmd::ActionAudioRegistra, [&dm] { registra(dm); });
  dmshared::BindCommand(dm, cmd::ActionAudioPausa, [&dm] { pausa(dm); });
  dmshared::BindCommand(dm, cmd::ActionAudioPlay1, [&dm] { riascolta(dm); });
  dmshared::BindCommand(dm, cmd::ActionAudioSalva, [&dm] { salva(dm); });
  dmshared::BindCommand(dm, cmd::ActionAudioNote, [&dm] { note(dm); });
  dmshared::BindCommand(dm, cmd::ActionAudioPlay, [&dm] { play(dm, false); });
  dmshared::BindCommand(dm, cmd::ActionAudioFile, [&dm] { play(dm, true); });
  dmshared::BindCommand(dm, cmd::ActionAudioElimina, [&dm] { elimina(dm); });
}

void UpdateVoiceNoteCommands(TDMClt& dm) {
  const bool recording = act(dm, cmd::ActionAudioRegistra)->isChecked();
  act(dm, cmd::ActionAudioSalva)->setVisible(recording);
  act(dm, cmd::ActionAudioPlay1)->setVisible(recording);
  act(dm, cmd::ActionAudioPausa)->setEnabled(recording || playing(dm));
  act(dm, cmd::ActionAudioRegistra)->setEnabled(dmshared::Patient(dm).CurId() > 0);
}

void ResetVoiceNotes(TDMClt& dm) {
  media::AudioStop();
  for (const char* n : {cmd::ActionAudioRegistra, cmd::ActionAudioPausa}) act(dm, n)->setChecked(false);
  act(dm, cmd::ActionAudioRegistra)->setProperty("Tag", 0);
  act(dm, cmd::ActionAudioPausa)->setText(QStringLiteral("Pausa"));
  UpdateVoiceNoteCommands(dm);
}

}  // namespace images
