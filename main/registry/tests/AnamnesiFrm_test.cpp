// The questionnaire layout text and the patient questionnaire window, driven
// offscreen on a real configuration database and data file.
#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AnamnesiFrm.h"
#include "AnamnesiLayout.h"
#include "Anagraf.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "DMCltReport.h"
#include "FbDatabase.h"
#include "LabeledDBEdit.h"
#include "LmError.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "Window.h"
#include "patient/PatientAnamnesis.h"

namespace {

// Two pages for the tests below. The second string of a control is the object name the tests look
// up with findChild, and the last plain string is the ANAMNESI column its answer goes to, so a
// change here has to be followed in the queries and lookups.
TAnamnesiLayout sampleLayout() {
  TLayoutControl fumo{"TcxDBCheckBox", "cbFumo", QRect(10, 10, 200, 22), "Fumatore", "FUMATORE"};
  TLayoutControl allergie{"TLabeledDBEdit", "edAllergie", QRect(10, 60, 300, 24), "", "TIPO_ALLERGIE"};
  allergie.LabelCaption = "Tipo di allergie";
  allergie.LabelPosition = 2;
  TLayoutControl data{"TcxDBDateEdit", "deData", QRect(10, 100, 120, 24), "", "DATA"};
  TLayoutControl note{"TDBMemo", "mmNote", QRect(10, 140, 300, 80), "", "NOTE"};
  TLayoutControl group{"TGroupBox", "gb", QRect(320, 10, 300, 200), "Altro"};
  // A group nests its own controls. The combo box carries the one Items list of the sample, which
  // makes it the check that nested lists survive the round trip.
  group.Controls.append({"TDBComboBox", "cbControllo", QRect(10, 30, 200, 24), "", "ULTIMO_CONTROLLO", {"Mai", "Un anno"}});
  group.Controls.append({"TcxDBCheckBox", "cbDiabete", QRect(10, 70, 200, 22), "Diabete", "DIABETE"});
  TAnamnesiLayout l;
  l.Pages.append({"Generale", -1000, {fumo, allergie, data, note, group}});
  // A page without controls still has to become a tab: the window tests expect a count of 2.
  l.Pages.append({"Vuota", -1000, {}});
  return l;
}

// Encodes a real picture in memory, so that the signature tests feed the window something that
// decodes.
QByteArray png() {
  QImage img(40, 20, QImage::Format_ARGB32);
  img.fill(Qt::white);
  // The painter is a temporary that ends with this statement, so painting on the image is finished
  // before it is saved.
  QPainter(&img).drawLine(0, 0, 39, 19);
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return b;
}

}  // namespace

TEST(AnamnesiLayout, RoundTripAndRefusedTexts) {
  // The text is kept to be compared at the end: reading it and writing it again must give the same
  // bytes, which also covers written values that have no check of their own.
  const QByteArray text = anamnesis::WriteLayout(sampleLayout());
  const TAnamnesiLayout back = anamnesis::ReadLayout(text);
  ASSERT_EQ(back.Pages.size(), 2);
  EXPECT_EQ(back.Pages[0].Controls[1].LabelCaption, "Tipo di allergie");
  EXPECT_EQ(back.Pages[0].Controls[1].LabelPosition, 2);
  EXPECT_EQ(back.Pages[0].Controls[4].Controls[0].Items, (QStringList{"Mai", "Un anno"}));
  EXPECT_EQ(back.Pages[0].Controls[2].Geometry, QRect(10, 100, 120, 24));
  EXPECT_EQ(anamnesis::WriteLayout(back), text);

  struct Case {
    // The binary entries pass their length, because the second holds a zero byte at which a
    // constructor without a length would stop: 3 bytes and 13 letters make 16.
    QByteArray data;
    const char* message;
  } cases[] = {
      {QByteArray("TPF0\x0ETPageControl", 17), "versione Windows"},
      {QByteArray("\xFF\x0A\x00TPAGECONTROL1", 16), "versione Windows"},
      {"{non json", "non leggibile"},
      {R"({"format":"altro","version":1,"pages":[]})", "non leggibile"},
      {R"({"format":"LumetraAnamnesiLayout","version":2,"pages":[]})", "più recente"},
      {R"({"format":"LumetraAnamnesiLayout","version":1,"pages":[{"controls":[{"class":"TWebBrowser","geometry":[0,0,1,1]}]}]})",
       "TWebBrowser"},
      {R"({"format":"LumetraAnamnesiLayout","version":1,"pages":[{"controls":[{"class":"TLabel","name":"x"}]}]})", "posizione"},
  };
  for (const Case& c : cases) {
    try {
      anamnesis::ReadLayout(c.data);
      // Reached when a text was accepted. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const lm::Error& e) {
      // Both sides are read as UTF-8 because one expected fragment has an accented letter. An
      // exception that is not an lm::Error is not caught here and fails the test.
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message))) << e.what();
    }
  }
}

namespace {

// Gives each test a new configuration database and its own copy of a patient file. The steps are
// SetUp, then extra rows if a test needs them, then start, then one or more calls of open.
class AnamnesiWindow : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QString file;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    file = tmp.file("paz.fdb");
    QFile::copy(pattest::newFile(), file);
    // A copy takes over the permissions of its source, so the owner is given write access before
    // the inserts.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
      // This connection ends with the block, after the commit, so the data module later finds the
      // patients in the file through its own connection.
      auto d = pattest::open(file);
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values "
                             "(12, 'ROSSI', 'MARIO', 'B12', 0)");
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (13, 'BIANCHI', 'ADA', 0)");
      d->defaultTransaction()->commit();
    }
    listFiles({file});
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    // The window takes its pages from this row. The import test empties STRUCT_1 in it and finally
    // counts that there is still one such row.
    q.setSQL("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_1) values (1, 0, 'Anamnesi', :L)");
    q.bind("L", anamnesis::WriteLayout(sampleLayout()));
    q.execute();
    c.tr.commitRetaining();
    RegisterRegistryDialogs();
  }
  void TearDown() override {
    // The order matters: the frame was built on the data module and must go before it. The dialog
    // pointer, the dialog table and the questionnaire state outlive a test, so they are reset to
    // keep one test from affecting the next.
    AnamnesiDialog() = nullptr;
    frame.reset();
    dm.reset();
    DMDialogs() = TDMDialogs();
    AnamnesisState() = TAnamnesisState();
    DataModuleTest::TearDown();
  }
  // Kept apart from SetUp so that a test can first insert rows that must exist when the data
  // module starts.
  void start(int patient = 12) {
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->SetCurIdFile(0);
    dm->CaricaPaziente(patient);
  }
  // Opens the window, runs act in it, then presses OK (or Annulla).
  void open(const std::function<void(TAnamnesiFrm&)>& act, bool ok = true) {
    bool shownOnce = false;
    // Registered before the trigger, because the check after the trigger expects the window to
    // have been shown and handled by then. If OK is disabled, as under the read-only rule, the
    // window is left with Annulla even when ok is true.
    dmtest::whenShown<TAnamnesiFrm>([&](TAnamnesiFrm& f) {
      shownOnce = true;
      act(f);
      (ok && f.OKBtn->isEnabled() ? f.OKBtn : f.CancelBtn)->click();
    });
    dm->Action("ActionAnamnesi")->trigger();
    ASSERT_TRUE(shownOnce) << promptTexts();
  }
  // Reads through a new connection, so it sees what the window has committed, not what is pending.
  // Columns come back joined with a bar, as in "1|penicillina|1".
  QStringList rows(const QString& sql) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), sql);
  }
  // Puts in a tablet row, tied to a patient by badge, with the picture as a data URL in the memo.
  // It is committed so that other connections can see it.
  void weblog(const QString& badge, const QString& memo) {
    cfgtest::Conn c(configPath());
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into WEBLOG (ID_WEBLOG, PC, TIPO_LOG, ACTION_LOG, BADGE, CAMPO_MEMO) values "
             "(current_timestamp, 'PC1', -2, 0, :B, :M)");
    q.bind("B", badge);
    q.bind("M", memo);
    q.execute();
    c.tr.commitRetaining();
  }
  int weblogRows() { return cfgtest::Conn(configPath()).scalar("select count(*) from WEBLOG").toInt(); }
};

TEST_F(AnamnesiWindow, AnswersAreSavedWithOkAndReadBack) {
  start();
  open([](TAnamnesiFrm& f) {
    // A failed ASSERT returns from this lambda only; open then still closes the window.
    ASSERT_EQ(f.PageControl1->count(), 2);
    EXPECT_EQ(f.PageControl1->tabText(0), "Generale");
    auto* edit = f.findChild<TLabeledDBEdit*>("edAllergie");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->EditLabel()->text(), "Tipo di allergie");
    f.findChild<QCheckBox*>("cbFumo")->click();
    QTest::keyClicks(edit, "penicillina");
    f.findChild<QPlainTextEdit*>("mmNote")->setPlainText("Nessuna nota");
    f.findChild<QCheckBox*>("cbDiabete")->click();
  });
  // A ticked box is stored as 1, and the box inside the group is saved like one placed directly on
  // the page.
  EXPECT_EQ(rows("select FUMATORE, TIPO_ALLERGIE, DIABETE from ANAMNESI where CODICE_CLIENTE = 12"),
            QStringList{"1|penicillina|1"});
  // The test never fills in the date, so today's date must come from the window. Comparing the
  // start of the text leaves room for a time after it.
  EXPECT_TRUE(rows("select DATA from ANAMNESI").value(0).startsWith(QDate::currentDate().toString("yyyy-MM-dd")));

  // Read back; Annulla drops the change.
  open(
      [](TAnamnesiFrm& f) {
        EXPECT_TRUE(f.findChild<QCheckBox*>("cbFumo")->isChecked());
        EXPECT_EQ(f.findChild<QLineEdit*>("edAllergie")->text(), "penicillina");
        QTest::keyClicks(f.findChild<QLineEdit*>("edAllergie"), "lattice");
      },
      false);
  EXPECT_EQ(rows("select TIPO_ALLERGIE from ANAMNESI where CODICE_CLIENTE = 12"), QStringList{"penicillina"});
}

TEST_F(AnamnesiWindow, MarkingAndTheReadOnlyRuleOfAnotherOperator) {
  {
    auto d = pattest::open(file);
    // NOTE is left out and stays null, while OP records 'AB' as the operator that the read-only
    // rule compares further down.
    pattest::exec(d.get(), "insert into ANAMNESI (CODICE_CLIENTE, FUMATORE, DIABETE, TIPO_ALLERGIE, DATA, OP) values "
                           "(12, 1, 2, 'polline', '2024-01-01', 'AB')");
    d->defaultTransaction()->commit();
  }
  start();
  open([](TAnamnesiFrm& f) {
    EXPECT_TRUE(f.OKBtn->isEnabled());  // NO_MOD_ANAM off
    // Marking keeps answered fields enabled, with a ticked box in bold, and disables the rest. The
    // second click has to undo both effects.
    f.CheckBoxEvidenzia->click();
    EXPECT_TRUE(f.findChild<QCheckBox*>("cbFumo")->isEnabled());
    EXPECT_TRUE(f.findChild<QCheckBox*>("cbFumo")->font().bold());
    EXPECT_TRUE(f.findChild<QLineEdit*>("edAllergie")->isEnabled());
    EXPECT_FALSE(f.findChild<QDateEdit*>("deData")->isEnabled());        // a date counts as empty
    EXPECT_FALSE(f.findChild<QPlainTextEdit*>("mmNote")->isEnabled());  // null
    f.CheckBoxEvidenzia->click();
    EXPECT_TRUE(f.findChild<QDateEdit*>("deData")->isEnabled());
    EXPECT_FALSE(f.findChild<QCheckBox*>("cbFumo")->font().bold());
  });

  cfgtest::Conn(configPath()).exec("update IMP_CLINICA set NO_MOD_ANAM = 1");
  // The flag was changed through another connection, so the dataset is reopened to load the new
  // value.
  dm->IBIMP_CLIN->close();
  dm->IBIMP_CLIN->open();
  dm->RecOpState().FOPAv = true;
  // The row belongs to 'AB': with 'CD' at work OK is disabled, and with 'AB' it is enabled again.
  dm->RecOpState().Sigla = "CD";
  open([](TAnamnesiFrm& f) { EXPECT_FALSE(f.OKBtn->isEnabled()); });
  dm->RecOpState().Sigla = "AB";
  open([](TAnamnesiFrm& f) { EXPECT_TRUE(f.OKBtn->isEnabled()); });
}

TEST_F(AnamnesiWindow, TabletSignatureStates) {
  weblog("B12", "data:image/png;base64," + QString::fromLatin1(png().toBase64()));
  start();
  open(
      [](TAnamnesiFrm& f) {
        // A stored signature shows its panel and picture, hides the sign button and locks marking
        // in the checked state.
        EXPECT_TRUE(f.PanelQr->isVisibleTo(&f));
        EXPECT_TRUE(f.CheckBoxEvidenzia->isChecked());
        EXPECT_FALSE(f.CheckBoxEvidenzia->isEnabled());
        EXPECT_FALSE(f.BtnFirma->isVisibleTo(&f));
        EXPECT_FALSE(f.ImageFirma->pixmap().isNull());
      },
      false);
  EXPECT_EQ(weblogRows(), 1);  // Annulla keeps the signed row

  // The end of a "Genera Pdf" print releases the lock and the row.
  open([&](TAnamnesiFrm& f) {
    dm->printTablet = true;
    // The message is handled before the call returns, so the checks can follow without running the
    // event loop.
    ipc::SendMessage(ipc::FindWindow("TAnamnesiFrm"), MsgFineStampa, 0, 0);
    EXPECT_FALSE(f.PanelQr->isVisibleTo(&f));
    EXPECT_TRUE(f.CheckBoxEvidenzia->isEnabled());
  });
  EXPECT_EQ(weblogRows(), 0);

  // A picture that does not decode: the row is kept, the window has no signature.
  weblog("B12", "data:image/png;base64,bm9uIHVuYSBpbW1hZ2luZQ==");
  open([](TAnamnesiFrm& f) {
    EXPECT_FALSE(f.PanelQr->isVisibleTo(&f));
    EXPECT_TRUE(f.CheckBoxEvidenzia->isEnabled());
  });
  // OK was pressed this time, yet the row remains, unlike after the finished print.
  EXPECT_EQ(weblogRows(), 1);
}

TEST_F(AnamnesiWindow, APatientWithoutBadgeNeverShowsASignature) {
  // The row has a blank badge and patient 13 has none; treating the two as a match would show him
  // a signature that is not his.
  weblog("", "data:image/png;base64," + QString::fromLatin1(png().toBase64()));
  start(13);
  open([](TAnamnesiFrm& f) { EXPECT_FALSE(f.PanelQr->isVisibleTo(&f)); });
}

TEST_F(AnamnesiWindow, ExportAndImportOfThePracticeQuestionnaire) {
  start();
  open([](TAnamnesiFrm& f) { f.EsportaSuFile(); });
  EXPECT_TRUE(shown("Esportazione teminata con successo")) << promptTexts();
  ASSERT_TRUE(QFile::exists(bin + "/ImpAnamnesi.xml"));
  cfgtest::Conn(configPath()).exec("update IMP_MODULE set STRUCT_1 = NULL");
  open([](TAnamnesiFrm& f) { f.ImportaDaFile(); });
  EXPECT_TRUE(shown("Importazione terminata"));
  // STRUCT_1 was emptied after the export, so these two pages can only come from the imported
  // file.
  open([](TAnamnesiFrm& f) { EXPECT_EQ(f.PageControl1->count(), 2); });  // the layout is back

  // A file of another table names both.
  QFile other(bin + "/ImpAnamnesi.xml");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("<IBStudiSettore><Record/></IBStudiSettore>");
  // Closing writes out the buffered text before the window reads the file.
  other.close();
  open([](TAnamnesiFrm& f) { f.ImportaDaFile(); });
  EXPECT_TRUE(shown("File xml relativo alla tabellaIBStudiSettore e non aIBImpAnamnesiAll")) << promptTexts();
  // Neither the good import nor the refused one may add a second questionnaire row.
  EXPECT_EQ(cfgtest::Conn(configPath()).scalar("select count(*) from IMP_MODULE where TIPO1 = 'Anamnesi'").toInt(), 1);
}

}  // namespace
