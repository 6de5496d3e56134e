// The main window: its menus by window kind, WM_COPYDATA requests sent by
// another program, the text log and its rotation, suspend and resume.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QTextStream>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>

#include "AlertWindow.h"

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "DMMain.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "LMCommon.h"
#include "LumetraeWnd.h"
#include "images/Devices.h"
#include "SqlDataSet.h"

namespace {

// A file that cannot be opened reads as an empty string, so a contains() check on a log that was
// not written fails the test like any other mismatch.
QString readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Makes a file of exactly the given size: 1000-byte lines as long as another whole one fits, then
// a tail of 'y' without a line feed. A size of 2500 gives two lines and 500 bytes of tail. The
// ASSERT leaves only this helper, so a failed open does not stop the calling test.
void writeSize(const QString& path, qint64 size) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QByteArray line(999, 'x');
  line += '\n';
  while (f.size() + line.size() <= size) f.write(line);
  f.write(QByteArray(int(size - f.size()), 'y'));
}

// Fixture with a data module and a main window but no open database. Tests that need a patient
// call listPatientFile() first.
class LumetraeWndTest : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<TLumetraeWnd> wnd;
  QStringList ipcLog;

  void SetUp() override {
    DataModuleTest::SetUp();
    // The sink captures this fixture, so TearDown has to clear it before the object goes away.
    ipc::SetLogSink([this](const QString& l) { ipcLog << l; });
    // No configuration database: the frame alone, as with [NotOpen] Config=1.
    ini("NotOpen", "Config", "1");
    // The data module is made before the window and outlives it: TearDown resets them in the
    // reverse order, so the window can still reach the module while it is destroyed.
    dm = std::make_unique<TDMClt>();
    wnd = std::make_unique<TLumetraeWnd>();
  }
  void TearDown() override {
    wnd.reset();
    dm.reset();
    ipc::SetLogSink(nullptr);
    DataModuleTest::TearDown();
  }

  // A patient data file holding badge B12 (patient 7) as the view's only file.
  void listPatientFile() {
    // The new data file is made with the program folder at realBin. It goes back to bin at once,
    // because the tests look for config.ini and the logs there.
    settings::setProgramFolder(realBin);
    const QString file = pattest::newFile();
    settings::setProgramFolder(bin);
    {
      // The inner scope ends the query, the transaction and this connection, with the row
      // committed, before the data module is given the same file.
      auto d = pattest::open(file);
      db::Transaction t(d.get());
      db::Query q(d.get(), &t);
      q.setSQL("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (7, 'Rossi', 'Mario', :B, 0)");
      q.bind("B", "B12");
      q.execute();
      t.commit();
      d->close();
    }
    // The database is only configured here, not opened. Moving the unique_ptrs into the lists
    // leaves the objects where they are, so the raw pointers between database and transaction stay
    // valid. Being the first entry, the file has index 0, which CurIdFile() is later compared
    // with.
    auto database = std::make_unique<db::Database>();
    database->setDatabaseName(file);
    database->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
    database->setSqlDialect(1);
    auto tr = std::make_unique<db::Transaction>(database.get());
    database->setDefaultTransaction(tr.get());
    dm->listDB.push_back(std::move(database));
    dm->listTR.push_back(std::move(tr));
  }

  // The test program run again as the other program of the session.
  QMap<QString, qint64> runPeer() {
    // Starts this same executable with a filter that selects the sending test alone. The
    // environment variable lets that test run, and the shared LM_IPC_DIR lets the two processes
    // find each other's windows.
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LM_WND_PEER", "client");
    env.insert("LM_IPC_DIR", tmp.file("ipc"));
    peer.setProcessEnvironment(env);
    peer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=PeerProgram.SendsRecords"});
    EXPECT_TRUE(peer.waitForStarted(10000));
    // The peer waits for the answer to each record it sends, and this process has to give it.
    // Events must therefore keep running here; a plain blocking wait would leave the peer without
    // replies until the time limit of two minutes.
    lmtest::processEventsUntil([&] { return peer.state() == QProcess::NotRunning; }, 120000);
    QMap<QString, qint64> out;
    // Output of the test framework lacks the "peer:" prefix and is dropped. A line "peer:load=1"
    // loses its first five characters and becomes the key "load" with the value 1.
    for (const QString& l : QString::fromUtf8(peer.readAllStandardOutput()).split('\n'))
      if (l.startsWith("peer:")) out.insert(l.mid(5).section('=', 0, 0), l.section('=', 1).toLongLong());
    return out;
  }
};

// What the other program sends; prints "peer:name=result" per record.
TEST(PeerProgram, SendsRecords) {
  // In a normal run of the whole program the variable is not set and this test skips itself, so no
  // records are sent to a window that is not there.
  if (qEnvironmentVariable("LM_WND_PEER") != "client") GTEST_SKIP() << "runs only as the peer of another test";
  QTextStream out(stdout);
  const ipc::HWND target = ipc::FindWindow("TLumetraeWnd");
  out << "peer:found=" << (target != 0) << Qt::endl;
  ipc::Window self("TLMRiepWnd");
  const ipc::HWND me = self.handle();
  auto print = [&](const char* k, qint64 v) { out << "peer:" << k << '=' << v << Qt::endl; };
  // The last line of the text is what names the patient. After "A\n" that line is empty, so the
  // answer expected is 0, while "A\nB12" below ends in a badge and expects 1.
  print("empty", ipc::SendCopyDataText(target, me, 500, "A\n"));
  print("load", ipc::SendCopyDataText(target, me, 500, "A\nB12"));
  print("quick1", ipc::SendCopyDataText(target, me, 700, "Rossi Mario=B12"));
  print("quick2", ipc::SendCopyDataText(target, me, 700, "Rossi Mario=B12\nBianchi Anna=B13"));
  // EncodeCopyData takes the bytes as given, so this text goes out without a closing zero. The
  // oversized record below adds its own '\0', which leaves its length as the reason for refusal.
  print("nozero", ipc::SendCopyDataRecord(target, me, ipc::EncodeCopyData(500, "B12")));
  QByteArray longer = ipc::EncodeCopyDataText(500, "B12");
  // Only this one byte of a well-formed record is altered, so a refusal can come from nothing
  // else.
  longer[4] = char(200);
  print("longer", ipc::SendCopyDataRecord(target, me, longer));
  print("unknown", ipc::SendCopyData(target, me, 9999, "xyz"));
  // 3 << 20 is 3,145,728 letters, and the closing zero makes 3,145,729 bytes of data.
  print("oversized", ipc::SendCopyDataRecord(target, me, ipc::EncodeCopyData(700, QByteArray(3 << 20, 'a') + '\0')));
  print("ignored", ipc::SendCopyDataText(target, me, 800, "x"));
}

// A save that fails at the exit is told: "No" keeps the program open with the edit
// still pending (nothing lost); "Sì" leaves anyway.
TEST_F(LumetraeWndTest, AFailedSaveAtTheExitIsToldAndKeepsTheProgramOpen) {
  // Loading by badge needs the file in the module's lists, so this comes before
  // CaricaPazientePerCodice.
  listPatientFile();
  ASSERT_TRUE(dm->CaricaPazientePerCodice("B12", true, nullptr));
  ds::SqlDataSet* an = dm->IBAn;
  ASSERT_EQ(an->fieldByName("CODICE_CLIENTE").asInteger(), 7);
  an->edit();
  an->fieldByName("NOME").setAsString("Marco");
  // Throwing before the post makes the save fail while the record is still being edited. That is
  // why the state is still Edit and the new name still there after the refused close.
  an->beforePost = [](ds::DataSet&) { throw ds::Error("Colonna 0 inesistente"); };
  wnd->show();
  // The answer is queued before close(), since the question is asked and answered inside that
  // call.
  prompter.answer(ui::Button::No);
  EXPECT_FALSE(wnd->close());
  EXPECT_TRUE(wnd->isVisible());
  EXPECT_EQ(an->state(), ds::State::Edit);
  EXPECT_EQ(an->fieldByName("NOME").asString(), "Marco");
  EXPECT_TRUE(shown("Salvataggio dei dati non riuscito: Colonna 0 inesistente")) << promptTexts();
  // With "No" as the default button, a hasty Enter keeps the program open and the edit alive.
  EXPECT_EQ(prompter.asked().last().defaultButton, ui::Button::No);
  prompter.answer(ui::Button::Yes);
  EXPECT_TRUE(wnd->close());
  // The failing hook and the pending edit are both removed, so that TearDown does not run into the
  // same failed save.
  an->beforePost = nullptr;
  an->cancel();
}

TEST_F(LumetraeWndTest, MenusOfTheWindowKinds) {
  // Named components other windows find.
  for (const char* n : {"TBXSubmenuItemPaz", "TBXSubmenuItemClinica", "TBXSubmenuItemCont", "TBXSubmenuItemCartelle",
                        "TBXSubmenuItemWinContab", "TBXSubmenuImg", "TBXSubmenuItemCartTip", "TBXSubmenuImpostazioni"})
    EXPECT_NE(wnd->findChild<QMenu*>(n), nullptr) << n;
  EXPECT_EQ(wnd->TBXSubmenuItemCont->title(), QString::fromUtf8("Con&tabilità"));
  // The menu holds the data module's own action object, not a copy, so a change of its state
  // reaches the menu too.
  EXPECT_TRUE(wnd->TBXSubmenuItemPaz->actions().contains(dm->Action("ActionSearchAn")));
  EXPECT_FALSE(dm->Action("ActionSearchAn")->text().isEmpty());
  // Patient, clinic and accounting menus wait for a document window.
  EXPECT_FALSE(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemPaz));
  EXPECT_FALSE(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemClinica));
  EXPECT_FALSE(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemCont));

  // One row per window kind: the kind goes into the Tag of the message record, and the flags are
  // the menus expected to be visible. Kind 12, for example, shows the patient, accounting and
  // accounting-window menus and hides the other two.
  struct Case {
    int kind;
    bool paz, cartelle, cont, winContab, clinica;
  };
  const Case cases[] = {
      {1, true, true, true, false, true},  {12, true, false, true, true, false},
      {10, true, true, true, true, false}, {11, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    // The message carries only the address of this record, so the record has to live until
    // SendMessage returns. That works because sender and window share one process.
    TLMVarCommon rec;
    rec.Tag = c.kind;
    ipc::SendMessage(wnd->Handle(), MsgFiglioAttivato, 0, reinterpret_cast<ipc::LPARAM>(&rec));
    EXPECT_EQ(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemPaz), c.paz) << c.kind;
    EXPECT_EQ(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemCartelle), c.cartelle) << c.kind;
    EXPECT_EQ(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemCont), c.cont) << c.kind;
    EXPECT_EQ(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemWinContab), c.winContab) << c.kind;
    EXPECT_EQ(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemClinica), c.clinica) << c.kind;
    // Leaving the supplier window hides what it showed.
    ipc::SendMessage(wnd->Handle(), MsgFiglioDisattivato, 0, reinterpret_cast<ipc::LPARAM>(&rec));
  }
  // Checked after the last deactivation, when no document window counts as active any more.
  EXPECT_FALSE(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemClinica));
  EXPECT_FALSE(wnd->PanelPrezzi->isVisible());
  // A report being designed keeps the menus as they are.
  TLMVarCommon clinic;
  clinic.Tag = 1;
  ipc::SendMessage(wnd->Handle(), MsgFiglioAttivato, 0, reinterpret_cast<ipc::LPARAM>(&clinic));
  // With the flag set, the deactivation message below must change nothing: the clinic menu shown
  // for kind 1 stays visible.
  dm->InDesignReport = true;
  ipc::SendMessage(wnd->Handle(), MsgFiglioDisattivato, 0, reinterpret_cast<ipc::LPARAM>(&clinic));
  EXPECT_TRUE(TLumetraeWnd::SubmenuVisible(wnd->TBXSubmenuItemClinica));
  dm->InDesignReport = false;
}

TEST_F(LumetraeWndTest, CopyDataFromAnotherProgram) {
  // The badge sent by the peer can be found only if the file is listed before the peer starts.
  listPatientFile();

  const auto r = runPeer();
  ASSERT_EQ(r.value("found"), 1);
  // A text ending with a line feed asks for nothing; the last line names the patient.
  EXPECT_EQ(r.value("empty"), 0);
  // "A\nB12" loads badge B12, which was inserted as patient 7 in file 0, hence the two values that
  // follow.
  EXPECT_EQ(r.value("load"), 1);
  EXPECT_EQ(dm->CurId(), 7);
  EXPECT_EQ(dm->CurIdFile(), 0);
  // The same quick-list line twice: one line, one item.
  EXPECT_EQ(dm->listLastPaz, QStringList({"Rossi Mario=B12", "Bianchi Anna=B13"}));
  EXPECT_EQ(wnd->SpTBXComboMenuVeloceMenu->actions().size(), 2);
  EXPECT_TRUE(prompter.texts().isEmpty() || !prompter.texts().join('\n').contains("Nessun Appuntamento"));
  // Bad records are refused without a crash and logged.
  for (const char* k : {"nozero", "longer", "unknown", "oversized", "ignored"}) EXPECT_EQ(r.value(k, -1), 0) << k;
  // The ipc layer reports malformed records through the sink, whereas the unknown code 9999 is
  // looked for in the window's own messaggi.log.
  EXPECT_GE(ipcLog.size(), 3) << ipcLog.join('\n').toStdString();
  EXPECT_TRUE(readAll(bin + "/messaggi.log").contains("9999"));
  // The window still answers.
  EXPECT_EQ(ipc::SendMessage(wnd->Handle(), MsgSalva), 0);
}

TEST_F(LumetraeWndTest, ToolbarCaptionsFollowTheStoredSetting) {
  // A missing value counts as captions on, like "1". The status bar stays icon-only in every row,
  // whatever is stored.
  struct Case {
    const char* stored;  // nullptr: no value
    Qt::ToolButtonStyle patient, status;
  } cases[] = {{nullptr, Qt::ToolButtonTextUnderIcon, Qt::ToolButtonIconOnly},
               {"0", Qt::ToolButtonIconOnly, Qt::ToolButtonIconOnly},
               {"1", Qt::ToolButtonTextUnderIcon, Qt::ToolButtonIconOnly}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    // The window goes first, then the unit's state. The setting is changed between UnitShutdown
    // and UnitStartup so that the new value is the one picked up, and the next window is built
    // from it.
    wnd.reset();
    UnitShutdown();
    {
      settings::UserRegistry r;
      ASSERT_TRUE(r.OpenKey(QString::fromLatin1(ToolbarLabelsKey), true));
      // The third state, no value at all, is made by deleting the value, since an earlier row or
      // test may have left one.
      if (c.stored)
        r.WriteBool(QString::fromLatin1(ToolbarLabelsValue), QByteArray(c.stored) == "1");
      else
        r.DeleteValue(QString::fromLatin1(ToolbarLabelsValue));
    }
    UnitStartup();
    EXPECT_EQ(ToolbarLabelsOn(), c.patient == Qt::ToolButtonTextUnderIcon);
    wnd = std::make_unique<TLumetraeWnd>();
    EXPECT_EQ(wnd->TBXToolbar2->toolButtonStyle(), c.patient);
    EXPECT_EQ(wnd->TBXToolbar1->toolButtonStyle(), c.patient);
    EXPECT_EQ(wnd->TBXToolbarStato->toolButtonStyle(), c.status);  // no captions of its own
  }
}

TEST_F(LumetraeWndTest, LabelsCommandSwitchesStoresAndTellsDocumentWindows) {
  // A document window with a window procedure of its own, as the chart windows have.
  auto* doc = new QWidget;
  // Records message number and first parameter of whatever reaches the document window, so a
  // missing or doubled notice shows up in the count.
  QList<QPair<unsigned, quint64>> got;
  new ipc::Window(QStringLiteral("TtestMdiFrm"),
                  [&got](ipc::HWND, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM) -> ipc::LRESULT {
                    got.append({m, w});
                    return 0;
                  },
                  doc);
  // The frame's MDI area takes the widget over, so the test does not delete it.
  wnd->MDIClient->addSubWindow(doc);
  QAction* etichette = DMClt->Action(QStringLiteral("WinEtchTesto"));
  ASSERT_TRUE(etichette->isCheckable());
  // The test works from whichever state it finds, so the expectations below are written relative
  // to this value.
  const bool before = ToolbarLabelsOn();
  EXPECT_EQ(etichette->isChecked(), before);

  etichette->trigger();  // toggles
  EXPECT_EQ(ToolbarLabelsOn(), !before);
  EXPECT_EQ(etichette->isChecked(), !before);
  EXPECT_EQ(wnd->TBXToolbar2->toolButtonStyle(), before ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
  ASSERT_EQ(got.size(), 1);
  EXPECT_EQ(got[0].first, MsgModoEtichette);
  // The parameter carries the new state, not the old one: 1 when the captions have just been
  // switched on, 0 when off.
  EXPECT_EQ(got[0].second, before ? 0u : 1u);
  settings::UserRegistry r;
  ASSERT_TRUE(r.OpenKey(QString::fromLatin1(ToolbarLabelsKey), false));
  // The old state is passed as the default, so a value that was not stored would read back as
  // unchanged and fail here.
  EXPECT_EQ(r.ReadBool(QString::fromLatin1(ToolbarLabelsValue), before), !before);
}

TEST_F(LumetraeWndTest, StatusIconsFollowTheLoadedPatient) {
  // The main window is not shown in this test, so isVisible() would be false in any case.
  // isVisibleTo() asks whether the bar would appear if the window did.
  EXPECT_FALSE(wnd->TBXToolbarStato->isVisibleTo(wnd.get()));  // no patient yet
  const QString file = pattest::newFile();
  {
    db::Database d;
    d.setDatabaseName(file);
    d.setSqlDialect(1);
    d.setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
    d.open();
    // The icons are driven by record 0 of the new file: two fields are set and EVIDENZIA is left
    // alone, which gives both lit and unlit icons from one record.
    d.executeImmediate("update ANAGRAFICA set IN_RICHIAMO = 1, PRIVACY = '1' where CODICE_CLIENTE = 0");
    d.close();
  }
  // The module's own connection is opened only after the preparing one is closed, so it reads the
  // committed update.
  dm->IBDatabasePaz->setDatabaseName(file);
  dm->IBDatabasePaz->setSqlDialect(1);
  dm->IBDatabasePaz->setParams({"user_name=" + dbcheck::fixtureUser(), "password=" + dbcheck::fixturePassword()});
  dm->IBDatabasePaz->open();
  dm->IBAn->setSelectSQL("select * from ANAGRAFICA where CODICE_CLIENTE = 0");
  dm->IBAn->open();
  EXPECT_TRUE(wnd->TBXToolbarStato->isVisibleTo(wnd.get()));
  EXPECT_TRUE(wnd->DbImgListImage2->property("lit").toBool());       // IN_RICHIAMO 1
  EXPECT_TRUE(wnd->DbImgListImagePrivacy->property("lit").toBool());  // PRIVACY "1"
  EXPECT_FALSE(wnd->DbImgListImage5->property("lit").toBool());       // EVIDENZIA empty
  // Closing the patient data set is enough to hide the bar; the database is still open at this
  // point.
  dm->IBAn->close();
  EXPECT_FALSE(wnd->TBXToolbarStato->isVisibleTo(wnd.get()));
  dm->IBDatabasePaz->close();
}

TEST_F(LumetraeWndTest, QuickListFillsInPlaceAndWithoutLinesSaysSo) {
  // A list holding just an empty line counts as no appointments and brings up the message.
  wnd->AggiornaMenuVeloce({""});
  EXPECT_TRUE(prompter.texts().join('\n').contains("Nessun Appuntamento aggiunto"));
  // A second answer renames a listed patient in place; the code's letter case does not matter.
  wnd->AggiornaMenuVeloce({"ROSSI MARIO=B42", "VERDI LUCA=B7"});
  wnd->AggiornaMenuVeloce({"ROSSI MARIO ANTONIO=b42", "", "NERI ADA=B9"});
  EXPECT_EQ(dm->listLastPaz, (QStringList{"ROSSI MARIO ANTONIO=b42", "VERDI LUCA=B7", "NERI ADA=B9"}));
  QStringList captions;
  // A menu caption is the part before '=', so the code does not show in the menu.
  for (QAction* a : wnd->SpTBXComboMenuVeloceMenu->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"ROSSI MARIO ANTONIO", "VERDI LUCA", "NERI ADA"}));
}

TEST_F(LumetraeWndTest, LogIsRotatedOnlyAboveTheLimit) {
  const QString log = bin + "/prova.log";
  // At exactly the limit the line is still appended and no copy is made, so the file ends up above
  // the limit. The pattern needs an underscore before the name, and the live prova.log therefore
  // does not match it.
  writeSize(log, LogRotateSize);
  WriteLogFile("al limite", "prova");
  EXPECT_GT(QFileInfo(log).size(), LogRotateSize);
  EXPECT_TRUE(readAll(log).endsWith("al limite\r\n"));
  EXPECT_TRUE(QDir(bin).entryList({"*_prova.log"}).isEmpty());

  // One byte more and the old log is set aside first. The copy keeps its full LogRotateSize + 1
  // bytes, and the live log starts again with the new line, hence its size below 100.
  writeSize(log, LogRotateSize + 1);
  WriteLogFile("nuovo", "prova");
  const QStringList copies = QDir(bin).entryList({"*_prova.log"});
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(QFileInfo(bin + "/" + copies[0]).size(), LogRotateSize + 1);
  EXPECT_TRUE(readAll(log).contains(" nuovo\r\n"));
  EXPECT_LT(QFileInfo(log).size(), 100);
}

TEST_F(LumetraeWndTest, LogFolderNotWritableKeepsTheLine) {
  // pathlog names a folder under a plain file: nothing can be created there.
  QFile blocker(tmp.file("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A folder cannot be created below a plain file, so this fails even for an account with full
  // rights, where removing write permission would not.
  settings::IniFile(bin + "/config.ini").WriteString("Database", "pathlog", tmp.file("blocker") + "/logs\\");
  WriteLogFile("riga salvata", "prova");
  // The line is not lost: it goes to a log of the same name in the user data folder.
  EXPECT_TRUE(readAll(GetUserDataFolder() + "/prova.log").contains("riga salvata"));

  // Neither folder writable: the caller hears of it.
  settings::setUserDataFolder(tmp.file("blocker") + "/data");
  // The unit is restarted so that it takes up the user data folder just changed.
  UnitShutdown();
  UnitStartup();
  EXPECT_THROW(WriteLogFile("persa", "prova"), std::runtime_error);
}

TEST_F(LumetraeWndTest, SuspendAndResume) {
  // The handlers are called directly, so no real power event is needed.
  wnd->PowerSuspend();
  EXPECT_TRUE(readAll(bin + "/sospensione.log").contains("Risparmio energetico Sospensione PC - Chiusura Connessioni"));
  EXPECT_EQ(dm->CurId(), 0);
  wnd->PowerResume();
  // Resuming does not reconnect at once: it starts a timer of 15,000 ms, that is 15 seconds. The
  // test checks that it is armed instead of waiting for it.
  EXPECT_TRUE(wnd->ThreadedTimerSuspedResume->isActive());
  EXPECT_EQ(wnd->ThreadedTimerSuspedResume->interval(), 15000);
  EXPECT_TRUE(readAll(bin + "/sospensione.log").contains("Avvio timer connessioni DB"));
}

TEST_F(LumetraeWndTest, StartupTimersAndForeignMemoryBlocks) {
  // The timers depend on the message that startup is complete, not on the window's construction.
  EXPECT_FALSE(wnd->TimerMenuVeloce->isActive());
  ipc::SendMessage(wnd->Handle(), MsgAvvioCompletato);
  EXPECT_TRUE(wnd->TimerMenuVeloce->isActive());
  EXPECT_TRUE(wnd->TimerSibilla->isActive());
  EXPECT_EQ(wnd->TimerSibilla->interval(), 60000);
  // A memory block this window never posted is not touched.
  ipc::SendMessage(wnd->Handle(), MsgInserisciImmagine, 0, 0x1234);
  EXPECT_TRUE(readAll(bin + "/messaggi.log").contains("blocco di memoria sconosciuto"));
}

// An image window that imports only some files.
class FakeImageWindow : public TImageWindowTarget {
public:
  // Paths in the order in which they were offered, including those that were refused.
  QStringList seen;
  QList<bool> jpegNoFront;  // the "no front" argument of each picture handed over
  // The result stands for "imported". A false answer makes the window keep the file on disk.
  bool InsertImageFile(const QString& file, bool) override {
    seen << file;
    return !file.endsWith("bad.jpg");
  }
  bool InsertImageJpeg(const QByteArray&, bool noFront) override {
    jpegNoFront << noFront;
    return true;
  }
};

// A packed 2x2 24-bit device-independent bitmap, as acquisition programs send it.
QByteArray smallDib() {
  // Header of 40 bytes plus two rows. A row has 2 pixels of 3 bytes, 6 in all, padded to a
  // multiple of 4, so 8: the whole is 56 bytes.
  QByteArray dib(40 + 2 * 8, '\0');
  auto* p = reinterpret_cast<uchar*>(dib.data());
  // Fields are written little-endian whatever the host: header size, width, height, planes and
  // bits per pixel. The remaining fields stay zero, which means uncompressed and without a
  // palette.
  qToLittleEndian<quint32>(40, p);
  qToLittleEndian<qint32>(2, p + 4);
  qToLittleEndian<qint32>(2, p + 8);
  qToLittleEndian<quint16>(1, p + 12);
  qToLittleEndian<quint16>(24, p + 14);
  return dib;
}

// Goes through the encoder and decoder, so tests get the same record a real sender would produce.
// The result is dereferenced unchecked: pass only data that DecodeCopyData accepts.
ipc::CopyDataRecord record(quint32 code, const QByteArray& data) {
  return *ipc::DecodeCopyData(ipc::EncodeCopyData(code, data)).record;
}

// While the image archive is not built, an image request is refused (0) and the
// refusal logged: the acquisition program keeps its picture.
TEST_F(LumetraeWndTest, ImagesAreRefusedWhileTheImageStoreIsMissing) {
  listPatientFile();
  ASSERT_TRUE(dm->CaricaPazientePerCodice("B12", true, nullptr));
  ASSERT_GT(dm->CurId(), 0);
  QImage pic(4, 4, QImage::Format_RGB32);
  pic.fill(Qt::red);
  QByteArray png;
  QBuffer buf(&png);
  pic.save(&buf, "PNG");
  dm->isFotoImg = true;  // code 510 goes to the image archive
  // The upper 16 bits of a code can carry a resolution: (300 << 16) | 511 is 19,661,311 and is
  // logged as plain 511.
  struct Case {
    quint32 code;
    QByteArray data;
    const char* logged;
  } cases[] = {{511, smallDib(), "WM_COPYDATA 511: immagine rifiutata"},
               {5111, smallDib(), "WM_COPYDATA 5111: immagine rifiutata"},
               {(300u << 16) | 511u, smallDib(), "WM_COPYDATA 511: immagine rifiutata"},
               {512, {}, "WM_COPYDATA 512: immagine rifiutata"},
               {510, png, "StoreImageInArchive: archivio immagini non registrato"}};
  for (const Case& c : cases) {
    // The log is removed for each case, so the single line counted below belongs to this request
    // alone.
    QFile::remove(bin + "/messaggi.log");
    EXPECT_EQ(wnd->WMCopyData(0, record(c.code, c.data)), 0) << c.code;
    QCoreApplication::processEvents();  // nothing was posted to store later
    EXPECT_EQ(readAll(bin + "/messaggi.log").count("\n"), 1) << readAll(bin + "/messaggi.log").toStdString();
    EXPECT_TRUE(readAll(bin + "/messaggi.log").contains(c.logged)) << c.code;
  }
}

// 5111 is 511 for an acquisition program that keeps the front: its picture never
// raises the window and the rule for the images after it does not change.
TEST_F(LumetraeWndTest, Code5111NeitherRaisesTheWindowNorChangesTheRule) {
  listPatientFile();
  ASSERT_TRUE(dm->CaricaPazientePerCodice("B12", true, nullptr));
  FakeImageWindow images;
  wnd->SetImageWindow(&images);
  // AcquireNoFront is global, so its value is put back at the end for the tests that follow.
  const bool saved = AcquireNoFront;
  for (bool noFront : {true, false}) {
    AcquireNoFront = noFront;
    images.jpegNoFront.clear();
    // Code 5111 with 300 in the upper half. The plain 511 after it brings no resolution and must
    // leave the 300 in place.
    EXPECT_EQ(wnd->WMCopyData(0, record((300u << 16) | 5111u, smallDib())), 1);
    EXPECT_EQ(wnd->WMCopyData(0, record(511, smallDib())), 1);
    // The answer 1 comes before the pictures are handed over, so pending events have to run before
    // the window's list is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(AcquireNoFront, noFront);
    EXPECT_EQ(AcqDpiCorrente, 300);  // the later 511 gave no resolution: the last one stays
    // The first picture, from 5111, has "no front" set in both rounds; the second follows the
    // global rule, giving {true, false} in the second round.
    EXPECT_EQ(images.jpegNoFront, (QList<bool>{true, noFront}));
  }
  AcquireNoFront = saved;
  // The fake lives on this test's stack while the window lasts until TearDown, so the pointer is
  // withdrawn first.
  wnd->SetImageWindow(nullptr);
}

TEST_F(LumetraeWndTest, UpdaterReplacesTheExtractorOnlyWithAWholeCopy) {
  auto write = [](const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
  };
  QStringList started;
  const auto savedStart = TLumetraeWnd::StartProgram;
  // The replacement records the call and starts nothing. It refers to a local list, so the saved
  // function must be restored before the test returns.
  TLumetraeWnd::StartProgram = [&](const QString& program, const QStringList& args) {
    started << program + " " + args.join(' ');
    return true;
  };
  // The program-name rule: "LMExtract.Exe" is the file "LMExtract" beside the program.
  const QString exe = bin + "/LMExtract", fresh = bin + "/LMExtract.New";
  write(exe, "vecchio");
  // A new extractor that cannot be copied (here a folder): the old one stays and runs.
  ASSERT_TRUE(QDir().mkpath(fresh));
  // The timer's handler is called directly instead of waiting for its interval. A failed update is
  // logged, yet the existing extractor is still started.
  wnd->TimerSibillaTimer();
  EXPECT_EQ(readAll(exe), "vecchio");
  EXPECT_TRUE(readAll(bin + "/lumetra.log").contains("Aggiornamento dell'estrattore")) << readAll(bin + "/lumetra.log").toStdString();
  EXPECT_EQ(started, QStringList{"LMExtract.Exe 1"});

  // The folder has to go before a file of the same name can be written in its place.
  ASSERT_TRUE(QDir(fresh).removeRecursively());
  write(fresh, "nuovo");
  wnd->TimerSibillaTimer();
  EXPECT_EQ(readAll(exe), "nuovo");
  EXPECT_FALSE(QFileInfo::exists(fresh));
  // Just the extractor itself may remain: neither the .New file nor an intermediate copy is left
  // behind.
  EXPECT_TRUE(QDir(bin).entryList({"LMExtract*"}).size() == 1) << QDir(bin).entryList({"LMExtract*"}).join(' ').toStdString();
  TLumetraeWnd::StartProgram = savedStart;
}

// The remote-assistance programs of "?": one that cannot be started is said so.
TEST_F(LumetraeWndTest, RemoteAssistanceThatCannotStartIsTold) {
  const auto savedStart = TLumetraeWnd::StartProgram;
  bool ok = true;
  QStringList started;
  // The function returns whatever ok holds at the time, so one replacement serves both the
  // successful and the failing start.
  TLumetraeWnd::StartProgram = [&](const QString& program, const QStringList&) {
    started << program;
    return ok;
  };
  for (QAction* item : {wnd->TBXItemTeamViewer, wnd->TBXItemAmmyy}) {
    ok = true;
    // Counting from the messages already there keeps the check right in the second round, when the
    // first has added one.
    const int said = prompter.texts().size();
    item->trigger();
    EXPECT_EQ(prompter.texts().size(), said);
    ok = false;
    item->trigger();
    ASSERT_EQ(prompter.texts().size(), said + 1);
    EXPECT_TRUE(prompter.texts().last().startsWith("Impossibile avviare il programma ")) << prompter.texts().last().toStdString();
  }
  // Each program appears twice, since the failing attempt is recorded as well.
  EXPECT_EQ(started, (QStringList{"TeamViewer.exe", "TeamViewer.exe", "AA_v3_Quor.exe", "AA_v3_Quor.exe"}));
  TLumetraeWnd::StartProgram = savedStart;
}

TEST_F(LumetraeWndTest, AcquiredFilesAreDeletedOnlyWhenImported) {
  FakeImageWindow images;
  wnd->SetImageWindow(&images);
  for (const char* n : {"good.jpg", "bad.jpg"}) {
    QFile f(tmp.file(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // The message has no parameters; the paths travel on the clipboard, one per line. The closing
  // line break does not count as a third file, as the two entries seen show.
  ipc::SetClipboardText(tmp.file("good.jpg") + "\r\n" + tmp.file("bad.jpg") + "\r\n");
  ipc::SendMessage(wnd->Handle(), MsgAcqDenoptixId);
  EXPECT_EQ(images.seen.size(), 2);
  EXPECT_FALSE(QFile::exists(tmp.file("good.jpg")));
  EXPECT_TRUE(QFile::exists(tmp.file("bad.jpg")));
  // The flag that marks a running import is lowered again even though one file was refused.
  EXPECT_FALSE(AcqImportInCorso);
  wnd->SetImageWindow(nullptr);
}

// The data module's alerts sit beside the window's bars, found through the frame.
TEST_F(LumetraeWndTest, AlertsSitBesideTheWindowsBars) {
  // Without the slide-in animation an alert is at its final place as soon as Show returns, so
  // pos() can be compared directly.
  for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
  TLumetraeWnd& wnd = *this->wnd;
  wnd.setGeometry(100, 80, 900, 600);
  wnd.show();
  auto* modules = wnd.findChild<QWidget*>("TBXToolbar1");
  auto* status = wnd.findChild<QWidget*>("dxStatusBar1");
  auto* cloudBar = wnd.findChild<QWidget*>("SpTBXToolbarCloud");
  auto* cloudWindow = wnd.findChild<QWidget*>("TBXToolWindowCloud");
  auto* menu = wnd.findChild<QWidget*>("TBToolbarMenu");
  ASSERT_TRUE(modules && status && cloudBar && cloudWindow && menu);
  modules->show();
  status->show();
  // Positions are taken from the bars' real geometry, which is settled only once the layout events
  // have run.
  QCoreApplication::processEvents();

  ui::AlertWindow* due = dm->dxAlertWindowManager1->Show("Scadenze", "1 scadenze clienti per oggi", -1);
  EXPECT_EQ(due->pos(), modules->mapToGlobal(QPoint(5, modules->height())));
  // The manager's own corner for this size is the reference: the next alert must lie higher by
  // exactly the status bar's height.
  const QPoint own = dm->dxAlertWindowManager1->DefaultPlacement(QSize(280, 110));
  ui::AlertWindow* other = dm->dxAlertWindowManager1->Show("Lock", "in uso", 2);
  EXPECT_EQ(other->pos(), own - QPoint(0, status->height()));

  cloudWindow->show();  // the cloud toolbar lives in the cloud tool window
  cloudBar->show();
  QCoreApplication::processEvents();
  ui::AlertWindow* msg = dm->dxAlertWindowManagerMsg->Show("Notifica", "nuovo messaggio", 7);
  EXPECT_EQ(msg->pos(), cloudBar->mapToGlobal(QPoint(cloudBar->width(), 0)));
  // With the toolbar hidden the next alert goes by the tool window instead: at its left edge,
  // below its top by its own height plus that of the menu bar.
  cloudBar->hide();
  msg = dm->dxAlertWindowManagerMsg->Show("Messaggio", "altro", 7);
  EXPECT_EQ(msg->pos(),
            cloudWindow->mapToGlobal(QPoint(0, cloudWindow->height() + menu->height())));
}

}  // namespace
