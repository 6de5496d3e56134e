// The waiting list through TDM1: an entry stored as one row, a refused entry
// leaving nothing behind, changes written back, entries deleted elsewhere, and a
// load that writes nothing.
#include "AgendaFixtures.h"
#include "LmError.h"

using namespace agtest;

namespace {

// Members are built in this order and destroyed in reverse: folder must redirect the program
// folder before dm is constructed, and dm must be gone before folder puts the old one back.
struct List {
  ProgramFolder folder;
  ui::ScriptedPrompter prompter;
  TDM1 dm;
  QString file;
};

// The rows go in before SetImpostazioni, which loads the waiting list; rows added later would be
// in the table but not in kbmMemAttesa.
std::unique_ptr<List> open(const QStringList& rows = {}) {
  auto l = std::make_unique<List>();
  l->file = newAgendaDb();
  writeSettings(l->file, twoAgendas());
  if (!rows.isEmpty()) exec(l->file, rows);
  l->prompter.setAcknowledgeBoxes(true);
  l->dm.SetParamDatabase(0, false, false, l->file, "", user(), password(), "", "");
  l->dm.SetImpostazioni(true);  // reads the list
  return l;
}

// Counts over a connection of its own, so it sees only what the data module has committed.
int tableRows(const QString& file) { return scalar(file, "select count(*) from GEST_ATTESA").toInt(); }

}  // namespace

TEST(DM1Attesa, AnEntryIsStoredAsOneRow) {
  auto l = open();
  ds::MemDataSet& m = l->dm.kbmMemAttesa;
  m.append();
  EXPECT_EQ(m.fieldByName("appunt").asString(), " ");
  EXPECT_EQ(m.fieldByName("data").asDate(), QDate::currentDate());
  m.fieldByName("appunt").setAsString("Verdi Anna");
  m.fieldByName("PRIORITY").setAsInteger(3);
  m.fieldByName("MEMO").setAsString("solo al mattino");
  m.fieldByName("OP").setAsString("AB");
  m.post();
  // The ID is read only after the post, which assigns it.
  const int id = m.fieldByName("ID").asInteger();
  EXPECT_GT(id, 0);
  EXPECT_EQ(tableRows(l->file), 1);
  // In SQL a null operand makes the whole concatenation null, so this one comparison also proves
  // that none of the four columns was left empty.
  EXPECT_EQ(scalar(l->file, "select APPUNT || '|' || PRIORITY || '|' || OP || '|' || ID from GEST_ATTESA").toString(),
            QString("Verdi Anna|3|AB|%1").arg(id));
  EXPECT_EQ(scalar(l->file, "select MEMO from GEST_ATTESA").toString(), "solo al mattino");

  // A value the table refuses: no row at all, the entry stays to be corrected.
  m.append();
  m.fieldByName("appunt").setAsString(QString(60, 'x'));
  EXPECT_THROW(m.post(), std::exception);
  EXPECT_TRUE(m.isEditing());
  // The ID is still 0 after the refusal, so the corrected entry is posted as a new one and the
  // count goes from 1 to 2.
  EXPECT_EQ(m.fieldByName("ID").asInteger(), 0);
  EXPECT_EQ(tableRows(l->file), 1);
  m.fieldByName("appunt").setAsString("Neri Luca");
  m.post();
  EXPECT_EQ(tableRows(l->file), 2);

  // A change goes to the table row of its ID.
  ASSERT_TRUE(m.locate("ID", id));
  m.edit();
  m.fieldByName("note").setAsString("richiamare");
  m.post();
  EXPECT_EQ(scalar(l->file, QString("select NOTE from GEST_ATTESA where ID = %1").arg(id)).toString(), "richiamare");
}

TEST(DM1Attesa, EntriesDeletedElsewhere) {
  auto l = open({"insert into GEST_ATTESA (ID, APPUNT, PRIORITY) values (5, 'Verdi', 0)",
                 "insert into GEST_ATTESA (ID, APPUNT, PRIORITY) values (6, 'Neri', 1)"});
  ds::MemDataSet& m = l->dm.kbmMemAttesa;
  ASSERT_EQ(m.recordCount(), 2);
  // Deleted over another connection: the list in memory still holds 5 and 6.
  exec(l->file, {"delete from GEST_ATTESA"});
  ASSERT_TRUE(m.locate("ID", 5));
  m.edit();
  m.fieldByName("appunt").setAsString("Verdi Anna");
  try {
    m.post();
    ADD_FAILURE() << "no error";
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Errore aggiornamento tabella Attesa");
  }
  EXPECT_EQ(m.fieldByName("appunt").asString(), "Verdi Anna");
  // The failed update must not turn into an insert that brings the deleted entry back.
  EXPECT_EQ(tableRows(l->file), 0);
  // Deleting an entry gone from the table only removes it from the list.
  ASSERT_TRUE(m.locate("ID", 6));
  m.remove();
  EXPECT_EQ(m.recordCount(), 1);
}

TEST(DM1Attesa, LoadingWritesNothingBack) {
  QStringList rows;
  // %1 fills the ID, the name and the colour, %2 the priority: row 7 is 'Paziente 7' with priority
  // 1 and colour 7.
  for (int i = 1; i <= 200; ++i)
    rows << QString("insert into GEST_ATTESA (ID, APPUNT, PRIORITY, COLORE) values (%1, 'Paziente %1', %2, %1)")
                .arg(i)
                .arg(i % 6);
  auto l = open(rows);
  const QString before = scalar(l->file, "select list(ID || APPUNT || PRIORITY || COLORE, ';') from GEST_ATTESA")
                             .toString();
  EXPECT_EQ(l->dm.kbmMemAttesa.recordCount(), 200);
  EXPECT_EQ(l->dm.kbmMemAttesa.tag(), 0);
  // A second load replaces the list; appending would give 400 records.
  l->dm.LeggiAttesa();
  EXPECT_EQ(l->dm.kbmMemAttesa.recordCount(), 200);
  EXPECT_EQ(tableRows(l->file), 200);
  EXPECT_EQ(scalar(l->file, "select list(ID || APPUNT || PRIORITY || COLORE, ';') from GEST_ATTESA").toString(),
            before);
  // A step of 0 reads the generator without advancing it. The rows were inserted with explicit
  // IDs, so any other value would mean that loading had drawn an ID.
  EXPECT_EQ(scalar(l->file, "select gen_id(GEST_ATTESA_GEN, 0) from rdb$database").toInt(), 0);
}
