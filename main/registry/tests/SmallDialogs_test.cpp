// The registry's small dialogs driven as a user drives them, on a started data
// module: the centralised data files (table DBT), the start window, the forced
// close countdown and the cloud registration sheet.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "CentralFiles.h"
#include "ClientCloseFrm.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "ImpFileCentralizzatiDlg.h"
#include "RegistryHousekeeping.h"
#include "Report.h"
#include "SmallRegistryDialogs.h"
#include "StRegCloudDlg.h"
#include "UserRegistry.h"
#include "VaiADlg.h"
#include "patient/PatientSession.h"

namespace {

// The static builds the file on the first call and hands out the same path afterwards. Patient 12
// is the one the registration sheet test loads by number.
const QString& registryFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
  });
  return file;
}

// Fixture for tests that open these dialogs through the data module's actions. Its start() runs
// the base start first and then registers the dialogs, so a test has to call it before triggering
// an action. Rows meant to be there at startup go in through cfg() ahead of it.
class SmallDialogs : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return registryFile(); }
  void start() {
    FolderTest::start();
    RegisterSmallRegistryDialogs();
  }
  // "Apri Avanzato" answers with this file.
  void opens(const QString& path) {
    // The path is captured by value because the handler outlives this call. It stays in the shared
    // dialog table until replaced, so later dialogs in the same test get the same file.
    DMDialogs().OpenDatabase = [path](TDatabaseDlgData& d) {
      d.host.clear();
      d.file = path;
      return true;
    };
  }
  QString copyOf(const QString& path) {
    // QFile::copy does not create folders, and the long path test asks for one that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile::copy(pattest::newFile(), path);
    // A copy takes over the permissions of its source, so owner read and write are set explicitly.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
  }
  // DBT as "key:file" (the file deciphered, "?" when it does not decipher).
  QStringList dbt() {
    // Reads through a connection of its own, so it sees what has been committed and not what a
    // dialog merely holds in memory. A readable row comes out as key, file and user, such as
    // "-1:/dir/b.fdb:SYSDBA"; an unreadable one as "-5:?".
    QStringList out;
    db::Database d;
    d.setDatabaseName(configPath());
    d.setParams({"user_name=SYSDBA", "password=masterkey"});
    d.open();
    db::Query q(&d);
    // Keys are negative, so descending order puts -1 before -2 and the rows appear in the order
    // the keys were handed out.
    q.setSQL("select DB_IDF, FILEF, UIDF from DBT order by DB_IDF desc");
    q.execute();
    while (q.next()) {
      QString text;
      out << q.value(0).asString() + ":" +
                 (DecodeCentralFileConnection(q.value(1).asBytes(), text) ? text + ":" + q.value(2).asString().trimmed()
                                                                          : QStringLiteral("?"));
    }
    return out;
  }
};

TEST_F(SmallDialogs, CentralFilesAreAddedOnceSavedUnderFreeNegativeKeysRemovedAndEmptied) {
  // This row occupies key -5 and cannot be read by the dialog. It has to survive every save and
  // single removal below, and goes only when the table is emptied.
  cfg("insert into DBT (DB_IDF, FILEF) values (-5, 'non cifrato')");
  start();
  const QString b = copyOf(tmp.file("b.fdb")), c = copyOf(tmp.file("c.fdb"));
  const QString longPath = copyOf(tmp.file(QString(70, 'x') + "/paz.fdb"));
  // Baseline for checking that files opened for the list do not stay among the data module's open
  // files.
  const size_t files = dm->listDB.size();
  {
    TImpFileCentralizzatiDlg dlg(*dm);
    EXPECT_TRUE(dlg.Rows().isEmpty());  // the row that does not decipher is skipped
    opens(b);
    dlg.AggiungiClick("ActionFileApri");
    ASSERT_EQ(dlg.Rows().size(), 1) << promptTexts();
    EXPECT_EQ(dlg.Rows()[0].file, b);
    EXPECT_EQ(dm->listDB.size(), files);  // the open file went again
    dlg.AggiungiClick("ActionFileApri");
    EXPECT_TRUE(prompter.texts().contains("Il file è già presente in elenco"));
    opens(longPath);
    dlg.AggiungiClick("ActionFileApri");
    EXPECT_TRUE(prompter.texts().contains("il file " + longPath + " ha un numero di caratteri troppo alto per essere criptato"));
    opens(c);
    dlg.AggiungiClick("ActionFileApri");
    // The duplicate and the overlong path left no row behind, so only b and c are listed.
    EXPECT_EQ(dlg.Rows().size(), 2);
    EXPECT_EQ(dm->listDB.size(), files);
    EXPECT_EQ(dbt(), QStringList{"-5:?"});  // nothing saved before OK
    dlg.BtnOk->click();
  }
  // Keys are given from -1 downwards: b takes -1, c takes -2, and the foreign row keeps -5.
  EXPECT_EQ(dbt(), (QStringList{"-1:" + b + ":SYSDBA", "-2:" + c + ":SYSDBA", "-5:?"}));
  {
    // A removal reaches DBT at once and stays after Cancel.
    TImpFileCentralizzatiDlg dlg(*dm);
    ASSERT_EQ(dlg.Rows().size(), 2);
    EXPECT_FALSE(dlg.ButtonElimina->isEnabled());
    dlg.cxGrid1->selectRow(0);
    EXPECT_TRUE(dlg.ButtonElimina->isEnabled());
    dlg.ButtonElimina->click();
    // Row 0 was b, so key -1 is now free while -2 keeps its number.
    EXPECT_EQ(dbt(), (QStringList{"-2:" + c + ":SYSDBA", "-5:?"}));
    dlg.BtnCancel->click();
  }
  {
    // Added and cancelled: nothing written.
    TImpFileCentralizzatiDlg dlg(*dm);
    opens(b);
    dlg.AggiungiClick("ActionFileApri");
    dlg.BtnCancel->click();
    EXPECT_EQ(dbt(), (QStringList{"-2:" + c + ":SYSDBA", "-5:?"}));
  }
  {
    // The first free negative key is taken again.
    TImpFileCentralizzatiDlg dlg(*dm);
    // No opens() here: the handler set in the previous block still answers with b.
    dlg.AggiungiClick("ActionFileApri");
    dlg.BtnOk->click();
    EXPECT_EQ(dbt(), (QStringList{"-1:" + b + ":SYSDBA", "-2:" + c + ":SYSDBA", "-5:?"}));
  }
  // "Svuota tabella file centralizzati" asks, empties without showing the dialog, says so.
  prompter.answer(ui::Button::Yes);
  // The Yes is queued before the trigger because the question comes up while the action runs.
  dm->Action("ActionFileCentralizzatiPulisci")->trigger();
  EXPECT_TRUE(dbt().isEmpty());
  EXPECT_TRUE(prompter.texts().contains("Svuotare la tabella dei file centralizzati?"));
  EXPECT_TRUE(prompter.texts().contains("Operazione effettuata con successo"));
}

TEST_F(SmallDialogs, StartWindowIsWrittenDeletedAndOpenedAtOnce) {
  start();
  // Gives -1 when the key or the value is missing, which keeps "nothing stored" apart from a
  // stored index.
  auto goTo = [] {
    settings::UserRegistry r;
    return r.OpenKeyReadOnly("\\software\\quor software\\lumetra\\AutoLogon") && r.ValueExists("GoTo")
               ? r.ReadInteger("GoTo")
               : -1;
  };
  // The callback is armed before the trigger, and the checks after the trigger count on the dialog
  // having been closed by then.
  dmtest::whenShown<TVaiADlg>([](TVaiADlg& d) {
    EXPECT_EQ(d.ComboBox1->count(), 10);
    d.ComboBox1->setCurrentIndex(3);  // "Cartella Immagini"
    d.BtnOk->click();
  });
  dm->Action("ActionGoto")->trigger();
  EXPECT_EQ(goTo(), 3);
  EXPECT_EQ(dm->StartModule(), 3);  // opened at once
  dmtest::whenShown<TVaiADlg>([](TVaiADlg& d) {
    EXPECT_EQ(d.ComboBox1->currentIndex(), 3);  // the stored choice is offered
    d.ComboBox1->setCurrentIndex(0);
    d.BtnOk->click();
  });
  dm->Action("ActionGoto")->trigger();
  EXPECT_EQ(goTo(), -1);  // the empty entry removes it
  // Removing the stored choice does not change the module already opened, so 3 remains.
  EXPECT_EQ(dm->StartModule(), 3);
}

TEST_F(SmallDialogs, CountdownEndsWithAMessageHereAndClosesTheProgramElsewhere) {
  start();
  struct Case {
    int tag;
    bool message;
    int closes;
  };
  // Tag 1 ends with the message and leaves the program open; tag 0 closes the program without the
  // message.
  for (const Case& c : {Case{1, true, 0}, Case{0, false, 1}}) {
    prompter.clear();
    frame->closedWithoutQuestions = 0;
    // The window frees itself, so a QPointer is used: it turns null on deletion and can be tested
    // at the end.
    QPointer<Tclient_closeFrm> w = new Tclient_closeFrm(c.tag);
    w->Timer1->stop();  // the seconds are driven here
    w->show();
    EXPECT_EQ(w->Label3->text(), "30 sec");
    // 29 ticks from 30 leave 1. The 30th shows 0 with the window still open, and only the 31st
    // ends the countdown.
    for (int i = 0; i < 29; ++i) w->Timer1Timer();
    EXPECT_EQ(w->Label3->text(), "1 sec");
    w->Timer1Timer();
    EXPECT_EQ(w->Label3->text(), "0 sec");
    EXPECT_TRUE(w->isVisible());
    w->Timer1Timer();  // at 0 it ends
    // The window object still exists here because its deletion is deferred, so a late tick can
    // arrive. It must not repeat the message or the closing.
    w->Timer1Timer();  // once
    EXPECT_EQ(prompter.texts().count("i client sono stati chiusi"), c.message ? 1 : 0) << c.tag;
    EXPECT_EQ(frame->closedWithoutQuestions, c.closes) << c.tag;
    // Deferred deletions wait for an event loop, which the test does not run, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << c.tag;  // closing frees it
  }
}

TEST_F(SmallDialogs, RegistrationSheetTakesTheQuotedValuesAndSamplesWithoutPatient) {
  start();
  // The apostrophe in the password is deliberate: as a quoted report value a'b has to become
  // 'a''b'.
  const QString json = R"({"usr":"mrossi","pwd":"a'b","url_studio":"https://studio.example"})";
  int during = 0;
  dmtest::whenShown<TStRegCloudDlg>([&](TStRegCloudDlg& d) {
    // Read while the sheet is open, since the current patient is -1 only during that time and 0
    // again afterwards.
    during = dm->CurId();
    EXPECT_FALSE(d.LabelPers->isHidden());
    EXPECT_EQ(d.frxReport->Variable("nome"), "'Nome'");
    EXPECT_EQ(d.frxReport->Variable("cognome"), "'Cognome'");
    EXPECT_EQ(d.frxReport->Variable("username"), "'mrossi'");
    EXPECT_EQ(d.frxReport->Variable("password"), "'a''b'");
    EXPECT_EQ(d.frxReport->Variable("url_studio"), "'https://studio.example'");
    d.BtnAnnulla->click();
  });
  EXPECT_TRUE(StampaRegCuranimbus(*dm, json));
  EXPECT_EQ(during, -1);
  EXPECT_EQ(dm->CurId(), 0);

  dm->CaricaPaziente(12);
  dmtest::whenShown<TStRegCloudDlg>([&](TStRegCloudDlg& d) {
    // With a patient loaded the label is hidden and the real names replace the samples.
    EXPECT_TRUE(d.LabelPers->isHidden());
    EXPECT_EQ(d.frxReport->Variable("nome"), "'MARIO'");
    EXPECT_EQ(d.frxReport->Variable("cognome"), "'ROSSI'");
    d.BtnAnnulla->click();
  });
  EXPECT_TRUE(StampaRegCuranimbus(*dm, json));
  EXPECT_EQ(dm->CurId(), 12);

  // A text that does not parse prints nothing and says so.
  prompter.clear();
  // No callback is armed for this call, because the text is rejected before a sheet would open.
  EXPECT_FALSE(StampaRegCuranimbus(*dm, "{usr:"));
  EXPECT_TRUE(prompter.texts().join("\n").contains("non sono leggibili"));
}

}  // namespace
