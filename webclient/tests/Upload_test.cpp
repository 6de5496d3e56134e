// Document upload: the library's own checks, the FTP transfer against the
// loopback server, the resampled copy.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "CloudFixture.h"
#include "DMWebClient.h"
#include "FtpTestServer.h"
#include "RecordStudio.h"
#include "ResizeForUpload.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"

using namespace cloudtest;

namespace {

// A JPEG of roughly the asked size (noise does not compress).
QString jpeg(const QString& path, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  // The generator starts from a fixed seed and wraps modulo 2^32, so a given width and height
  // yield the same pixels on every run and the size assertions below stay repeatable.
  quint32 seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      img.setPixel(x, y, seed | 0xff000000u);
    }
  QImageWriter wr(path, "jpeg");
  wr.setQuality(95);
  wr.write(img);
  return path;
}

// Fixture joining a fake cloud, whose reply hands out FTP credentials, to a real FTP server on the
// loopback. Tests call save() and then look at the reply object, the server's folder and the
// recorded requests.
class Upload : public CloudTest {
protected:
  lmtest::FtpTestServer ftp;
  IWebClientCreaLog* ops = nullptr;
  QString password;

  void SetUp() override {
    // The skip returns from SetUp, so it has to come before anything that needs the server; the
    // test bodies are then not run.
    if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "python3-pyftpdlib mancante (scripts/setup)";
    ASSERT_TRUE(ftp.start());
    QDir(ftp.root()).mkpath("docs");
    // The route handler below reads this member at each request, not a copy taken here. A test can
    // therefore change it after SetUp and have the cloud hand out a wrong password.
    password = ftp.password();
    prepare();
    route("/documentis/get_upload.json", [this](const lmtest::FakeRequest&, const json::Object&) {
      return lmtest::FakeReply::json(QString(R"({"codice":0,"dati":[{"FTP_URL":"127.0.0.1","FTP_USR":"%1","FTP_PWD":"%2","FTP_PORTA":%3,"FTP_DIR":"docs"}]})")
                                         .arg(ftp.user(), password)
                                         .arg(ftp.port())
                                         .toUtf8());
    });
    ops = GetWebClientCreaLog();
    SetErrorLine([this](const QString& t) { errorLines << t; });
  }
  // Runs one upload for patient "P1" and returns the reply object. With remote left empty the file
  // arrives under its own name, as the checks on piccola.jpg and grande.jpg rely on.
  json::Object save(const QString& file, const QString& remote = QString()) {
    json::Object r;
    DMWClient().FileSalvaFtp(file, remote, r, "P1", true, "", "documentis");
    return r;
  }
  QStringList tempCopies() { return QDir(QDir::tempPath()).entryList({"lmup-*"}); }
};

TEST_F(Upload, ChecksComeBeforeAnyRequest) {
  json::Object r = save(tmp.file("nota.txt"));  // no such file, but the type is checked first
  EXPECT_EQ(r.S("response_message"), "Tipo File non consentito");
  // No "codice" key means the refusal was made locally: there was no cloud answer to copy one
  // from.
  EXPECT_FALSE(r.has("codice"));
  EXPECT_TRUE(cloud.requests("/documentis/get_upload.json").isEmpty());
  // A name without an extension, and an accepted type whose file does not exist, both leave the
  // reply null instead of carrying a message.
  EXPECT_TRUE(save(tmp.file("senza")).isNull());
  EXPECT_TRUE(save(tmp.file("manca.jpg")).isNull());

  // PDF: never resampled; storage is checked before the largest size
  TRecordStudio& s = RecordStudio();
  QFile pdf(tmp.file("a.PDF"));
  pdf.open(QIODevice::WriteOnly);
  pdf.write(QByteArray(3000, 'p'));
  pdf.close();
  // The 3000-byte file breaks both limits here, so the message shows which one is tested first.
  // Raising dim_rim alone then brings out the other message.
  s.dim_rim = 2000;
  s.max_file = 1000;
  EXPECT_EQ(save(pdf.fileName()).S("response_message"), "Spazio a disposizione esaurito");
  s.dim_rim = 100000;
  EXPECT_EQ(save(pdf.fileName()).S("response_message"), "Dimensione del file troppo grande");
  s.max_file = 3000;  // exactly as large as accepted
  r = save(pdf.fileName(), "referto 1.pdf");
  EXPECT_EQ(r.I("codice"), 0);
  EXPECT_EQ(r.I("filesize"), 3000);
  // A successful upload takes its size off the free storage: 100000 - 3000 = 97000.
  EXPECT_EQ(s.dim_rim, 97000);
  EXPECT_TRUE(QFile::exists(ftp.root() + "/docs/referto 1.pdf"));
  // Of the six saves so far only the last one passed the checks, hence a single request.
  EXPECT_EQ(cloud.requests("/documentis/get_upload.json").size(), 1);

  // an image that cannot be read
  QFile bad(tmp.file("rotta.jpg"));
  bad.open(QIODevice::WriteOnly);
  // 300000 bytes exceed both the 97000 left and the 3000 accepted, yet code 10 is expected: an
  // unreadable picture is reported ahead of either limit.
  bad.write(QByteArray(300000, 'x'));
  bad.close();
  r = save(bad.fileName());
  EXPECT_EQ(r.I("codice"), 10);
  EXPECT_EQ(r.S("response_message"), "Errore nel calcolare la dimensione del file");
}

TEST_F(Upload, PicturesAreSentSmallerAndTheCopyGoes) {
  RecordStudio().max_file = 10000000;
  const QString small = jpeg(tmp.file("piccola.jpg"), 200, 150);
  // Guards the premise of this part: above the threshold the picture would be resampled and the
  // byte comparison below would mean nothing.
  ASSERT_LT(QFileInfo(small).size(), kResizeThreshold);
  json::Object r = save(small);
  EXPECT_EQ(r.I("filesize"), QFileInfo(small).size());  // sent unchanged
  QFile sent(ftp.root() + "/docs/piccola.jpg");
  ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
  QFile orig(small);
  orig.open(QIODevice::ReadOnly);
  EXPECT_EQ(sent.readAll(), orig.readAll());

  // Taken as a baseline, so copies left in the shared temporary folder by something else do not
  // fail the later comparison.
  const QStringList before = tempCopies();
  const QString big = jpeg(tmp.file("grande.jpg"), 1200, 900);
  ASSERT_GT(QFileInfo(big).size(), kResizeThreshold);
  r = save(big);
  EXPECT_EQ(r.I("codice"), 0);
  const QImage got(ftp.root() + "/docs/grande.jpg");
  // Both sides shrink by the same factor: 1200 to 640 is 8/15, and 900 * 8/15 = 480.
  EXPECT_EQ(got.size(), QSize(640, 480));
  // The reported size is that of the resampled copy on the server, not of the source picture.
  EXPECT_EQ(r.I("filesize"), QFileInfo(ftp.root() + "/docs/grande.jpg").size());
  EXPECT_EQ(tempCopies(), before);  // the copy is deleted after the put
  EXPECT_TRUE(QFile::exists(big));

  // a source lying in the temporary folder survives its own upload
  const QString inTemp = jpeg(QDir::tempPath() + "/lmtest-sorgente.jpg", 1200, 900);
  // Clean-up must delete only the copy made for the upload. Choosing what to delete by folder
  // would take this source file too.
  save(inTemp);
  EXPECT_TRUE(QFile::exists(inTemp));
  QFile::remove(inTemp);

  // and a deletion gives the space back
  const qint64 before2 = RecordStudio().dim_rim;
  // r is reused and now holds the deletion's reply, so the "filesize" read below is the amount
  // given back, not the one uploaded.
  DMWClient().FileDeleteFtp("grande.jpg", "documentis", r, "P1", "D1");
  EXPECT_FALSE(QFile::exists(ftp.root() + "/docs/grande.jpg"));
  EXPECT_EQ(RecordStudio().dim_rim, before2 + r.I("filesize"));
  // Without this the previous check would also pass if nothing had been freed, as adding 0 leaves
  // the total equal.
  EXPECT_GT(r.I("filesize"), 0);
}

TEST_F(Upload, FtpFailuresAndTheQueueWriter) {
  RecordStudio().max_file = 10000000;
  // Takes effect at the next get_upload request, since the handler reads the member then. The
  // cloud still answers normally and only the FTP log-in fails.
  password = "sbagliata";
  json::Object r = save(jpeg(tmp.file("a.jpg"), 100, 100));
  EXPECT_EQ(r.I("codice"), 20);
  EXPECT_TRUE(r.S("response_message").startsWith("Accesso negato")) << r.S("response_message").toStdString();
  EXPECT_TRUE(r.S("response_message").endsWith("host:127.0.0.1"));

  // the queue writer: an FTP failure still queues; a refusal of the checks does not
  json::Object result;
  ops->CreaLogDocumento(obj(QString(R"({"path_doc":"%1","id_web":"","id_web_paz":"P1","nome_documento":"Foto"})")
                                .arg(tmp.file("a.jpg")).toUtf8().constData()),
                        result);
  // The wrong password is still in force, so this row was queued despite the failed transfer.
  // PATH_DOC holds the bare file name, not the local path.
  EXPECT_EQ(queueRows("PATH_DOC, TITOLO"), QStringList{"a.jpg|Foto"});
  result = json::Object();
  ops->CreaLogDocumento(obj(QString(R"({"path_doc":"%1","id_web":"","nome_documento":"Nota"})")
                                .arg(tmp.file("nota.txt")).toUtf8().constData()),
                        result);
  EXPECT_EQ(result.S("response_message"), "Tipo File non consentito");
  // Being the first entry, it also shows that the FTP failure above wrote nothing to the error
  // line.
  EXPECT_EQ(errorLines.value(0), "Tipo File non consentito");
  EXPECT_EQ(queueRows("TITOLO"), QStringList{"Foto"});

  // a refused upload account: "Codice n." on the error line, nothing queued, empty result
  reply("/documentis/get_upload.json", R"({"codice":15,"response_message":"quota"})");
  // Starts from a non-null object, so the isNull() check below proves that the call itself emptied
  // it.
  result = json::Object::New();
  ops->CreaLogDocumento(obj(QString(R"({"path_doc":"%1","id_web":"","nome_documento":"Altra"})")
                                .arg(tmp.file("a.jpg")).toUtf8().constData()),
                        result);
  EXPECT_TRUE(result.isNull());
  EXPECT_EQ(errorLines.value(1), "Codice n. 15: quota");
  EXPECT_EQ(queueRows("TITOLO"), QStringList{"Foto"});
}

TEST(Resize, LanczosKeepsFlatColourAndShape) {
  QImage flat(1000, 500, QImage::Format_RGB32);
  flat.fill(QColor(10, 120, 240));
  const QImage out = LanczosResize(flat, 640, 320);
  EXPECT_EQ(out.size(), QSize(640, 320));
  // The corner points matter because the filter reaches past the picture there; weights that no
  // longer added up to one would shift the colour.
  for (QPoint p : {QPoint(0, 0), QPoint(320, 160), QPoint(639, 319)}) EXPECT_EQ(out.pixelColor(p), QColor(10, 120, 240));
  // a sharp edge stays where it was
  QImage half(1000, 100, QImage::Format_RGB32);
  half.fill(Qt::black);
  for (int y = 0; y < 100; ++y)
    for (int x = 500; x < 1000; ++x) half.setPixel(x, y, 0xffffffff);
  const QImage h = LanczosResize(half, 100, 10);
  // The scale is 10, so the edge at x = 500 lands at 50. Pixels 45 and 54 lie a few pixels to
  // either side, and the limits 20 and 235 leave room for the filter's ringing.
  EXPECT_LT(qGray(h.pixel(45, 5)), 20);
  EXPECT_GT(qGray(h.pixel(54, 5)), 235);
}

}  // namespace
