/*
 * Loads the picture of one image row into a control supplied by the caller. The row's link is
 * turned into a local path, the file is decoded, and the control is touched only after every step
 * has succeeded.
 */
#include "PictureControl.h"

#include <QFileInfo>
#include <QImageReader>

#include "Alias.h"
#include "ImagesContext.h"
#include "DMCltFields.h"
#include "LogFile.h"
#include "Folders.h"
#include "SqlDataSet.h"
#include "documents/StoredNames.h"

namespace images {

bool CaricaImmagineInControllo(TImagesContext& dm, int autoId, IPictureControl& control) {
  ds::SqlDataSet* d = dm.Images();
  if (!d || !d->active() || d->isEmpty()) return false;
  // locate() runs only when another row is current; it moves the shared images dataset, which
  // stays on the found row afterwards.
  if (FieldInt(d, "AUTOID") != autoId && !d->locate(QStringLiteral("AUTOID"), autoId)) return false;
  const QString link = FieldText(d, "EXTFILE");
  if (link.isEmpty()) return false;
  QString path;
  try {
    path = stored::IsStorePath(link) ? dm.LocalFile(link)
                                     : settings::nativePath(dm.Alias()->AliasToPath(link));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Immagine %1 non caricata: %2").arg(link, QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
    return false;
  }
  if (path.isEmpty() || !QFileInfo::exists(path)) return false;
  QImageReader reader(path);
  // Applies the orientation stored in the file's metadata, so a rotated photo arrives upright.
  reader.setAutoTransform(true);
  const QImage picture = reader.read();
  if (picture.isNull()) return false;  // the hint stays: the caller tells the user
  control.SetPicture(picture);
  control.SetHint(QFileInfo(path).absoluteFilePath());
  return true;
}

}  // namespace images
