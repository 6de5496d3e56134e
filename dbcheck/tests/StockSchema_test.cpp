// The stock database: the base schema's rules (quantities and prices kept by the
// database, computed columns, views, the product-code procedure) and the upgrade
// from every version, one that stops at a failure, and a file that already holds
// later columns.
#include <gtest/gtest.h>

#include <QFile>

#include "StockFixtures.h"
#include "TestSupport.h"
#include "UpgradeStatements.h"

namespace {

using stocktest::Conn;

// Gives the test a file of its own, so that the cached fixture stays as built for the others.
// QFile::copy doesn't overwrite, so two copies in the same TempDir need different names.
QString copyOf(const QString& fixture, lmtest::TempDir& tmp, const QString& name = "stock.fdb") {
  const QString path = tmp.file(name);
  QFile::copy(fixture, path);
  // The copy takes over the fixture's permissions; an upgrade has to write to it, whatever those
  // were.
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

// Upgrades to the default target version over a connection local to the call, so callers look at
// the outcome through a new one. A failing statement comes back in the result, with ok() false,
// and the version reached is in `reached`.
dbcheck::StockUpgradeResult upgrade(const QString& path) {
  Conn c(path);
  auto r = dbcheck::UpgradeStockDatabase(c.db, c.tr);
  return r;
}

// One pass from 100 gives the reference dump. The other files were already upgraded once when
// their fixture was built: the one at 104 went from 100 to 104 there and runs 105 to 107 here, so
// its two passes must add up to the same schema as one.
TEST(StockSchema, EveryVersionReachesTheSameSchemaAsOnePass) {
  lmtest::TempDir tmp;
  const QString onePass = copyOf(stocktest::database(100), tmp, "one.fdb");
  const auto r = upgrade(onePass);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.steps, (QStringList{"101", "102", "103", "104", "105", "106", "107"}));
  QString expected;
  {
    Conn c(onePass);
    EXPECT_EQ(c.version(), "107");
    expected = db::metadataDump(&c.db);
    EXPECT_EQ(c.rows("select SIGLA, DESCR, VALORE from IVA order by SIGLA"),
              (QStringList{"00|Esente|0", "04|Iva 4%|4", "20|Iva 20%|20"}));
  }
  const struct {
    int from;
    QStringList steps;
  } cases[] = {{101, {"102", "103", "104", "105", "106", "107"}},
               {104, {"105", "106", "107"}},
               {105, {"106", "107"}},
               {106, {"107"}},
               {107, {}}};
  // A file already at 107 is a success with no steps, not an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const QString path = copyOf(stocktest::database(c.from), tmp, QString("v%1.fdb").arg(c.from));
    const auto ru = upgrade(path);
    EXPECT_TRUE(ru.ok()) << ru.error.toStdString();
    EXPECT_EQ(ru.steps, c.steps);
    Conn conn(path);
    EXPECT_EQ(conn.version(), "107");
    EXPECT_EQ(db::metadataDump(&conn.db), expected);
  }
}

// The stored values are one below the base version, one that is not a number, one above the
// current version and, for the null string, no row at all. Each is left alone and still reported
// as ok.
TEST(StockSchema, UnknownOrMissingVersionRunsNothing) {
  lmtest::TempDir tmp;
  for (const QString& stored : {QString("099"), QString("abc"), QString("108"), QString()}) {
    SCOPED_TRACE(stored.toStdString());
    const QString path = copyOf(stocktest::database(100), tmp, "f" + stored + ".fdb");
    {
      Conn c(path);
      if (stored.isEmpty())
        c.exec("delete from IMP");
      else
        c.exec("update IMP set VERSIONE = '" + stored + "'");
    }
    const auto r = upgrade(path);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.steps.isEmpty());
    Conn c(path);
    // The upgrade creates IVA, so its absence shows in the file itself that nothing ran, beyond
    // the empty list of steps.
    EXPECT_FALSE(c.db.tableExists("IVA"));
  }
}

// A failing statement stops the pass at the version reached and says why; once
// the cause is gone the next connection goes on from there, what the failed step
// had already done counting as done.
TEST(StockSchema, AFailureStopsAtTheVersionReachedAndTheNextPassGoesOn) {
  lmtest::TempDir tmp;
  // `table` is one that the step after `stopsAt` updates: starting from 102, step 103 fails on
  // TERAPIA and the file stays at 102.
  const struct {
    int from;
    const char* table;
    const char* stopsAt;
    const char* fillSql;
  } cases[] = {
      {102, "TERAPIA", "102", "insert into TERAPIA (TERAPIA, ID_PROD, PROD_Q, TIPO_SCAR) values ('T1', 1, 2, '1')"},
      {105, "PRODOTTI", "105", "insert into PRODOTTI (ID_PROD, CODICE) values (1, 'A')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const QString path = copyOf(stocktest::database(c.from), tmp, QString("fail%1.fdb").arg(c.from));
    {
      Conn conn(path);
      // The trigger fires once per updated row. With the table empty the update would touch
      // nothing, and the pass would go through to 107.
      conn.exec(c.fillSql);
      conn.exec("create exception STOP_IT 'fermo'");
      conn.exec(QString("create trigger T_STOP for %1 before update as begin exception STOP_IT; end").arg(c.table));
    }
    const auto r = upgrade(path);
    EXPECT_FALSE(r.ok());
    // The text of STOP_IT must reach the caller, which also tells this failure from an unexpected
    // one.
    EXPECT_TRUE(r.error.contains("fermo")) << r.error.toStdString();
    EXPECT_EQ(r.reached, c.stopsAt);
    {
      Conn conn(path);
      EXPECT_EQ(conn.version(), c.stopsAt);
      conn.exec("drop trigger T_STOP");
    }
    const auto again = upgrade(path);
    EXPECT_TRUE(again.ok()) << again.error.toStdString();
    Conn conn(path);
    EXPECT_EQ(conn.version(), "107");
  }
}

TEST(StockSchema, LaterColumnsAlreadyThereAreKeptAndTheOthersAdded) {
  lmtest::TempDir tmp;
  const QString path = copyOf(stocktest::database(106), tmp);
  {
    Conn c(path);
    // Firebird refuses to add a column that exists, so the pass has to skip this one and still add
    // the others to reach 107.
    c.exec("alter table PRODOTTI add CODICE_FORN varchar(30)");
    c.exec("insert into DESTINATARI (SIGLA, DESCRIZIONE) values ('AA', 'Studio')");
  }
  const auto r = upgrade(path);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  Conn c(path);
  EXPECT_EQ(c.version(), "107");
  for (const char* col : {"CODICE_FORN", "STUDI_SETT", "SEDE_STOCC"}) EXPECT_TRUE(c.db.columnExists("PRODOTTI", col)) << col;
  // The row was written before the pass without a TIPO and reads 0 after it; the insert below
  // repeats its SIGLA with TIPO 1.
  EXPECT_EQ(c.rows("select SIGLA, TIPO from DESTINATARI"), QStringList{"AA|0"});
  // The same code may now stand in two lists.
  c.exec("insert into DESTINATARI (SIGLA, DESCRIZIONE, TIPO) values ('AA', 'Armadio', 1)");
}

// Files made before the base schema indexed the loads by product get the index
// at the pass, at the version they are at, which stays; the next pass runs nothing.
TEST(StockSchema, AFileWithoutTheLoadsIndexGetsItAndKeepsItsData) {
  lmtest::TempDir tmp;
  QString expected;
  {
    Conn c(copyOf(stocktest::database(), tmp, "new.fdb"));
    expected = db::metadataDump(&c.db);
  }
  QStringList ran;
  dbcheck::SetUpgradeStatementHook([&ran](const QString&, const QString&, const QString& sql) { ran << sql; });
  // Declared after `ran`, so destroyed before it: the hook, which holds a reference to the list,
  // is removed while the list still exists, also when an ASSERT leaves the test early.
  struct HookOff {
    ~HookOff() { dbcheck::SetUpgradeStatementHook({}); }
  } hookOff;
  // The case at 107 expects no steps and yet the index: adding it is not tied to a version step.
  const struct {
    int from;
    QStringList steps;
  } cases[] = {{104, {"105", "106", "107"}}, {107, {}}};
  const char* const data[] = {"select ID_PROD, CODICE, QCARICO, PREZZO_MEDIO, PREZZO_UACQ from PRODOTTI order by 1",
                              "select ID_CARICO, ID_PROD, QUANTITA, PREZZO from CARICO order by 1"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const QString path = copyOf(stocktest::database(c.from), tmp, QString("old%1.fdb").arg(c.from));
    QStringList before;
    {
      Conn conn(path);
      conn.exec("drop index CARICO_ID_PROD");
      conn.exec("insert into PRODOTTI (ID_PROD, CODICE, QCARICO_INIZ, QCARICO, QSCARICO, QPERDITA) values (1, 'A', 0, 0, 0, 0)");
      conn.exec("insert into PRODOTTI (ID_PROD, CODICE, QCARICO_INIZ, QCARICO, QSCARICO, QPERDITA) values (2, 'B', 0, 0, 0, 0)");
      conn.exec("insert into CARICO (ID_CARICO, ID_PROD, DATA, QUANTITA, PREZZO) values (1, 1, '2026-01-10', 4, 10)");
      conn.exec("insert into CARICO (ID_CARICO, ID_PROD, DATA, QUANTITA, PREZZO) values (2, 2, '2026-01-11', 2, 3.5)");
      // Read after the inserts, so it includes the quantities and prices the database derived from
      // the loads.
      for (const char* q : data) before << conn.rows(q);
      // Makes sure the file differs beforehand; for the one at 107 the dropped index is what makes
      // the difference.
      ASSERT_NE(db::metadataDump(&conn.db), expected);
    }
    // Building a fixture that is not cached yet runs an upgrade too, and the hook records its
    // statements; they must not count for this pass.
    ran.clear();
    const auto r = upgrade(path);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.steps, c.steps);
    // Matches a whole list entry, so the statement's text has to be exactly this.
    EXPECT_TRUE(ran.contains("CREATE INDEX CARICO_ID_PROD ON CARICO (ID_PROD)")) << ran.join('\n').toStdString();
    {
      Conn conn(path);
      EXPECT_EQ(conn.version(), "107");
      EXPECT_EQ(db::metadataDump(&conn.db), expected);
      QStringList after;
      for (const char* q : data) after << conn.rows(q);
      EXPECT_EQ(after, before);
    }
    ran.clear();
    const auto again = upgrade(path);
    EXPECT_TRUE(again.ok()) << again.error.toStdString();
    EXPECT_TRUE(again.steps.isEmpty());
    EXPECT_TRUE(ran.isEmpty()) << ran.join('\n').toStdString();
    Conn conn(path);
    EXPECT_EQ(conn.version(), "107");
    EXPECT_EQ(db::metadataDump(&conn.db), expected);
  }
}

TEST(StockSchema, DatabaseKeepsQuantitiesPricesAndValues) {
  lmtest::TempDir tmp;
  const QString path = copyOf(stocktest::database(), tmp);
  Conn c(path);
  c.exec("insert into IVA (SIGLA, DESCR, VALORE) values ('22', 'Iva 22%', 22)");
  c.exec("insert into PRODOTTI (ID_PROD, CODICE, NOME, QCARICO_INIZ, QCARICO, QSCARICO, QPERDITA, PREZZO_MEDIO, "
         "PREZZO_UACQ, ID_IVA) values (1, 'GU01', 'Guanti', 2, 0, 0, 0, 0, 0, '22')");
  // Products 2 and 3 have no VAT code and an unknown one; neither may appear in the value views
  // queried below.
  c.exec("insert into PRODOTTI (ID_PROD, CODICE, QCARICO_INIZ, QCARICO, QSCARICO, QPERDITA, ID_IVA) values (2, 'X', 0, 0, 0, 0, NULL)");
  c.exec("insert into PRODOTTI (ID_PROD, CODICE, QCARICO_INIZ, QCARICO, QSCARICO, QPERDITA, ID_IVA) values (3, 'Y', 0, 0, 0, 0, '99')");
  // Loads of 4 at 10.00 and 6 at 13.80 (later): average 12.28, last 13.80.
  c.exec("insert into CARICO (ID_CARICO, ID_PROD, DATA, QUANTITA, PREZZO) values (1, 1, '2026-01-10', 4, 10)");
  c.exec("insert into CARICO (ID_CARICO, ID_PROD, DATA, QUANTITA, PREZZO) values (2, 1, '2026-02-10', 6, 13.80)");
  c.exec("insert into SCARICO (ID_SCARICO, ID_PROD, QUANTITA) values (1, 1, 5)");
  c.exec("insert into PERDITE (ID_PERDITE, ID_PROD, QUANTITA) values (1, 1, 1)");
  // On hand is opening stock plus loads minus unloads and losses: 2 + 10 - 5 - 1 = 6. The opening
  // 2 stays out of QCARICO and of the average, (4 x 10 + 6 x 13.80) / 10 = 12.28.
  EXPECT_EQ(c.rows("select QCARICO, QSCARICO, QPERDITA, QGIACENZA, PREZZO_MEDIO, PREZZO_UACQ, QUANT_UACQ, DATA_UACQ, "
                   "NOMECOMPLETO from PRODOTTI where ID_PROD = 1"),
            QStringList{"10|5|1|6|12.2800|13.8000|6|2026-02-10|GU01 - Guanti"});
  // A changed quantity and a deleted load follow; the last load gone, the earlier one is the last purchase.
  c.exec("update SCARICO set QUANTITA = 3 where ID_SCARICO = 1");
  c.exec("delete from CARICO where ID_CARICO = 2");
  // Now 2 + 4 - 3 - 1 = 2 on hand, with the remaining load giving both prices.
  EXPECT_EQ(c.rows("select QCARICO, QSCARICO, QGIACENZA, PREZZO_MEDIO, PREZZO_UACQ from PRODOTTI where ID_PROD = 1"),
            QStringList{"4|3|2|10.0000|10.0000"});
  // A worked figure: on hand 6 at average 12.20 with VAT 22 is worth 60 net.
  c.exec("delete from CARICO");
  c.exec("delete from SCARICO");
  c.exec("delete from PERDITE");
  // Set by hand only after the movements are gone, because deleting them changes these same
  // columns. On hand is 2 + 10 - 5 - 1 = 6, and 12.20 / 1.22 = 10 net each, hence 60.
  c.exec("update PRODOTTI set QCARICO = 10, QSCARICO = 5, QPERDITA = 1, PREZZO_MEDIO = 12.20 where ID_PROD = 1");
  EXPECT_EQ(c.rows("select ID_PROD, PR_GIACENZE from VALORE_PRODOTTI_NI"), QStringList{"1|60"});
  EXPECT_EQ(c.rows("select ID_PROD from VALORE_PRODOTTI1_NI"), QStringList{"1"});
  EXPECT_EQ(c.scalar("select ID_EXISTPROD from COD_PROD_EXIST('GU01')").toInt(), 1);
  EXPECT_EQ(c.scalar("select ID_EXISTPROD from COD_PROD_EXIST('ZZ')").toInt(), 0);
  // An order's lines go with it.
  c.exec("insert into ORDINI (ID_ORD, ID_OP, STATO) values (1, 'AB', 0)");
  // PREZZO is not given: the database works it out as 3 x 2.5 = 7.5.
  c.exec("insert into DETT_ORDINI (ID_DETT_ORD, ID_ORD, ID_PROD, Q, PREZZOUNITARIO) values (1, 1, 1, 3, 2.5)");
  EXPECT_EQ(c.scalar("select PREZZO from DETT_ORDINI").toDouble(), 7.5);
  c.exec("delete from ORDINI");
  EXPECT_EQ(c.scalar("select count(*) from DETT_ORDINI").toInt(), 0);
}

}  // namespace
