/*
 * Runs the upgrade of patient files from several starting versions and checks the version reached,
 * the resulting schema, the corrected rows and the errors. A test usually opens a fixture copy,
 * alters it with SQL, fills a PatientUpgradeOptions with script folder, start and log sink, and
 * calls UpgradePatientFile. Schema comparisons turn both databases into sorted text lines and
 * report the differences on either side. The log sink matters beyond display: some tests collect
 * its entries to learn which script or statement failed.
 */
#include "PatientTestFixtures.h"
#include "PatientFileUse.h"

#include <TestSupport.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace dbcheck;
using pattest::rows;
using pattest::scripts;
using pattest::version;

namespace {

// Unlike pattest::exec, this commits after each statement, because much of the setup here is DDL
// that the next statement or the upgrade relies on.
void exec(db::Database* d, const QString& sql) { pattest::execCommitted(d, sql); }

// Everything that makes up the schema, without the engine's generated names.
QStringList metadata(db::Database* d) {
  QStringList out;
  // Columns in table order; positions may have gaps after dropped columns.
  QString table;
  // Columns are numbered by their order and not by their stored position. A table with positions
  // 0, 1, 3 after a drop gives #0, #1, #2, the same as a new table with 0, 1, 2.
  int ordinal = 0;
  // Column domains the engine named itself (RDB$...) are blanked, since their numbers differ
  // between two files with equal schemas. The order by is required: the loop restarts its counter
  // when the table name changes.
  for (const QString& r : rows(d,
           "select rf.rdb$relation_name, rf.rdb$field_name, f.rdb$field_type, f.rdb$field_sub_type, "
           "f.rdb$field_length, f.rdb$field_scale, f.rdb$character_length, f.rdb$segment_length, "
           "coalesce(rf.rdb$null_flag, 0), iif(rf.rdb$field_source starting with 'RDB$', '', rf.rdb$field_source), "
           "cast(coalesce(rf.rdb$default_source, f.rdb$default_source) as varchar(200)) "
           "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
           "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
           "where coalesce(r.rdb$system_flag, 0) = 0 order by rf.rdb$relation_name, rf.rdb$field_position")) {
    const QString t = r.section('|', 0, 0);
    if (t != table) { table = t; ordinal = 0; }
    out << QString("column %1 #%2 %3").arg(t).arg(ordinal++).arg(r.section('|', 1));
  }
  out << rows(d,
      "select 'index', i.rdb$relation_name, iif(i.rdb$index_name starting with 'RDB$', 'auto', i.rdb$index_name), "
      "coalesce(i.rdb$unique_flag, 0), coalesce(i.rdb$index_type, 0), list(s.rdb$field_name, ',') "
      "from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
      "where coalesce(i.rdb$system_flag, 0) = 0 group by 1, 2, 3, 4, 5");
  // NOT NULL constraints are left out because the column lines already carry the null flag. Names
  // starting with INTEG_ are generated, so they become 'auto'; the left join keeps constraints
  // that have no foreign key rules.
  out << rows(d,
      "select 'constraint', c.rdb$relation_name, c.rdb$constraint_type, "
      "iif(c.rdb$constraint_name starting with 'INTEG_', 'auto', c.rdb$constraint_name), "
      "coalesce(rc.rdb$update_rule, ''), coalesce(rc.rdb$delete_rule, ''), "
      "(select list(s.rdb$field_name, ',') from rdb$index_segments s where s.rdb$index_name = c.rdb$index_name) "
      "from rdb$relation_constraints c left join rdb$ref_constraints rc on rc.rdb$constraint_name = c.rdb$constraint_name "
      "where c.rdb$constraint_type <> 'NOT NULL'");
  out << rows(d, "select 'generator', rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0");
  // The source is cast from a blob to text so that trigger bodies are compared too, white space
  // included; a body that outgrows 4000 characters needs a wider cast.
  out << rows(d,
      "select 'trigger', rdb$trigger_name, rdb$relation_name, rdb$trigger_type, rdb$trigger_sequence, "
      "coalesce(rdb$trigger_inactive, 0), cast(rdb$trigger_source as varchar(4000)) from rdb$triggers "
      "where coalesce(rdb$system_flag, 0) = 0");
  out << rows(d,
      "select 'procedure', rdb$procedure_name, cast(rdb$procedure_source as varchar(4000)) from rdb$procedures "
      "where coalesce(rdb$system_flag, 0) = 0");
  out << rows(d,
      "select 'view', rdb$relation_name, cast(rdb$view_source as varchar(4000)) from rdb$relations "
      "where rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0");
  out << rows(d,
      "select 'domain', rdb$field_name, rdb$field_type, rdb$field_sub_type, rdb$field_length, "
      "cast(rdb$validation_source as varchar(400)) from rdb$fields "
      "where coalesce(rdb$system_flag, 0) = 0 and rdb$field_name not starting with 'RDB$'");
  // The queries after the columns have no order by, so sorting makes the result independent of the
  // order in which objects were created.
  out.sort();
  return out;
}

// Changes the upgraded database before comparing it. A column whose type differs shows up in both
// lists, once per side; a column missing in mid-table also shifts the numbers of those after it,
// so look at the first difference of a table.
void expectSameSchema(db::Database* upgraded, db::Database* created) {
  // What the program adds at an upgraded file's first use (a new file is made with it).
  dbcheck::EnsureFileForUse(*upgraded, scripts());
  const QStringList a = metadata(upgraded);
  const QStringList b = metadata(created);
  QStringList onlyUpgraded, onlyNew;
  for (const QString& s : a) if (!b.contains(s)) onlyUpgraded << s;
  for (const QString& s : b) if (!a.contains(s)) onlyNew << s;
  EXPECT_TRUE(onlyUpgraded.isEmpty() && onlyNew.isEmpty())
      << "only upgraded:\n" << onlyUpgraded.join('\n').toStdString() << "\nonly new:\n"
      << onlyNew.join('\n').toStdString();
}

struct Collect {
  QList<UpgradeLogEntry> entries;
  // The returned function holds a pointer to this object, so the Collect must stay alive and in
  // place until the upgrade has finished.
  UpgradeLogSink sink() {
    return [this](const UpgradeLogEntry& e) { entries << e; };
  }
};

}  // namespace

// Base 100 + every step gives the very schema of a new file.
TEST(PatientUpgrade, From100ReachesTheNewFileSchema) {
  auto old = pattest::open(pattest::fileAt(100));
  auto created = pattest::open(pattest::newFile());
  EXPECT_EQ(version(created.get()), "151");

  Collect log;
  QList<int> steps;
  PatientUpgradeOptions o;
  o.scriptFolder = scripts();
  o.log = log.sink();
  o.progress = [&](int s) { steps << s; };
  UpgradePatientFile(old.get(), nullptr, o);
  EXPECT_EQ(version(old.get()), "151");
  // Steps 101 to 151 make 151 - 101 + 1 = 51 calls. The size is asserted first because first() and
  // last() need a non-empty list.
  ASSERT_EQ(steps.size(), 51);
  EXPECT_EQ(steps.first(), 101);
  EXPECT_EQ(steps.last(), 151);
  expectSameSchema(old.get(), created.get());
}

// Forcing an earlier start re-runs steps harmlessly and ends at the same schema.
TEST(PatientUpgrade, RerunFrom120OnA140FileEndsAt151) {
  auto file = pattest::open(pattest::fileAt(140));
  auto created = pattest::open(pattest::newFile());
  EXPECT_EQ(version(file.get()), "140");
  PatientUpgradeOptions o;
  o.scriptFolder = scripts();
  // The start is the version to begin from, so the first step run is 121: steps 121 to 140 meet
  // changes already in the file, and 141 to 151 are new to it.
  o.chosenStart = 120;
  o.log = [](const UpgradeLogEntry&) {};
  UpgradePatientFile(file.get(), nullptr, o);
  EXPECT_EQ(version(file.get()), "151");
  expectSameSchema(file.get(), created.get());
}

TEST(PatientUpgrade, StartVersionErrors) {
  auto file = pattest::open(pattest::newFile());
  const QString name = file->databaseName();
  PatientUpgradeOptions o;
  o.scriptFolder = scripts();
  o.log = [](const UpgradeLogEntry&) {};

  // Default start "150" on a current file: the last step runs again harmlessly.
  o.chosenStart = 150;
  EXPECT_NO_THROW(UpgradePatientFile(file.get(), nullptr, o));
  EXPECT_EQ(version(file.get()), "151");

  // A start equal to the target leaves no step to run and is refused as an error, not treated as a
  // finished upgrade.
  o.chosenStart = 151;
  try {
    UpgradePatientFile(file.get(), nullptr, o);
    FAIL() << "no error";
  } catch (const PatientUpgradeError& e) {
    EXPECT_EQ(e.message(), name + " Versione file non corretta: Corrente 151 Richiesta 151");
  }

  // A version that is not a number: refused before any change with a chosen
  // start, out of range without one.
  exec(file.get(), "update impostazioni set versione = 'abc'");
  o.chosenStart = 140;
  EXPECT_THROW(UpgradePatientFile(file.get(), nullptr, o), PatientUpgradeError);
  // Zero means no chosen start, so the version stored in the file decides; the message quotes it
  // as it stands, "abc".
  o.chosenStart = 0;
  try {
    UpgradePatientFile(file.get(), nullptr, o);
    FAIL() << "no error";
  } catch (const PatientUpgradeError& e) {
    EXPECT_EQ(e.message(), name + " Versione file non corretta: Corrente abc Richiesta 151");
  }
  EXPECT_EQ(version(file.get()), "abc");
}

// A missing script stops the run; the file keeps the last version a step wrote.
TEST(PatientUpgrade, MissingScriptStopsAtLastVersionWritten) {
  struct Case { QString missing; QString expected; };
  // The expected version is not simply the script's number less one: without AggFile102.txt the
  // file still reads 100, so no step had written 101 by then.
  for (const Case& c : {Case{"AggFile102.txt", "100"}, Case{"newGdbDiagnosi.txt", "103"}}) {
    SCOPED_TRACE(c.missing.toStdString());
    lmtest::TempDir dir;
    QDir().mkpath(dir.file("scripts"));
    for (const QString& f : QDir(scripts()).entryList({"*.txt"}, QDir::Files))
      if (f != c.missing) QFile::copy(QDir(scripts()).filePath(f), dir.file("scripts/" + f));
    // The fixture itself is built from the full script folder; the reduced copy is used for the
    // upgrade alone.
    auto file = pattest::open(pattest::fileAt(100));
    Collect log;
    PatientUpgradeOptions o;
    o.scriptFolder = dir.file("scripts");
    o.log = log.sink();
    try {
      UpgradePatientFile(file.get(), nullptr, o);
      FAIL() << "no error";
    } catch (const PatientUpgradeError& e) {
      EXPECT_TRUE(e.message().contains(c.missing)) << e.message().toStdString();
    }
    EXPECT_EQ(version(file.get()), c.expected);
    // For a script that cannot be found, the last log entry carries the bare file name in place of
    // an SQL statement.
    ASSERT_FALSE(log.entries.isEmpty());
    EXPECT_EQ(log.entries.last().statement, c.missing);
  }
}

// A file stamped 126 that missed that step's changes is repaired by the step to 127.
TEST(PatientUpgrade, RepairOfAFileStamped126) {
  auto file = pattest::open(pattest::fileAt(126));
  exec(file.get(), "alter table sondaggi drop datixml");
  exec(file.get(), "alter table clinica drop diagnosi");
  // Confirms the damage before the run, or the checks at the end would prove nothing. Names are in
  // upper case because Firebird stores unquoted identifiers that way.
  ASSERT_FALSE(file->columnExists("CLINICA", "DIAGNOSI"));
  PatientUpgradeOptions o;
  o.scriptFolder = scripts();
  o.log = [](const UpgradeLogEntry&) {};
  UpgradePatientFile(file.get(), nullptr, o);
  EXPECT_EQ(version(file.get()), "151");
  EXPECT_TRUE(file->columnExists("SONDAGGI", "DATIXML"));
  EXPECT_TRUE(file->columnExists("CLINICA", "DIAGNOSI"));
}

TEST(PatientUpgrade, CleanUpDropsOldBookkeepingColumns) {
  auto file = pattest::open(pattest::newFile());
  exec(file.get(), "alter table clinica add OP char(2)");
  // ENTRYID and LastModificationTime are dropped as a pair, so this table loses both.
  exec(file.get(), "alter table anagrafica add LastModificationTime timestamp, add ENTRYID varchar(40)");
  exec(file.get(), "alter table cartelle add ENTRYID varchar(40)");  // only one of the two: kept
  TPatientUpgrade up(file.get(), nullptr);
  up.setLogSink([](const UpgradeLogEntry&) {});
  up.DropOpColumns();
  up.DropEntryIdColumns();
  EXPECT_FALSE(file->columnExists("CLINICA", "OP"));
  EXPECT_FALSE(file->columnExists("ANAGRAFICA", "ENTRYID"));
  EXPECT_FALSE(file->columnExists("ANAGRAFICA", "LASTMODIFICATIONTIME"));
  EXPECT_TRUE(file->columnExists("CARTELLE", "ENTRYID"));
}

// The data fixes of the steps on an old file with rows.
TEST(PatientUpgrade, DataFixesOnRowsOfAnOldFile) {
  auto file = pattest::open(pattest::fileAt(100));
  exec(file.get(), "insert into anagrafica (codice_cliente, cognome, sesso, nato_a, cognomef) values (1, 'Rossi', 'M', 'Roma', 'Bianchi')");
  exec(file.get(), "insert into cartelle (codice_cliente, numero_cartella, disattiva) values (1, 1, '0')");
  exec(file.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, prezzosc, stato) values (1, 1, 1, 0, 30, 1)");
  exec(file.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, prezzosc, stato) values (1, 1, 2, 0, 12, 1)");
  // With stato 0 this row stays out of the folder's total: imp_escluse becomes 30 + 12 = 42, not
  // 141.
  exec(file.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, prezzosc, stato) values (1, 1, 3, 0, 99, 0)");
  exec(file.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo) values (1, 1, 1, 1)");
  exec(file.get(), "insert into documenti (codice_cliente, iddoc, titolo) values (1, 5, 'x')");
  PatientUpgradeOptions o;
  o.scriptFolder = scripts();
  o.log = [](const UpgradeLogEntry&) {};
  UpgradePatientFile(file.get(), nullptr, o);
  ASSERT_EQ(version(file.get()), "151");
  EXPECT_EQ(rows(file.get(), "select incura, privacy from anagrafica where codice_cliente = 1"), QStringList{"0|1"});
  EXPECT_EQ(rows(file.get(), "select imp_escluse, mod_sconto, view_order from cartelle where codice_cliente = 1"),
            QStringList{"42|0|0"});
  // The invoice row was inserted without these values; sex and birthplace come from the patient's
  // own row, and no_ts gets 0.
  EXPECT_EQ(rows(file.get(), "select no_ts, sesso, nato_a from contab"), QStringList{"0|M|Roma"});
  EXPECT_EQ(rows(file.get(), "select idtipo from documenti"), QStringList{"0"});
}

// The invoice-row fixes of step 147: filled only where empty and only on
// invoices; with a column missing, the other fixes still apply and the one
// that cannot run is logged.
TEST(PatientUpgrade, InvoiceRowFixesStandOneByOne) {
  for (const bool dropBirthDate : {false, true}) {
    SCOPED_TRACE(dropBirthDate);
    auto file = pattest::open(pattest::newFile());
    // The two sexes differ on purpose: the invoice must take sessof, F, and not sesso, M. The
    // birthplace has no such second value here, so Roma comes from nato_a.
    exec(file.get(), "insert into anagrafica (codice_cliente, cognome, sesso, sessof, nato_a, data_di_nascita) "
                     "values (1, 'Rossi', 'M', 'F', 'Roma', '1970-05-06')");
    exec(file.get(), "insert into cartelle (codice_cliente, numero_cartella) values (1, 1)");
    // Row 2 already carries values the fixes must keep; row 3 is no invoice.
    exec(file.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo) values (1, 1, 1, 1)");
    exec(file.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo, sesso, no_ts) "
                     "values (1, 1, 2, 1, 'X', '1')");
    exec(file.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo) values (1, 1, 3, 0)");
    // Without this column the birth date fix cannot run, so the date stays empty on both invoices
    // even though data_di_nascita is filled.
    if (dropBirthDate) exec(file.get(), "alter table anagrafica drop data_di_nascitaf");
    Collect log;
    PatientUpgradeOptions o;
    o.scriptFolder = scripts();
    // Starting from 146 makes 147 the first step run again on a file that is already current.
    o.chosenStart = 146;
    o.log = log.sink();
    UpgradePatientFile(file.get(), nullptr, o);
    const QString birth = dropBirthDate ? "-" : "d";
    // Row 2 keeps its X and 1 but still gets the birthplace: emptiness is judged column by column,
    // not for the row as a whole.
    EXPECT_EQ(rows(file.get(), "select autoid, coalesce(no_ts, '-'), coalesce(sesso, '-'), coalesce(nato_a, '-'), "
                               "iif(data_di_nascita is null, '-', 'd') from contab order by autoid"),
              (QStringList{"1|0|F|Roma|" + birth, "2|1|X|Roma|" + birth, "3|-|-|-|-"}));
    // Updates that succeed leave no entry in the log, so the update statements logged under step
    // 147 are the failed ones: none in the first pass, one in the second.
    QStringList failed;
    for (const UpgradeLogEntry& e : log.entries)
      if (e.step == 147 && e.statement.startsWith("update", Qt::CaseInsensitive)) failed << e.statement;
    EXPECT_EQ(failed.size(), dropBirthDate ? 1 : 0) << failed.join('\n').toStdString();
  }
}
