// Patient data files by hand through the data module: opening and closing keep
// listDB/listTR and ArecOpen in step, the short-command options, "Nuovo" over a
// file in use, the settings command around a stand-in settings dialog, and the
// partial deletion box by box. The real dialogs of the admin folder answer
// through whenShown; the settings dialog (not built here) is a stand-in.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "ThreadGdb.h"
#include "AdminDb.h"
#include "ClinCancParz.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "DatabaseDlg.h"
#include "EventWait.h"
#include "FbDatabase.h"
#include "FtpTestServer.h"
#include "LmError.h"
#include "RecOp.h"
#include "MemDataSet.h"
#include "RegisterAdminDialogs.h"
#include "ShortCommandDlg.h"
#include "ShortCommands.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace {

using dmtest::whenShown;

// The tables the partial deletion empties, and whether it keeps to the folder
// (the documents box removes files only).
struct DeletionBox {
  int box;
  QStringList tables;
  bool inFolder;
};
const QList<DeletionBox>& parts() {
  // The chart rows last: without a current chart row the command is disabled.
  static const QList<DeletionBox> p = {{2, {"ORTO_TRACC", "SCLINICA"}, true},
                                {3, {"CONTAB"}, true},       {5, {}, false},
                                {6, {"NOTE"}, false},
                                {7, {"PRESCRIZIONI"}, false}, {8, {"IMPLANT"}, false},
                                {4, {"IMMAGINI"}, true},     {9, {"PRESCRIZIONE"}, false},
                                {1, {"CLINICA"}, true}};
  return p;
}

// Patients 12 (folders 1 and 2) and 13 (folder 1), each folder with one row of
// every table above, so a deletion that reaches too far shows.
QString chartFile() {
  static const QString file = [] {
    const QString f = pattest::newFile();
    auto d = pattest::open(f);
    int id = 1;
    for (const auto& [patient, folder] : QList<QPair<int, int>>{{12, 1}, {12, 2}, {13, 1}}) {
      const QString p = QString::number(patient), c = QString::number(folder), n = QString::number(id++);
      if (folder == 1)
        pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (" + p +
                                   ", 'ROSSI', 'P" + p + "', 'B" + p + "', 0)");
      for (const QString& sql : {
               "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA) values (" +
                   p + ", " + c + ", 1, '0', " + c + ", '2024-01-01')",
               "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, PREZZO, FATTO, STATO, DATA, VIEWID) values (" +
                   p + ", " + c + ", " + n + ", '11', 100, '0', 0, '2024-03-01', " + n + ")",
               "insert into SCLINICA (SIMB_ID, CODICE_CLIENTE, NUMERO_CARTELLA, NOME) values (" + n + ", " + p + ", " + c +
                   ", 'S')",
               "insert into ORTO_TRACC (TRACC_ID, CODICE_CLIENTE, NUMERO_CARTELLA, DATO) values (" + n + ", " + p + ", " + c +
                   ", 'D')",
               "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO) values (" + p + ", " + c +
                   ", " + n + ", 0, '2024-03-10', 50)",
               "insert into NOTE (ID_NOTE, CODICE_CLIENTE, DATA) values (" + n + ", " + p + ", '2024-03-01')",
               "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DATA) values (" + n + ", " + p + ", '2024-03-01')",
               "insert into IMPLANT (ID_IMPLANT, CODICE_CLIENTE, DATA) values (" + n + ", " + p + ", '2024-03-01')",
               "insert into PRESCRIZIONE (CODICE_CLIENTE, ID_PRESCRIZIONE, DATA) values (" + p + ", " + n + ", '2024-03-01')",
               "insert into IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID) values (" + p + ", " + c + ", " + n + ")",
               "insert into DOCUMENTI (CODICE_CLIENTE, IDDOC) values (" + p + ", " + n + ")"})
        pattest::exec(d.get(), sql);
    }
    d->defaultTransaction()->commit();
    return f;
  }();
  return file;
}

// The settings dialog's stand-in: it answers with its flags and notes what the
// command had released while it was up.
struct Settings {
  bool ok = true, reOpenconfig = false, reOpendataset = false;
  int shown = 0;
  bool generalMedicine = false, cloudPage = false;
  bool releasedWhileUp = false;
  std::function<void()> whileUp;
};

class StandInSettingsDlg : public IImpostazioniDialog {
public:
  StandInSettingsDlg(Settings& s, TDMClt& dm) : m_s(s), m_dm(dm) {}
  void SetGeneralMedicine() override { m_s.generalMedicine = true; }
  void OpenOnPage(int page) override { m_s.cloudPage = page == 12; }
  bool Execute() override {
    ++m_s.shown;
    bool released = m_dm.CurId() == -1 && m_dm.ImpostazioniOpen && !m_dm.IBIMP_CLIN->active();
    for (const auto& d : m_dm.listDB) released = released && !d->connected();
    m_s.releasedWhileUp = released;
    if (m_s.whileUp) m_s.whileUp();
    return m_s.ok;
  }
  bool reOpenconfig() const override { return m_s.reOpenconfig; }
  bool reOpendataset() const override { return m_s.reOpendataset; }
  bool ImgAprClinica() const override { return false; }

private:
  Settings& m_s;
  TDMClt& m_dm;
};

class DMArchivi : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QString fileA, fileB, fileC;  // A listed for view "0"; B and C opened by hand
  int shortQuestions = 0, deletionQuestions = 0;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    fileA = copy(chartFile(), "a.fdb");
    fileB = copy(pattest::newFile(), "b.fdb");
    fileC = copy(pattest::newFile(), "c.fdb");
    listFiles({fileA});
    RegisterAdminDialogs();
    // Count the questions the real dialogs get.
    auto ask = DMDialogs().AskShortCommand;
    DMDialogs().AskShortCommand = [this, ask](QString& command, bool& closeAuto, bool& closeOthers) {
      ++shortQuestions;
      return ask(command, closeAuto, closeOthers);
    };
    auto boxes = DMDialogs().ClinCancParz;
    DMDialogs().ClinCancParz = [this, boxes](QSet<int>& checked) {
      ++deletionQuestions;
      return boxes(checked);
    };
  }
  void TearDown() override {
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    DataModuleTest::TearDown();
  }
  QString copy(const QString& from, const QString& name) {
    const QString to = tmp.file(name);
    QFile::copy(from, to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
  }
  void cfg(const QString& sql) { cfgtest::Conn(configPath()).exec(sql); }
  void start() {
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  void trigger(const char* action) { dm->Action(QString::fromLatin1(action))->trigger(); }
  // The files of listDB by their path, checked against listTR.
  QStringList files() {
    EXPECT_EQ(dm->listDB.size(), dm->listTR.size());
    QStringList out;
    for (const auto& d : dm->listDB) {
      QString host, protocol, path;
      DecomposeDatabaseName(d->databaseName(), host, protocol, path);
      out << path;
    }
    return out;
  }
  // Where the command file lies, as the settings dialog stores it.
  void setAliasp(const QString& value) {
    cfg("update IMP_CLINICA set ALIASP = '" + value + "'");
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
  }
  // Answers "Apri Breve" with a command and its two boxes.
  void answerShortCommand(const QString& command, bool closeAuto, bool closeOthers) {
    whenShown<TfilebreviDlg>([=](TfilebreviDlg& d) {
      d.Edit1->setText(command);
      d.Ck1->setChecked(closeAuto);
      d.Ck2->setChecked(closeOthers);
      d.BtnOk->click();
    });
  }
  QStringList rows(const QString& file, const QString& sql) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), sql);
  }
};

TEST_F(DMArchivi, OpenByHandAndCloseKeepTheListsAndTheLastRecordInStep) {
  start();
  ASSERT_EQ(files(), QStringList{fileA});

  // "Apri": the chooser starts in the configuration's folder (a bare name lies
  // in "database" beside the program); the file joins the lists.
  QString startFolder;
  dm->OpenDialogFile = [&](const QString& folder) {
    startFolder = folder;
    return QString();
  };
  trigger("ActionFileApriSemplice");
  EXPECT_EQ(startFolder, bin + "/database");
  ini("Database", "File", tmp.file("cfg/CONFIG.GDB"));
  dm->OpenDialogFile = [&](const QString& folder) {
    startFolder = folder;
    return fileB;
  };
  trigger("ActionFileApriSemplice");
  EXPECT_EQ(startFolder, tmp.file("cfg"));
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));
  EXPECT_FALSE(dm->listDB.back()->connected());  // checked, then left for its first use
  EXPECT_EQ(dm->ArecOpen->fgdb, fileB);
  EXPECT_TRUE(dm->ArecOpen->local);
  EXPECT_TRUE(dm->ArecOpen->host.isEmpty());

  // A file that is no database is not added, and the last record stays.
  const QString junk = tmp.file("junk.fdb");
  QFile j(junk);
  ASSERT_TRUE(j.open(QIODevice::WriteOnly));
  j.write(QByteArray(4096, 'x'));
  j.close();
  dm->OpenDialogFile = [&](const QString&) { return junk; };
  trigger("ActionFileApriSemplice");
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));
  EXPECT_EQ(dm->ArecOpen->fgdb, fileB);

  // "Apri Avanzato": the connection dialog without the login boxes.
  bool loginBoxesHidden = false;
  whenShown<TOpenDatabaseDlg>([&](TOpenDatabaseDlg& d) {
    loginBoxesHidden = d.CheckBoxLogin->isHidden() && d.CheckBoxFileLogin->isHidden();
    d.SetRadioIndex(1);
    d.RadioGroup1Click();
    d.EditFile->setText(fileC);
    d.BtnOk->click();
  });
  trigger("ActionFileApri");
  EXPECT_TRUE(loginBoxesHidden);
  EXPECT_EQ(files(), (QStringList{fileA, fileB, fileC}));
  EXPECT_EQ(dm->ArecOpen->fgdb, fileC);

  // "Chiudi" of B while C is current: C stays current at its new place, every
  // other file is left disconnected until used again.
  dm->SetCurIdFile(2);
  int rowsOffered = 0;
  whenShown<TChiudiDatabaseDlg>([&](TChiudiDatabaseDlg& d) {
    rowsOffered = d.kbmMemTable1->recordCount();
    d.cxGrid1DBTableView1->selectRow(1);
    d.BtnOk->click();
  });
  trigger("ActionFileChiudi");
  EXPECT_EQ(rowsOffered, 3);
  EXPECT_EQ(files(), (QStringList{fileA, fileC}));
  EXPECT_EQ(dm->CurIdFile(), 1);
  for (const auto& d : dm->listDB) EXPECT_FALSE(d->connected());
  // B is free again: nothing of the data module holds it.
  EXPECT_FALSE(DatabaseFileInUse(fileB, dbcheck::fixtureUser(), dbcheck::fixturePassword()));

  // Cancel closes nothing.
  whenShown<TChiudiDatabaseDlg>([](TChiudiDatabaseDlg& d) { d.BtnCancel->click(); });
  trigger("ActionFileChiudi");
  EXPECT_EQ(files(), (QStringList{fileA, fileC}));
}

TEST_F(DMArchivi, NewAdvancedOpensTheCreatedFileAndMakesItCurrentOrLeavesAllAsItWas) {
  start();
  dm->SetCurIdFile(0);
  TDatabaseDlgData asked;
  QString answer;
  DMDialogs().CreaDatabase = [&](TDatabaseDlgData& data) {
    asked = data;
    data.file = answer;
    return true;
  };
  answer = fileB;  // as the dialog leaves it after creating the file
  trigger("ActionFileNuovo");
  EXPECT_EQ(asked.tipo, int(ndbPatient));
  EXPECT_EQ(asked.user, "SYSDBA");
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));
  EXPECT_EQ(dm->CurIdFile(), 1);

  answer = tmp.file("missing.fdb");
  trigger("ActionFileNuovo");
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));
  EXPECT_EQ(dm->CurIdFile(), 1);
}

TEST_F(DMArchivi, ShortCommandOptionsCloseTheRightFilesBeforeOpening) {
  const QString commands = tmp.file("comandi.conf");
  QFile f(commands);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(("1=" + fileB + "\r\n").toUtf8());  // plain text: read as well as enciphered
  f.close();
  start();

  // No command file set.
  setAliasp("");
  trigger("ActionFileBreve");
  EXPECT_TRUE(shown("Comandi brevi non impostati"));
  EXPECT_EQ(shortQuestions, 0);

  setAliasp(commands);
  struct Case {
    const char* name;
    QString command;
    bool closeAuto, closeOthers;
    QStringList expected;  // listDB after the command, from {A, C} and an image database
    int images;
  };
  const QList<Case> cases = {
      {"keep all", "1", false, false, {fileA, fileC, fileB}, 1},
      {"close the view's files", "1", true, false, {fileC, fileB}, 1},
      {"close all others", "1", false, true, {fileB}, 0},
      {"unknown command", "9", false, false, {fileA, fileC}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dm->OpenArchiveList("0");
    dm->OpenDialogFile = [&](const QString&) { return fileC; };
    trigger("ActionFileApriSemplice");
    auto image = std::make_unique<db::Database>();
    image->setDatabaseName(tmp.file("img.fdb"));
    dm->listDBIMG.push_back(std::move(image));
    dm->listTRIMG.push_back(std::make_unique<db::Transaction>());
    ASSERT_EQ(files(), (QStringList{fileA, fileC}));

    answerShortCommand(c.command, c.closeAuto, c.closeOthers);
    trigger("ActionFileBreve");
    EXPECT_EQ(files(), c.expected);
    EXPECT_EQ(int(dm->listDBIMG.size()), c.images);
    EXPECT_EQ(dm->listDBIMG.size(), dm->listTRIMG.size());
    if (c.expected.last() == fileB) {
      EXPECT_EQ(dm->ArecOpen->fgdb, fileB);
      EXPECT_TRUE(dm->ArecOpen->loginfile);
    }
  }
}

TEST_F(DMArchivi, ShortCommandFileOnTheImageStoreAndOnAnotherHost) {
  if (!lmtest::FtpTestServer::available()) GTEST_SKIP() << "pyftpdlib missing";
  lmtest::FtpTestServer ftp;
  ASSERT_TRUE(ftp.start()) << ftp.error().toStdString();
  QDir().mkpath(ftp.root() + "/dir");
  QFile f(ftp.root() + "/dir/list.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(EncipherShortCommands({"7=" + fileB}));
  f.close();
  cfg(QString("update IMP_IMMAGINI set HOSTFTP = '%1', USERFTP = '%2', PWDFTP = '%3', PORTFTP = %4")
          .arg(ftp.host(), ftp.user(), ftp.password())
          .arg(ftp.port()));
  start();

  setAliasp("ftp://" + ftp.host() + "/dir/list.txt");
  answerShortCommand("7", false, false);
  trigger("ActionFileBreve");
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));

  // The file on another host: its message, no question, nothing opened.
  setAliasp("ftp://altrohost/dir/list.txt");
  const int questions = shortQuestions;
  trigger("ActionFileBreve");
  EXPECT_TRUE(shown("host ftp per le immagini non coincidente con l'host del file altrohost/dir/list.txt"));
  EXPECT_EQ(shortQuestions, questions);
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));

  // A missing remote file ends the command after the question.
  setAliasp("ftp://" + ftp.host() + "/dir/none.txt");
  answerShortCommand("7", false, false);
  trigger("ActionFileBreve");
  EXPECT_EQ(files(), (QStringList{fileA, fileB}));
}

TEST_F(DMArchivi, NewRefusesAFileInUseAndCreatesAFreeOne) {
  start();
  // A file of the lists, and one attached by another connection; each keeps
  // its patients.
  auto other = pattest::open(fileC);
  pattest::exec(other.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (12, 'TENUTO', 0)");
  other->defaultTransaction()->commit();
  for (const QString& busy : {fileA, fileC}) {
    SCOPED_TRACE(busy.toStdString());
    prompter.clear();
    dm->SaveDialogFile = [&](const QString&) { return busy; };
    trigger("ActionFileNuovoSemplice");
    EXPECT_TRUE(shown("Impossibile sovrascrivere il file")) << promptTexts();
    EXPECT_FALSE(dm->FNewFileThread);
    EXPECT_EQ(rows(busy, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{"1"});
  }
  other.reset();

  // A free name typed without an extension: made on the worker with the
  // extension the open dialog lists, then opened and kept as the last record.
  const QString fresh = tmp.file("nuovo.gdb");
  dm->SaveDialogFile = [&](const QString&) { return tmp.file("nuovo"); };
  prompter.clear();
  trigger("ActionFileNuovoSemplice");
  ASSERT_TRUE(dm->FNewFileWait);
  ASSERT_TRUE(dm->FNewFileWait->findChild<QLabel*>());
  EXPECT_EQ(dm->FNewFileWait->findChild<QLabel*>()->text(),
            QString::fromUtf8("Attendere: creazione del nuovo file dati in corso. L'operazione può durare alcuni minuti."));
  lmtest::processEventsUntil([&] { return !dm->FNewFileThread; }, 120000);
  QApplication::processEvents();
  EXPECT_TRUE(shown("Database Creato con Successo!")) << promptTexts();
  EXPECT_EQ(files(), (QStringList{fileA, fresh}));
  EXPECT_EQ(dm->ArecOpen->fgdb, fresh);
  EXPECT_FALSE(dm->FNewFileWait);
  EXPECT_EQ(rows(fresh, "select count(*) from ANAGRAFICA where CODICE_CLIENTE = 0"), QStringList{"1"});
}

TEST_F(DMArchivi, NewRefusesAFileAServerHolds) {
  const lmtest::TestServer server = lmtest::testServer();
  if (!server.available()) GTEST_SKIP() << "no loopback server";
  const QString name = "archivi-busy-" + QString::number(QCoreApplication::applicationPid()) + ".fdb";
  const QString local = server.dir + "/" + name;
  QFile::remove(local);
  ASSERT_TRUE(QFile::copy(pattest::newFile(), local));
  QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                   QFile::ReadOther | QFile::WriteOther);
  db::Database held;
  held.setDatabaseName(server.connectionString(name));
  held.setParams({"user_name=SYSDBA", "password=" + server.password});
  held.open();
  start();
  dm->SaveDialogFile = [&](const QString&) { return local; };
  trigger("ActionFileNuovoSemplice");
  EXPECT_TRUE(shown("Impossibile sovrascrivere il file")) << promptTexts();
  EXPECT_FALSE(dm->FNewFileThread);
  held.close();
  QFile::remove(local);
}

TEST_F(DMArchivi, SettingsCommandReleasesEverythingAndActsOnTheDialogsFlags) {
  start();
  Settings s;
  DMDialogs().Impostazioni = [&]() -> std::unique_ptr<IImpostazioniDialog> {
    return std::make_unique<StandInSettingsDlg>(s, *dm);
  };
  int startups = 0;
  QObject::connect(dm.get(), &TDMClt::StartupFinished, [&](bool) { ++startups; });
  // While the dialog is up a second file joins view "0": only a rebuilt list shows it.
  s.whileUp = [&] { listFiles({fileA, fileB}); };

  struct Case {
    const char* name;
    bool ok, reOpenconfig, reOpendataset;
    bool rebuilt, restarted;
  };
  for (const Case& c : QList<Case>{{"OK alone", true, false, false, false, false},
                                  {"OK and the list", true, false, true, true, false},
                                  {"cancel and the list", false, false, true, true, false},
                                  {"OK and the configuration", true, true, false, true, true},
                                  {"cancel and the configuration", false, true, false, true, true},
                                  {"cancel alone", false, false, false, false, false}}) {
    SCOPED_TRACE(c.name);
    listFiles({fileA});
    dm->OpenArchiveList("0");
    s.ok = c.ok;
    s.reOpenconfig = c.reOpenconfig;
    s.reOpendataset = c.reOpendataset;
    dm->SetCurIdFile(0);
    const int before = startups, shownBefore = s.shown;
    trigger("ActionImpostazioni");
    waitForStartup(*dm);
    EXPECT_EQ(s.shown, shownBefore + 1);
    EXPECT_TRUE(s.releasedWhileUp);
    EXPECT_FALSE(dm->ImpostazioniOpen);
    EXPECT_EQ(dm->CurId(), 0);
    EXPECT_TRUE(dm->IBIMP_CLIN->active());
    EXPECT_EQ(startups - before, c.restarted ? 1 : 0);
    EXPECT_EQ(files().size(), c.rebuilt ? 2 : 1);
    EXPECT_EQ(dm->CurIdFile(), c.rebuilt ? -1 : 0);  // no index left pointing into a rebuilt list
    EXPECT_TRUE(dm->Action("ActionVaiA")->isEnabled());
  }
  EXPECT_FALSE(s.cloudPage);
  EXPECT_FALSE(s.generalMedicine);

  // From the cloud command the dialog opens on its cloud page.
  trigger("ActionCloudConfigura");
  waitForStartup(*dm);
  EXPECT_TRUE(s.cloudPage);
}

// The patient files close while the settings dialog runs: a dataset that was open on
// one is open again afterwards and reads its rows (its statement went with the old
// connection; read as it was, every value failed until a restart).
TEST_F(DMArchivi, DatasetsOpenOnAPatientFileReadAfterTheSettings) {
  start();
  Settings s;
  DMDialogs().Impostazioni = [&]() -> std::unique_ptr<IImpostazioniDialog> {
    return std::make_unique<StandInSettingsDlg>(s, *dm);
  };
  listFiles({fileA});
  dm->OpenArchiveList("0");
  dm->SetCurIdFile(0);
  s.ok = true;
  auto* open = new ds::SqlDataSet(dm->listDB[0].get(), nullptr, dm.get());
  open->setSelectSQL("select count(*) as N from ANAGRAFICA");
  open->open();
  const int before = open->fieldByName("N").asInteger();
  trigger("ActionImpostazioni");
  waitForStartup(*dm);
  ASSERT_TRUE(open->active());
  int after = -1;
  EXPECT_NO_THROW(after = open->fieldByName("N").asInteger()) << promptTexts();
  EXPECT_EQ(after, before);
}

TEST_F(DMArchivi, SettingsSayFirstThatThePatientOnScreenCloses) {
  start();
  Settings s;
  DMDialogs().Impostazioni = [&]() -> std::unique_ptr<IImpostazioniDialog> {
    return std::make_unique<StandInSettingsDlg>(s, *dm);
  };
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  ASSERT_EQ(dm->CurId(), 12);
  const QString question = "La configurazione chiude il paziente corrente. Continuare?";
  // "No": the patient stays and the settings do not open.
  prompter.answer(ui::Button::No);
  trigger("ActionImpostazioni");
  EXPECT_TRUE(shown(question)) << promptTexts();
  EXPECT_EQ(s.shown, 0);
  EXPECT_EQ(dm->CurId(), 12);
  // "Yes": closed, then the settings.
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  trigger("ActionImpostazioni");
  waitForStartup(*dm);
  EXPECT_TRUE(shown(question)) << promptTexts();
  EXPECT_EQ(s.shown, 1);
  EXPECT_LE(dm->CurId(), 0);
  // No patient on screen: nothing to say.
  prompter.clear();
  trigger("ActionImpostazioni");
  waitForStartup(*dm);
  EXPECT_FALSE(shown(question)) << promptTexts();
  EXPECT_EQ(s.shown, 2);
}

TEST_F(DMArchivi, PartialDeletionBoxByBox) {
  // Each image and document row owns a file of its own.
  QStringList images, documents;
  {
    auto d = pattest::open(fileA);
    for (int n = 1; n <= 3; ++n) {
      images << tmp.file(QString("img/%1.jpg").arg(n));
      documents << tmp.file(QString("doc/%1.pdf").arg(n));
      for (const QString& f : {images.last(), documents.last()}) {
        QDir().mkpath(QFileInfo(f).absolutePath());
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      }
      pattest::exec(d.get(), QString("update IMMAGINI set EXTFILE = '%1' where AUTOID = %2").arg(images.last()).arg(n));
      pattest::exec(d.get(), QString("update DOCUMENTI set LINK = '%1' where IDDOC = %2").arg(documents.last()).arg(n));
    }
    d->defaultTransaction()->commit();
  }
  start();
  dm->SetCurIdFile(0);
  frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, 1);
  dm->CaricaPaziente(12);
  ASSERT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);

  auto count = [&](const QString& table, const QString& where) {
    return rows(fileA, "select count(*) from " + table + " where " + where).value(0).toInt();
  };
  QSet<int> done;
  for (const DeletionBox& p : parts()) {
    SCOPED_TRACE(p.box);
    whenShown<TClinCancParzDlg>([&](TClinCancParzDlg& d) {
      for (int n = 1; n < 9; ++n)  // the boxes one under the other in their numbers' order
        EXPECT_LT(d.CheckBox(n)->geometry().top(), d.CheckBox(n + 1)->geometry().top()) << n;
      d.CheckBox(p.box)->setChecked(true);
      d.BtnOk->click();
    });
    prompter.clear();
    const int asked = deletionQuestions;
    trigger("ActionClinCancParz");
    EXPECT_EQ(deletionQuestions, asked + 1);
    EXPECT_TRUE(prompter.texts().isEmpty()) << promptTexts();
    EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), 1);
    done.insert(p.box);
    // Every table: gone where a box already ran, there elsewhere; the other
    // folder loses only the patient-wide rows, the other patient nothing.
    for (const DeletionBox& q : parts())
      for (const QString& table : q.tables) {
        const bool gone = done.contains(q.box);
        EXPECT_EQ(count(table, "CODICE_CLIENTE = 12" + QString(q.inFolder ? " and NUMERO_CARTELLA = 1" : "")),
                  gone ? 0 : (q.inFolder ? 1 : 2))
            << table.toStdString();
        if (q.inFolder) EXPECT_EQ(count(table, "CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 2"), 1) << table.toStdString();
        EXPECT_EQ(count(table, "CODICE_CLIENTE = 13"), 1) << table.toStdString();
      }
  }
  // Rows 1 and 2 are patient 12's folders 1 and 2, row 3 patient 13's.
  EXPECT_EQ((QList<bool>{QFile::exists(images[0]), QFile::exists(images[1]), QFile::exists(images[2])}),
            (QList<bool>{false, true, true}));
  EXPECT_EQ((QList<bool>{QFile::exists(documents[0]), QFile::exists(documents[1]), QFile::exists(documents[2])}),
            (QList<bool>{false, false, true}));
  EXPECT_TRUE(dm->IBClin->active() && dm->IBClin->isEmpty());
  EXPECT_EQ(dm->CurId(), 12);  // the patient was reloaded, not closed

  // An operator who may not delete, or may not touch folders, is refused.
  for (TOpState right : {TOpState::noCanc, TOpState::noCartelle}) {
    TRecOpKeeper keep(dm->RecOpState());
    dm->RecOpState().FOPAv = true;
    dm->RecOpState().State.include(right);
    const int questions = deletionQuestions;
    try {
      dm->ActionClinCancParzExecute();
      ADD_FAILURE() << "not refused";
    } catch (const lm::Error& e) {
      EXPECT_STREQ(e.what(), "Operazione non consentita");
    }
    EXPECT_EQ(deletionQuestions, questions);
  }
}

}  // namespace
