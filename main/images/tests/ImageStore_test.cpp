// The image store on a real data file: where the bytes land by storage kind
// (blob, file, dedicated database, FTP with its cache), the three preparations,
// the extension and conversion rules, size limits, signing without the signature
// library, and every failure leaving no row without picture and the sources kept.
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "CloudLink.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMMain.h"
#include "Exif.h"
#include "Folders.h"
#include "IniFile.h"
#include "Scanner.h"
#include "../../../platform/scanner/tests/SaneTestBackend.h"
#include "images/Devices.h"
#include "FolderFixture.h"
#include "FtpTestServer.h"
#include "ImageStore.h"
#include "ImgRecord.h"
#include "PictureFiles.h"
#include "SqlDataSet.h"
#include "TestSupport.h"
#include "Alias.h"
#include "documents/StoredNames.h"

namespace {

// 12 ROSSI MARIO (badge B12) with folder 1.
const QString& storeFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, DOTTORE) values (12, 'ROSSI', 'MARIO', "
      "'B12', 0, 'DR')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "DOTTORE) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 'DR')"});
  return file;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}
QStringList filesUnder(const QString& folder) {
  QStringList out;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) out << it.next();
  return out;
}
QByteArray picture(const char* format, int w = 200, int h = 100, const QColor& c = Qt::blue) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return out;
}

// A record dialog driven by the test: it posts on OK and cancels otherwise, as
// the real one does, and answers the choices it was given.
struct FakeRecordDlg : IImgRecordDlg {
  ds::DataSet& images;
  bool ok = true;
  int scale = 100, signing = 0;
  bool db = false, ftp = false, link = false;
  static inline QString lastAlias;
  explicit FakeRecordDlg(ds::DataSet& d) : images(d) {}
  void SetPreview(const QImage&, bool) override {}
  void SetFolders(const TImgFolderEntries&) override {}
  bool Execute() override {
    lastAlias = fileAlias;
    if (!ok) {
      images.cancel();
      return false;
    }
    if (db)
      images.fieldByName("EXTFILE").setValue(QVariant());
    else if (link)
      images.fieldByName("EXTFILE").setAsString(fileOrig);
    else
      images.fieldByName("EXTFILE").setAsString(fileAlias);
    images.post();
    return true;
  }
  int Scale() const override { return scale; }
  int Signing() const override { return signing; }
  bool LinkChosen() const override { return link; }
  bool DatabaseChosen() const override { return db; }
  bool FtpChosen() const override { return ftp; }
  bool FileChosen() const override { return !db && !ftp && !link; }
};

class ImageStoreTest : public dmtest::FolderTest {
protected:
  lmtest::FtpTestServer ftp;
  std::unique_ptr<TImageStore> store;
  QString fixtureFile() override { return storeFile(); }
  QString images() const { return tmp.file("immagini"); }
  void TearDown() override {
    TFtpPutThread::WaitAll(20000);
    SetImgRecordDlgFactory({});
    SetImageStore(nullptr);
    AcqImportInCorso = false;
    AcqSaveToJpeg = true;
    store.reset();
    FolderTest::TearDown();
  }
  void open12() {
    start();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
    store = std::make_unique<TImageStore>(dm.get());
    if (!dm->IBImmagini->active()) dm->IBImmagini->open();
  }
  QString source(const QString& name, const QByteArray& content) {
    const QString p = tmp.file("in/" + name);
    writeFile(p, content);
    return p;
  }
  // A store request; true when stored.
  bool put(const QByteArray* stream, const QString& file, bool silent, bool origPath, QString* why = nullptr,
           QString* stored = nullptr) {
    TStoreImageRequest r;
    r.MStream = stream;
    r.fileOrig = file;
    r.csubito = silent;
    r.origPath = origPath;
    QString s, w;
    const bool ok = store->StoreImageInArchive(r, *dm->IBImmagini, s, w);
    if (why) *why = w;
    if (stored) *stored = s;
    return ok;
  }
  QStringList imageRows() {
    return rows("select EXTFILE, case when GRAPHICS is null then 0 else 1 end, HASH, SIGNED, ZONA from IMMAGINI "
                "where CODICE_CLIENTE = 12 order by AUTOID");
  }
  bool useFtp() {
    if (!lmtest::FtpTestServer::available()) return false;
    EXPECT_TRUE(ftp.start()) << ftp.error().toStdString();
    sql(QString("update or insert into IMPOSTAZIONI (ID, SAVETO, HOSTFTP, PORTFTP, USERFTP, PWDFTP) values (0, '3', "
                "'%1', %2, '%3', '%4') matching (ID)")
            .arg(ftp.host())
            .arg(ftp.port())
            .arg(ftp.user(), ftp.password()));
    return true;
  }
};

TEST(ParseExifDate, SoundAndDamagedTexts) {
  struct Case {
    const char* text;
    bool ok;
    QDate date;
  } cases[] = {{"2024:03:09 10:11:12", true, QDate(2024, 3, 9)}, {"2024:02:30 10:11:12", false, {}},
               {"20a4:03:09", false, {}},                          {"2024:03", false, {}},
               {"", false, {}},                                    {"1999:12:31", true, QDate(1999, 12, 31)}};
  for (const Case& c : cases) {
    QDate d;
    EXPECT_EQ(ParseExifDate(c.text, d), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(d, c.date) << c.text;
  }
}

// The storage kind: the data file's own, else the practice's; "0" and "2" in the
// blob, anything else in a file of the image folder, in its alias form.
TEST_F(ImageStoreTest, StorageKindsAndTheirFallBack) {
  struct Case {
    const char* practice;
    const char* ownFile;  // null: no own value
    bool blob;
  } cases[] = {{"0", nullptr, true}, {"1", nullptr, false}, {"1", "2", true}, {"0", "1", false}, {"0", "", true},
               {"9", nullptr, false}};
  const QByteArray jpeg = picture("JPG");
  int n = 0;
  for (const Case& c : cases) {
    cfg(QString("update IMP_IMMAGINI set SAVETO = '%1'").arg(c.practice));
    sql(c.ownFile ? QString("update or insert into IMPOSTAZIONI (ID, SAVETO) values (0, '%1') matching (ID)").arg(c.ownFile)
                  : QString("update or insert into IMPOSTAZIONI (ID, SAVETO) values (0, null) matching (ID)"));
    if (!dm) open12();
    dm->IBFile->close();
    dm->IB_IMPIMG->close();
    dm->IB_IMPIMG->open();
    QString stored;
    ASSERT_TRUE(put(&jpeg, {}, true, false, nullptr, &stored)) << c.practice;
    ++n;
    const QStringList r = imageRows();
    ASSERT_EQ(r.size(), n);
    const QStringList cols = r.last().split('|');
    if (c.blob) {
      EXPECT_EQ(cols[0].trimmed(), "") << c.practice;
      EXPECT_EQ(cols[1].trimmed(), "1");
    } else {
      EXPECT_TRUE(cols[0].startsWith("+\\immagini\\R\\ROSMAR\\B12")) << cols[0].toStdString();
      EXPECT_EQ(cols[1].trimmed(), "0");
      EXPECT_EQ(readAll(stored), jpeg);
      EXPECT_TRUE(stored.startsWith(images() + "/R/ROSMAR/B12")) << stored.toStdString();  // real folders
    }
  }
}

// Bad input: the message, no row, the source kept.
TEST_F(ImageStoreTest, BadInputLeavesNothing) {
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  open12();
  try {
    put(nullptr, {}, true, false);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Condizioni di collegamento non compatibili. Stream e file ambedue nulli");
  }
  const QString notPicture = source("nota.jpg", "testo, non un'immagine");
  QString why;
  EXPECT_FALSE(put(nullptr, notPicture, true, false, &why));
  EXPECT_TRUE(why.contains("non è un'immagine")) << why.toStdString();
  const QByteArray junk("\xFF\xD8\xFF\xE0 rotto", 11);
  EXPECT_FALSE(put(&junk, {}, true, false, &why));
  // A JPEG cut short (an interrupted copy), from a file or from an acquisition program.
  const QByteArray whole = picture("JPG");
  const QByteArray cut = whole.left(whole.size() * 2 / 3);
  EXPECT_FALSE(put(nullptr, source("troncata.jpg", cut), true, false, &why));
  EXPECT_EQ(why, "Il file " + tmp.file("in/troncata.jpg") + " è incompleto: l'immagine è troncata");
  EXPECT_FALSE(put(&cut, {}, true, false, &why));
  EXPECT_EQ(why, "I dati ricevuti sono incompleti: l'immagine è troncata");
  EXPECT_FALSE(put(nullptr, tmp.file("in/manca.jpg"), true, false, &why));
  EXPECT_TRUE(why.startsWith("File non trovato")) << why.toStdString();
  EXPECT_TRUE(imageRows().isEmpty());
  EXPECT_TRUE(QFile::exists(notPicture));
  EXPECT_FALSE(QDir(images()).exists());
}

// A target folder that cannot be written: no row, nothing committed, the reason.
TEST_F(ImageStoreTest, AFolderThatCannotBeWrittenStoresNothing) {
  // A folder whose parent is a file: no user, not even root, can make it.
  const QString locked = tmp.file("chiusa");
  writeFile(locked, "un file");
  cfg("update IMP_IMMAGINI set SAVETO = '1', EXTERNAL_FOLDER = '" + locked + "/sotto'");
  open12();
  const QString src = source("a.jpg", picture("JPG"));
  QString why;
  EXPECT_FALSE(put(nullptr, src, true, false, &why));
  EXPECT_TRUE(why.contains("Impossibile creare la cartella")) << why.toStdString();
  EXPECT_TRUE(imageRows().isEmpty());
  EXPECT_EQ(dm->IBImmagini->state(), ds::State::Browse);
  EXPECT_TRUE(QFile::exists(src));
}

// Extension rules: a JPEG is copied byte for byte; a PNG is converted to JPEG
// under the automatic ".jpg" name; a PNG linked at once (origPath) or received
// from an acquisition program that keeps the format keeps ".png" and its bytes.
TEST_F(ImageStoreTest, ExtensionsAndConversions) {
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  open12();
  const QByteArray png = picture("PNG"), jpg = picture("JPG", 120, 80, Qt::red);
  struct Case {
    const char* name;
    QByteArray bytes;
    bool silent, origPath, acquisition;
    const char* storedExt;
    bool sameBytes;
  } cases[] = {
      {"a.jpg", jpg, true, false, false, "jpg", true},   {"b.png", png, true, false, false, "jpg", false},
      {"c.png", png, false, true, false, "png", true},   {"d.PNG", png, false, false, false, "jpg", false},
      {"e.png", png, false, false, true, "png", true},
  };
  for (const Case& c : cases) {
    AcqImportInCorso = c.acquisition;
    AcqSaveToJpeg = !c.acquisition;
    const QString src = source(c.name, c.bytes);
    QString stored, why;
    ASSERT_TRUE(put(nullptr, src, c.silent, c.origPath, &why, &stored)) << c.name << why.toStdString();
    EXPECT_EQ(QFileInfo(stored).suffix(), c.storedExt) << c.name;
    EXPECT_EQ(readAll(stored) == c.bytes, c.sameBytes) << c.name;
    QImageReader r(stored);
    EXPECT_EQ(r.format(), c.storedExt == QString("jpg") ? "jpeg" : "png") << c.name;  // the name tells the truth
    EXPECT_TRUE(QFile::exists(src));
  }
  // Silent and linked: the row names the source, nothing is copied.
  const QString src = source("linked.jpg", jpg);
  const int before = filesUnder(images()).size();
  QString stored;
  ASSERT_TRUE(put(nullptr, src, true, true, nullptr, &stored));
  EXPECT_EQ(stored, src);
  EXPECT_EQ(filesUnder(images()).size(), before);
  EXPECT_EQ(imageRows().last().split('|')[0].trimmed(), "+\\in\\linked.jpg");  // its alias form
}

// The practice's size limits shrink a linked file (the height's percentage wins
// when both are passed); a stream is never shrunk on that path.
TEST_F(ImageStoreTest, SizeLimitsShrinkFiles) {
  cfg("update IMP_IMMAGINI set SAVETO = '1', MAXSIZEW = 100, MAXSIZEH = 20");
  open12();
  const QString src = source("big.jpg", picture("JPG", 400, 200));
  QString stored;
  ASSERT_TRUE(put(nullptr, src, false, false, nullptr, &stored));
  EXPECT_EQ(QImage(stored).size(), QSize(40, 20));  // 10% (height), not 25% (width)
  const QByteArray stream = picture("JPG", 400, 200);
  ASSERT_TRUE(put(&stream, {}, false, false, nullptr, &stored));
  EXPECT_EQ(QImage(stored).size(), QSize(400, 200));
}

// Without the signature library nothing is marked signed and the user is told.
TEST_F(ImageStoreTest, SigningWithTheLibraryMissingMarksNothing) {
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  cfg("update IMP_CLINICA set SIGNED_IMG = '1'");
  open12();
  const QByteArray jpeg = picture("JPG");
  ASSERT_TRUE(put(&jpeg, {}, true, false));
  QStringList cols = imageRows().last().split('|');
  EXPECT_EQ(cols[2].trimmed(), "");
  EXPECT_EQ(cols[3].trimmed(), "");
  EXPECT_TRUE(store->LastNotice.contains("senza firma")) << store->LastNotice.toStdString();
  // A library that signs: digest and mark; choice 3 records the digest only.
  store->Signing.dofirmafileSolo = [](const QString& f) {
    QFile e(f + ".p7s");
    return e.open(QIODevice::WriteOnly) && e.write("busta") > 0;
  };
  store->Signing.FileHashSha256 = [](const QString&) { return std::optional<QString>("ABCDEF"); };
  ASSERT_TRUE(put(&jpeg, {}, true, false));
  cols = imageRows().last().split('|');
  EXPECT_EQ(cols[2].trimmed(), "ABCDEF");
  EXPECT_EQ(cols[3].trimmed(), "1");
  cfg("update IMP_CLINICA set SIGNED_IMG = '3'");
  dm->IBIMP_CLIN->close();
  dm->IBIMP_CLIN->open();
  ASSERT_TRUE(put(&jpeg, {}, true, false));
  cols = imageRows().last().split('|');
  EXPECT_EQ(cols[2].trimmed(), "ABCDEF");
  EXPECT_EQ(cols[3].trimmed(), "");
}

// The record dialog: shown when "Collega subito" is off; cancel leaves nothing,
// OK takes its choices (scale, database); a stream is shrunk by the slider.
TEST_F(ImageStoreTest, TheRecordDialogDecides) {
  cfg("update IMP_IMMAGINI set SAVETO = '1', COLLEGA_SUBITO = '0'");
  open12();
  const QByteArray jpeg = picture("JPG", 300, 100);
  QString why;
  FakeRecordDlg* last = nullptr;
  int nextScale = 100;
  bool nextOk = false, nextDb = false;
  SetImgRecordDlgFactory([&](QObject*, TDMClt&, ds::DataSet& d) {
    auto dlg = std::make_unique<FakeRecordDlg>(d);
    dlg->ok = nextOk;
    dlg->scale = nextScale;
    dlg->db = nextDb;
    last = dlg.get();
    return dlg;
  });
  EXPECT_FALSE(put(&jpeg, {}, false, false, &why));
  EXPECT_TRUE(why.isEmpty());
  EXPECT_TRUE(imageRows().isEmpty());
  nextOk = true;
  nextScale = 50;
  QString stored;
  ASSERT_TRUE(put(&jpeg, {}, false, false, &why, &stored)) << why.toStdString();
  EXPECT_TRUE(FakeRecordDlg::lastAlias.startsWith("+\\immagini\\")) << FakeRecordDlg::lastAlias.toStdString();
  EXPECT_EQ(QImage(stored).size(), QSize(150, 50));
  nextDb = true;
  ASSERT_TRUE(put(&jpeg, {}, false, false, &why, &stored));
  EXPECT_EQ(imageRows().last().split('|')[1].trimmed(), "1");
  EXPECT_TRUE(stored.isEmpty());
  (void)last;
}

// The FTP store: the row names "-\...", the cache keeps the copy, the server gets
// the picture and its thumbnail in the background; a server down stores nothing.
TEST_F(ImageStoreTest, TheFtpStoreUploadsInTheBackground) {
  if (!useFtp()) GTEST_SKIP() << "no python3-pyftpdlib";
  open12();
  const QByteArray jpeg = picture("JPG", 400, 300);
  QString stored, why;
  ASSERT_TRUE(put(&jpeg, {}, true, false, &why, &stored)) << why.toStdString();
  const QString ext = imageRows().last().split('|')[0].trimmed();
  ASSERT_TRUE(ext.startsWith("-\\immagini\\R\\ROSMAR\\")) << ext.toStdString();
  EXPECT_EQ(stored, dm->FtpCacheFolder() + QFileInfo(stored::RemotePath(ext)).fileName());
  EXPECT_EQ(readAll(stored), jpeg);
  ASSERT_TRUE(TFtpPutThread::WaitAll(20000));
  const QString onServer = ftp.root() + stored::RemotePath(ext);
  EXPECT_EQ(readAll(onServer), jpeg);
  const QImage thumb(ftp.root() + stored::ThumbRemotePath(ext));
  EXPECT_EQ(thumb.width(), 80);
  EXPECT_EQ(thumb.height(), 60);
  EXPECT_TRUE(QFile::exists(stored));  // the store keeps its local copy

  ftp.stop();
  EXPECT_FALSE(put(&jpeg, {}, true, false, &why));
  EXPECT_TRUE(why.contains("Impossibile connettere il server ftp")) << why.toStdString();
  EXPECT_EQ(imageRows().size(), 1);
}

// A background upload that fails is told on the main thread, and its cache copy
// (the only one) stays, also when a thumbnail record is freed.
TEST_F(ImageStoreTest, AFailedUploadIsToldAndTheCacheCopyStays) {
  if (!useFtp()) GTEST_SKIP() << "no python3-pyftpdlib";
  open12();
  const QString local = dm->FtpCacheFolder() + "solo.jpg";
  writeFile(local, picture("JPG"));
  prompter.clear();
  auto* t = new TFtpPutThread(ftp.user(), ftp.password(), ftp.host(), ftp.port());
  t->fileftp = "/non/esiste";  // the folder is missing: the send fails
  t->filelocal = local;
  t->deleteFileCache = true;
  t->start();
  ASSERT_TRUE(TFtpPutThread::WaitAll(20000));
  EXPECT_TRUE(shown("Invio dell'immagine all'archivio FTP non riuscito")) << promptTexts();
  EXPECT_TRUE(QFile::exists(local));
  EXPECT_TRUE(TFtpPutThread::Unconfirmed(local));
}

// Folder import: copies count only what was stored, and only stored sources
// are offered for deletion; linking skips names already in the archive.
TEST_F(ImageStoreTest, FolderImportCountsAndDeletesOnlyStoredFiles) {
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  open12();
  const QString in = tmp.file("acquisiti");
  writeFile(in + "/uno.jpg", picture("JPG"));
  writeFile(in + "/due.png", picture("PNG"));
  writeFile(in + "/rotto.bmp", "non un bitmap");
  writeFile(in + "/note.txt", "testo");
  prompter.answer(ui::Button::Yes);
  EXPECT_EQ(store->ImportFolderImages(in, *dm->IBImmagini, true), 2);
  EXPECT_TRUE(shown("Recuperate 2 immagini")) << promptTexts();
  EXPECT_FALSE(QFile::exists(in + "/uno.jpg"));
  EXPECT_FALSE(QFile::exists(in + "/due.png"));
  EXPECT_TRUE(QFile::exists(in + "/rotto.bmp"));  // not stored: kept
  EXPECT_EQ(imageRows().size(), 2);

  const QString linked = tmp.file("collegati");
  writeFile(linked + "/tre.jpg", picture("JPG"));
  prompter.clear();
  EXPECT_EQ(store->ImportFolderImages(linked, *dm->IBImmagini, false), 1);
  EXPECT_EQ(store->ImportFolderImages(linked, *dm->IBImmagini, false), 0);  // already there
  EXPECT_TRUE(shown("Nessuna Immagine da recuperare"));
  EXPECT_TRUE(QFile::exists(linked + "/tre.jpg"));
  EXPECT_EQ(imageRows().size(), 3);
}

// The data module's requests go through the registered store.
TEST_F(ImageStoreTest, TheDataModuleStoresThroughTheRegisteredStore) {
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  open12();
  const QByteArray jpeg = picture("JPG");
  EXPECT_FALSE(dm->ImageStoreAvailable());
  EXPECT_FALSE(dm->StoreJpegInArchive(jpeg, true));
  SetImageStore(store.get());
  EXPECT_TRUE(dm->ImageStoreAvailable());
  EXPECT_TRUE(dm->StoreJpegInArchive(jpeg, true));
  EXPECT_TRUE(dm->StoreImageInArchive(source("x.jpg", jpeg), true));
  EXPECT_EQ(imageRows().size(), 2);
}

}  // namespace

// "Scansione" and "Scansione multi immagine" on the test scanner: each page an
// image of the patient at [Scanner] Dpi, described as a scan, the resolution of
// the last one kept for the pictures that follow.
TEST_F(ImageStoreTest, ScansBecomeImagesAtTheSetResolution) {
  lmtest::UseSaneTestBackend();
  if (!scanner::Available()) GTEST_SKIP() << "no libsane";
  cfg("update IMP_IMMAGINI set SAVETO = '1'");
  settings::IniFile(bin + "/sensori.ini").WriteInteger("Scanner", "Dpi", 60);
  open12();
  SetImageStore(store.get());
  dm->Action("ActionImgTwainScan")->trigger();
  EXPECT_TRUE(prompter.unanswered().isEmpty()) << promptTexts();
  QStringList r = rows("select EXTFILE from IMMAGINI where CODICE_CLIENTE = 12 order by AUTOID");
  ASSERT_EQ(r.size(), 1) << promptTexts();
  QFile f(settings::nativePath(dm->Alias->AliasToPath(r[0])));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r[0].toStdString();
  const std::optional<imaging::ExifFields> exif = imaging::ReadExif(f.readAll());
  ASSERT_TRUE(exif);
  EXPECT_TRUE(exif->description.startsWith("Scansione da ")) << exif->description.toStdString();
  EXPECT_EQ(int(exif->dpi), 60);
  EXPECT_EQ(int(AcqDpiCorrente), 60);

  dm->Action("ActionImgTwainScanMulti")->trigger();
  const QString scanned = rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12").value(0);
  EXPECT_GT(scanned.toInt(), 1) << promptTexts();

  // The chosen scanner is gone: the reason is told and nothing is stored.
  scanner::SetChosenDevice("test:99");
  prompter.setAcknowledgeBoxes(true);
  dm->Action("ActionImgTwainScan")->trigger();
  ASSERT_FALSE(prompter.texts().isEmpty());
  EXPECT_TRUE(prompter.texts().last().contains("test:99")) << promptTexts();
  EXPECT_EQ(rows("select count(*) from IMMAGINI where CODICE_CLIENTE = 12").value(0), scanned);
  scanner::SetChosenDevice(QString());
}
