// Send and fetch against the loopback FTP server with the support account,
// the record of the last file sent, received archives, the main program closed
// first, progress texts and "Interrompi".
#include "SupportTransfer.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <zip.h>

#include "FixPaths.h"
#include "FixTestSupport.h"
#include "Ipc.h"
#include "ZipFiles.h"

#include <gtest/gtest.h>

using namespace fixformato;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, so comparing the result with non-empty content
  // also proves that the file exists.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& data) {
  QFile f(path);
  // ASSERT_TRUE leaves this helper, not the calling test, which goes on with the failure recorded.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

QByteArray randomBytes(int n) {
  QByteArray b(n, Qt::Uninitialized);
  QRandomGenerator g(42);
  // The fixed seed gives the same bytes on every run. fillRange writes whole 32-bit words, so n
  // must be a multiple of 4: 40000 bytes are 10000 words.
  g.fillRange(reinterpret_cast<quint32*>(b.data()), n / 4);
  return b;
}

// An archive holding the given entries (name -> content), names as given.
void makeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& entries) {
  int err = 0;
  zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  for (const auto& e : entries) {
    auto* copy = new QByteArray(e.second);  // freed with the archive
    zip_source_t* s = zip_source_buffer(za, copy->constData(), zip_uint64_t(copy->size()), 0);
    zip_file_add(za, e.first.constData(), s, ZIP_FL_ENC_UTF_8);
  }
  // libzip reads the sources and writes the archive in this call, so the bytes behind each source
  // must still be alive here.
  ASSERT_EQ(zip_close(za), 0);
}

// Files under a folder, relative, sorted.
QStringList filesUnder(const QString& folder) {
  QStringList out;
  // Hidden and system files are included so that a leftover with a dot name is seen too. Folders
  // are not listed, so an empty one left behind goes unnoticed.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// The content of one entry of an archive.
QByteArray entryContent(const QString& archive, const QString& entry) {
  // The entry is read into memory before this folder is removed at the return.
  lmtest::TempDir out;
  ExtractArchive(archive, out.path());
  return readAll(out.file(entry));
}

}  // namespace

TEST(lmfixformato_SupportTransfer, SendZipsInTheTemporaryFolderAndKeepsTheUsersFiles) {
  fixtest::SupportServer server;
  if (!server.start()) GTEST_SKIP() << "no FTP test server (python3-pyftpdlib)";
  lmtest::TempDir user;
  // Repeated text that shrinks well, 23 * 20000 = 460000 bytes, then 40000 random bytes that do
  // not: 500000 in all.
  const QByteArray data = QByteArray("Firebird database page ").repeated(20000) + randomBytes(40000);
  write(user.file("paz.gdb"), data);
  write(user.file("paz.zip"), "a zip of the user's own");  // beside the file: never touched

  TSupportTransfer t(server.settings());
  QList<qint64> maxima;
  QString endText;
  // The four events in order: the maximum for the progress bar, the progress with its text, the
  // end text and the text of the second panel. An empty one is left unset.
  t.setEvents({[&](qint64 m) { maxima << m; }, {}, [&](const QString& s) { endText = s; }, {}});
  EXPECT_EQ(t.SendFile(user.file("paz.gdb"), SafeSurname("Rossi")), "Rossi_paz.zip");

  const QString uploaded = QDir(server.folder()).filePath("Rossi_paz.zip");
  ASSERT_TRUE(QFile::exists(uploaded));
  EXPECT_EQ(ArchiveEntryNames(uploaded), QStringList({"paz.gdb"}));
  EXPECT_EQ(entryContent(uploaded, "paz.gdb"), data);
  // The maximum is announced once and is the size of the archive sent, not that of paz.gdb.
  EXPECT_EQ(maxima, QList<qint64>({QFileInfo(uploaded).size()}));
  EXPECT_EQ(endText, "Transferimento completato.");
  EXPECT_EQ(readAll(user.file("paz.gdb")), data);
  EXPECT_EQ(readAll(user.file("paz.zip")), "a zip of the user's own");
  EXPECT_EQ(ReadSentRecord(server.temp.path()), "Rossi_paz.zip");
  // What remains is the record that ReadSentRecord has just read.
  EXPECT_EQ(filesUnder(server.temp.path()), QStringList({"sended"}));  // the archive made here is gone
  EXPECT_TRUE(t.ffileSended.isEmpty());

  // A file the user chose already zipped is sent as it is and stays.
  EXPECT_EQ(t.SendFile(user.file("paz.zip"), SafeSurname("../De Luca")), "___De_Luca_paz.zip");
  // In the surname the two dots, the slash and the space each became an underscore, so "../De
  // Luca" gave "___De_Luca" and cannot act as a path on the server.
  EXPECT_EQ(readAll(QDir(server.folder()).filePath("___De_Luca_paz.zip")), "a zip of the user's own");
  EXPECT_TRUE(QFile::exists(user.file("paz.zip")));
  // The second sending replaced the record of the first.
  EXPECT_EQ(ReadSentRecord(server.temp.path()), "___De_Luca_paz.zip");
}

TEST(lmfixformato_SupportTransfer, RefusedLoginOrNoServerLeavesNothingBehind) {
  fixtest::SupportServer server;
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "no FTP test server (python3-pyftpdlib)";
  // Started by hand with the support user but a different password, so that SendFile reaches the
  // server and is turned away at the login.
  ASSERT_TRUE(server.ftp.start(QString::fromLatin1(kSupportUser), "another password"));
  lmtest::TempDir user;
  write(user.file("paz.gdb"), QByteArray(100000, 'x'));
  TSupportTransfer t(server.settings());
  try {
    t.SendFile(user.file("paz.gdb"), "S");
    FAIL() << "no error";
  } catch (const net::Error& e) {
    EXPECT_TRUE(e.message().startsWith("Accesso negato")) << e.message().toStdString();
  }
  server.ftp.stop();
  EXPECT_THROW(t.SendFile(user.file("paz.gdb"), "S"), net::Error);  // nothing listens any more
  EXPECT_THROW(t.FetchFile("S_paz.zip"), net::Error);
  // Neither an archive nor a "sended" record: a failed sending must not look like a sent file.
  EXPECT_TRUE(filesUnder(server.temp.path()).isEmpty());
  EXPECT_EQ(filesUnder(user.path()), QStringList({"paz.gdb"}));

  // Without a host the failure is a FixError naming the settings section, not a net::Error, so
  // callers have both types to handle.
  SupportSettings none = server.settings();
  none.host.clear();
  try {
    TSupportTransfer(none).SendFile(user.file("paz.gdb"), "S");
    FAIL() << "no error";
  } catch (const FixError& e) {
    EXPECT_TRUE(e.message().contains("[Assistenza]")) << e.message().toStdString();
  }
  EXPECT_TRUE(filesUnder(server.temp.path()).isEmpty());
}

TEST(lmfixformato_SupportTransfer, FetchFindsTheNameIgnoringCaseAndPlacesItOnTheDesktop) {
  fixtest::SupportServer server;
  if (!server.start()) GTEST_SKIP() << "no FTP test server (python3-pyftpdlib)";
  // The name differs in case from the one asked for below, and one entry lies in a subfolder,
  // which has to be created on the desktop.
  makeZip(QDir(server.folder()).filePath("S_Paz.ZIP"), {{"paz.gdb", "database"}, {"note/leggimi.txt", "testo"}});
  write(QDir(server.folder()).filePath("Referto.PDF"), "%PDF-1.4");
  // Has the name of an entry in the archive, to show that placing overwrites an existing file.
  write(server.desktop.file("paz.gdb"), "an older copy");
  // Written here so that its removal by the successful fetch can be seen.
  WriteSentRecord(server.temp.path(), "S_paz.zip");

  TSupportTransfer t(server.settings());
  QStringList statuses;
  t.setEvents({{}, {}, {}, [&](const QString& s) { statuses << s; }});
  FetchOutcome o = t.FetchFile("s_paz.zip");
  EXPECT_TRUE(o.found);
  EXPECT_EQ(o.message, "Il file è stato copiato sul desktop.");
  EXPECT_EQ(statuses, QStringList({QString()}));  // the second panel cleared after the listing
  EXPECT_EQ(readAll(server.desktop.file("paz.gdb")), "database");
  EXPECT_EQ(readAll(server.desktop.file("note/leggimi.txt")), "testo");
  EXPECT_FALSE(QFile::exists(SentRecordPath(server.temp.path())));
  EXPECT_TRUE(filesUnder(server.temp.path()).isEmpty());  // the temporary copy is gone
  EXPECT_TRUE(t.ffilereceived.isEmpty());

  o = t.FetchFile("referto.pdf");
  // A file that is not an archive is copied as it is, and the message gives the server's spelling
  // of the name, not the one typed.
  EXPECT_EQ(o.message, "Il file Referto.PDF è stato copiato del desktop.");
  EXPECT_EQ(readAll(server.desktop.file("Referto.PDF")), "%PDF-1.4");
  EXPECT_TRUE(filesUnder(server.temp.path()).isEmpty());

  o = t.FetchFile("S_paz.gdb");
  // The extension is part of the name: the server holds S_Paz.ZIP, which does not answer to
  // S_paz.gdb. A missing file is an outcome with a message, not an exception.
  EXPECT_FALSE(o.found);
  EXPECT_EQ(o.message, "il file non è presente sul server o è stato digitato male");
}

TEST(lmfixformato_SupportTransfer, UnsafeArchivesAreRefusedWhole) {
  struct Case {
    const char* name;
    bool safe;
  } names[] = {
      {"paz.gdb", true},
      {"cartella/paz.gdb", true},
      {"./a/../b.txt", false},  // ".." refused even where it would stay inside
      {"../paz.gdb", false},
      {"a/../../paz.gdb", false},
      {"..\\paz.gdb", false},
      {"/etc/passwd", false},
      {"\\Windows\\x.dll", false},
      {"C:\\x.txt", false},
      {"c:x.txt", false},
      {"", false},
      {"/", false},
  };
  // An accepted name is relative and has no ".." part. Backslashes count as separators even where
  // the system does not treat them so, and a drive letter is refused with or without a slash after
  // it, as in "c:x.txt".
  for (const auto& c : names) EXPECT_EQ(IsSafeEntryName(QString::fromUtf8(c.name)), c.safe) << c.name;

  lmtest::TempDir temp, desktop, outside;
  TSupportTransfer t({});
  SupportSettings s;
  // The two folders are enough here, since PlaceReceivedFile works on a file already received and
  // needs no server.
  s.desktopFolder = desktop.path();
  s.tempFolder = temp.path();
  TSupportTransfer placing(s);

  // The first entry is harmless, the second leaves the desktop: nothing is written.
  makeZip(temp.file("S_paz.zip"), {{"paz.gdb", "ok"}, {"../fuori.txt", "no"}});
  try {
    placing.PlaceReceivedFile(temp.file("S_paz.zip"));
    FAIL() << "no error";
  } catch (const FixError& e) {
    EXPECT_TRUE(e.message().contains("../fuori.txt")) << e.message().toStdString();
  }
  // The names of all entries have to be checked before the first is written; checking each one
  // just before writing it would leave paz.gdb here.
  EXPECT_TRUE(filesUnder(desktop.path()).isEmpty());
  // The folder above the desktop is where "../fuori.txt" would have landed.
  EXPECT_FALSE(QFile::exists(QFileInfo(desktop.path()).dir().filePath("fuori.txt")));
  EXPECT_FALSE(QFile::exists(temp.file("S_paz.zip")));  // the refused copy does not stay behind

  // A link already on the desktop does not lead an entry outside either.
  ASSERT_TRUE(QFile::link(outside.path(), desktop.file("collegamento")));
  makeZip(temp.file("S_paz.zip"), {{"collegamento/x.txt", "no"}});
  // The name has the same form as the accepted "cartella/paz.gdb", so a check of names alone would
  // let it through; the refusal has to come from the link found on disk.
  EXPECT_THROW(placing.PlaceReceivedFile(temp.file("S_paz.zip")), FixError);
  EXPECT_TRUE(filesUnder(outside.path()).isEmpty());
}

TEST(lmfixformato_SupportTransfer, ProgressTexts) {
  struct Case {
    // The size announced by the server, the size asked for, the bytes done so far and the seconds
    // elapsed.
    qint64 announced, asked, done;
    double seconds;
    qint64 maximum;
    const char* text;
  } cases[] = {
      {0, 2048, 0, 0.0, 2048, "Velocità 0,00 KB/s; "},                               // no rate yet
      {0, 2048, 1024, 1.0, 2048, "Velocità 1,00 KB/s; Tempo rimanente  0: 0: 1"},    // the size asked
      {10485760, 99, 1048576, 2.0, 10485760, "Velocità 512,00 KB/s; Tempo rimanente  0: 0:18"},
      {-1, 40 * 1048576, 1024, 1.0, 40 * 1048576, "Velocità 1,00 KB/s; Tempo rimanente 11:22:39"},
      {1000, 0, 1500, 0.5, 1000, "Velocità 2,93 KB/s; Tempo rimanente  0: 0: 0"},   // more than announced
  };
  for (const auto& c : cases) {
    TransferProgress p;
    p.Begin(c.announced, c.asked);
    // The announced size counts when it is positive, even against a different asked size (10485760
    // against 99). With 0 or -1 the asked size takes its place.
    EXPECT_EQ(p.maximum(), c.maximum) << c.text;
    // The rate is done / 1024 / seconds and the time left is the remaining KB divided by it. Third
    // case: 1024 KB in 2 s is 512 KB/s, and the 9216 KB left take 18 s. Fourth: 40959 KB at 1 KB/s
    // are 39600 + 1320 + 39 s, so 11:22:39. Past the maximum the time stays at zero instead of
    // going negative.
    EXPECT_EQ(p.Work(c.done, c.seconds), QString::fromUtf8(c.text));
  }
  EXPECT_EQ(TransferProgress::EndText(), "Transferimento completato.");
}

TEST(lmfixformato_SupportTransfer, AbortStopsTheUploadAndDropsTheArchive) {
  fixtest::SupportServer server;
  if (!server.start()) GTEST_SKIP() << "no FTP test server (python3-pyftpdlib)";
  lmtest::TempDir user;
  write(user.file("paz.gdb"), randomBytes(16 << 20));  // does not shrink: many blocks to send
  TSupportTransfer t(server.settings());
  QStringList texts;
  bool ended = false;
  t.setEvents({{},
               [&](qint64 done, const QString& status) {
                 texts << status;
                 // Waits for the first bytes to go out, so that the stop comes during the upload
                 // and not before it.
                 if (done > 0) t.Abort();
               },
               [&](const QString&) { ended = true; },
               {}});
  try {
    t.SendFile(user.file("paz.gdb"), "S");
    FAIL() << "no error";
  } catch (const net::Error& e) {
    EXPECT_EQ(e.code(), 42);  // stopped by the progress call
  }
  EXPECT_TRUE(t.aborted());
  // The end event comes after an interruption too, so it does not by itself mean that the file
  // arrived.
  EXPECT_TRUE(ended);
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.last().startsWith("Velocità ")) << texts.last().toStdString();
  EXPECT_TRUE(filesUnder(server.temp.path()).isEmpty());
  // The record is for completed uploads; one written earlier would name a file the server does not
  // have whole.
  EXPECT_FALSE(QFile::exists(SentRecordPath(server.temp.path())));
  EXPECT_TRUE(QFile::exists(user.file("paz.gdb")));
}

TEST(lmfixformato_SupportTransfer, MainProgramIsClosedBeforeSending) {
  lmtest::TempDir session;
  // The peer below is started on this same folder, which is how the two sides find each other.
  ipc::SetSessionFolder(session.path());
  int waited = 0;
  // Adds up the time asked for, so the checks do not depend on the clock. The condition is never
  // true, so spinUntil runs for the whole of ms.
  auto wait = [&](int ms) {
    waited += ms;
    fixtest::spinUntil([] { return false; }, ms);
  };
  EXPECT_TRUE(CloseMainProgram(wait));  // none running
  // With no main program running there is no delay at all.
  EXPECT_EQ(waited, 0);

  {
    fixtest::MainProgramPeer peer(session.path());  // closes on WM_CLOSE
    ASSERT_TRUE(peer.ready());
    EXPECT_TRUE(CloseMainProgram(wait));
    // The sum is exact: closing a program that obeys costs 200 ms of waiting in total.
    EXPECT_EQ(waited, 200);
    EXPECT_TRUE(peer.waitForExit());
  }
  // One that stays open.
  ipc::Window stays(QStringLiteral("TLumetraeWnd"), [](ipc::HWND, ipc::UINT, ipc::WPARAM, ipc::LPARAM) -> ipc::LRESULT { return 0; });
  // The window answers 0 to every message, the close request included, and is not destroyed, so
  // the call gives up and returns false instead of waiting on.
  EXPECT_FALSE(CloseMainProgram(wait));
  // The counter still holds the 200 from the peer, so this attempt added another 200.
  EXPECT_EQ(waited, 400);
}

TEST(lmfixformato_SupportTransfer, FileToSendAndTheRecord) {
  lmtest::TempDir dir;
  write(dir.file("paz.gdb"), "x");
  write(dir.file("CONFIG.GDB"), "y");
  QString refusal;
  EXPECT_EQ(FileToSend(dir.file("paz.gdb"), dir.file("CONFIG.GDB"), &refusal), dir.file("paz.gdb"));
  // A blank first path falls back to the second one; when both are given, as above, the first
  // wins.
  EXPECT_EQ(FileToSend(" ", dir.file("CONFIG.GDB"), &refusal), dir.file("CONFIG.GDB"));
  EXPECT_TRUE(FileToSend("", "", &refusal).isEmpty());
  EXPECT_EQ(refusal, "selezionare un file");
  // A path on a server, with the host before the drive, cannot be read as a local file and gets a
  // refusal of its own.
  EXPECT_TRUE(FileToSend("server:c:\\dati\\paz.gdb", "", &refusal).isEmpty());
  EXPECT_EQ(refusal, "file non accessibile");

  // A missing record reads as an empty string and is not an error.
  EXPECT_EQ(ReadSentRecord(dir.path()), QString());
  WriteSentRecord(dir.path(), "S_paz.zip");
  // The record is an ini text with one section and one key; trimmed() keeps the check independent
  // of the closing line break.
  EXPECT_EQ(readAll(dir.file("sended")).trimmed(), "[file]\nfile=S_paz.zip");
  EXPECT_EQ(ReadSentRecord(dir.path()), "S_paz.zip");
  DeleteSentRecord(dir.path());
  EXPECT_FALSE(QFile::exists(dir.file("sended")));

  EXPECT_EQ(SentMessage("a@b.test"),
            "il file è stato inviato correttamente.\n\nInviare un email a a@b.test indicando i problemi riscontrati sul "
            "file\naltrimenti il file non verrà analizzato e sarà cancellato alle ore 24.00 di oggi.");
}
