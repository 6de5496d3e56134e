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

class TImagesContext;

void BindVoiceNoteCommands(TImagesContext& dm);
void UpdateVoiceNoteCommands(TImagesContext& dm);
// Ends a recording or playback in course (the patient closes).
void ResetVoiceNotes(TImagesContext& dm);
// The same two on the data module (its images context), as the patient's close and the
// tests call them.
void UpdateVoiceNoteCommands(TDMClt& dm);
void ResetVoiceNotes(TDMClt& dm);
// The recorder and player of the data module's audio commands (tests feed them).
media::SoundRecorder& VoiceRecorder();
media::SoundPlayer& VoicePlayer();

}  // namespace images
