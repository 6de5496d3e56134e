// The current patient through the data module on embedded data files: the
// search command with the real search dialog, the load under the lock, the
// folder shown, the read-only rules, saving and closing, the first check of a
// file, file passwords, personal codes, the registry dialog's new and edit,
// the centralised files and the "Op" button.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "RecOp.h"
#include "AlertWindow.h"
#include "AnagrafForn.h"
#include "CentralFiles.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "LoginOp.h"
#include "MemDataSet.h"
#include "PasswordHash.h"
#include "PatientFileUse.h"
#include "QsLocale.h"
#include "PatientSearch.h"
#include "SearchAn.h"
#include "SearchDialogs.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "dbNameUtils.h"

namespace {

using dmtest::whenShown;

// Two patient files. A: 12 ROSSI MARIO (folders 1 module 1 and 2 module 2, open),
// 13 ROSSINI ANNA (no folder), 14 VERDI LUCA (folders all closed). B: 5 ROSSO LUCA.
const QStringList& patientFiles() {
  static const QStringList files = [] {
    const QString a = pattest::newFile(), b = pattest::newFile();
    auto fa = pattest::open(a);
    for (const char* sql : {
             "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, CITTA, CAP, PROVINCIA) values "
             "(12, 'ROSSI', 'MARIO', 'B12', 0, 'RSSMRA70A01L219X', 'Torino', '10100', 'TO')",
             "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'ROSSINI', 'ANNA', 'B13', 0)",
             "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (14, 'VERDI', 'LUCA', 'B14', 0)",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
             "(12, 1, 1, '0', 1, '2024-01-01')",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
             "(12, 2, 2, '0', 2, '2024-02-01')",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
             "(14, 1, 4, '1', 2, '2024-01-01')",
             "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values "
             "(14, 2, 1, '1', 1, '2023-01-01')"})
      pattest::exec(fa.get(), sql);
    db::setGenerator(fa.get(), fa->defaultTransaction(), "COD_AN_GEN", 100);
    fa->defaultTransaction()->commit();
    auto fb = pattest::open(b);
    pattest::exec(fb.get(),
                  "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (5, 'ROSSO', 'LUCA', 'B5', 0)");
    fb->defaultTransaction()->commit();
    return QStringList{a, b};
  }();
  return files;
}

class DMPatient : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QStringList files;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    for (const QString& f : patientFiles()) {  // a fresh copy of each for this test
      const QString copy = tmp.file(QFileInfo(f).fileName() + QString::number(files.size()));
      QFile::copy(f, copy);
      QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
      files << copy;
    }
    listFiles(files);
    RegisterSearchDialogs();
    RegisterRegistryDialogs();
    RegisterBillingDialogs();
  }
  void TearDown() override {
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    DataModuleTest::TearDown();
  }
  void cfg(const QString& sql) { cfgtest::Conn(configPath()).exec(sql); }
  void start(bool withFrame = true) {
    dm = std::make_unique<TDMClt>();
    if (withFrame) frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
  }
  // The chart host window showing that module, in the frame.
  QMdiSubWindow* chartWindow(int module) {
    return frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, module, true);
  }
  QStringList rows(int file, const QString& sql) {
    auto d = pattest::open(files[file]);
    return pattest::rows(d.get(), sql);
  }
  QStringList alerts() const {
    QStringList out;
    for (ui::AlertWindow* w : dm->dxAlertWindowManager1->Windows())
      for (const ui::AlertMessage& m : w->Messages()) out << m.caption + "|" + m.text;
    return out;
  }
};

TEST_F(DMPatient, SearchOpensThePatientUnderTheLockAndACancelGivesHimBack) {
  start();
  int found = 0;
  whenShown<TSearchAnDlg>([&](TSearchAnDlg& d) {
    d.Edit1->setText("ross");
    d.BtnSearch->click();
    found = d.RowCount();
    EXPECT_TRUE(d.Results->locate("CUST_ID;File", QVariantList{5, 2}));
    d.BtnOk->click();
  });
  dm->Action("ActionSearchAn")->trigger();
  EXPECT_EQ(found, 3);  // ROSSI and ROSSINI of A, ROSSO of B
  EXPECT_EQ(dm->CurId(), 5);
  EXPECT_EQ(dm->CurIdFile(), 1);
  EXPECT_EQ(dm->IBAn->fieldByName("ALL_COG").asString(), "ROSSO LUCA ");
  EXPECT_EQ(dm->IBAn->database(), dm->listDB[1].get());
  EXPECT_FALSE(dm->IsLoadingData);
  EXPECT_FALSE(dm->Operating());
  EXPECT_EQ(rows(1, "select ID_AN, PC from LOCKREC"), QStringList{"5|" + dm->WorkstationCode()});
  EXPECT_EQ(frame->patientStatus, "2 ROSSO LUCA ");
  EXPECT_EQ(frame->quickList, QStringList{"ROSSO LUCA=B5"});
  EXPECT_EQ(frame->quickSelected, 0);

  // A cancelled search: the search closed him, the command loads him again.
  whenShown<TSearchAnDlg>([](TSearchAnDlg& d) { d.BtnCancel->click(); });
  dm->Action("ActionSearchAn")->trigger();
  EXPECT_EQ(dm->CurId(), 5);
  EXPECT_EQ(dm->CurIdFile(), 1);
  EXPECT_TRUE(dm->IBAn->active());

  // Closing twice: the second close only finds nothing open.
  for (int i = 0; i < 2; ++i) {
    dm->Action("ActionChiudiAn")->trigger();
    EXPECT_EQ(dm->CurId(), 0);
    EXPECT_TRUE(dm->ReadOnly());
    EXPECT_FALSE(dm->IBAn->active());
    EXPECT_TRUE(frame->patientStatus.isEmpty());
  }
  EXPECT_TRUE(rows(1, "select ID_AN from LOCKREC").isEmpty());
  EXPECT_FALSE(dm->Action("ActionChiudiAn")->isEnabled());
  EXPECT_TRUE(dm->Action("ActionSearchAn")->isEnabled());
}

TEST_F(DMPatient, TypingOnStopsTheRunningSearchAndANewOneFollows) {
  {  // enough ROSSETTI in file A for the search to ask between rows
    auto d = pattest::open(files[0]);
    pattest::exec(d.get(), QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) VALUES (1000 + :I, 'ROSSETTI', 'N' || :I, 0);
    I = I + 1;
  END
END)").arg(2 * SearchCheckRows));
    d->defaultTransaction()->commit();
  }
  start();
  int asked = 0, stoppedRows = -1, again = -1;
  bool okAfterStop = true;
  whenShown<TSearchAnDlg>([&](TSearchAnDlg& d) {
    d.OnSearchProgress = [&] {
      if (++asked == 1) d.Edit1->setText("rossin");  // the user types on
    };
    d.Edit1->setText("ross");
    d.BtnSearch->click();
    stoppedRows = d.RowCount();
    okAfterStop = d.BtnOk->isEnabled();
    d.OnSearchProgress = nullptr;
    d.BtnSearch->click();  // the search of what was typed
    again = d.RowCount();
    d.BtnCancel->click();
  });
  dm->Action("ActionSearchAn")->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stoppedRows, 0);  // nothing half-found is shown
  EXPECT_FALSE(okAfterStop);
  EXPECT_EQ(again, 1);  // ROSSINI
}

TEST_F(DMPatient, TheFolderShownDependsOnTheWindowsAndFolders) {
  // The privacy template is queued when a load makes the first folder.
  cfg("insert into DOCUMENTI (ID, GUID, DESCRIZIONE, TIPO, STAMPA) values (1, 77, 'Privacy', 'Consensi', 0)");
  cfg("update IMP_CLINICA set ID_PRIVACY = 77");
  start();
  dm->SetCurIdFile(0);
  // No document window: no folder choice and no folder made.
  dm->CaricaPaziente(13);
  EXPECT_TRUE(dm->IBCart->isEmpty());
  EXPECT_TRUE(rows(0, "select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = 13").isEmpty());
  dm->ActionChiudiAnExecute();

  // A chart window open: the folder is made for its module, the template queued.
  chartWindow(2);
  dm->CaricaPaziente(13);
  EXPECT_EQ(rows(0, "select NUMERO_CARTELLA, MODULO, DISATTIVA from CARTELLE where CODICE_CLIENTE = 13"),
            QStringList{"1|2|0"});
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);
  EXPECT_EQ(rows(0, "select ICONA, ID_ORIG, TITOLO from DOCUMENTI where CODICE_CLIENTE = 13"),
            QStringList{"-1|77|Privacy"});
  EXPECT_TRUE(alerts().contains("Documenti|Aggiunto nuovo documento da Emettere\nPrivacy")) << alerts().join(";").toStdString();
  EXPECT_FALSE(dm->ReadOnly());
  dm->ActionChiudiAnExecute();

  // The folder of the chart window's module, among open ones.
  dm->CaricaPaziente(12);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 2);
  EXPECT_TRUE(dm->IBClin->active());
  dm->ActionChiudiAnExecute();

  // Every folder closed: the first in display order, read-only.
  dm->CaricaPaziente(14);
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 2);
  EXPECT_TRUE(dm->ReadOnly());
}

TEST_F(DMPatient, ReadOnlyByRightAndByTheFullLock) {
  cfg("update IMP_CLINICA set LOCK_FULL = 1");
  cfg("insert into POSTAZIONI (SIGLA, DESCRIZIONE, NETBIOSNAME) values ('09', 'Sala 9', 'altro-pc')");
  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  EXPECT_FALSE(dm->ReadOnly());
  dm->ActionChiudiAnExecute();

  // Another workstation holds him: told, and under the full lock read-only.
  {
    auto d = pattest::open(files[0]);
    pattest::exec(d.get(), "insert into LOCKREC (IDENTIFIER, ID_AN, PC, EVENTO) values ('ALTRO', 12, '09', '12')");
    d->defaultTransaction()->commit();
  }
  dm->CaricaPaziente(12);
  EXPECT_TRUE(PatientHeldElsewhere);
  EXPECT_TRUE(dm->ReadOnly());
  EXPECT_TRUE(alerts().contains("Lock|" + LoadLocalizedString(45066).arg("Sala 9"))) << alerts().join(";").toStdString();
  dm->ActionChiudiAnExecute();
  EXPECT_FALSE(PatientHeldElsewhere);

  // The right cart_readonly, with log-in in force, whatever the folder.
  {
    auto d = pattest::open(files[0]);
    pattest::exec(d.get(), "delete from LOCKREC");
    d->defaultTransaction()->commit();
  }
  TRecOp& rec = dm->RecOpState();
  rec.FOPAv = true;
  rec.Sigla = "AA";
  rec.State.include(TOpState::cart_readonly);
  dm->CaricaPaziente(12);
  EXPECT_TRUE(dm->ReadOnly());
}

TEST_F(DMPatient, AFileFailingItsFirstCheckKeepsTheCurrentOne) {
  listFiles({files[0], tmp.file("non-esiste.gdb")});
  start();
  dm->SetCurIdFile(0);
  EXPECT_EQ(dm->listDB[0]->tag(), 1);
  try {
    dm->SetCurIdFile(1);
    ADD_FAILURE() << "no error";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), LoadLocalizedString(45075));
  }
  EXPECT_EQ(dm->CurIdFile(), 0);
  EXPECT_EQ(dm->IBAn->database(), dm->listDB[0].get());
  // The same file again only re-points the settings row.
  dm->SetCurIdFile(0);
  EXPECT_EQ(dm->IBFile->database(), dm->listDB[0].get());
}

TEST_F(DMPatient, AnOldFileUpgradedFirstChecksTheOthers) {
  files = {pattest::fileAt(150), pattest::fileAt(150)};
  listFiles(files);
  start();
  dm->SetCurIdFile(1);
  EXPECT_EQ(dm->listDB[0]->tag(), 1);
  EXPECT_EQ(dm->listDB[1]->tag(), 1);
  auto d = pattest::open(files[0]);
  EXPECT_EQ(pattest::version(d.get()), "153");
}

TEST_F(DMPatient, ImagesStayOnTheFileUnlessASeparateDatabaseIsNamed) {
  const QString images = pattest::newFile();
  {
    auto d = pattest::open(files[1]);
    pattest::exec(d.get(), "update IMPOSTAZIONI set SAVETO = '2', EXTERNAL_GDB = '" + images + "'");
    d->defaultTransaction()->commit();
    auto a = pattest::open(files[0]);
    pattest::exec(a.get(), "update IMPOSTAZIONI set SAVETO = '2', EXTERNAL_GDB = ''");
    a->defaultTransaction()->commit();
  }
  start();
  dm->SetCurIdFile(0);
  EXPECT_EQ(dm->IBImmagini->database(), dm->listDB[0].get());
  dm->SetCurIdFile(1);
  ASSERT_EQ(dm->listDBIMG.size(), 1u);
  EXPECT_EQ(dm->IBImmagini->database(), dm->listDBIMG[0].get());
  EXPECT_EQ(dm->IBImmagini->database()->databaseName(), images);
}

TEST_F(DMPatient, FilePasswordOpensTheFileOnlyWithTheRightTextInAnyCase) {
  start();
  {
    auto d = pattest::open(files[0]);
    dbcheck::EnsureFilePasswordColumn(*d);  // as the first use of the file does
    pattest::exec(d.get(), "update IMPOSTAZIONI set PASSWD = '" + DataFilePasswordHash("Segreta") + "'");
    d->defaultTransaction()->commit();
  }
  TRecDatabase rec;
  rec.fgdb = files[0];
  rec.user = dbcheck::fixtureUser();
  rec.pwd = dbcheck::fixturePassword();
  rec.local = rec.loginfile = true;
  struct Case {
    const char* what;
    std::function<void()> answer;
    bool opens;
    bool mismatch;
  } cases[] = {
      {"right text", [&] { prompter.answerText("Segreta"); }, true, false},
      {"other case", [&] { prompter.answerText("sEGRETA"); }, true, false},
      {"wrong text", [&] { prompter.answerText("Segreto"); }, false, true},
      {"cancelled", [&] { prompter.cancel(); }, false, false},
  };
  for (const Case& c : cases) {
    prompter.clear();
    c.answer();
    db::Database d;
    EXPECT_EQ(dm->OpenDataFileWithPassword(d, rec), c.opens) << c.what;
    EXPECT_FALSE(d.connected()) << c.what;
    EXPECT_EQ(shown(LoadLocalizedString(45034)), c.mismatch) << c.what;
  }
  // The view's row carries the same stored password: no question at all.
  {
    auto d = pattest::open(files[0]);
    rec.pwdfile = pattest::rows(d.get(), "select PASSWD from IMPOSTAZIONI").value(0);
  }
  prompter.clear();
  db::Database d;
  EXPECT_TRUE(dm->OpenDataFileWithPassword(d, rec));
  EXPECT_TRUE(prompter.asked().isEmpty());
  // An older file's clear password is accepted once and stored as a hash.
  {
    auto f = pattest::open(files[0]);
    pattest::exec(f.get(), "update IMPOSTAZIONI set PASSWD = 'Vecchia'");
    f->defaultTransaction()->commit();
  }
  rec.pwdfile.clear();
  prompter.answerText("Vecchia");
  db::Database old;
  EXPECT_TRUE(dm->OpenDataFileWithPassword(old, rec));
  EXPECT_TRUE(IsPasswordHash(rows(0, "select PASSWD from IMPOSTAZIONI").value(0)));
}

TEST_F(DMPatient, NewPatientGetsItsDefaultsAndCodeThenIsEditedAndSaved) {
  cfg("update IMP_CLINICA set MOD_COD_PERS = '1', PROGRESSIVO_COD_PERS = 122, AUTOCOMPLETE_AN = 1, OP_PRINC = 'AA'");
  cfg("insert into CASSA_BANCHE (SIGLA, DESCRIZIONE) values ('CA', 'Cassa')");
  ini("codpers", "apice", "P");
  {
    auto d = pattest::open(files[1]);  // another listed file holds the next code
    pattest::exec(d.get(), "update ANAGRAFICA set BADGE = 'P123' where CODICE_CLIENTE = 5");
    d->defaultTransaction()->commit();
  }
  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);  // remembers Torino for the next new patient
  dm->ActionChiudiAnExecute();

  // Cancelled: nothing stored, no patient loaded.
  whenShown<TAnagrafDlg>([](TAnagrafDlg& d) { d.reject(); });
  dm->Action("ActionNuovaAn")->trigger();
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_FALSE(dm->IBAn->active() && !dm->IBAn->isEmpty());

  whenShown<TAnagrafDlg>([](TAnagrafDlg& d) {
    EXPECT_TRUE(d.IsNew());
    qobject_cast<QLineEdit*>(d.Editor("COGNOME"))->setText("Bianchi");
    emit qobject_cast<QLineEdit*>(d.Editor("COGNOME"))->textEdited("Bianchi");
    qobject_cast<QLineEdit*>(d.Editor("NOME"))->setText("Anna");
    emit qobject_cast<QLineEdit*>(d.Editor("NOME"))->textEdited("Anna");
    d.accept();  // the text being typed is written first
  });
  dm->Action("ActionNuovaAn")->trigger();
  ASSERT_EQ(dm->CurId(), 101);  // the cancelled one drew no code
  EXPECT_EQ(dm->newCod, 101);
  EXPECT_EQ(rows(0, "select COGNOME, NOME, BADGE, SMS, INCURA, CLI_FOR, DOTTORE, CITTA, CASSA, INTRO_DATE from ANAGRAFICA "
                    "where CODICE_CLIENTE = 101"),
            QStringList{"Bianchi|Anna|P124|3|0|0|AA|Torino|CA|" + QDate::currentDate().toString(Qt::ISODate) + "T00:00:00"});
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select PROGRESSIVO_COD_PERS from IMP_CLINICA").toInt(), 124);

  // The record of the current patient: edited and stored, the code kept.
  whenShown<TAnagrafDlg>([](TAnagrafDlg& d) {
    EXPECT_FALSE(d.IsNew());
    qobject_cast<QLineEdit*>(d.Editor("TELCELL"))->setText("333111");
    emit qobject_cast<QLineEdit*>(d.Editor("TELCELL"))->textEdited("333111");
    d.accept();  // asks whether to save: Yes
  });
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionAnagr")->trigger();
  EXPECT_EQ(dm->IBAn->fieldByName("ALL_TEL").asString(), " Cell. 333111");
  dm->Salva(false);
  dm->ActionChiudiAnExecute();
  EXPECT_EQ(rows(0, "select TELCELL, BADGE from ANAGRAFICA where CODICE_CLIENTE = 101"), QStringList{"333111|P124"});
}

// The record as a new user fills it: a birth date typed into the empty field
// is taken and Tab moves on; an impossible one is refused with a message and
// keeps the text (OK refused too); a surname stops at its column's length.
TEST_F(DMPatient, RecordTakesTypedBirthDateAndStopsLongSurname) {
  start();
  whenShown<TAnagrafDlg>([&](TAnagrafDlg& d) {
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* born = qobject_cast<QDateEdit*>(d.Editor("DATA_DI_NASCITA"));
    auto* cognome = qobject_cast<QLineEdit*>(d.Editor("COGNOME"));
    if (!born || !cognome) {
      ADD_FAILURE() << "editors missing";
      d.reject();
      return;
    }
    cognome->setFocus();
    QTest::keyClicks(cognome, QString(30, 'R'));
    emit cognome->editingFinished();  // the row left
    const int column = d.Record()->fieldByName("COGNOME").size();
    EXPECT_EQ(cognome->text().size(), column);
    EXPECT_EQ(d.Record()->fieldByName("COGNOME").asString(), QString(column, 'R'));
    EXPECT_FALSE(shown("troppo lungo")) << promptTexts();

    born->setFocus();
    QTest::keyClicks(born, "15/03/1985");
    QTest::keyClick(born, Qt::Key_Tab);
    EXPECT_FALSE(born->hasFocus());
    EXPECT_EQ(d.Record()->fieldByName("DATA_DI_NASCITA").asDate(), QDate(1985, 3, 15));

    born->setFocus();
    born->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(born, "31/02/1985");
    prompter.clear();
    QTest::keyClick(born, Qt::Key_Tab);
    EXPECT_TRUE(born->hasFocus());
    EXPECT_EQ(born->findChild<QLineEdit*>()->text(), "31/02/1985");
    EXPECT_TRUE(shown("Data non valida: 31/02/1985")) << promptTexts();
    EXPECT_EQ(d.Record()->fieldByName("DATA_DI_NASCITA").asDate(), QDate(1985, 3, 15));
    d.accept();  // refused while the date names no day
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  dm->SetCurIdFile(0);
  dm->Action("ActionNuovaAn")->trigger();
  EXPECT_EQ(dm->CurId(), 0);
}

TEST_F(DMPatient, GeneratedCodesUseTheNameAndARealRandomNumber) {
  start();
  dm->SetCurIdFile(0);
  dm->IBAn->setParam("Codice_Cliente", -1);
  dm->IBAn->open();
  dm->IBAn->append();
  dm->IBAn->fieldByName("COGNOME").setAsString("Rossi");
  QSet<QString> codes;
  for (int i = 0; i < 20; ++i) {
    const QString c = dm->MakePersonalCode();
    EXPECT_TRUE(c.startsWith("000SOR")) << c.toStdString();
    codes << c;
  }
  EXPECT_GT(codes.size(), 15);  // the same instant gives different numbers
  dm->IBAn->cancel();
}

TEST_F(DMPatient, ClosingWithTheConnectionLostEndsWithNoPatient) {
  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  // The file goes away under the open patient.
  db::Database* d = dm->listDB[0].get();
  d->close();
  d->setDatabaseName(tmp.file("perso.gdb"));
  dm->ActionChiudiAnExecute();
  EXPECT_EQ(dm->CurId(), 0);
  EXPECT_FALSE(dm->IBAn->active());
  EXPECT_FALSE(dm->IsLoadingData);
  EXPECT_FALSE(dm->Operating());
  QFile log(bin + "/messaggi.log");
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("Rilascio del paziente 12 non riuscito"));
}

TEST_F(DMPatient, CentralFilesAreListedChangedAndRemovedWithoutLosingTheCurrentFile) {
  auto centralFile = [&](const QString& name) {
    const QString path = tmp.file(name);
    QFile::copy(pattest::newFile(), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    auto d = pattest::open(path);
    pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, BADGE, CLI_FOR) values (7, 'CENTRALE', 'C7', 0)");
    d->defaultTransaction()->commit();
    return path;
  };
  const QString c1 = centralFile("c1.gdb"), c2 = centralFile("c2.gdb");
  auto addCentral = [&](int idf, const QByteArray& filef) {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into DBT (DB_IDF, UIDF, PWDF, FILEF) values (:I, 'SYSDBA', 'masterkey', :F)");
    q.bind("I", idf);
    q.bind("F", filef);
    q.execute();
    c.tr.commitRetaining();
  };
  addCentral(-1, EncodeCentralFileConnection(c1));
  addCentral(-2, QByteArray("non cifrato"));  // skipped
  start();
  ASSERT_EQ(dm->listDB.size(), 3u);
  EXPECT_EQ(dm->listTR[2]->tag(), -1);
  EXPECT_EQ(dm->listDB[2]->databaseName(), c1);

  // An event with nothing changed keeps the connection in use and the patient.
  dm->SetCurIdFile(2);
  dm->CaricaPaziente(7);
  db::Database* before = dm->listDB[2].get();
  dm->IBEventsReloadEventAlert("file_changed");
  EXPECT_EQ(dm->listDB[2].get(), before);
  EXPECT_EQ(dm->CurIdFile(), 2);
  EXPECT_EQ(dm->CurId(), 7);

  // A file listed before the current one goes: the current file keeps its patient.
  addCentral(-3, EncodeCentralFileConnection(c2));
  dm->IBEventsReloadEventAlert("file_changed");
  ASSERT_EQ(dm->listDB.size(), 4u);
  dm->ActionChiudiAnExecute();
  dm->SetCurIdFile(3);
  dm->CaricaPaziente(7);
  cfg("delete from DBT where DB_IDF = -1");
  dm->IBEventsReloadEventAlert("file_changed");
  ASSERT_EQ(dm->listDB.size(), 3u);
  EXPECT_EQ(dm->CurIdFile(), 2);
  EXPECT_EQ(dm->listDB[2]->databaseName(), c2);
  EXPECT_EQ(dm->CurId(), 7);
  EXPECT_EQ(dm->IBAn->database(), dm->listDB[2].get());

  // The current file's row deleted: the patient is closed before the file goes.
  cfg("delete from DBT");
  dm->IBEventsReloadEventAlert("file_changed");
  EXPECT_EQ(dm->listDB.size(), 2u);
  EXPECT_EQ(dm->CurIdFile(), -1);
  EXPECT_EQ(dm->CurId(), 0);
}

TEST_F(DMPatient, OpCancelledKeepsTheRightsAndTheOperatorSeesHisOwnPatients) {
  cfg("update IMP_CLINICA set POST_OP_FISSO = 1, PWD_OP = 0, OP_AUT_CODE = 0");
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, LOGIN, OP_NO_CLINICO, DISATTIVO) values ('AA', 'A', 'AA', 0, '0')");
  cfg("insert into OP_VAR (SIGLA, OP_NO_SEARCH) values ('AA', 1)");
  {
    auto d = pattest::open(files[0]);
    pattest::exec(d.get(), "update ANAGRAFICA set DOTTORE = 'AA' where CODICE_CLIENTE = 12");
    d->defaultTransaction()->commit();
  }
  prompter.answerText("AA");
  start();
  ASSERT_EQ(dm->RecOpState().Sigla, "AA");
  const TRecOp before = dm->RecOpState();
  int rowsFound = -1;
  bool logged = true;
  whenShown<TSearchAnDlg>([&](TSearchAnDlg& d) {
    EXPECT_TRUE(d.BtnOp->isVisibleTo(&d));
    d.Edit1->setText("r");
    d.BtnSearch->click();
    rowsFound = d.RowCount();
    prompter.cancel();  // the log-in of "Op"
    logged = d.BtnOpClick();
    d.BtnCancel->click();
  });
  dm->Action("ActionSearchAn")->trigger();
  EXPECT_EQ(rowsFound, 1);  // ROSSI only: his own patient
  EXPECT_FALSE(logged);
  EXPECT_EQ(dm->RecOpState(), before);
}

}  // namespace
