#pragma once
#include <QImage>
#include <QString>

// Files below this size are uploaded as they are.
constexpr qint64 kResizeThreshold = 204800;
// The longer side of an uploaded picture.
constexpr int kUploadSide = 640;

// The file to upload for path: path itself when smaller than kResizeThreshold;
// otherwise a copy resampled so that its longer side is kUploadSide pixels
// (Lanczos-3), saved in the temporary folder under a name of its own and in
// the format its extension names. Throws std::runtime_error when the picture
// cannot be read or the copy cannot be written.
QString ResizeForUpload(const QString& path);

// Lanczos-3 resampling of an image to width x height (32-bit ARGB result).
QImage LanczosResize(const QImage& source, int width, int height);
