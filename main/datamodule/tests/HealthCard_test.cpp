// Health-card data in the window in front: the appointment book gets the patient's text
// (code 200), the registry dialog the card holder's data, the log-in dialog logs in the
// operator of the card without any password, the search dialog chooses the one match,
// and anywhere else the patient opens or is offered as a new patient.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "AlertWindow.h"
#include "Anagraf.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DataModuleFixture.h"
#include "FiscalCode.h"
#include "LoginOp.h"
#include "MainMessages.h"
#include "MemDataSet.h"
#include "RecOp.h"
#include "SearchDialogs.h"
#include "SqlDataSet.h"
#include "Window.h"
#include "patient/HealthCard.h"
#include "SearchAn.h"

namespace {

using dmtest::whenShown;

// The expected bytes count the closing zero: 12 characters give 13 bytes, and an empty text still
// gives one. The 200 letters are cut to 127, which makes 128 bytes with the zero. The accented
// letter takes the single byte 0xD2, so that case is 8 bytes long and not 9 as in UTF-8.
TEST(HealthCardReply, EightBitTextCutTo127WithItsZero) {
  const QString longName = QString(200, QLatin1Char('A'));
  const std::pair<QString, QByteArray> cases[] = {
      {"ROSSI,MARIO,", QByteArray("ROSSI,MARIO,", 13)},
      {"", QByteArray(1, '\0')},
      {longName, QByteArray(127, 'A') + QByteArray(1, '\0')},
      {QString::fromUtf8("NICOLÒ,"), QByteArray("NICOL\xd2,", 8)},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(card::AgendaReply(text), bytes) << text.toStdString();
}

// Builds card data in which only the fiscal code and the names vary. Sex, birthplace code and
// birth date are fixed, so they need not agree with the code: a card whose code contains 80A01
// still says 1 January 1970. A test that depends on those fields has to set them itself.
Pazdata cardOf(const QString& cf, const QString& cognome, const QString& nome) {
  Pazdata p;
  p.FCodiceFiscale = cf;
  p.FCognome = cognome;
  p.FNome = nome;
  p.FSesso = "M";
  p.FCodComune = "L219";
  p.FDataNascita = QDate(1970, 1, 1);
  p.FstrOrig = cf;
  return p;
}

// A window of the test's own carrying the appointment book's class; it records code 200.
struct AgendaWindow {
  // Declared before the window because members are initialised in this order and the window's
  // initialiser takes this widget's address.
  QWidget widget;
  QStringList replies;
  ipc::Window* window = new ipc::Window(
      QStringLiteral("TQUOR_AGENDA"),
      [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) {
        if (m == ipc::WM_COPYDATA) {
          const ipc::CopyDataRecord* r = ipc::CopyDataOf(l);
          // Records with another code, or none at all, are not kept, yet the message is still
          // answered with 1.
          if (r && r->code() == 200) replies << r->text;
          return ipc::LRESULT(1);
        }
        return ipc::DefWindowProc(h, m, w, l);
      },
      &widget);
};

// Runs a real data module against a fresh configuration database and one patient file. The tests
// differ in which window they bring to the front before handing a card to RecuperaFromCard.
class DMHealthCard : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  QString file;

  // The rows, the file list and the dialog registrations are all in place before TDMClt is
  // created, so its startup already finds them.
  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    {
      cfgtest::Conn c(configPath());
      // Gives the birthplace code set by cardOf a town name, which the registry dialog test
      // expects in NATO_A.
      c.exec("update or insert into COMUNI (CODICE, COMUNE) values ('L219', 'TORINO') matching (CODICE)");
      // The operator whose fiscal code the log-in test puts on a card; the test recognises the
      // log-in by the initials CD.
      c.exec("insert into OPERATORI (SIGLA, DESCRIZIONE, LOGIN, PWD, CODICE_AUT, OP_NO_CLINICO) values "
             "('CD', 'Carta', 'CARTA', 'hash-non-letto', 'CRTCRT70A01L219X', 0)");
    }
    file = tmp.file("pazienti.gdb");
    QFile::copy(pattest::newFileWith({"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF) "
                                      "values (12, 'ROSSI', 'MARIO', 'B12', 0, 'RSSMRA70A01L219X')"}),
                file);
    // Makes the copy writable for its owner whatever permissions the source file had.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    listFiles({file});
    RegisterSearchDialogs();
    RegisterRegistryDialogs();
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    // A failed startup ends SetUp here and the test body is not run, so the tests can rely on a
    // started module.
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    dm->dxAlertWindowManager1->SlideTime = 0;
  }
  // The data module goes first, while the base fixture's set-up still exists. The dialog table is
  // then put back to its default state so that the registrations do not reach other tests.
  void TearDown() override {
    dm.reset();
    DMDialogs() = TDMDialogs();
    DataModuleTest::TearDown();
  }
  // activateWindow only asks the platform for activation, so the active window is also set
  // directly; the events are then processed before the card arrives.
  static void bringToFront(QWidget& w) {
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
  }
};

// The first card matches the patient in the file, so the reply includes the badge B12. The second
// matches nobody and the reply is made of the card's names alone.
TEST_F(DMHealthCard, AppointmentBookGetsThePatientsTextOrTheCardsNames) {
  AgendaWindow agenda;
  bringToFront(agenda.widget);
  ASSERT_EQ(card::ForegroundClass(QApplication::activeWindow()), "TQUOR_AGENDA");
  dm->RecuperaFromCard(cardOf("RSSMRA70A01L219X", "ROSSI", "MARIO"));
  dm->RecuperaFromCard(cardOf("VRDLCU80A01L219X", "VERDI", "LUCA"));
  ASSERT_EQ(agenda.replies.size(), 2);
  EXPECT_EQ(agenda.replies, QStringList({"ROSSI,MARIO,B12,", "VERDI,LUCA,"}));
  EXPECT_EQ(dm->CurId(), 0);  // nobody loaded

  // operator log-in in force and nobody logged: ignored
  dm->RecOpState().FOPAv = true;
  dm->RecuperaFromCard(cardOf("RSSMRA70A01L219X", "ROSSI", "MARIO"));
  // The count stays at two: the third card produced no reply.
  EXPECT_EQ(agenda.replies.size(), 2);
}

TEST_F(DMHealthCard, RegistryDialogTakesTheHolderAndCorrectsTheFiscalCode) {
  ds::MemDataSet row;
  for (const char* f : {"COGNOME", "NOME", "SESSO", "CF", "NATO_A"}) row.addField(f, ds::FieldType::String, 60);
  row.addField("DATA_DI_NASCITA", ds::FieldType::Date);
  row.open();
  row.append();
  // An old code that differs from the card's, so that the correction and its message have
  // something to act on.
  row.fieldByName("CF").setAsString("VECCHIO");
  row.post();
  TAnagrafDlg dlg(nullptr, &row);
  bringToFront(dlg);
  dm->RecuperaFromCard(cardOf("RSSMRA70A01L219X", "ROSSI", "MARIO"));
  EXPECT_EQ(row.fieldByName("COGNOME").asString(), "ROSSI");
  EXPECT_EQ(row.fieldByName("NOME").asString(), "MARIO");
  EXPECT_EQ(row.fieldByName("CF").asString(), "RSSMRA70A01L219X");
  EXPECT_EQ(row.fieldByName("NATO_A").asString(), "TORINO");
  EXPECT_EQ(row.fieldByName("DATA_DI_NASCITA").asDate(), QDate(1970, 1, 1));
  EXPECT_TRUE(shown("il codice fiscale viene corretto con quello della tessera sanitaria")) << promptTexts();
}

// The first card belongs to no operator and must leave the dialog open; only the second, with the
// code stored in SetUp, closes it as accepted.
TEST_F(DMHealthCard, LoginDialogLogsInTheCardsOperatorWithoutAPassword) {
  TLoginOpDlg dlg(dm->IBDatabaseConfig, dm->IBTransactionConfig, dm->IBDSOperatori, dm->IBIMP_CLIN);
  bringToFront(dlg);
  dm->RecuperaFromCard(cardOf("NESSUNO0A01L219X", "", ""));  // nobody's card: nothing happens
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.EditPassword->text().isEmpty());
  dm->RecuperaFromCard(cardOf("CRTCRT70A01L219X", "", ""));
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.LoggedSigla, "CD");
  EXPECT_TRUE(dlg.EditPassword->text().isEmpty());  // no password read or typed
}

TEST_F(DMHealthCard, SearchDialogChoosesTheOneMatch) {
  bool none = false;
  // Registered before the action is triggered, because the cards have to arrive while the dialog
  // is open. If the dialog never appears, none stays false and the test fails.
  whenShown<TSearchAnDlg>([&](TSearchAnDlg& d) {
    QApplication::setActiveWindow(&d);
    dm->RecuperaFromCard(cardOf("VRDLCU80A01L219X", "VERDI", "LUCA"));
    // The unmatched card must give the message and leave the dialog open, since the next card is
    // read in the same dialog.
    none = d.isVisible() && shown("L'anagrafica VERDI LUCA, cod fisc. VRDLCU80A01L219X, non è presente nei file aperti");
    dm->RecuperaFromCard(cardOf("RSSMRA70A01L219X", "ROSSI", "MARIO"));
  });
  dm->Action(cmd::ActionSearchAn)->trigger();
  EXPECT_TRUE(none) << promptTexts();
  EXPECT_EQ(dm->CurId(), 12);
}

TEST_F(DMHealthCard, AnyOtherWindowOpensThePatientOrOffersANewOne) {
  QWidget other;
  bringToFront(other);
  // an operator kept out of every folder: ignored
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().Sigla = "AB";
  // With all four flags the card is ignored. Below, noPerio is left out, and one folder still open
  // to the operator is enough for patient 12 to load.
  dm->RecOpState().State = {TOpState::noClin, TOpState::noCont, TOpState::noOrto, TOpState::noPerio};
  dm->RecuperaFromCard(cardOf("RSSMRA70A01L219X", "ROSSI", "MARIO"));
  EXPECT_EQ(dm->CurId(), 0);
  dm->RecOpState().State = {TOpState::noClin, TOpState::noCont, TOpState::noOrto};
  dm->RecuperaFromCard(cardOf("RSSMRA70A01L219X", "ROSSI", "MARIO"));
  EXPECT_EQ(dm->CurId(), 12);

  // nobody's card: the question, refused
  prompter.answer(ui::Button::Cancel);
  // The answer is set before the card is handed over, so that it is there when the question comes
  // up.
  dm->RecuperaFromCard(cardOf("VRDLCU80A01L219X", "VERDI", "LUCA"));
  EXPECT_TRUE(shown("L'anagrafica VERDI LUCA, cod fisc. VRDLCU80A01L219X, non è presente nei file aperti\r\n"
                    "Vuoi inserirlo come nuovo paziente?"))
      << promptTexts();
  prompter.answer(ui::Button::Cancel);
  // With both names empty the message identifies the card by its fiscal code alone.
  dm->RecuperaFromCard(cardOf("VRDLCU80A01L219X", "", ""));
  EXPECT_TRUE(shown("L'anagrafica con cod fisc. VRDLCU80A01L219X, non è presente nei file aperti")) << promptTexts();
}

}  // namespace
