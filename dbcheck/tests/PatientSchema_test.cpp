/*
 * Checks what a patient database does by itself (seed rows, carried states, generated keys, views,
 * deletes, procedures) and then the two shared libraries around it. The database tests work on a
 * fresh copy of a fixture file, so their writes do not disturb one another. Statements go through
 * the connection's default transaction, which stays open between calls, so a query sees the
 * uncommitted inserts before it. Results are compared as whole lists of text rows, so an extra row
 * fails a test as well as a wrong one.
 */
#include "PatientTestFixtures.h"

#include <QLibrary>
#include <TestSupport.h>
#include <gtest/gtest.h>

using namespace dbcheck;
using pattest::exec;
using pattest::rows;

TEST(PatientSchema, NewFileSeedRows) {
  auto d = pattest::open(pattest::newFile());
  EXPECT_EQ(rows(d.get(), "select cognome || '/' || cli_for from anagrafica"), QStringList{"Dato Anagrafico/-1"});
  EXPECT_EQ(rows(d.get(), "select codice_cliente || '/' || numero_cartella from cartelle"), QStringList{"0/0"});
  EXPECT_EQ(rows(d.get(), "select versione from impostazioni where id = 0"), QStringList{"153"});
}

// Changing a main row's FATTO carries it to its attached rows without a done date.
TEST(PatientSchema, DoneStatePropagatesToAttachedRows) {
  auto d = pattest::open(pattest::newFile());
  exec(d.get(), "insert into anagrafica (codice_cliente, cognome) values (1, 'Rossi')");
  exec(d.get(), "insert into cartelle (codice_cliente, numero_cartella) values (1, 1)");
  // 10 main; 11, 12 attached to it (12 has its own done date); 13 main row of its own.
  exec(d.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, fatto) values (1, 1, 10, 0, '0')");
  // An attached row's progressivo holds the autoid of its main row, here 10, while 0 marks a main
  // row.
  exec(d.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, fatto) values (1, 1, 11, 10, '0')");
  exec(d.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, fatto, datafatto) values (1, 1, 12, 10, '0', '2024-01-01')");
  exec(d.get(), "insert into clinica (codice_cliente, numero_cartella, autoid, progressivo, fatto) values (1, 1, 13, 0, '0')");
  // Each entry is the autoid followed directly by fatto: "101" is row 10 in state 1, "120" is row
  // 12 in state 0.
  const QString states = "select autoid || fatto from clinica order by autoid";

  exec(d.get(), "update clinica set fatto = '1' where autoid = 10");
  EXPECT_EQ(rows(d.get(), states), (QStringList{"101", "111", "120", "130"}));
  exec(d.get(), "update clinica set fatto = '0' where autoid = 10");
  EXPECT_EQ(rows(d.get(), states), (QStringList{"100", "110", "120", "130"}));

  // A transaction that switches the propagation off leaves attached rows alone,
  // and the next transaction has it back.
  rows(d.get(), QString("select rdb$set_context('USER_TRANSACTION', '%1', '1') from rdb$database")
                     .arg(NoDonePropagationVariable));
  // The variable set above belongs to the current transaction, so this update must come before any
  // commit; exec reuses the open transaction. Row 10 goes to 1 while row 11 stays at 0.
  exec(d.get(), "update clinica set fatto = '1' where autoid = 10");
  EXPECT_EQ(rows(d.get(), states), (QStringList{"101", "110", "120", "130"}));
  // A full commit ends the transaction and its context variables with it; the next exec starts a
  // new one.
  d->defaultTransaction()->commit();
  // Row 11 was left at 0 and now goes straight to 2: what is carried is the main row's new state,
  // whatever the attached row missed before.
  exec(d.get(), "update clinica set fatto = '2' where autoid = 10");
  EXPECT_EQ(rows(d.get(), states), (QStringList{"102", "112", "120", "130"}));
}

// A null or negative key takes the next generator value; a positive one is kept.
TEST(PatientSchema, DocumentKeysFromGenerators) {
  auto d = pattest::open(pattest::newFile());
  exec(d.get(), "insert into anagrafica (codice_cliente, cognome) values (1, 'Rossi')");
  // With the generator at 40 the next value is 41, so the -1 row becomes 41, the row without a key
  // 42, and 7 is kept.
  db::setGenerator(d.get(), d->defaultTransaction(), "DOC_ID_GEN", 40);
  exec(d.get(), "insert into documenti (codice_cliente, iddoc, titolo) values (1, -1, 'a')");
  exec(d.get(), "insert into documenti (codice_cliente, titolo) values (1, 'b')");
  exec(d.get(), "insert into documenti (codice_cliente, iddoc, titolo) values (1, 7, 'c')");
  EXPECT_EQ(rows(d.get(), "select titolo || iddoc from documenti order by titolo"), (QStringList{"a41", "b42", "c7"}));

  // Detail rows have a generator of their own: -5 turns into 101 and 3 is kept. Both rows belong
  // to document 7 inserted above.
  db::setGenerator(d.get(), d->defaultTransaction(), "ID_DOCUMENTI_DETT_GEN", 100);
  exec(d.get(), "insert into documenti_dett (codice_cliente, iddoc, iddoc_dett) values (1, 7, -5)");
  exec(d.get(), "insert into documenti_dett (codice_cliente, iddoc, iddoc_dett) values (1, 7, 3)");
  EXPECT_EQ(rows(d.get(), "select iddoc_dett from documenti_dett order by 1"), (QStringList{"3", "101"}));
}

// Closed folders stay in the analysis views; the further states do not.
TEST(PatientSchema, AnalysisViewsTakeOpenAndClosedFolders) {
  auto d = pattest::open(pattest::newFile());
  exec(d.get(), "insert into anagrafica (codice_cliente, cognome) values (1, 'Rossi')");
  for (const char* state : {"0", "1", "2", "4"}) {
    // The state doubles as the folder number, so the numbers a view returns tell directly which
    // states it lets through.
    exec(d.get(), QString("insert into cartelle (codice_cliente, numero_cartella, disattiva) values (1, %1, '%1')").arg(state));
    exec(d.get(), QString("insert into clinica (codice_cliente, numero_cartella, autoid, progressivo) values (1, %1, %1, 0)").arg(state));
  }
  // The filter on client 1 keeps out the seed folder, which belongs to client 0.
  EXPECT_EQ(rows(d.get(), "select numero_cartella from cartel_an where codice_cliente = 1 order by 1"),
            (QStringList{"0", "1"}));
  // One clinica row was added per folder, so 2 stands for those of folders 0 and 1.
  EXPECT_EQ(rows(d.get(), "select count(*) from clinica_an where cognome = 'Rossi'"), QStringList{"2"});
}

TEST(PatientSchema, DeletingAPatientRemovesItsChildRows) {
  auto d = pattest::open(pattest::newFile());
  exec(d.get(), "insert into anagrafica (codice_cliente, cognome) values (1, 'Rossi')");
  exec(d.get(), "insert into cartelle (codice_cliente, numero_cartella) values (1, 1)");
  exec(d.get(), "insert into richiami (codice_cliente, id_richiamo) values (1, 1)");
  exec(d.get(), "insert into note (codice_cliente, id_note) values (1, 1)");
  exec(d.get(), "insert into webaccount (codice_cliente, username) values (1, 'r')");
  exec(d.get(), "insert into sterilizzazioni (codice_cliente, numero_cartella, id_sterilizzazione, data) values (1, 1, 1, 'NOW')");
  exec(d.get(), "delete from cartelle where codice_cliente = 1");
  exec(d.get(), "delete from anagrafica where codice_cliente = 1");
  // Counts cannot be negative, so a sum of 0 proves all four tables empty.
  EXPECT_EQ(rows(d.get(), "select (select count(*) from richiami) + (select count(*) from note) + "
                            "(select count(*) from webaccount) + (select count(*) from sterilizzazioni) from rdb$database"),
            QStringList{"0"});
}

TEST(PatientSchema, Procedures) {
  auto d = pattest::open(pattest::newFile());
  exec(d.get(), "insert into anagrafica (codice_cliente, cognome, nome) values (1, 'Rossi', 'Anna')");
  exec(d.get(), "insert into cartelle (codice_cliente, numero_cartella) values (1, 1)");
  // Folder 1 exists, so the next number is 2. Asking again still gives 2, because the call
  // proposes a number without reserving it. The procedure has to work both in a select and through
  // execute procedure.
  EXPECT_EQ(rows(d.get(), "select cart_no from new_progr_cart(1)"), QStringList{"2"});
  EXPECT_EQ(rows(d.get(), "execute procedure new_progr_cart(1)"), QStringList{"2"});
  EXPECT_EQ(rows(d.get(), "select npaz from paz_exists('ROSSI', 'anna')"), QStringList{"1"});
  exec(d.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo, data, importo) values (1, 1, 1, 2, '2020-01-01', 100)");
  // Dated far ahead, this row is not yet due: the balance is 100 - 30 = 70, where counting it
  // would give 170.
  exec(d.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo, data, importo) values (1, 1, 2, 2, '2999-01-01', 100)");
  exec(d.get(), "insert into contab (codice_cliente, numero_cartella, autoid, tipo, data, importo) values (1, 1, 3, 0, '2020-02-01', 30)");
  EXPECT_EQ(rows(d.get(), "select tot_saldo from saldo_da_scadenze(1, 1)"), QStringList{"70"});
  // Two instances on one patient: the second sees the first.
  EXPECT_EQ(rows(d.get(), "select countlck from pr_lockrec('A', 1, '1', 'pc1')"), QStringList{"0"});
  EXPECT_EQ(rows(d.get(), "select countlck from pr_lockrec('B', 1, '1', 'pc2')"), QStringList{"1"});
  // Moving instance A to client 0 gives up its entry for client 1, so B's row is the one left in
  // lockrec.
  EXPECT_EQ(rows(d.get(), "select countlck from pr_lockrec('A', 0, '1', 'pc1')"), QStringList{"0"});
  EXPECT_EQ(rows(d.get(), "select pc from lockrec"), QStringList{"pc2"});
}

// The conversion module the connection helpers load from the program's folder.
TEST(PatientSchema, ConversionModuleUpgradesOlderFiles) {
  QLibrary lib(settings::programFolder() + "/libLMFileConvert.so");
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  // resolve returns an untyped pointer, so this signature must be kept equal to the exported
  // function's by hand; the compiler cannot notice a mismatch.
  auto convert = reinterpret_cast<void (*)(db::Query*)>(lib.resolve("ModificaVersioneFile"));
  ASSERT_NE(convert, nullptr);
  setPatientUpgradeLogSink([](const UpgradeLogEntry&) {});

  auto d = pattest::open(pattest::fileAt(150));
  {
    db::Query stmt(d.get(), d->defaultTransaction());
    convert(&stmt);
  }
  EXPECT_EQ(rows(d.get(), "select versione from impostazioni"), QStringList{"153"});
  EXPECT_TRUE(d->columnExists("CARTELLE", "COMPENSI_OP"));

  // No settings row: refused with the file named.
  exec(d.get(), "delete from impostazioni");
  // The deletion is committed so that it stands whatever the refused conversion does with its
  // transaction.
  d->defaultTransaction()->commit();
  db::Query stmt(d.get(), d->defaultTransaction());
  try {
    convert(&stmt);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QString("Database %1 non corretto").arg(d->databaseName()));
  }
}

// The fixture code and its fixed password live in a test-only library, never
// in the library the programs load.
TEST(PatientSchema, TheProgramsLibraryHoldsNoTestFixture) {
  QLibrary lib(settings::programFolder() + "/liblmdbcheck.so");
  ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
  // Symbols are looked up by mangled name, which includes the parameter types. When one of these
  // functions is renamed or re-typed, change its entry here too, since an outdated name also
  // resolves to null.
  for (const char* symbol : {"_ZN7dbcheck15fixturePasswordEv", "_ZN7dbcheck11fixtureUserEv",
                             "_ZN7dbcheck22CreatePatientFileAt100ERK7QStringS2_",
                             "_ZN7dbcheck15FillPatientFileEPN2db8DatabaseEii"})
    EXPECT_EQ(lib.resolve(symbol), nullptr) << symbol;
  // What the programs need is there.
  EXPECT_NE(lib.resolve("_ZN7dbcheck24setPatientUpgradeLogSinkESt8functionIFvRKNS_15UpgradeLogEntryEEE"), nullptr);
}
