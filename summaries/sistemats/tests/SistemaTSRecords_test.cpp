// The health-expense records built from the invoices of a patient data file, without
// a window: payment dates, amounts, credit notes, exclusions, fiscal codes, record
// choices, the heading filter and the request document.
#include <gtest/gtest.h>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "HealthExpenseText.h"
#include "SistemaTSRecords.h"
#include "WebClientUtils.h"

namespace {

// The record tests write CONTAB rows into a new patient file through load(), let TSistemaTSRecords
// read them, and then look the results up by ID in the in-memory dataset dxMemData1. The period
// and settings are fixed in SetUp, so a result depends on the rows and on the fields a test
// changes before loading, such as choice, headingSigla and headingFilter. The dataset's cursor is
// shared state: s(), d(), b(), ListOf and BuildDocument work on the record it stands on, so a call
// to at() has to come first. The last two tests check the settings reader and the number formatter
// without a database.
const char* const kCf = "RSSMRA80A01H501U";

// An invoice of patient 7, folder 1, heading S1, number = autoid unless given.
struct Invoice {
  // Also becomes the NUMERO of the payment rows, so an invoice with payments must not override
  // NUMERO in extra, or the two no longer match.
  int id;
  QString date;
  // Split at ", " and then at the first "=", so a value may contain "=" but not a comma followed
  // by a blank.
  QString extra;  // further "COLUMN=value" pairs, comma separated, values as SQL literals
  QStringList payments;  // dates of payment rows carrying the invoice's number
};

QString insertOf(const Invoice& inv) {
  // cols and vals run in parallel: a value belongs to the column at the same index.
  QStringList cols{"CODICE_CLIENTE", "NUMERO_CARTELLA", "AUTOID", "TIPO", "DATA", "NUMERO", "IMPORTO", "CF", "COGNOME",
                   "NOME", "INTESTAZIONE"};
  QStringList vals{"7", "1", QString::number(inv.id), "1", "'" + inv.date + "'", "'" + QString::number(inv.id) + "'", "100",
                   QString("'%1'").arg(kCf), "'ROSSI'", "'MARIO'", "'S1'"};
  // Splitting an empty string gives one empty piece, which would add a column without a name and
  // break the insert.
  if (!inv.extra.isEmpty())
    for (const QString& pair : inv.extra.split(", ")) {
      const QString c = pair.section('=', 0, 0), v = pair.section('=', 1);
      // A column already listed is overwritten in place, because an insert may not name it twice.
      // "IMPORTO=-50, DATA_PAGAMENTO='2026-02-15'" turns the default 100 into -50 and adds
      // DATA_PAGAMENTO as twelfth column.
      const int at = int(cols.indexOf(c));
      if (at >= 0) vals[at] = v;
      else cols << c, vals << v;
    }
  return "insert into CONTAB (" + cols.join(", ") + ") values (" + vals.join(", ") + ")";
}

class SistemaTSRecords : public ::testing::Test {
protected:
  TSistemaTSRecords r;
  // Stays open after load(), so that a test can read the same rows again with other choices or as
  // a second file.
  std::unique_ptr<db::Database> file;

  void SetUp() override {
    r.objSistemaTS = json::parseObject(R"({"piva":"01234567890","tipo":0,"cf":"PRPTZN60A01H501Z","spesa":"AS"})");
    r.objTS = json::parseObject(R"({"user_studio":"u1","pwd_studio":"p1","abilita":true})");
    // Payment dates are judged against this period: 2025-12-01 falls before it and 2026-08-01
    // after it.
    r.D1In = QDate(2026, 1, 1);
    r.D2Fin = QDate(2026, 6, 30);
    r.headingSigla = "S1";
  }
  void load(const QList<Invoice>& invoices) {
    QStringList sql;
    // Payment rows take AUTOIDs from 5000 up, clear of the small invoice ids.
    int payment = 5000;
    for (const Invoice& inv : invoices) {
      sql << insertOf(inv);
      for (const QString& d : inv.payments)
        sql << QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO) values "
                       "(7, 1, %1, 0, '%2', '%3', 100)")
                   .arg(payment++)
                   .arg(d)
                   .arg(inv.id);
    }
    file = pattest::open(pattest::newFileWith(sql));
    reload();
  }
  // Rebuilds the records from the open file with the current choice and heading. Reset comes first
  // because LoadInvoices adds to the records already there.
  void reload() {
    r.Reset();
    // The second argument is the file's index from 0; nFile in the records is that index plus 1. A
    // failed ASSERT leaves this helper, not the test that called it.
    ASSERT_TRUE(r.LoadInvoices(*file, 0));
    r.AdmitAll(true);
  }
  // Moves the cursor to the invoice as well as telling whether it is there.
  bool at(int id) { return r.dxMemData1.locate("ID", id); }
  QString s(const char* f) { return r.dxMemData1.fieldByName(f).asString(); }
  QDate d(const char* f) { return r.dxMemData1.fieldByName(f).asDate(); }
  bool b(const char* f) { return r.dxMemData1.fieldByName(f).asBoolean(); }
};

// All cases go into one file and are loaded together, so ids must be unique across the table.
TEST_F(SistemaTSRecords, PaymentDatesAmountsAndExclusions) {
  struct Case {
    Invoice inv;
    // Otherwise the value of ListOf. In these cases 0 is ready to send, 1 an error, 2 sent, 3 sent
    // with a warning and 4 excluded; -2 is the table's own mark for no record.
    int list;  // -2: dropped
    const char* log;
    // Invoice 5 keeps its first payment, 2015-06-01, although the second falls in the period.
    // Credit note 14 is stored as paid on 2026-02-10, before its own date, and gets its own date,
    // 2026-02-17. An empty date means that none is expected.
    QDate payment;
    // Without a sign, which shows in op instead: -50 gives "50" with "R". Invoice 8 gives 100 + 2
    // + 22 = 124, and its IMPORTORA of 20 changes nothing. Invoice 16 takes TS_IMPORTO, -30, over
    // IMPORTO, 100. Invoices 17, 18 and 20 are excluded with amount 0 and no payment date.
    const char* amount;
    const char* op;
  } cases[] = {
      // Before the 2016 threshold, neither stored payment date nor due date: the payments decide.
      {{1, "2016-01-10", "", {"2026-03-01"}}, 0, "", {2026, 3, 1}, "100", "I"},
      {{2, "2016-01-11", "", {"2025-12-01"}}, -2, "", {}, "", ""},
      {{3, "2016-01-12", "", {"2026-08-01"}}, 1, "La fattura verrà trasmessa il 01/08/2026", {2026, 8, 1}, "100", "I"},
      {{4, "2015-05-01", "", {"2015-06-01", "2015-07-01"}}, -2, "", {}, "", ""},
      {{5, "2015-05-02", "", {"2015-06-01", "2026-02-01"}}, 1, "Esiste un altro pagamento sulla fattura con data 01/02/2026",
       {2015, 6, 1}, "100", "I"},
      {{6, "2016-01-13", "", {}}, 1, "Data Pagamento non trovato", {}, "100", "I"},
      // After it: only a stored payment date or a due date.
      {{7, "2016-03-01", "", {"2026-02-01"}}, 1, "Fattura non saldata", {}, "100", "I"},
      {{8, "2026-02-10", "DATA_PAGAMENTO='2026-02-12', IMPORTO_TASSE=2, IMPORTOIVA=22, IMPORTORA=20", {}}, 0, "",
       {2026, 2, 12}, "124", "I"},
      {{9, "2026-02-11", "DATASCAD='2026-02-20'", {}}, 0, "", {2026, 2, 20}, "100", "I"},
      {{10, "2026-02-12", "DATA_PAGAMENTO='2025-12-01'", {}}, 4, "Pagamento fuori dal periodo da inviare", {2025, 12, 1},
       "100", "I"},
      {{11, "2025-11-01", "DATA_PAGAMENTO='2025-11-05'", {}}, -2, "", {}, "", ""},
      // Credit notes and amounts.
      {{12, "2026-02-15", "IMPORTO=-50, DATA_PAGAMENTO='2026-02-15'", {}}, 1,
       "La nota di credito non ha valorizzati data e documento rimborsato", {2026, 2, 15}, "50", "R"},
      {{13, "2026-02-16", "IMPORTO=-50, DATA_PAGAMENTO='2026-02-16', TS_DATA_RIMB='2014-12-31', TS_NUM_RIMB='3'", {}}, 4,
       "Fattura da rimborsare ricade in un periodo non consentito", {2026, 2, 16}, "50", "R"},
      {{14, "2026-02-17", "IMPORTO=-50, DATA_PAGAMENTO='2026-02-10', TS_DATA_RIMB='2025-12-31', TS_NUM_RIMB='3'", {}}, 0,
       "", {2026, 2, 17}, "50", "R"},
      {{15, "2026-02-18", "IMPORTO=0, DATA_PAGAMENTO='2026-02-18'", {}}, 1, "Fattura con importo 0", {2026, 2, 18}, "0", "I"},
      {{16, "2026-02-19", "TS_IMPORTO=-30, TS_PROTINVIO='P16', DATA_PAGAMENTO='2026-02-19', TS_DATA_RIMB='2025-01-02', "
                          "TS_NUM_RIMB='8'",
        {}},
       2, "", {2026, 2, 19}, "30", "R"},
      // Exclusions and holders.
      {{17, "2026-02-20", "NO_TS='1', DATA_PAGAMENTO='2026-02-20'", {}}, 4, "Escluso dal'invio per opposizione", {}, "0", "I"},
      {{18, "2026-02-21", "NO_TS='2'", {}}, 4, "Escluso dal'invio spesa non sanitaria", {}, "0", "I"},
      {{19, "2026-02-22", "NO_TS='4', DATA_PAGAMENTO='2026-02-22'", {}}, -2, "", {}, "", ""},
      {{20, "2026-02-23", "CF='01234567890', DATA_PAGAMENTO='2026-02-23'", {}}, 4, "Fattura a soggetto iva", {}, "0", "I"},
      {{21, "2026-02-24", "CF=NULL, DATA_PAGAMENTO='2026-02-24'", {}}, 1, "Paziente ROSSI senza codice fiscale", {2026, 2, 24},
       "100", "I"},
      {{22, "2026-02-25", "CF='RSSMRA80', DATA_PAGAMENTO='2026-02-25'", {}}, 1,
       "Paziente ROSSI con codice fiscale minore di 16 caratteri", {2026, 2, 25}, "100", "I"},
      {{23, "2026-02-26", "CF='RSSMRA80A01H501X', DATA_PAGAMENTO='2026-02-26'", {}}, 1,
       "Paziente ROSSI con codice fiscale errato", {2026, 2, 26}, "100", "I"},
      // Sent, with a warning, and of another heading.
      {{24, "2026-02-27", "TS_PROTINVIO='P24', TS_IDINVIO=2, DATA_PAGAMENTO='2026-02-27'", {}}, 3, "", {2026, 2, 27}, "100",
       "I"},
      {{25, "2026-02-28", "INTESTAZIONE='S2', DATA_PAGAMENTO='2026-02-28'", {}}, -2, "", {}, "", ""},
  };
  QList<Invoice> invoices;
  for (const Case& c : cases) invoices << c.inv;
  // Must be set before load(), which builds the records by it. With ToSend, invoice 16, already
  // sent without a warning, would be left out.
  r.choice = TSChoice::All;
  load(invoices);
  for (const Case& c : cases) {
    // Names the invoice in a failure, since the cases share the same checks.
    SCOPED_TRACE(c.inv.id);
    if (c.list == -2) {
      EXPECT_FALSE(at(c.inv.id));
      continue;
    }
    ASSERT_TRUE(at(c.inv.id));
    EXPECT_EQ(TSistemaTSRecords::ListOf(r.dxMemData1), c.list);
    EXPECT_EQ(s("log"), QString::fromUtf8(c.log));
    EXPECT_EQ(d("dataPagamento"), c.payment);
    EXPECT_EQ(r.dxMemData1.fieldByName("Importo").asCurrency(), Currency::fromString(c.amount));
    EXPECT_EQ(s("flagOperazione"), c.op);
  }
  // These totals follow from the table: nine cases with list 1, five with 4, one with 2 and one
  // with 3. A new case changes them.
  EXPECT_EQ(r.CountErr, 9);
  EXPECT_EQ(r.CountEsclusi, 5);
  EXPECT_EQ(r.CountInv, 1);
  EXPECT_EQ(r.CountW, 1);
  // errorecf singles out errors of the fiscal code: set for 21, which has none, and clear for 12,
  // whose error is the missing refund data.
  ASSERT_TRUE(at(21));
  EXPECT_TRUE(b("errorecf"));
  ASSERT_TRUE(at(12));
  EXPECT_FALSE(b("errorecf"));
}

TEST_F(SistemaTSRecords, RecordChoicesAndConventions) {
  const QList<Invoice> invoices = {
      {1, "2026-02-01", "DATA_PAGAMENTO='2026-02-01'", {}},
      {2, "2026-02-02", "DATA_PAGAMENTO='2026-02-02', TS_PROTINVIO='P2'", {}},
      {3, "2026-02-03", "DATA_PAGAMENTO='2026-02-03', TS_PROTINVIO='P3', TS_IDINVIO=2", {}},
      // A convention invoice sent and never paid, and one that was paid.
      {4, "2026-02-04", "IMPORTOCONV=100, CONVENZIONATO='ASL', TS_PROTINVIO='P4'", {}},
      {5, "2026-02-05", "IMPORTOCONV=100, CONVENZIONATO='ASL', TS_PROTINVIO='P5', DATASCAD='2026-02-05'", {}},
  };
  // Invoice 3 was sent but has TS_IDINVIO 2, so it counts as to send, as sent and as a warning.
  // Invoice 5 counts as paid through its due date alone, which leaves 4 as the unpaid convention.
  const struct {
    TSChoice choice;
    QList<int> ids;
  } cases[] = {
      {TSChoice::ToSend, {1, 3}},
      {TSChoice::All, {1, 2, 3, 4, 5}},
      {TSChoice::Sent, {2, 3, 4, 5}},
      {TSChoice::Warnings, {3}},
      {TSChoice::UnpaidConventions, {4}},
  };
  load(invoices);
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.choice));
    r.choice = c.choice;
    reload();
    QList<int> ids;
    for (r.dxMemData1.first(); !r.dxMemData1.eof(); r.dxMemData1.next()) ids << r.dxMemData1.fieldByName("ID").asInteger();
    // Compares which invoices were chosen, whatever the order of the list.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
  }
  // The records are still those of the last choice, UnpaidConventions. Invoice 4 has a protocol,
  // yet there it comes out as not sent, without error and with operation "C".
  ASSERT_TRUE(at(4));
  EXPECT_EQ(s("flagOperazione"), "C");
  EXPECT_FALSE(b("errore"));
  EXPECT_FALSE(b("inviato"));
}

TEST_F(SistemaTSRecords, HeadingIsBoundAndSwitchable) {
  const QList<Invoice> invoices = {
      {1, "2026-02-01", "DATA_PAGAMENTO='2026-02-01', INTESTAZIONE='O''K'", {}},
      {2, "2026-02-02", "DATA_PAGAMENTO='2026-02-02'", {}},
  };
  // The plain text of the SQL literal 'O''K' in the first row. Pasted unescaped into the query,
  // its quote would end the literal early and the load would fail.
  r.headingSigla = "O'K";
  load(invoices);
  EXPECT_TRUE(at(1));
  EXPECT_FALSE(at(2));
  r.headingFilter = false;
  reload();
  EXPECT_TRUE(at(1));
  EXPECT_TRUE(at(2));
}

TEST_F(SistemaTSRecords, DocumentNumbersDefaultsAndTheRequestDocument) {
  // The payment of invoice 1 precedes its date, 2026-02-01, which sets the advance payment flag.
  // Its TS_SPESA, "TKX", is cut to two characters.
  load({{1, "2026-02-01", "NUMERO='12', APICE='A', DATA_PAGAMENTO='2026-01-20', TS_SPESA='TKX'", {}},
        {2, "2026-02-02", "NUMERO='A 12', APICE='/2026', DATA_PAGAMENTO='2026-02-02'", {}},
        {3, "2026-02-03", "IMPORTO=-12.5, DATA_PAGAMENTO='2026-02-03', TS_DATA_RIMB='2025-03-01', TS_NUM_RIMB='7_B'", {}}});
  ASSERT_TRUE(at(1));
  EXPECT_EQ(r.dxMemData1.fieldByName("Numero").asInteger(), 12);
  EXPECT_EQ(s("numDocumento"), "12_A");
  EXPECT_EQ(s("tipoSpesa"), "TK");
  EXPECT_TRUE(b("flagPagamentoAnticipato"));
  EXPECT_EQ(s("CFProprietario"), "PRPTZN60A01H501Z");
  EXPECT_EQ(s("Piva"), "01234567890");
  EXPECT_EQ(r.dxMemData1.fieldByName("nFile").asInteger(), 1);
  EXPECT_EQ(r.dxMemData1.fieldByName("Codice").asInteger(), 7);
  // An empty operation leaves the record's own flagOperazione, here "I"; the "V" passed further
  // down replaces it.
  json::Object req = r.BuildDocument(QString(), 77);
  // The expected text is parsed and written again, so its line breaks and indentation do not
  // count.
  EXPECT_EQ(json::write(req),
            json::write(json::parseObject(
                R"({"pwd_studio":"p1","user_studio":"u1","id_compilazione":77,"documenti_spesa":[{"data_pagamento":"2026-01-20",
                "flag_pagamento_anticipato":true,"operazione":"I","cf_cittadino":"RSSMRA80A01H501U","piva_struttura":"01234567890",
                "data_emissione":"2026-02-01","dispositivo":1,"numero_documento":"12_A",
                "voci_spesa":[{"importo":"100","tipo_spesa":"TK","flag_tipo_spesa":0}]}]})")));
  ASSERT_TRUE(at(2));
  // "A 12" is no whole number, so the sortable Numero is 0, while numDocumento keeps the text
  // without its blank.
  EXPECT_EQ(r.dxMemData1.fieldByName("Numero").asInteger(), 0);
  EXPECT_EQ(s("numDocumento"), "A12/2026");
  // Without TS_SPESA the expense type comes from "spesa" in the settings.
  EXPECT_EQ(s("tipoSpesa"), "AS");
  EXPECT_EQ(r.BuildDocument("V", 1).A("documenti_spesa").objectAt(0).S("operazione"), "V");
  ASSERT_TRUE(at(3));
  const json::Object refund = r.BuildDocument(QString(), 1).A("documenti_spesa").objectAt(0);
  EXPECT_EQ(refund.S("data_emissione_rimborso"), "2025-03-01");
  EXPECT_EQ(refund.S("numero_documento_rimborso"), "7_B");
  EXPECT_EQ(refund.A("voci_spesa").objectAt(0).S("importo"), "12.5");

  // A record typed by hand; a public structure's codes instead of the owner's fiscal code.
  r.objSistemaTS = json::parseObject(R"({"piva":"1","tipo":1,"codiceregione":"090","codiceasl":"201","codicessa":"S1"})");
  // The new record takes its structure codes from the settings, so these are replaced first. They
  // now lack "spesa", and the type falls back to "SR".
  r.AppendRecord();
  EXPECT_EQ(r.dxMemData1.fieldByName("ID").asInteger(), -1);
  EXPECT_EQ(r.dxMemData1.fieldByName("Codice").asInteger(), -1);
  // File numbers start at 1, so 0 marks a record that comes from no file.
  EXPECT_EQ(r.dxMemData1.fieldByName("nFile").asInteger(), 0);
  EXPECT_EQ(r.dxMemData1.fieldByName("ContRec").asInteger(), 4);
  EXPECT_EQ(s("codiceasl"), "201");
  EXPECT_EQ(s("CFProprietario"), "");
  EXPECT_EQ(s("tipoSpesa"), "SR");
  // The appended record is still being edited; cancel drops it without posting.
  r.dxMemData1.cancel();
}

// The list is in number order; records of one number stay in the order they were made
// (the first file's before the second's).
TEST_F(SistemaTSRecords, RecordsOfSeveralFilesInNumberOrder) {
  load({{1, "2026-02-01", "NUMERO='30', DATA_PAGAMENTO='2026-02-01'", {}},
        {2, "2026-02-02", "NUMERO='10', DATA_PAGAMENTO='2026-02-02'", {}},
        {3, "2026-02-03", "NUMERO='20', DATA_PAGAMENTO='2026-02-03'", {}},
        {4, "2026-02-04", "NUMERO='10', APICE='B', DATA_PAGAMENTO='2026-02-04'", {}}});
  // Loads the same file again as the second one, without Reset, so every invoice appears twice,
  // told apart by nFile.
  ASSERT_TRUE(r.LoadInvoices(*file, 1));
  QStringList order;
  for (r.dxMemData1.first(); !r.dxMemData1.eof(); r.dxMemData1.next())
    order << QString("%1/%2/%3").arg(s("Numero"), s("nFile"), s("ID"));
  EXPECT_EQ(order, (QStringList{"10/1/2", "10/1/4", "10/2/2", "10/2/4", "20/1/3", "20/2/3", "30/1/1", "30/2/1"}));
}

TEST_F(SistemaTSRecords, AFailedQueryKeepsTheRecordsBuiltAndSaysSo) {
  load({{1, "2026-02-01", "DATA_PAGAMENTO='2026-02-01'", {}}});
  // Removes a column the invoice query needs, so that the next load fails in the database.
  pattest::execCommitted(file.get(), "alter table CONTAB drop TS_SPESA");
  EXPECT_FALSE(r.LoadInvoices(*file, 1));
  r.AdmitAll(true);
  EXPECT_TRUE(at(1));
  // The failed load must also end its transaction, or the connection would stay inside it.
  EXPECT_FALSE(file->defaultTransaction()->inTransaction());
}

TEST(SistemaTSSettings, StoredEncipheredAndUnreadable) {
  EXPECT_EQ(TSistemaTSRecords::ReadSettings(EncryptString(R"({"piva":"9"})").toLatin1()).S("piva"), "9");
  // Empty or undecipherable settings give an empty object instead of an exception.
  for (const QByteArray& bad : {QByteArray(), QByteArray("non cifrato")})
    EXPECT_EQ(TSistemaTSRecords::ReadSettings(bad).size(), 0);
}

TEST(SistemaTSFormat, DocumentNumbers) {
  // Blanks are removed from both parts. The suffix follows an underscore unless it starts with a
  // slash: " 1 2" and " B " give "12_B", "12" and "/2015" give "12/2015".
  const struct {
    const char *number, *suffix, *out;
  } cases[] = {{"12", "", "12"}, {"12", "A", "12_A"}, {"12", "/2015", "12/2015"}, {" 1 2", " B ", "12_B"}};
  for (const auto& c : cases) EXPECT_EQ(FormatDocumentNumber(c.number, c.suffix), c.out) << c.number << c.suffix;
}

}  // namespace
