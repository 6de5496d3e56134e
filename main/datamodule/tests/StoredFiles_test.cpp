// Stored files of a patient through the data module on an embedded data file and
// a local FTP server: the stored-path rules, documents stored in the patient's
// folder or on the store (names never reused, nothing left without its row),
// fetching them back (cache, resume, background, stop), templates to issue, the
// template of a treatment, the delete rules, and the thumbnails of a strip.
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QBuffer>
#include <QPainter>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "ControlImage.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "EventWait.h"
#include "FolderFixture.h"
#include "MoneyFixture.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "Ipc.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "TestStrip.h"
#include "documents/StoredNames.h"
#include "Commands.h"
#include "images/PictureWindowsLink.h"
#include "TestImages.h"

namespace {

TEST(StoredNames, PathsNamesCapsAndZones) {
  struct Case {
    QString got, expected;
  } cases[] = {
      {stored::RemotePath("-\\immagini\\R\\ROSMAR\\x.jpg"), "/immagini/R/ROSMAR/x.jpg"},
      {stored::RemotePath("-\\..\\..\\etc\\passwd"), "/etc/passwd"},  // never above the root
      {stored::RemotePath("/a/./b/x.jpg"), "/a/b/x.jpg"},
      {stored::ThumbRemotePath("-\\img\\pano.jpeg"), "/img/pano_thb.jpg"},
      {stored::ThumbRemotePath("-\\img.v2\\senza"), "/img.v2/senza_thb.jpg"},
      {stored::RemoteFolder("/a/b/x.jpg"), "/a/b"},
      {stored::RemoteFolder("/x.jpg"), "/"},
      {stored::CachePath("/c", "-\\a\\b\\x.jpg"), "/c/x.jpg"},
      {stored::CachePath("/c/", "-\\"), ""},
      {stored::FtpForm("+\\immagini\\x.pdf"), "-\\immagini\\x.pdf"},
      {stored::FtpForm("/altrove/x.pdf"), ""},
      {stored::SafeNamePart("D'AMICO"), "D'AMICO"},
      {stored::SafeNamePart("a/b\\c:d*e?f\"g<h>i|j\tk"), "a_b_c_d_e_f_g_h_i_j_k"},
      {stored::SafeNamePart(".."), "_"},
      {stored::DocumentTarget("\\\\srv\\D\\imm\\R\\ROSMAR\\B12-5.jpg", "/tmp/Referto.PDF"), "\\\\srv\\D\\imm\\R\\ROSMAR\\doc\\B12-5.PDF"},
      {stored::DocumentTarget("/i/R/B1242.jpg", "/tmp/senza"), "/i/R/doc/B1242"},
      {stored::DocumentKind("x.PDF"), "File PDF"},
      {stored::DocumentKind("x.verylongext"), "File veryl"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_EQ(stored::ThumbCap(1), 5);
  EXPECT_EQ(stored::ThumbCap(3), 20);
  EXPECT_EQ(stored::ThumbCap(4), 50);
  EXPECT_EQ(stored::ThumbCap(0), -1);
  EXPECT_TRUE(stored::ZoneMatches("11 12", {"11"}));
  EXPECT_TRUE(stored::ZoneMatches("21 11", {"", "11"}));
  EXPECT_FALSE(stored::ZoneMatches("GL", {"11"}));
  EXPECT_TRUE(stored::ZoneMatches("GL", {" "}));
}

// 12 ROSSI MARIO (badge B12, folder 1), 13 BIANCHI ANNA.
const QString& storedFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, DOTTORE) values (12, 'ROSSI', 'MARIO', "
      "'B12', 0, 'DR')",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (13, 'BIANCHI', 'ANNA', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "DOTTORE) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 'DR')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (13, 1, 1, '0', 1, '2024-01-01', 'Unica')"});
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
QByteArray jpeg(const QColor& c, int w = 64, int h = 48) { return lmtest::jpegBytes(c, w, h); }

class DMStoredFiles : public dmtest::FolderTest {
protected:
  lmtest::FtpTestServer ftp;
  QString fixtureFile() override { return storedFile(); }
  QString images() const { return tmp.file("immagini"); }  // the data file's image folder
  void paz(const QString& s) { sql(s); }
  void open12() {
    start();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
    dm->SetCurIdFile(0);
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
  }
  bool useStore(bool ownRow) {
    if (!lmtest::FtpTestServer::available()) return false;
    EXPECT_TRUE(ftp.start()) << ftp.error().toStdString();
    const QString values = QString("'3', '%1', %2, '%3', '%4'").arg(ftp.host()).arg(ftp.port()).arg(ftp.user(), ftp.password());
    if (ownRow) {
      paz("update or insert into IMPOSTAZIONI (ID, SAVETO, HOSTFTP, PORTFTP, USERFTP, PWDFTP) values (0, " + values +
          ") matching (ID)");
      cfg("update IMP_IMMAGINI set SAVETO = '1', HOSTFTP = 'nessuno.invalid', PORTFTP = 0");
    } else {
      cfg("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = '" + ftp.host() + "', PORTFTP = " + QString::number(ftp.port()) +
          ", USERFTP = '" + ftp.user() + "', PWDFTP = '" + ftp.password() + "'");
    }
    return true;
  }
  QString source(const QString& name, const QByteArray& content) {
    const QString p = tmp.file("in/" + name);
    writeFile(p, content);
    return p;
  }
  int docRows() { return rows("select count(*) from DOCUMENTI where CODICE_CLIENTE = 12").value(0).toInt(); }
};

// A file stored in the patient's folder: a row that says what it is, a copy under
// "doc" with the automatic name, the source left alone; never over another file.
TEST_F(DMStoredFiles, AFileLandsInThePatientsDocFolderWithItsRow) {
  open12();
  QString path = source("Referto.PDF", "pdf-1");
  const int id = dm->salvadocumento(path, true, 0);
  ASSERT_GT(id, 0);
  const QStringList row = rows(QString("select TIPO, TITOLO, LINK, OP, IDTIPO, DATA from DOCUMENTI where IDDOC = %1").arg(id));
  ASSERT_EQ(row.size(), 1);
  const QStringList cols = row[0].split('|');
  EXPECT_EQ(cols[0].trimmed(), "File PDF");
  EXPECT_EQ(cols[1].trimmed(), "Referto.PDF");
  const QString link = cols[2].trimmed();
  EXPECT_TRUE(link.startsWith("+\\immagini\\R\\ROSMAR\\doc\\B12")) << link.toStdString();
  EXPECT_TRUE(link.endsWith(".PDF"));
  EXPECT_EQ(cols[3].trimmed(), "DR");  // nobody logged: the folder's doctor
  EXPECT_EQ(cols[4].trimmed(), "0");
  const QStringList stored = filesUnder(images());
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(readAll(stored[0]), "pdf-1");
  EXPECT_TRUE(QFile::exists(path));  // the source stays

  // Without a row: the path becomes the stored path, result 1; a second copy has its own name.
  QString again = path;
  EXPECT_EQ(dm->salvadocumento(again, false, 0), 1);
  EXPECT_TRUE(again.startsWith("+\\immagini\\R\\ROSMAR\\doc\\"));
  EXPECT_NE(again, link);
  EXPECT_EQ(filesUnder(images()).size(), 2);
  EXPECT_EQ(docRows(), 1);

  // A program that asked (WM_COPYDATA 805) gets 804 with the new row's IDDOC.
  quint32 answerCode = 0, answer = 0;
  ipc::Window asker("TTestAsker", [&](ipc::HWND, ipc::UINT msg, ipc::WPARAM, ipc::LPARAM l) -> ipc::LRESULT {
    if (msg == ipc::WM_COPYDATA) {
      answerCode = ipc::CopyDataOf(l)->code();
      answer = ipc::CopyDataOf(l)->cbData;
    }
    return 1;
  });
  QString asked = path;
  const int askedId = dm->salvadocumento(asked, true, asker.handle());
  EXPECT_EQ(answerCode, 804u);
  EXPECT_EQ(answer, quint32(askedId));
  EXPECT_EQ(docRows(), 2);

  // A missing file: said, nothing stored.
  QString missing = tmp.file("in/manca.pdf");
  try {
    dm->salvadocumento(missing, true, 0);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "File errato: " + missing);
  }
  EXPECT_EQ(docRows(), 2);
  EXPECT_EQ(filesUnder(images()).size(), 3);
}

// A row that cannot be posted takes its stored copy with it.
TEST_F(DMStoredFiles, ACopyWhoseRowFailsIsRemoved) {
  paz("create exception NO_DOC 'documento rifiutato'");
  paz("create trigger NO_DOC_T for DOCUMENTI before insert as begin exception NO_DOC; end");
  open12();
  QString path = source("a.pdf", "x");
  EXPECT_ANY_THROW(dm->salvadocumento(path, true, 0));
  EXPECT_TRUE(filesUnder(images()).isEmpty());
  EXPECT_EQ(docRows(), 0);
}

// Storing on the data file's own FTP server: the stored path is the FTP form, the
// file is on the server, nothing is copied locally; fetched back into the cache,
// and from the cache without the server; a file missing on the server: empty.
TEST_F(DMStoredFiles, TheFtpStoreKeepsTheFileAndGivesItBack) {
  if (!useStore(true)) GTEST_SKIP() << "no python3-pyftpdlib";
  open12();
  QString path = source("Lettera 'mia'.odt", QByteArray(200000, 'q'));
  const int id = dm->salvadocumento(path, true, 0);
  ASSERT_GT(id, 0);
  const QString link = rows(QString("select LINK from DOCUMENTI where IDDOC = %1").arg(id)).value(0).trimmed();
  ASSERT_TRUE(link.startsWith("-\\immagini\\R\\ROSMAR\\doc\\")) << link.toStdString();
  const QString onServer = ftp.root() + stored::RemotePath(link);
  EXPECT_EQ(readAll(onServer).size(), 200000);
  EXPECT_FALSE(QDir(images()).exists());
  EXPECT_FALSE(dm->FtpStore()->connected());  // disconnected after use

  const QString local = dm->RecuperaFileImgDoc(link, nullptr);
  EXPECT_EQ(local, dm->FtpCacheFolder() + QFileInfo(onServer).fileName());
  EXPECT_EQ(readAll(local).size(), 200000);
  EXPECT_TRUE(dm->listOpenDoc && dm->listOpenDoc->contains(local));
  ftp.stop();
  EXPECT_EQ(dm->RecuperaFileImgDoc(link, nullptr), local);  // from the cache: nothing downloaded
  ASSERT_TRUE(ftp.start());
  paz(QString("update IMPOSTAZIONI set PORTFTP = %1").arg(ftp.port()));
  dm->IBFile->close();  // read again
  EXPECT_EQ(dm->RecuperaFileImgDoc("-\\immagini\\manca.jpg", nullptr), "");

  // Closing the patient deletes the fetched copies.
  dm->ActionChiudiAnExecute();
  EXPECT_FALSE(QFile::exists(local));
}

TEST_F(DMStoredFiles, AServerDownStoresNothingAndSaysSo) {
  if (!useStore(false)) GTEST_SKIP() << "no python3-pyftpdlib";
  open12();
  ftp.stop();
  QString path = source("a.pdf", "x");
  EXPECT_ANY_THROW(dm->salvadocumento(path, true, 0));
  EXPECT_EQ(docRows(), 0);
  prompter.clear();
  bool done = false;
  QObject* from = reinterpret_cast<QObject*>(1);
  dm->FtpScaricaFile("-\\a.jpg", tmp.file("c.jpg"), {}, [&](QObject* s) {
    done = true;
    from = s;
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(from, nullptr);
  EXPECT_TRUE(shown("Impossibile connettere il server ftp")) << promptTexts();
}

// The settings: the data file's own server first (port 0 is 21), else the
// practice's; a practice with mode 3 and no server falls back to folders.
TEST_F(DMStoredFiles, TheServerComesFromTheDataFileOrThePractice) {
  cfg("update IMP_IMMAGINI set SAVETO = '3', HOSTFTP = null");
  paz("update or insert into IMPOSTAZIONI (ID, HOSTFTP, PORTFTP, USERFTP) values (0, 'proprio.invalid', 0, 'u') matching (ID)");
  start();
  dm->ImpostaServerFtp();
  EXPECT_EQ(FieldText(dm->IB_IMPIMG, "SAVETO"), "1");
  net::FtpClient client;
  EXPECT_ANY_THROW(dm->ConnettiServerFtp(&client, dm->IBFile));
  EXPECT_EQ(dm->IdFTP1.host, "proprio.invalid");
  EXPECT_EQ(dm->IdFTP1.port, 21);
  EXPECT_TRUE(dm->IdFTP1.passive);
  EXPECT_TRUE(QDir(dm->FtpCacheFolder()).exists());
  EXPECT_TRUE(dm->FtpCacheFolder().endsWith("/.thumbnail/"));
}

// Background downloads: shown when whole, resumed after a stop, and a new one
// stops the running one first; the stopped one leaves no file.
TEST_F(DMStoredFiles, BackgroundDownloadsShowResumeAndStop) {
  if (!useStore(false)) GTEST_SKIP() << "no python3-pyftpdlib";
  QByteArray big(64 << 20, 'x');
  for (int i = 0; i < big.size(); i += 4093) big[i] = char(i % 251);
  writeFile(ftp.root() + "/img/grande.bin", big);
  writeFile(ftp.root() + "/img/piccolo.bin", "piccolo");
  open12();
  const QString cache = dm->FtpCacheFolder();
  QObject label, bar;
  QString shownFile;
  TFtpDisplay display;
  display.LabelSpeed = &label;
  display.ProgressBarSpeed = &bar;
  display.ShowFile = [&](const QString& f) { shownFile = f; };
  bool ended = false;
  dm->FtpScaricaFile("-\\img\\grande.bin", cache + "grande.bin", display, [&](QObject*) { ended = true; });
  ASSERT_TRUE(dm->RunningFtpThread());
  // wait for some bytes, then a second download stops the first
  lmtest::processEventsUntil([&] { return QFile::exists(net::FtpClient::PartialName(cache + "grande.bin")); }, 10000);
  dm->FtpScaricaFile("-\\img\\piccolo.bin", cache + "piccolo.bin", display, [&](QObject* s) { EXPECT_NE(s, nullptr); });
  EXPECT_FALSE(ended);  // the stopped one's end event was dropped
  EXPECT_FALSE(QFile::exists(cache + "grande.bin"));
  EXPECT_FALSE(QFile::exists(net::FtpClient::PartialName(cache + "grande.bin")));
  lmtest::processEventsUntil([&] { return !shownFile.isEmpty(); }, 10000);
  EXPECT_EQ(shownFile, cache + "piccolo.bin");
  EXPECT_EQ(readAll(cache + "piccolo.bin"), "piccolo");
  dm->StopFtpThumbLoading();
  EXPECT_EQ(readAll(cache + "piccolo.bin"), "piccolo");  // a whole copy stays

  // A failed transfer keeps its partial file apart; the next fetch resumes it.
  writeFile(net::FtpClient::PartialName(cache + "grande.bin"), big.left(5 << 20));
  EXPECT_EQ(dm->RecuperaFileImgDoc("-\\img\\grande.bin", nullptr), cache + "grande.bin");
  EXPECT_EQ(readAll(cache + "grande.bin"), big);
  // Already in the cache: the thread shows it without connecting.
  ftp.stop();
  shownFile.clear();
  auto* thread = new TFtpThread(TFtpServer{"127.0.0.1", "x", "y", 1, true}, "/img/grande.bin", cache + "grande.bin", display);
  thread->start();
  thread->wait();
  QCoreApplication::processEvents();
  EXPECT_EQ(shownFile, cache + "grande.bin");
  EXPECT_TRUE(thread->ErrorText.isEmpty());
  delete thread;
}

// The patient's templates: a letter with its linked letters once, a sheet linked
// where it is or copied among the documents; a sheet that cannot be stored adds nothing.
TEST_F(DMStoredFiles, TemplatesToIssueAndTheirLinks) {
  const QString sheet = tmp.file("modelli/consenso.pdf");
  writeFile(sheet, "consenso");
  cfg("delete from documenti");
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (1, 101, 'Preventivo', "
      "'Lettera', null, '102 999 103', '{\\rtf1 a}')");
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TESTO) values (2, 102, 'Privacy', 'Lettera', 2, 'b')");
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, TESTO) values (3, 103, 'Cure', 'Lettera', 0, 'c')");
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (4, 104, 'Scheda', 'S', "
      "-1, '1', '" + sheet + "')");
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (5, 105, 'Copia', 'S', "
      "-1, '0', '" + sheet + "')");
  cfg("insert into documenti (ID, GUID, DESCRIZIONE, TIPO, STAMPA, COLLEGATI, TESTO) values (6, 106, 'Sparita', 'S', "
      "-1, '0', '" + tmp.file("modelli/manca.pdf") + "')");
  open12();
  dm->AggiungiDocEmettere(101, true);
  dm->AggiungiDocEmettere(101, true);  // already there: nothing
  EXPECT_EQ(rows("select ID_ORIG, ICONA, NOTE, TITOLO from DOCUMENTI where CODICE_CLIENTE = 12 order by IDDOC"),
            (QStringList{"101|-1|0|Preventivo", "102|-1|2|Privacy", "103|-1|0|Cure"}));
  dm->AggiungiDocEmettere(104, false);
  dm->AggiungiDocEmettere(105, false);
  EXPECT_EQ(rows("select LINK from DOCUMENTI where ID_ORIG = 104").value(0).trimmed(), sheet);
  const QString copy = rows("select LINK from DOCUMENTI where ID_ORIG = 105").value(0).trimmed();
  EXPECT_TRUE(copy.startsWith("+\\immagini\\")) << copy.toStdString();
  EXPECT_EQ(filesUnder(images()).size(), 1);
  try {
    dm->AggiungiDocEmettere(106, false);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "Impossibile salvare il file");
  }
  EXPECT_EQ(rows("select count(*) from DOCUMENTI where ID_ORIG = 106"), QStringList{"0"});
  dm->IBDocTemp->close();
  dm->IBDocTemp->open();
  EXPECT_EQ(dm->IBDocTemp->recordCount(), 5);
  // A treatment's template: the code is a parameter (an apostrophe is no problem).
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, ID_DOC2, ID_DOC3) values ('IG''1', 0, 1, 103, 102)");
  dm->SetPrezzario("CODICI");
  paz("delete from DOCUMENTI");
  EXPECT_EQ(dm->TrovaDocumento("IG'1", "ID_DOC2"), 103);
  EXPECT_EQ(docRows(), 0);  // ID_DOC2 never adds
  EXPECT_EQ(dm->TrovaDocumento("IG'1", "ID_DOC3"), 102);
  EXPECT_EQ(rows("select ID_ORIG from DOCUMENTI where CODICE_CLIENTE = 12"), QStringList{"102"});
  EXPECT_EQ(dm->TrovaDocumento("NESSUNO", "ID_DOC3"), -1);
}

// The cloud link's document hand-overs, recorded.
struct DocCloud : moneytest::RecordingCloud {
  void AggiornaDoc(ds::DataSet& d, int deleted, const QString&, bool) override {
    calls << QString("AggiornaDoc %1 %2").arg(d.fieldByName("IDDOC").asInteger()).arg(deleted);
  }
};

// Deleting a document: a refused delete keeps row and file silently; a delete
// removes the file once committed (the cloud is told); a template's file that a
// row links stays.
TEST_F(DMStoredFiles, DeletingADocumentRemovesOnlyItsOwnFileAfterTheRow) {
  const QString own = tmp.file("immagini/R/ROSMAR/doc/d1.pdf"), tpl = tmp.file("modelli/t.pdf");
  writeFile(own, "1");
  writeFile(own + ".p7s", "sig");
  writeFile(tpl, "t");
  paz("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, LINK, ICONA, SIGNED) values (12, 1, '+\\immagini\\R\\ROSMAR\\doc\\d1.pdf', 0, '1')");
  paz("insert into DOCUMENTI (CODICE_CLIENTE, IDDOC, LINK, ICONA) values (12, 2, '" + tpl + "', -4)");
  open12();
  dm->IBDoc->open();
  ASSERT_EQ(dm->IBDoc->recordCount(), 2);
  TRecOp& rec = dm->RecOpState();
  rec.FOPAv = true;
  rec.Sigla = "AA";
  rec.State.include(TOpState::noCanc);
  prompter.clear();
  ASSERT_TRUE(dm->IBDoc->locate("IDDOC", 1));
  try {
    dm->IBDoc->remove();
  } catch (const ds::Abort&) {
  }
  EXPECT_TRUE(prompter.texts().isEmpty());
  EXPECT_EQ(docRows(), 2);
  EXPECT_TRUE(QFile::exists(own));
  rec.State.exclude(TOpState::noCanc);
  DocCloud cloud;
  SetCloudLink(&cloud);
  dm->IsAreaWeb = true;
  ASSERT_TRUE(dm->IBDoc->locate("IDDOC", 1));
  dm->IBDoc->remove();
  ASSERT_TRUE(dm->IBDoc->locate("IDDOC", 2));
  dm->IBDoc->remove();
  EXPECT_EQ(docRows(), 0);  // committed
  EXPECT_FALSE(QFile::exists(own));
  EXPECT_FALSE(QFile::exists(own + ".p7s"));
  EXPECT_TRUE(QFile::exists(tpl));
  SetCloudLink(nullptr);
  EXPECT_EQ(cloud.calls, (QStringList{"AggiornaDoc 1 1", "AggiornaDoc 2 1"}));
}

// Thumbnails: the cap counts every matching row, the zone filter, the texts and
// hints, an unreadable picture stays empty, a changed file shows its warning, an
// FTP picture comes from its "_thb.jpg" or else from the full picture.
TEST_F(DMStoredFiles, AStripShowsThePatientsImages) {
  const bool store = useStore(false);
  if (store) cfg("update IMP_IMMAGINI set SAVETO = '1'");  // the server for the FTP rows only
  const QDate today = QDate::currentDate();
  for (int i = 1; i <= 12; ++i) {
    const QString file = tmp.file(QString("img/%1.jpg").arg(i));
    // 4 a camera-sized picture: decoded at a reduced scale, still filling its thumbnail.
    writeFile(file, i == 3 ? QByteArray("non un jpeg") : i == 4 ? jpeg(Qt::red, 1600, 1200) : jpeg(Qt::red));
    paz(QString("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA, DATA, COMMENTO, HASH, TAG, "
                "ANNOTATION) values (12, 1, %1, '%2', '%3', '%4', 'foto %1', %5, %6, %7)")
            .arg(i)
            .arg(file)
            .arg(i == 1 ? "GL" : i == 2 ? "21 11" : "31")
            .arg(today.toString("yyyy-MM-dd"))
            .arg(i == 2 ? "'abc'" : "null")
            .arg(i == 2 ? "'panoramica'" : "null")
            .arg(i == 2 ? "'frecce'" : "null"));
  }
  paz("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA) values (12, 1, 20, '" +
      tmp.file("img/manca.jpg") + "', '11')");
  if (store) {
    writeFile(ftp.root() + "/img/a.jpg", jpeg(Qt::blue, 640, 480));
    writeFile(ftp.root() + "/img/a_thb.jpg", jpeg(Qt::green));
    writeFile(ftp.root() + "/img/b.jpg", jpeg(Qt::yellow));
    paz("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA) values (12, 1, 30, '-\\img\\a.jpg', '11')");
    paz("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA) values (12, 1, 31, '-\\img\\b.jpg', '11')");
    paz("insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, ZONA) values (12, 1, 32, '-\\img\\c.jpg', '11')");
  }
  open12();
  dm->GetHashFileSHA256 = [](const QString& f) {
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
  };
  dm->IBImmagini->open();
  dmtest::TestStrip strip;
  const int all = store ? 16 : 13;
  EXPECT_EQ(dm->FillThumbView2(strip, *dm->IBImmagini, 1, nullptr), all);
  EXPECT_EQ(strip.ThumbCount(), 5);
  EXPECT_EQ(strip.locked, 0);
  EXPECT_EQ(strip.selectedIndex, 0);
  EXPECT_GT(strip.repaints, 0);
  const QString date = today.toString("dd/MM/yyyy");  // whatever the computer's own settings
  EXPECT_EQ(strip.thumbs[0].bottom, date);  // GL: the date alone
  EXPECT_EQ(strip.thumbs[1].bottom, "21 11 - " + date);
  EXPECT_EQ(strip.thumbs[1].text, "foto 2");
  EXPECT_FALSE(strip.thumbs[0].picture.isNull());
  EXPECT_TRUE(strip.thumbs[2].picture.isNull());  // unreadable: empty
  EXPECT_EQ(strip.thumbs[3].picture.size(), QSize(1600, 1200).scaled(strip.size, Qt::KeepAspectRatio));
  EXPECT_GT(strip.thumbs[3].picture.pixelColor(5, 5).red(), 200);
  TAddListInfo& second = *strip.ThumbInfo(1);
  EXPECT_EQ(second.FIndexImageSigned, 13);
  EXPECT_TRUE(second.FHint.startsWith("foto 2\rTAG: panoramica\r" + second.FPath + "\r21 11 - " + date)) << second.FHint.toStdString();
  EXPECT_TRUE(second.FHint.endsWith("l'impronta non corrisponde all'originale)"));
  // The annotations of an annotated image go to the picture's vector view.
  struct Vectors : IVectorView {
    QByteArray got;
    void LoadAnnotations(const QByteArray& a) override { got = a; }
  } vectors;
  EXPECT_EQ(second.FIndexAnnot, 16);
  EXPECT_TRUE(LoadImageAnnotations(second, vectors, *dm->IBImmagini));
  EXPECT_EQ(vectors.got, "frecce");
  EXPECT_FALSE(LoadImageAnnotations(*strip.ThumbInfo(0), vectors, *dm->IBImmagini));

  strip.Clear();
  const QStringList zone{"11"};
  EXPECT_EQ(dm->FillThumbView2(strip, *dm->IBImmagini, 0, &zone), store ? 5 : 2);
  EXPECT_EQ(strip.thumbs[1].info->FHint, "File non trovato " + tmp.file("img/manca.jpg"));
  if (store) {
    TAddListInfo& a = *strip.ThumbInfo(2);
    EXPECT_EQ(strip.thumbs[2].picture.pixelColor(10, 10).green() > 200, true);  // from the thumbnail
    EXPECT_TRUE(QFile::exists(a.FPathCacheThumb));
    EXPECT_TRUE(a.FPathCache.isEmpty());
    TAddListInfo& b = *strip.ThumbInfo(3);
    EXPECT_FALSE(strip.thumbs[3].picture.isNull());  // no thumbnail: the full picture
    EXPECT_TRUE(QFile::exists(b.FPathCache));
    EXPECT_EQ(strip.ThumbInfo(4)->FHint, "File non trovato -\\img\\c.jpg");
    EXPECT_FALSE(dm->FtpStore()->connected());
    const QString cached = b.FPathCache;
    strip.Clear();  // the records go with their cache copies
    EXPECT_FALSE(QFile::exists(cached));
  }
}

// The state icons on a thumbnail: the cloud bar, annotations, measures and the
// fingerprint, where the view's draw handler puts them.
TEST_F(DMStoredFiles, TheDrawHandlerPutsTheStateIcons) {
  start();
  dmtest::TestStrip strip;
  auto info = std::make_shared<TAddListInfo>();
  info->isCloud = true;
  info->FIndexAnnot = 16;
  info->FIndexImage = 10;
  info->FIndexImageSigned = 12;
  strip.AppendThumb(QImage(), info);
  QImage canvas(strip.size + QSize(8, 8), QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  dm->ImageEnMViewImageDraw2(strip, 0, 4, 4, p);
  p.end();
  EXPECT_EQ(canvas.pixelColor(5, 4 + 72 - 2), QColor(66, 179, 229));
  lmtest::ExpectMatchesControl(canvas, "main/datamodule/tests/control/thumb_icons.png", 0.01, 8);
}

}  // namespace

// "Scansione": the scanning window writes its PDF in the temporary folder; after OK
// it becomes a document of the patient marked "Scansione" with no title, and the
// temporary file goes whatever the answer.
TEST_F(DMStoredFiles, AScanBecomesADocumentAndItsTemporaryFileGoes) {
  open12();
  QStringList targets;
  bool ok = false;
  PictureWindowsLink().ScanDoc = [&](QWidget*, const QString& fName) {
    targets << fName;
    writeFile(fName, "%PDF-scan");
    return ok;
  };
  dm->Action(cmd::ActionDocScan)->trigger();  // cancelled
  EXPECT_EQ(docRows(), 0);
  ok = true;
  dm->Action(cmd::ActionDocScan)->trigger();
  PictureWindowsLink().ScanDoc = nullptr;
  ASSERT_EQ(targets.size(), 2);
  EXPECT_TRUE(targets[0].startsWith(QDir::tempPath()));
  EXPECT_TRUE(targets[0].endsWith(".pdf"));
  for (const QString& t : targets) EXPECT_FALSE(QFile::exists(t));
  const QStringList row = rows("select TIPO, coalesce(TITOLO, '') from DOCUMENTI where CODICE_CLIENTE = 12");
  ASSERT_EQ(row.size(), 1) << promptTexts();
  EXPECT_EQ(row[0].split('|')[0].trimmed(), "Scansione");
  EXPECT_EQ(row[0].split('|')[1].trimmed(), "");
  const QStringList stored = filesUnder(images());
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(readAll(stored[0]), "%PDF-scan");
}
