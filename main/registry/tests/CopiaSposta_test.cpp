// "Copia - Sposta - Cancella" on a data module with two open files: the command
// lists the current patient, a run copies him in its thread, the mode empties an
// unfit list, a merge is refused across files, closing waits for a run, "X" stops it.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <atomic>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "Anagraf.h"
#include "CopiaSpostaFrm.h"
#include "DataSetModel.h"
#include "DMClt.h"
#include "EventWait.h"
#include "MemDataSet.h"
#include "FolderFixture.h"
#include "SearchAn.h"
#include "SearchDialogs.h"

namespace {

// 12 ROSSI MARIO (B12) with a folder and a treatment; 13 BIANCHI without a badge; 14 ROSSI M. (B14).
QString fileA() {
  return pattest::newFileWith({
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (12, 'ROSSI', 'MARIO', 'B12', 0)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (13, 'BIANCHI', 'LUCA', 0)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (14, 'ROSSI', 'M.', 'B14', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 1, 1, '0', 1, '2024-01-01', 'Prima')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (14, 1, 1, '0', 1, '2024-02-01', 'Altra')",
      "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, PREZZO) "
      "values (12, 1, 41, 0, '11', 'OTT', 'Otturazione', 90)",
  });
}

class CopiaSposta : public dmtest::FolderTest {
protected:
  QString fileB;
  QString fixtureFile() override {
    static const QString f = fileA();
    return f;
  }
  void startTwo() {
    fileB = tmp.file("b.gdb");
    ASSERT_TRUE(QFile::copy(pattest::newFile(), fileB));
    QFile::setPermissions(fileB, QFile::ReadOwner | QFile::WriteOwner);
    listFiles({file, fileB});
    start();
    RegisterRegistryDialogs();
    ASSERT_EQ(dm->listDB.size(), 2u);
  }
  QStringList rowsB(const QString& text) {
    auto d = pattest::open(fileB);
    return pattest::rows(d.get(), text);
  }
  static void waitRun(TCopiaSpostaFrm& f) {
    lmtest::processEventsUntil([&] { return !f.Running(); }, 60000);
    ASSERT_FALSE(f.Running());
  }
  bool fatto(TCopiaSpostaFrm& f, int row) {
    f.ModelList->setCurrentRow(row);
    return f.kbmMemTable1->fieldByName("Fatto").asBoolean();
  }
};

}  // namespace

TEST_F(CopiaSposta, TheCommandListsTheCurrentPatientAndARunCopiesHim) {
  startTwo();
  dm->CaricaPaziente(12);
  ASSERT_EQ(dm->CurId(), 12);
  bool listed = false;
  dmtest::whenShown<TCopiaSpostaFrm>([&](TCopiaSpostaFrm& f) {
    listed = f.kbmMemTable1->recordCount() == 1 && f.kbmMemTable1->fieldByName("IDPaz").asInteger() == 12 &&
             f.kbmMemTable1->fieldByName("IDFIleDest").asInteger() == 1 && f.Mode() == transfer::TCopyMode::Copia;
    f.reject();
  });
  dm->Action("ActionCopiaSposta")->trigger();
  EXPECT_TRUE(listed);
  EXPECT_EQ(dm->CurId(), 0);  // closed while the window works on the files

  const QStringList before = rows("select count(*) from ANAGRAFICA");
  TCopiaSpostaFrm f(*dm);
  f.AddEntry(0, 12, "ROSSI MARIO");
  f.AddEntry(0, 13, "BIANCHI LUCA");
  prompter.answer(ui::Button::Yes);
  f.ActionAvvia->trigger();
  waitRun(f);
  EXPECT_TRUE(f.listException.isEmpty()) << f.listException.join('\n').toStdString();
  EXPECT_TRUE(fatto(f, 0));
  EXPECT_TRUE(fatto(f, 1));
  EXPECT_EQ(rowsB("select COGNOME, BADGE from ANAGRAFICA where BADGE = 'B12'"), QStringList{"ROSSI|B12"});
  EXPECT_EQ(rowsB("select count(*) from CLINICA C join ANAGRAFICA A on A.CODICE_CLIENTE = C.CODICE_CLIENTE "
                  "where A.BADGE = 'B12'"),
            QStringList{"1"});
  // the patient without a badge got one in his own file first, and is found by it
  const QStringList badge = rows("select BADGE from ANAGRAFICA where CODICE_CLIENTE = 13");
  ASSERT_EQ(badge.size(), 1);
  EXPECT_FALSE(badge[0].isEmpty());
  EXPECT_EQ(rowsB("select COGNOME from ANAGRAFICA where BADGE = '" + badge[0] + "'"), QStringList{"BIANCHI"});
  // a copy leaves the source as it was
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA"), before);
}

// The mode click empties a list whose entry does not fit; "Unisci" across files is refused.
TEST_F(CopiaSposta, ModesAndMergeRefusals) {
  startTwo();
  const QStringList before = rows("select count(*) from ANAGRAFICA");
  TCopiaSpostaFrm f(*dm);
  f.AddEntry(0, 12, "ROSSI MARIO");
  EXPECT_FALSE(f.CheckBoxFile->isChecked());
  f.SetMode(transfer::TCopyMode::Cancella);  // destination differs from the source: unfit
  EXPECT_EQ(f.kbmMemTable1->recordCount(), 0);
  EXPECT_FALSE(f.CheckBoxClin->isEnabled());
  f.SetMode(transfer::TCopyMode::Unisci);
  f.AddEntry(0, 12, "ROSSI MARIO");
  f.AddEntry(1, 3, "ALTRO FILE");
  prompter.setAcknowledgeBoxes(true);
  prompter.answer(ui::Button::Yes);
  f.ActionAvvia->trigger();
  EXPECT_TRUE(shown("I pazienti da unire devono essere sullo stesso file")) << promptTexts();
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA"), before);
  // two of one file: the second becomes folders of the first
  f.ModelList->setCurrentRow(1);
  f.Action1->trigger();  // the entry of the other file goes
  f.AddEntry(0, 14, "ROSSI M.");
  prompter.answer(ui::Button::Yes);
  f.ActionAvvia->trigger();
  EXPECT_EQ(rows("select NUMERO_CARTELLA, TIPO from CARTELLE where CODICE_CLIENTE = 12 order by 1"),
            QStringList({"1|Prima", "2|Altra"}));
  EXPECT_EQ(rows("select count(*) from ANAGRAFICA where CODICE_CLIENTE = 14"), QStringList{"0"});
  EXPECT_TRUE(fatto(f, 0) && fatto(f, 1));
}

// Closing waits for a run; "X" stops it: the entry under way is rolled back and stays to do.
TEST_F(CopiaSposta, ClosingWaitsAndStopRollsBack) {
  startTwo();
  TCopiaSpostaFrm f(*dm);
  f.AddEntry(0, 13, "BIANCHI LUCA");  // no badge: the run asks for one, and waits here
  std::atomic<bool> release{false}, asked{false};
  f.OnRunnerMade = [&](transfer::TCopyRunner& r) {
    r.makeBadge = [&] {
      asked = true;
      while (!release) QThread::msleep(5);
      return QString("BX");
    };
  };
  prompter.setAcknowledgeBoxes(true);
  prompter.answer(ui::Button::Yes);
  f.ActionAvvia->trigger();
  lmtest::processEventsUntil([&] { return asked.load(); }, 30000);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(f.BtnStop->isVisibleTo(&f));
  EXPECT_FALSE(f.ActionAvvia->isEnabled());
  f.reject();
  EXPECT_TRUE(shown("Attendere fine processo"));
  f.BtnStop->click();
  release = true;
  waitRun(f);
  EXPECT_TRUE(f.listException.contains("Operazione interrotta dall'utente"));
  EXPECT_FALSE(fatto(f, 0));
  EXPECT_EQ(rowsB("select count(*) from ANAGRAFICA where COGNOME = 'BIANCHI'"), QStringList{"0"});
  EXPECT_TRUE(f.BtnError->isVisibleTo(&f));
}

// "Cartelle": cancelled, the whole patient again ("... annullata."); chosen and
// "aggiungendo", only the ticked folder goes and the choice is remembered.
TEST_F(CopiaSposta, ChosenFoldersOfTheOneListedPatient) {
  startTwo();
  sql("insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, TIPO) "
      "values (12, 2, 1, '0', 2, '2024-05-01', 'Seconda')");
  TCopiaSpostaFrm f(*dm);
  f.AddEntry(0, 12, "ROSSI MARIO");
  ASSERT_TRUE(f.ActionCartelle->isEnabled());
  prompter.setAcknowledgeBoxes(true);
  dmtest::whenShown<TSelectCartelleDlg>([](TSelectCartelleDlg& d) { d.CancelBtn->click(); });
  f.ActionCartelle->trigger();
  EXPECT_TRUE(shown("Opzione Copia/Sposta per Cartelle annullata."));
  EXPECT_FALSE(f.kbmMemTableCart->active());

  int listedFolders = 0;
  dmtest::whenShown<TSelectCartelleDlg>([&](TSelectCartelleDlg& d) {
    listedFolders = f.kbmMemTableCart->recordCount();
    f.kbmMemTableCart->locate("Numero_Cartella", 1);
    f.kbmMemTableCart->edit();
    f.kbmMemTableCart->fieldByName("Copia").setValue(false);
    f.kbmMemTableCart->post();
    d.RadioGroup1->button(1)->click();
    d.OKBtn->click();
  });
  f.ActionCartelle->trigger();
  EXPECT_EQ(listedFolders, 2);
  EXPECT_EQ(f.Appendi, 1);
  prompter.answer(ui::Button::Yes);
  f.ActionAvvia->trigger();
  waitRun(f);
  EXPECT_TRUE(f.listException.isEmpty()) << f.listException.join('\n').toStdString();
  EXPECT_EQ(rowsB("select C.NUMERO_CARTELLA, C.TIPO from CARTELLE C join ANAGRAFICA A on A.CODICE_CLIENTE = "
                  "C.CODICE_CLIENTE where A.BADGE = 'B12'"),
            QStringList{"2|Seconda"});
  // the next window starts from the remembered choice
  TCopiaSpostaFrm again(*dm);
  EXPECT_EQ(again.Appendi, 1);
}

// The folder tools want a loaded patient.
TEST_F(CopiaSposta, FolderToolsFollowTheLoadedPatient) {
  startTwo();
  dm->UpdateActionStates();
  EXPECT_FALSE(dm->Action("ActionCartelDuplica")->isEnabled());
  EXPECT_FALSE(dm->Action("ActionCartUnisci")->isEnabled());
  dm->CaricaPaziente(12);
  dm->UpdateActionStates();
  EXPECT_TRUE(dm->Action("ActionCartelDuplica")->isEnabled());
  EXPECT_TRUE(dm->Action("ActionCartUnisci")->isEnabled());
}

// "&Ricerca": the search dialog's "A&pplica" adds the selected row and moves on,
// "Tutti" adds every row found and closes the dialog without a choice.
TEST_F(CopiaSposta, SearchApplicaAndTuttiAddToTheList) {
  startTwo();
  RegisterSearchDialogs();
  TCopiaSpostaFrm f(*dm);
  ASSERT_TRUE(f.ActionSearch->isEnabled());
  dmtest::whenShown<TSearchAnDlg>([](TSearchAnDlg& d) {
    d.Edit1->setText("ROSSI");
    d.SearchClick();
    EXPECT_EQ(d.RowCount(), 2);
    EXPECT_FALSE(d.BtnTutti->isHidden());
    d.Applica->click();  // the first
    d.Applica->click();  // the second, the row having moved on
    d.BtnCancel->click();
  });
  f.ActionSearch->trigger();
  ASSERT_EQ(f.kbmMemTable1->recordCount(), 2);
  QSet<int> codes;
  for (int r = 0; r < 2; ++r) {
    f.ModelList->setCurrentRow(r);
    codes << f.kbmMemTable1->fieldByName("IDPaz").asInteger();
  }
  EXPECT_EQ(codes, QSet<int>({12, 14}));
  dmtest::whenShown<TSearchAnDlg>([](TSearchAnDlg& d) {
    d.Edit1->setText("ROSSI");
    d.SearchClick();
    d.BtnTutti->click();
  });
  f.ActionSearch->trigger();
  EXPECT_EQ(f.kbmMemTable1->recordCount(), 4);
}
