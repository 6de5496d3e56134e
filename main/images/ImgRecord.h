#pragma once
// The image record dialog ("Dati Immagine") as the image store drives it. The
// dialog itself is a window (main/images/forms, TImgRecordDlg); the store, which
// has no widgets, asks the registered factory for one. Without a registered
// dialog the store refuses what needs it ("Dati Immagine: servizio non ancora
// disponibile") instead of storing without asking.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

#include "images/ImageStoreLink.h"

class QObject;
class TDMClt;
namespace ds {
class DataSet;
}

class IImgRecordDlg {
public:
  virtual ~IImgRecordDlg() = default;
  // Set by the creator before Execute.
  QString fileOrig;   // source of a new picture, or the stored path being moved
  QString fileAlias;  // proposed stored name, alias form
  bool isFtp = false;
  bool IsModifiedImg = false;  // the picture was moved (set by the dialog)
  bool videoSource = false;    // a video: no database choice, no slider
  // The preview; `thumbnail` when it shows the file's embedded EXIF thumbnail.
  virtual void SetPreview(const QImage& picture, bool thumbnail) = 0;
  // The patient's folders offered ("Cartella"), caption and number.
  virtual void SetFolders(const TImgFolderEntries& folders) = 0;
  // Modal. OK posts the row (true); anything else cancels it (false).
  virtual bool Execute() = 0;
  // The choices, read after OK.
  virtual int Scale() const = 0;    // slider percentage, 100 = unchanged
  virtual int Signing() const = 0;  // 0..3
  virtual bool LinkChosen() const = 0;      // "Conserva il file originale dell'immagine"
  virtual bool DatabaseChosen() const = 0;  // "... internamento al database"
  virtual bool FtpChosen() const = 0;       // "Memorizza l'immagine su ftp"
  virtual bool FileChosen() const = 0;      // "Memorizza l'immagine come file esterno"
};

// Makes a record dialog on `owner` bound to the current row of `images`.
using TImgRecordDlgFactory =
    std::function<std::unique_ptr<IImgRecordDlg>(QObject* owner, TDMClt& dm, ds::DataSet& images)>;
void SetImgRecordDlgFactory(TImgRecordDlgFactory factory);
const TImgRecordDlgFactory& ImgRecordDlgFactory();
