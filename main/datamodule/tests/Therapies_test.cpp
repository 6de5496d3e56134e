// Chart rows and the treatment commands through the data module on an embedded
// patient file: row defaults and prices, the done date, the right to change a
// row, done / in progress / "Metti tutto in fatto" with attached rows, deletion,
// exclusion, the diary line, and the treatment windows driven as a user would.
#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QBrush>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "../../../dbcheck/tests/StockFixtures.h"
#include "DMClt.h"
#include "FetchAll.h"
#include "RecOp.h"
#include "Currency.h"
#include "PropertyGrid.h"
#include "PrezziStruct.h"
#include "ChartDialogs.h"
#include "DMCltMenu.h"
#include "DMDialogs.h"
#include "DMShared.h"
#include "FolderFixture.h"
#include "DMTableSql.h"
#include "DiaryLine.h"
#include "FbDatabase.h"
#include "MemDataSet.h"
#include "QsLocale.h"
#include "RtfBinder.h"
#include "SqlDataSet.h"
#include "TestFrame.h"
#include "TerapieFrm.h"
#include "TherapyForms.h"

namespace {

using dmtest::whenShown;

// Patient 12 ROSSI MARIO, folder 1 (dental, 10 % discount, operator "D1") with:
//  1 EST on 11, to do, 100 / 90, and its attached rows 2 (to do, 20) and 3 (to do, 10)
//  4 OTT on 12, done on 2024-03-01, 50
//  5 IMP on 13, to do but not accepted (STATO 2)
//  6 DEV on 14, to do but excluded (STATO 1)
//  7 COR on 15, in progress, 30
const QString& patientFile() {
  static const QString file = pattest::newFileWith({
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR, CF, CITTA, CAP, PROVINCIA, "
         "INDIRIZZO) values (12, 'ROSSI', 'MARIO', 'B12', 0, 'RSSMRA70A01L219X', 'Torino', '10100', 'TO', 'Via Po 1')",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
         "DOTTORE, SCONTO) values (12, 1, 1, '0', 1, '2024-01-01', 'D1', 10)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DOTTORE, VIEWID) values (12, 1, 1, 0, '11', 'EST', 'Estrazione', "
         "'0', 0, 100, 90, '2024-02-01', 'D1', 1)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DOTTORE) values (12, 1, 2, 1, '11', 'EST', 'Sutura', '0', 0, 20, 20, "
         "'2024-02-01', 'D1')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DOTTORE) values (12, 1, 3, 1, '11', 'EST', 'Controllo', '0', 0, 10, "
         "10, '2024-02-01', 'D1')",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DATAFATTO, DOTTORE, VIEWID) values (12, 1, 4, 0, '12', 'OTT', "
         "'Otturazione', '1', 0, 50, 45, '2024-02-01', '2024-03-01', 'D1', 2)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DOTTORE, VIEWID) values (12, 1, 5, 0, '13', 'IMP', 'Impianto', '0', "
         "2, 900, 810, '2024-02-01', 'D1', 3)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DOTTORE, VIEWID) values (12, 1, 6, 0, '14', 'DEV', "
         "'Devitalizzazione', '0', 1, 200, 180, '2024-02-01', 'D1', 4)",
         "insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DENTE, TERAPIA, DESCRIZIONE, "
         "FATTO, STATO, PREZZO, PREZZOSC, DATA, DOTTORE, VIEWID) values (12, 1, 7, 0, '15', 'COR', 'Corona', '2', 0, "
         "30, 27, '2024-02-01', 'D1', 5)",
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values (13, 'BIANCHI', 'ANNA', "
         "'B13', 0)",
         "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER, DATA_APERTURA, "
         "DOTTORE) values (13, 1, 1, '0', 1, '2024-01-01', 'D1')"}, {{"COD_CLIN_GEN", 100}});
  return file;
}

class DMTherapies : public dmtest::FolderTest {
protected:
  QString fixtureFile() override { return patientFile(); }
  void SetUp() override {
    FolderTest::SetUp();
    cfg("update IMP_CLINICA set LOCK_FULL = 0, OP_PRINC = 'PP'");
    RegisterChartDialogs();
  }
  // The data module started with the patient loaded in his dental folder and a chart window open.
  void load(TDocumentWindowKind window = TDocumentWindowKind::ClinicalChart, int patient = 12) {
    start();
    frame->AddDocumentWindow(window, 1);
    dm->CaricaPaziente(patient);
    ASSERT_TRUE(dm->IBClin->active());
    ASSERT_FALSE(dm->ReadOnly());
    prompter.clear();
  }
  // Rows of the file as another connection sees them; dates without their time of day.
  QStringList rows(const QString& sql) {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), sql).replaceInStrings("T00:00:00", "");
  }
  QString row(int autoid, const QString& columns) {
    const QStringList r = rows(QString("select %1 from CLINICA where AUTOID = %2").arg(columns).arg(autoid));
    return r.isEmpty() ? QString("(nessuna)") : r.first();
  }
  void at(int autoid) { ASSERT_TRUE(dm->IBClin->locate("AUTOID", autoid)) << autoid; }
  void login(const QString& sigla, std::initializer_list<TOpState> rights) {
    TRecOp& rec = dm->RecOpState();
    rec.FOPAv = true;
    rec.Sigla = sigla;
    for (TOpState r : rights) rec.State.include(r);
  }
  static QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }
};

TEST_F(DMTherapies, ANewRowTakesTheFolderDefaultsAndItsDiscountedPrice) {
  load();
  // Operator-less practice: the folder's operator, no INSERITA_DA; the discount of the folder.
  struct Case {
    const char* convenzione;
    const char* folderOp;
    const char* dottore;
    const char* prezzoSc;
  } cases[] = {{"0", "D1", "D1", "90"}, {"1", "D1", "D1", "100"}, {"0", "", "PP", "90"}};
  for (const Case& c : cases) {
    dm->IBCart->edit();
    dm->IBCart->fieldByName("DOTTORE").setAsString(c.folderOp);
    dm->IBCart->post();
    dm->ps.SetPrezziCartella(*dm->IBCart);
    dm->ps.Preventivo = Currency();
    const int lastView = dm->ps.lastViewId;
    dm->IBClin->append();
    dm->IBClin->fieldByName("TERAPIA").setAsString("ABL");
    dm->IBClin->fieldByName("DENTE").setAsString("GL");
    dm->IBClin->fieldByName("PREZZO").setAsString("100");
    dm->IBClin->fieldByName("CONVENZIONE").setAsString(c.convenzione);
    dm->IBClin->post();
    const int id = dm->IBClin->fieldByName("AUTOID").asInteger();
    EXPECT_GT(id, 100);
    EXPECT_EQ(row(id, "DOTTORE, INSERITA_DA, FATTO, STATO, PROGRESSIVO, cast(PREZZOSC as integer), DATA"),
              QString("%1||0|0|0|%2|%3").arg(c.dottore, c.prezzoSc, today()));
    EXPECT_EQ(dm->ps.lastViewId, lastView + 1);
    EXPECT_EQ(dm->IBClin->fieldByName("VIEWID").asInteger(), lastView + 1);
    EXPECT_EQ(dm->ps.Preventivo, Currency::fromInt(100));
  }
  // With log-in: the operator who entered it, and with OP_NEWTER his own code.
  cfg("update IMP_CLINICA set OP_NEWTER = 1");
  dmshared::IBIMP_CLIN(*dm)->close();
  dmshared::IBIMP_CLIN(*dm)->open();
  login("AA", {});
  dm->IBClin->append();
  dm->IBClin->fieldByName("TERAPIA").setAsString("ABL");
  dm->IBClin->post();
  EXPECT_EQ(row(dm->IBClin->fieldByName("AUTOID").asInteger(), "DOTTORE, INSERITA_DA"), "AA|AA");
}

TEST_F(DMTherapies, ThePostKeepsTheDoneDateInStepWithTheDoneState) {
  load();
  struct Case {
    int autoid;
    const char* fatto;
    const char* setup;  // statement run before the edit
    const char* expected;  // FATTO|STATO|DATAFATTO after the post
  } cases[] = {
      {1, "1", nullptr, "1|0|today"},                                                      // done today
      {4, "0", nullptr, "0|0|"},                                                           // undone: date cleared
      {4, "0", "update CLINICA set STATO = 4 where AUTOID = 4", "0|4|2024-03-01"},          // kept under STATO 4
      {4, "0", "update CLINICA set PAG_OP = '2024-03-02', STATO = 0 where AUTOID = 4", "0|4|2024-03-01"},  // paid
  };
  for (const Case& c : cases) {
    if (c.setup) {
      auto d = pattest::open(file);
      pattest::exec(d.get(), "update CLINICA set FATTO = '1', DATAFATTO = '2024-03-01' where AUTOID = 4");
      pattest::exec(d.get(), c.setup);
      d->defaultTransaction()->commit();
      dm->IBClin->refresh();
    }
    at(c.autoid);
    dm->IBClin->edit();
    dm->IBClin->fieldByName("FATTO").setAsString(c.fatto);
    dm->IBClin->post();
    EXPECT_EQ(row(c.autoid, "FATTO, STATO, DATAFATTO"), QString(c.expected).replace("today", today())) << c.autoid;
    EXPECT_TRUE(dm->EditingTer_IsFatto.isEmpty());
  }
  // A done date ahead is only a notice.
  at(1);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("DATAFATTO").setValue(QDate::currentDate().addDays(3));
  dm->IBClin->post();
  EXPECT_TRUE(shown("Attenzione. La Data Fatto della prestazione EST è avanti nel tempo.")) << promptTexts();
}

TEST_F(DMTherapies, AnotherOperatorsDoneRowCannotBeChangedNorDeletedWithoutTheRight) {
  load();
  login("AA", {TOpState::noModPrest});
  at(4);  // done, by D1
  dm->IBClin->edit();
  dm->IBClin->fieldByName("DESCRIZIONE").setAsString("Cambiata");
  EXPECT_THROW(dm->IBClin->post(), ds::Abort);
  EXPECT_FALSE(dm->IBClin->isEditing());
  EXPECT_EQ(row(4, "DESCRIZIONE"), "Otturazione");
  EXPECT_TRUE(shown(LoadLocalizedString(45031)));
  // Every command stops before anything changes.
  dm->ActionEscludiExecute(1);
  dm->ActionFattoTerExecute(0);
  EXPECT_EQ(row(4, "FATTO, STATO"), "1|0");
  // noModPrest refuses deletions too, noCanc first.
  at(1);
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionDelTer")->trigger();
  EXPECT_TRUE(shown("Modifiche e cancellazioni non consentite")) << promptTexts();
  dm->RecOpState().State.include(TOpState::noCanc);
  prompter.answer(ui::Button::Yes);
  dm->Action("ActionTerDel")->trigger();
  EXPECT_TRUE(shown("Cancellazioni non consentite"));
  EXPECT_EQ(rows("select count(*) from CLINICA").first(), "7");
}

// With automatic stock unloading on, a row set done hands its materials to the
// stock library beside the program (libLMMagazDyn.so): the patient's full name,
// the treatment, the row's operator and the phase.
TEST_F(DMTherapies, ADoneRowUnloadsItsMaterialsThroughTheStockLibrary) {
  cfg("update IMP_CLINICA set MAGAZ_AUTO = 1");
  const QString mag = tmp.file("magazzino.fdb");
  ASSERT_TRUE(QFile::copy(stocktest::database(dbcheck::StockCurrentVersion), mag));
  QFile::setPermissions(mag, QFile::ReadOwner | QFile::WriteOwner);
  {
    stocktest::Conn c(mag);
    c.exec("insert into PRODOTTI (ID_PROD, CODICE, NOME) values (1, 'EST01', 'Kit estrazione')");
    c.exec("insert into TERAPIA (TERAPIA, FASE, TIPO_SCAR, ID_PROD, PROD_Q) values ('EST', 0, '0', 1, 2)");
  }
  ini("Database Mag", "File", mag);
  load();
  at(1);
  dm->ActionFattoTerExecute(0);
  EXPECT_EQ(row(1, "FATTO"), "1");
  {
    stocktest::Conn c(mag);
    EXPECT_EQ(c.scalar("select PAZIENTE || '|' || TERAPIA || '|' || ID_OP || '|' || cast(QUANTITA as integer) from SCARICO")
                  .toString(),
              "ROSSI MARIO|EST|D1|2");
  }
  // No stock file configured where the library cannot make the default one (a database
  // server named): the message; the row stays done.
  ini("Database Mag", "File", "");
  ini("Database", "host", "127.0.0.1");
  at(1);
  dm->ActionFattoTerExecute(0);  // back to to-do
  at(1);
  dm->ActionFattoTerExecute(0);
  EXPECT_EQ(row(1, "FATTO"), "1");
  EXPECT_TRUE(shown("Nessun database configurato per il magazzino")) << promptTexts();
}

TEST_F(DMTherapies, TheRightJudgesTheRowBeingPostedNotAnEarlierEdit) {
  load();
  // Row 7 done by AA, row 4 done by D1.
  at(7);
  dm->IBClin->setTag(-1);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("FATTO").setAsString("1");
  dm->IBClin->fieldByName("DOTTORE").setAsString("AA");
  dm->IBClin->post();
  dm->IBClin->setTag(0);
  login("AA", {TOpState::noModPrest});
  at(4);
  dm->IBClin->edit();  // D1's row: refused at the post
  dm->IBClin->fieldByName("DESCRIZIONE").setAsString("Cambiata");
  EXPECT_THROW(dm->IBClin->post(), ds::Abort);
  prompter.clear();
  // An internal edit of AA's own row afterwards is judged on that row.
  at(7);
  dm->IBClin->setTag(-1);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("DESCRIZIONE").setAsString("Corona provvisoria");
  EXPECT_NO_THROW(dm->IBClin->post());
  dm->IBClin->setTag(0);
  EXPECT_FALSE(shown(LoadLocalizedString(45031))) << promptTexts();
  EXPECT_EQ(row(7, "DESCRIZIONE"), "Corona provvisoria");
  // And D1's row stays refused under an internal edit too, whatever edit came before.
  at(4);
  dm->IBClin->setTag(-1);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("DESCRIZIONE").setAsString("Cambiata");
  EXPECT_THROW(dm->IBClin->post(), ds::Abort);
  dm->IBClin->setTag(0);
  EXPECT_EQ(row(4, "DESCRIZIONE"), "Otturazione");
}

TEST_F(DMTherapies, DoneFollowsOnAttachedRowsAndTheFolderTotals) {
  load();
  auto cureFatte = [&] {
    return rows("select coalesce(cast(CUREFATTE as integer), 0) from CARTELLE where CODICE_CLIENTE = 12").first().toInt();
  };
  const int before = cureFatte();
  at(1);
  dm->ActionFattoTerExecute(0);
  // The main row done today; its attached rows follow it (the database copies the state).
  EXPECT_EQ(rows("select AUTOID, FATTO from CLINICA where AUTOID in (1, 2, 3) order by AUTOID"),
            (QStringList{"1|1", "2|1", "3|1"}));
  EXPECT_EQ(row(1, "DATAFATTO"), today());
  EXPECT_EQ(cureFatte(), before + 100);
  // "In Lavorazione" on a done row takes its prices out of the done totals.
  at(4);
  dm->ActionFattoTerExecute(2);
  EXPECT_EQ(row(4, "FATTO, DATAFATTO"), "2|");
  EXPECT_EQ(cureFatte(), before + 50);
  // On a to-do row it changes no total.
  at(1);
  dm->ActionFattoTerExecute(0);  // back to to-do: -100
  EXPECT_EQ(cureFatte(), before - 50);
  at(1);
  dm->ActionFattoTerExecute(2);
  EXPECT_EQ(row(1, "FATTO"), "2");
  EXPECT_EQ(cureFatte(), before - 50);
  // A not-accepted row stops the command with its message; nothing changes.
  at(5);
  EXPECT_THROW(dm->ActionFattoTerExecute(0), lm::Error);
  EXPECT_EQ(row(5, "FATTO"), "0");
  EXPECT_FALSE(dm->IsFattoToggling);
}

TEST_F(DMTherapies, AnAttachedRowStartedPutsItsMainRowInProgressAndPropagationStillWorks) {
  load();
  at(2);
  dm->ActionFattoTerExecute(0);
  // The main row is in progress; its other attached row did not follow.
  EXPECT_EQ(rows("select AUTOID, FATTO from CLINICA where AUTOID in (1, 2, 3) order by AUTOID"),
            (QStringList{"1|2", "2|1", "3|0"}));
  // The switch was cleared before the commit: the data module's transaction sees none.
  db::Query q(dm->IBClin->database(), dm->IBClin->transaction());
  dm->IBClin->transaction()->startIfNeeded();
  q.setSQL("select rdb$get_context('USER_TRANSACTION', 'LM_NO_FATTO_ALLEGATI') from rdb$database");
  EXPECT_TRUE(q.scalar().isNull());
  // The trigger still copies a main row's state to its attached rows without a done date.
  dm->IBClin->refresh();
  at(1);
  dm->IBClin->setTag(-1);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("FATTO").setAsString("0");
  dm->IBClin->post();
  dm->IBClin->setTag(0);
  EXPECT_EQ(row(2, "FATTO"), "1");  // it has its done date
  dm->IBClin->setTag(-1);
  dm->IBClin->edit();
  dm->IBClin->fieldByName("FATTO").setAsString("1");
  dm->IBClin->post();
  dm->IBClin->setTag(0);
  EXPECT_EQ(row(3, "FATTO"), "1");
}

TEST_F(DMTherapies, ADoneRowGoesToTheLoggedOperatorAsTheSettingsSay) {
  cfg("update IMP_CLINICA set CAMBIO_OP_FATTE = 1, CONF_CAMBIO_OP = 1");
  load();
  login("AA", {});
  // Asked, and No keeps the row's operator.
  at(7);
  prompter.answer(ui::Button::No);
  dm->ActionFattoTerExecute(0);
  EXPECT_TRUE(shown(LoadLocalizedString(45004).arg("COR", "D1", "AA"))) << promptTexts();
  EXPECT_EQ(row(7, "FATTO, DOTTORE"), "1|D1");
  // An attached row is named by its description; Yes gives it to the logged operator.
  at(2);
  prompter.answer(ui::Button::Yes);
  dm->ActionFattoTerExecute(0);
  EXPECT_TRUE(shown("Assegnare l'allegato Sutura all'operatore AA")) << promptTexts();
  EXPECT_EQ(row(2, "FATTO, DOTTORE"), "1|AA");
  EXPECT_EQ(row(1, "FATTO"), "2");  // its main row is in progress
}

TEST_F(DMTherapies, SeveralRowsToggledKeepTheirStateWhenALaterOneIsRefused) {
  load();
  TClinList list;
  list.SelectedIds = {1, 5};
  dm->RegisterClinicalList(&list);
  prompter.answer(ui::Button::Yes);  // "Vuoi variare Fatto/Da Fare delle prestazioni selezionate?"
  EXPECT_THROW(dm->ActionFattoTerExecute(0), lm::Error);
  EXPECT_EQ(row(1, "FATTO"), "1");
  EXPECT_EQ(row(5, "FATTO"), "0");
  EXPECT_EQ(list.UpdateLevel(), 0);
  EXPECT_FALSE(dm->IsFattoToggling);
  dm->RegisterClinicalList(nullptr);
  // An operator who may not undo a done row: nothing happens to it, a to-do row still becomes done.
  login("AA", {TOpState::NoTogliFatto});
  at(4);
  dm->ActionFattoTerExecute(0);
  EXPECT_EQ(row(4, "FATTO"), "1");
  at(7);
  dm->ActionFattoTerExecute(0);
  EXPECT_EQ(row(7, "FATTO"), "1");
}

TEST_F(DMTherapies, EverythingDoneSkipsAttachedExcludedNotAcceptedAndDoneRows) {
  load();
  dm->Action("ActionTerFatteAll")->trigger();
  EXPECT_EQ(rows("select AUTOID, FATTO, STATO from CLINICA order by AUTOID"),
            (QStringList{"1|1|0", "2|1|0", "3|1|0", "4|1|0", "5|0|2", "6|0|1", "7|1|0"}));
  EXPECT_EQ(row(4, "DATAFATTO"), "2024-03-01");
}

TEST_F(DMTherapies, MissingPatientDataStopsTheDoneCommand) {
  cfg("update IMP_CONTAB set BLOCCACLINNOCF = 1");
  load();
  dm->IBAn->edit();
  dm->IBAn->fieldByName("CAP").setAsString("");
  dm->IBAn->fieldByName("INDIRIZZO").setAsString("");
  dm->IBAn->post();
  at(1);
  try {
    dm->ActionFattoTerExecute(0);
    FAIL() << "nessun errore";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Dati anagrafici incampleti. Manca il campo CAP. Impossibile eseguire l'operazione");
  }
  EXPECT_EQ(row(1, "FATTO"), "0");
}

TEST_F(DMTherapies, DeletingAMainRowTakesItsAttachedRowsAndALinkedRowAsksTwice) {
  load();
  // One main row: its attached rows go with it.
  at(1);
  prompter.answer(ui::Button::Yes);
  dm->ActionDelTerExecute();
  EXPECT_EQ(rows("select AUTOID from CLINICA where AUTOID in (1, 2, 3)"), QStringList{});
  EXPECT_EQ(dm->IBClin->tag(), 0);
  // A row covered by a payment: the second question answered No keeps it.
  {
    auto d = pattest::open(file);
    pattest::exec(d.get(), "update CLINICA set IDPAG = 55 where AUTOID = 4");
    d->defaultTransaction()->commit();
  }
  dm->IBClin->refresh();
  at(4);
  prompter.answer(ui::Button::Yes).answer(ui::Button::No);
  dm->ActionDelTerExecute();
  EXPECT_EQ(row(4, "AUTOID"), "4");
  EXPECT_TRUE(shown(LoadLocalizedString(45003)));
  // Several rows selected: one question, whatever their links.
  TClinList list;
  list.SelectedIds = {4, 6};
  dm->RegisterClinicalList(&list);
  prompter.clear();
  prompter.answer(ui::Button::Yes);
  dm->ActionDelTerExecute();
  EXPECT_EQ(prompter.asked().size(), 1);
  EXPECT_EQ(rows("select AUTOID from CLINICA order by AUTOID"), (QStringList{"5", "7"}));
  EXPECT_EQ(list.UpdateLevel(), 0);
  dm->RegisterClinicalList(nullptr);
}

TEST_F(DMTherapies, ExcludingADoneRowIsRefusedExceptWhenHidden) {
  load();
  struct Case {
    int autoid, tag;
    const char* expected;  // STATO of the row and of its attached rows
  } cases[] = {{1, 1, "1|1|1"}, {1, 1, "0|0|0"}, {4, 1, "0"}, {4, 4, "4"}, {6, 3, "0"}};
  for (const Case& c : cases) {
    at(c.autoid);
    dm->ActionEscludiExecute(c.tag);
    EXPECT_EQ(rows(QString("select STATO from CLINICA where AUTOID = %1 or PROGRESSIVO = %1 order by AUTOID")
                       .arg(c.autoid))
                  .join('|'),
              c.expected)
        << c.autoid << "/" << c.tag;
    EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), c.autoid);
  }
  EXPECT_TRUE(shown("Impossibile escludere la prestazione OTT perchè messa in fatto o in lavorazione"));
}

// The diary's dated lines: date and tab, date and the operator (the practice's main
// operator without log-in), a typical note; nothing on a read-only folder.
TEST_F(DMTherapies, TheDiaryCommandsWriteTheirDatedLines) {
  load();
  QTextEdit editor;
  dm->EditorClin = &editor;
  const QString today = QDate::currentDate().toString("dd/MM/yyyy");
  QString typical = "Controllo a sei mesi";
  DMDialogs().MemoTipiciClin = [&](int tipo, int, const QString&, QString& text) {
    EXPECT_EQ(tipo, 2);
    text = typical;
    return !typical.isEmpty();
  };
  struct Case {
    const char* command;
    bool login;
    QString expected;
  } cases[] = {{"ActionClinInsertData", false, today + "\t"},
               {"ActionInsDataOp", false, today + " PP\t"},
               {"ActionInsDataOp", true, today + " AA\t"},
               {"ActionClinLineaDiario", false, today + "\tControllo a sei mesi"},
               {"ActionClinLineaDiario", true, today + "\tAA Controllo a sei mesi"}};
  for (const Case& c : cases) {
    dm->RecOpState().FOPAv = false;
    if (c.login) login("AA", {TOpState::noLimitNote});
    editor.clear();
    dm->Action(c.command)->setEnabled(true);
    dm->Action(c.command)->trigger();
    EXPECT_EQ(editor.toPlainText(), c.expected) << c.command << c.login;
  }
  EXPECT_FALSE(shown("servizio non ancora disponibile")) << promptTexts();
  // No note picked: nothing; a read-only folder: nothing.
  editor.clear();
  typical.clear();
  dm->Action("ActionClinLineaDiario")->trigger();
  dm->SetReadOnly(true);
  dm->Action("ActionClinInsertData")->trigger();
  EXPECT_EQ(editor.toPlainText(), "");
  dm->SetReadOnly(false);
  DMDialogs().MemoTipiciClin = {};
  dm->EditorClin = nullptr;
  // No chart open: the user is told, nothing is written.
  dm->Action("ActionClinInsertData")->trigger();
  EXPECT_TRUE(shown("Aprire la cartella clinica")) << promptTexts();
}

TEST_F(DMTherapies, TheDiaryLineFollowsTheSettings) {
  load();
  QTextEdit editor;
  dm->EditorClin = &editor;
  struct Case {
    const char* mode;
    const char* op;
    int autoid;
    const char* line;  // without the date; empty: nothing written
  } cases[] = {{"1", "0", 1, "EST su 11"},
               {"2", "0", 4, "Otturazione su 12"},
               {"3", "1", 7, "Corona su 15\t(D1)"},
               {"0", "0", 1, ""}};
  for (const Case& c : cases) {
    cfg(QString("update IMP_CLINICA set RIP_FATTE_DIARIO = %1, RIP_OP_DIARIO = '%2'").arg(c.mode, c.op));
    dm->IBIMP_CLIN->close();
    dm->IBIMP_CLIN->open();
    editor.clear();
    at(c.autoid);
    dm->AggiornaNoteCliniche(*dm->IBClin, 1);
    const QString expected = *c.line ? QDate::currentDate().toString("dd/MM/yyyy") + "\t" + c.line : QString();
    EXPECT_EQ(editor.toPlainText(), expected) << c.mode;
  }
  // Whole mouth: no zone.
  dm->IBClin->append();
  dm->IBClin->fieldByName("TERAPIA").setAsString("IGI");
  dm->IBClin->fieldByName("DENTE").setAsString("GL");
  dm->IBClin->post();
  cfg("update IMP_CLINICA set RIP_FATTE_DIARIO = 1, RIP_OP_DIARIO = '0'");
  dmshared::IBIMP_CLIN(*dm)->close();
  dmshared::IBIMP_CLIN(*dm)->open();
  editor.setPlainText("riga");
  dm->AggiornaNoteCliniche(*dm->IBClin, 1);
  EXPECT_EQ(editor.toPlainText(), "riga\n" + QDate::currentDate().toString("dd/MM/yyyy") + "\tIGI");
  dm->EditorClin = nullptr;
}

TEST_F(DMTherapies, ADiaryLineIsPostedToTheEditorsRow) {
  load();
  QTextEdit editor;
  editor.setReadOnly(true);
  ds::SqlDataSet notes(dm->IBClin->database(), dm->IBClin->transaction());
  notes.setSelectSQL("select * from CARTELLE where CODICE_CLIENTE = 12 and NUMERO_CARTELLA = 1");
  MakeTableWritable(notes, "CARTELLE");
  notes.open();
  richtext::RtfBinder::bind(&editor, &notes, "NOTE_CLINICHE");
  AppendDiaryLine(&editor, "Prima visita", false);
  AppendDiaryLine(&editor, "Seconda", false);
  EXPECT_TRUE(editor.isReadOnly());
  EXPECT_FALSE(notes.isEditing());
  EXPECT_EQ(editor.toPlainText(), "Prima visita\nSeconda");
  const QStringList stored = rows("select NOTE_CLINICHE from CARTELLE where CODICE_CLIENTE = 12");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_TRUE(stored.first().contains("Seconda")) << stored.first().toStdString();
}

TEST_F(DMTherapies, TheNewTreatmentFormAddsACodeOnEveryToothOfTheZone) {
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('SIG', 0, 1, 'Sigillatura', 40)");
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('SIG', 1, 2, 'Lucidatura', 5)");
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('ZZZ', 0, 3, 'Altro', 1)");
  load();
  prompter.answer(ui::Button::Yes);  // "Vuoi inserire 2 prestazioni di SIG?"
  whenShown<TTerapieFrm>([](TTerapieFrm& f) {
    EXPECT_EQ(f.EditZona->text(), "11 12");
    ASSERT_TRUE(f.SelectCode(2));  // a further row brings its code
    f.BtnAggiungi->click();
    f.close();
  });
  dm->ActionNewTerExecute("11 12");
  EXPECT_EQ(rows("select DENTE, TERAPIA, DESCRIZIONE, cast(PREZZO as integer), cast(PREZZOSC as integer), "
                 "iif(PROGRESSIVO = 0, 'P', 'A') from CLINICA where AUTOID > 100 order by AUTOID"),
            (QStringList{"11|SIG|Sigillatura|40|36|P", "11|SIG|Lucidatura|5|5|A", "12|SIG|Sigillatura|40|36|P",
                         "12|SIG|Lucidatura|5|5|A"}));
  EXPECT_EQ(rows("select count(*) from CLINICA a join CLINICA m on a.PROGRESSIVO = m.AUTOID where a.AUTOID > 100 "
                 "and a.DENTE = m.DENTE"),
            QStringList{"2"});
}

TEST_F(DMTherapies, ATreatmentJustAddedCanBeChangedAtOnceAndAPaymentJustStoredToo) {
  cfg("insert into CODICI (TERAPIA, PROGRESSIVO, ID_COD, DESCRIZIONE, PREZZO) values ('SIG', 0, 1, 'Sigillatura', 40)");
  load(TDocumentWindowKind::ClinicalChart, 13);  // an empty folder
  const char* rowCommands[] = {"ActionModTerapie", "ActionFattoTer", "ActionDelTer", "ActionInCorsoTer"};
  for (const char* a : rowCommands) EXPECT_FALSE(dm->Action(a)->isEnabled()) << a;
  whenShown<TTerapieFrm>([](TTerapieFrm& f) {
    ASSERT_TRUE(f.SelectCode(1));
    f.BtnAggiungi->click();
    f.close();
  });
  dm->ActionNewTerExecute("11");
  ASSERT_EQ(rows("select DENTE, TERAPIA from CLINICA where CODICE_CLIENTE = 13"), QStringList{"11|SIG"});
  QApplication::processEvents();  // the commands follow on idle, as the user meets them
  for (const char* a : rowCommands) EXPECT_TRUE(dm->Action(a)->isEnabled()) << a;

  // The money commands follow their rows the same way.
  dm->OpenFolderDetails();
  QApplication::processEvents();
  EXPECT_FALSE(dm->Action("ActionPagMod")->isEnabled());
  EXPECT_FALSE(dm->Action("ActionPagDel")->isEnabled());
  dm->IBContabPag->append();
  dm->IBContabPag->fieldByName("IMPORTO").setAsString("40");
  dm->IBContabPag->fieldByName("TIPO").setAsInteger(0);
  dm->IBContabPag->post();
  QApplication::processEvents();
  EXPECT_TRUE(dm->Action("ActionPagMod")->isEnabled());
  EXPECT_TRUE(dm->Action("ActionPagDel")->isEnabled());
}

TEST_F(DMTherapies, TheTreatmentEditorLocksRowsByRightsAndRecomputesOnChange) {
  load();
  login("AA", {TOpState::opClinNoDate});
  at(2);  // an attached row
  whenShown<TModTerapieDlg>([](TModTerapieDlg& d) {
    for (const char* r : {"cxDBVerticalGrid1Dente", "cxDBVerticalGrid1TERAPIA", "cxDBVerticalGrid1Data",
                          "cxDBVerticalGrid1DATAFATTO"})
      EXPECT_TRUE(d.Grid->rowReadOnly(r)) << r;
    // an attached row: zone and code are its main row's, not shown
    EXPECT_FALSE(d.Grid->rowVisible("cxDBVerticalGrid1Dente"));
    EXPECT_FALSE(d.Grid->rowVisible("cxDBVerticalGrid1TERAPIA"));
    auto* descr = qobject_cast<QLineEdit*>(d.Row("cxDBVerticalGrid1Descrizione"));
    ASSERT_TRUE(descr);
    EXPECT_FALSE(descr->isReadOnly());
    descr->setText("Sutura nuova");
    emit descr->textEdited(descr->text());
    // the pathology look-up button of a row without a diagnosis says so
    auto* info = d.findChild<QAbstractButton*>("cxDBVerticalGrid1DiagnosiButton");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isEnabled());
    info->click();
    d.BtnOk->click();
  });
  dm->Action("ActionModTerapie")->trigger();
  EXPECT_TRUE(shown("La prestazione non ha una diagnosi."));
  EXPECT_EQ(row(2, "DESCRIZIONE"), "Sutura nuova");
  // "Agg. Allegato": a new attached row of the current main row, cancelled: nothing stored.
  at(4);
  bool attachedShown = false;
  whenShown<TModTerapieDlg>([&](TModTerapieDlg& d) {
    attachedShown = !d.Grid->rowVisible("cxDBVerticalGrid1Dente");
    d.reject();
  });
  dm->ActionAddAllegatoExecute();
  EXPECT_TRUE(attachedShown);
  EXPECT_EQ(rows("select count(*) from CLINICA where PROGRESSIVO = 4"), QStringList{"0"});
  EXPECT_FALSE(dm->IBClin->isEditing());
}

// The quote total moves by a changed price only once the row is stored; the row's
// discounted price follows the folder's discount.
TEST_F(DMTherapies, ThePriceOfAnEditedRowMovesTheQuoteOnlyWhenStored) {
  load();
  login("AA", {TOpState::noModPrest});  // a row turned done under D1's name is refused at post
  at(1);
  Currency before, refused, stored;
  bool stayed = false;
  whenShown<TModTerapieDlg>([&](TModTerapieDlg& d) {
    before = dm->ps.Preventivo;
    dm->IBClin->edit();
    dm->IBClin->fieldByName("PREZZO").setAsCurrency(Currency::fromString("150"));
    dm->IBClin->fieldByName("FATTO").setAsString("1");
    d.BtnOk->click();
    stayed = d.isVisible();
    refused = dm->ps.Preventivo;
    d.reject();
  });
  dm->ActionModTerapieExecute();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(shown(LoadLocalizedString(45031)));
  EXPECT_EQ(refused, before);
  EXPECT_EQ(row(1, "cast(PREZZO as integer), FATTO"), "100|0");

  dm->RecOpState().State.exclude(TOpState::noModPrest);
  whenShown<TModTerapieDlg>([&](TModTerapieDlg& d) {
    before = dm->ps.Preventivo;
    auto* price = d.Row("cxDBVerticalGrid1Prezzo");
    ASSERT_TRUE(price);
    EXPECT_FALSE(d.Grid->rowReadOnly("cxDBVerticalGrid1Prezzo"));
    dm->IBClin->edit();
    dm->IBClin->fieldByName("PREZZO").setAsCurrency(Currency::fromString("150"));
    d.BtnOk->click();
    stored = dm->ps.Preventivo;
  });
  dm->Action("ActionModTerapie")->trigger();
  EXPECT_EQ(stored - before, Currency::fromString("50"));
  EXPECT_EQ(row(1, "cast(PREZZO as integer), cast(PREZZOSC as integer)"), "150|135");
}

// Which rows the editor lets change: field flags of an operator locked to his own
// rows (exempt rows untouched), the folder's manual discount, a read-only folder.
TEST_F(DMTherapies, TheEditorRowsFollowFieldFlagsDiscountModeAndFolderState) {
  const QString grid = "cxDBVerticalGrid1";
  // position 6 = operator: with "1" first every other row is locked
  load();
  login("AA", {TOpState::opClinBlocca});
  dm->RecOpState().clinCampi = "100001";
  at(1);  // to do, D1's
  whenShown<TModTerapieDlg>([&](TModTerapieDlg& d) {
    for (const char* r : {"Data", "Descrizione", "Note", "Tipo", "Stato", "Colore"})
      EXPECT_TRUE(d.Grid->rowReadOnly(grid + r)) << r;
    EXPECT_FALSE(d.Grid->rowReadOnly(grid + "Dottore"));
    EXPECT_FALSE(d.Grid->rowReadOnly(grid + "Prezzo"));  // exempt
    EXPECT_TRUE(d.Grid->rowReadOnly(grid + "PrezzoSc"));
    EXPECT_TRUE(d.BtnOk->isEnabled());
    d.reject();
  });
  dm->Action("ActionModTerapie")->trigger();

  // manual discount per treatment: the discounted price is typed
  dm->RecOpState().State.exclude(TOpState::opClinBlocca);
  dm->IBCart->edit();
  dm->IBCart->fieldByName("MOD_SCONTO").setAsString("2");
  dm->IBCart->post();
  whenShown<TModTerapieDlg>([&](TModTerapieDlg& d) {
    EXPECT_FALSE(d.Grid->rowReadOnly(grid + "PrezzoSc"));
    EXPECT_EQ(d.Grid->caption(grid + "PrezzoSc"), "Prezzo Sc.");
    EXPECT_TRUE(d.Grid->rowVisible(grid + "Dente"));
    d.reject();
  });
  dm->Action("ActionModTerapie")->trigger();
  EXPECT_FALSE(dm->IBClin->isEditing());
}

TEST_F(DMTherapies, TheAttachedRowsDialogListsAndTogglesThem) {
  load();
  login("AA", {TOpState::NoTogliFatto});
  at(1);
  whenShown<TTerAllegateDlg>([](TTerAllegateDlg& d) {
    EXPECT_FALSE(d.Button2->isEnabled());
    EXPECT_TRUE(d.ButtonF->isEnabled());
    EXPECT_EQ(dmtest::fetchAll(d.Grid)->rowCount(), 2);
    d.ButtonF->click();
    d.accept();
  });
  dm->Action("ActionElencoAllegati")->trigger();
  EXPECT_FALSE(dm->IBClinAll->active());
  EXPECT_EQ(row(2, "FATTO, DATAFATTO"), "1|" + today());
  EXPECT_EQ(dm->IBClin->fieldByName("AUTOID").asInteger(), 1);  // back on the main row

  // "&Aggiungi" through the chart rows (the editor shows the new row), "&Elimina" there too.
  dm->RecOpState().State.exclude(TOpState::NoTogliFatto);
  int listed = 0;
  whenShown<TTerAllegateDlg>([&](TTerAllegateDlg& d) {
    whenShown<TModTerapieDlg>([](TModTerapieDlg& e) {
      dmshared::IBClin(*DMClt)->fieldByName("DESCRIZIONE").setAsString("Terza visita");
      e.BtnOk->click();
    });
    d.aggiungi();
    listed = dmtest::fetchAll(d.Grid)->rowCount();
    prompter.answer(ui::Button::Yes);
    d.elimina();  // the new row, current as the last one
    d.accept();
  });
  dm->Action("ActionElencoAllegati")->trigger();
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(rows("select count(*) from CLINICA where PROGRESSIVO = 1"), QStringList{"2"});
  EXPECT_EQ(rows("select count(*) from CLINICA where DESCRIZIONE = 'Terza visita'"), QStringList{"0"});
}

// The colour column: a row's own colour, else its operator's as the chart colours by
// operator (its type's when by type), else white; the columns' layout kept on close.
TEST_F(DMTherapies, TheAttachedRowsShowTheirColourAndKeepTheirColumns) {
  cfg("insert into OPERATORI (SIGLA, DESCRIZIONE, COLORE, OP_NO_CLINICO) values ('D1', 'Primo', 65280, 0)");  // green
  cfg("insert into TIPOLOGIE (SIGLA, DESCRIZIONE, COLORE) values ('CH', 'Chirurgia', 16711680)");            // blue
  sql("update CLINICA set COLORE = 255 where AUTOID = 3");                                                   // red
  sql("update CLINICA set TIPO = 'CH' where AUTOID = 2");
  load();
  at(1);
  bool move = true;  // the first opening moves the first column
  auto colours = [&] {
    QStringList out;
    whenShown<TTerAllegateDlg>([&](TTerAllegateDlg& d) {
      QAbstractItemModel* m = dmtest::fetchAll(d.Grid);
      int col = -1;
      for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == "Colore") col = c;
      for (int r = 0; r < m->rowCount(); ++r) {
        out << m->index(r, col).data(Qt::BackgroundRole).value<QBrush>().color().name();
        EXPECT_TRUE(m->index(r, col).data().toString().isEmpty());  // no number shown
      }
      if (move) d.Grid->horizontalHeader()->moveSection(0, 3);
      move = false;
      d.accept();
    });
    dm->Action("ActionElencoAllegati")->trigger();
    return out;
  };
  EXPECT_EQ(colours(), (QStringList{"#00ff00", "#ff0000"}));  // row 2: its operator's; row 3: its own
  cfg("update IMP_CLINICA set COLORE_TER = 1");
  dmshared::IBIMP_CLIN(*dm)->close();
  dmshared::IBIMP_CLIN(*dm)->open();
  EXPECT_EQ(colours(), (QStringList{"#0000ff", "#ff0000"}));  // by type
  sql("update CLINICA set TIPO = null where AUTOID = 2");
  EXPECT_EQ(colours(), (QStringList{"#ffffff", "#ff0000"}));  // no type: white
  // the column moved in the first opening came back in the later ones
  whenShown<TTerAllegateDlg>([&](TTerAllegateDlg& d) {
    EXPECT_EQ(d.Grid->horizontalHeader()->visualIndex(0), 3);
    d.accept();
  });
  dm->Action("ActionElencoAllegati")->trigger();
}

TEST_F(DMTherapies, ThePriceListComesFromTheFolderThePatientOrTheModule) {
  cfg("update LISTINODEF set PREZZIARIO = 'CODICI' where MODULO = 1");
  load();
  auto chosen = [&] {
    dm->AssegnaPrezziario();
    return dm->MemCurPrezz->fieldByName("Nome").asString();
  };
  EXPECT_EQ(chosen(), "CODICI");
  dm->IBAn->edit();
  dm->IBAn->fieldByName("PREZZIARIO").setAsString("COD_PAZ");
  dm->IBAn->post();
  EXPECT_EQ(chosen(), "COD_PAZ");
  dm->IBCart->edit();
  dm->IBCart->fieldByName("PREZZIARIO").setAsString("COD_CART");
  dm->IBCart->post();
  EXPECT_EQ(chosen(), "COD_CART");
}

}  // namespace
