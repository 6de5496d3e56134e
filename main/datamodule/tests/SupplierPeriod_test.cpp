// Deleting a settled period of the supplier accounts over several data files:
// each box its rows, patients' rows kept, a failing file stops the run with the
// files before it done.
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "money/SupplierPeriod.h"

namespace {

// Supplier 1 and patient 2; in and out of 2024 a payment (8), a paid and an unpaid
// invoice (7), a paid due date of each (2), a patient payment (0).
QString supplierFile() {
  QStringList s = {
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (1, 'DENTAL SRL', 1)",
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (2, 'ROSSI', 0)",
  };
  // Runs on over both dates, so the 2024 rows take AUTOID 1 to 6 and the 2025 rows 7 to 12.
  int id = 1;
  // The second date is the day after kTo, so a period end that reached one day too far would show
  // up as missing rows.
  for (const char* date : {"2024-06-01", "2025-01-01"}) {
    const QString d = QString::fromLatin1(date);
    auto row = [&](int cli, int tipo, const char* pagato) {
      // PAGATO goes in already quoted or as a bare null, because quotes in the template would turn
      // null into text.
      s << QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, PAGATO) values "
                   "(%1, 1, %2, %3, '%4', %5)")
               .arg(cli)
               .arg(id++)
               .arg(tipo)
               .arg(d, pagato ? QString("'%1'").arg(pagato) : QString("null"));
    };
    row(1, 8, nullptr);
    row(1, 7, "1");
    row(1, 7, "0");
    row(1, 2, "1");
    row(2, 2, "1");
    row(2, 0, nullptr);
  }
  return pattest::newFileWith(s);
}

QStringList left(const QString& file) {
  auto d = pattest::open(file);
  // In SQL a null operand makes the whole concatenation null, hence the '-' for a missing PAGATO.
  // Ordering by AUTOID gives insertion order, so the lists can be compared as they are.
  return pattest::rows(d.get(), "select CODICE_CLIENTE || '/' || TIPO || '/' || coalesce(PAGATO, '-') || '/' || "
                                "extract(year from DATA) from CONTAB order by AUTOID");
}

const QDate kFrom(2024, 1, 1), kTo(2024, 12, 31);
const QStringList kNextYear = {"1/8/-/2025", "1/7/1/2025", "1/7/0/2025", "1/2/1/2025", "2/2/1/2025", "2/0/-/2025"};

}  // namespace

TEST(SupplierPeriod, EachBoxDeletesItsRowsInEveryFileAndKeepsPatients) {
  // left2024 holds the 2024 rows that must survive. With only fat set, 1/7/1 goes while the unpaid
  // 1/7/0 stays; the rows of patient 2 are in every list.
  struct Case {
    bool pag, fat, scad;
    QStringList left2024;
  } cases[] = {
      {true, true, true, {"1/7/0/2024", "2/2/1/2024", "2/0/-/2024"}},
      {false, true, false, {"1/8/-/2024", "1/7/0/2024", "1/2/1/2024", "2/2/1/2024", "2/0/-/2024"}},
      {true, false, false, {"1/7/1/2024", "1/7/0/2024", "1/2/1/2024", "2/2/1/2024", "2/0/-/2024"}},
      {false, false, true, {"1/8/-/2024", "1/7/1/2024", "1/7/0/2024", "2/2/1/2024", "2/0/-/2024"}},
  };
  for (const Case& c : cases) {
    const QString a = supplierFile(), b = supplierFile();
    auto da = pattest::open(a), dbb = pattest::open(b);
    money::TPeriodoForn p{kFrom, kTo, c.pag, c.fat, c.scad};
    money::EliminaPeriodoForn({da.get(), dbb.get()}, p);
    // The deleting connections are dropped first; left() then reads through its own, which sees
    // only committed deletions.
    da.reset();
    dbb.reset();
    for (const QString& f : {a, b}) EXPECT_EQ(left(f), c.left2024 + kNextYear) << c.pag << c.fat << c.scad;
  }
  // With no box ticked there is nothing to delete, so the statement is empty.
  EXPECT_TRUE(money::StatementPeriodoForn({kFrom, kTo, false, false, false}).isEmpty());
}

TEST(SupplierPeriod, AFailingFileStopsAndEarlierFilesStayDone) {
  const QString a = supplierFile(), b = supplierFile(), c = supplierFile();
  {
    auto d = pattest::open(b);
    // Created before the trigger, whose body refers to it.
    pattest::execCommitted(d.get(), "create exception E_NO_DELETE 'vietato'");
    pattest::execCommitted(d.get(), "create trigger T_NO_DELETE for CONTAB before delete as begin exception E_NO_DELETE; end");
    d->defaultTransaction()->commit();
  }
  auto da = pattest::open(a), dbb = pattest::open(b), dc = pattest::open(c);
  try {
    money::EliminaPeriodoForn({da.get(), dbb.get(), dc.get()}, {kFrom, kTo, true, true, true});
    FAIL() << "the second file must fail";
  } catch (const money::TPeriodoFornError& e) {
    // The index counts from zero: 1 is the second file.
    EXPECT_EQ(e.fileIndex, 1);
    EXPECT_EQ(e.file, b);
  }
  da.reset();
  dbb.reset();
  dc.reset();
  // 12 rows less the three settled ones of 2024: 1/8/-, 1/7/1 and 1/2/1.
  EXPECT_EQ(left(a).size(), 9);
  EXPECT_EQ(left(b).size(), 12);
  // Still complete because the run stopped at b, although nothing in c would have refused the
  // deletion.
  EXPECT_EQ(left(c).size(), 12);
}
