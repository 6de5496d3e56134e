// Corrections of the health-expense records written into the invoice and patient rows
// of three patient data files, without a window: exclusions and re-inclusions across a
// rebuild, payment dates, fiscal codes of holders and relatives, conventions, refunded
// documents, re-queues, a write failing midway, and the record dialog's save checks.
#include <gtest/gtest.h>

#include <QFile>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "FbDatabase.h"
#include "SistemaTSCorrections.h"
#include "SistemaTSRecords.h"

namespace {

// The fiscal code that passes the checks. Tests blank it, or change its last letter, to put a
// record in error.
const char* const kCf = "RSSMRA80A01H501U";

// The id doubles as the document number and the date as the payment date. Extra columns and values
// must match in number: invoice(5, "2026-02-05", "NO_TS", "'2'") gives document 5, dated and paid
// on 5 February, with NO_TS set to 2.
QString invoice(int id, const QString& date, const QString& cols = QString(), const QString& vals = QString()) {
  return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, CF, COGNOME, "
                 "INTESTAZIONE, DATA_PAGAMENTO%1) values (7, 1, %2, 1, '%3', '%2', 100, '%4', 'ROSSI', 'S1', '%3'%5)")
      .arg(cols.isEmpty() ? QString() : ", " + cols)
      .arg(id)
      .arg(date, kCf)
      .arg(vals.isEmpty() ? QString() : ", " + vals);
}

// Tests change records through c, then look at two places: the list in r and the rows in the
// files, read over a fresh connection. The helpers move the current record of r, and several calls
// of c work on that record.
class SistemaTSCorrections : public ::testing::Test {
protected:
  TSistemaTSRecords r;
  // Keeps working on r, so it is declared after it and destroyed before it.
  TSistemaTSCorrections c{r};
  QStringList paths;

  // The period is the first half of 2026 and the heading is the S1 of the generated invoices; a
  // date outside it is how a test gets a record dropped.
  void SetUp() override {
    r.objSistemaTS = json::parseObject(R"({"piva":"01234567890","tipo":0,"cf":"PRPTZN60A01H501Z","spesa":"AS"})");
    r.D1In = QDate(2026, 1, 1);
    r.D2Fin = QDate(2026, 6, 30);
    r.headingSigla = "S1";
  }
  // One data file per list of statements (a patient 7 in each).
  void files(const QList<QStringList>& perFile) {
    paths.clear();
    for (const QStringList& sql : perFile)
      paths << pattest::newFileWith(QStringList{"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, BADGE) values (7, "
                                                "'ROSSI', 'B7')"} +
                                    sql);
    // The corrections open the files themselves, so they get path, parameters and dialect, in the
    // same order in which rebuild() loads them.
    QList<TSDataFile> list;
    for (const QString& p : paths) {
      auto d = pattest::open(p);
      list << TSDataFile{p, d->params(), d->sqlDialect()};
    }
    c.SetFiles(list);
    rebuild();
  }
  void rebuild() {
    r.Reset();
    // Files are loaded by position from 0, while the nFile of a record counts from 1; stored()
    // takes the 1 off again.
    for (int i = 0; i < paths.size(); ++i) {
      auto d = pattest::open(paths[i]);
      ASSERT_TRUE(r.LoadInvoices(*d, i));
    }
    c.Recount();
  }
  // Where the invoice of a file is now: its list, or -2 when not in the list.
  int listOf(int nFile, int id) {
    // Every list is admitted first, otherwise a record that moved to another list would look as if
    // it had gone.
    r.AdmitAll(true);
    const bool found = at(nFile, id);
    const int l = found ? TSistemaTSRecords::ListOf(r.dxMemData1) : -2;
    return l;
  }
  // Besides answering, this leaves the list standing on the record found. s(), contRec() and the
  // corrections of the current record depend on that, so a test calls it just before them.
  bool at(int nFile, int id) {
    r.AdmitAll(true);
    for (r.dxMemData1.first(); !r.dxMemData1.eof(); r.dxMemData1.next())
      if (r.dxMemData1.fieldByName("nFile").asInteger() == nFile && r.dxMemData1.fieldByName("ID").asInteger() == id)
        return true;
    return false;
  }
  // The value identifies the record inside the list, so tests fetch it while the record is still
  // there; -1 means it was not found.
  int contRec(int nFile, int id) { return at(nFile, id) ? r.dxMemData1.fieldByName("ContRec").asInteger() : -1; }
  QString s(const char* f) { return r.dxMemData1.fieldByName(f).asString(); }
  QString stored(int nFile, const QString& sql) {
    // A connection of its own sees only what the correction has committed. Rows come back joined
    // by semicolons, with their columns parted by a bar.
    auto d = pattest::open(paths[nFile - 1]);
    return pattest::rows(d.get(), sql).join(';');
  }
};

// Reasons 1 to 4 are stored as they are, and 5 stores null, which includes the invoice again.
// Invoice 5 starts out excluded, hence the count of 1 before the loop.
TEST_F(SistemaTSCorrections, ExclusionReasonsAndReinclusionAcrossARebuild) {
  files({{invoice(1, "2026-02-01"), invoice(2, "2026-02-02"), invoice(3, "2026-02-03"), invoice(4, "2026-02-04"),
          invoice(5, "2026-02-05", "NO_TS", "'2'")}});
  ASSERT_EQ(r.CountEsclusi, 1);
  const struct {
    int id, reason;
    QString stored, log;
    int listAfterRebuild;
  } cases[] = {
      {1, 1, "1", "Escluso dal'invio per opposizione", int(TSList::Excluded)},
      {2, 2, "2", "Escluso dal'invio spesa non sanitaria", int(TSList::Excluded)},
      {3, 3, "3", "Escluso dal'invio altro", int(TSList::Excluded)},
      {4, 4, "4", "", -2},  // excluded for ever: never loaded again
      {5, 5, "", "", int(TSList::ToSend)},
  };
  for (const auto& k : cases) {
    c.SetExclusion({contRec(1, k.id)}, k.reason);
    EXPECT_TRUE(c.Failed().isEmpty());
    EXPECT_EQ(listOf(1, k.id), -2) << k.id;  // the record leaves the list at once
    EXPECT_EQ(stored(1, QString("select NO_TS from CONTAB where AUTOID = %1").arg(k.id)), k.stored) << k.id;
  }
  EXPECT_EQ(r.CountEsclusi, 0);
  rebuild();
  for (const auto& k : cases) {
    // The rebuild shows what the stored value means later: 1 to 3 come back as excluded with their
    // text, 4 is not loaded and 5 is ready to send.
    EXPECT_EQ(listOf(1, k.id), k.listAfterRebuild) << k.id;
    if (!k.log.isEmpty() && at(1, k.id)) EXPECT_EQ(s("log"), k.log);
  }
  // Invoices 1, 2 and 3; the fourth is no longer loaded and the fifth is included.
  EXPECT_EQ(r.CountEsclusi, 3);
}

TEST_F(SistemaTSCorrections, AWriteFailingMidwayLeavesThatRecordAndGoesOnWithTheOthers) {
  files({{invoice(1, "2026-02-01")}, {invoice(2, "2026-02-02")}, {invoice(3, "2026-02-03")}});
  // Collected while all three files exist, so that the removal of the second strikes during the
  // writing and not before it.
  const QList<int> chosen{contRec(1, 1), contRec(2, 2), contRec(3, 3)};
  ASSERT_TRUE(QFile::remove(paths[1]));  // the second file is gone
  c.SetExclusion(chosen, 2);
  // The failure is reported by file. The records of files 1 and 3 are written and leave the list,
  // and the one between them stays.
  EXPECT_EQ(c.Failed(), QStringList{paths[1]});
  EXPECT_TRUE(c.FailureMessage().contains(paths[1]));
  EXPECT_EQ(listOf(1, 1), -2);
  EXPECT_EQ(listOf(2, 2), int(TSList::ToSend));  // as it was
  EXPECT_EQ(listOf(3, 3), -2);
  EXPECT_EQ(stored(3, "select NO_TS from CONTAB where AUTOID = 3"), "2");

  // A correction of the dialog whose write fails puts the remembered value back.
  ASSERT_TRUE(at(2, 2));
  // The values are remembered before the edit, because AfterEditor compares and restores from this
  // copy.
  const TSEditorBefore before = TSistemaTSCorrections::Remember(r);
  r.dxMemData1.edit();
  r.dxMemData1.fieldByName("CFCittadino").setAsString("BNCLRA85B41F205X");
  r.dxMemData1.fieldByName("dataPagamento").setAsDate(QDate(2026, 2, 20));
  r.dxMemData1.post();
  c.AfterEditor(before);
  EXPECT_EQ(c.Failed(), QStringList{paths[1]});
  // Both changed fields return to their former values, so the list does not show a correction that
  // the file never received.
  EXPECT_EQ(s("CFCittadino"), kCf);
  EXPECT_EQ(r.dxMemData1.fieldByName("dataPagamento").asDate(), QDate(2026, 2, 2));
}

TEST_F(SistemaTSCorrections, PaymentDateFromInvoiceDateInsideAndOutsideThePeriod) {
  // Invoices in error without a payment date (unpaid after February 2016).
  auto unpaid = [](int id, const QString& date, const QString& cf) {
    return QString("insert into CONTAB (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, TIPO, DATA, NUMERO, IMPORTO, CF, "
                   "COGNOME, INTESTAZIONE) values (7, 1, %1, 1, '%2', '%1', 100, '%3', 'ROSSI', 'S1')")
        .arg(id)
        .arg(date, cf);
  };
  files({{unpaid(1, "2026-02-01", kCf), unpaid(2, "2026-02-02", ""), unpaid(3, "2026-02-03", "RSSMRA80A01H501A"),
          unpaid(4, "2025-12-01", kCf)}});
  ASSERT_EQ(r.CountErr, 4);
  // The invoice date becomes the payment date and each record is judged again: 1 can be sent, 2
  // and 3 still have a fiscal code error, and 4, with a date of December 2025, falls before the
  // period.
  c.PaymentDateFromInvoiceDate({contRec(1, 1), contRec(1, 2), contRec(1, 3), contRec(1, 4)});
  EXPECT_TRUE(c.Failed().isEmpty());
  ASSERT_TRUE(at(1, 1));
  EXPECT_EQ(r.dxMemData1.fieldByName("dataPagamento").asDate(), QDate(2026, 2, 1));
  EXPECT_EQ(TSistemaTSRecords::ListOf(r.dxMemData1), int(TSList::ToSend));
  ASSERT_TRUE(at(1, 2));
  EXPECT_EQ(s("log"), "Codice Fiscale mancante");
  EXPECT_TRUE(r.dxMemData1.fieldByName("errore").asBoolean());
  ASSERT_TRUE(at(1, 3));
  EXPECT_EQ(s("log"), "Codice Fiscale Errato");
  EXPECT_EQ(listOf(1, 4), -2);  // before the period: out of the list
  // The date is written for all four, also for the one that has left the list.
  EXPECT_EQ(stored(1, "select AUTOID, DATASCAD from CONTAB where TIPO = 1 order by AUTOID"),
            "1|2026-02-01T00:00:00;2|2026-02-02T00:00:00;3|2026-02-03T00:00:00;4|2025-12-01T00:00:00");
  EXPECT_EQ(r.CountErr, 2);
}

TEST_F(SistemaTSCorrections, FiscalCodeOfHolderAndOfRelative) {
  // Both codes are blanked to create the error. The second invoice is marked as a relative's,
  // which decides where its code is kept.
  files({{QString(invoice(1, "2026-02-01")).replace(QString("'%1'").arg(kCf), "''"),
          QString(invoice(2, "2026-02-02", "PARENTELA", "'figlio'")).replace(QString("'%1'").arg(kCf), "''")}});
  ASSERT_EQ(r.CountErr, 2);
  for (int id : {1, 2}) {
    ASSERT_TRUE(at(1, id));
    EXPECT_TRUE(c.SaveFiscalCode(id == 1 ? kCf : "BNCLRA85B41F205X"));
    EXPECT_EQ(s("CFCittadino"), id == 1 ? kCf : "BNCLRA85B41F205X");
  }
  // The holder's code goes to CF of the patient and the relative's to CFF; each invoice receives
  // the code of its own person.
  EXPECT_EQ(stored(1, "select CF, CFF from ANAGRAFICA where CODICE_CLIENTE = 7"), QString("%1|BNCLRA85B41F205X").arg(kCf));
  EXPECT_EQ(stored(1, "select CF from CONTAB where TIPO = 1 order by AUTOID"), QString("%1;BNCLRA85B41F205X").arg(kCf));
  c.Recount();
  EXPECT_EQ(r.CountErr, 0);
}

TEST_F(SistemaTSCorrections, ConventionsRefundsAndRequeues) {
  // Sent records are loaded as well, which the re-queue part below needs.
  r.choice = TSChoice::All;
  files({{invoice(1, "2026-02-01", "CONVENZIONATO, IMPORTOCONV", "'ASL', 0"),
          invoice(2, "2026-02-02", "TS_PROTINVIO", "'P2'"),
          invoice(3, "2026-02-03", "TS_PROTINVIO, TS_IDINVIO", "'P3', 2"), invoice(4, "2026-02-04")}});
  // Removing a convention of 0 from a record in error clears it.
  ASSERT_TRUE(at(1, 2));
  // A protocol alone makes invoice 2 a sent record; invoice 3 has TS_IDINVIO 2 besides and counts
  // as a warning.
  EXPECT_TRUE(r.dxMemData1.fieldByName("inviato").asBoolean());
  c.RemoveConvention({contRec(1, 1)});
  ASSERT_TRUE(at(1, 1));
  EXPECT_EQ(s("convenzione"), "");
  EXPECT_EQ(stored(1, "select CONVENZIONATO from CONTAB where AUTOID = 1"), "");

  // The convention amount and the refunded document of a record.
  r.dxMemData1.edit();
  r.dxMemData1.fieldByName("importoconv").setAsCurrency(Currency::fromDouble(30));
  r.dxMemData1.fieldByName("RimborsoNumDoc").setAsString("9_A");
  r.dxMemData1.fieldByName("RimborsoDataDoc").setAsDate(QDate(2025, 12, 1));
  r.dxMemData1.post();
  EXPECT_TRUE(c.SaveConventionAmount());
  EXPECT_TRUE(c.SaveRefundedDocument());
  EXPECT_EQ(stored(1, "select IMPORTOCONV, TS_NUM_RIMB, TS_DATA_RIMB from CONTAB where AUTOID = 1"), "30|9_A|2025-12-01T00:00:00");

  // Sent and warning records back to the list to send; the warnings all as variations.
  c.Requeue({contRec(1, 2)}, "C");
  // listOf() also stands on the record again, so the next line reads the operation of invoice 2.
  EXPECT_EQ(listOf(1, 2), int(TSList::ToSend));
  EXPECT_EQ(s("flagOperazione"), "C");
  EXPECT_EQ(r.CountW, 1);
  c.WarningsToVariation();
  EXPECT_EQ(listOf(1, 3), int(TSList::ToSend));
  EXPECT_EQ(s("flagOperazione"), "V");
  EXPECT_EQ(s("esito_chiamata_ts"), "");
  EXPECT_EQ(r.CountW, 0);
  EXPECT_EQ(r.CountInv, 0);
}

TEST_F(SistemaTSCorrections, SaveChecksInOrderAndThePublicStructuresCodes) {
  r.AdmitAll(true);
  r.AppendRecord();
  auto set = [&](const char* f, const QVariant& v) { r.dxMemData1.fieldByName(f).setValue(v); };
  // Each step sets one field and keeps those before it, so the expected text is the next check in
  // the order. An empty text means the record passes.
  const struct {
    const char* field;
    QVariant value;
    QString refused;  // with every value before it set
  } steps[] = {
      {"Importo", QVariant::fromValue(Currency::fromDouble(-20)),
       "Importo non può essere negativo. Emettere  un rimborso con importo positivo"},
      {"Importo", QVariant::fromValue(Currency::fromDouble(20)), "CF cittadino mancante"},
      {"CFCittadino", kCf, "dataPagamento mancante"},
      {"dataPagamento", QDate(2026, 2, 1), "data documento mancante"},
      {"Data", QDate(2026, 2, 1), "numDocumento mancante"},
      {"numDocumento", "41", ""},
      {"Piva", "", "piva mancante"},
      {"Piva", "01234567890", ""},
      {"flagOperazione", "R", "RimborsoDataDoc mancante"},
      {"RimborsoDataDoc", QDate(2025, 3, 1), "RimborsoNumDoc mancante"},
      {"RimborsoNumDoc", "3", ""},
  };
  // A new record has no amount yet, and that check comes before the others.
  EXPECT_EQ(CheckRecordForSave(r), "Importo non può essere nullo");
  for (const auto& k : steps) {
    set(k.field, k.value);
    EXPECT_EQ(CheckRecordForSave(r), k.refused) << k.field;
  }
  // A public structure fills its codes, not an owner's fiscal code.
  r.objSistemaTS = json::parseObject(R"({"piva":"01234567890","tipo":1})");
  set("CFProprietario", "");
  // With tipo 1 the empty owner's code is not asked for; the region, the asl and the ssa codes are
  // asked for instead.
  EXPECT_EQ(CheckRecordForSave(r), "codiceregione mancante");
  set("codiceregione", "120");
  set("codiceasl", "201");
  set("codicessa", "");
  EXPECT_EQ(CheckRecordForSave(r), "codicessa mancante");
  set("codicessa", "080");
  EXPECT_EQ(CheckRecordForSave(r), "");
  r.objSistemaTS = json::parseObject(R"({"piva":"01234567890","tipo":0})");
  // The same record under tipo 0 is refused again, since the owner's code was emptied above.
  EXPECT_EQ(CheckRecordForSave(r), "CFProprietario mancante");
}

}  // namespace
