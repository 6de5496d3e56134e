// What a file is brought to at its first use: PR_LOCKREC telling the remaining
// holders of a released patient, and a password column that holds a hash.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "EventWait.h"
#include "FbWriteOnce.h"
#include "PatientFileUse.h"
#include "PatientUpgrade.h"
#include "UpgradeStatements.h"
#include "PatientTestFixtures.h"

namespace {

// The procedure of files made before releases were announced.
const char* kOldProcedure = R"(CREATE OR ALTER PROCEDURE PR_LOCKREC (
  IDENTIFIER VARCHAR(100), ID_AN INTEGER, EVENT VARCHAR(20), PC VARCHAR(60))
RETURNS (COUNTLCK INTEGER)
AS
BEGIN
  DELETE FROM LOCKREC WHERE IDENTIFIER = :IDENTIFIER;
  COUNTLCK = 0;
  IF (ID_AN > 0) THEN
  BEGIN
    INSERT INTO LOCKREC (IDENTIFIER, ID_AN, PC, EVENTO, DATA) VALUES (:IDENTIFIER, :ID_AN, :PC, :EVENT, 'NOW');
    SELECT COUNT(*) FROM LOCKREC WHERE ID_AN = :ID_AN AND IDENTIFIER <> :IDENTIFIER INTO :COUNTLCK;
    IF (COUNTLCK > 0 AND EVENT IS NOT NULL) THEN POST_EVENT EVENT;
  END
  SUSPEND;
END)";

int lock(db::Database* d, const QString& who, int patient) {
  db::Query q(d, d->defaultTransaction());
  q.setSQL("execute procedure PR_LOCKREC(:IDENTIFIER, :ID_AN, :EVENT, :PC)");
  q.bind("IDENTIFIER", who);
  q.bind("ID_AN", patient);
  q.bind("EVENT", QString::number(patient));
  q.bind("PC", who.left(2));
  q.execute();
  const int count = q.next() ? q.value(0).asInteger() : -1;
  q.close();
  d->defaultTransaction()->commitRetaining();
  return count;
}

// Events "12" seen by a listener on its own connection while `work` runs. A
// marker event, posted until it comes, tells first that the listeners are in
// place and then that everything posted before it has come through.
int eventsDuring(db::Database* listenerDb, const std::function<void()>& work) {
  db::EventListener ev(listenerDb);
  db::EventListener witness(listenerDb);
  int seen = 0, markers = 0;
  QObject::connect(&ev, &db::EventListener::eventAlert, [&](const QString&, int c) { seen += c; });
  QObject::connect(&witness, &db::EventListener::eventAlert, [&](const QString&, int c) { markers += c; });
  ev.registerEvents({"12"});
  witness.registerEvents({"marker"});
  auto markerComes = [&] {
    const int before = markers;
    QElapsedTimer t;
    t.start();
    while (markers == before && t.elapsed() < 10000) {
      listenerDb->executeImmediate("EXECUTE BLOCK AS BEGIN POST_EVENT 'marker'; END");
      lmtest::processEventsUntil([&] { return markers != before; }, 200);
    }
    return markers > before;
  };
  EXPECT_TRUE(markerComes());
  seen = 0;
  work();
  EXPECT_TRUE(markerComes());
  QCoreApplication::processEvents();
  return seen;
}

TEST(PatientFileUse, ReleaseTellsTheOtherHoldersAndAnOldFileIsBroughtToIt) {
  const QString path = pattest::newFile();
  auto a = pattest::open(path), b = pattest::open(path), c = pattest::open(path);
  EXPECT_FALSE(dbcheck::EnsureLockProcedure(*a));  // a new file has it already

  EXPECT_EQ(lock(a.get(), "A", 12), 0);
  EXPECT_EQ(lock(c.get(), "C", 12), 1);
  // B takes 12 (A and C are told), then moves to 13 and releases: each time the
  // holders left on 12 are told, until nobody but A holds it.
  EXPECT_EQ(eventsDuring(a.get(), [&] { EXPECT_EQ(lock(b.get(), "B", 12), 2); }), 1);
  EXPECT_EQ(eventsDuring(a.get(), [&] { lock(b.get(), "B", 13); }), 1);
  EXPECT_EQ(eventsDuring(a.get(), [&] { lock(c.get(), "C", 0); }), 1);
  EXPECT_EQ(pattest::rows(a.get(), "select IDENTIFIER, ID_AN from LOCKREC order by 1"),
            QStringList({"A|12", "B|13"}));
  // A taking 12 again tells nobody; the last holder releasing has nobody to tell.
  EXPECT_EQ(eventsDuring(a.get(), [&] { EXPECT_EQ(lock(a.get(), "A", 12), 0); }), 0);

  // An older file: the release says nothing until the program brings the procedure up.
  {
    db::Transaction ddl(a.get());
    ddl.setParams({"concurrency", "wait"});
    db::Query q(a.get(), &ddl);
    q.setSQL(kOldProcedure);
    q.execute();
    ddl.commit();
  }
  EXPECT_EQ(lock(b.get(), "B", 12), 1);
  EXPECT_EQ(eventsDuring(a.get(), [&] { lock(b.get(), "B", 0); }), 0);
  EXPECT_TRUE(dbcheck::EnsureLockProcedure(*c));
  EXPECT_FALSE(dbcheck::EnsureLockProcedure(*c));
  EXPECT_EQ(lock(b.get(), "B", 12), 1);
  EXPECT_EQ(eventsDuring(a.get(), [&] { lock(b.get(), "B", 0); }), 1);
}

}  // namespace

// A new file is made with room for the hash and a sealed FTP password; an older
// one is widened at its first use, once, keeping its values.
TEST(PatientFileUse, PasswordColumnIsWidenedOnceAndKeepsItsValue) {
  auto created = pattest::open(pattest::newFile());
  EXPECT_FALSE(dbcheck::EnsureFilePasswordColumn(*created));
  const QString path = pattest::fileAt(151);
  auto d = pattest::open(path);
  pattest::execCommitted(d.get(), "update IMPOSTAZIONI set PASSWD = 'Vecchia', PWDFTP = 'ftp'");
  d->close();
  EXPECT_TRUE(dbcheck::EnsureFilePasswordColumn(*d));
  EXPECT_FALSE(dbcheck::EnsureFilePasswordColumn(*d));
  d->open();
  EXPECT_EQ(pattest::rows(d.get(), "select PASSWD || '|' || PWDFTP from IMPOSTAZIONI"), QStringList{"Vecchia|ftp"});
  pattest::execCommitted(d.get(), "update IMPOSTAZIONI set PASSWD = '" + QString(120, 'x') + "'");
  // Room for the FTP password in its sealed form.
  pattest::execCommitted(d.get(), "update IMPOSTAZIONI set PWDFTP = '" + QString(dbcheck::kSealedPasswordLength, 'x') + "'");
}

// Four programs meeting an older file at the same moment take turns: each gets
// through, and the file ends with the wide column and the current procedure.
TEST(PatientFileUse, ProgramsMeetingAnOlderFileTogetherTakeTurns) {
  const QString path = pattest::fileAt(151);
  {
    auto d = pattest::open(path);
    db::Transaction ddl(d.get());
    ddl.setParams({"concurrency", "wait"});
    db::Query q(d.get(), &ddl);
    q.setSQL(kOldProcedure);
    q.execute();
    ddl.commit();
  }
  std::vector<std::unique_ptr<db::Database>> programs;
  for (int i = 0; i < 4; ++i) programs.push_back(pattest::open(path));
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (auto& p : programs)
    threads.emplace_back([&failures, d = p.get()] {
      try {
        dbcheck::EnsureFileForUse(*d, pattest::scripts(), 60);
      } catch (const std::exception& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  auto d = pattest::open(path);
  EXPECT_FALSE(dbcheck::EnsureFilePasswordColumn(*d));
  EXPECT_FALSE(dbcheck::EnsureLockProcedure(*d, pattest::scripts()));
}

// The questionnaire counts 45 base columns before its own: a file without the
// three later ones (made before them) gets them at its end, its answers kept;
// an upgraded file ends as a new one.
TEST(PatientFileUse, AnamnesisBaseColumnsAreAddedOnceAtTheEnd) {
  const QString cols = "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'ANAMNESI' "
                       "order by RDB$FIELD_POSITION";
  auto created = pattest::open(pattest::newFile());
  const QStringList base = pattest::rows(created.get(), cols);
  ASSERT_EQ(base.size(), 45);
  EXPECT_EQ(base.mid(42), (QStringList{"EVIDENZIA", "CURA_IGIENE", "ANTICOAGULANTI"}));
  EXPECT_TRUE(dbcheck::EnsureAnamnesisBaseColumns(*created).isEmpty());
  created->close();

  auto old = pattest::open(pattest::fileAt(100));
  dbcheck::UpgradePatientFile(old.get(), old->defaultTransaction(), {});
  EXPECT_EQ(pattest::rows(old.get(), cols), base);
  old->close();

  auto d = pattest::open(pattest::newFileWith({"ALTER TABLE ANAMNESI DROP EVIDENZIA, DROP ANTICOAGULANTI",
                                               "INSERT INTO ANAMNESI (CODICE_CLIENTE, FUMATORE) VALUES (0, 1)"}));
  d->close();
  dbcheck::EnsureFileForUse(*d);
  d->open();
  EXPECT_EQ(pattest::rows(d.get(), cols).mid(42), (QStringList{"CURA_IGIENE", "EVIDENZIA", "ANTICOAGULANTI"}));
  EXPECT_EQ(pattest::rows(d.get(), "select FUMATORE, EVIDENZIA from ANAMNESI"), QStringList{"1|"});
}

// The tracing values of a file made by the old script are numbers; at the first
// use they become text columns, once, keeping the stored values.
TEST(PatientFileUse, TracingValueColumnsBecomeText) {
  auto created = pattest::open(pattest::newFile());
  EXPECT_TRUE(dbcheck::EnsureTracingTextColumns(*created).isEmpty());
  // The table as the old script made it (the folder trigger that uses it goes first).
  pattest::execCommitted(created.get(), "drop trigger CARTELLE_ELIMINATA");
  pattest::execCommitted(created.get(), "drop table ORTO_TRACC");
  pattest::execCommitted(created.get(),
                         "create table ORTO_TRACC (SIMB_ID INTEGER, TRACC_ID INTEGER NOT NULL, CODICE_CLIENTE INTEGER "
                         "NOT NULL, NUMERO_CARTELLA SMALLINT, DATO VARCHAR(30), NOTE VARCHAR(60), TIPODATO SMALLINT, "
                         "TIPOMISURA SMALLINT, VAL DOUBLE PRECISION, DEVPOS DOUBLE PRECISION, DEVNEG DOUBLE PRECISION, "
                         "VAL_NORM DOUBLE PRECISION, VALORE DOUBLE PRECISION, CONSTRAINT PK_ORTO_TRACC PRIMARY KEY (TRACC_ID))");
  pattest::execCommitted(created.get(),
                         "insert into ORTO_TRACC (TRACC_ID, CODICE_CLIENTE, TIPOMISURA, VAL_NORM) values (1, 12, 2, 82)");
  created->close();
  QStringList changed = dbcheck::EnsureTracingTextColumns(*created);
  changed.sort();
  EXPECT_EQ(changed, (QStringList{"DEVNEG", "DEVPOS", "TIPOMISURA", "VALORE", "VAL_NORM"}));
  EXPECT_TRUE(dbcheck::EnsureTracingTextColumns(*created).isEmpty());
  created->open();
  pattest::execCommitted(created.get(), "update ORTO_TRACC set VALORE = '81,5', TIPOMISURA = 'A' where TRACC_ID = 1");
  EXPECT_EQ(pattest::rows(created.get(), "select trim(TIPOMISURA) || '|' || VALORE from ORTO_TRACC"), QStringList{"A|81,5"});
  const QString val = pattest::rows(created.get(), "select VAL_NORM from ORTO_TRACC").value(0);
  EXPECT_EQ(val.toDouble(), 82.0) << val.toStdString();
}

// Diets keep documents and rich text in PRESCRIZIONI.DESCRIZIONE and DIAGNOSI: a file
// made by the old script has them as VARCHAR(60); at the first use they become text
// blobs in their place, once, keeping the stored values.
TEST(PatientFileUse, PrescriptionTextColumnsBecomeBlobs) {
  auto created = pattest::open(pattest::newFile());
  EXPECT_TRUE(dbcheck::EnsurePrescriptionTextColumns(*created).isEmpty());
  pattest::execCommitted(created.get(), "drop table PRESCRIZIONI");
  pattest::execCommitted(created.get(),
                         "create table PRESCRIZIONI (ID INTEGER NOT NULL, CODICE_CLIENTE INTEGER NOT NULL, IDTIPO SMALLINT, "
                         "DESCRIZIONE VARCHAR(60), DIAGNOSI VARCHAR(60), LABORATORIO VARCHAR(60), "
                         "CONSTRAINT PK_PRESCRIZIONI PRIMARY KEY (CODICE_CLIENTE, ID))");
  pattest::execCommitted(created.get(),
                         "insert into PRESCRIZIONI (ID, CODICE_CLIENTE, DESCRIZIONE, DIAGNOSI, LABORATORIO) values "
                         "(1, 12, 'Corona', 'Carie', 'Lab Rossi')");
  created->close();
  EXPECT_EQ(dbcheck::EnsurePrescriptionTextColumns(*created), (QStringList{"DESCRIZIONE", "DIAGNOSI"}));
  EXPECT_TRUE(dbcheck::EnsurePrescriptionTextColumns(*created).isEmpty());
  created->open();
  const QString longText = QString("x").repeated(5000);
  pattest::execCommitted(created.get(), "update PRESCRIZIONI set DIAGNOSI = '" + longText + "' where ID = 1");
  EXPECT_EQ(pattest::rows(created.get(), "select ID || '|' || DESCRIZIONE || '|' || LABORATORIO from PRESCRIZIONI"),
            QStringList{"1|Corona|Lab Rossi"});
  EXPECT_EQ(pattest::rows(created.get(), "select DIAGNOSI from PRESCRIZIONI").value(0).size(), 5000);
  EXPECT_EQ(pattest::rows(created.get(),
                          "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'PRESCRIZIONI' "
                          "order by RDB$FIELD_POSITION"),
            (QStringList{"ID", "CODICE_CLIENTE", "IDTIPO", "DESCRIZIONE", "DIAGNOSI", "LABORATORIO"}));
}

// No two invoices, and no two pro-formas, with one number in one numbering space
// (heading, year, suffix): the database refuses the second row whatever the
// program does. Payments carry their invoice's number and supplier invoices the
// supplier's: neither is kept unique.
TEST(PatientFileUse, TheDatabaseRefusesASecondInvoiceWithOneNumber) {
  auto d = pattest::open(pattest::newFile());
  int id = 0;
  auto store = [&](int tipo, const char* date, const char* heading, const QVariant& apice) {
    db::Transaction tr(d.get());
    db::Query q(d.get(), &tr);
    q.setSQL("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE, APICE) "
             "values (0, 0, :ID, :TIPO, :DATA, '7', :H, :A)");
    q.bind("ID", ++id);
    q.bind("TIPO", tipo);
    q.bind("DATA", QDate::fromString(date, Qt::ISODate));
    q.bind("H", QString(heading));
    q.bind("A", apice);
    try {
      q.execute();
      tr.commit();
      return true;
    } catch (const db::Error& e) {
      EXPECT_TRUE(db::isKeyViolation(e)) << e.message().toStdString();
      return false;
    }
  };
  ASSERT_TRUE(store(1, "2026-01-10", "H1", QVariant()));
  ASSERT_TRUE(store(6, "2026-01-10", "H1", QVariant()));
  ASSERT_TRUE(store(0, "2026-01-10", "H1", QVariant()));
  ASSERT_TRUE(store(7, "2026-01-10", "H1", QVariant()));
  const struct {
    const char* what;
    int tipo;
    const char* date;
    const char* heading;
    QVariant apice;
    bool stored;
  } cases[] = {
      {"the same invoice number later in the year", 1, "2026-11-30", "H1", QVariant(), false},
      {"an empty suffix is none", 1, "2026-03-01", "H1", QString(""), false},
      {"the same pro-forma number", 6, "2026-03-01", "H1", QVariant(), false},
      {"another suffix", 1, "2026-03-01", "H1", QString("B"), true},
      {"another year", 1, "2025-12-31", "H1", QVariant(), true},
      {"another heading", 1, "2026-03-01", "H2", QVariant(), true},
      {"another payment of the invoice", 0, "2026-03-01", "H1", QVariant(), true},
      {"another supplier's invoice", 7, "2026-03-01", "H1", QVariant(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(store(c.tipo, c.date, c.heading, c.apice), c.stored) << c.what;
}

// A file that already holds two invoices with one number still upgrades: the
// upgrade names them in its log and leaves the key out; each use of the file
// tells them again, and the first use after they are resolved adds the key.
TEST(PatientFileUse, InvoiceTwinsAreToldUntilResolvedThenKeyed) {
  auto d = pattest::open(pattest::fileAt(150));
  for (int id : {1, 2})
    pattest::exec(d.get(), QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, "
                                   "INTESTAZIONE) values (0, 0, %1, 1, '2024-05-0%1', '5', 'H1')")
                               .arg(id));
  d->defaultTransaction()->commit();
  std::vector<dbcheck::UpgradeLogEntry> log;
  dbcheck::PatientUpgradeOptions options;
  options.log = [&](const dbcheck::UpgradeLogEntry& e) { log.push_back(e); };
  dbcheck::UpgradePatientFile(d.get(), d->defaultTransaction(), options);
  EXPECT_EQ(pattest::version(d.get()), QString::number(dbcheck::CurrentPatientFileVersion));
  QStringList told;
  for (const auto& e : log)
    if (e.statement == dbcheck::InvoiceNumberKey) told << e.message;
  EXPECT_EQ(told, QStringList{"numero usato da più documenti, chiave non creata: intestazione H1, anno 2024, fattura "
                              "numero 5: 2 documenti"});
  const QString keyed = QString("select count(*) from RDB$INDICES where RDB$INDEX_NAME = '%1'").arg(dbcheck::InvoiceNumberKey);
  EXPECT_EQ(pattest::rows(d.get(), keyed), QStringList{"0"});
  d->defaultTransaction()->commit();
  EXPECT_EQ(dbcheck::EnsureFileForUse(*d).size(), 1);
  pattest::exec(d.get(), "update CONTAB set NUMERO = '6' where AUTOID = 2");
  d->defaultTransaction()->commit();
  EXPECT_TRUE(dbcheck::EnsureFileForUse(*d).isEmpty());
  EXPECT_EQ(pattest::rows(d.get(), keyed), QStringList{"1"});
}
