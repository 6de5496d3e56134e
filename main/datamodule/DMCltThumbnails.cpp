// Thumbnails of the patient's images: the record of each thumbnail, filling a
// strip from an images dataset, loading one thumbnail (FTP pictures through
// their "_thb.jpg"), the fingerprint check and the state icons.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>

#include "Alias.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DMCltFields.h"
#include "Folders.h"
#include "Ftp.h"
#include "LogFile.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "documents/StoredNames.h"

namespace {

// A column the dataset lacks reads like a null one, as an empty string, so the loaders below
// accept datasets with different sets of columns. A number taken from such a text with toInt() is
// 0.
QString text(ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  return f && !f->isNull() ? f->asString().trimmed() : QString();
}
QByteArray bytes(ds::DataSet& d, const char* column) {
  ds::Field* f = d.findField(QString::fromLatin1(column));
  return f && !f->isNull() ? f->asBytes() : QByteArray();
}

QString shortDate(const QDateTime& d) {
  // As an Italian practice writes a date, whatever the computer's own settings.
  return d.isValid() && d.date().isValid() ? d.date().toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// A picture read for a thumbnail: scaled to it; an unreadable one stays empty.
QImage thumbPicture(QImage picture, const QSize& size) {
  // Without a usable size the picture comes back unscaled. Otherwise it is fitted inside the size
  // with its proportions kept: 3000x4000 in a 160x120 thumbnail becomes 90x120.
  if (picture.isNull() || !size.isValid() || size.isEmpty()) return picture;
  return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A picture file read for a thumbnail: a JPEG decoded at a reduced scale that
// still covers the thumbnail (a camera picture decoded whole takes ten times as
// long), then scaled to it.
QImage thumbPicture(const QString& file, const QSize& size) {
  if (!size.isValid() || size.isEmpty()) return QImage(file);
  // The longer side of the thumbnail is asked for, so that either orientation is covered: 160 for
  // a 160x120 one. The overload above then does the exact fit and passes a null image on
  // unchanged.
  return thumbPicture(imaging::LoadJpegScaled(file, std::max(size.width(), size.height())), size);
}

void appendLine(QString& hint, const QString& line) { hint += (hint.isEmpty() ? QString() : QStringLiteral("\r")) + line; }

// The state icons (pictures of our own): 10 measures, 11 valid fingerprint, 12
// signed, 13 changed file, 14 on the FTP store, 16 annotations.
std::vector<QImage> stateIcons() {
  // Seventeen slots, so that a state number is itself the index, up to 16. The slots not filled
  // below hold null images, which the drawing code skips.
  std::vector<QImage> list(17);
  auto icon = [](const QColor& colour, const QString& letter) {
    QImage img(14, 14, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(140));
    // One pixel smaller than the image, because the outline adds its own width and would be cut
    // off at the right and bottom.
    p.drawEllipse(0, 0, 13, 13);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, letter);
    return img;
  };
  list[10] = icon(QColor(90, 90, 200), QStringLiteral("M"));
  list[11] = icon(QColor(40, 160, 60), QStringLiteral("I"));
  list[12] = icon(QColor(20, 120, 40), QStringLiteral("F"));
  list[13] = icon(QColor(200, 40, 40), QStringLiteral("!"));
  list[14] = icon(QColor(120, 120, 120), QStringLiteral("?"));
  list[16] = icon(QColor(220, 150, 20), QStringLiteral("A"));
  return list;
}

// The row's picture: its file (real path, or the FTP form) or the bytes it holds.
void fileOrStream(TAlias& alias, TAddListInfo& info, ds::DataSet& images) {
  // EXTFILE wins: when it names a file, GRAPHICS is not read at all. With neither, FPath and
  // FStream both stay empty and the thumbnail has a record but no picture.
  const QString ext = text(images, "EXTFILE");
  if (!ext.isEmpty()) {
    info.FPath = alias.AliasToPath(ext);
    // Only a real path is made native. A store path keeps its form, because LoadThumbnail and
    // VerificaImpronta test it again with IsStorePath.
    if (!stored::IsStorePath(info.FPath)) info.FPath = settings::nativePath(info.FPath);
    info.FSize = 0;
  } else if (const QByteArray g = bytes(images, "GRAPHICS"); !g.isEmpty()) {
    info.FStream = g;
    info.FSize = g.size();
  }
}

// A new thumbnail for the record: a picture held in the row at once; a file's
// picture is read by LoadThumbnail (once).
int appendRecord(IThumbStrip& view, std::shared_ptr<TAddListInfo> info) {
  QImage picture;
  // Only a picture held in the row is decoded here. For a file the strip first receives a null
  // image, which LoadThumbnail replaces through SetThumbPicture.
  if (info->FPath.isEmpty() && !info->FStream.isEmpty()) picture = thumbPicture(QImage::fromData(info->FStream), view.ThumbSize());
  return view.AppendThumb(picture, std::move(info));
}

}  // namespace

void FreeThumbInfo(int index, IThumbStrip& view) {
  // The record is taken out of the strip before its cache files are deleted. An index without a
  // record ends the call with nothing removed.
  std::shared_ptr<TAddListInfo> info = view.TakeThumbInfo(index);
  if (!info) return;
  info->FStream.clear();
  // A cache copy whose upload is not confirmed may be the only one: it stays.
  if (!info->FPathCache.isEmpty() && !TFtpPutThread::Unconfirmed(info->FPathCache)) QFile::remove(info->FPathCache);
  if (!info->FPathCacheThumb.isEmpty()) QFile::remove(info->FPathCacheThumb);
}

bool LoadImageAnnotations(const TAddListInfo& info, IVectorView& view, ds::DataSet& images) {
  // FIndexAnnot is set to 16 only when the row had annotation data, so -1 spares opening and
  // searching the dataset.
  if (info.FIndexAnnot == -1) return false;
  const bool wasOpen = images.active();
  bool loaded = false;
  try {
    if (!wasOpen) images.open();
    // On a dataset that was already open this moves the current row, and the position is not
    // restored. Only the open or closed state is put back at the end.
    if (images.locate(QStringLiteral("AUTOID"), info.ID)) {
      const QByteArray a = bytes(images, "ANNOTATION");
      if (!a.isEmpty()) {
        view.LoadAnnotations(a);
        loaded = true;
      }
    }
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Annotazioni dell'immagine %1 non lette: %2").arg(info.ID).arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
  if (!wasOpen && images.active()) images.close();
  return loaded;
}

void TDMClt::AggiungiThumb2(IThumbStrip& view, ds::DataSet& images) {
  // The icons are made on first use and kept in the module; the drawing method does the same
  // check, so either may run first.
  if (ImageListImmagini.empty()) ImageListImmagini = stateIcons();
  // 1, 2.
  auto info = std::make_shared<TAddListInfo>();
  info->FCurImgFile = 1;
  try {
    // A failure to read the fingerprint must not lose the thumbnail: Hash stays empty, and
    // LoadThumbnail then skips the check and sets the mark to -1.
    info->Hash = text(images, "HASH");
  } catch (...) {
  }
  info->signed_ = text(images, "SIGNED");
  info->FTAG = text(images, "TAG");
  info->ID = text(images, "AUTOID").toInt();
  if (ds::Field* f = images.findField(QStringLiteral("DATA")); f && !f->isNull()) info->FDate = f->asDate().startOfDay();
  info->DPI = text(images, "DPI").toInt();
  info->FComment = text(images, "COMMENTO");
  info->Zona = text(images, "ZONA");
  info->isCloud = !text(images, "ID_WEB").isEmpty();
  // 3.
  bool ok = true;
  try {
    fileOrStream(*Alias, *info, images);
    // These two values are icon indexes as well as flags. The drawing method passes them straight
    // to the icon list and treats -1 as no icon.
    if (!bytes(images, "MISURE").isEmpty()) info->FIndexImage = 10;
    if (!bytes(images, "ANNOTATION").isEmpty()) info->FIndexAnnot = 16;
  } catch (const std::exception& e) {
    ui::showMessage(QString::fromUtf8(e.what()));
    ok = false;
  }
  // 4, 5.
  const int index = appendRecord(view, info);
  // 6.
  if (ok) LoadThumbnail(index, view, true);
}

// The shorter form of AggiungiThumb2: the hint is the caller's text, and fingerprint, measures and
// annotations are not read. Loading without details leaves that hint alone unless a store picture
// can't be fetched.
void TDMClt::AggiungiThumb2i(IThumbStrip& view, ds::DataSet& images, const QString& extra) {
  auto info = std::make_shared<TAddListInfo>();
  info->FCurImgFile = CurIdFile();
  info->ID = text(images, "AUTOID").toInt();
  if (ds::Field* f = images.findField(QStringLiteral("DATA")); f && !f->isNull()) info->FDate = f->asDate().startOfDay();
  info->FComment = text(images, "COMMENTO");
  info->Zona = text(images, "ZONA");
  info->FTAG = text(images, "TAG");
  // The signed flag is read only together with ID_WEB, so a dataset without that column leaves
  // both values at their defaults.
  if (images.findField(QStringLiteral("ID_WEB"))) {
    info->isCloud = !text(images, "ID_WEB").isEmpty();
    info->signed_ = text(images, "SIGNED");
  }
  info->FHint = extra;
  bool ok = true;
  try {
    fileOrStream(*Alias, *info, images);
  } catch (const std::exception& e) {
    ui::showMessage(QString::fromUtf8(e.what()));
    ok = false;
  }
  const int index = appendRecord(view, info);
  if (ok) LoadThumbnail(index, view, false);
}

int TDMClt::FillThumbView2(IThumbStrip& view, ds::DataSet& images, int limitCode, const QStringList* zones) {
  // 1.
  StopFtpThumbLoading();
  if (!images.active()) return 0;
  // 2.
  view.LockUpdate();
  // Zero lets LoadThumbnail try the FTP connection once during this filling. It is cleared again
  // on both ways out, so the next filling gets its own attempt.
  IdFTP1.Tag = 0;
  const int cap = stored::ThumbCap(limitCode);
  int count = 0;
  try {
    for (images.first(); !images.eof(); images.next()) {
      // 3.
      if (zones && !stored::ZoneMatches(text(images, "ZONA"), *zones)) continue;
      // 4.
      if (cap >= 0 && count >= cap) {
        ++count;
        continue;
      }
      try {
        // Counted only after it succeeds: a row that throws is reported, takes no place under the
        // cap, and the filling goes on.
        AggiungiThumb2(view, images);
        ++count;
      } catch (const std::exception& e) {
        ui::showMessage(QString::fromUtf8(e.what()));
      }
    }
  } catch (...) {
    // Same closing steps as the normal end, run before rethrowing, since otherwise the strip would
    // stay locked and the FTP connection open.
    view.UnlockUpdate();
    if (view.ThumbCount() > 0) view.SelectThumb(0);
    view.Repaint();
    if (FFtpStore && FFtpStore->connected()) DisconnettiServerFtp();
    IdFTP1.Tag = 0;
    throw;
  }
  // 5.
  view.UnlockUpdate();
  if (view.ThumbCount() > 0) view.SelectThumb(0);
  view.Repaint();
  if (FFtpStore && FFtpStore->connected()) DisconnettiServerFtp();
  IdFTP1.Tag = 0;
  return count;
}

void TDMClt::LoadThumbnail(int index, IThumbStrip& view, bool details) {
  TAddListInfo* info = view.ThumbInfo(index);
  if (!info) return;
  const QString date = shortDate(info->FDate);
  const QString missingB = info->Zona + QStringLiteral(" - ") + date;
  if (stored::IsStorePath(info->FPath)) {
    // 1. one connection attempt per filling
    net::FtpClient& ftp = FtpStoreClient();
    // With an unreachable server, a strip of 50 store pictures shows one error and waits for one
    // attempt; the other 49 go directly to the test below.
    if (IdFTP1.Tag == 0) {
      IdFTP1.Tag = 1;
      try {
        ConnettiServerFtp(&ftp, IBFile);
      } catch (const std::exception& e) {
        ui::error(QString::fromUtf8(e.what()));
      }
      IdFTP1.Tag = 1;  // a failed attempt disconnects (clearing it): still tried
    }
    if (!ftp.connected()) {
      view.SetThumbTexts(index, missingB, info->FComment);
      info->FHint = QStringLiteral("Server ftp non connesso ") + info->FPath;
      return;
    }
    // 2.
    try {
      const QString thumb = stored::ThumbRemotePath(info->FPath);
      info->FPathCacheThumb = stored::CachePath(FtpCacheFolder(), thumb);
      // The small "_thb.jpg" first; the full picture only when the server has none.
      if (QFileInfo::exists(info->FPathCacheThumb) || ftp.getResumedIfThere(thumb, info->FPathCacheThumb)) {
        view.SetThumbPicture(index, thumbPicture(info->FPathCacheThumb, view.ThumbSize()));
      } else {
        const QString remote = stored::RemotePath(info->FPath);
        info->FPathCache = stored::CachePath(FtpCacheFolder(), remote);
        if (!QFileInfo::exists(info->FPathCache) && !ftp.getResumedIfThere(remote, info->FPathCache)) {
          view.SetThumbTexts(index, missingB, info->FComment);
          info->FHint = QStringLiteral("File non trovato ") + info->FPath;
          return;
        }
        view.SetThumbPicture(index, thumbPicture(info->FPathCache, view.ThumbSize()));
      }
    } catch (const std::exception& e) {
      // Only logged: the method carries on, so the thumbnail still gets its texts and hint
      // although it has no new picture.
      WriteLogLine(QStringLiteral("Miniatura %1: %2").arg(info->FPath, QString::fromUtf8(e.what())),
                   QStringLiteral("messaggi"));
    }
  } else if (!info->FPath.isEmpty()) {
    // 3.
    if (!QFileInfo::exists(info->FPath)) {
      if (details) {
        view.SetThumbTexts(index, missingB, info->FComment);
        info->FHint = QStringLiteral("File non trovato ") + info->FPath;
      }
      return;
    }
    view.SetThumbPicture(index, thumbPicture(info->FPath, view.ThumbSize()));
  }
  // The short form ends here: the hint set by AggiungiThumb2i stays as it is and no fingerprint is
  // computed.
  if (!details) {
    // 5.
    view.SetThumbTexts(index, date, info->FComment);
    return;
  }
  // 4.
  QString bottom;
  // Zone GL is left out of the caption: zone 18 gives "18 - 05/03/2024", GL gives just
  // "05/03/2024".
  if (!info->Zona.isEmpty() && info->Zona != QLatin1String("GL")) bottom = info->Zona + QStringLiteral(" - ");
  bottom += date;
  view.SetThumbTexts(index, bottom, info->FComment);
  QString hint = info->FComment;
  if (!info->FTAG.isEmpty()) appendLine(hint, QStringLiteral("TAG: ") + info->FTAG);
  if (info->isCloud) appendLine(hint, QStringLiteral(" Su Cloud"));
  if (!info->FPath.isEmpty())
    hint += QStringLiteral("\r") + info->FPath;
  else if (!info->FStream.isEmpty())
    hint += QStringLiteral("\r") + QStringLiteral("Immagine interna al database");
  hint += QStringLiteral("\r") + bottom;
  // The hint must be complete before VerificaImpronta runs, because that method appends its
  // verdict as a last line.
  info->FHint = hint;
  if (!info->Hash.isEmpty())
    VerificaImpronta(index, view);
  else
    info->FIndexImageSigned = -1;
}

void TDMClt::VerificaImpronta(int index, IThumbStrip& view) {
  TAddListInfo* info = view.ThumbInfo(index);
  // GetHashFileSHA256 may be unset; the mark and hint are then left untouched and no verdict is
  // shown.
  if (!info || info->Hash.isEmpty() || !GetHashFileSHA256) return;
  int state = 13;
  if (stored::IsStorePath(info->FPath)) {
    state = 14;  // not downloaded for the check
  } else if (!info->FPath.isEmpty()) {
    const QString digest = GetHashFileSHA256(info->FPath);
    // Letter case is ignored, since the same hexadecimal digest can be written either way. A
    // matching file gets 12 when signed_ is "1", otherwise 11.
    if (digest.compare(info->Hash, Qt::CaseInsensitive) != 0)
      state = 13;
    else
      state = info->signed_ == QLatin1String("1") ? 12 : 11;
  }
  info->FIndexImageSigned = state;
  info->FHint += QStringLiteral("\r") + FingerprintVerdict(state);
}

QString FingerprintVerdict(int mark) {
  // The marks are the icon indexes set by VerificaImpronta; any other value, such as -1, gives an
  // empty text.
  switch (mark) {
    case 11: return QStringLiteral("File con Impronta valida");
    case 12: return QStringLiteral("File con Firma digitale (Impronta è valida)");
    case 13: return QStringLiteral("Attenzione: Il file risulta modificato, l'impronta non corrisponde all'originale)");
    case 14: return QStringLiteral("Attenzione: Il file è su ftp: per verificare l'impronta andare cliccarci sopra)");
    default: return QString();
  }
}

void TDMClt::ImageEnMViewImageDraw2(IThumbStrip& view, int index, int left, int top, QPainter& canvas) {
  TAddListInfo* info = view.ThumbInfo(index);
  if (!info) return;
  if (ImageListImmagini.empty()) ImageListImmagini = stateIcons();
  const QSize size = view.ThumbSize();
  const int bottom = top + size.height();
  const int iconTop = bottom - 17;
  int x = left - 1;
  auto icon = [&](int i, int at) {
    // Range and null checks let a mark without an icon draw nothing instead of reading outside the
    // list.
    if (i >= 0 && i < int(ImageListImmagini.size()) && !ImageListImmagini[size_t(i)].isNull())
      canvas.drawImage(QPoint(at, iconTop), ImageListImmagini[size_t(i)]);
  };
  // 1.
  if (info->isCloud) {
    canvas.fillRect(QRect(x, bottom - 10, 8, 10), QColor(66, 179, 229));
    // Moves on by 4 although the bar is 8 wide, so the next icon overlaps half of it. With left at
    // 100, the bar starts at 99, the annotation icon at 103 and the measures icon at 117.
    x += 4;
  }
  // 2.
  if (info->FIndexAnnot != -1) {
    icon(info->FIndexAnnot, x);
    x += 14;
  }
  // 3.
  if (info->FIndexImage != -1) icon(info->FIndexImage, x);
  // 4.
  if (info->FIndexImageSigned != -1) icon(info->FIndexImageSigned, left + size.width() - 20);
}
