#pragma once
// Wave files (RIFF, PCM) of the voice notes.
#include <QByteArray>

#include "SoundBackend.h"

namespace media {

QByteArray MakeWav(const QByteArray& pcm, const SoundFormat& format);
// The samples and format of a PCM wave file; false for anything else.
bool ParseWav(const QByteArray& file, SoundFormat& format, QByteArray& pcm);
// PCM of one format in another: channels mixed down (or copied up), the rate changed
// by linear interpolation, 8-bit unsigned and 16-bit signed samples.
QByteArray ConvertPcm(const QByteArray& pcm, const SoundFormat& from, const SoundFormat& to);

}  // namespace media
