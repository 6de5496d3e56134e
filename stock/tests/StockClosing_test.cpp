// The year-end closing through its window on the embedded engine and on the
// loopback server: the archive's name, the new year's quantities, movements,
// orders and numbering, the archive opened with "Apri file magazzino", and the
// refusals and failures that leave the stock file as it was.
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "../rules/tests/StockFixture.h"
#include "ChiusuraAnno.h"
#include "ChiusuraAnnoF.h"
#include "DMMag.h"
#include "DatabaseDlg.h"
#include "MagazMain.h"
#include "Riepiloghi.h"

namespace {

// The rows whose changes a closing must make all at once, as one text.
const char* const kState =
    "select (select list(ID_PROD || ':' || cast(QCARICO_INIZ as integer) || '/' || cast(QCARICO as integer) || '/' || "
    "cast(QSCARICO as integer) || '/' || cast(QPERDITA as integer) || '=' || cast(QGIACENZA as integer)) from PRODOTTI) || "
    "' C' || (select count(*) from CARICO) || ' S' || (select count(*) from SCARICO) || ' P' || "
    "(select count(*) from PERDITE) || ' O' || (select list(ID_ORD) from ORDINI) || ' D' || "
    "(select count(*) from DETT_ORDINI) || ' G' || gen_id(ID_CARICO_GEN, 0) || '/' || gen_id(ID_SCARICO_GEN, 0) || '/' || "
    "gen_id(ID_PERDITE_GEN, 0) from RDB$DATABASE";

// Product 1 has 2 initial + 4 + 6 loaded - 5 unloaded - 1 lost = 6 on hand; product 2 has 3
// loaded. One load is dated 2025, to show that the closing clears movements of any date. Order 2,
// in state 3, is the one the closing removes; order 1, in state 2, stays. The three generators get
// different values so that a mix-up would show.
const QStringList kFill{
    "set generator ID_CARICO_GEN to 40",
    "set generator ID_SCARICO_GEN to 41",
    "set generator ID_PERDITE_GEN to 42",
    "insert into PRODOTTI (ID_PROD, CODICE, NOME, QCARICO_INIZ) values (1, 'GU01', 'Guanti', 2)",
    "insert into PRODOTTI (ID_PROD, CODICE, NOME) values (2, 'MAS02', 'Mascherine')",
    "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO) values (1, 1, 'AB', '2025-03-01', 4, 2)",
    "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO) values (2, 1, 'AB', '2026-02-01', 6, 2)",
    "insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA, PREZZO) values (3, 2, 'AB', '2026-02-01', 3, 1)",
    "insert into SCARICO (ID_SCARICO, ID_PROD, ID_OP, DATA, QUANTITA) values (1, 1, 'AB', '2026-02-02', 5)",
    "insert into PERDITE (ID_PERDITE, ID_PROD, ID_OP, DATA, QUANTITA) values (1, 1, 'AB', '2026-02-03', 1)",
    "insert into ORDINI (ID_ORD, DATA, ID_OP, STATO) values (1, '2026-02-01', 'AB', 2)",
    "insert into ORDINI (ID_ORD, DATA, ID_OP, STATO) values (2, '2026-01-01', 'AB', 3)",
    "insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q) values (1, 1, 1, 5)",
    "insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q) values (2, 2, 2, 5)",
};
// Read as key:initial/loaded/unloaded/lost=on hand for each product, then the row counts, the
// order keys and the three generators.
const char* const kBefore = "1:2/10/5/1=6,2:0/3/0/0=3 C3 S1 P1 O1,2 D2 G40/41/42";
// The 6 and 3 on hand have become initial quantities and the other columns are 0, so the stock on
// hand is unchanged by the closing.
const char* const kAfter = "1:6/0/0/0=6,2:3/0/0/0=3 C0 S0 P0 O1 D1 G0/0/0";

// Fills a stock file before any window exists, so that a test can add its own SQL before calling
// start(). The date is pinned to March 2026, which fixes the year in the archive's name.
class StockClosing : public stocktest::StockTest {
protected:
  // Null until start(); tests that need the file untouched by the program do their SQL before
  // that.
  std::unique_ptr<stock::TMagazMain> wnd;

  void SetUp() override {
    StockTest::SetUp();
    // Needs the stock file that the base SetUp prepares, so it comes after it.
    for (const QString& sql : kFill) stockSql(sql);
    stock::RegisterSummaryScreens();
    stock::TChiusuraAnnoF::Today = [] { return QDate(2026, 3, 1); };
  }
  void TearDown() override {
    // The window goes before the base class takes down what it works on. The hooks below are
    // static and would otherwise carry over into the next test.
    wnd.reset();
    stock::TChiusuraAnnoF::Today = [] { return QDate::currentDate(); };
    stock::TChiusuraAnnoF::RunDatabaseDialog = [](TOpenDatabaseDlg& d) { return d.exec(); };
    StockTest::TearDown();
  }
  void start() {
    wnd = std::make_unique<stock::TMagazMain>();
    // A failed ASSERT here leaves only this helper, not the test that called it; the tests check
    // the screen they open next.
    ASSERT_TRUE(wnd->Start());
  }
  stock::TChiusuraAnnoF* openClosing() {
    wnd->ScreenAction(12)->trigger();
    // Null when the action opened some other screen or none, so callers check it before use.
    return dynamic_cast<stock::TChiusuraAnnoF*>(wnd->CurrentScreen());
  }
  // Reads over a connection of its own, so it sees committed data only. The connection lasts just
  // for this call: one left open would count as another workstation and make the closing refuse.
  QString state(const QString& file) {
    stocktest::Conn c(file);
    return c.scalar(kState).toString();
  }
  // The stock file's base name plus the year of the pinned date, 2026 because March is past
  // January.
  QString archive() const { return tmp.file("stock107_2026.gdb"); }
  // "Avvia l'archiviazione" confirmed on a closing screen opened for it; what it said.
  QString runClosing() {
    auto* f = openClosing();
    // ASSERT macros need a void function, so a missing screen is reported as a text that matches
    // none of the expected messages.
    if (!f) return "nessuna schermata di chiusura";
    // The answer is queued first because the confirmation is asked inside the click.
    prompter.answer(ui::Button::Ok);
    f->BtnAvvia->click();
    wnd->GoHome();
    return told();
  }
  static constexpr const char* kDone =
      "Chiusura e riapertura effettuata correttamente.\nRiavviare il magazzino prima di continuare a lavorarci";
  QString told() { return prompter.texts().isEmpty() ? QString() : prompter.texts().last(); }
};

// A closing done in January is for the year just ended: 15 January 2025 gives 2024 and 31 January
// 2026 gives 2025, while 1 February 2026 already gives 2026.
TEST(StockArchiveName, YearBeforeInJanuary) {
  // The last case has no extension but a dot in its folder: the dot of "mag.v2" must not be taken
  // for the start of an extension, and the backslashes stay as they are.
  const struct {
    const char* file;
    QDate day;
    const char* archive;
  } cases[] = {
      {"/srv/db/MAGAZZINO.GDB", QDate(2025, 1, 15), "/srv/db/MAGAZZINO_2024.gdb"},
      {"/srv/db/MAGAZZINO.GDB", QDate(2025, 12, 3), "/srv/db/MAGAZZINO_2025.gdb"},
      {"/srv/db/MAGAZZINO.GDB", QDate(2026, 1, 31), "/srv/db/MAGAZZINO_2025.gdb"},
      {"/srv/db/MAGAZZINO.GDB", QDate(2026, 2, 1), "/srv/db/MAGAZZINO_2026.gdb"},
      {"C:\\Dati\\mag.v2\\MAGAZZINO", QDate(2025, 6, 1), "C:\\Dati\\mag.v2\\MAGAZZINO_2025.gdb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stock::ArchiveFileName(c.file, c.day).toStdString(), c.archive) << c.file << " " << c.day.toString().toStdString();
  // The backup file sits beside the archive and differs from it in the extension alone.
  EXPECT_EQ(stock::BackupFileName("/srv/db/MAGAZZINO_2025.gdb"), "/srv/db/MAGAZZINO_2025.gbk");
}

TEST_F(StockClosing, ClosesTheYearAndTheArchiveOpensLater) {
  start();
  // Checks the starting point too: the product columns were not inserted by hand but follow from
  // the movements.
  ASSERT_EQ(state(stockFile()), kBefore);
  auto* f = openClosing();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), "Chiusura Anno");
  EXPECT_EQ(f->EditArchivio->text(), archive());
  prompter.answer(ui::Button::Ok);
  f->BtnAvvia->click();
  EXPECT_EQ(told(), "Chiusura e riapertura effettuata correttamente.\nRiavviare il magazzino prima di continuare a lavorarci");
  wnd->GoHome();
  // The new year: stock on hand as initial quantity, no movements, loaded orders gone
  // with their lines, the numbering from 1.
  EXPECT_EQ(state(stockFile()), kAfter);
  // The archive keeps the closed year.
  EXPECT_EQ(state(archive()), kBefore);
  // The next load takes key 1.
  stockSql("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA) values "
           "(gen_id(ID_CARICO_GEN, 1), 1, 'AB', '2026-03-02', 1)");
  // The generator was set back to 0 and CARICO emptied, so gen_id(..., 1) gives 1 and no older key
  // is higher.
  EXPECT_EQ(stocktest::Conn(stockFile()).scalar("select max(ID_CARICO) from CARICO").toInt(), 1);

  // "Apri file magazzino" opens the archive.
  wnd->RunDatabaseDialog = [&](TOpenDatabaseDlg& d) {
    // An empty host makes it a local file rather than one on a server.
    d.EditHost->clear();
    d.EditFile->setText(archive());
    return int(QDialog::Accepted);
  };
  wnd->ActionOpenMagaz->trigger();
  // The count goes through the data module's own connection, to prove that the program itself
  // moved to the archive: 3 loads there, against the single one just added to the new year's file.
  stock::TDMMag& dm = *stock::DMMag();
  EXPECT_EQ(dm.IBDatabaseMagaz.databaseName(), archive());
  db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  q.setSQL("select count(*) from CARICO");
  EXPECT_EQ(q.scalar().toInt(), 3);
}

// The attempts share one closing screen, so every refusal must also leave it usable for the next.
TEST_F(StockClosing, RefusalsLeaveEverythingAsItWas) {
  start();
  auto* f = openClosing();
  ASSERT_NE(f, nullptr);
  // Cancel.
  prompter.answer(ui::Button::Cancel);
  f->BtnAvvia->click();
  EXPECT_FALSE(QFile::exists(archive()));
  // The open file itself, also under another spelling.
  const QString self = QFileInfo(stockFile()).absolutePath() + "/./" + QFileInfo(stockFile()).fileName();
  // The "/./" names the same file with a different text, so comparing the two strings is not
  // enough to recognise it.
  f->EditArchivio->setText(self);
  prompter.answer(ui::Button::Ok);
  f->BtnAvvia->click();
  EXPECT_TRUE(told().contains("non può essere il file di magazzino aperto")) << told().toStdString();
  // An archive that exists (last year's closing) is never overwritten.
  {
    // A recognisable content, read back below, shows that the file was left alone and not just
    // that a file of that name exists.
    QFile old(archive());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("archivio precedente");
  }
  f->EditArchivio->setText(archive());
  prompter.answer(ui::Button::Ok);
  f->BtnAvvia->click();
  EXPECT_TRUE(told().contains("esiste già")) << told().toStdString();
  QFile old(archive());
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "archivio precedente");
  old.close();
  // Otherwise the next attempt would be refused for the existing archive and not for the other
  // connection.
  QFile::remove(archive());
  // Another workstation attached.
  {
    // Held open during the click and released at the end of the block, before state() is read.
    stocktest::Conn other(stockFile());
    prompter.answer(ui::Button::Ok);
    f->BtnAvvia->click();
    EXPECT_TRUE(told().contains("Altri utenti sono collegati")) << told().toStdString();
  }
  EXPECT_FALSE(QFile::exists(archive()));
  wnd->GoHome();
  EXPECT_EQ(state(stockFile()), kBefore);
}

// The trigger makes the deletion of order 2 fail, at a point where the archive has already been
// made and the clearing has begun.
TEST_F(StockClosing, AFailureInTheClearingChangesNothing) {
  stockSql("create exception E_TEST 'ordini bloccati'");
  stockSql("create trigger T_TEST for ORDINI before delete as begin exception E_TEST; end");
  start();
  auto* f = openClosing();
  ASSERT_NE(f, nullptr);
  prompter.answer(ui::Button::Ok);
  f->BtnAvvia->click();
  // The message must carry both the closing's own words and the database's reason, here the text
  // of E_TEST.
  EXPECT_TRUE(told().contains("Chiusura non effettuata")) << told().toStdString();
  EXPECT_TRUE(told().contains("ordini bloccati")) << told().toStdString();
  wnd->GoHome();
  // A rollback does not bring generators back in Firebird, so G40/41/42 also shows that a failed
  // closing does not leave the numbering reset.
  EXPECT_EQ(state(stockFile()), kBefore);
  // The archive of the closing that did not happen is gone: a new attempt may run.
  EXPECT_FALSE(QFile::exists(archive()));
}

TEST_F(StockClosing, ClosesAfterMovementsPostedSinceTheProgramStarted) {
  start();
  stock::TDMMag& dm = *stock::DMMag();
  // An unload and a load posted through the data module: its transaction has written
  // the movements and, through their triggers, the products.
  dm.IBScarico.open();
  // No key is given: it is drawn from the generator, which is why the archive shows 41 for the
  // loads and 42 for the unloads.
  dm.IBScarico.append();
  dm.IBScarico.fieldByName("ID_PROD").setAsInteger(1);
  dm.IBScarico.fieldByName("QUANTITA").setAsFloat(1);
  dm.IBScarico.post();
  dm.IBCarico.open();
  dm.IBCarico.append();
  dm.IBCarico.fieldByName("ID_PROD").setAsInteger(2);
  dm.IBCarico.fieldByName("QUANTITA").setAsFloat(4);
  dm.IBCarico.post();
  // A backup reads committed data only, so the closing has to settle the data module's transaction
  // before it starts, or these two movements would be missing from the archive.
  EXPECT_EQ(runClosing(), kDone);
  // Product 1 had 6 and lost 1, giving 5; product 2 had 3 and got 4, giving 7.
  EXPECT_EQ(state(stockFile()), "1:5/0/0/0=5,2:7/0/0/0=7 C0 S0 P0 O1 D1 G0/0/0");
  EXPECT_EQ(state(archive()), "1:2/10/6/1=5,2:0/7/0/0=7 C4 S2 P1 O1,2 D2 G41/42/42");
  // The lists the data module had open work on.
  EXPECT_TRUE(dm.IBScarico.active());
  // The list must be usable as well as open: a further unload of 2 takes product 1 from 5 to 3.
  dm.IBScarico.append();
  dm.IBScarico.fieldByName("ID_PROD").setAsInteger(1);
  dm.IBScarico.fieldByName("QUANTITA").setAsFloat(2);
  dm.IBScarico.post();
  EXPECT_EQ(stocktest::Conn(stockFile()).scalar("select QGIACENZA from PRODOTTI where ID_PROD = 1").toInt(), 3);
}

TEST_F(StockClosing, AClosingStoppedAfterItsArchiveRunsAgain) {
  start();
  stock::TDMMag& dm = *stock::DMMag();
  // The program dies once the archive is made, before the clearing: nothing of the
  // closing's own cleaning up runs.
  struct Killed {};
  try {
    // The callback gets the closing's progress lines, and throwing from it stops the work at a
    // chosen one. Killed has no base class, so a handler for std::exception does not catch it.
    stock::ChiudiAnnoMagazzino(dm, archive(), "SYSDBA", "x", [](const QString& line) {
      if (line == "Azzeramento delle movimentazioni") throw Killed();
    });
    // Reached only when the closing returned without announcing that step, for instance after a
    // change of its wording.
    ADD_FAILURE() << "the closing did not stop";
  } catch (const Killed&) {
  }
  // Both files are left behind. The next attempt has to tell this state from a finished archive,
  // which it must refuse to replace.
  ASSERT_TRUE(QFile::exists(archive()));
  ASSERT_TRUE(QFile::exists(stock::BackupFileName(archive())));
  EXPECT_EQ(state(stockFile()), kBefore);

  // The next attempt makes the archive again and closes the year.
  EXPECT_EQ(runClosing(), kDone);
  EXPECT_EQ(state(stockFile()), kAfter);
  EXPECT_EQ(state(archive()), kBefore);

  // The archive of a closing that went through is never made again.
  EXPECT_TRUE(runClosing().contains("esiste già")) << told().toStdString();
  // An archive made again at this point would hold kAfter and the closed year would be lost.
  EXPECT_EQ(state(archive()), kBefore);
  EXPECT_EQ(state(stockFile()), kAfter);
}

TEST_F(StockClosing, OtherWorkstationsCannotWriteMovementsDuringTheClosing) {
  start();
  stock::TDMMag& dm = *stock::DMMag();
  QString refused;
  bool tried = false;
  // The progress callback serves as a way into the middle of the closing. It is called for several
  // lines, and the flag keeps the trial to the first.
  stock::ChiudiAnnoMagazzino(dm, archive(), "SYSDBA", "x", [&](const QString&) {
    if (tried) return;
    tried = true;
    // A workstation that connects during the backup may read but not write.
    stocktest::Conn other(stockFile());
    EXPECT_EQ(other.scalar("select count(*) from CARICO").toInt(), 3);
    try {
      other.exec("insert into CARICO (ID_CARICO, ID_PROD, ID_OP, DATA, QUANTITA) values (90, 1, 'AB', '2026-02-05', 1)");
    } catch (const db::Error& e) {
      refused = e.what();
    }
  });
  // Tells a callback that was not called from a write that went through; both would leave the
  // refusal empty.
  EXPECT_TRUE(tried);
  EXPECT_FALSE(refused.isEmpty());
  // Had the load of key 90 gone in, product 1 would show 7 instead of 6, or a row would be left in
  // CARICO.
  EXPECT_EQ(state(stockFile()), kAfter);
}

TEST_F(StockClosing, OnTheLoopbackServer) {
  const lmtest::TestServer s = lmtest::testServer();
  if (!s.available()) GTEST_SKIP() << "no Firebird server on loopback";
  // The process id keeps runs that share the server's folder from using the same files.
  const QString tag = QString::number(QCoreApplication::applicationPid());
  const QString name = "lmstock-closing-" + tag + ".gdb";
  const QString local = QDir(s.dir).filePath(name);
  const QString archived = QDir(s.dir).filePath("lmstock-closing-" + tag + "_2026.gdb");
  // A destructor does the removal so that it also happens when an ASSERT leaves the test early.
  struct Remove {
    QStringList files;
    ~Remove() {
      for (const QString& f : files) QFile::remove(f);
    }
  } remove{{local, archived, QDir(s.dir).filePath("lmstock-closing-" + tag + "_2026.gbk")}};
  // QFile::copy does not overwrite, so a file left under this name would make it fail.
  QFile::remove(local);
  ASSERT_TRUE(QFile::copy(stockFile(), local));
  // Read and write for owner, user, group and others: the server opens the file under its own
  // account.
  QFile::setPermissions(local, QFileDevice::Permissions(0x6666));
  {
    settings::IniFile ini(bin + "/config.ini");
    ini.WriteString("Database Mag", "File", local);
    ini.WriteString("Database Mag", "host", s.host + "/" + QString::number(s.port));
    ini.WriteString("Database Mag", "pwd", s.password);
  }
  // Asks the server for the file by its bare name, through a login separate from the program's.
  const auto serverState = [&](const QString& file) {
    db::Database d;
    d.setDatabaseName(s.connectionString(QFileInfo(file).fileName()));
    d.setParams({"user_name=SYSDBA", "password=" + s.password});
    d.open();
    db::Query q(&d);
    q.setSQL(kState);
    return q.scalar().toString();
  };
  start();
  auto* f = openClosing();
  ASSERT_NE(f, nullptr);
  // Compares the end only, since the text may name the server before the path.
  EXPECT_TRUE(f->EditArchivio->text().endsWith(archived)) << f->EditArchivio->text().toStdString();
  // A server that refuses the services' login: its error, nothing changed.
  {
    // Changed after start(), so the program's connection is already open and it is the closing's
    // new login that fails.
    settings::IniFile ini(bin + "/config.ini");
    ini.WriteString("Database Mag", "pwd", "sbagliata");
  }
  prompter.answer(ui::Button::Ok);
  f->BtnAvvia->click();
  EXPECT_TRUE(told().contains("Chiusura non effettuata")) << told().toStdString();
  EXPECT_FALSE(QFile::exists(archived));
  {
    settings::IniFile ini(bin + "/config.ini");
    ini.WriteString("Database Mag", "pwd", s.password);
  }
  prompter.answer(ui::Button::Ok);
  // The same screen works once the password is right again: the failed attempt left nothing behind
  // that blocks it.
  f->BtnAvvia->click();
  EXPECT_TRUE(told().startsWith("Chiusura e riapertura effettuata correttamente")) << told().toStdString();
  wnd.reset();
  // The window goes first, then the data modules it uses, so that the program's own connection is
  // closed before the files are read and removed.
  stock::FreeStockDataModules();
  EXPECT_EQ(serverState(local), kAfter);
  EXPECT_EQ(serverState(archived), kBefore);
}

}  // namespace
