#pragma once
// Wave files (RIFF, PCM) of the voice notes.
#include <QByteArray>

#include "SoundBackend.h"

namespace media {

QByteArray MakeWav(const QByteArray& pcm, const SoundFormat& format);
// The samples and format of a PCM wave file; false for anything else.
bool ParseWav(const QByteArray& file, SoundFormat& format, QByteArray& pcm);

}  // namespace media
