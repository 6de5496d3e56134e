// Picture file routines shared by the image store, the image archive and the
// layout renderer: pictures as JPEG streams that keep their resolution, the
// resolution of JPEG and BMP data, JPEG decoding at a reduced scale chosen from
// the frame header, fitting into a box, the resampling filters, extension tests.
//
// Every reader of header bytes is bounded by the data it is given: a damaged or
// short header gives "not found" (0, false), never a read past the end.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

class QIODevice;

namespace imaging {

// --- resolution

// X density of a JFIF header found among the first 50 bytes ("JFIF\0" at j: the
// densities at j+8 and j+10, big-endian); 0 and x, y unchanged when there is none.
int GetJpegFileDpi(const QByteArray& head, int& x, int& y);
// The same for a file (opened read-only); 0 when it cannot be read.
int ReadJpegFileDpi(const QString& path, int& x, int& y);
// Writes unit 1 (dots per inch) and the densities into the JFIF header among
// the first 50 bytes. JPEG data without one (a camera file that begins with its
// EXIF block) receives a JFIF segment right after the start-of-image marker, so
// no byte of another segment is overwritten. Not JPEG data: false, unchanged.
bool SetJpegStreamDpi(QByteArray& jpeg, int x, int y);
// The same on a file: the bytes patched and written to a temporary file renamed
// over the old one, so a failure leaves the file as it was. False (and the reason
// in error) when the file cannot be read, is no JPEG, or cannot be replaced.
bool WriteJpegFileDpi(const QString& path, int x, int y, QString* error = nullptr);
// Dots per inch of BMP data: the 16-bit little-endian value at offset 38 (the
// low half of the X pixels per metre) / 39.370079, rounded; 0 when too short.
int BmpGraphicDpi(const QByteArray& bmp);

// --- JPEG frame header

// Width, height and bits per pixel (8 x components) of the first start-of-frame
// segment (0xC0..0xC3) of data beginning with 0xFF 0xD8. The device is read from
// its current position; segments are skipped by their length. False when none is
// found within the data.
bool ReadJpegDimensions(QIODevice& data, int& width, int& height, int& bits);
bool ReadJpegDimensions(const QByteArray& data, int& width, int& height, int& bits);
// The decoding scale (1, 2, 4 or 8) for a picture `width` wide whose wanted
// largest side is `side`: 8 when side x 8 < width, else 4 when side x 4 < width,
// else 2 when side x 2 < width, else 1; the decoded width never drops below side.
int JpegDecodeScale(int width, int side);
// Whether JPEG data reaches its end-of-image marker after its first scan: a file cut
// short (an interrupted copy or transfer) decodes to a picture grey from the cut on.
// Data that is not a JPEG counts as complete.
bool JpegComplete(const QByteArray& data);

// --- loading and saving

// Any picture file as a JPEG stream that keeps its resolution: a JPEG as it is,
// another kind converted (Qt's default quality); then SetJpegStreamDpi with the
// file's own resolution (BMP rule, JFIF header, 0 for other kinds). Throws
// lm::Error when the file cannot be read as a picture or is a JPEG cut short.
QByteArray LoadPictureAsJpegStream(const QString& path);
// A JPEG stream decoded (any picture kind Qt reads as a fall-back); null on failure.
QImage LoadJpegStreamToImage(const QByteArray& data);
// The picture as JPEG at quality (80 unless told).
QByteArray SaveImageAsJpeg(const QImage& image, int quality = 80);
// A JPEG file decoded at the scale JpegDecodeScale picks for `side` (from the
// frame header read before decoding); other files and unreadable headers at full
// size. Null for a missing file or a picture that cannot be decoded.
QImage LoadJpegScaled(const QString& path, int side);
// The same for a picture in memory (a picture column).
QImage LoadJpegScaled(const QByteArray& data, int side);

// --- sizes and filters

// The size fitted into the box: never enlarged; width first, then height
// (recomputed from the starting size), each at least 1.
QSizeF FitSizeInBox(const QSizeF& size, const QSizeF& box);

enum class Resampler {
  Draft,     // nearest pixel: fast, low quality (streams of the layouts)
  Linear,    // bilinear (fitted loads)
  Triangle,  // tent filter widened on reduction (shrinking a stored picture)
  Lanczos3,  // windowed sinc of radius 3 (FTP thumbnails)
};
// The picture drawn at `size` with the filter; null for a null picture or size.
QImage Resample(const QImage& image, const QSize& size, Resampler filter);

// The stream decoded, fitted into box with the draft filter, written back as
// JPEG quality 80. Unchanged when it cannot be decoded.
void ResampleJpegStream(QByteArray& jpeg, const QSizeF& box);
// A local picture decoded at the scale of twice the box's larger side, fitted and
// drawn with the draft filter, as JPEG quality 80; empty when it cannot be read.
QByteArray LoadScaledJpegStream(const QString& localPath, const QSizeF& box);
// From the stream when given, else from the file (a ".jpg" scaled for the box's
// larger side): fitted into the box with the linear filter. ok false when the
// file is missing or nothing could be decoded.
QImage LoadPictureFitted(const QString& path, bool& ok, const QByteArray* stream, const QSizeF& box);

// --- file kinds

// ".avi", ".mov", ".mpg", ".mpeg", ".wmv", ".mp4" (any case).
bool IsVideoFile(const QString& path);
// ".jpg", ".bmp", ".tiff", ".jpeg", ".tif" (any case).
bool IsImageFile(const QString& path);

}  // namespace imaging
