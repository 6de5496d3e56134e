// The patient session (TPatientSession) through its own interface, on a started data
// module with no main window: a patient loaded on his folder, another folder made
// current, an edit saved, the patient closed; after each step what the session, the
// patient datasets and another connection to the data file see.
#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "DMCltCartelle.h"
#include "DataSetModel.h"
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
    makeDataModule();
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

// 12 ROSSI MARIO: folder 1 with a quote of 100 and 40 paid on a plan, folder 2 with an invoice.
const QString& foldersFile() {
  static const QString file = pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, DOTTORE) "
      "values (12, 'ROSSI', 'MARIO', 'B12', 0, 'DR')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, "
      "PREVTOTSCONT, ACCONTI, CLIN_SCAD) values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 100, 40, '1')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 2, 1, '0', 2, '2024-02-01', 'Seconda')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, DATA) values (12, 2, 1, 1, '5', '2024-03-01')",
  });
  return file;
}

class PatientFolders : public PatientGateway {
protected:
  QString fixtureFile() override { return foldersFile(); }
};

// The folder rows' handlers are the session's: each chain of IBCart still fires in its
// order when the dataset moves (new row: number and defaults, then the check before the
// post and the commit after it; scroll: the notes follow; delete: the fiscal records
// refuse, else the row goes and is committed), with the data module's state restored.
TEST_F(PatientFolders, EveryChainOfTheFolderRowsFiresThroughTheSession) {
  startAlone();
  TPatientSession& session = dm->Patient();
  session.CaricaPaziente(12);
  struct Step {
    const char* name;
    std::function<void()> act;
    int folder;               // the folder row shown afterwards
    const char* stored;       // folders of patient 12 for another connection
    const char* notesFolder;  // the folder of the open notes
  };
  QString refusal;
  const Step steps[] = {
      {"caricato", [] {}, 1, "1,2", "1"},
      {"nuova",
       [&] {
         dm->SetReadOnly(false);  // as the new-folder command does: writable, operating while it appends
         dm->SetOperating(true);
         dm->IBCart->append();
         EXPECT_EQ(dm->IBCart->fieldByName("DATA_APERTURA").asDate(), QDate::currentDate());
         EXPECT_EQ(dm->IBCart->fieldByName("CLIN_SCAD").asString(), "0");
         EXPECT_EQ(dm->IBCart->fieldByName("DOTTORE").asString().trimmed(), "DR");
         dm->IBCart->fieldByName("TIPO").setAsString("Terza");
         dm->IBCart->post();
         dm->SetOperating(false);
         session.OpenFolderDetails();
       },
       3, "1,2,3", ""},
      {"altra cartella",
       [&] {
         session.SetCurOpenCart(2);
         session.PositionFolder();
       },
       2, "1,2,3", "2"},
      {"eliminazione rifiutata",
       [&] {
         prompter.answer(ui::Button::Yes);
         try {
           session.ActionDelCartellaExecute();
         } catch (const std::exception& e) {
           refusal = ds::errorText(e);
         }
       },
       2, "1,2,3", "2"},
      {"eliminata",
       [&] {
         dm->IBCart->locate("NUMERO_CARTELLA", 3);
         prompter.answer(ui::Button::Yes);
         session.ActionDelCartellaExecute();
       },
       -2, "1,2", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act();
    if (s.folder > 0) EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), s.folder);
    EXPECT_EQ(rows("select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = 12 order by 1").join(","), s.stored);
    if (*s.notesFolder) {
      ASSERT_TRUE(dm->IBCartNote->active());
      EXPECT_EQ(dm->IBCartNote->fieldByName("NUMERO_CARTELLA").asString(), s.notesFolder);
    }
    EXPECT_FALSE(dm->Operating());
  }
  EXPECT_TRUE(refusal.contains("contiene 1 fattura (n. 5)") || shown("contiene 1 fattura (n. 5)"))
      << refusal.toStdString() << promptTexts();
  EXPECT_EQ(session.FolderFiscalRecords(12, 2), "1 fattura (n. 5)");
  EXPECT_EQ(session.FolderFiscalRecords(12, 1), "");
  // The calculated balance of folder 1 follows the row's totals (as the load recalculated them).
  dm->IBCart->locate("NUMERO_CARTELLA", 1);
  auto money = [&](const char* c) { return dm->IBCart->fieldByName(c).asCurrency(); };
  const folders::TFolderBalance b = folders::FolderBalance(money("PREVTOTSCONT"), money("ACCONTI"),
                                                           dm->IBCart->fieldByName("CLIN_SCAD").asString(),
                                                           money("SALDOPARZIALE"), money("DEPOSITO_IMPORTO"));
  EXPECT_EQ(money("SALDOTOT"), b.saldoTot);
  EXPECT_EQ(money("SALDOPARZIALE_DEP"), b.saldoParzialeDep);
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
