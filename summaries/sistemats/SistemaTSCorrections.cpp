/*
 * Writes corrections of health-expense records into the data files and brings the in-memory list
 * into line with them. The methods that take ContRec lists go through forEach, which places the
 * cursor on each record and shares one TSFileRun, while those for the current record go through
 * writeCurrent. Both reach write, which takes the record's key from the row under the cursor and
 * turns an exception into false plus a file name in m_failed. A row's flags are changed only after
 * its write has succeeded, and Requeue and WarningsToVariation change rows without writing.
 * SetFiles has to come first, since every run is built from m_files.
 */
#include "SistemaTSCorrections.h"

#include <QDateTime>

#include "FbDatabase.h"
#include "FiscalCode.h"
#include "LmError.h"
#include "SistemaTSRecords.h"

namespace {

QString K(const char* key) { return QString::fromLatin1(key); }
ds::Field& fld(TSistemaTSRecords& r, const char* n) { return r.dxMemData1.fieldByName(QString::fromLatin1(n)); }

// Appended straight to the SQL text, so the leading space matters. The two keys together address
// the contab row of the record.
const QString kWhere = QStringLiteral(" where codice_cliente = :cod and autoid = :autoid");

}  // namespace

// --- corrections

bool TSistemaTSCorrections::write(TSFileRun& run, const QStringList& statements,
                                  const std::function<void(db::Query&, int)>& bind) {
  // The file number and both keys come from the current row, so the caller must have the cursor on
  // the right record before calling write.
  const int nFile = fld(R, "nFile").asInteger();
  const int cod = fld(R, "Codice").asInteger(), autoid = fld(R, "ID").asInteger();
  try {
    // The callback gets the index of the statement, binds that statement's own values first, and
    // the key is added afterwards.
    run.Exec(nFile, statements, [&](db::Query& q, int i) {
      bind(q, i);
      // The anagrafica updates of SaveFiscalCode address the patient by codice_cliente alone, so
      // autoid is bound only where the SQL text names it.
      if (q.sql().contains(K(":autoid"))) q.bind(K("autoid"), autoid);
      q.bind(K("cod"), cod);
    });
    return true;
  } catch (const std::exception&) {
    // A file is listed once however many of its records fail: three failures in one file still
    // give one line in FailureMessage.
    const QString name = run.FileName(nFile);
    if (!m_failed.contains(name)) m_failed << name;
    return false;
  }
}

// A record without a positive Codice has no database row, yet the result is true, so that the
// callers go on and update the list as after a real write. m_failed is emptied first and so
// describes this one call, which is why AfterEditor collects it between calls.
bool TSistemaTSCorrections::writeCurrent(const QStringList& statements,
                                         const std::function<void(db::Query&, int)>& bind) {
  m_failed.clear();
  if (fld(R, "Codice").asInteger() <= 0) return true;  // typed by hand: nothing to write
  TSFileRun run(m_files);
  return write(run, statements, bind);
}

// All records are admitted during the loop because locate could not otherwise find one hidden by
// the list on show, and because fn may change the very fields that decide a record's list. A
// ContRec that is not found is skipped, but onStep still runs for it.
void TSistemaTSCorrections::forEach(const QList<int>& contRecs, const std::function<void(TSFileRun&)>& fn) {
  m_failed.clear();
  TSFileRun run(m_files);
  ds::MemDataSet& t = R.dxMemData1;
  const bool was = R.AdmitsAll();
  R.AdmitAll(true);
  t.disableControls();
  try {
    for (int contRec : contRecs) {
      if (t.locate(K("ContRec"), contRec)) fn(run);
      if (onStep) onStep();
    }
  } catch (...) {
    // Controls and filter are put back before the exception travels on, otherwise the grid would
    // stay frozen on an unfiltered list. The counters are not refreshed on this path.
    t.enableControls();
    R.AdmitAll(was);
    throw;
  }
  run.Close();
  t.enableControls();
  R.AdmitAll(was);
  Recount();
}

// Reason 2 stores the text "2" in NO_TS, while 5 stores null. Hand-typed records are passed over,
// as they have no contab row to mark.
void TSistemaTSCorrections::SetExclusion(const QList<int>& contRecs, int reason) {
  forEach(contRecs, [&](TSFileRun& run) {
    if (fld(R, "Codice").asInteger() <= 0) return;
    const bool ok = write(run, {QStringLiteral("update contab set NO_TS = :d1") + kWhere}, [&](db::Query& q, int) {
      if (reason == 5) q.bindNull(K("d1"));
      else q.bind(K("d1"), QString::number(reason));
    });
    // Removing the row does not disturb the loop, because forEach looks up each record by its
    // ContRec instead of stepping through the rows.
    if (ok) R.dxMemData1.remove();
  });
}

// The invoice date goes into datascad, or null when the invoice has no valid date. The rest of the
// method then repeats on the row the checks that depend on the payment date.
void TSistemaTSCorrections::PaymentDateFromInvoiceDate(const QList<int>& contRecs) {
  forEach(contRecs, [&](TSFileRun& run) {
    if (fld(R, "Codice").asInteger() <= 0) return;
    const QDate data = fld(R, "Data").asDate();
    if (!write(run, {QStringLiteral("update contab set datascad = :d1") + kWhere},
               [&](db::Query& q, int) { q.bind(K("d1"), data.isValid() ? QVariant(data) : QVariant()); }))
      return;
    // Both ends of the period count as inside. With a period of 1 January to 31 March, an invoice
    // of 31 March stays and one of 1 April leaves the list, although its new date has been
    // written.
    if (!data.isValid() || data > R.D2Fin || data < R.D1In) {
      R.dxMemData1.remove();
      return;
    }
    R.dxMemData1.edit();
    fld(R, "dataPagamento").setAsDate(data);
    fld(R, "flagPagamentoAnticipato").setAsBoolean(false);
    const QString op = fld(R, "flagOperazione").asString();
    const bool refundDated = !fld(R, "RimborsoDataDoc").isNull();
    // Only an "I", or an "R" whose refunded document has a date, loses its error here. Other
    // operations keep the flag they had.
    if (op == QLatin1String("I") || (op == QLatin1String("R") && refundDated)) fld(R, "errore").setAsBoolean(false);
    if (op == QLatin1String("R") && !refundDated)
      fld(R, "log").setAsString(QStringLiteral("La nota di credito non ha valorizzati data e documento rimborsato."));
    // The fiscal code comes last because it can set errore again after the lines above cleared it.
    // A missing code always counts, but a wrong one is reported only when no other error stands,
    // so an earlier message in log is not overwritten.
    const QString cf = fld(R, "CFCittadino").asString();
    if (cf.isEmpty()) {
      fld(R, "log").setAsString(QStringLiteral("Codice Fiscale mancante"));
      fld(R, "errore").setAsBoolean(true);
    } else if (!fld(R, "errore").asBoolean() && !CheckFiscalCode(cf, QString())) {
      fld(R, "log").setAsString(QStringLiteral("Codice Fiscale Errato"));
      fld(R, "errore").setAsBoolean(true);
    }
    R.dxMemData1.post();
  });
}

// Acts only on a record that has a convention but a zero convention amount. With any other amount
// the record is left as it is, in the file and in the list.
void TSistemaTSCorrections::RemoveConvention(const QList<int>& contRecs) {
  forEach(contRecs, [&](TSFileRun& run) {
    if (fld(R, "Codice").asInteger() <= 0 || fld(R, "convenzione").asString().isEmpty() ||
        fld(R, "importoconv").asCurrency() != Currency())
      return;
    if (!write(run, {QStringLiteral("update contab set convenzionato = null") + kWhere}, [](db::Query&, int) {}))
      return;
    R.dxMemData1.edit();
    fld(R, "convenzione").clear();
    fld(R, "log").clear();
    fld(R, "errore").setAsBoolean(false);
    R.dxMemData1.post();
  });
}

void TSistemaTSCorrections::Requeue(const QList<int>& contRecs, const QString& op) {
  forEach(contRecs, [&](TSFileRun&) {
    R.dxMemData1.edit();
    fld(R, "id_invio").clear();
    fld(R, "flagOperazione").setAsString(op);
    fld(R, "inviato").setAsBoolean(false);
    fld(R, "log").clear();
    R.dxMemData1.post();
  });
}

// The ContRec values are gathered in a first pass and the rows edited in a second, so no row
// changes its list while the loop is stepping through them.
void TSistemaTSCorrections::WarningsToVariation() {
  QList<int> warnings;
  const bool was = R.AdmitsAll();
  R.AdmitAll(true);
  for (R.dxMemData1.first(); !R.dxMemData1.eof(); R.dxMemData1.next())
    if (TSistemaTSRecords::ListOf(R.dxMemData1) == int(TSList::Warnings)) warnings << fld(R, "ContRec").asInteger();
  R.AdmitAll(was);
  forEach(warnings, [&](TSFileRun&) {
    R.dxMemData1.edit();
    fld(R, "flagOperazione").setAsString(QStringLiteral("V"));
    fld(R, "esito_chiamata_ts").clear();
    fld(R, "inviato").setAsBoolean(false);
    fld(R, "errore").setAsBoolean(false);
    R.dxMemData1.post();
  });
}

bool TSistemaTSCorrections::SaveFiscalCode(const QString& cf) {
  // The invoice and the patient (or the relative's columns) in one transaction: both or neither.
  const bool relative = !fld(R, "parentela").asString().trimmed().isEmpty();
  const bool ok = writeCurrent({QStringLiteral("update contab set CF = :CF") + kWhere,
                                relative ? QStringLiteral("update anagrafica set CFF = :CF where codice_cliente = :cod")
                                         : QStringLiteral("update anagrafica set CF = :CF where codice_cliente = :cod")},
                               [&](db::Query& q, int) { q.bind(K("CF"), cf); });
  if (!ok) return false;
  R.dxMemData1.edit();
  fld(R, "CFCittadino").setAsString(cf.toUpper());
  fld(R, "errore").setAsBoolean(false);
  fld(R, "errorecf").setAsBoolean(false);
  R.dxMemData1.post();
  return true;
}

// Takes the values from the row, where the dialog has already put them. An empty number or an
// invalid date is written as null.
bool TSistemaTSCorrections::SaveRefundedDocument() {
  const QString num = fld(R, "RimborsoNumDoc").asString();
  const QDate date = fld(R, "RimborsoDataDoc").asDate();
  const bool ok = writeCurrent(
      {QStringLiteral("update contab set TS_NUM_RIMB = :TS_NUM_RIMB, TS_DATA_RIMB = :TS_DATA_RIMB") + kWhere},
      [&](db::Query& q, int) {
        q.bind(K("TS_NUM_RIMB"), num.isEmpty() ? QVariant() : QVariant(num));
        q.bind(K("TS_DATA_RIMB"), date.isValid() ? QVariant(date) : QVariant());
      });
  if (!ok) return false;
  R.dxMemData1.edit();
  fld(R, "errore").setAsBoolean(false);
  R.dxMemData1.post();
  return true;
}

bool TSistemaTSCorrections::SaveConventionAmount() {
  const Currency conv = fld(R, "importoconv").asCurrency();
  return writeCurrent({QStringLiteral("update contab set importoconv = :importoconv") + kWhere},
                      [&](db::Query& q, int) { q.bind(K("importoconv"), QVariant::fromValue(conv)); });
}

// The field dataPagamento is written to the column datascad here, whereas SavePaymentDate writes
// to data_pagamento. The two must not be swapped.
bool TSistemaTSCorrections::SaveDueDate() {
  const QDate d = fld(R, "dataPagamento").asDate();
  return writeCurrent({QStringLiteral("update contab set datascad = :d1") + kWhere},
                      [&](db::Query& q, int) { q.bind(K("d1"), d.isValid() ? QVariant(d) : QVariant()); });
}

// The date is bound as a date and time at the start of that day. The row is changed through
// editCurrent because clearing errore can take it out of the list on show.
bool TSistemaTSCorrections::SavePaymentDate(const QDate& date) {
  if (!writeCurrent({QStringLiteral("update contab set data_pagamento = :d1") + kWhere},
                    [&](db::Query& q, int) { q.bind(K("d1"), QVariant(date.startOfDay())); }))
    return false;
  editCurrent([&] {
    fld(R, "dataPagamento").setAsDate(date);
    fld(R, "errore").setAsBoolean(false);
  });
  Recount();
  return true;
}

bool TSistemaTSCorrections::SaveRefundedChoice(const QString& number, const QDate& date) {
  const bool ok = writeCurrent({QStringLiteral("update contab set\nTS_DATA_RIMB = :D1,\nTS_NUM_RIMB = :NUM\nwhere autoid = "
                                               ":autoid and codice_cliente = :COD")},
                               [&](db::Query& q, int) {
                                 q.bind(K("D1"), QVariant(date));
                                 q.bind(K("NUM"), number);
                               });
  if (!ok) return false;
  editCurrent([&] {
  fld(R, "RimborsoNumDoc").setAsString(number);
  fld(R, "RimborsoDataDoc").setAsDate(date);
  // Without a payment date errore keeps its value and log says what is missing. With one, errore
  // is cleared and the fiscal code check below may set it again.
  if (fld(R, "dataPagamento").isNull()) fld(R, "log").setAsString(QStringLiteral("Data Pagamento non trovato"));
  else fld(R, "errore").setAsBoolean(false);
  if (!fld(R, "errore").asBoolean() && !CheckFiscalCode(fld(R, "CFCittadino").asString(), QString())) {
    fld(R, "log").setAsString(QStringLiteral("Codice Fiscale Errato"));
    fld(R, "errore").setAsBoolean(true);
  }
  });
  Recount();
  return true;
}

void TSistemaTSCorrections::editCurrent(const std::function<void()>& put) {
  // The record stays current while the list admits every record (a refilter moves the cursor).
  const int contRec = fld(R, "ContRec").asInteger();
  const bool was = R.AdmitsAll();
  R.AdmitAll(true);
  R.dxMemData1.locate(K("ContRec"), contRec);
  R.dxMemData1.edit();
  put();
  R.dxMemData1.post();
  // The row is posted before the filter returns, so the filter judges it by its new values.
  R.AdmitAll(was);
  R.dxMemData1.locate(K("ContRec"), contRec);  // when it is still in the list shown
}

// Must be called before the dialog changes the row, since AfterEditor decides what to write by
// comparing against this copy.
TSEditorBefore TSistemaTSCorrections::Remember(TSistemaTSRecords& r) {
  TSEditorBefore b;
  b.RimborsoNumDoc = fld(r, "RimborsoNumDoc").asString();
  b.RimborsoDataDoc = fld(r, "RimborsoDataDoc").asDate();
  b.importoconv = fld(r, "importoconv").asCurrency();
  b.inviato = fld(r, "inviato").asBoolean();
  b.CFCittadino = fld(r, "CFCittadino").asString();
  b.dataPagamento = fld(r, "dataPagamento").asDate();
  return b;
}

// Each group of values is compared and saved by itself, so one failed write does not hold back the
// others.
void TSistemaTSCorrections::AfterEditor(const TSEditorBefore& before) {
  QStringList failed;
  auto restore = [&](const std::function<void()>& put) {
    // Taken at once, because the next save empties m_failed.
    failed += m_failed;
    R.dxMemData1.edit();
    put();
    R.dxMemData1.post();
  };
  const QString cf = fld(R, "CFCittadino").asString();
  if (cf != before.CFCittadino && !SaveFiscalCode(cf))
    restore([&] { fld(R, "CFCittadino").setAsString(before.CFCittadino); });
  const QString num = fld(R, "RimborsoNumDoc").asString();
  const QDate date = fld(R, "RimborsoDataDoc").asDate();
  if ((num != before.RimborsoNumDoc || date != before.RimborsoDataDoc) && !SaveRefundedDocument())
    restore([&] {
      fld(R, "RimborsoNumDoc").setAsString(before.RimborsoNumDoc);
      // Goes through setValue so that a date that was absent returns as null.
      fld(R, "RimborsoDataDoc").setValue(before.RimborsoDataDoc.isValid() ? QVariant(before.RimborsoDataDoc) : QVariant());
    });
  if (fld(R, "importoconv").asCurrency() != before.importoconv && !SaveConventionAmount())
    restore([&] { fld(R, "importoconv").setAsCurrency(before.importoconv); });
  if (fld(R, "dataPagamento").asDate() != before.dataPagamento && !SaveDueDate())
    restore([&] {
      fld(R, "dataPagamento").setValue(before.dataPagamento.isValid() ? QVariant(before.dataPagamento) : QVariant());
    });
  // All the writes concern one record and so one file, which may have been added several times.
  failed.removeDuplicates();
  m_failed = failed;
  Recount();
}

void TSistemaTSCorrections::Recount() {
  R.CountErr = R.CountOf(TSList::Errors);
  R.CountInv = R.CountOf(TSList::Sent);
  R.CountW = R.CountOf(TSList::Warnings);
  R.CountEsclusi = R.CountOf(TSList::Excluded);
}

QString TSistemaTSCorrections::FailureMessage() const {
  if (m_failed.isEmpty()) return {};
  return QStringLiteral("Non è stato possibile scrivere la correzione in questi file dati: i record interessati sono "
                        "rimasti come erano.\n") +
         m_failed.join('\n');
}

// Returns at the first failed check, so the order of the checks decides which message the user
// sees. The const_cast is there because fld needs a non-const object; the fields are only read.
QString CheckRecordForSave(const TSistemaTSRecords& records) {
  auto& r = const_cast<TSistemaTSRecords&>(records);
  const Currency importo = fld(r, "Importo").asCurrency();
  if (importo == Currency()) return QStringLiteral("Importo non può essere nullo");
  if (importo < Currency())
    return QStringLiteral("Importo non può essere negativo. Emettere  un rimborso con importo positivo");
  // A value made of spaces alone counts as missing.
  auto empty = [&](const char* f) { return fld(r, f).isNull() || fld(r, f).asString().trimmed().isEmpty(); };
  if (empty("CFCittadino")) return QStringLiteral("CF cittadino mancante");
  if (empty("dataPagamento")) return QStringLiteral("dataPagamento mancante");
  if (empty("Data")) return QStringLiteral("data documento mancante");
  if (empty("numDocumento")) return QStringLiteral("numDocumento mancante");
  // A public structure ("tipo" 1) is identified by its codes, not by an owner's fiscal code.
  if (records.objSistemaTS.I(K("tipo")) == 1) {
    for (const char* code : {"codiceregione", "codiceasl", "codicessa"})
      if (empty(code)) return QString::fromLatin1(code) + QStringLiteral(" mancante");
  } else if (empty("CFProprietario")) {
    return QStringLiteral("CFProprietario mancante");
  }
  if (empty("Piva")) return QStringLiteral("piva mancante");
  if (fld(r, "flagOperazione").asString() == QLatin1String("R")) {
    if (empty("RimborsoDataDoc")) return QStringLiteral("RimborsoDataDoc mancante");
    if (empty("RimborsoNumDoc")) return QStringLiteral("RimborsoNumDoc mancante");
  }
  return {};
}
