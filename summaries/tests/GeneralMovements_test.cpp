// The general movements of a data file: register rows, deleting one with its scan,
// the period's deletion, copy and move in one transaction of the destination.
#include "CashFixture.h"
#include "GeneralMovements.h"
#include "MemDataSet.h"

using namespace cashtest;

namespace {

const QDate kD1(2026, 3, 1), kD2(2026, 3, 31);

// Reads over the connection under test, so rows left by a copy that was not rolled back would
// show. The commit then closes the read's transaction, and the next call on this connection does
// not start inside it.
QStringList contabRows(db::Database* d) {
  const QStringList r = pattest::rows(d, "select CODICE_CLIENTE, TIPO, DESCRIZIONE, IMPORTO from CONTAB order by DATA, AUTOID");
  d->defaultTransaction()->commit();
  return r;
}

TEST(GeneralMovements, RegisterRowsOfGiroAndMovementWithoutCash) {
  auto d = pattest::open(fileWith({{5, "2026-03-02", "30", "B1", "B2", "", "giro"},
                                   {11, "2026-03-03", "40", "B1", "", "", "rettifica"},
                                   {3, "2026-03-04", "-5", "B1", "", "", "storno spesa"},
                                   {0, "2026-03-05", "9", "B1", "", "", "paziente", 7},
                                   {4, "2026-04-01", "9", "B1", "", "", "fuori periodo"}}));
  ds::MemDataSet rows;
  genmov::DefineRegisterFields(rows);
  rows.open();
  int contRec = 0;
  // The file index passed here counts from 0, while the nFile column counts from 1: index 1 is
  // listed as file 2.
  genmov::LoadFileMovements(rows, 1, *d, kD1, kD2, QString(), contRec);
  QStringList got;
  for (rows.first(); !rows.eof(); rows.next())
    got << QString("%1 %2 +%3 -%4 [%5>%6] file %7")
               .arg(rows.fieldByName("ContRec").asString(), rows.fieldByName("Descrizione").asString(),
                    rows.fieldByName("Entrata").asCurrency().toString(0), rows.fieldByName("Uscita").asCurrency().toString(0),
                    rows.fieldByName("CB").asString(), rows.fieldByName("BancaGiro").asString(),
                    rows.fieldByName("nFile").asString());
  // A giro fills both sides with its 30 and names both desks. Kind 11 keeps its amount but shows
  // no desk, although its row has B1. The negative expense moves to the money in. The row of
  // customer 7 and the one of April are left out and use up no ContRec number.
  EXPECT_EQ(got, (QStringList{"1 giro +30 -30 [B1>B2] file 2", "2 rettifica +40 -0 [>] file 2",
                              "3 storno spesa +5 -0 [B1>] file 2"}));
}

TEST(GeneralMovements, DeletingAMovementWithItsScanTellsTheMainProgramTheLink) {
  // The movement and its scan are tied by text: SCANDOC of the CONTAB row equals TIPO of the
  // DOCUMENTI row.
  auto d = pattest::open(fileWith(
      {{3, "2026-03-02", "30", "B1", "", "", "spesa", 0, 77}},
      {"update CONTAB set SCANDOC = 'file|scan1' where AUTOID = 77",
       "insert into DOCUMENTI (CODICE_CLIENTE, TIPO, IDTIPO, LINK) values (0, 'file|scan1', 6, '+\\scan\\s1.pdf')"}));
  QStringList told;
  genmov::DeleteMovement(*d, 77, "file|scan1", [&](const QString& l) { told << l; });
  // The callback gets the LINK as stored in DOCUMENTI, once, although that row is gone when the
  // call has finished.
  EXPECT_EQ(told, QStringList{"+\\scan\\s1.pdf"});
  EXPECT_TRUE(contabRows(d.get()).isEmpty());
  EXPECT_TRUE(pattest::rows(d.get(), "select IDDOC from DOCUMENTI where IDTIPO = 6").isEmpty());
}

TEST(GeneralMovements, PeriodDeleteTakesEveryGeneralMovementOnly) {
  auto d = pattest::open(fileWith({{3, "2026-03-02", "30", "B1", "", "", "spesa"},
                                   {5, "2026-03-02", "30", "B1", "B2", "", "giro"},
                                   {0, "2026-03-05", "9", "B1", "", "", "paziente", 7},
                                   {4, "2026-04-01", "9", "B1", "", "", "aprile"}}));
  genmov::DeletePeriodInFile(*d, kD1, kD2);
  // Customer 7's payment is inside the period but belongs to a customer, so it stays; the movement
  // of 1 April falls one day after kD2.
  EXPECT_EQ(contabRows(d.get()), (QStringList{"7|0|paziente|9", "0|4|aprile|9"}));
}

TEST(GeneralMovements, CopyIsAllOrNothingAndMoveDeletesOnlyAfterIt) {
  // "BAD" is the middle one of the three general movements by date, so a copy that kept what it
  // managed to write would leave another one behind.
  const std::vector<Mov> movs = {{3, "2026-03-02", "30", "B1", "", "", "spesa"},
                                 {4, "2026-03-03", "12", "B1", "", "", "BAD"},
                                 {5, "2026-03-04", "7", "B1", "B2", "", "giro"},
                                 {0, "2026-03-05", "9", "B1", "", "", "paziente", 7}};
  auto src = pattest::open(fileWith(movs));
  // a destination that refuses the second movement
  auto dst = pattest::open(fileWith({{3, "2026-02-01", "1", "B1", "", "", "già qui"}},
                                    {"alter table CONTAB add constraint CK_TEST check (DESCRIZIONE is null or DESCRIZIONE <> 'BAD')"}));
  // The last argument asks for a move, which makes this failure the dangerous case: the source may
  // lose rows only once the destination has them.
  EXPECT_ANY_THROW(genmov::CopyMovements(*src, *dst, kD1, kD2, true));
  EXPECT_EQ(contabRows(dst.get()), QStringList{"0|3|già qui|1"});
  EXPECT_EQ(contabRows(src.get()).size(), 4);  // nothing moved away

  pattest::exec(src.get(), "update CONTAB set DESCRIZIONE = 'ok' where DESCRIZIONE = 'BAD'");
  src->defaultTransaction()->commit();
  // Runs on the same two connections as the failed attempt, so that failure must leave both
  // usable. The result counts the copied movements, without the row of customer 7.
  EXPECT_EQ(genmov::CopyMovements(*src, *dst, kD1, kD2, true), 3);
  EXPECT_EQ(contabRows(dst.get()), (QStringList{"0|3|già qui|1", "0|3|spesa|30", "0|4|ok|12", "0|5|giro|7"}));
  EXPECT_EQ(contabRows(src.get()), QStringList{"7|0|paziente|9"});
  // a copy leaves the source as it is
  auto third = pattest::open(fileWith({}));
  // Three of the four rows in dst are copied: "già qui" is dated 1 February, before the period.
  // With false as the last argument nothing is deleted, so dst still has four.
  EXPECT_EQ(genmov::CopyMovements(*dst, *third, kD1, kD2, false), 3);
  EXPECT_EQ(contabRows(dst.get()).size(), 4);
}

}  // namespace
