#pragma once
// The image and document store of a patient: every picture, video or file that
// enters the archive goes through TImageStore::StoreImageInArchive, which appends
// an IMMAGINI row, puts the bytes where the settings say (database blob, file in
// the image folder, FTP store with a local cache copy, or a link to the source),
// shrinks, signs or digests, uploads, commits and tells the windows. Companions:
// EditImageRecord, SignPatientImage and the folder import.
//
// Nothing is left half done: a step that fails after the row was appended
// removes the row (nothing committed) and the files the store wrote, keeps the
// sources, and answers false with the reason.
#include <QDate>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

#include "images/ImageStoreLink.h"

class QObject;
class TDMClt;
namespace ds {
class DataSet;
}

// The calls into the digital signature library. Until it is part of the system
// each answers as with the library missing: nothing signed, no digest.
struct TImageSigning {
  std::function<bool(const QString& file)> dofirmafileSolo;                       // signature + ".p7s"
  std::function<bool(const QString& file, const QString& kind)> dofirmafile;      // signed and archived
  std::function<std::optional<QString>(const QString& file)> FileHashSha256;      // none: no library
};
TImageSigning SignatureLibraryMissing();

// The signature device's drawing of the patient's signature on a picture; false
// when there is no device or the signing was cancelled.
using TFirmaImmagine = std::function<bool(QObject* owner, QImage& picture)>;

class TImageStore final : public IImageStore {
public:
  // On that data module; none: the program's (DMClt) at each call.
  explicit TImageStore(TDMClt* dm);

  TImageSigning Signing = SignatureLibraryMissing();
  TFirmaImmagine FirmaImmagine;  // none: "Dispositivo di firma non trovato"
  // The folder picker (start folder, title) of the import; empty when cancelled.
  std::function<QString(const QString& start, const QString& title)> ChooseFolder;
  // Set after each store: what the user should know although the picture was
  // stored (for example that nothing was signed).
  QString LastNotice;

  bool StoreImageInArchive(const TStoreImageRequest& request, ds::DataSet& images, QString& storedFile,
                           QString& why) override;
  // Edits the current row of images in the record dialog (a move between
  // database and file included); true on OK.
  bool EditImageRecord(int autoId, ds::DataSet& images, QObject* owner, const TImgFolderEntries* cartelle) override;
  // The patient signs on the stored picture of row autoId (current row of images).
  void SignPatientImage(int autoId, ds::DataSet& images, QObject* owner) override;
  // The two "Recupera" actions: from a folder the user picks (copies) or from the
  // patient's own image folder (links).
  void ImportImagesFromFolder(ds::DataSet& images, bool fromUserFolder) override;
  // Stores every picture file of one folder; returns how many were stored. With
  // copy the stored sources are offered for deletion afterwards.
  int ImportFolderImages(const QString& folder, ds::DataSet& images, bool copy);

private:
  TDMClt* m_dm;
  TDMClt& dm() const;
};

// Year, month and day of an EXIF date text ("YYYY:MM:DD hh:mm:ss"); false when
// they are not numbers or not a valid date.
bool ParseExifDate(const QByteArray& text, QDate& date);

// Registers the program's store with the data module (once per program).
TImageStore& RegisterImageStore();
TImageStore* RegisteredImageStore();
