/*
 * Makes thumbnails from picture files or streams and supplies the type name, icon and size text of
 * a file. MakeThumbnailPicture loads the picture, fits it with FitIntoSquare and falls back on a
 * file-type icon when a stream cannot be read or scaling fails. Icon names sit in one process-wide
 * list behind a mutex: GetShellFileInfo hands out an index and ShellIconName turns it back into
 * the name.
 */
#include "ThumbPictures.h"

#include <QBuffer>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIODevice>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QMutex>
#include <QStringList>
#include <cmath>

#include "LmError.h"
#include "PictureFiles.h"

// Returns a reference to the static path, so assigning to it changes the placeholder for later
// calls.
QString& VideoPlaceholder() {
  static QString path = QStringLiteral(":/ICONA_AVI");
  return path;
}

namespace {

// The icon names handed out by GetShellFileInfo, by index.
QStringList& iconNames() {
  // Names are only ever added, so an index once handed out keeps its meaning while the process
  // runs.
  static QStringList names;
  return names;
}
QMutex& iconMutex() {
  static QMutex m;
  return m;
}

// 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double v) { return int(std::nearbyint(v)); }  // the default rounding mode: ties to even

}  // namespace

// JPEG is tried first whatever the extension, then Qt works out the format. If both fail it throws
// and bitmap keeps its old content.
void LoadFileToBitmap32(QImage& bitmap, const QString& fileName) {
  QImage jpeg;
  if (jpeg.load(fileName, "JPEG")) {
    bitmap = jpeg.convertToFormat(QImage::Format_ARGB32);
    return;
  }
  QImage any;
  if (!any.load(fileName)) throw lm::Error(QStringLiteral("Impossibile leggere l'immagine %1").arg(fileName));
  bitmap = any.convertToFormat(QImage::Format_ARGB32);
}

void GetShellFileInfo(const QString& fileName, TShFileInfo& info) {
  // MatchExtension looks at the name alone, so the file need not exist or be readable.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  info.szTypeName = mime.comment();
  QString icon = mime.iconName();
  if (icon.isEmpty()) icon = mime.genericIconName();
  // One lock spans search and insertion, so two threads cannot add the same name twice.
  QMutexLocker lock(&iconMutex());
  int i = int(iconNames().indexOf(icon));
  if (i < 0) {
    iconNames() << icon;
    i = int(iconNames().size()) - 1;
  }
  info.iIcon = i;
}

QString ShellIconName(int index) {
  QMutexLocker lock(&iconMutex());
  return index >= 0 && index < iconNames().size() ? iconNames()[index] : QString();
}

// The unit follows the number of digits: 512 gives "0,5 KB", 1234567 gives "1,2 MB" and 1500000000
// gives "1,5 GB". Since 999999 has six digits it reads "1000,0 KB". Zero gives an empty text.
void FormatByteSize(qint32 size, QString& text) {
  if (size == 0) {
    text.clear();
    return;
  }
  // Widened before std::abs, because the lowest qint32 has no positive counterpart in 32 bits.
  const int digits = int(QString::number(std::abs(qint64(size))).size());
  double q;
  QString unit;
  if (digits >= 10) {
    q = size / 1e9;
    unit = QStringLiteral("GB");
  } else if (digits < 7) {
    q = size / 1000.0;
    unit = QStringLiteral("KB");
  } else {
    q = size / 1e6;
    unit = QStringLiteral("MB");
  }
  QString number = QString::number(q, 'f', 1);
  if (const qsizetype dot = number.indexOf(QLatin1Char('.')); dot >= 0) number[dot] = QLatin1Char(',');
  text = number + QLatin1Char(' ') + unit;
}

void DrawShellFileIcon(const QString& fileName, QImage& bitmap) {
  TShFileInfo info;
  GetShellFileInfo(fileName, info);
  QIcon icon = QIcon::fromTheme(ShellIconName(info.iIcon));
  if (icon.isNull()) icon = QFileIconProvider().icon(QFileInfo(fileName));
  const QImage small = icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
  if (small.isNull()) throw lm::Error(QStringLiteral("Nessuna icona per il tipo di %1").arg(fileName));
  QImage out = small.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    // Opaque pixels of colour (1, 0, 0) become fully transparent.
    for (int x = 0; x < out.width(); ++x)
      if (line[x] == qRgba(1, 0, 0, 255)) line[x] = 0;
  }
  bitmap = out;
}

// Shrinks only, keeping the proportions. 4000x3000 with edge 200 gives 200x150; 3000x4000 first
// becomes 200x267, still too high, and ends as 150x200. Both steps divide the original sizes, so
// rounding does not add up, and a very thin picture keeps at least 1 pixel.
QSize FitIntoSquare(const QSize& picture, int edge) {
  const int w = picture.width(), h = picture.height();
  QSize r(w, h);
  if (edge < r.width()) {
    r.setWidth(edge);
    r.setHeight(std::max(1, roundHalfEven(h / (double(w) / edge))));
  }
  if (edge < r.height()) {
    r.setHeight(edge);
    r.setWidth(std::max(1, roundHalfEven(w / (double(h) / edge))));
  }
  return r;
}

// loaded tells whether target holds the picture. A failed stream puts an icon in target, a failed
// file load leaves target alone, and pictureSize is written only when fitting.
void MakeThumbnailPicture(QImage& target, const QString& fileName, bool& loaded, quint16& resX, quint16& resY,
                          QIODevice* stream, int edge, bool fit, QSize& pictureSize) {
  // 1.
  loaded = false;
  QImage work;
  QSize fullSize;  // the picture's own size when it was decoded smaller
  try {
    if (stream) {
      // 2.
      stream->seek(0);
      const QByteArray bytes = stream->readAll();
      // A picture larger than the thumbnail is decoded at the thumbnail's size
      // (libjpeg scales while decoding), never whole.
      QBuffer buffer;
      buffer.setData(bytes);
      buffer.open(QIODevice::ReadOnly);
      QImageReader reader(&buffer);
      const QSize full = reader.size();
      if (fit && full.isValid() && (full.width() > edge || full.height() > edge)) {
        reader.setScaledSize(FitIntoSquare(full, edge));
        work = reader.read();
        if (!work.isNull()) fullSize = full;
      }
      // Covers small pictures, calls without fitting and a scaled read that failed.
      if (work.isNull()) work = imaging::LoadJpegStreamToImage(bytes);
      loaded = !work.isNull();
    } else {
      // 3.
      if (!QFileInfo::exists(fileName)) return;
      const QString ext = QFileInfo(fileName).suffix().toLower();
      if (ext == QLatin1String("jpg")) {
        try {
          LoadFileToBitmap32(work, fileName);
        } catch (const lm::Error&) {
          if (!work.load(fileName, "JPEG")) throw lm::Error(QStringLiteral("Impossibile leggere l'immagine %1").arg(fileName));
        }
      } else if (imaging::IsVideoFile(fileName)) {
        if (!work.load(VideoPlaceholder(), "JPEG"))
          throw lm::Error(QStringLiteral("Immagine dei filmati non disponibile"));
        // The placeholder is passed on at its own size, so pictureSize is not written for videos.
        fit = false;
      } else {
        if (!work.load(fileName)) throw lm::Error(QStringLiteral("Impossibile leggere l'immagine %1").arg(fileName));
      }
      loaded = true;
    }
  } catch (const std::exception&) {
    // 4.
    loaded = false;
    // DrawShellFileIcon throws when it finds no icon, and that exception leaves this function.
    if (stream) DrawShellFileIcon(fileName, target);
    return;
  }
  if (!loaded) return;
  // 5.
  if (resX == 0) resX = 96;
  else if (resX == 1) resX = 72;
  // As with resX, 0 becomes 96 and 1 becomes 72, while other values are kept.
  if (resY == 0) resY = 96;
  else if (resY == 1) resY = 72;
  work = work.convertToFormat(QImage::Format_ARGB32);
  if (fit) {
    pictureSize = fullSize.isValid() ? fullSize : work.size();
    const QSize fitted = FitIntoSquare(pictureSize, edge);
    // True for small pictures and usually for those already decoded at the reduced size, which are
    // then not scaled twice.
    if (fitted == work.size()) {
      target = work;
      return;
    }
    const QImage scaled = work.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
      DrawShellFileIcon(fileName, target);
      loaded = false;
      pictureSize = QSize(0, 0);
      return;
    }
    target = scaled;
  } else {
    target = work;
  }
}
