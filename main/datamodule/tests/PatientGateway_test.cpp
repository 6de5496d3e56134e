// The patient session (TPatientSession) through its own interface, on a started data
// module with no main window: a patient loaded on his folder, another folder made
// current, an edit saved, the patient closed; after each step what the session, the
// patient datasets and another connection to the data file see.
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FolderFixture.h"
#include "LmError.h"
#include "MainFrame.h"
#include "SqlDataSet.h"
#include "patient/PatientSession.h"

namespace {

// 12 ROSSI MARIO with two open folders; a treatment in the second one only.
const QString& sessionFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 2, 1, '0', 2, '2024-02-01', 'Seconda')",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, "
      "PREZZO, PREZZOSC, DATA, VIEWID) values (12, 2, 1, 0, '11', 'EST', '0', 0, 100, 100, '2024-02-01', 1)",
  });
  return file;
}

class PatientGateway : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return sessionFile(); }
  // The data module alone: no window registers itself as the main frame.
  void startAlone() {
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    ASSERT_EQ(MainFrame(), nullptr);
    dm->SetCurIdFile(0);
  }
};

TEST_F(PatientGateway, LoadChangeFolderSaveAndClose) {
  startAlone();
  TPatientSession& session = dm->Patient();
  struct Step {
    const char* name;
    std::function<void()> act;
    int curId, folder;        // the session's patient and the folder row shown
    int chartRows;            // rows of the folder's chart
    const char* storedName;   // NOME of patient 12 for another connection
    const char* lockRows;     // LOCKREC rows of patient 12 for another connection
  };
  const Step steps[] = {
      {"caricato", [&] { session.CaricaPaziente(12); }, 12, 1, 0, "MARIO", "1"},
      {"altra cartella",
       [&] {
         session.SetCurOpenCart(2);
         session.PositionFolder();
         session.OpenFolderDetails();
       },
       12, 2, 1, "MARIO", "1"},
      {"salvato",
       [&] {
         dm->IBAn->edit();
         dm->IBAn->fieldByName("NOME").setAsString("MARCO");
         session.Salva(false);
       },
       12, 2, 1, "MARCO", "1"},
      {"chiuso", [&] { session.ActionChiudiAnExecute(); }, 0, -1, -1, "MARCO", "0"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    EXPECT_EQ(session.CurId(), s.curId);
    EXPECT_EQ(dm->CurId(), s.curId);  // the facade answers from the session
    EXPECT_EQ(dm->IBCart->active() ? dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger() : -1, s.folder);
    EXPECT_EQ(dm->IBClin->active() ? dm->IBClin->recordCount() : -1, s.chartRows);
    EXPECT_EQ(rows("select NOME from ANAGRAFICA where CODICE_CLIENTE = 12"), QStringList{s.storedName});
    EXPECT_EQ(rows("select count(*) from LOCKREC where ID_AN = 12"), QStringList{s.lockRows});
    EXPECT_FALSE(dm->IsLoadingData);
    EXPECT_FALSE(dm->Operating());
  }
  EXPECT_TRUE(dm->ReadOnly());
  EXPECT_FALSE(dm->IBAn->active());
}

// A session made without the data module keeps the lock and the current file only:
// asking it for a patient step fails plainly instead of touching a missing module.
TEST(PatientSessionAlone, PatientStepsNeedTheDataModule) {
  TPatientSession session;
  EXPECT_THROW(session.CaricaPaziente(12), lm::Error);
  EXPECT_THROW(session.Salva(false), lm::Error);
  EXPECT_EQ(session.CurId(), 0);
}

}  // namespace
