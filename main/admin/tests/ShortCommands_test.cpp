// The short-command file: plain and enciphered content, the local file written
// by replacement, the FTP store with its host check, and the editor dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QTableWidget>
#include <unistd.h>

#include <QCheckBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>
#include <QApplication>

#include "DatabaseDlg.h"
#include "Encryption.h"
#include "Ftp.h"
#include "FtpTestServer.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "ShortCommandDlg.h"
#include "ShortCommands.h"
#include "TestSupport.h"

namespace {

// Commands are name=value lines, one value with a server in front and one a plain path. The tests
// use them both as input and as the expected result.
const QStringList kLines{"1=server1:D:\\dati\\a.fdb", "2=/srv/b.fdb"};

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison.
QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TEST(ShortCommands, PlainAndEncipheredContentReadAlikeAndValuesIgnoreCase) {
  // Mixes both kinds of line ending with a blank line; reading must drop all of that and give just
  // the two commands.
  const QByteArray plain = "1=server1:D:\\dati\\a.fdb\r\n\r\n2=/srv/b.fdb\n";
  EXPECT_EQ(ReadShortCommandContent(plain), kLines);
  const QByteArray stored = EncipherShortCommands(kLines);
  // The second command contains srv, so finding it in the stored bytes would mean that the text
  // was written in the clear.
  EXPECT_FALSE(stored.contains("srv"));
  EXPECT_EQ(ReadShortCommandContent(stored), kLines);
  // The same key and block size as the rest of the suite's enciphered settings.
  QByteArray out;
  EXPECT_TRUE(TEncryption("k2m9wopa", 262144).Decrypt(stored, out));
  EXPECT_EQ(ShortCommandValue(kLines, "2"), "/srv/b.fdb");
  EXPECT_EQ(ShortCommandValue({"Studio=x.fdb"}, "STUDIO"), "x.fdb");
  EXPECT_EQ(ShortCommandValue(kLines, "3"), "");
}

TEST(ShortCommands, RemotePathNeedsTheImageStoresHost) {
  QString remote, mismatch;
  EXPECT_TRUE(ShortCommandRemotePath("ftp://store.lan/dir/list.txt", "store.lan", remote, mismatch));
  // The remote path is what follows the host, with its leading slash.
  EXPECT_EQ(remote, "/dir/list.txt");
  // The scheme is recognised in capitals too: it is stripped from the message below, which starts
  // at the host.
  EXPECT_FALSE(ShortCommandRemotePath("FTP://other/dir/list.txt", "store.lan", remote, mismatch));
  EXPECT_EQ(mismatch, "host ftp per le immagini non coincidente con l'host del file other/dir/list.txt");
}

TEST(ShortCommands, LocalFileIsReplacedWholeAndAnEmptyListDeletesIt) {
  lmtest::TempDir tmp;
  const QString name = tmp.file("cmd.conf");
  QStringList lines;
  // A local name needs no FTP client, hence the null pointer.
  EXPECT_EQ(LoadShortCommands(name, nullptr, lines), TShortCommandLoad::NotFound);
  ASSERT_TRUE(SaveShortCommands(name, nullptr, kLines));
  EXPECT_EQ(LoadShortCommands(name, nullptr, lines), TShortCommandLoad::Loaded);
  EXPECT_EQ(lines, kLines);

  // A write that cannot be done leaves the old commands in place (root writes anyway).
  if (geteuid() != 0) {
  // Write permission is taken from the directory, not from the file. Replacing a file needs a new
  // entry in its directory, so the save must throw although the file itself could still be
  // written.
  QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_THROW(SaveShortCommands(name, nullptr, {"9=x"}), std::exception);
  // Given back at once, as the deletion below and the removal of the temporary directory need it.
  QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Emptied so that the comparison can only succeed through the load that follows.
  lines.clear();
  LoadShortCommands(name, nullptr, lines);
  EXPECT_EQ(lines, kLines);
  }

  ASSERT_TRUE(SaveShortCommands(name, nullptr, {}));
  EXPECT_FALSE(QFile::exists(name));
}

TEST(ShortCommands, FtpStoreReadsWritesAndDisconnects) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "pyftpdlib not installed";
  lmtest::FtpTestServer server;
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  net::FtpClient ftp;
  ftp.setHost(server.host());
  ftp.setPort(server.port());
  ftp.setUsername(server.user());
  ftp.setPassword(server.password());
  // Built from the host the client is set to; any other host would be refused by the host check.
  const QString name = "ftp://" + server.host() + "/list.txt";

  QStringList lines{"old"};
  EXPECT_EQ(LoadShortCommands(name, &ftp, lines), TShortCommandLoad::NotFound);  // missing
  // The connection is closed after a failed load as well as after a successful one.
  EXPECT_FALSE(ftp.connected());
  // The unnamed QFile creates the file and closes it at the end of the statement, leaving it with
  // no content.
  QFile(server.root() + "/list.txt").open(QIODevice::WriteOnly);                  // empty
  EXPECT_EQ(LoadShortCommands(name, &ftp, lines), TShortCommandLoad::NotFound);
  // Neither the missing nor the empty file touched the caller's list.
  EXPECT_EQ(lines, QStringList{"old"});

  ASSERT_TRUE(SaveShortCommands(name, &ftp, kLines));
  EXPECT_FALSE(ftp.connected());
  // Read straight from the server's directory, so the upload is checked without relying on the
  // download.
  EXPECT_EQ(ReadShortCommandContent(readAll(server.root() + "/list.txt")), kLines);
  EXPECT_EQ(LoadShortCommands(name, &ftp, lines), TShortCommandLoad::Loaded);
  EXPECT_EQ(lines, kLines);

  QString mismatch;
  // An empty list normally deletes the file. With a foreign host the save has to stop before that,
  // and the file is still complete afterwards.
  EXPECT_FALSE(SaveShortCommands("ftp://elsewhere/list.txt", &ftp, {}, &mismatch));
  EXPECT_TRUE(mismatch.startsWith("host ftp per le immagini"));
  EXPECT_EQ(ReadShortCommandContent(readAll(server.root() + "/list.txt")), kLines);
}

TEST(ShortCommands, EditorReadsPlainFileAddsNumberedCommandsAndSavesEnciphered) {
  lmtest::TempDir tmp;
  const QString name = tmp.file("cmd.conf");
  {
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write("1=/srv/a.fdb\r\n");
  }
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  // A one-row dataset in memory takes the place of the settings table; the dialog finds the file
  // name in ALIASP.
  ds::MemDataSet settings;
  settings.addField("ALIASP", ds::FieldType::String, 100);
  settings.open();
  settings.append();
  settings.fieldByName("ALIASP").setAsString(name);
  settings.post();

  TImpAliasFileDlg dlg(&settings, nullptr, {});
  EXPECT_EQ(dlg.Lines(), QStringList{"1=/srv/a.fdb"});
  dlg.RunOpenDialog = [](TOpenDatabaseDlg& d) {
    d.EditFile->setText("/srv/b.fdb");
    return true;
  };
  dlg.AggiungiClick();
  // The new command gets the number after the existing 1.
  EXPECT_EQ(dlg.Lines(), (QStringList{"1=/srv/a.fdb", "2=/srv/b.fdb"}));
  dlg.accept();
  EXPECT_NE(readAll(name).left(4), QByteArray("1=/s"));  // enciphered now
  EXPECT_EQ(ReadShortCommandContent(readAll(name)), (QStringList{"1=/srv/a.fdb", "2=/srv/b.fdb"}));

  TImpAliasFileDlg again(&settings, nullptr, {});
  again.ValueListEditor1->setCurrentCell(0, 0);
  again.EliminaClick();
  // After the first deletion the second command has moved up to row 0, so the same cell is chosen
  // again.
  again.ValueListEditor1->setCurrentCell(0, 0);
  again.EliminaClick();
  again.accept();
  EXPECT_FALSE(QFile::exists(name));
}

// The question of "Apri Breve": boxes exclusive, kept per user, blanks refused.
TEST(ShortCommands, PromptBoxesExcludeEachOtherAreKeptAndBlanksAreRefused) {
  {
    TfilebreviDlg d;
    d.Ck1->click();
    EXPECT_TRUE(d.Ck1->isChecked());
    d.Ck2->click();
    EXPECT_TRUE(d.Ck2->isChecked());
    EXPECT_FALSE(d.Ck1->isChecked());
    d.Ck2->click();  // unticking leaves the other as it is
    EXPECT_FALSE(d.Ck1->isChecked());
    // Leaves Ck1 ticked when the dialog is destroyed, which is the state the next one and
    // AskShortCommand start from.
    d.Ck1->click();
  }
  TfilebreviDlg again;  // the last state is offered again
  EXPECT_TRUE(again.Ck1->isChecked());
  EXPECT_FALSE(again.Ck2->isChecked());

  // Must be called before AskShortCommand, which blocks until its dialog closes: the zero timer
  // fires inside that dialog's event loop. The captures are copies because this function has
  // returned by then.
  auto answer = [](const QString& text, bool accept) {
    QTimer::singleShot(0, [=] {
      auto* d = qobject_cast<TfilebreviDlg*>(QApplication::activeModalWidget());
      if (!d) return;
      d->Edit1->setText(text);
      accept ? d->BtnOk->click() : d->BtnCancel->click();
    });
  };
  QString command = "old";
  bool closeAuto = false, closeOthers = true;
  answer("   ", true);
  EXPECT_FALSE(AskShortCommand(command, closeAuto, closeOthers));
  answer(" 7 ", false);
  EXPECT_FALSE(AskShortCommand(command, closeAuto, closeOthers));
  answer(" 7 ", true);
  EXPECT_TRUE(AskShortCommand(command, closeAuto, closeOthers));
  EXPECT_EQ(command, "7");
  // The ticked Ck1 arrives as closeAuto and the clear Ck2 as closeOthers; both variables started
  // with the opposite value, so both were written.
  EXPECT_TRUE(closeAuto);
  EXPECT_FALSE(closeOthers);
}

}  // namespace
