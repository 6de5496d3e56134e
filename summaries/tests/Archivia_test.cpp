// The accounting archive run: kinds and sides, the duplicate stop, the deletion
// choice, lines copied under the archived movement.
#include "Archivia.h"
#include "CashFixture.h"

using namespace cashtest;

namespace {

// Archives the March 2026 movements of one patient file into a second, initially empty one, and
// compares the rows that arrive in CONTAB and DETTAGLIOFAT. run() makes a new TAccountingArchive
// for each pass, but the archive database lasts for the whole test. Rows of an earlier pass
// therefore meet the next one, which the duplicate and deletion checks rely on.
const QDate kD1(2026, 3, 1), kD2(2026, 3, 31);

QStringList archived(db::Database* d) {
  const QStringList r = pattest::rows(d, "select CODICE_CLIENTE, TIPO, AUTOID, NUMERO from CONTAB order by TIPO, AUTOID");
  // Ends the reading transaction, so that the next run() does not find it open on the same
  // connection.
  d->defaultTransaction()->commit();
  return r;
}

class ArchiveTest : public ::testing::Test {
protected:
  std::unique_ptr<db::Database> arch, file;
  QStringList said;
  void SetUp() override {
    arch = pattest::open(pattest::newFile());
    // Six movements fall in March; the seventh, of 2 April, must stay out. Movements 14 and 15 are
    // both of type 3 and differ in the client, 0 and 7.
    file = pattest::open(fileWith(
        {{0, "2026-03-02", "30", "B1", "", "", "pagamento", 7, 11},
         {1, "2026-03-02", "30", "", "", "", "fattura", 7, 12, "5"},
         {7, "2026-03-03", "90", "", "", "", "fattura fornitore", 9, 13, "F1"},
         {3, "2026-03-04", "10", "B1", "", "", "spesa", 0, 14},
         {3, "2026-03-04", "10", "B1", "", "", "spesa di un paziente", 7, 15},
         {11, "2026-03-05", "5", "", "", "", "rettifica", 0, 16},
         {0, "2026-04-02", "30", "B1", "", "", "aprile", 7, 17}},
        {"update CONTAB set APICE = 'bis' where AUTOID = 13",
         "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO) values (9, 0, 13, 1, 30)",
         "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO) values (9, 0, 13, 2, 30)",
         "insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, PREZZO) values (9, 0, 13, 3, 30)"}));
  }
  bool run(const cash::TArchiveKinds& k, bool deleteFirst = false) {
    TAccountingArchive a(*arch);
    a.showMessage = [this](const QString& m) { said << m; };
    // Clears the same kinds and period first; otherwise a repeated pass meets its own earlier
    // rows.
    if (deleteFirst) a.DeletePeriod(k, kD1, kD2);
    return a.Archive({{file.get(), "studio.gdb"}}, k, kD1, kD2);
  }
};

TEST_F(ArchiveTest, AllKindsWithLinesThenTheDuplicateStopsAndTheDeletionMakesOneCopy) {
  ASSERT_TRUE(run({}));
  // The supplier's invoice joins number and suffix: "F1" and "bis" give "F1 bis".
  EXPECT_EQ(archived(arch.get()), (QStringList{"7|0|11|", "7|1|12|5", "0|3|14|", "7|3|15|", "9|7|13|F1 bis", "0|11|16|"}));
  EXPECT_EQ(pattest::rows(arch.get(), "select AUTOID, PROGRESSIVO from DETTAGLIOFAT order by PROGRESSIVO"),
            (QStringList{"13|1", "13|2", "13|3"}));
  arch->defaultTransaction()->commit();
  EXPECT_FALSE(run({}));
  // One message although all six movements are already there: the run stops at the first
  // duplicate.
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].startsWith("Problemi di record duplicato:\r\nNominativo: ")) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains("File: studio.gdb"));
  ASSERT_TRUE(run({}, true));
  // Six rows again, not twelve.
  EXPECT_EQ(archived(arch.get()).size(), 6);
}

TEST_F(ArchiveTest, GeneralMovementsAloneTakeOnlyThePractices) {
  cash::TArchiveKinds k;
  // The kinds start switched on, so a test turns off what it does not want.
  k.primaNota = k.fatture = false;
  k.clienti = k.fornitori = false;  // they do not matter here
  ASSERT_TRUE(run(k));
  EXPECT_EQ(archived(arch.get()), (QStringList{"0|3|14|", "0|11|16|"}));
  // suppliers only, payments and invoices
  cash::TArchiveKinds s;
  s.movGenerali = false;
  s.clienti = false;
  // The deletion covers just the kinds in s, so general movements 14 and 16 of the first pass
  // remain and supplier invoice 13 joins them.
  ASSERT_TRUE(run(s, true));
  EXPECT_EQ(archived(arch.get()), (QStringList{"0|3|14|", "9|7|13|F1 bis", "0|11|16|"}));
}

}  // namespace
