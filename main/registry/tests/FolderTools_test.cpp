// "Crea Copia" and "Unisci cartelle" through the data module's commands on a loaded
// patient: the dialogs, their choices, a refused merge keeping the dialog open.
#include <QListWidget>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Anagraf.h"
#include "DMClt.h"
#include "FolderFixture.h"
#include "FolderToolDialogs.h"

namespace {

// 12 ROSSI MARIO: folder 1 with a treatment billed on invoice 40, folder 2 with a treatment.
QString folderFile() {
  return pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO, PREVENTIVO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima', 200)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 2, 1, '0', 2, '2024-03-01', 'Seconda')",
      "insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, NUMERO, IMPORTO) values (12, 1, 40, 1, 'F40', 90)",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, PREZZO, IDFATT) "
      "values (12, 1, 41, 0, '11', 'OTT', 'Otturazione', 90, 40)",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, PREZZO) "
      "values (12, 2, 42, 0, '21', 'IG', 'Igiene', 50)",
  });
}

class FolderTools : public dmtest::FolderTest {
protected:
  // The static builds the file on the first call only; later tests in the same run get the same
  // path.
  QString fixtureFile() override {
    static const QString f = folderFile();
    return f;
  }
  // The dialogs are registered before any command is triggered, and the assert on DuplicaCartella
  // proves the registration took. A failing ASSERT here leaves only this helper, not the calling
  // test.
  void open12() {
    start();
    RegisterRegistryDialogs();
    ASSERT_TRUE(transfer::FolderToolWindows().DuplicaCartella);
    dm->CaricaPaziente(12);
    ASSERT_EQ(dm->CurId(), 12);
  }
};

}  // namespace

TEST_F(FolderTools, DuplicateWithItsAccounting) {
  open12();
  // Read before the copy, so the checks hold whichever of the two folders the load made current.
  const int current = dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger();
  // Set up before the trigger below, because the dialog is answered while the command is still
  // running.
  dmtest::whenShown<TDuplicaCartellaDlg>([&](TDuplicaCartellaDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Copia cartella");
    EXPECT_TRUE(d.Label1->text().contains(current == 1 ? "Prima" : "Seconda"));
    EXPECT_TRUE(d.CheckBox1->isChecked());
    EXPECT_FALSE(d.CheckBox2->isChecked());
    d.CheckBox2->setChecked(true);
    d.OKBtn->click();
  });
  ASSERT_TRUE(dm->Action("ActionCartelDuplica")->isEnabled());
  dm->Action("ActionCartelDuplica")->trigger();
  EXPECT_EQ(rows("select count(*) from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"3"}) << promptTexts();
  EXPECT_EQ(dm->CurId(), 12);  // reloaded
  EXPECT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), current);
}

TEST_F(FolderTools, MergeTwoFoldersFromTheDialog) {
  open12();
  sql("create exception NO_MERGE 'unione rifiutata'");
  // The merge has to delete folder 2, whose TIPO is 'Seconda', so this trigger makes it fail
  // inside the database and not in the dialog's own checks.
  sql("create trigger REFUSE_MERGE for CARTELLE before delete as begin if (old.TIPO = 'Seconda') then exception NO_MERGE; end");
  int shown = 0;
  dmtest::whenShown<TCartelleUnisciDlg>([&](TCartelleUnisciDlg& d) {
    ++shown;
    ASSERT_EQ(d.ListBoxOr->count(), 2);
    EXPECT_FALSE(d.OKBtn->isEnabled());  // fewer than two chosen
    // Each caption is the opening date as day/month/year followed by TIPO: 2024-03-01 and
    // 'Seconda' give "01/03/2024 Seconda".
    for (const char* caption : {"01/01/2024 Prima", "01/03/2024 Seconda"}) {
      d.ListBoxOr->setCurrentItem(d.ListBoxOr->findItems(caption, Qt::MatchExactly).value(0));
      d.Action2->trigger();
    }
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.OKBtn->click();  // refused by the file: said, nothing changed, the dialog stays
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(prompter.texts().last().contains("nessuna modifica")) << promptTexts();
    // Treatment 42 is still in folder 2, so the refused merge left no half-moved rows.
    EXPECT_EQ(rows("select count(*) from CLINICA where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 2"), QStringList{"1"});
    // With the trigger gone, the second click repeats the merge in the same dialog with the same
    // two folders still chosen.
    sql("drop trigger REFUSE_MERGE");
    d.OKBtn->click();
  });
  dm->Action("ActionCartUnisci")->trigger();
  EXPECT_EQ(shown, 1) << promptTexts();
  // Only number 1 is left, with PREVENTIVO down from 200 to 0 and DISATTIVA changed from 0 to 1.
  EXPECT_EQ(rows("select NUMERO_CARTELLA, PREVENTIVO, DISATTIVA from CARTELLE where CODICE_CLIENTE = 12"), QStringList{"1|0|1"});
  // Both treatments survive the merge, but their prices of 90 and 50 become 0.
  EXPECT_EQ(rows("select AUTOID, PREZZO from CLINICA where CODICE_CLIENTE = 12 order by 1"), QStringList({"41|0", "42|0"}));
}
