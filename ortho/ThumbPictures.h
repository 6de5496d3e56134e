#pragma once
// The picture routines that fill the thumbnails of the orthodontic image strip:
// loading a file into a 32-bit picture, the file type's name and small icon,
// byte sizes as text, fitting into a square and the thumbnail itself. Free
// functions without state; they raise lm::Error on failure unless said otherwise.
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

struct TShFileInfo {
  int iIcon = -1;    // index of the type's small icon (ShellIconName gives its name)
  QString szTypeName;  // the type's name
};

// The file's picture (JPEG first, then any format the file is); raises when unreadable.
void LoadFileToBitmap32(QImage& bitmap, const QString& fileName);
// The type of the file's extension (the file need not exist).
void GetShellFileInfo(const QString& fileName, TShFileInfo& info);
// The icon name behind an index of GetShellFileInfo.
QString ShellIconName(int index);
// "1,5 KB", "1,0 MB"...; empty for 0.
void FormatByteSize(qint32 size, QString& text);
// The small icon of the file's type; pixels of exactly (255, 1, 0, 0) become
// transparent. Raises when the type has no icon.
void DrawShellFileIcon(const QString& fileName, QImage& bitmap);
// The size fitted into a square of that edge (halves to the even integer).
QSize FitIntoSquare(const QSize& picture, int edge);
// The thumbnail of a file or of a picture stream. loaded tells whether a picture
// was read; resX/resY: 0 becomes 96 and 1 becomes 72. A file that does not exist
// (without stream) leaves the target as it was.
void MakeThumbnailPicture(QImage& target, const QString& fileName, bool& loaded, quint16& resX, quint16& resY,
                          QIODevice* stream, int edge, bool fit, QSize& pictureSize);
// Where the placeholder picture of a video is read: ":/ICONA_AVI", a resource the
// main program carries (tests point it at a file of their own).
QString& VideoPlaceholder();
