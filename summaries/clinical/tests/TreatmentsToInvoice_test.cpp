// What is still to invoice at a date over a real patient file: the balance in force,
// both passes with their negated rows, the carry-forward row and the totals, the
// invoices of a treatment, and the two repairs of older data.
#include <QTemporaryDir>

#include "ClinicalFixture.h"
#include "LmError.h"
#include "TreatmentsToInvoice.h"

using namespace clintest;

namespace {

QStringList practice() {
  return {
      patient(7, "Rossi", "Ada"), folder(7, 1, "0"),
      // done in the span, not invoiced
      chart(7, 1, 11, "A", "1", "2026-02-01", "2026-02-10", "100", {"STATO=0", "PREZZO=110"}),
      // invoiced only after the date
      chart(7, 1, 12, "B", "1", "2026-02-01", "2026-02-11", "200", {"IDFATT=500"}),
      invoice(7, 1, 500, "2026-04-05", "20/2026"), line(7, 1, 500, 1, "B", "200", 12),
      // partly invoiced before the date: invoiced
      chart(7, 1, 13, "C", "1", "2026-02-01", "2026-02-12", "300", {"STATO=0", "IDFATT=501"}),
      invoice(7, 1, 501, "2026-03-01", "10/2026"), line(7, 1, 501, 1, "C", "100", 13),
      // done before the balance, invoiced in the span: negated; a line at 0 keeps it positive
      chart(7, 1, 14, "D", "1", "2025-11-01", "2025-11-10", "150", {"STATO=0", "IDFATT=502"}),
      invoice(7, 1, 502, "2026-02-01", "5/2026"), line(7, 1, 502, 1, "D", "150", 14),
      chart(7, 1, 15, "E", "1", "2025-11-01", "2025-11-11", "80", {"IDFATT=503"}),
      invoice(7, 1, 503, "2026-02-02", "6/2026"), line(7, 1, 503, 1, "E", "0", 15),
      // left out of this list
      chart(7, 1, 16, "F", "1", "2026-03-01", "2026-03-01", "90", {"IDFATT=1"}),
      // to do, excluded: not counted after a balance
      chart(7, 1, 17, "G", "0", "2026-03-02", "2026-03-02", "60"),
      chart(7, 1, 18, "H", "1", "2026-03-03", "2026-03-03", "70", {"STATO=1"}),
      // agreement rows
      chart(7, 1, 19, "I", "1", "2026-03-04", "2026-03-04", "40", {"CONVENZIONE='1'"}),
      chart(7, 1, 20, "J", "1", "2026-03-05", "2026-03-05", "100", {"PREZZO_CONV=25"}),
      // after the date
      chart(7, 1, 21, "K", "1", "2026-04-02", "2026-04-02", "500"),
      // older data: lines not linked; an attached row
      chart(7, 1, 22, "CONS", "1", "2026-02-01", "2026-02-20", "50", {"IDFATT=504"}),
      chart(7, 1, 23, "IMPL", "1", "2026-02-01", "2026-02-20", "30", {"IDFATT=504", "PROGRESSIVO=1"}),
      invoice(7, 1, 504, "2026-04-10", "30/2026"), line(7, 1, 504, 1, "CONS", "50", 0), line(7, 1, 504, 2, "CONS", "50", 0),
      line(7, 1, 504, 3, "IMPL", "30", 0),
  };
}

// The balances of the screen, as the configuration database would give them.
class Balances : public ds::MemDataSet {
public:
  Balances(std::initializer_list<std::pair<QDate, int>> rows) {
    addField("DATA_SALDO", ds::FieldType::Date);
    addField("IMPORTO", ds::FieldType::Currency);
    open();
    for (const auto& [d, v] : rows) {
      append();
      fieldByName("DATA_SALDO").setAsDate(d);
      fieldByName("IMPORTO").setAsCurrency(Currency::fromInt(v));
      post();
    }
  }
};

class TreatmentsToInvoiceTest : public ::testing::Test {
protected:
  std::unique_ptr<db::Database> file;
  TTreatmentsToInvoice t;
  Balances saldi{{QDate(2026, 3, 31), 5000}, {QDate(2025, 12, 31), 1000}};
  QStringList failed;
  void SetUp() override {
    file = pattest::open(fileWith(practice()));
    t.onFileError = [this](int f, const QString& e) { failed << QString::number(f) + " " + e; };
  }
  std::string rows(const QString& field) { return column(t.dxMemData1, field); }
};

TEST_F(TreatmentsToInvoiceTest, BalancePickedBeforeOnAndWithoutADate) {
  t.CalcolaSaldoIniziale(saldi, QDate(2026, 3, 31));  // the balance of the date itself is not used
  EXPECT_EQ(t.dsaldo, QDate(2025, 12, 31));
  EXPECT_EQ(t.d1, QDate(2026, 1, 1));
  EXPECT_EQ(t.dxMemData2.fieldByName("saldoiniziale").asCurrency().toString(2), "1000,00");
  EXPECT_EQ(t.dxMemData2.fieldByName("datafine").asDate(), QDate(2026, 3, 31));
  t.CalcolaSaldoIniziale(saldi, QDate(2026, 4, 1));
  EXPECT_EQ(t.dxMemData2.fieldByName("saldoiniziale").asCurrency().toString(2), "5000,00");
  t.CalcolaSaldoIniziale(saldi, QDate(2025, 12, 31));
  EXPECT_FALSE(t.d1.isValid());
  EXPECT_FALSE(t.dsaldo.isValid());
  EXPECT_TRUE(t.dxMemData2.fieldByName("datasaldoinit").isNull());
  EXPECT_EQ(t.dxMemData2.fieldByName("saldoiniziale").asCurrency().toString(2), "0,00");
}

TEST_F(TreatmentsToInvoiceTest, BothPassesCarryForwardAndTotals) {
  t.CalcolaSaldoIniziale(saldi, QDate(2026, 3, 31));
  QStringList progress;
  t.progress = [&](bool second, int i, int n) { progress << QString("%1 %2/%3").arg(second ? 2 : 1).arg(i).arg(n); };
  ASSERT_TRUE(t.Avvia({file.get()})) << failed.join("; ").toStdString();
  // the carry-forward row first, then the first pass, then the second (negated, in red)
  EXPECT_EQ(rows("Terapia"), "+,A,B,I,J,CONS,-IMPL,D,E");
  EXPECT_EQ(rows("Prezzo"), "1000,00,100,00,200,00,40,00,100,00,50,00,30,00,-150,00,80,00");
  EXPECT_EQ(rows("secondpass"), "0,0,0,0,0,0,0,1,1");
  EXPECT_EQ(rows("prezzo_conv"), "-,-,-,40,00,25,00,-,-,-,-");
  EXPECT_EQ(rows("prezzo_paz"), "-,100,00,200,00,0,00,75,00,50,00,30,00,-150,00,80,00");
  EXPECT_EQ(rows("prezzo_listino"), "-,110,00,0,00,0,00,0,00,0,00,0,00,0,00,0,00");
  ds::MemDataSet& box = t.dxMemData2;
  EXPECT_EQ(box.fieldByName("saldoperiodo").asCurrency().toString(2), "450,00");
  EXPECT_EQ(box.fieldByName("saldototale").asCurrency().toString(2), "1450,00");
  // the footer sum of Prezzo is the total
  Currency sum;
  for (t.dxMemData1.first(); !t.dxMemData1.eof(); t.dxMemData1.next()) sum += t.dxMemData1.fieldByName("Prezzo").asCurrency();
  EXPECT_EQ(sum.toString(2), "1450,00");
  ASSERT_TRUE(t.dxMemData1.locate("Terapia", "D"));
  EXPECT_EQ(t.dxMemData1.fieldByName("File").asInteger(), 0);
  EXPECT_TRUE(t.dxMemData1.fieldByName("Fatturata").asBoolean());
  EXPECT_EQ(progress.last(), "2 2/2");
  EXPECT_TRUE(progress.contains("1 7/7")) << progress.join(";").toStdString();

  // the box unticked and ticked again: the row goes and comes back at the top
  t.ShowCarryForward(false);
  EXPECT_EQ(rows("Terapia").substr(0, 2), "A,");
  t.ShowCarryForward(true);
  EXPECT_EQ(rows("Terapia").substr(0, 2), "+,");
  // without the box the list has no carry-forward row
  t.riportaSaldo = false;
  ASSERT_TRUE(t.Avvia({file.get()}));
  EXPECT_EQ(rows("Terapia"), "A,B,I,J,CONS,-IMPL,D,E");

  // no balance before the date: everything done by then, in any state; no second pass
  t.CalcolaSaldoIniziale(saldi, QDate(2025, 12, 31));
  ASSERT_TRUE(t.Avvia({file.get()}));
  EXPECT_EQ(rows("Terapia"), "D,E");
  EXPECT_EQ(rows("Prezzo"), "150,00,80,00");
  EXPECT_EQ(t.dxMemData2.fieldByName("saldototale").asCurrency().toString(2), "230,00");
  t.CalcolaSaldoIniziale(saldi, QDate(2026, 3, 31));
  EXPECT_TRUE(failed.isEmpty());
}

TEST_F(TreatmentsToInvoiceTest, InvoicesOfATreatmentAndRepairs) {
  auto inv = TTreatmentsToInvoice::FattureDellaPrestazione(*file, 13);
  ASSERT_EQ(inv.size(), 1u);
  EXPECT_EQ(inv[0].first, QDate(2026, 3, 1));
  EXPECT_EQ(inv[0].second, "10/2026");
  EXPECT_TRUE(TTreatmentsToInvoice::FattureDellaPrestazione(*file, 11).empty());  // "Nessuna fattura trovata"

  // before any computation: said, nothing changed
  try {
    t.AggiornaIdTer([this](int) { return file.get(); });
    ADD_FAILURE();
  } catch (const lm::Error& e) {
    EXPECT_EQ(e.message(), "Avviare prima la query di statistica");
  }
  t.CalcolaSaldoIniziale(saldi, QDate(2026, 3, 31));
  ASSERT_TRUE(t.Avvia({file.get()}));
  t.AggiornaIdTer([this](int) { return file.get(); });
  auto check = pattest::open(file->databaseName());
  // the first unlinked line with the row's code; the attached row's code without its "-"
  EXPECT_EQ(pattest::rows(check.get(), "select PROGRESSIVO, IDTER from DETTAGLIOFAT where AUTOID = 504 order by PROGRESSIVO"),
            (QStringList{"1|22", "2|", "3|23"}));
  EXPECT_EQ(pattest::rows(check.get(), "select IDTER from DETTAGLIOFAT where AUTOID = 500"), QStringList{"12"});
  check->close();

  // the invoice's date into the invoiced treatments without one
  TTreatmentsToInvoice::AggiornaDataFattura({file.get()});
  check = pattest::open(file->databaseName());
  EXPECT_EQ(pattest::rows(check.get(), "select AUTOID, cast(DATA_FATT as date) from CLINICA where AUTOID in (11, 12, 16) order by AUTOID"),
            (QStringList{"11|", "12|2026-04-05T00:00:00", "16|"}));
  check->close();

  // a failing update: the error; what was committed before stays
  QTemporaryDir dir;
  db::Database missing;
  missing.setDatabaseName(dir.filePath("none.fdb"));
  EXPECT_THROW(TTreatmentsToInvoice::AggiornaDataFattura({file.get(), &missing}), std::exception);
  EXPECT_THROW(t.AggiornaIdTer([&missing](int) { return &missing; }), std::exception);
}

}  // namespace
