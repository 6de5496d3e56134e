// Saving an invoice as one use case (TInvoiceSave) on a started data module, without the
// editor: the drafts the editor hands over stored as rows, lines and links; a failure
// injected at each step leaves nothing half saved, no number the numbering forbids, and
// an Italian message; the payment and due dates registered after the save.
#include "DMClt.h"
#include "InvoiceCounter.h"
#include "InvoiceSave.h"
#include "LmError.h"
#include "MoneyFixture.h"
#include "SqlDataSet.h"
#include "money/InvoiceRow.h"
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
    if (tipo != -1) dm->Money().NuovoNumeroFatt("H1", f);
  }
  // The draft of the current row as the editor makes it; the amount is the draft's only.
  TInvoiceDraft draftOfRow() {
    TInvoiceDraft d;
    d.Key = {12, 1, invoices()->fieldByName("AUTOID").asInteger()};
    d.Row = money::ReadInvoiceRow(*invoices());
    if (!d.Row.Date.isValid()) d.Row.Date = QDate::currentDate();
    d.Row.Amount = Currency::fromString("150");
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
    TInvoiceDraft d = draftOfRow();
    if (c.stamp) d.Row.Stamp = Currency::fromString("2");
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

// The row stores the draft's suffix, date and amounts (a NULL amount stays NULL), not what
// the dataset held; the columns the draft does not carry stay as the editor left them.
TEST_F(InvoiceSaveTest, TheRowStoresTheDraftsValues) {
  start();
  newRow(1);
  invoices()->fieldByName("IMPORTO_ARROT").setAsCurrency(Currency::fromString("1"));
  invoices()->fieldByName("DESCRPAG").setAsString("Bonifico");
  TInvoiceDraft d = draftOfRow();
  d.Row.Suffix = "B";
  d.Row.Date = QDate(QDate::currentDate().year(), 1, 3);
  d.Row.Amount = Currency::fromString("124");
  d.Row.Stamp = Currency::fromString("2");
  d.Row.Vat = Currency::fromString("22");
  d.Row.Withholding = Currency::fromString("-20");
  d.Row.Rounding.reset();
  d.Lines = {line("Visita", "100")};
  const TInvoiceSaveOutcome out = TInvoiceSave(dm->Money(), *invoices()).Run(d);
  ASSERT_TRUE(out.Saved) << out.Error.toStdString();
  EXPECT_EQ(rows(QString("select NUMERO || '/' || APICE || ' ' || extract(day from DATA) || '.' || extract(month from DATA) || ' ' || cast(IMPORTO as integer) || ' ' || "
                         "cast(IMPORTO_TASSE as integer) || ' ' || cast(IMPORTOIVA as integer) || ' ' || "
                         "cast(IMPORTORA as integer) || ' ' || coalesce(IMPORTO_ARROT, 'null') || ' ' || DESCRPAG "
                         "from CONTAB where AUTOID = %1")
                     .arg(d.Key.AutoId))
                .value(0),
            "1/B 3.1 124 2 22 -20 null Bonifico");
}

// After the save, what the editor chose for the payment and the due dates, on an invoice
// of 150 (none of these opens a dialog): money on account of the folder is linked first
// and settles the invoice when it covers it; the insurer's and the patient's parts are put
// due as chosen; an invoice of paid treatments is stored paid.
TEST_F(InvoiceSaveTest, PaymentsAndDueDatesFollowTheEditorsChoice) {
  struct Case {
    const char* name;
    const char* onAccount;  // a payment of the folder without invoice number, "" none
    TInvoicePayment choice;
    const char* paid;         // PAGATO INSCADENZA of the invoice afterwards
    QStringList others;       // its payments and due dates: TIPO IMPORTO DESCRIZIONE
  };
  auto choice = [](bool onAccount, int insurer, int filter, const char* share, bool treatmentsPaid) {
    TInvoicePayment p;
    p.WasNew = true;
    p.OnAccount = onAccount;
    p.InsurerChoice = insurer;
    p.AmountFilter = filter;
    p.InsurerShare = Currency::fromString(share);
    p.TreatmentsPaid = treatmentsPaid;
    return p;
  };
  const Case cases[] = {
      {"nessuna scelta", "", choice(false, -1, 0, "0", false), "0 0", {}},
      {"prestazioni già pagate", "", choice(false, -1, 0, "0", true), "1 0", {}},
      {"acconto che copre la fattura", "150", choice(true, -1, 0, "0", false), "1 0", {"0 150 Acconto"}},
      {"acconto parziale", "50", choice(true, -1, 0, "0", false), "0 0", {"0 50 Acconto"}},
      {"quota ente in scadenza", "", choice(false, 0, 0, "100", false), "0 1", {"2 100 ft n. 1 Ente"}},
      {"quota paziente in scadenza", "", choice(false, 0, 1, "100", false), "0 1", {"2 150 ft n. 1 del %1"}},
      {"ente e paziente in scadenza", "", choice(false, 3, 0, "100", false), "0 1",
       {"2 100 ft n. 1 Ente", "2 50 ft n. 1 del %1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.onAccount)
      sql(QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, IMPORTO, DESCRIZIONE) "
                  "values (12, 1, 310, 0, '%1', %2, 'Acconto')")
              .arg(moneytest::thisYear(2), c.onAccount));
    start();
    newRow(1);
    TInvoiceDraft d = draftOfRow();
    const int self = d.Key.AutoId;
    TInvoiceSave save(dm->Money(), *invoices());
    ASSERT_TRUE(save.Run(d).Saved);
    save.PagamentiEScadenze(c.choice);
    EXPECT_EQ(rows(QString("select PAGATO || ' ' || INSCADENZA from CONTAB where "
                           "AUTOID = %1")
                       .arg(self))
                  .value(0),
              c.paid);
    QStringList others;
    for (const QString& o : c.others)
      others << (o.contains("%1") ? o.arg(QDate::currentDate().toString("dd/MM/yyyy")) : o);
    EXPECT_EQ(rows(QString("select TIPO || ' ' || cast(IMPORTO as integer) || ' ' || DESCRIZIONE from CONTAB where "
                           "NUMERO = '1' and INTESTAZIONE = 'H1' and AUTOID <> %1 order by TIPO, IMPORTO desc")
                       .arg(self)),
              others);
    frame.reset();
    dm.reset();
    sql("delete from CONTAB where AUTOID >= 100");
    cfg("update INTESTAZIONI set PROGRESSIVO = 0 where SIGLA = 'H1'");
  }
}

// "Riemetti": the old lines and links go with the new ones written, in one unit; the
// payment the user chose to delete goes after the save; no number is drawn.
TEST_F(InvoiceSaveTest, AReissuedInvoiceReplacesItsLinesAndLinksAndDropsItsPayment) {
  start();
  ASSERT_TRUE(invoices()->locate("AUTOID", 7));
  ASSERT_TRUE(dm->Money().IBContabPag->locate("AUTOID", 300));
  invoices()->edit();
  TInvoiceDraft d = draftOfRow();
  d.Row.Amount = Currency::fromString("100");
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
