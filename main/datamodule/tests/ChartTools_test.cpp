// The chart tools of a folder: a treatment replaced across the quote (amounts,
// the rows written, the rows put back when an addition fails), the combined view
// of every folder, clinical cases stored, imported and deleted.
#include <QAction>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "FetchAll.h"
#include "Commands.h"
#include "FbDatabase.h"
#include "FolderFixture.h"
#include "LmError.h"
#include "SqlDataSet.h"
#include "chartrows/ChartTools.h"
#include "ChartDialogs.h"
#include "ChartToolDialogs.h"
#include "ElencoCartelleDlg.h"
#include "GridView.h"
#include "RecOp.h"
#include "TestFrame.h"
#include "TestSupport.h"
#include "UserRegistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QMouseEvent>
#include <QPushButton>
#include "DataSetModel.h"
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

using chartrows::TQuoteRow;

// Shorthand for whole amounts, so that the sums below read like plain numbers.
Currency eur(int v) { return Currency::fromInt(v); }

// Patient 12, folder 1: code A on 11 (with a series row), 12, 13, a done A on 21,
// B on 31, an excluded C on 41 (not in the quote). Folder 2: D on 18.
QString toolsFile() {
  // Row 2 is a series row: its PROGRESSIVO 1 is the AUTOID of its head, while heads have 0. FATTO
  // '1' marks the done row 5 and STATO 1 the excluded row 7. COD_CLIN_GEN is given 100, above the
  // keys 1 to 8 written here; chart() and the import test take an AUTOID over 100 as the sign of a
  // new row.
  static const QString file = pattest::newFileWith(
      {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, SESSO, DATA_DI_NASCITA) "
       "values (12, 'ROSSI', 'MARIO', 'B12', 0, 'M', '1980-01-01')",
       "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, DOTTORE, "
       "CLIN_SCAD, PREZZIARIO) values (12, 1, 1, '0', 1, '2024-01-01', 'AB', '0', 'CODICI')",
       "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, DOTTORE, "
       "CLIN_SCAD) values (12, 2, 1, '0', 2, '2023-01-01', 'AB', '0')",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 1, 0, '11', 'A', '0', 0, 100, 100, 1)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 2, 1, '11', 'A', '0', 0, 20, 20, 2)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 3, 0, '12', 'A', '0', 0, 100, 100, 3)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 4, 0, '13', 'A', '0', 0, 100, 100, 4)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 5, 0, '21', 'A', '1', 0, 100, 100, 5)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 6, 0, '31', 'B', '0', 0, 50, 50, 6)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 1, 7, 0, '41', 'C', '0', 1, 30, 30, 7)",
       "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, FATTO, STATO, PREZZO, "
       "PREZZOSC, VIEWID) values (12, 2, 8, 0, '18', 'D', '0', 0, 70, 70, 8)"},
      {{"COD_CLIN_GEN", 100}});
  return file;
}

// The quote rows of the file above, as read in its order.
QList<TQuoteRow> quoteRows() {
  // Must stay in step with the rows of toolsFile(): code, tooth, done, PROGRESSIVO, price. The
  // excluded C and the row of folder 2 are left out.
  return {{"A", "11", false, 0, eur(100)}, {"A", "11", false, 1, eur(20)}, {"A", "12", false, 0, eur(100)},
          {"A", "13", false, 0, eur(100)}, {"A", "21", true, 0, eur(100)},  {"B", "31", false, 0, eur(50)}};
}

// The arithmetic of the plan without a database. The plan keeps two totals: the quote as it was,
// which stays fixed, and the quote with the replacements, which changes with each accepted step.
TEST(ChartToolsPlan, QuoteAmountsBeforeAndAfterReplacements) {
  auto plan = chartrows::LoadReplacePlan(quoteRows());
  EXPECT_EQ(plan.prevFatte, eur(100));
  // 100 + 20 + 100 + 100 + 100 + 50 = 470, the done row included.
  EXPECT_EQ(plan.preventivo(), eur(470));
  EXPECT_EQ(plan.prevMod(), eur(470));
  EXPECT_EQ(plan.combo, (QStringList{"A", "B"}));
  ASSERT_EQ(plan.codes.size(), 2);
  EXPECT_EQ(plan.codes[0].num, 3);  // heads only; the series row adds its price
  // 320 is the three heads at 100 plus the series row at 20; the done A on 21 is not in it.
  EXPECT_EQ(plan.codes[0].prezzo, eur(320));
  // Teeth 11, 12, 13 and 31: the heads still to do.
  EXPECT_EQ(plan.zones.size(), 4);
  EXPECT_FALSE(plan.anyChange());

  // The steps run in order on one plan. After A becomes N at 80, the total is 100 done + 3 x 80 +
  // 50 = 390. Choosing A again then fails, because the combo now offers N in its place. Replacing
  // N by M at 10 gives 100 + 30 + 50 = 180, computed on the same three teeth.
  struct Step {
    const char* chosen;
    const char* code;
    int price;
    const char* list;
    bool found;
    int prevMod;  // done rows stay in both totals
    const char* combo;
  } steps[] = {
      {"", "X", 1, "CODICI", false, 470, "A B"},         // nothing chosen
      {"A", "N", 80, "CODICI", true, 100 + 240 + 50, "N B"},  // three teeth: 3 x 80 for 320
      {"A", "Z", 5, "CODICI", false, 390, "N B"},        // A is no longer a replacement
      {"N", "M", 10, "COD_B", true, 100 + 30 + 50, "M B"},   // the same code replaced again
      {"B", "B", 50, "CODICI", true, 180, "M B"},        // B by itself at its price
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.chosen) + ">" + s.code);
    // The result tells whether the chosen code was found among those on offer; on false the plan
    // stays as it was, which the two totals confirm.
    EXPECT_EQ(chartrows::ReplaceCode(plan, s.chosen, s.code, eur(s.price), s.list), s.found);
    EXPECT_EQ(plan.prevMod(), eur(s.prevMod));
    // The old total must not move, so that the dialog can show both figures side by side.
    EXPECT_EQ(plan.preventivo(), eur(470));
    EXPECT_EQ(plan.combo.join(' '), QString::fromLatin1(s.combo));
  }
  // The entry is still the first one, the former A, but holds the last replacement and its list;
  // the step through N leaves no trace.
  EXPECT_EQ(plan.codes[0].terapiaMod, "M");
  EXPECT_EQ(plan.codes[0].listino, "COD_B");
  // B replaced by itself from a list counts as a change: it is written afresh.
  EXPECT_TRUE(plan.codes[1].changes());
}

// Tests on a loaded folder, where the plan is read from the database and applied to it. The price
// lists live in the configuration database and are filled in SetUp.
class DMChartTools : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return toolsFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    // Code N heads a series with a linked row; list COD_B holds M.
    cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZOTOT) values ('N', 0, 1, 'Nuova', 60, 80)");
    // N costs 60 for the head and 20 for the linked row; the head's PREZZOTOT of 80 is the price
    // of the whole series, the figure the plans below use.
    cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZOTOT) values ('N', 1, 2, 'Parte', 20, 0)");
    // A second price list is a table of its own with the same columns as those filled in CODICI,
    // addressed by its name.
    cfg("create table COD_B (TERAPIA varchar(10) not null, PROGRESSIVO smallint, ID_COD integer, DESCRIZIONE "
        "varchar(60), PREZZO numeric(15,4), PREZZOTOT numeric(15,4))");
    cfg("insert into COD_B (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO, PREZZOTOT) values ('M', 0, 1, 'Emme', 10, 10)");
  }
  // The price list is set after the folder is loaded, so the tests can check that applying a plan
  // leaves this list selected.
  void load() {
    start();
    FolderTest::load(1, 1);
    dm->SetPrezzario("CODICI");
  }
  // Reads the quote afresh from the chart's own database connection. Call it again after rows have
  // been replaced, since an older plan describes rows that are gone.
  chartrows::TReplacePlan planOfFolder() {
    return chartrows::LoadReplacePlan(
        chartrows::ReadQuoteRows(*dm->IBClin->database(), 12, dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger()));
  }
  // "AUTOID TERAPIA DENTE PROGRESSIVO FATTO PREZZO" of folder 1; new rows as "new".
  QStringList chart() {
    // The keys of new rows depend on the generator, so they are turned into words: an AUTOID over
    // 100 becomes 'new', a PROGRESSIVO over 100 'of-new'. The order by tooth and key puts a head
    // before its linked row.
    return rows("select iif(AUTOID > 100, 'new', AUTOID) || ' ' || TERAPIA || ' ' || DENTE || ' ' || "
                "iif(PROGRESSIVO = 0, 'head', iif(PROGRESSIVO > 100, 'of-new', PROGRESSIVO)) || ' ' || FATTO || ' ' || "
                "cast(PREZZO as integer) from CLINICA where NUMERO_CARTELLA = 1 order by DENTE, AUTOID");
  }
};

TEST_F(DMChartTools, TheQuoteIsReadOnceWithDoneRowsApart) {
  load();
  auto plan = planOfFolder();
  EXPECT_EQ(plan.prevFatte, eur(100));
  // 100 + 20 + 100 + 100 + 50 = 370. The 30 of the excluded C is in neither sum, and the done A is
  // counted apart.
  EXPECT_EQ(plan.prevDaFare, eur(370));
  EXPECT_EQ(plan.combo, (QStringList{"A", "B"}));
}

TEST_F(DMChartTools, ApplyingReplacesTheRowsNotDoneOnTheSameTeeth) {
  load();
  auto plan = planOfFolder();
  ASSERT_TRUE(chartrows::ReplaceCode(plan, "A", "N", eur(80), "CODICI"));
  // A replacement missing from its list is skipped.
  ASSERT_TRUE(chartrows::ReplaceCode(plan, "B", "ZZ", eur(1), "CODICI"));
  // The result counts the codes replaced, not the rows: A by N counts, B by ZZ does not.
  // ReplaceCode accepted ZZ because the plan does not look into the list; that happens when the
  // plan is applied.
  EXPECT_EQ(chartrows::ApplyReplacePlan(*dm, plan), 1);
  // Three teeth with two rows each. The price is split over the rows as in the list, 60 and 20,
  // and not written as 80 on the head. The done A, the skipped B and the excluded C keep their
  // keys and prices.
  EXPECT_EQ(chart(), (QStringList{"new N 11 head 0 60", "new N 11 of-new 0 20", "new N 12 head 0 60",
                                  "new N 12 of-new 0 20", "new N 13 head 0 60", "new N 13 of-new 0 20",
                                  "5 A 21 head 1 100", "6 B 31 head 0 50", "7 C 41 head 0 30"}));
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 2"), QStringList{"1"});
  // Six new rows plus the three kept ones: the open dataset was refreshed and needs no reload by
  // the caller.
  EXPECT_EQ(dm->IBClin->recordCount(), 9);  // the chart rows follow
  EXPECT_EQ(dm->Prezzario(), "CODICI");

  // Another price list: the same code replaced afresh from COD_B.
  plan = planOfFolder();
  ASSERT_TRUE(chartrows::ReplaceCode(plan, "N", "M", eur(10), "COD_B"));
  EXPECT_EQ(chartrows::ApplyReplacePlan(*dm, plan), 1);
  // Filtered to rows to do and in the quote, so M stands once per tooth: both rows of each N
  // series are gone, not just the heads.
  EXPECT_EQ(rows("select TERAPIA || ' ' || DENTE from CLINICA where NUMERO_CARTELLA = 1 and FATTO = '0' and STATO = 0 "
                 "order by DENTE"),
            (QStringList{"M 11", "M 12", "M 13", "B 31"}));
  // Applying had to switch to COD_B to find M, and switches back at the end.
  EXPECT_EQ(dm->Prezzario(), "CODICI");  // the folder's list again
}

TEST_F(DMChartTools, AReadOnlyFolderIsNotWritten) {
  load();
  auto plan = planOfFolder();
  chartrows::ReplaceCode(plan, "A", "N", eur(80), "CODICI");
  const QStringList before = chart();
  // Set after the plan was made, so the refusal comes from applying and not from reading.
  dm->SetReadOnly(true);
  EXPECT_EQ(chartrows::ApplyReplacePlan(*dm, plan), 0);
  EXPECT_EQ(chart(), before);
}

// Replacing deletes the old rows and then adds the new ones, so a failed addition could lose a
// treatment. The failure is placed on the second code, to show that the first one stays replaced
// while the second one is put back.
TEST_F(DMChartTools, AFailedAdditionPutsTheDeletedRowsBack) {
  sql("create exception E_NO 'riga rifiutata'");
  // Refuses N on tooth 31 alone. The additions for A on 11, 12 and 13 pass, the one for B fails
  // after its row was deleted.
  sql("create trigger T_NO for CLINICA before insert as begin if (new.TERAPIA = 'N' and new.DENTE = '31') then "
      "exception E_NO; end");
  load();
  auto plan = planOfFolder();
  chartrows::ReplaceCode(plan, "A", "N", eur(80), "CODICI");  // the quote's order: A before B, so A stays replaced
  chartrows::ReplaceCode(plan, "B", "N", eur(80), "CODICI");
  try {
    chartrows::ApplyReplacePlan(*dm, plan);
    // FAIL() records the failure and returns from the test; it does not throw, so the catch below
    // cannot swallow it.
    FAIL() << "no failure";
  } catch (const lm::Error& e) {
    // The message must tell the user that the rows were put back, not just that something failed.
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains("ripristinate")) << e.what();
  }
  // B's row is back as it was (key, price); nothing of N on 31; A's rows to do are N now, the done one stays.
  EXPECT_EQ(rows("select AUTOID || ' ' || TERAPIA || ' ' || DENTE || ' ' || cast(PREZZO as integer) from CLINICA "
                 "where NUMERO_CARTELLA = 1 and DENTE = '31'"),
            QStringList{"6 B 31 50"});
  // The first code was complete before the failure and is not rolled back with the second.
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 1 and TERAPIA = 'A' and FATTO = '0'"),
            QStringList{"0"});
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 1 and TERAPIA = 'A' and FATTO = '1'"),
            QStringList{"1"});
  // Tooth 31 is missing from the list, so no half-added series remains there.
  EXPECT_EQ(rows("select distinct DENTE from CLINICA where NUMERO_CARTELLA = 1 and TERAPIA = 'N' order by DENTE"),
            (QStringList{"11", "12", "13"}));
}

TEST_F(DMChartTools, TheCombinedViewShowsEveryFolderAndGivesTheSameRowsBack) {
  start();
  // The same action is followed through three states: disabled without a patient, checked while
  // the combined view is on, unchecked after it.
  QAction* a = dm->Action(cmd::ActionMostraUnione);
  dm->UpdateActionStates();
  EXPECT_FALSE(a->isEnabled());  // no patient
  FolderTest::load(1, 1);
  // An accounting row in folder 2 while folder 1 is loaded: it can appear in the dataset only in
  // the combined view.
  sql("insert into CONTAB (AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, TIPO, IMPORTO, DATA) values (900, 12, 2, 2, 10, '2024-02-01')");
  // Walks the dataset from the start and leaves it at the end, so a test that needs a current row
  // has to look it up again.
  auto keys = [this](ds::DataSet* d) {
    QStringList out;
    for (d->first(); !d->eof(); d->next()) out << d->fieldByName("AUTOID").asString();
    return out;
  };
  const QStringList chartBefore = keys(dm->IBClin), dueBefore = keys(dm->IBContabScad);
  dm->UpdateActionStates();
  ASSERT_TRUE(a->isEnabled());
  a->trigger();
  EXPECT_TRUE(dm->IsUnione);
  EXPECT_TRUE(a->isChecked());
  // One row more: D on 18, the only row of folder 2.
  EXPECT_EQ(keys(dm->IBClin).size(), chartBefore.size() + 1);
  EXPECT_TRUE(keys(dm->IBContabScad).contains("900"));
  a->trigger();
  EXPECT_FALSE(dm->IsUnione);
  // Compares keys and order, so the toggle must bring back the same rows in the same sequence.
  EXPECT_EQ(keys(dm->IBClin), chartBefore);
  EXPECT_EQ(keys(dm->IBContabScad), dueBefore);
}

// The life of a stored case: saved from the chart, imported into an emptied folder and deleted
// again. The point to watch is the link between a series row and its head, which has to be
// rewritten at both copies because the keys change.
TEST_F(DMChartTools, ACaseIsStoredImportedTwiceAndDeleted) {
  load();
  // Opens a new connection for each query, so it sees what was committed to the configuration
  // database and not what the module still holds.
  auto config = [this](const QString& q) { return cfgtest::Conn(configPath()).rows(q); };
  // A name of blanks counts as empty: the result is 0 and no case is written.
  EXPECT_EQ(chartrows::StoreCase(*dm, "  "), 0);
  EXPECT_EQ(config("select count(*) from CASICLINICI"), QStringList{"0"});
  const int id = chartrows::StoreCase(*dm, "Caso A");
  ASSERT_GT(id, 0);
  EXPECT_EQ(config("select DESCRIZIONE || ' ' || PREZZIARIO from CASICLINICI"), QStringList{"Caso A CODICI"});
  // Every row, done ones too; the series row points at its head's case row.
  EXPECT_EQ(config("select d.TERAPIA || ' ' || d.DENTE || ' ' || iif(d.PROGRESSIVO = 0, 'head', "
                   "iif(exists(select 1 from DETCLINICA h where h.ID_DETCASO = d.PROGRESSIVO and h.DENTE = d.DENTE), "
                   "'of-head', 'lost')) from DETCLINICA d order by d.ID_DETCASO"),
            (QStringList{"A 11 head", "A 11 of-head", "A 12 head", "A 13 head", "A 21 head", "B 31 head", "C 41 head"}));

  // The folder emptied: a case without rows, then the first case imported twice.
  sql("delete from CLINICA where NUMERO_CARTELLA = 1");
  // The rows were deleted by a query outside the dataset, which has to be reopened to see the
  // empty folder.
  dm->IBClin->close();
  dm->IBClin->open();
  // A folder without rows still gives a case with a valid id, so 0 is kept for the refused name.
  const int empty = chartrows::StoreCase(*dm, "Vuoto");
  ASSERT_GT(empty, id);
  EXPECT_EQ(config(QString("select count(*) from DETCLINICA where ID_CASO = %1").arg(empty)), QStringList{"0"});
  EXPECT_EQ(chartrows::ImportCase(*dm, id), 7);
  // The second import must add seven rows again with keys of their own, and not replace or collide
  // with the first.
  EXPECT_EQ(chartrows::ImportCase(*dm, id), 7);
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 1"), QStringList{"14"});
  // Series kept: each dependent row points at a head imported with it, on its tooth.
  EXPECT_EQ(rows("select count(*) from CLINICA c where NUMERO_CARTELLA = 1 and PROGRESSIVO <> 0 and exists(select 1 "
                 "from CLINICA h where h.AUTOID = c.PROGRESSIVO and h.PROGRESSIVO = 0 and h.DENTE = c.DENTE and "
                 "h.AUTOID > 100)"),
            QStringList{"2"});
  // The case was stored with a done row, yet an import starts with all treatments to do.
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 1 and FATTO = '1'"), QStringList{"0"});

  // The rows go with their case. The other case stays, and as it has no rows the detail table ends
  // up empty.
  chartrows::DeleteCase(*dm->IBDatabaseConfig, id);
  EXPECT_EQ(config("select DESCRIZIONE from CASICLINICI"), QStringList{"Vuoto"});
  EXPECT_EQ(config("select count(*) from DETCLINICA"), QStringList{"0"});
}


// --- the windows

TEST_F(DMChartTools, TheReplaceDialogRecomputesTheQuoteAndAppliesOnOk) {
  load();
  RegisterChartToolDialogs();
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    dmtest::whenShown<TClinSostituisciPrestDlg>([ok](TClinSostituisciPrestDlg& d) {
      EXPECT_FALSE(d.AdvToolButton1->isEnabled());
      EXPECT_FALSE(d.AdvToolButton3->isEnabled());
      // click() on a disabled button does nothing, so the total is still 470 in the next check.
      d.AdvToolButton3->click();  // no code chosen: nothing
      EXPECT_TRUE(d.LabelPrevMod->text().endsWith("470,00")) << d.LabelPrevMod->text().toStdString();
      d.CBPrest->setCurrentIndex(d.CBPrest->findText("A"));
      EXPECT_TRUE(d.AdvToolButton3->isEnabled());
      // The tree on N's linked row: the head's total counts.
      d.Edit1->setText("N");
      d.Trova("N");
      QAbstractItemModel* m = d.cxDBTreeList1->model();
      const QModelIndex head = d.cxDBTreeList1->currentIndex();
      ASSERT_TRUE(head.isValid());
      // Moves from the head to the linked row, whose own price is 20. The result must still use
      // the series total: 100 + 3 x 80 + 50 = 390, where 20 would have given 210.
      if (m->rowCount(head) > 0) d.cxDBTreeList1->setCurrentIndex(m->index(0, 0, head));
      d.AdvToolButton3->click();
      EXPECT_TRUE(d.LabelPrevMod->text().endsWith("390,00")) << d.LabelPrevMod->text().toStdString();
      EXPECT_TRUE(d.LabelPreventivo->text().endsWith("470,00"));
      // The combo now offers N in place of A and keeps it selected, as the plan does.
      EXPECT_EQ(d.CBPrest->currentText(), "N");
      EXPECT_EQ(d.kbmMemTableList->item(0, 3)->text(), "N");
      EXPECT_TRUE(d.AdvToolButton1->isEnabled());
      (ok ? d.AdvToolButton1 : d.AdvToolButton2)->click();
    });
    dm->Action(cmd::ActionClinSostPrest)->trigger();
    // Three teeth with a head and a linked row each make six rows after OK, and none after Cancel.
    EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 1 and TERAPIA = 'N'"),
              QStringList{ok ? "6" : "0"});
  }
}

TEST_F(DMChartTools, TheTableShowsTheChartRowsAndKeepsItsLayout) {
  load();
  // A layout left by an earlier run would change the columns, so the key is removed first and the
  // designed layout is what opens.
  settings::UserRegistry().DeleteKey("\\software\\quor software\\lumetra\\DBView");
  {
    // The inner block ends the dialog object before the next one is made; the second one then has
    // to find the layout this one left.
    TClinTabellareDlg d(*dm, true);
    ui::TGridView* g = d.cxGrid1ClinTabel;
    QHeaderView* h = g->header();
    // Goes by visual position, so the list shows the columns as the user sees them, hidden ones
    // left out.
    auto shown = [&] {
      QStringList out;
      for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v))) out << g->fieldOfColumn(h->logicalIndex(v));
      return out;
    };
    // The doctor's column is expected when the dataset has that lookup field, so the list depends
    // on the fields at hand.
    EXPECT_EQ(shown(), (QStringList{"DENTE", "TERAPIA", "DESCRIZIONE", "NOTE", "DATA", "FATTO", "DATAFATTO"}) +
                           (dm->IBClin->findField("LKDottore") ? QStringList{"LKDottore"} : QStringList{}));
    EXPECT_EQ(g->model()->headerData(g->columnOfField("PREZZOSC"), Qt::Horizontal).toString(), "Prezzo Appl.");
    EXPECT_EQ(g->table()->model()->rowCount(), 7);  // the folder's seven rows
    EXPECT_FALSE(d.fattoReadOnly());  // no log-in: FATTO stays editable
    EXPECT_NE(g->table()->editTriggers(), QAbstractItemView::NoEditTriggers);  // a click reaches the check box
    // FATTO clicked: posted at once.
    const QModelIndex fatto = g->table()->model()->index(0, g->columnOfField("FATTO"));
    QStyleOptionViewItem opt;
    opt.widget = g->table();
    // Sets the check state through the model, the way a click on the box does. The query on the
    // next line then needs the row posted already, without a separate save.
    ASSERT_TRUE(g->table()->model()->setData(fatto, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(rows("select FATTO from CLINICA where AUTOID = 1"), QStringList{"1"});
    // Read-only money columns.
    const QModelIndex price = g->table()->model()->index(0, g->columnOfField("PREZZO"));
    // Without an editor from the delegate the money cell cannot be opened for typing.
    EXPECT_EQ(g->table()->itemDelegateForColumn(price.column())->createEditor(g->table(), opt, price), nullptr);
    // Three changes of different kinds, a hidden column, a moved one and a grouping, so the next
    // dialog shows that each of them was kept.
    h->setSectionHidden(g->columnOfField("NOTE"), true);
    h->moveSection(h->visualIndex(g->columnOfField("TERAPIA")), 0);
    d.Raggruppa("TERAPIA");
  }
  {
    // The second argument is false this time, which makes the FATTO column read-only.
    TClinTabellareDlg d(*dm, false);
    QHeaderView* h = d.cxGrid1ClinTabel->header();
    EXPECT_TRUE(h->isSectionHidden(d.cxGrid1ClinTabel->columnOfField("NOTE")));
    EXPECT_EQ(h->logicalIndex(0), d.cxGrid1ClinTabel->columnOfField("TERAPIA"));
    EXPECT_EQ(d.cxGrid1ClinTabel->groupFields(), QStringList{"TERAPIA"});
    EXPECT_TRUE(d.cxGrid1ClinTabel->groupingAllowed());  // the group-by box
    EXPECT_TRUE(d.fattoReadOnly());  // not editable
    // real groups, every one expanded: a group row first, the last code's rows last
    d.Espandi();
    // Read after the grouping is expanded: group rows and data rows are counted together in this
    // model.
    QAbstractItemModel* m = d.cxGrid1ClinTabel->table()->model();
    EXPECT_EQ(d.cxGrid1ClinTabel->groupModel()->rowKind(0), ui::TGridGroupModel::RowKind::Group);
    int groups = 0;
    for (int r = 0; r < m->rowCount(); ++r)
      groups += d.cxGrid1ClinTabel->groupModel()->rowKind(r) == ui::TGridGroupModel::RowKind::Group;
    EXPECT_GT(groups, 1);
    // With all groups open, the rows are the seven of the folder plus one for each group; a closed
    // group would make the sum smaller.
    EXPECT_EQ(m->rowCount(), 7 + groups);  // the folder's seven rows under their groups
    EXPECT_EQ(m->data(m->index(m->rowCount() - 1, d.cxGrid1ClinTabel->columnOfField("TERAPIA"))).toString(), "C");
    // Removes the grouping again, so the groups seen further down cannot come from this layout.
    d.Raggruppa("");
  }
  // A damaged layout leaves the designed one.
  settings::UserRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\DBView", true));
  // Bytes that are no layout must be ignored as a whole: below, the NOTE column hidden earlier is
  // visible again.
  reg.WriteBinaryData(TClinTabellareDlg::LayoutName, QByteArray("rotto"));
  // the column an older version kept apart groups once, then the layout holds it
  reg.WriteString("ClinTabellareDlg.Gruppo", "DENTE");
  // Closed before the dialog opens and reopened afterwards, so the value is looked up afresh.
  reg.CloseKey();
  {
    TClinTabellareDlg d(*dm, true);
    EXPECT_FALSE(d.cxGrid1ClinTabel->header()->isSectionHidden(d.cxGrid1ClinTabel->columnOfField("NOTE")));
    // The separate value is taken over although the layout itself is damaged.
    EXPECT_EQ(d.cxGrid1ClinTabel->groupFields(), QStringList{"DENTE"});
  }
  ASSERT_TRUE(reg.OpenKey("\\software\\quor software\\lumetra\\DBView", false));
  // The value is removed once taken over. The last dialog still groups by DENTE, so by then the
  // grouping comes from the saved layout.
  EXPECT_FALSE(reg.ValueExists("ClinTabellareDlg.Gruppo"));
  TClinTabellareDlg d(*dm, true);
  EXPECT_EQ(d.cxGrid1ClinTabel->groupFields(), QStringList{"DENTE"});
}

// Checks each format by a trace in its bytes, without a spreadsheet program or a browser.
TEST_F(DMChartTools, TheTableIsExportedInThreeFormats) {
  load();
  lmtest::TempDir dir;
  TClinTabellareDlg d(*dm, true);
  // Gives an empty array when the file cannot be opened, so a missing export fails the content
  // checks instead of stopping the test.
  auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  ASSERT_TRUE(d.Esporta(1, dir.file("t.xlsx"))) << promptTexts();
  const QByteArray xlsx = read(dir.file("t.xlsx"));
  // An xlsx file is a ZIP archive and starts with PK. Entry names are stored uncompressed in it,
  // so the sheet's name can be found in the raw bytes.
  EXPECT_TRUE(xlsx.startsWith("PK"));
  EXPECT_TRUE(xlsx.contains("xl/worksheets/sheet1.xml"));
  ASSERT_TRUE(d.Esporta(2, dir.file("t.html")));
  EXPECT_TRUE(read(dir.file("t.html")).contains("<td>A</td>"));
  ASSERT_TRUE(d.Esporta(3, dir.file("t.txt")));
  // Tooth and code side by side with a semicolon between them, in the column order of the table.
  EXPECT_TRUE(read(dir.file("t.txt")).contains("31;B"));
  // A cancelled file dialog writes nothing; an unwritable file is said and left absent.
  prompter.cancel();
  // Without a path the file name is asked for, and the prompt prepared above is cancelled.
  EXPECT_FALSE(d.Esporta(2));
  // Emptied so that a text found at the end comes from the failed write that follows.
  prompter.clear();
  // The folder manca does not exist, so the file cannot be created.
  EXPECT_FALSE(d.Esporta(3, dir.file("manca/t.txt")));
  EXPECT_FALSE(QFile::exists(dir.file("manca/t.txt")));
  EXPECT_FALSE(prompter.texts().isEmpty());
}

TEST_F(DMChartTools, CasesFromTheCommandsAndTheImportWindow) {
  load();
  RegisterChartToolDialogs();
  prompter.answerText("");  // an empty name: nothing
  dm->Action(cmd::ActionCasoAdd)->trigger();
  prompter.answerText("Primo");
  dm->Action(cmd::ActionCasoAdd)->trigger();
  prompter.answerText("Secondo");
  dm->Action(cmd::ActionCasoAdd)->trigger();
  // Three runs of the command but two cases: the empty name left nothing behind.
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select DESCRIZIONE from CASICLINICI order by ID_CASO"),
            (QStringList{"Primo", "Secondo"}));
  EXPECT_TRUE(prompter.texts().join("|").contains("il caso tipico Secondo è stato aggiunto"));
  // "Elimina" on the first case (confirmed), then the other imported.
  dmtest::whenShown<TCasoImportaFrm>([this](TCasoImportaFrm& f) {
    EXPECT_EQ(dmtest::fetchAll(f.cxGrid1DBTableView1)->rowCount(), 2);
    EXPECT_EQ(dmtest::fetchAll(f.cxGrid2DBTableView1)->rowCount(), 7);
    // The answer is put in place before the delete asks its question.
    prompter.answer(ui::Button::Yes);
    f.ButtonDelClick();
    ASSERT_EQ(f.cxGrid1DBTableView1->model()->rowCount(), 1);
    // The deleted case was the current row, so the remaining one is selected before the import
    // button is clicked.
    f.cxGrid1DBTableView1->setCurrentIndex(f.cxGrid1DBTableView1->model()->index(0, 0));
    f.BtnImporta->click();
  });
  dm->Action(cmd::ActionCasoImporta)->trigger();
  EXPECT_EQ(cfgtest::Conn(configPath()).rows("select DESCRIZIONE from CASICLINICI"), QStringList{"Secondo"});
  // The folder's own seven rows plus seven from the imported case; importing adds and does not
  // replace.
  EXPECT_EQ(rows("select count(*) from CLINICA where NUMERO_CARTELLA = 1"), QStringList{"14"});
}

TEST_F(DMChartTools, TheFolderListShowsEveryFolderAndClearsTheEditingFlag) {
  load();
  RegisterChartDialogs();
  // The checks inside the handler would be skipped without notice if no dialog opened, so the flag
  // proves that it ran.
  bool shown = false;
  dmtest::whenShown<TElencoCartelleDlg>([&](TElencoCartelleDlg& d) {
    shown = true;
    // Checked while the dialog is still open: the editing flag is already cleared at that point,
    // not just after closing.
    EXPECT_FALSE(dm->Operating());
    EXPECT_EQ(d.cxGrid1DBTableView1->rowCount(), 2);
    EXPECT_EQ(d.cxGrid1DBTableView1->horizontalHeaderItem(2)->text(), "Aperta il");
    d.reject();
  });
  dm->ActionCartelleElencoExecute();
  EXPECT_TRUE(shown);
}

}  // namespace

namespace {

// "Chiudi tutto" with log-in in force: every document window closed, the last one first,
// the modules toolbar hidden and the operator's rights record emptied.
TEST_F(DMChartTools, CloseAllClosesEveryWindowAndClearsTheOperatorsRights) {
  load();
  dmtest::TestFrame frame(*dm);
  frame.show();
  // Log-in is in force, with a code and one flag set, so the checks at the end can tell a cleared
  // record from one that was never filled.
  dm->RecOpState().FOPAv = true;
  dm->RecOpState().Sigla = "AA";
  dm->RecOpState().State.include(TOpState::NoTogliFatto);
  QStringList closed;
  for (const char* name : {"Primo", "Secondo", "Terzo"}) {
    auto* w = new QWidget;
    w->setObjectName(name);
    QMdiSubWindow* sub = frame.area->addSubWindow(w);
    // With this attribute closing a window also deletes it, and its widget with it; the destroyed
    // signal is thus the sign that a window was really closed.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The name is copied into the lambda, because the widget is already being destroyed when the
    // signal comes.
    QObject::connect(w, &QObject::destroyed, [&closed, n = QString::fromLatin1(name)] { closed << n; });
    sub->show();
  }
  frame.modules->show();
  dm->Action(cmd::ActionCartelleCloseAll)->trigger();
  // Deletion is deferred to the event loop, which does not run here, so the pending delete events
  // are delivered by hand before the list is compared.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Opened as Primo, Secondo, Terzo and closed in reverse; the order of the entries is the order
  // of destruction.
  EXPECT_EQ(closed, (QStringList{"Terzo", "Secondo", "Primo"}));
  EXPECT_TRUE(frame.area->subWindowList().isEmpty());
  EXPECT_TRUE(frame.modules->isHidden());
  EXPECT_TRUE(dm->RecOpState().State.isEmpty());
  EXPECT_TRUE(dm->RecOpState().Sigla.isEmpty());
  // Switches log-in off again before the module is taken down.
  dm->RecOpState().FOPAv = false;
}

}  // namespace
