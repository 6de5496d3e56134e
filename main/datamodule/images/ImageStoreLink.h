#pragma once
// The calls the data module makes into the image store (main/images), reached
// without its header. The store registers itself with SetImageStore() when the
// program starts (RegisterImageStore); in a program without it ImageStore() is null
// and the data module's image requests are refused and logged ("archivio immagini non
// registrato").
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

class QObject;
namespace ds {
class DataSet;
}

// A folder of the patient as the archive window's folder combo offers it:
// caption and NUMERO_CARTELLA.
using TImgFolderEntries = std::vector<std::pair<QString, int>>;

// What one store is asked to do (StoreImageInArchive's arguments).
struct TStoreImageRequest {
  const QByteArray* MStream = nullptr;  // the picture's bytes, or none
  QString fileOrig;                     // the source file, or empty
  bool csubito = false;                 // store silently, without the record dialog
  bool origPath = false;                // link the source file where it lies
  QString zona;                         // ZONA of the new row when not empty
  QObject* owner = nullptr;             // the dialog's owner, told when no frame
  const TImgFolderEntries* cartelle = nullptr;  // the archive's folders (last: all), or none
};

class IImageStore {
public:
  virtual ~IImageStore() = default;
  // Appends a row to `images`, writes the picture as the settings say and
  // commits. True when a row was stored; false with `why` set when it was not
  // (nothing is left behind: no row without picture, sources kept). Throws
  // lm::Error for a request that has neither stream nor file.
  virtual bool StoreImageInArchive(const TStoreImageRequest& request, ds::DataSet& images, QString& storedFile,
                                   QString& why) = 0;
  // The image record dialog on row autoId of images (current); true on OK.
  virtual bool EditImageRecord(int autoId, ds::DataSet& images, QObject* owner, const TImgFolderEntries* cartelle) = 0;
  // The patient signs the stored picture of row autoId (current row of images).
  virtual void SignPatientImage(int autoId, ds::DataSet& images, QObject* owner) = 0;
  // "Recupera da cartella paziente" / "... utente".
  virtual void ImportImagesFromFolder(ds::DataSet& images, bool fromUserFolder) = 0;
};

// The registered store, or null.
IImageStore* ImageStore();
// Registers (or with nullptr unregisters) the store; the object stays the caller's.
void SetImageStore(IImageStore* store);
// One store through `store` into `images` (opened when closed): true when a row was
// stored; a failure with a reason is logged and shown ("Immagine non memorizzata").
// The answer a document window wrote into a buffer of the data module (2125): a
// zero-terminated UTF-16 text, read within the buffer's size.
QString ReadWindowAnswer(const QByteArray& buffer);
bool StoreImageReported(IImageStore& store, const TStoreImageRequest& request, ds::DataSet& images);
