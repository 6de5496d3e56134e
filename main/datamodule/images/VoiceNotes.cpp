/*
 * Records, plays and keeps the patient's voice notes. The state lives in the actions themselves:
 * ActionAudioRegistra is checked while a recording is under way and has "Tag" 1 while a stored
 * note plays, and ActionAudioPausa is checked while the recording is paused.
 * UpdateVoiceNoteCommands derives from these what is visible and enabled, so each handler sets
 * them before it asks for an update. Saving writes a file and then a row whose LINK names it.
 */
#include "VoiceNotes.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "Alias.h"
#include "ImagesContext.h"
#include "DMCltFields.h"
#include "Folders.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "Sound.h"
#include "documents/StoredNames.h"

namespace images {

namespace {

QAction* act(TImagesContext& dm, const char* name) { return dm.Action(QString::fromLatin1(name)); }

void setText(TImagesContext& dm, const char* name, const char* caption, const char* hint = nullptr) {
  QAction* a = act(dm, name);
  a->setText(QString::fromUtf8(caption));
  if (hint) a->setToolTip(QString::fromUtf8(hint));
}

bool playing(TImagesContext& dm) { return act(dm, "ActionAudioRegistra")->property("Tag").toInt() == 1; }

// Reached both from the pause button and from the player's callback in play(), so it must leave
// the same idle state whichever comes first.
void endPlaying(TImagesContext& dm) {
  media::AudioPlayer().Stop();
  act(dm, "ActionAudioRegistra")->setProperty("Tag", 0);
  dm.UpdateActionStates();
}

void startPlaying(TImagesContext& dm) {
  act(dm, "ActionAudioRegistra")->setProperty("Tag", 1);
  dm.UpdateActionStates();
}

// A checkable action toggles before its handler runs, so isChecked() already tells the new state:
// checked means start, unchecked means cancel.
void registra(TImagesContext& dm) {
  QAction* rec = act(dm, "ActionAudioRegistra");
  QAction* pause = act(dm, "ActionAudioPausa");
  pause->setChecked(false);
  pause->setText(QStringLiteral("Pausa"));
  if (!rec->isChecked()) {  // it was recording: cancel
    rec->setToolTip(QStringLiteral("Registra"));
    media::AudioStop();
  } else {
    QString why;
    if (!media::AudioRecord(why)) {
      // Nothing is being recorded, so the check is taken back; otherwise the save and replay
      // commands would be shown.
      rec->setChecked(false);
      ui::error(QStringLiteral("Registrazione non avviata: ") + why);
    } else {
      rec->setToolTip(QStringLiteral("Annulla"));
    }
  }
  dm.UpdateActionStates();
}

void pausa(TImagesContext& dm) {
  QAction* pause = act(dm, "ActionAudioPausa");
  // During playback this button means stop. The click has just checked it, so the check is removed
  // to keep it from reading as a paused recording.
  if (playing(dm)) {
    pause->setChecked(false);
    endPlaying(dm);
    return;
  }
  media::AudioPause(pause->isChecked());
  pause->setText(pause->isChecked() ? QStringLiteral("Riprendi registrazione") : QStringLiteral("Pausa"));
}

void riascolta(TImagesContext& dm) {
  QAction* pause = act(dm, "ActionAudioPausa");
  // trigger() unchecks the action and runs pausa(), which resumes the recording and restores the
  // caption before the replay starts.
  if (pause->isChecked()) pause->trigger();  // resume
  QString why;
  if (!media::AudioPlay(why)) ui::error(QStringLiteral("Riproduzione non avviata: ") + why);
}

// Ends the recording and stores it as a new voice note row.
void salva(TImagesContext& dm) {
  // The buttons are reset first, so every way out below leaves them idle. setChecked() does not
  // emit triggered, so registra() is not run and the recording is not cancelled before it is
  // saved.
  act(dm, "ActionAudioPausa")->setChecked(false);
  act(dm, "ActionAudioPausa")->setText(QStringLiteral("Pausa"));
  act(dm, "ActionAudioRegistra")->setChecked(false);
  act(dm, "ActionAudioRegistra")->setToolTip(QStringLiteral("Registra"));
  // Without a patient or a dataset there is nowhere to store the note, and the recording is
  // dropped.
  if (dm.CurId() <= 0 || !dm.VoiceNotes()) {
    media::AudioStop();
    dm.UpdateActionStates();
    return;
  }
  const bool ftp = dm.FtpStoreMode();
  const QString target = settings::nativePath(stored::DocumentTarget(dm.NomeAutoSalvataggio(false), QStringLiteral("x.wav")));
  QString storedPath, local = target;
  if (ftp) {
    // In FTP mode the store's name is derived from the ordinary target; when that gives none, the
    // automatic name in the store's form is used. The sound is then written to the cache file
    // belonging to that name.
    storedPath = stored::FtpForm(stored::StoredFormOf(*dm.Alias(), target));
    if (storedPath.isEmpty())
      storedPath = stored::FtpForm(
          stored::StoredFormOf(*dm.Alias(), stored::DocumentTarget(dm.NomeAutoSalvataggio(true), QStringLiteral("x.wav"))));
    local = stored::CachePath(dm.FtpCacheFolder(), storedPath);
  }
  QDir().mkpath(QFileInfo(local).absolutePath());
  media::AudioSave(local);
  dm.UpdateActionStates();
  // The file's presence is the test that saving worked. It comes before append(), so a failed save
  // adds no row.
  if (!QFileInfo::exists(local)) throw lm::Error(QStringLiteral("Impossibile creare il file ") + local);
  ds::DataSet& d = *dm.VoiceNotes();
  if (!d.active()) d.open();
  d.append();
  SetColumn(d, "TIPO", QStringLiteral("Audio"));
  // In FTP mode the row first gets the RemotePath form and is posted before the upload is handed
  // over; if that call throws, the row keeps this first link.
  SetColumn(d, "LINK", ftp ? stored::RemotePath(storedPath) : stored::StoredFormOf(*dm.Alias(), local));
  d.post();
  if (!ftp) return;
  // The upload runs in the background; the row names the store's file once it is sent off.
  dm.SendToFtpStore(storedPath, local);
  d.edit();
  SetColumn(d, "LINK", storedPath);
  d.post();
}

void note(TImagesContext& dm) {
  ds::DataSet* d = dm.VoiceNotes();
  if (!d || !d->active() || d->isEmpty()) return;
  QString title = FieldText(d, "TITOLO");
  if (!ui::inputQuery(QStringLiteral("Note Audio"), QStringLiteral("Testo (60 car max)"), title)) return;
  d->edit();
  // The prompt only mentions the limit, so a longer text is cut here to its first 60 characters.
  SetColumn(*d, "TITOLO", title.left(60));
  d->post();
}

// Plays the current note or, with show set, opens the folder of a note kept outside the store.
void play(TImagesContext& dm, bool show) {
  ds::DataSet* d = dm.VoiceNotes();
  if (!d || !d->active() || d->isEmpty()) return;
  const QString link = FieldText(d, "LINK");
  if (link.isEmpty()) return;
  QString path;
  if (stored::IsStorePath(link)) {
    path = dm.LocalFile(link);
    if (path.isEmpty() || !QFileInfo::exists(path)) return;
    // The fetched copy is added to the files that are deleted when the patient closes.
    if (QStringList* open = dm.OpenedDocuments()) *open << path;
  } else {
    path = settings::nativePath(dm.Alias()->AliasToPath(link));
    if (!QFileInfo::exists(path)) throw lm::Error(QStringLiteral("il file non esiste"));
    if (show) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
      return;
    }
  }
  QString why;
  // The callback lets the end of the sound reset the buttons through endPlaying(); it holds dm by
  // reference, so the context must still exist then.
  if (!media::AudioPlayFile(path, [&dm] { endPlaying(dm); }, why)) {
    ui::error(QStringLiteral("Riproduzione non avviata: ") + why);
    return;
  }
  // Marked as playing only once the player has accepted the file, so a failed start leaves the
  // pause button's meaning unchanged.
  startPlaying(dm);
}

void elimina(TImagesContext& dm) {
  ds::DataSet* d = dm.VoiceNotes();
  if (!d || !d->active() || d->isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Eliminare la nota vocale"))) return;
  d->remove();
}

}  // namespace

media::SoundRecorder& VoiceRecorder() { return media::AudioRecorder(); }

media::SoundPlayer& VoicePlayer() { return media::AudioPlayer(); }

void BindVoiceNoteCommands(TImagesContext& dm) {
  setText(dm, "ActionAudioRegistra", "Inzia a registrare", "Registra");
  setText(dm, "ActionAudioPausa", "Pausa");
  setText(dm, "ActionAudioSalva", "Salva", "Salva Registrazione");
  setText(dm, "ActionAudioPlay1", "Riascolta");
  setText(dm, "ActionAudioNote", "Note");
  setText(dm, "ActionAudioPlay", "Play");
  setText(dm, "ActionAudioFile", "Espora file audio");
  setText(dm, "ActionAudioElimina", "Elimina", "Elimina Nota vocale");
  // registra() and pausa() read the check state to tell start from cancel and pause from resume,
  // so both actions must be checkable.
  act(dm, "ActionAudioRegistra")->setCheckable(true);
  act(dm, "ActionAudioPausa")->setCheckable(true);
  act(dm, "ActionAudioSalva")->setVisible(false);
  act(dm, "ActionAudioPlay1")->setVisible(false);
  dm.BindCommand("ActionAudioRegistra", [&dm] { registra(dm); });
  dm.BindCommand("ActionAudioPausa", [&dm] { pausa(dm); });
  dm.BindCommand("ActionAudioPlay1", [&dm] { riascolta(dm); });
  dm.BindCommand("ActionAudioSalva", [&dm] { salva(dm); });
  dm.BindCommand("ActionAudioNote", [&dm] { note(dm); });
  dm.BindCommand("ActionAudioPlay", [&dm] { play(dm, false); });
  dm.BindCommand("ActionAudioFile", [&dm] { play(dm, true); });
  dm.BindCommand("ActionAudioElimina", [&dm] { elimina(dm); });
}

// Only reads the state and applies it. Pause is enabled during playback too, since it then serves
// as stop.
void UpdateVoiceNoteCommands(TImagesContext& dm) {
  const bool recording = act(dm, "ActionAudioRegistra")->isChecked();
  act(dm, "ActionAudioSalva")->setVisible(recording);
  act(dm, "ActionAudioPlay1")->setVisible(recording);
  act(dm, "ActionAudioPausa")->setEnabled(recording || playing(dm));
  act(dm, "ActionAudioRegistra")->setEnabled(dm.CurId() > 0);
}

// Brings recording back to idle: the sound stops first, then the checks, the "Tag" and the caption
// are cleared, and the update comes last so that it sees the cleared state.
void ResetVoiceNotes(TImagesContext& dm) {
  media::AudioStop();
  for (const char* n : {"ActionAudioRegistra", "ActionAudioPausa"}) act(dm, n)->setChecked(false);
  act(dm, "ActionAudioRegistra")->setProperty("Tag", 0);
  act(dm, "ActionAudioPausa")->setText(QStringLiteral("Pausa"));
  UpdateVoiceNoteCommands(dm);
}

}  // namespace images
