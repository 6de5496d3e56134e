// The questionnaire on real data files: the table brought to the practice's
// structure once per connection, the alerts at patient load, the command.
#include <QAction>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DMClt.h"
#include "patient/AnamnesisStructure.h"
#include "AlertWindow.h"
#include "DataModuleFixture.h"
#include "FbDatabase.h"
#include "patient/PatientAnamnesis.h"
#include "SqlDataSet.h"
#include "TestFrame.h"

namespace {

// Base columns of the table as fields, then the practice's own.
QString structure(const QStringList& extra, const QStringList& breakpoints = {}, const QString& wave = {}) {
  QStringList fields;
  // The base columns are read from a fresh data file, so the list follows the real table. Type 2
  // is given to all of them whatever their real type, which does no harm because base columns are
  // never added.
  auto d = pattest::open(pattest::newFile());
  for (const QString& c : pattest::rows(d.get(), "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where "
                                                 "RDB$RELATION_NAME = 'ANAMNESI' order by RDB$FIELD_POSITION"))
    fields << QString("<field Name=\"%1\" Type=\"2\" Size=\"0\"/>").arg(c);
  fields << extra;
  // numero counts base and extra fields together, and the sync compares it with the table's column
  // count. The three texts go into one arg call, so a percent sign inside one is not taken for a
  // place marker.
  return QString("<field_info><fields numero=\"%1\">%2%3%4</fields></field_info>")
      .arg(fields.size())
      .arg(fields.join(""), breakpoints.join(""), wave.isEmpty() ? QString() : "<wave file=\"" + wave + "\"/>");
}

// Gives each test a configuration database, its own data file with patient 12 and one folder, and
// a list of the sounds played. The practice's structure is written with setStructure, the program
// is started with start, and loading the patient then triggers the sync and the alerts. No
// ANAMNESI row exists unless a test inserts one.
class DMAnamnesis : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  std::unique_ptr<dmtest::TestFrame> frame;
  QString file;
  QStringList sounds;

  void SetUp() override {
    DataModuleTest::SetUp();
    QFile::remove(bin + "/ImpAnamnesi.xml");  // a practice without its questionnaire row
    installConfig(cfgtest::newDatabase());
    file = tmp.file("paz.fdb");
    // The tests alter the table, so each works on its own copy.
    QFile::copy(pattest::newFile(), file);
    // QFile::copy carries the permissions over, and a read-only source would leave a copy that
    // cannot be written.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    {
      // The inner block closes this connection before the program opens the file.
      auto d = pattest::open(file);
      pattest::exec(d.get(), "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, BADGE, CLI_FOR) values "
                             "(12, 'ROSSI', 'MARIO', 'B12', 0)");
      pattest::exec(d.get(), "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA, VIEW_ORDER) "
                             "values (12, 1, 1, '0', 1)");
      d->defaultTransaction()->commit();
    }
    listFiles({file});
    anamnesis::SetAlertSoundPlayer([this](const QString& p) { sounds << p; });
  }
  // The hooks go first because they capture the test or its locals. The frame was built on dm, so
  // it goes before it. AnamnesisState is shared by the whole process and is reset so that no alert
  // query or sound passes to the next test.
  void TearDown() override {
    anamnesis::SetAlertSoundPlayer(nullptr);
    AnamnesiDialog() = nullptr;
    frame.reset();
    dm.reset();
    AnamnesisState() = TAnamnesisState();
    DataModuleTest::TearDown();
  }
  // Replaces the practice's questionnaire row. A null text stores NULL, meaning a row without a
  // structure, which the command treats differently from no row at all. The commit lets the
  // program's own connection see the change.
  void setStructure(const QString& xml) {
    cfgtest::Conn c(configPath());
    c.exec("delete from IMP_MODULE where TIPO1 = 'Anamnesi'");
    db::Query q(&c.db, &c.tr);
    q.setSQL("insert into IMP_MODULE (ID, PROGRESSIVO, TIPO1, STRUCT_2) values (1, 0, 'Anamnesi', :S)");
    q.bind("S", xml.isNull() ? QVariant() : QVariant(xml.toUtf8()));
    q.execute();
    c.tr.commitRetaining();
  }
  void start() {
    dm = std::make_unique<TDMClt>();
    frame = std::make_unique<dmtest::TestFrame>(*dm);
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
    // Without this the alert windows would slide in over time.
    for (auto* m : {dm->dxAlertWindowManager1, dm->dxAlertWindowManagerMsg}) m->SlideTime = 0;
  }
  // Reads the catalogue through a new connection, so it sees committed columns only. Position
  // order puts added columns last.
  QStringList columns() {
    auto d = pattest::open(file);
    return pattest::rows(d.get(), "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where "
                                  "RDB$RELATION_NAME = 'ANAMNESI' order by RDB$FIELD_POSITION");
  }
  void sql(const QString& s) {
    auto d = pattest::open(file);
    pattest::exec(d.get(), s);
    d->defaultTransaction()->commit();
  }
};

// Follows the connection's mark: the sync works on a connection marked 1, leaves it at 2, and
// skips it from then on until something sets 1 again.
TEST_F(DMAnamnesis, SyncAddsThePracticeColumnsOncePerConnectionAndKeepsAnswers) {
  const QStringList own{"<field Name=\"ALLERGIA_LATTICE\" Type=\"2\" Size=\"1\"/>",
                        "<field Name=\"FARMACO\" Type=\"1\" Size=\"31\"/>", "<field Name=\"VISITA\" Type=\"11\" Size=\"0\"/>",
                        "<field Name=\"DIARIO\" Type=\"16\" Size=\"0\"/>"};
  setStructure(structure(own, {"<breakpoint Name=\"ALLERGIA_LATTICE\" Type=\"2\" Component=\"Lattice\"/>"}));
  // The answer exists before the table is altered and is read back below, to prove that the sync
  // keeps it.
  sql("insert into ANAMNESI (CODICE_CLIENTE, FUMATORE) values (12, 1)");
  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  const QStringList cols = columns();
  // 45 base columns and the practice's 4.
  ASSERT_EQ(cols.size(), 49);
  EXPECT_EQ(cols.mid(45), (QStringList{"ALLERGIA_LATTICE", "FARMACO", "VISITA", "DIARIO"}));
  EXPECT_EQ(dm->IBAnmnesi->database()->tag(), 2);
  // Tag 1 means that an alert query is ready; a structure without breakpoints gives -1, as checked
  // further down.
  EXPECT_EQ(AnamnesisState().IBSQLBreakPoint.Tag, 1);
  // The structure names no sound, so the default is used.
  EXPECT_EQ(AnamnesisState().fileWawAnamnesi, "ding.wav");
  // The dataset reads and writes the new columns.
  ASSERT_TRUE(dm->IBAnmnesi->active());
  ASSERT_TRUE(dm->IBAnmnesi->findField("FARMACO"));
  dm->IBAnmnesi->edit();
  dm->IBAnmnesi->fieldByName("FARMACO").setAsString("warfarin");
  dm->IBAnmnesi->fieldByName("ALLERGIA_LATTICE").setAsInteger(1);
  dm->IBAnmnesi->post();
  // Committed so that the separate connection below can read the row; retaining keeps the dataset
  // open.
  dm->IBAnmnesi->transaction()->commitRetaining();
  {
    auto d = pattest::open(file);
    EXPECT_EQ(pattest::rows(d.get(), "select FUMATORE, FARMACO, ALLERGIA_LATTICE from ANAMNESI"), QStringList{"1|warfarin|1"});
  }
  // A second sync on the marked connection does nothing, even with a new field.
  setStructure(structure(QStringList(own) << "<field Name=\"ALTRO\" Type=\"2\" Size=\"1\"/>"));
  // The structure now counts 50 fields against 49 columns, but the mark 2 stops the sync before it
  // matters.
  dm->SyncAnamnesisTable();
  EXPECT_EQ(columns().size(), 49);
  // Marked 1 again (the designer's command): synced again.
  dm->IBAnmnesi->database()->setTag(1);
  dm->SyncAnamnesisTable();
  EXPECT_EQ(columns().last(), "ALTRO");
  // This structure has no breakpoints, so the earlier alert query must not remain in use.
  EXPECT_EQ(AnamnesisState().IBSQLBreakPoint.Tag, -1);
  // A table with at least numero columns is not altered, but the alerts are rebuilt and it is marked.
  setStructure(structure({"<field Name=\"NUOVO\" Type=\"2\" Size=\"1\"/>"},
                         {"<breakpoint Name=\"FUMATORE\" Type=\"2\" Component=\"Fumo\"/>"}, "a.wav"));
  // This structure counts 46 fields and the table has 50 columns, so NUOVO is not added even
  // though it is missing.
  dm->IBAnmnesi->database()->setTag(1);
  dm->SyncAnamnesisTable();
  EXPECT_EQ(columns().size(), 50);
  EXPECT_EQ(AnamnesisState().IBSQLBreakPoint.Tag, 1);
  EXPECT_EQ(AnamnesisState().fileWawAnamnesi, "a.wav");
  EXPECT_EQ(dm->IBAnmnesi->database()->tag(), 2);
}

TEST_F(DMAnamnesis, AlertLinesAndSoundAtPatientLoad) {
  setStructure(structure({"<field Name=\"LATTICE\" Type=\"2\" Size=\"1\"/>", "<field Name=\"FARMACO\" Type=\"1\" Size=\"31\"/>"},
                         {"<breakpoint Name=\"LATTICE\" Type=\"2\" Component=\"Allergia al lattice\"/>",
                          "<breakpoint Name=\"FARMACO\" Type=\"1\" Component=\"Farmaco\"/>",
                          "<breakpoint Name=\"FUMATORE\" Type=\"2\" Component=\"Fumatore\"/>",
                          "<breakpoint Name=\"DATA\" Type=\"11\" Component=\"Data\"/>"},
                         "/suoni/campana.wav"));
  // The columns are added by hand beforehand, so numero and the table agree at 47 and the load has
  // nothing to alter.
  sql("alter table ANAMNESI add LATTICE SMALLINT, add FARMACO VARCHAR(30)");
  sql("insert into ANAMNESI (CODICE_CLIENTE, DATA, LATTICE, FARMACO, FUMATORE, BLOCCA_INTRO) values "
      "(12, '2024-03-05', 1, 'eparina', 0, 1)");
  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  EXPECT_EQ(sounds, QStringList{"/suoni/campana.wav"});
  // Lines follow the order of the breakpoints. FUMATORE is 0 and gives none. DATA is listed as
  // type 2 among the fields, but the breakpoint's own type 11 decides, so it is written as a date.
  EXPECT_TRUE(prompter.texts().contains("Breakpoint Anamnesi ROSSI MARIO\r\n\rAllergia al lattice: Si\r\nFarmaco: "
                                        "eparina\r\nData: 05/03/2024\r\n"))
      << promptTexts();
  // BLOCCA_INTRO is set too, but an alert that has lines takes the place of this message.
  EXPECT_FALSE(shown("Paziente con Anamnesi da controllare"));
}

// The breakpoint exists but FUMATORE is 0, so there is no line and no sound, and BLOCCA_INTRO gets
// its own message.
TEST_F(DMAnamnesis, NoAlertLineLeavesTheCheckFlagToSpeak) {
  setStructure(structure({}, {"<breakpoint Name=\"FUMATORE\" Type=\"2\" Component=\"Fumatore\"/>"}));
  sql("insert into ANAMNESI (CODICE_CLIENTE, FUMATORE, BLOCCA_INTRO) values (12, 0, 1)");
  start();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  EXPECT_TRUE(sounds.isEmpty());
  EXPECT_TRUE(shown("Paziente con Anamnesi da controllare")) << promptTexts();
}

// Refused structures: the message of the load, the table and the mark untouched.
TEST_F(DMAnamnesis, AStructureWithAFaultyNameAltersNothing) {
  // Each text fails at a different point: a name holding SQL, a reserved word, a size that is no
  // number, and an alert name. The last one has base fields only, so it would be refused even with
  // no column to add.
  const QString cases[] = {
      structure({"<field Name=\"BUONO\" Type=\"2\" Size=\"1\"/>", "<field Name=\"X VARCHAR(10), ADD Y\" Type=\"2\" Size=\"1\"/>"}),
      structure({"<field Name=\"BUONO\" Type=\"2\" Size=\"1\"/>", "<field Name=\"ORDER\" Type=\"2\" Size=\"1\"/>"}),
      structure({"<field Name=\"BUONO\" Type=\"1\" Size=\"dieci\"/>"}),
      structure({}, {"<breakpoint Name=\"FUMATORE from ANAGRAFICA --\" Type=\"2\" Component=\"x\"/>"}),
  };
  start();
  for (const QString& xml : cases) {
    setStructure(xml);
    // Without this the message of an earlier round would satisfy the check.
    prompter.clear();
    dm->SetCurIdFile(0);
    // Set after the data file is chosen, since the mark belongs to that file's connection; at 1
    // the load must try the sync.
    dm->IBAnmnesi->database()->setTag(1);
    dm->CaricaPaziente(12);
    EXPECT_TRUE(shown("Si è verificato un errore nella lettura della tabella Anamnesi")) << promptTexts();
    // Still the base columns alone: BUONO is valid in the first two texts but is not added on its
    // own.
    EXPECT_EQ(columns().size(), 45);
    // The mark stays at 1, so a corrected structure would be applied at the next load.
    EXPECT_EQ(dm->IBAnmnesi->database()->tag(), 1);
    dm->ActionChiudiAnExecute();
  }
}

// Goes through three states: no patient, a patient without the questionnaire row, and a row
// without a structure. The dialog opens in the last one alone.
TEST_F(DMAnamnesis, CommandNeedsTheQuestionnaireRowAndAppendsTodaysRow) {
  start();
  int opened = 0;
  QString dateShown;
  // Stands in for the window: it notes the date already present in the new row, then posts it as a
  // confirming user would.
  AnamnesiDialog() = [&] {
    ++opened;
    dateShown = dm->IBAnmnesi->fieldByName("DATA").asDate().toString("yyyy-MM-dd");
    dm->IBAnmnesi->post();
  };
  dm->UpdateActionStates();  // no patient: the command is disabled, nothing opens
  EXPECT_FALSE(dm->Action("ActionAnamnesi")->isEnabled());
  // Qt ignores trigger on a disabled action, so this must not reach the dialog.
  dm->Action("ActionAnamnesi")->trigger();
  dm->SetCurIdFile(0);
  dm->CaricaPaziente(12);
  dm->Action("ActionAnamnesi")->trigger();
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(shown("Si è verificato un errore nella lettura delle impostazione dell'anamnesi")) << promptTexts();

  setStructure(QString());  // the row without a structure: the table as it is
  dm->Action("ActionAnamnesi")->trigger();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dateShown, QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_FALSE(dm->Operating());
  auto d = pattest::open(file);
  // The patient had no row before; a separate connection finds exactly one, so the command both
  // appended and committed it.
  EXPECT_EQ(pattest::rows(d.get(), "select CODICE_CLIENTE from ANAMNESI"), QStringList{"12"});
}

}  // namespace
