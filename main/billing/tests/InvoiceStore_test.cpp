// The invoice editor's statements without a window: the duplicate-number check, the
// lines, the links of the invoiced treatments, the reissue, the unit of a save and
// the treatment list, on a patient data file.
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "InvoiceStore.h"

using fattura::TLine;
using fattura::TListRow;

namespace {

QString year(int offset, int day = 10) {
  return QDate(QDate::currentDate().year() + offset, 3, day).toString(Qt::ISODate);
}

// Patient 12 with folders 1 and 2; invoices of heading H2; chart rows 1..7:
//   1 done, free             2 done, IDFATT 0          3 done, IDFATT -10000 (with VAT)
//   4 done, invoice 50       5 done, invoice 60 (self)  6 not done, free
//   7 done, free, folder 2   8 done, free, excluded (STATO 1)
QString storeFile() {
  QStringList s = {
      "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, CLI_FOR) values (12, 'ROSSI', 0)",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA) values (12, 1, 1, '0')",
      "insert into CARTELLE (CODICE_CLIENTE, NUMERO_CARTELLA, MODULO, DISATTIVA) values (12, 2, 1, '0')",
      QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) "
              "values (12, 1, 50, 1, '%1', '5', 'H2')").arg(year(0)),
      QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE, APICE) "
              "values (12, 1, 51, 1, '%1', '5', 'H2', 'A')").arg(year(0)),
      QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) "
              "values (12, 1, 52, 6, '%1', '7', 'H2')").arg(year(0)),
      QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE) "
              "values (12, 1, 53, 1, '%1', '9', 'H2')").arg(year(-1)),
  };
  struct Row {
    int id, folder, fatto, stato;
    const char* idfatt;
  };
  const Row chart[] = {{1, 1, 1, 0, "null"}, {2, 1, 1, 0, "0"},    {3, 1, 1, 0, "-10000"}, {4, 1, 1, 0, "50"},
                       {5, 1, 1, 0, "60"},   {6, 1, 0, 0, "null"}, {7, 2, 1, 0, "null"},   {8, 1, 1, 1, "null"}};
  for (const Row& r : chart)
    s << QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, PREZZO, "
                 "FATTO, STATO, IDFATT, DATA, DATAFATTO) values (12, %1, %2, '1%2', 'T%2', 'Cura %2', 10, %3, %4, %5, "
                 "'%6', '%6')")
             .arg(r.folder)
             .arg(r.id)
             .arg(r.fatto)
             .arg(r.stato)
             .arg(r.idfatt)
             .arg(year(0, r.id));
  return pattest::newFileWith(s);
}

class InvoiceStoreTest : public ::testing::Test {
protected:
  QString file = storeFile();
  std::unique_ptr<db::Database> d = pattest::open(file);
  db::Transaction tr{d.get()};
  TInvoiceStore store{d.get(), &tr};
  // What the store's own transaction sees.
  QStringList inUnit(const QString& sql) {
    QStringList out;
    db::Query q(d.get(), &tr);
    q.setSQL(sql);
    q.execute();
    while (q.next()) out << q.value(0).asString().trimmed();
    return out;
  }
  // What another workstation sees.
  QStringList seen(const QString& sql) {
    auto other = pattest::open(file);
    QStringList out = pattest::rows(other.get(), sql);
    other->defaultTransaction()->commit();
    return out;
  }
  void TearDown() override {
    if (tr.inTransaction()) tr.rollback();
  }
};

TEST_F(InvoiceStoreTest, DuplicateNumber) {
  store.Begin();
  const int now = QDate::currentDate().year();
  struct Case {
    const char *numero, *intest;
    int tipo, anno;
    const char* apice;
    int autoid;
    bool exists;
  } cases[] = {
      {"5", "H2", 1, now, "", 99, true},        // same number, heading, kind, year
      {"5", "H2", 1, now, "", 50, false},       // the invoice itself
      {"5", "H1", 1, now, "", 99, false},       // another heading
      {"5", "H2", 1, now, "A", 99, true},       // same suffix
      {"5", "H2", 1, now, "B", 99, false},      // another suffix
      {"7", "H2", 1, now, "", 99, false},       // a pro-forma does not hold an invoice number
      {"7", "H2", 6, now, "", 99, true},        // ... but a pro-forma's
      {"9", "H2", 1, now, "", 99, false},       // last year's
      {"9", "H2", 1, now - 1, "", 99, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(store.NumeroEsistente(c.numero, c.intest, c.tipo, c.anno, c.apice, c.autoid), c.exists)
        << c.numero << " " << c.intest << " " << c.tipo << " " << c.anno << " '" << c.apice << "' " << c.autoid;
}

// Lines and links are one unit with the invoice row: nothing is seen before the
// commit, nothing stays after a rollback.
TEST_F(InvoiceStoreTest, LinesAndLinksAreOneUnit) {
  const TInvoiceKey key{12, 1, 60};
  TLine a;
  a.Q = 2;
  a.Terapia = "T1234567890";
  a.Descrizione = QString(90, 'x');
  a.Prezzo = Currency::fromString("12.5");
  a.DOTTORE = "ABC";
  a.IDTer = 1;
  TLine discount;  // no quantity, no printed price
  discount.Descrizione = "Sconto";
  QList<TListRow> rows;
  for (int id : {1, 7}) {
    TListRow r;
    r.IDTer = id;
    r.Cartella = id == 7 ? 2 : 0;
    r.Prezzo = r.PrezzoSC = Currency::fromString("8");
    rows << r;
  }
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    store.Begin();
    store.SalvaLineeDiDettaglio(key, {a, discount});
    EXPECT_TRUE(store.SalvakbmMemList(key, rows, QDate(2024, 5, 6)).isEmpty());
    EXPECT_EQ(seen("select count(*) from DETTAGLIOFAT").value(0), "0");
    if (commit) store.CommitRetaining();
    else store.Rollback();
    tr.commit();
    if (!commit) {
      EXPECT_EQ(seen("select count(*) from DETTAGLIOFAT").value(0), "0");
      EXPECT_EQ(seen("select count(*) from CLINICA where IDFATT = 60").value(0), "1");  // row 5 only
      continue;
    }
    EXPECT_EQ(seen("select PROGRESSIVO, Q, TERAPIA, char_length(DESCRIZIONE), cast(PREZZO * 100 as integer), DOTTORE, "
                   "IDTER from DETTAGLIOFAT where AUTOID = 60 order by PROGRESSIVO"),
              QStringList({"1|2|T1234567|80|1250|AB|1", "2|||6|||"}));
    EXPECT_EQ(seen("select AUTOID, NUMERO_CARTELLA, cast(PREZZOSC * 100 as integer), extract(month from DATA_FATT) from "
                   "CLINICA where IDFATT = 60 order by AUTOID"),
              QStringList({"1|1|800|5", "5|1||", "7|2|800|5"}));
  }
}

// A treatment is linked when it is free (null, 0, -10000 "with VAT") or already this
// invoice's; one invoiced by another invoice is not taken over and comes back.
TEST_F(InvoiceStoreTest, LinksTakeFreeTreatmentsOnly) {
  store.Begin();
  const struct {
    int id;
    bool linked;
  } cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {5, true}, {7, false /* in folder 2, listed as 1 */}};
  QList<TListRow> rows;
  for (const auto& c : cases) {
    TListRow r;
    r.IDTer = c.id;
    rows << r;
  }
  const QList<TListRow> back = store.SalvakbmMemList({12, 1, 60}, rows, QDate(2024, 5, 6));
  QList<int> notLinked;
  for (const TListRow& r : back) notLinked << r.IDTer;
  for (const auto& c : cases) EXPECT_EQ(!notLinked.contains(c.id), c.linked) << c.id;
  EXPECT_EQ(inUnit("select IDFATT from CLINICA where AUTOID = 4"), QStringList({"50"}));
}

TEST_F(InvoiceStoreTest, ReissueRemovesLinesAndOptionallyLinks) {
  for (bool links : {false, true}) {
    SCOPED_TRACE(links ? "with links" : "lines only");
    store.Begin();
    store.SalvaLineeDiDettaglio({12, 1, 60}, {TLine{}});
    store.TogliLineeECollegamenti({12, 1, 60}, links);
    EXPECT_EQ(inUnit("select count(*) from DETTAGLIOFAT"), QStringList({"0"}));
    EXPECT_EQ(inUnit("select count(*) from CLINICA where IDFATT = 60"), QStringList({links ? "0" : "1"}));
    store.Rollback();
  }
}

// The treatment list of a new invoice by its filter.
TEST_F(InvoiceStoreTest, TreatmentList) {
  tr.start();
  struct Case {
    const char* name;
    int showAll, curCiclo;
    std::optional<QDate> saldo;
    int riemetti;
    QList<int> ids;
  } cases[] = {
      {"fatte, non fatturate", 0, 0, std::nullopt, 0, {1, 2, 3}},
      {"non fatturate", 1, 0, std::nullopt, 0, {1, 2, 3, 6}},
      {"tutte", 2, 0, std::nullopt, 0, {1, 2, 3, 4, 5, 6}},
      {"tutte le cartelle attive", 0, 1, std::nullopt, 0, {1, 2, 3, 7}},
      {"dopo la fattura di saldo", 0, 0, QDate::fromString(year(0, 2), Qt::ISODate), 0, {3}},
      {"saldo senza data: nessun limite", 0, 0, QDate(), 0, {1, 2, 3}},
      {"riemissione: le proprie", 0, 0, std::nullopt, 60, {1, 2, 3, 5}},
  };
  for (const Case& c : cases) {
    TElencoFiltro f;
    f.Cliente = 12;
    f.Cartella = 1;
    f.ShowAllPrest = c.showAll;
    f.ShowCurCiclo = c.curCiclo;
    f.DataSaldo = c.saldo;
    f.Riemetti = c.riemetti;
    QList<int> ids;
    store.PrestazioniDaFatturare(f, [&](TListRow& r, const QDate& date) {
      EXPECT_EQ(date, QDate::fromString(year(0, r.IDTer), Qt::ISODate));
      ids << r.IDTer;
    });
    EXPECT_EQ(ids, c.ids) << c.name;
  }
  // The last balance invoice: none, then the latest date of the heading's "S" invoices.
  EXPECT_FALSE(store.UltimaFatturaSaldo(12, 1, "H2").has_value());
  pattest::exec(d.get(), QString("update CONTAB set TIPOFAT = 'S' where AUTOID in (50, 51)"));
  d->defaultTransaction()->commit();
  tr.commit();
  tr.start();
  EXPECT_EQ(store.UltimaFatturaSaldo(12, 1, "H2"), std::optional<QDate>(QDate::fromString(year(0), Qt::ISODate)));
  EXPECT_FALSE(store.UltimaFatturaSaldo(12, 1, "H1").has_value());
  // A payment's treatments.
  pattest::exec(d.get(), "update CLINICA set IDPAG = 70 where AUTOID in (2, 6, 7)");
  d->defaultTransaction()->commit();
  tr.commit();
  tr.start();
  QList<int> ids;
  store.PrestazioniDelPagamento(12, 1, 70, [&](TListRow& r, const QDate&) { ids << r.IDTer; });
  EXPECT_EQ(ids, QList<int>({2, 6}));
}

}  // namespace
