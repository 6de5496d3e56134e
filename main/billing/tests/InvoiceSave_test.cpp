// Saving an invoice as one use case (TInvoiceSave) on a started data module, without the
// editor: the drafts the editor hands over stored as rows, lines and links; a failure
// injected at each step leaves nothing half saved, no number the numbering forbids, and
// an Italian message.
#include "DMClt.h"
#include "InvoiceCounter.h"
#include "InvoiceSave.h"
#include "LmError.h"
#include "MoneyFixture.h"
#include "SqlDataSet.h"
#include "money/Money.h"

namespace {

fattura::TLine line(const char* descr, const char* price) {
  fattura::TLine l;
  l.Descrizione = descr;
  l.Prezzo = Currency::fromString(price);
  l.PrInternal = *l.Prezzo;
  l.Q = 1;
  return l;
}

class InvoiceSaveTest : public moneytest::MoneyTest {
protected:
  void SetUp() override {
    MoneyTest::SetUp();
    // Numbers held from their draw until the row is stored.
    cfg("update IMP_CONTAB set NUMFATT_BEFOREPOST = '1'");
    cfg("update INTESTAZIONI set PROGRESSIVOV = 5 where SIGLA = 'H1'");
    // Folder 1: two done treatments free to invoice, one invoiced by invoice 7 (heading
    // H2), whose line and payment are stored.
    treatment(501, "16", "OTT", "100", "null");
    treatment(502, "21", "IGI", "50", "0");
    treatment(506, "13", "DEV", "200", "7");
    sql("insert into DETTAGLIOFAT (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, PROGRESSIVO, DESCRIZIONE, PREZZO) values "
        "(12, 1, 7, 1, 'Devitalizzazione', 200)");
    sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, INTESTAZIONE, "
                "IMPORTO) values (12, 1, 300, 0, '%1', '7', 'H2', 200)")
            .arg(moneytest::thisYear(2)));
  }
  void TearDown() override {
    SetInvoiceSaveHook({});
    MoneyTest::TearDown();
  }
  void treatment(int id, const char* tooth, const char* code, const char* price, const char* idfatt) {
    sql(QString("insert into CLINICA (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, DENTE, TERAPIA, DESCRIZIONE, FATTO, "
                "STATO, PREZZO, PREZZOSC, DATA, DATAFATTO, IDFATT, PROGRESSIVO, VIEWID) values (12, 1, %1, '%2', '%3', "
                "'%3', '1', 0, %4, %4, '%5', '%5', %6, 0, %1)")
            .arg(id)
            .arg(tooth, code, price, moneytest::thisYear(2), idfatt));
  }
  static fattura::TListRow treatmentRow(int id, const char* price) {
    fattura::TListRow r;
    r.IDTer = id;
    r.Prezzo = r.PrezzoSC = Currency::fromString(price);
    return r;
  }
  ds::SqlDataSet* invoices() { return dm->Money().IBContabFat; }
  // A new row of heading H1 and that kind, its number drawn and held (none for a provisional row).
  void newRow(int tipo) {
    ds::SqlDataSet* f = invoices();
    f->append();
    f->fieldByName("TIPO").setAsInteger(tipo);
    f->fieldByName("INTESTAZIONE").setAsString("H1");
    f->fieldByName("IMPORTO").setAsCurrency(Currency::fromString("150"));
    if (tipo != -1) dm->Money().NuovoNumeroFatt("H1", f);
  }
  TInvoiceDraft draftOfRow() {
    TInvoiceDraft d;
    d.Key = {12, 1, invoices()->fieldByName("AUTOID").asInteger()};
    d.Date = QDate::currentDate();
    d.New = true;
    return d;
  }
  QString stored(int autoid) {
    return rows(QString("select TIPO || ' ' || coalesce(NUMERO, '-') || ' ' || cast(IMPORTO as integer) || ' ' || "
                        "cast(coalesce(IMPORTO_TASSE, 0) as integer) "
                        "from CONTAB where AUTOID = %1")
                    .arg(autoid))
        .value(0);
  }
  QStringList linesOf(int autoid) {
    return rows(QString("select DESCRIZIONE from DETTAGLIOFAT where AUTOID = %1 order by PROGRESSIVO").arg(autoid));
  }
  QStringList linkedTo(int autoid) {
    return rows(QString("select AUTOID from CLINICA where IDFATT = %1 order by AUTOID").arg(autoid));
  }
  int counterV(const char* sigla) {
    return cfgtest::Conn(configPath())
        .scalar(QString("select PROGRESSIVOV from INTESTAZIONI where SIGLA = '%1'").arg(sigla))
        .toInt();
  }
  int reservations() { return cfgtest::Conn(configPath()).scalar("select count(*) from NUMERI_IMPEGNATI").toInt(); }
};

// Each kind of draft the editor saves, checked on what is stored.
TEST_F(InvoiceSaveTest, DraftsAreStoredAsRowsLinesAndLinks) {
  struct Case {
    const char* name;
    int tipo;  // the row's kind before the save (-1 provisional, 1 invoice, 6 pro-forma)
    bool proForma, fromAnother, stamp;
    QList<int> treatments;
    const char* row;  // TIPO NUMERO IMPORTO IMPORTO_TASSE
    QStringList linked, notLinked;
    int counter, counterV;  // H1's counters afterwards
  };
  const Case cases[] = {
      {"fattura libera", 1, false, false, false, {}, "1 1 150 0", {}, {}, 1, 5},
      {"dalle prestazioni, una fatturata altrove", 1, false, false, false, {501, 502, 506}, "1 1 150 0",
       {"501", "502"}, {"506"}, 1, 5},
      {"riga provvisoria: nessun collegamento", -1, false, false, false, {501}, "1 1 150 0", {}, {}, 1, 5},
      {"proforma", 6, true, false, false, {501}, "6 6 150 0", {}, {}, 0, 6},
      {"nota di credito da un'altra fattura", 1, false, true, false, {501}, "1 1 150 0", {}, {}, 1, 5},
      {"esente con bollo", 1, false, false, true, {502}, "1 1 150 2", {"502"}, {}, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    newRow(c.tipo);
    if (c.stamp) invoices()->fieldByName("IMPORTO_TASSE").setAsCurrency(Currency::fromString("2"));
    TInvoiceDraft d = draftOfRow();
    d.Provisional = c.tipo == -1;
    d.ProForma = c.proForma;
    d.FromAnother = c.fromAnother;
    d.Lines = {line("Otturazione su 16", "100"), line("Igiene su 21", "50")};
    if (c.stamp) d.Lines << line("Imposta di bollo", "2");
    for (int id : c.treatments) d.Treatments << treatmentRow(id, "50");
    const TInvoiceSaveOutcome out = TInvoiceSave(dm->Money(), *invoices()).Run(d);
    ASSERT_TRUE(out.Saved) << out.Error.toStdString();
    EXPECT_EQ(out.Error + out.Warning, "");
    const int self = d.Key.AutoId;
    EXPECT_EQ(stored(self), c.row);
    EXPECT_EQ(linesOf(self).size(), d.Lines.size());
    EXPECT_EQ(linkedTo(self), c.linked);
    QStringList notLinked;
    for (const fattura::TListRow& r : out.NotLinked) notLinked << QString::number(r.IDTer);
    EXPECT_EQ(notLinked, c.notLinked);
    EXPECT_EQ(linkedTo(7), QStringList{"506"});  // another invoice's link is never taken over
    EXPECT_EQ(counter("H1"), c.counter);
    EXPECT_EQ(counterV("H1"), c.counterV);
    EXPECT_EQ(reservations(), 0);
    frame.reset();
    dm.reset();
    sql(QString("delete from DETTAGLIOFAT where AUTOID = %1").arg(self));
    sql(QString("update CLINICA set IDFATT = null where IDFATT = %1").arg(self));
    sql(QString("delete from CONTAB where AUTOID = %1").arg(self));
    cfg("update INTESTAZIONI set PROGRESSIVO = 0, PROGRESSIVOV = 5 where SIGLA = 'H1'");
  }
}

// "Riemetti": the old lines and links go with the new ones written, in one unit; the
// payment the user chose to delete goes after the save; no number is drawn.
TEST_F(InvoiceSaveTest, AReissuedInvoiceReplacesItsLinesAndLinksAndDropsItsPayment) {
  start();
  ASSERT_TRUE(invoices()->locate("AUTOID", 7));
  ASSERT_TRUE(dm->Money().IBContabPag->locate("AUTOID", 300));
  invoices()->edit();
  invoices()->fieldByName("IMPORTO").setAsCurrency(Currency::fromString("100"));
  TInvoiceDraft d = draftOfRow();
  d.Reissue = true;
  d.Lines = {line("Otturazione su 16", "100")};
  d.Treatments = {treatmentRow(501, "100")};
  d.PaymentToRemove = 300;
  const TInvoiceSaveOutcome out = TInvoiceSave(dm->Money(), *invoices()).Run(d);
  ASSERT_TRUE(out.Saved) << out.Error.toStdString();
  EXPECT_EQ(stored(7), "1 7 100 0");
  EXPECT_EQ(linesOf(7), QStringList{"Otturazione su 16"});
  EXPECT_EQ(linkedTo(7), QStringList{"501"});
  EXPECT_EQ(rows("select count(*) from CONTAB where AUTOID = 300").value(0), "0");
  EXPECT_EQ(invoices()->fieldByName("AUTOID").asInteger(), 7);
  EXPECT_EQ(counter("H2"), 40);
}

// A failure at each step of the save. Before the commit nothing is stored and the user
// is told the invoice was not saved; a number made final stays issued (a gap, as after a
// crash, its reservation kept until the connection ends), a number still held goes back
// when the editor is left. After the commit the invoice stays saved, with its number,
// and the user is told what did not follow.
TEST_F(InvoiceSaveTest, AFailureAtEachStepLeavesNothingHalfSaved) {
  struct Case {
    const char* moment;
    bool saved;
    int reservations;  // numbers this workstation still reserves once the editor is left
    int counterAfter;  // H1's counter once the program has ended
  };
  const Case cases[] = {
      {"righe", false, 0, 0},
      {"collegamenti", false, 0, 0},
      {"riga scritta", false, 0, 0},
      {"numero confermato", false, 1, 1},
      {"fattura salvata", true, 0, 1},
      {"totali", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    start();
    newRow(1);
    TInvoiceDraft d = draftOfRow();
    d.Lines = {line("Otturazione su 16", "100"), line("Igiene su 21", "50")};
    d.Treatments = {treatmentRow(501, "100"), treatmentRow(502, "50")};
    const int self = d.Key.AutoId;
    QStringList moments;
    SetInvoiceSaveHook([&](const QString& m) {
      moments << m;
      if (m == c.moment) throw lm::Error("disco pieno");
    });
    const TInvoiceSaveOutcome out = TInvoiceSave(dm->Money(), *invoices()).Run(d);
    SetInvoiceSaveHook({});
    EXPECT_EQ(out.Saved, c.saved);
    if (c.saved) {
      EXPECT_EQ(out.Error, "");
      EXPECT_TRUE(out.Warning.startsWith("La fattura è stata salvata, ma ")) << out.Warning.toStdString();
      EXPECT_EQ(stored(self), "1 1 150 0");
      EXPECT_EQ(linesOf(self).size(), 2);
      EXPECT_EQ(linkedTo(self), (QStringList{"501", "502"}));
    } else {
      // Once the row was posted, the dataset is read again: no second "Ok" can report
      // the rolled-back row as saved, and the editor closes.
      const bool posted = c.moment == QString("riga scritta") || c.moment == QString("numero confermato");
      EXPECT_EQ(out.EditorMustClose, posted);
      EXPECT_EQ(out.Error, posted ? "La fattura non è stata salvata: disco pieno\r\nLa finestra viene chiusa: ripetere la fattura."
                                  : "La fattura non è stata salvata: disco pieno");
      if (posted) EXPECT_FALSE(invoices()->locate("AUTOID", self));
      EXPECT_TRUE(out.NotLinked.isEmpty());
      EXPECT_EQ(stored(self), "");
      EXPECT_TRUE(linesOf(self).isEmpty());
      EXPECT_TRUE(linkedTo(self).isEmpty());
      // The editor is left with "Annulla": the row cancelled, a held number given back.
      if (invoices()->isEditing()) invoices()->cancel();
    }
    EXPECT_TRUE(moments.endsWith(c.moment)) << moments.join(", ").toStdString();
    // Another workstation finds the folder's treatments free (or linked) as stored.
    EXPECT_EQ(rows("select count(*) from CLINICA where IDFATT is not null and IDFATT not in (0, 7)").value(0),
              c.saved ? "2" : "0");
    EXPECT_EQ(reservations(), c.reservations);
    frame.reset();
    dm.reset();
    EXPECT_EQ(counter("H1"), c.counterAfter);
    EXPECT_EQ(reservations(), 0);  // the data module's end drops what it still reserved
    sql(QString("delete from DETTAGLIOFAT where AUTOID = %1").arg(self));
    sql(QString("update CLINICA set IDFATT = null where IDFATT = %1").arg(self));
    sql(QString("delete from CONTAB where AUTOID = %1").arg(self));
    cfg("update INTESTAZIONI set PROGRESSIVO = 0 where SIGLA = 'H1'");
    cfg("delete from NUMERI_IMPEGNATI");
  }
}

}  // namespace
