// Copy, move and deletion of a patient between two data files with his image
// and document files, over every pair of stores (folders, database, FTP store),
// on real files in folders of their own and a loopback FTP server.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DbFixtures.h"
#include "FtpTestServer.h"
#include "patient/CopySpostaRun.h"

using namespace transfer;

namespace {

QByteArray picture(const char* format, QColor colour) {
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// 5 ROSSI MARIO (badge B5), folder 1, a prescription with a detail, an image row
// and two document rows (one of his, one linking a practice template, ICONA -4).
QString sourceFile() {
  static const QString f = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (5, 'ROSSI', 'MARIO', 'B5', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (5, 1, 1, 'Prima', '0')",
      "insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, ID_WEB) values (5, 'rossi', 'W-55')",
      "insert into PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE, SINTESI) values (5, 1, 'Antibiotico')",
      "insert into PRESCR_DETT (CODICE_CLIENTE, ID_PRESCRIZIONE, ID_PRESCR_DETT, SNOMECOMM) values (5, 1, 1, 'AMOX')",
      "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, TITOLO, LINK) values (5, 1, 'Consenso', '+\\doc\\consenso.pdf')",
      "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, TITOLO, LINK, ICONA) values (5, 2, 'Modello', '+\\modelli\\privacy.rtf', -4)",
  });
  return f;
}

QString destFile() {
  static const QString f = pattest::newFileWith(
      {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (9, 'VERDI', 'ANNA', 'B9', 0)"},
      {{"COD_AN_GEN", 20}});
  return f;
}

// A separate image database, built as the administration window builds one.
QString imageDatabase() {
  const QString script = pattest::scripts() + "/newGdbimage.txt";
  return lmtest::cachedDatabase(
      "patient-images", lmtest::filesFingerprint({script}),
      [script](db::Database& d) {
        db::Transaction tr(&d);
        db::ScriptRunner r(&d, &tr);
        r.loadFromFile(script);
        tr.start();
        r.execute();
        tr.commit();
      },
      1);
}

class CopyRun : public ::testing::Test {
protected:
  QTemporaryDir root;
  QString dirA = root.filePath("a"), dirB = root.filePath("b");
  QString pathA = dirA + "/PAZ.GDB", pathB = dirB + "/PAZ.GDB";
  std::unique_ptr<db::Database> a, b;
  lmtest::FtpTestServer ftp;
  bool ftpUp = false;

  void SetUp() override {
    QDir().mkpath(dirA);
    QDir().mkpath(dirB);
    for (const auto& [from, to] : {std::pair{sourceFile(), pathA}, {destFile(), pathB}}) {
      ASSERT_TRUE(QFile::copy(from, to));
      QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    a = pattest::open(pathA);
    b = pattest::open(pathB);
    writeFile(dirA + "/doc/consenso.pdf", "%PDF-1.4 consenso");
    writeFile(dirA + "/modelli/privacy.rtf", "{\\rtf1 modello}");
  }
  void TearDown() override {
    a.reset();
    b.reset();
  }
  // Both files and their folders as at the start (a table's next case).
  void fresh() {
    TearDown();
    QDir(dirA).removeRecursively();
    QDir(dirB).removeRecursively();
    QDir(root.filePath("cache")).removeRecursively();
    SetUp();
  }

  void sql(db::Database& d, const QString& text) {
    pattest::exec(&d, text);
    d.defaultTransaction()->commit();
  }
  QStringList rows(db::Database& d, const QString& text) {
    d.defaultTransaction()->startIfNeeded();
    d.defaultTransaction()->commitRetaining();
    return pattest::rows(&d, text);
  }
  // Where each file keeps its images: "1" folders, "0" database, "3" FTP, "2" a
  // separate image database (IMG.GDB beside the file).
  void stores(const QString& saveA, const QString& saveB) {
    for (auto [d, save] : {std::pair{a.get(), saveA}, {b.get(), saveB}}) {
      QString set = "update IMPOSTAZIONI set SAVETO = '" + save + "'";
      if (save == "2") {
        const QString images = QFileInfo(d->databaseName()).absolutePath() + "/IMG.GDB";
        QFile::remove(images);
        ASSERT_TRUE(QFile::copy(imageDatabase(), images));
        QFile::setPermissions(images, QFile::ReadOwner | QFile::WriteOwner);
        set += ", EXTERNAL_GDB = '" + images + "'";
      }
      if (save == "3") {
        if (!ftpUp) {
          ftpUp = ftp.start();
          if (!ftpUp) GTEST_SKIP() << ftp.error().toStdString();
        }
        set += QString(", HOSTFTP = '%1', PORTFTP = %2, USERFTP = '%3', PWDFTP = '%4'")
                   .arg(ftp.host())
                   .arg(ftp.port())
                   .arg(ftp.user(), ftp.password());
      }
      sql(*d, set);
    }
  }
  std::unique_ptr<TCopyRunner> runner() {
    a->close();
    b->close();
    const QStringList params{"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()};
    TPracticeStore practice;
    practice.cacheFolder = root.filePath("cache") + "/";
    practice.documentsFolder = root.filePath("Documenti");
    auto r = std::make_unique<TCopyRunner>(std::vector<TDataFileRef>{{pathA, params, 1}, {pathB, params, 1}}, practice);
    r->missingImageText = [](const QString& p) { return "Immagine mancante: " + p; };
    r->makeBadge = [] { return QString("NEWBADGE"); };
    return r;
  }
  void reopen() {
    a->open();
    b->open();
  }
  void run(TCopyMode mode, TCopyOptions o = {}, bool cloud = false, const std::function<void(TCopyRunner&)>& tune = {}) {
    auto r = runner();
    if (tune) tune(*r);
    TCopySettings s;
    s.mode = mode;
    s.options = o;
    s.cloud = cloud;
    std::exception_ptr failure;
    try {
      r->RunEntry({0, 1, 5, "ROSSI MARIO"}, s);
    } catch (...) {
      failure = std::current_exception();
    }
    errors = r->errors;
    r.reset();
    reopen();
    if (failure) std::rethrow_exception(failure);
  }
  QStringList errors;
  // Where a file's image rows are: its separate image database when it has one.
  std::unique_ptr<db::Database> imagesOf(db::Database& d) {
    const QString images = QFileInfo(d.databaseName()).absolutePath() + "/IMG.GDB";
    const QStringList set = rows(d, "select coalesce(SAVETO, '') || '|' || coalesce(EXTERNAL_GDB, '') from IMPOSTAZIONI");
    return pattest::open(set.value(0) == "2|" + images ? images : d.databaseName());
  }
  // A picture of patient 5, folder 1, kept in the source's image rows.
  void putPicture(int autoid, const QByteArray& bytes) {
    auto images = imagesOf(*a);
    pattest::exec(images.get(), "select 1 from RDB$DATABASE");
    db::Query q(images.get(), images->defaultTransaction());
    q.setSQL("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, GRAPHICS) values (5, 1, :N, :G)");
    q.bind("N", autoid);
    q.bind("G", bytes);
    q.execute();
    images->defaultTransaction()->commit();
  }
  // The destination's copy of the image row: EXTFILE and GRAPHICS.
  QString destImage() {
    const QStringList r = rows(*imagesOf(*b), "select EXTFILE, GRAPHICS from IMMAGINI where CODICE_CLIENTE = 21");
    return r.isEmpty() ? QString("none") : r.first();
  }
  QString ftpFile(const QString& stored) { return ftp.root() + QString(stored.mid(1)).replace('\\', '/'); }
  QString bFile(const QString& stored) { return dirB + QString(stored.mid(1)).replace('\\', '/'); }
};

}  // namespace

// Each pair of stores: the image follows its row, the row names it the destination's way.
TEST_F(CopyRun, AnImageFollowsItsRowBetweenEveryPairOfStores) {
  enum class Src { File, Picture, Ftp };
  struct Case {
    const char* what;
    Src src;
    const char* saveA;
    const char* saveB;
  };
  const Case cases[] = {
      {"folders to folders", Src::File, "1", "1"}, {"folders to database", Src::File, "1", "0"},
      {"database to folders", Src::Picture, "0", "1"}, {"database to database", Src::Picture, "0", "0"},
      {"database to FTP", Src::Picture, "0", "3"}, {"folders to FTP", Src::File, "1", "3"},
      {"FTP to folders", Src::Ftp, "3", "1"},      {"FTP to FTP", Src::Ftp, "3", "3"},
      {"folders to image database", Src::File, "1", "2"},
      {"database to image database", Src::Picture, "0", "2"},
      {"image database to image database", Src::Picture, "2", "2"},
      {"image database to folders", Src::Picture, "2", "1"},
      {"FTP to image database", Src::Ftp, "3", "2"},
  };
  const QByteArray png = picture("PNG", Qt::red), jpeg = picture("JPG", Qt::blue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    stores(c.saveA, c.saveB);
    if (IsSkipped()) return;
    QString stored;
    switch (c.src) {
      case Src::File:
        stored = "+\\immagini\\R\\foto.png";
        writeFile(dirA + "/immagini/R/foto.png", png);
        sql(*a, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (5, 1, 1, '" + stored + "')");
        break;
      case Src::Picture:
        putPicture(1, jpeg);
        break;
      case Src::Ftp:
        stored = "-\\immagini\\R\\foto.jpg";
        writeFile(ftpFile(stored), jpeg);
        writeFile(ftpFile("-\\immagini\\R\\foto_thb.jpg"), picture("JPG", Qt::green));
        sql(*a, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (5, 1, 1, '" + stored + "')");
        break;
    }
    run(TCopyMode::Copia);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    const QStringList row = destImage().split('|');
    ASSERT_EQ(row.size(), 2) << destImage().toStdString();
    const QString ext = row[0];
    auto destImages = imagesOf(*b);
    const QByteArray blob =
        rows(*destImages, "select count(*) from IMMAGINI where CODICE_CLIENTE = 21 and GRAPHICS is not null").value(0) == "1"
            ? QByteArray("yes")
            : QByteArray();
    const QByteArray sourceBytes = c.src == Src::File ? png : jpeg;
    if (QString(c.saveB) == "2")  // the rows are in the image database alone
      EXPECT_EQ(rows(*b, "select count(*) from IMMAGINI"), QStringList{"0"});
    if (QString(c.saveB) == "0" || QString(c.saveB) == "2") {
      // kept inside the database, as JPEG whatever the source's kind
      EXPECT_TRUE(ext.isEmpty()) << ext.toStdString();
      EXPECT_FALSE(blob.isEmpty());
      db::Query q(destImages.get(), destImages->defaultTransaction());
      q.setSQL("select GRAPHICS from IMMAGINI where CODICE_CLIENTE = 21");
      q.execute();
      ASSERT_TRUE(q.next());
      EXPECT_TRUE(q.value(0).asBytes().startsWith("\xFF\xD8"));
      q.close();
    } else if (QString(c.saveB) == "3") {
      EXPECT_TRUE(ext.startsWith("-\\immagini\\")) << ext.toStdString();
      EXPECT_TRUE(blob.isEmpty());
      EXPECT_EQ(readFile(ftpFile(ext)), sourceBytes);
      const QString thumb = ftpFile(ext).left(ftpFile(ext).lastIndexOf('.')) + "_thb.jpg";
      EXPECT_TRUE(QFileInfo::exists(thumb)) << thumb.toStdString();
    } else {
      EXPECT_TRUE(ext.startsWith("+\\immagini\\")) << ext.toStdString();
      EXPECT_TRUE(blob.isEmpty());
      EXPECT_EQ(readFile(bFile(ext)), sourceBytes);
      if (c.src == Src::File) EXPECT_TRUE(ext.endsWith(".png"));
    }
    // a copy leaves the source as it was
    EXPECT_EQ(rows(*imagesOf(*a), "select count(*) from IMMAGINI where CODICE_CLIENTE = 5"), QStringList{"1"});
    if (c.src == Src::File) EXPECT_TRUE(QFileInfo::exists(dirA + "/immagini/R/foto.png"));
    if (c.src == Src::Ftp) EXPECT_TRUE(QFileInfo::exists(ftpFile(stored)));
  }
}

// A move: the destination has him and his files; the source loses his rows and the
// files that were copied, never a template a row only links, never a file of its FTP store.
TEST_F(CopyRun, AMoveRemovesTheSourceOnlyAfterTheCopyAndKeepsLinkedFiles) {
  stores("1", "1");
  writeFile(dirA + "/immagini/R/foto.png", picture("PNG", Qt::red));
  sql(*a, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (5, 1, 1, '+\\immagini\\R\\foto.png')");
  run(TCopyMode::Sposta);
  EXPECT_EQ(rows(*a, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"0"});
  for (const char* t : {"CARTELLE", "IMMAGINI", "DOCUMENTI", "PRESCRIZIONE", "PRESCR_DETT", "WEBACCOUNT"})
    EXPECT_EQ(rows(*a, QString("select count(*) from %1 where CODICE_CLIENTE = 5").arg(t)), QStringList{"0"}) << t;
  EXPECT_FALSE(QFileInfo::exists(dirA + "/immagini/R/foto.png"));
  EXPECT_FALSE(QFileInfo::exists(dirA + "/doc/consenso.pdf"));
  EXPECT_TRUE(QFileInfo::exists(dirA + "/modelli/privacy.rtf"));  // linked, not his
  const QStringList docs = rows(*b, "select IDDOC, LINK from DOCUMENTI where CODICE_CLIENTE = 21 order by IDDOC");
  ASSERT_EQ(docs.size(), 2);
  const QString link = docs[0].section('|', 1);
  EXPECT_TRUE(link.contains("\\doc\\") && link.endsWith(".pdf")) << link.toStdString();
  EXPECT_EQ(readFile(bFile(link)), QByteArray("%PDF-1.4 consenso"));
  EXPECT_EQ(docs[1], "2|+\\modelli\\privacy.rtf");  // the template keeps its link
  EXPECT_EQ(rows(*b, "select SNOMECOMM from PRESCR_DETT where CODICE_CLIENTE = 21"), QStringList{"AMOX"});
}

// Image rows kept in separate image databases: a move takes them out of the source's
// and writes them into the destination's in one commit with the data file; when the
// destination's image database refuses that commit, neither file changes. A deletion
// empties the source's image database too.
TEST_F(CopyRun, ImageRowsOfASeparateDatabaseGoWithThePatient) {
  const QByteArray jpeg = picture("JPG", Qt::blue);
  stores("2", "2");
  putPicture(7, jpeg);
  {
    auto images = imagesOf(*b);
    sql(*images, "create exception NO_COMMIT 'rifiutato'");
    sql(*images,
        "create trigger REFUSE on transaction commit as begin "
        "if (exists(select 1 from IMMAGINI)) then exception NO_COMMIT; end");
  }
  EXPECT_THROW(run(TCopyMode::Sposta), std::exception);
  EXPECT_EQ(rows(*b, "select count(*) from ANAGRAFICA where BADGE = 'B5'"), QStringList{"0"});
  EXPECT_EQ(rows(*imagesOf(*b), "select count(*) from IMMAGINI"), QStringList{"0"});
  EXPECT_EQ(rows(*a, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"1"});
  EXPECT_EQ(rows(*imagesOf(*a), "select count(*) from IMMAGINI where CODICE_CLIENTE = 5"), QStringList{"1"});

  sql(*imagesOf(*b), "drop trigger REFUSE");
  run(TCopyMode::Sposta);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(rows(*a, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"0"});
  EXPECT_EQ(rows(*imagesOf(*a), "select count(*) from IMMAGINI"), QStringList{"0"});
  // (the refused try drew a code: generators stay drawn)
  const QString code = rows(*b, "select CODICE_CLIENTE from ANAGRAFICA where BADGE = 'B5'").value(0);
  EXPECT_EQ(rows(*imagesOf(*b), "select CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID from IMMAGINI"), QStringList{code + "|1|7"});
  EXPECT_EQ(rows(*b, "select count(*) from IMMAGINI"), QStringList{"0"});

  // Merges in one file: the absorbed patient's and folder's image rows follow them.
  fresh();
  stores("2", "1");
  putPicture(7, jpeg);
  sql(*a, "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (6, 'ROSSI', 'M.', 'B6', 0)");
  sql(*a, "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, TIPO, DISATTIVA) values (6, 1, 1, 'Doppia', '0')");
  sql(*imagesOf(*a), "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (6, 1, 8, 'x.jpg')");
  {
    const std::unique_ptr<db::Database> images = OpenImageDatabase(*a);
    ASSERT_TRUE(images);
    MergePatients(*a, 5, {6}, false, images.get());
    EXPECT_EQ(rows(*images, "select CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID from IMMAGINI order by AUTOID"),
              QStringList({"5|1|7", "5|2|8"}));
    MergeFolders(*a, 5, 1, {2}, {}, {}, images.get());
    EXPECT_EQ(rows(*images, "select CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID from IMMAGINI order by AUTOID"),
              QStringList({"5|1|7", "5|1|8"}));
  }
  run(TCopyMode::Cancella);
  EXPECT_EQ(rows(*imagesOf(*a), "select count(*) from IMMAGINI"), QStringList{"0"});
}

// An image database that cannot be reached: nothing of the patient is touched.
TEST_F(CopyRun, AnUnreachableImageDatabaseLeavesThePatientAlone) {
  stores("1", "1");
  sql(*b, "update IMPOSTAZIONI set SAVETO = '2', EXTERNAL_GDB = '" + dirB + "/manca/IMG.GDB'");
  try {
    run(TCopyMode::Sposta);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Archivio immagini")) << e.what();
  }
  EXPECT_EQ(rows(*b, "select count(*) from ANAGRAFICA where BADGE = 'B5'"), QStringList{"0"});
  EXPECT_EQ(rows(*a, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"1"});
}

// A failure half way (a refusing trigger on the destination's last table): both files
// as they were, and no file left in the destination's folders.
TEST_F(CopyRun, AFailureHalfWayLeavesBothFilesWhole) {
  stores("1", "1");
  writeFile(dirA + "/immagini/R/foto.png", picture("PNG", Qt::red));
  sql(*a, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (5, 1, 1, '+\\immagini\\R\\foto.png')");
  sql(*b, "create exception NO_COPY 'rifiutato'");
  sql(*b, "create trigger REFUSE for PRESCR_DETT before insert as begin exception NO_COPY; end");
  EXPECT_THROW(run(TCopyMode::Sposta), std::exception);
  EXPECT_EQ(rows(*b, "select count(*) from ANAGRAFICA where BADGE = 'B5'"), QStringList{"0"});
  EXPECT_EQ(rows(*b, "select count(*) from DOCUMENTI"), QStringList{"0"});
  std::function<int(const QString&)> count = [&](const QString& dir) {
    int n = 0;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
      n += fi.isDir() ? count(fi.filePath()) : (fi.fileName() == "PAZ.GDB" ? 0 : 1);
    return n;
  };
  EXPECT_EQ(count(dirB), 0);
  // the source keeps everything
  EXPECT_EQ(rows(*a, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"1"});
  EXPECT_TRUE(QFileInfo::exists(dirA + "/immagini/R/foto.png"));
  EXPECT_TRUE(QFileInfo::exists(dirA + "/doc/consenso.pdf"));
}

// "Cancella": his rows and his files go, a linked template stays; the cloud is
// asked to remove him only when the practice keeps patients there.
TEST_F(CopyRun, DeletionRemovesRowsThenOwnedFilesAndTellsTheCloud) {
  for (bool cloud : {false, true}) {
    SCOPED_TRACE(cloud);
    fresh();
    stores("1", "1");
    QStringList removed;
    run(TCopyMode::Cancella, {}, cloud, [&](TCopyRunner& r) { r.deleteCloud = [&](const QString& id) { removed << id; }; });
    EXPECT_EQ(rows(*a, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 5"), QStringList{"0"});
    EXPECT_EQ(rows(*a, "select count(*) from DOCUMENTI where CODICE_CLIENTE = 5"), QStringList{"0"});
    EXPECT_FALSE(QFileInfo::exists(dirA + "/doc/consenso.pdf"));
    EXPECT_TRUE(QFileInfo::exists(dirA + "/modelli/privacy.rtf"));
    EXPECT_EQ(removed, cloud ? QStringList{"W-55"} : QStringList{});
  }
}

// Files that cannot be had: a missing image is logged and keeps its path, a missing
// document passes silently, an empty file on the FTP store is not copied; the rows come.
TEST_F(CopyRun, MissingFilesKeepTheirPaths) {
  stores("3", "1");
  if (IsSkipped()) return;
  writeFile(ftpFile("-\\immagini\\vuota.jpg"), QByteArray());
  sql(*a, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (5, 1, 1, '+\\immagini\\manca.jpg')");
  sql(*a, "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE) values (5, 1, 2, '-\\immagini\\vuota.jpg')");
  QFile::remove(dirA + "/doc/consenso.pdf");
  run(TCopyMode::Copia);
  EXPECT_EQ(rows(*b, "select AUTOID, EXTFILE from IMMAGINI where CODICE_CLIENTE = 21 order by AUTOID"),
            QStringList({"1|+\\immagini\\manca.jpg", "2|-\\immagini\\vuota.jpg"}));
  EXPECT_EQ(rows(*b, "select LINK from DOCUMENTI where CODICE_CLIENTE = 21 and IDDOC = 1"), QStringList{"+\\doc\\consenso.pdf"});
  ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].contains("manca.jpg"));
  EXPECT_TRUE(errors[1].contains("vuota.jpg"));
}

// "X": a run told to stop writes nothing.
TEST_F(CopyRun, AStoppedCopyWritesNothing) {
  stores("1", "1");
  EXPECT_THROW(run(TCopyMode::Copia, {}, false, [](TCopyRunner& r) { r.stop = true; }), TStopped);
  EXPECT_EQ(rows(*b, "select count(*) from ANAGRAFICA where BADGE = 'B5'"), QStringList{"0"});
}

TEST(CopyRunMerge, RefusalsOfAMerge) {
  struct Case {
    QList<TCopyEntry> entries;
    const char* reason;  // empty: allowed
  };
  const Case cases[] = {
      {{}, "Selezionare almeno due nominativi"},
      {{{0, -1, 5, "A"}}, "Selezionare almeno due nominativi"},
      {{{0, -1, 5, "A"}, {1, -1, 6, "B"}}, "I pazienti da unire devono essere sullo stesso file"},
      {{{1, -1, 5, "A"}, {1, -1, 6, "B"}, {1, -1, 7, "C"}}, ""},
  };
  for (const Case& c : cases) {
    const QString r = MergeRefusal(c.entries);
    if (QString(c.reason).isEmpty()) {
      EXPECT_TRUE(r.isEmpty()) << r.toStdString();
    } else {
      EXPECT_TRUE(r.startsWith("Impossibile effettuare l'unione\r\n\r")) << r.toStdString();
      EXPECT_TRUE(r.endsWith(c.reason)) << r.toStdString();
    }
  }
}
