/*
 * Takes a picture or video from a file or a byte stream, adds a row for it to the images dataset
 * and puts its bytes in that row, in a local file or in the FTP store, or links the source where
 * it lies. Storing runs in a fixed order: check the source, append the row, settle the name, write
 * the bytes, shrink, sign, upload, commit. Each step works on the result of the one before, and
 * until the commit a guard can undo both the row and the written file. Editing a row can move a
 * picture between blob and file, and the patient's signature rewrites the stored file. Folder
 * import feeds its files one by one through the same storing path.
 */
#include "ImageStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <cmath>

#include "Alias.h"
#include "CloudLink.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "DMCltUnit.h"
#include "DMMain.h"
#include "DocumentWindows.h"
#include "Exif.h"
#include "FbDatabase.h"
#include "Ftp.h"
#include "ImgRecord.h"
#include "LmError.h"
#include "LogFile.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "Folders.h"
#include "IniFile.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "documents/StoredNames.h"
#include "patient/PatientSession.h"

namespace {

// MsgImgArchivio goes out after a store with wParam 0 and the address of the file name, and after
// an edit with wParam 1 and lParam 1 if the bytes moved. MsgImgRichiesta follows a patient's
// signature.
constexpr unsigned MsgImgArchivio = 2124;
constexpr unsigned MsgImgRichiesta = 2125;

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

QString errorText(const std::exception& e) {
  if (auto* le = dynamic_cast<const lm::Error*>(&e)) return le->message();
  return QString::fromUtf8(e.what());
}

// A field the dataset lacks is passed over without an error, so a misspelt name here shows up only
// as a value that is never stored.
void setField(ds::DataSet& d, const char* name, const QVariant& v) {
  if (ds::Field* f = d.findField(QString::fromLatin1(name))) f->setValue(v);
}
QString text(ds::DataSet& d, const char* name) { return FieldText(&d, name); }

// editRow and postRow look at the state first, so a step can call them whether the row is being
// inserted, edited or already posted. An insert under way stays an insert.
void editRow(ds::DataSet& d) {
  if (d.state() == ds::State::Browse) d.edit();
}
void postRow(ds::DataSet& d) {
  if (d.state() == ds::State::Edit || d.state() == ds::State::Insert) d.post();
}

// A retaining commit makes the work permanent but keeps the transaction's context, so open
// datasets can go on reading. Without an SQL dataset or a running transaction nothing happens.
void commit(ds::DataSet& d) {
  if (auto* s = qobject_cast<ds::SqlDataSet*>(&d))
    if (db::Transaction* tr = s->transaction(); tr && tr->inTransaction()) tr->commitRetaining();
}

// The effective storage kind: the data file's, else the practice's.
QString saveTo(TDMClt& dm) {
  // A failed open is swallowed so that it does not stop the store. If the value read afterwards is
  // empty, the practice's setting decides.
  try {
    if (!dmshared::IBFile(dm)->active() && dmshared::IBFile(dm)->database() &&
        dmshared::IBFile(dm)->database()->connected())
      dmshared::IBFile(dm)->open();
  } catch (...) {
  }
  const QString own = FieldText(dmshared::IBFile(dm), "SAVETO");
  return own.isEmpty() ? FieldText(dmshared::IB_IMPIMG(dm), "SAVETO") : own;
}

// Replaces only what follows the last dot: "foto.jpg" with "png" gives "foto.png" (8 - 3 - 1 = 4
// characters kept), and "foto" gives "foto.png" too.
QString withSuffix(const QString& name, const QString& suffix) {
  const QFileInfo fi(name);
  const QString base = fi.suffix().isEmpty() ? name : name.left(name.size() - fi.suffix().size() - 1);
  return base + QLatin1Char('.') + suffix;
}

// The automatic name with the source's extension when the rules ask for it:
// an acquisition without JPEG conversion, or a picture linked in place.
QString nameForSource(const QString& automatic, const QString& source, bool origPath) {
  const QString ext = QFileInfo(source).suffix().toLower();
  if (ext.isEmpty()) return automatic;
  // During an acquisition AcqSaveToJpeg alone decides and origPath is ignored. Keeping the
  // extension matters later: when source and target extensions match, StoreImageInArchive copies
  // the bytes instead of encoding them again.
  const bool keep = AcqImportInCorso ? !AcqSaveToJpeg : origPath;
  return keep ? withSuffix(automatic, ext) : automatic;
}

// Reads what the picture's EXIF block says of its date (DateTime).
std::optional<QDate> exifDate(const QString& file) {
  // Only the first 256 KiB are read, because a JPEG carries its EXIF block near the start. An
  // unreadable file or a missing date gives no value, not an error.
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto fields = imaging::ReadExif(f.read(256 * 1024));
  if (!fields || !fields->dateTime.isValid()) return std::nullopt;
  return fields->dateTime.date();
}

// A limit of zero or less means no limit, and a picture within its limits stays at 100, so nothing
// is enlarged. A 4000x3000 picture with maxW 1600 and maxH 0 gives 1600 * 100 / 4000 = 40.
int limitScale(const QSize& size, int maxW, int maxH) {
  int scale = 100;
  if (maxW > 0 && size.width() > maxW) scale = int(std::lround(maxW * 100.0 / size.width()));
  if (maxH > 0 && size.height() > maxH) scale = int(std::lround(maxH * 100.0 / size.height()));
  return scale;
}

// Resamples the stored file to scale percent (triangle filter) and saves it over
// itself in the format of its extension; a JPEG keeps its EXIF fields, its size
// being the new one.
void shrinkFile(const QString& file, int scale) {
  QImageReader r(file);
  const QImage img = r.read();
  if (img.isNull()) throw lm::Error(QStringLiteral("immagine non leggibile"));
  // The height follows from the rounded width, not from the percentage, to keep the proportions.
  // 1001x667 at 50 percent gives w = 501 (from 500.5) and h = 667 * 501 / 1001 = 334. The floor of
  // 1 keeps a very thin picture from vanishing.
  const int w = std::max(1, int(std::lround(img.width() * scale / 100.0)));
  const int h = std::max(1, int(std::lround(double(img.height()) * w / img.width())));
  const QImage small = imaging::Resample(img, QSize(w, h), imaging::Resampler::Triangle);
  const QString ext = QFileInfo(file).suffix().toLower();
  // QSaveFile writes to a temporary file and replaces the target only at commit. The old file can
  // therefore still be read below for its EXIF fields, and it survives if any step throws.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) throw lm::Error(out.errorString());
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
    QFile in(file);
    std::optional<imaging::ExifFields> fields;
    if (in.open(QIODevice::ReadOnly)) fields = imaging::ReadExif(in.read(256 * 1024));
    imaging::ExifFields f = fields.value_or(imaging::ExifFields{});
    // Without a resolution in the EXIF fields, the decoded picture's own is converted from dots
    // per metre: 11811 * 0.0254 rounds to 300 dpi. Zero stands for unknown.
    if (f.dpi <= 0) f.dpi = img.dotsPerMeterX() > 0 ? std::lround(img.dotsPerMeterX() * 0.0254) : 0;
    const QByteArray jpeg = imaging::EncodeJpeg(small, f, 90);
    if (jpeg.isEmpty() || out.write(jpeg) != jpeg.size()) throw lm::Error(QStringLiteral("scrittura non riuscita"));
  } else if (!small.save(&out, ext.isEmpty() ? "JPG" : nullptr)) {
    throw lm::Error(QStringLiteral("scrittura non riuscita"));
  }
  if (!out.commit()) throw lm::Error(out.errorString());
}

// Tells the document windows (MsgImgArchivio / MsgImgRichiesta).
void tellWindows(unsigned msg, quint64 wParam, qint64 lParam) {
  SendToDocumentWindows(msg, wParam, lParam);
}

// The store's transaction for one operation: the images dataset posts without
// committing until the operation ends; a failure removes the new row.
class RowGuard {
public:
  // The dataset's two events are taken off for the guard's whole life, since one store posts the
  // row several times. The destructor puts them back together with the tag, which rollback
  // changes.
  explicit RowGuard(ds::DataSet& d) : m_d(d), m_afterPost(d.afterPost), m_afterDelete(d.afterDelete), m_tag(d.tag()) {
    m_d.afterPost = nullptr;
    m_d.afterDelete = nullptr;
  }
  ~RowGuard() {
    // Covers the ways out that call neither commitNow nor rollback, such as a plain return after
    // the user cancels or an exception thrown before the try block.
    if (!m_done) rollback();
    m_d.afterPost = m_afterPost;
    m_d.afterDelete = m_afterDelete;
    m_d.setTag(m_tag);
  }
  // Once the row is posted, cancel can no longer remove it, so rollback needs this number to find
  // and delete it.
  void appended(int autoId) {
    m_autoId = autoId;
    m_appended = true;
  }
  // Rollback deletes every file named here, so name only files that this store creates itself.
  void wrote(const QString& file) { m_files << file; }
  void commitNow() {
    commit(m_d);
    m_done = true;
  }
  void rollback() {
    // Set first, so the destructor does not start a second rollback. A row still in insert or edit
    // is cancelled, and one already posted is then located and deleted. The deletion is committed
    // too, and a failure there is logged without keeping the files below from being removed.
    m_done = true;
    try {
      if (m_d.state() == ds::State::Insert || m_d.state() == ds::State::Edit) m_d.cancel();
      if (m_appended && m_autoId > 0 && m_d.active() &&
          m_d.locate(QStringLiteral("AUTOID"), m_autoId) ) {
        m_d.setTag(-1000);  // no question: the row was never the user's
        m_d.remove();
      }
      commit(m_d);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Riga immagine %1 non rimossa: %2").arg(m_autoId).arg(errorText(e)));
    }
    for (const QString& f : m_files) QFile::remove(f);
  }

private:
  ds::DataSet& m_d;
  ds::DataSet::Event m_afterPost, m_afterDelete;
  int m_tag;
  int m_autoId = 0;
  bool m_appended = false, m_done = false;
  QStringList m_files;
};

// The generator advances outside transaction control, so the number of a row that is rolled back
// is not handed out again. A dataset without a database gives 0, which rollback takes as no row to
// look for.
int nextImageId(ds::DataSet& images) {
  auto* s = qobject_cast<ds::SqlDataSet*>(&images);
  if (!s || !s->database()) return 0;
  db::Query q(s->database(), s->transaction());
  q.setSQL(QStringLiteral("select gen_id(IMG_ID_GEN, 1) from RDB$DATABASE"));
  q.execute();
  return q.next() ? q.value(0).asInteger() : 0;
}

}  // namespace

// --- signing without the library

TImageSigning SignatureLibraryMissing() {
  // With these entries a store that asks for a signature or a digest still succeeds: false or no
  // value leaves HASH and SIGNED unset, and the user gets LastNotice instead.
  TImageSigning s;
  auto missing = [](const QString& file) {
    logLine(QStringLiteral("Firma digitale di %1: libreria di firma non disponibile").arg(file));
  };
  s.dofirmafileSolo = [missing](const QString& f) {
    missing(f);
    return false;
  };
  s.dofirmafile = [missing](const QString& f, const QString&) {
    missing(f);
    return false;
  };
  s.FileHashSha256 = [](const QString&) -> std::optional<QString> { return std::nullopt; };
  return s;
}

// Reads year, month and day at positions 0, 5 and 8 and does not look at the separators, so
// "2023:05:17 10:20:30" and "2023-05-17" both give 17 May 2023. On failure date keeps its old
// value.
bool ParseExifDate(const QByteArray& raw, QDate& date) {
  const QString t = QString::fromUtf8(raw);
  if (t.size() < 10) return false;
  bool okY = false, okM = false, okD = false;
  const int y = t.mid(0, 4).toInt(&okY), m = t.mid(5, 2).toInt(&okM), d = t.mid(8, 2).toInt(&okD);
  if (!okY || !okM || !okD) return false;
  const QDate r(y, m, d);
  if (!r.isValid()) return false;
  date = r;
  return true;
}

// --- the store

TImageStore::TImageStore(TDMClt* dm) : m_dm(dm) {}

// The global is looked up at each call, not at construction, so a store built with a null pointer
// follows whatever DMClt is at that moment.
TDMClt& TImageStore::dm() const { return m_dm ? *m_dm : *DMClt; }

bool TImageStore::StoreImageInArchive(const TStoreImageRequest& rq, ds::DataSet& images, QString& storedFile,
                                      QString& why) {
  // 1.
  const bool hasStream = rq.MStream && !rq.MStream->isEmpty();
  // An empty stream counts as no stream, and when both are given the bytes come from the stream.
  // Having neither throws, whereas an unusable source returns false with the reason in why. Both
  // happen before a row exists.
  if (!hasStream && rq.fileOrig.isEmpty())
    throw lm::Error(QStringLiteral("Condizioni di collegamento non compatibili. Stream e file ambedue nulli"));
  LastNotice.clear();
  storedFile.clear();
  const QString source = hasStream ? QString() : settings::nativePath(rq.fileOrig);
  const bool isVideo = !hasStream && imaging::IsVideoFile(source);
  if (!hasStream) {
    if (!QFileInfo(source).isFile()) {
      why = QStringLiteral("File non trovato: %1").arg(rq.fileOrig);
      return false;
    }
    // size() needs only the picture's header, so this rejects files of other kinds without
    // decoding the whole image. Videos skip the test because QImageReader cannot judge them.
    if (!isVideo && !QImageReader(source).size().isValid()) {
      why = QStringLiteral("Il file %1 non è un'immagine").arg(rq.fileOrig);
      return false;
    }
    // A JPEG cut short would be stored as a picture grey from the cut on.
    if (!isVideo && QImageReader(source).format() == "jpeg") {
      QFile f(source);
      if (f.open(QIODevice::ReadOnly) && !imaging::JpegComplete(f.readAll())) {
        why = QStringLiteral("Il file %1 è incompleto: l'immagine è troncata").arg(rq.fileOrig);
        return false;
      }
    }
  } else {
    QBuffer probe;
    probe.setData(*rq.MStream);
    probe.open(QIODevice::ReadOnly);
    if (!QImageReader(&probe).size().isValid()) {
      why = QStringLiteral("I dati ricevuti non sono un'immagine");
      return false;
    }
    if (!imaging::JpegComplete(*rq.MStream)) {
      why = QStringLiteral("I dati ricevuti sono incompleti: l'immagine è troncata");
      return false;
    }
  }
  // 100 means no shrinking and -1 no signing. Of the signing values, 1 calls dofirmafileSolo, 2
  // calls dofirmafile and 3 stores only the digest; anything else does nothing.
  int scale = 100, signing = -1;

  // 2.
  RowGuard guard(images);
  // The guard is already in place, so leaving from here on by return or exception undoes the row.
  images.append();
  if (images.state() != ds::State::Insert) return false;
  // The number is drawn before the first post because rollback and the cloud step both need it,
  // whatever happens to the dataset's position in between.
  const int autoId = nextImageId(images);
  setField(images, "AUTOID", autoId);
  guard.appended(autoId);
  // These defaults fill only fields still empty after the append, so values already set on the new
  // row are kept. A zone in the request is the exception: it replaces what is there, cut to 23
  // characters.
  if (text(images, "CODICE_CLIENTE").isEmpty()) setField(images, "CODICE_CLIENTE", dmshared::Patient(dm()).CurId());
  if (text(images, "NUMERO_CARTELLA").isEmpty())
    setField(images, "NUMERO_CARTELLA", FieldInt(dmshared::IBCart(dm()), "NUMERO_CARTELLA"));
  if (text(images, "DATA").isEmpty()) setField(images, "DATA", QDate::currentDate());
  if (text(images, "ZONA").isEmpty()) {
    const QString z = FieldText(dmshared::IB_IMPIMG(dm()), "COLLEGA_A_ZONA");
    setField(images, "ZONA", z.isEmpty() ? QStringLiteral("GL") : z);
  }
  if (!rq.zona.isEmpty()) setField(images, "ZONA", rq.zona.left(23));

  try {
    // 3.
    const QString kind = saveTo(dm());
    // "0" and "2" put the bytes in the row and "3" in the FTP store; any other value, an empty one
    // included, means a local file.
    bool inDb = kind == QLatin1String("0") || kind == QLatin1String("2");
    bool onFtp = kind == QLatin1String("3");
    net::FtpClient* ftp = nullptr;
    // Fetched before any name or file is made, so if this throws only the row has to be undone.
    if (onFtp) ftp = &dmshared::ConnectedFtpStore(dm());
    bool link = false;
    const QString cache = onFtp ? dmshared::FtpCacheFolder(dm()) : QString();
    auto freshName = [&](bool forFtp, const QString& wantedSource, bool keepExt) {
      // A name that no file has yet (locally, or in the cache for the store).
      for (int attempt = 0; attempt < 50; ++attempt) {
        // A new automatic name is asked for at each attempt. A name without a local path counts as
        // taken, and after 50 attempts the store fails rather than overwrite a file.
        QString n = dmshared::NomeAutoSalvataggio(dm(), forFtp);
        if (!wantedSource.isEmpty()) n = nameForSource(n, wantedSource, keepExt);
        const QString local =
            forFtp ? stored::CachePath(cache, stored::FtpForm(stored::StoredFormOf(*dmshared::Alias(dm()), n)))
                   : settings::nativePath(n);
        if (!local.isEmpty() && !QFileInfo::exists(local)) return n;
      }
      throw lm::Error(QStringLiteral("Impossibile salvare il file: nessun nome libero"));
    };
    // EXTFILE for a fresh name; storedFile becomes the local file (the cache copy on FTP).
    auto nameRow = [&](const QString& name) {
      // The row gets the stored form of the name, while storedFile gets the path on disk that the
      // later steps write, shrink, sign and upload. The two must stay in step.
      if (onFtp) {
        const QString f = stored::FtpForm(stored::StoredFormOf(*dmshared::Alias(dm()), name));
        if (f.isEmpty()) throw lm::Error(QStringLiteral("Percorso %1 non valido per l'archivio FTP").arg(name));
        setField(images, "EXTFILE", f);
        storedFile = stored::CachePath(cache, f);
      } else {
        setField(images, "EXTFILE", stored::StoredFormOf(*dmshared::Alias(dm()), name));
        storedFile = settings::nativePath(name);
      }
    };

    // 4. the preparations
    const QString collega = FieldText(dmshared::IB_IMPIMG(dm()), "COLLEGA_SUBITO");
    // There are three ways on: the dialog, linking at once, and silent storing when csubito is
    // set. A video gets the dialog even if the practice links at once, unless the request is
    // silent.
    if (!rq.csubito && (collega == QLatin1String("0") || isVideo)) {
      std::unique_ptr<IImgRecordDlg> dlg = ImgRecordDlgFactory()(rq.owner, dm(), images);
      dlg->videoSource = isVideo;
      if (hasStream) {
        dlg->SetPreview(imaging::LoadJpegStreamToImage(*rq.MStream), false);
      } else if (!isVideo) {
        QFile f(source);
        std::optional<imaging::ExifFields> ex;
        if (f.open(QIODevice::ReadOnly)) ex = imaging::ReadExif(f.read(256 * 1024));
        // An embedded thumbnail spares decoding the full picture just for the preview.
        if (ex && !ex->thumbnail.isNull())
          dlg->SetPreview(ex->thumbnail, true);
        else
          dlg->SetPreview(QImage(source), false);
      }
      if (!hasStream) {
        try {
          QDate d;
          // The EXIF date comes first, then the file's modification date. If neither can be had,
          // the date already in the row stays as the dialog's proposal.
          if (const auto e = exifDate(source)) d = *e;
          else d = QFileInfo(source).lastModified().date();
          if (d.isValid()) setField(images, "DATA", d);
        } catch (...) {
        }
      }
      dlg->isFtp = onFtp;
      dlg->fileOrig = rq.fileOrig;
      QString proposal = dmshared::NomeAutoSalvataggio(dm(), onFtp);
      if (!hasStream) {
        const QString ext = QFileInfo(source).suffix().toLower();
        // A video's bytes are copied unchanged, so its name must carry its real extension. For
        // pictures nameForSource decides.
        if (isVideo && !ext.isEmpty())
          proposal = withSuffix(proposal, ext);
        else
          proposal = nameForSource(proposal, source, rq.origPath);
      }
      dlg->fileAlias = stored::StoredFormOf(*dmshared::Alias(dm()), proposal);
      // The last entry is left out: of folders A, B and C the dialog is offered A and B. With a
      // single entry it gets no list.
      if (FieldText(dmshared::IB_IMPIMG(dm()), "SEPARATE_IMAGE") == QLatin1String("0") && rq.cartelle &&
          rq.cartelle->size() > 1)
        dlg->SetFolders(TImgFolderEntries(rq.cartelle->begin(), rq.cartelle->end() - 1));
      // A plain return does not pass through the catch block, so here the guard's destructor is
      // what removes the row.
      if (!dlg->Execute()) {
        why.clear();  // the user cancelled: nothing to tell
        return false;
      }
      if (!isVideo) scale = dlg->Scale();
      signing = dlg->Signing();
      link = !rq.fileOrig.isEmpty() && dlg->LinkChosen();
      // The dialog's choices replace those read from the settings. If FTP is chosen only now, the
      // client is fetched below, and the path is rebuilt from EXTFILE as the dialog left it.
      inDb = dlg->DatabaseChosen();
      onFtp = dlg->FtpChosen();
      const QString ext = text(images, "EXTFILE");
      if (onFtp) {
        if (!ftp) ftp = &dmshared::ConnectedFtpStore(dm());
        storedFile = stored::CachePath(dmshared::FtpCacheFolder(dm()), ext);
      } else {
        storedFile = ext.isEmpty() ? QString() : settings::nativePath(dmshared::Alias(dm())->AliasToPath(ext));
      }
    } else if (!rq.csubito) {
      // link at once
      if (!inDb) {
        // The size limits apply only to a source file that goes to a file or to FTP. A stream and
        // a picture bound for the database keep scale 100.
        const int maxW = FieldInt(dmshared::IB_IMPIMG(dm()), "MAXSIZEW"),
                  maxH = FieldInt(dmshared::IB_IMPIMG(dm()), "MAXSIZEH");
        if (!hasStream && (maxW != 0 || maxH != 0)) {
          const QSize size = QImageReader(source).size();
          if (size.isValid()) scale = limitScale(size, maxW, maxH);
        }
        nameRow(freshName(onFtp, source, rq.origPath));
      }
      // The row is posted before the bytes are in place. The later steps reopen it through
      // editRow, and the guard deletes it if one of them fails.
      images.post();
    } else {
      // silent
      if (!inDb) {
        // With origPath the row points at the source itself and nothing is copied. Otherwise the
        // fresh name ignores the source's extension, so a picture of another kind is encoded as
        // JPEG in step 5.
        if (rq.origPath && !hasStream) {
          link = true;
          storedFile = source;
          setField(images, "EXTFILE", stored::StoredFormOf(*dmshared::Alias(dm()), storedFile));
        } else {
          nameRow(freshName(onFtp, QString(), false));
        }
        const QString def = FieldText(dmshared::IBIMP_CLIN(dm()), "SIGNED_IMG");
        if (!def.isEmpty()) signing = def.toInt();
      }
      images.post();
    }

    // 5. the picture's bytes
    if (inDb) {
      // A stream goes in as received, while a file is first turned into JPEG bytes. EXTFILE is
      // cleared so that the row does not name a file as well, and the emptied storedFile makes
      // shrinking, signing and upload skip this picture.
      const QByteArray bytes = hasStream ? *rq.MStream : imaging::LoadPictureAsJpegStream(source);
      editRow(images);
      setField(images, "EXTFILE", QVariant());
      setField(images, "GRAPHICS", bytes);
      postRow(images);
      storedFile.clear();
      scale = 100;
      signing = -1;
      onFtp = false;
    } else if (link) {
      // storedFile can be the user's own original here, so everything that would alter or upload
      // it is switched off.
      scale = 100;
      signing = -1;
      onFtp = false;
    } else {
      if (storedFile.isEmpty()) throw lm::Error(QStringLiteral("Nessun percorso di memorizzazione per l'immagine"));
      const QString folder = QFileInfo(storedFile).absolutePath();
      if (!QDir().mkpath(folder)) throw lm::Error(QStringLiteral("Impossibile creare la cartella %1").arg(folder));
      // This test must come before guard.wrote: a file that was already there would otherwise be
      // deleted by the rollback.
      if (QFileInfo::exists(storedFile)) throw lm::Error(QStringLiteral("Il file %1 esiste già").arg(storedFile));
      guard.wrote(storedFile);
      if (hasStream) {
        QSaveFile out(storedFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(*rq.MStream) != rq.MStream->size() || !out.commit())
          throw lm::Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(storedFile, out.errorString()));
      } else {
        // Matching extensions mean a plain copy, without loss of quality or EXIF fields:
        // "foto.JPG" to "x.jpg" is copied, "scan.png" to "x.jpg" is decoded and encoded again.
        // Only the text is compared, so "jpeg" and "jpg" differ.
        const QString ext = QFileInfo(source).suffix().toLower();
        const QString target = QFileInfo(storedFile).suffix().toLower();
        if (isVideo || ext == target) {
          // a video, a JPEG, or a name that keeps the source's extension: the bytes as they are
          if (ext == QLatin1String("jpg") && !(AcqImportInCorso && AcqSaveToJpeg)) {
            const QDateTime m = QFileInfo(source).lastModified();
            if (m.isValid()) {
              editRow(images);
              setField(images, "DATA", m.date());
            }
          }
          if (!CopyFileOver(source, storedFile))
            throw lm::Error(QStringLiteral("Impossibile copiare %1 in %2").arg(source, storedFile));
          // A copy may carry the time of copying, so the source's modification time is set on it.
          // setFileTime needs an open file, and ReadWrite opens it without truncating. A failure
          // here is ignored.
          QFile copy(storedFile);
          if (copy.open(QIODevice::ReadWrite))
            copy.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
        } else {
          QImage img(source);
          if (img.isNull()) throw lm::Error(QStringLiteral("Il file %1 non è un'immagine leggibile").arg(source));
          if (AcqImportInCorso && AcqDpiDefault != -1) {
            // Converts dots per inch to the dots per metre that QImage uses: 300 / 0.0254 rounds
            // to 11811. An AcqDpiDefault of -1 leaves the picture's own resolution.
            const int dpm = int(std::lround(int(AcqDpiDefault) / 0.0254));
            img.setDotsPerMeterX(dpm);
            img.setDotsPerMeterY(dpm);
          }
          QSaveFile out(storedFile);
          if (!out.open(QIODevice::WriteOnly) || !img.save(&out, "JPG", 100) || !out.commit())
            throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(storedFile));
        }
      }
      if (!onFtp) {
        // EXTFILE is compared with the form of the path really written, and the row is reopened
        // only if they differ. An FTP row keeps its FTP form.
        const QString form = stored::StoredFormOf(*dmshared::Alias(dm()), storedFile);
        if (text(images, "EXTFILE") != form) {
          editRow(images);
          setField(images, "EXTFILE", form);
        }
      }
      postRow(images);
    }

    // 6. shrinking
    if (scale > 0 && scale < 100 && !storedFile.isEmpty()) {
      // A failed reduction is only logged: shrinkFile leaves the original in place, so the picture
      // is stored at full size. This must precede signing, because changing the file afterwards
      // would invalidate signature and digest.
      try {
        shrinkFile(storedFile, scale);
      } catch (const std::exception& e) {
        logLine(QStringLiteral("Immagine %1 non ridotta: %2").arg(storedFile, errorText(e)));
      }
    }

    // 7. signing: HASH and SIGNED only for what was really signed or digested
    bool envelope = false;
    if (signing >= 1 && signing <= 3 && !storedFile.isEmpty()) {
      bool signedOk = true;
      // An unset signing function counts as a failure. Value 3 skips both calls, leaves signedOk
      // true and goes straight to the digest, which is computed after any signing and so covers
      // the file as it then stands.
      if (signing == 1) signedOk = Signing.dofirmafileSolo && Signing.dofirmafileSolo(storedFile);
      if (signing == 2) signedOk = Signing.dofirmafile && Signing.dofirmafile(storedFile, QStringLiteral("Immagini"));
      const std::optional<QString> digest =
          signedOk && Signing.FileHashSha256 ? Signing.FileHashSha256(storedFile) : std::nullopt;
      if (signedOk && digest && !digest->isEmpty()) {
        editRow(images);
        setField(images, "HASH", digest->left(65));
        if (signing != 3) setField(images, "SIGNED", QStringLiteral("1"));
        postRow(images);
        // Only value 1 makes the upload name a second file beside the picture, for example
        // "foto.jpg.p7s" for "foto.jpg".
        envelope = signing == 1;
      } else {
        // A missing signature does not undo the store. The row stays without HASH and SIGNED, and
        // the notice is shown at the end, after the commit.
        LastNotice = signing == 3 ? QStringLiteral("Impronta del file non memorizzata: libreria di firma non disponibile")
                                  : QStringLiteral("Immagine memorizzata senza firma digitale: firma non applicata");
        logLine(LastNotice + QStringLiteral(" (%1)").arg(storedFile));
      }
    }

    // 8. upload (the row stays only when the upload could start)
    if (onFtp && !storedFile.isEmpty()) {
      // Comes after shrinking and signing so that the finished file is sent, and before the commit
      // so that an exception still removes the row and the cache copy.
      dmshared::PutFileOnFtpStore(dm(), text(images, "EXTFILE"), storedFile, ftp, true, true, false,
                                  envelope ? storedFile + QStringLiteral(".p7s") : QString());
    }
    if (!inDb && !link && text(images, "EXTFILE").isEmpty())
      throw lm::Error(QStringLiteral("Nessun percorso di memorizzazione per l'immagine"));

    // 9.
    guard.commitNow();
  } catch (const std::exception& e) {
    // Errors raised inside the try block reach the caller as false with a reason, not as
    // exceptions, and storedFile is emptied because the file is gone.
    why = errorText(e);
    guard.rollback();
    storedFile.clear();
    return false;
  }
  // Sent after the commit. lParam is the address of the caller's string, so a receiver may use it
  // only during the call and must not keep it.
  tellWindows(MsgImgArchivio, 0, reinterpret_cast<qint64>(&storedFile));

  // 10. the cloud
  if (dmshared::IsAreaWeb(dm()) && dmshared::strSincroWeb(dm()).mid(2, 1) == QLatin1String("1")) {
    // The third character of the setting switches this on: "001" does, "110" and anything shorter
    // do not. The row is already committed, so a failure here is logged and the picture stays
    // stored.
    try {
      const QString local = dmshared::RecuperaFileImgDoc(dm(), autoId, nullptr);
      if (!local.isEmpty() && QFileInfo::exists(local)) CloudLink().AggiornaDoc(images, 0, local, true);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Immagine %1 non passata al cloud: %2").arg(autoId).arg(errorText(e)));
    }
  }
  if (!LastNotice.isEmpty()) ui::warning(LastNotice, QStringLiteral("Immagini"));
  return true;
}

// --- editing a stored row

bool TImageStore::EditImageRecord(int autoId, ds::DataSet& images, QObject* owner, const TImgFolderEntries* cartelle) {
  const TImgRecordDlgFactory& make = ImgRecordDlgFactory();
  if (images.active() && FieldInt(&images, "AUTOID") != autoId) images.locate(QStringLiteral("AUTOID"), autoId);
  const int tag = images.tag();
  // The tag is -1 while the dialog runs and is put back on both the normal and the exception path.
  images.setTag(-1);
  bool ok = false, moved = false;
  try {
    std::unique_ptr<IImgRecordDlg> dlg = make(owner, dm(), images);
    if (FieldText(dmshared::IB_IMPIMG(dm()), "SEPARATE_IMAGE") == QLatin1String("0") && cartelle &&
        cartelle->size() > 1)
      dlg->SetFolders(TImgFolderEntries(cartelle->begin(), cartelle->end() - 1));
    // Kept from before the dialog, which may change EXTFILE; without it the old file could not be
    // found when moving into the database.
    const QString before = text(images, "EXTFILE");
    ok = dlg->Execute();
    if (ok && dlg->IsModifiedImg) {
      moved = true;
      ds::Field* g = images.findField(QStringLiteral("GRAPHICS"));
      // The blob tells where the picture is now, and the dialog where it should be. Only a
      // mismatch moves bytes: no blob with the database chosen, or a blob with a file chosen.
      // Otherwise moved goes back to false.
      const QByteArray blob = g && !g->isNull() ? g->asBytes() : QByteArray();
      if (dlg->DatabaseChosen()) {
        if (blob.isEmpty()) {
          const QString from = settings::nativePath(
              dmshared::Alias(dm())->AliasToPath(dlg->fileOrig.isEmpty() ? before : dlg->fileOrig));
          const QByteArray jpeg = imaging::LoadPictureAsJpegStream(from);
          editRow(images);
          setField(images, "EXTFILE", QVariant());
          setField(images, "GRAPHICS", jpeg);
          postRow(images);
          QFile::remove(from);  // only once the blob is in the row
        } else {
          moved = false;
        }
      } else if (!blob.isEmpty()) {
        const QString to = settings::nativePath(dmshared::Alias(dm())->AliasToPath(text(images, "EXTFILE")));
        if (to.isEmpty() || !QDir().mkpath(QFileInfo(to).absolutePath()))
          throw lm::Error(QStringLiteral("Impossibile creare il file %1").arg(to));
        QSaveFile out(to);
        if (!out.open(QIODevice::WriteOnly) || out.write(blob) != blob.size() || !out.commit())
          throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(to));
        // The blob is cleared only after the file has been committed, so a failed write leaves the
        // picture in the row.
        editRow(images);
        setField(images, "GRAPHICS", QVariant());
        postRow(images);
      } else {
        moved = false;
      }
    }
  } catch (...) {
    images.setTag(tag);
    throw;
  }
  images.setTag(tag);
  if (ok) tellWindows(MsgImgArchivio, 1, moved ? 1 : 0);
  return ok;
}

// --- the patient's signature on a picture

void TImageStore::SignPatientImage(int autoId, ds::DataSet& images, QObject* owner) {
  if (images.active() && FieldInt(&images, "AUTOID") != autoId) images.locate(QStringLiteral("AUTOID"), autoId);
  const QString ext = text(images, "EXTFILE");
  if (ext.isEmpty())
    throw lm::Error(QStringLiteral("I file memorizzati internamente al database non possono essere firmati"));
  const QString local = dmshared::RecuperaFileImgDoc(dm(), autoId, nullptr);
  if (local.isEmpty() || !QFileInfo::exists(local)) return;
  QImage picture(local);
  if (picture.isNull()) throw lm::Error(QStringLiteral("Il file %1 non è un'immagine leggibile").arg(local));
  if (!FirmaImmagine) throw lm::Error(QStringLiteral("Dispositivo di firma non trovato"));
  // The function must draw on picture itself, since that same image is encoded below when it
  // returns true.
  if (FirmaImmagine(owner, picture)) {
    // The EXIF fields are read while the old file is still there, because the decoded image does
    // not hand them to EncodeJpeg.
    QFile in(local);
    std::optional<imaging::ExifFields> fields;
    if (in.open(QIODevice::ReadOnly)) fields = imaging::ReadExif(in.read(256 * 1024));
    in.close();
    const QByteArray jpeg = imaging::EncodeJpeg(picture, fields.value_or(imaging::ExifFields{}), 90);  // fresh thumbnail
    QSaveFile out(local);
    if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit())
      throw lm::Error(QStringLiteral("Impossibile scrivere il file %1").arg(local));
    // A leading '-' in EXTFILE marks a picture kept in the FTP store. The signed file is then only
    // a local copy and has to be uploaded again.
    if (ext.startsWith(QLatin1Char('-'))) dmshared::PutFileOnFtpStore(dm(), ext, local, nullptr, true, true, false);
  }
  // Also sent when nothing was signed, but not when the local file was missing, as the method has
  // returned by then.
  tellWindows(MsgImgRichiesta, 2, 0);
}

// --- folder import

void TImageStore::ImportImagesFromFolder(ds::DataSet& images, bool fromUserFolder) {
  // A folder chosen by the user is imported by copying. The patient's own folder, handled further
  // down, is linked in place, which needs local storage and is therefore refused in FTP mode.
  if (fromUserFolder) {
    settings::IniFile ini(UserIniPath(QStringLiteral("Setup")));
    const QString last = ini.ReadString(QStringLiteral("ImgFolder"), QStringLiteral("FolderName"), QString());
    const QString folder = ChooseFolder(last, QStringLiteral("Seleziona Cartella Immagini Da Importare"));
    if (folder.isEmpty()) return;
    ini.WriteString(QStringLiteral("ImgFolder"), QStringLiteral("FolderName"), folder);
    ImportFolderImages(folder, images, true);
    return;
  }
  if (dmshared::FtpStoreMode(dm()))
    throw lm::Error(QStringLiteral("Funzione non disponibile per configurazioni in ftp"));
  if (!ui::confirm(QStringLiteral("Recupero le immagini dalla cartella paziente?"))) return;
  // The automatic name serves only to find the patient's folder: its file part is dropped and
  // nothing is saved under it. The subfolder named after NUMERO_CARTELLA is scanned separately, as
  // the import does not descend by itself.
  const QString folder = QFileInfo(settings::nativePath(dmshared::NomeAutoSalvataggio(dm(), false))).absolutePath();
  if (QDir(folder).exists()) ImportFolderImages(folder, images, false);
  const QString sub = QDir(folder).filePath(FieldText(dmshared::IBCart(dm()), "NUMERO_CARTELLA"));
  if (QDir(sub).exists()) ImportFolderImages(sub, images, false);
}

int TImageStore::ImportFolderImages(const QString& folder, ds::DataSet& images, bool copy) {
  static const QStringList kinds = {"jpg", "bmp", "tif", "png"};
  images.disableControls();
  int count = 0;
  QStringList stored;
  QStringList failures;
  try {
    // The list is complete before the first picture is stored, so files that the import itself
    // writes into this folder are not picked up again.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& fi : entries) {
      if (!kinds.contains(fi.suffix().toLower())) continue;
      if (!copy) {
        // already linked or stored under that name: skipped
        bool known = false;
        images.first();
        while (!images.eof()) {
          // Only file names are compared, without folder or case. Backslashes become slashes first
          // so that QFileInfo finds the last part on every platform: "A\12\Foto.jpg" matches
          // "foto.jpg".
          if (QFileInfo(text(images, "EXTFILE").replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName().compare(
                  fi.fileName(), Qt::CaseInsensitive) == 0) {
            known = true;
            break;
          }
          images.next();
        }
        if (known) continue;
      }
      TStoreImageRequest rq;
      rq.fileOrig = fi.absoluteFilePath();
      // Each file is stored without a dialog, and origPath makes the non-copying import a link.
      // One failed file is noted and the loop goes on.
      rq.csubito = true;
      rq.origPath = !copy;
      QString storedFile, why;
      bool ok = false;
      try {
        ok = StoreImageInArchive(rq, images, storedFile, why);
      } catch (const std::exception& e) {
        why = errorText(e);
      }
      if (ok) {
        ++count;
        // Only copied files are offered for deletion later. A linked file is the archive's sole
        // copy and must not enter this list.
        if (copy) stored << fi.absoluteFilePath();
      } else {
        failures << QStringLiteral("%1: %2").arg(fi.fileName(), why);
      }
    }
  } catch (...) {
    images.enableControls();
    throw;
  }
  images.enableControls();
  for (const QString& f : failures) logLine(QStringLiteral("Immagine non recuperata: ") + f);
  if (count == 0)
    ui::showMessage(QStringLiteral("Nessuna Immagine da recuperare"));
  else
    ui::showMessage(QStringLiteral("Recuperate %1 immagini").arg(count));
  if (!failures.isEmpty())
    ui::warning(QStringLiteral("Immagini non recuperate:\n%1").arg(failures.join(QLatin1Char('\n'))));
  // Asked only if something was copied, with No as the default button. Files that failed to import
  // are not in the list and stay where they are.
  if (!stored.isEmpty() && ui::confirm(QStringLiteral("Cancello le immagini origine?"), ui::Button::No))
    for (const QString& f : stored) QFile::remove(f);
  return count;
}

// --- registration

namespace {
std::unique_ptr<TImageStore> g_imageStore;
}

// The first call creates the store and hands out its address; later calls return the same object.
// g_imageStore keeps ownership, so the pointer given to SetImageStore must not be deleted
// elsewhere.
TImageStore& RegisterImageStore() {
  if (!g_imageStore) {
    g_imageStore = std::make_unique<TImageStore>(nullptr);
    SetImageStore(g_imageStore.get());
  }
  return *g_imageStore;
}

// Null until RegisterImageStore has been called.
TImageStore* RegisteredImageStore() { return g_imageStore.get(); }

// --- the record dialog's factory

namespace {
TImgRecordDlgFactory& factory() {
  // A static inside the function is built at first use, so the factory can be set during another
  // file's static initialisation, whatever the order.
  static TImgRecordDlgFactory f;
  return f;
}
}  // namespace

// Must be called before a store or an edit needs the dialog, since both call the factory without
// testing whether one was set.
void SetImgRecordDlgFactory(TImgRecordDlgFactory f) { factory() = std::move(f); }
const TImgRecordDlgFactory& ImgRecordDlgFactory() { return factory(); }
