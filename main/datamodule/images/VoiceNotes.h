#pragma once
// The voice notes of the patient (DOCUMENTI rows with ICONA -3, IBDocAudio):
// the audio commands record, pause, play back, save (patient folder "doc" or the
// FTP store), give a title, play, show and delete notes. Sound goes through
// platform/media.
class TDMClt;

namespace media {
class SoundRecorder;
class SoundPlayer;
}

namespace images {

void BindVoiceNoteCommands(TDMClt& dm);
void UpdateVoiceNoteCommands(TDMClt& dm);
// Ends a recording or playback in course (the patient closes).
void ResetVoiceNotes(TDMClt& dm);
// The recorder and player of the data module's audio commands (tests feed them).
media::SoundRecorder& VoiceRecorder();
media::SoundPlayer& VoicePlayer();

}  // namespace images
