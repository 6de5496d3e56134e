#pragma once
// Corrections of the health-expense records written into the data files: exclusions
// and re-inclusions, payment dates, conventions, fiscal codes, refunded documents,
// and the re-queues that only change the list. No window here: the screen asks the
// questions and hands over the records chosen (by ContRec).
//
// Every write runs on an attachment of its own to the record's data file (one per
// file for a whole run, each record committed, the files closed at the end). A
// record whose write fails stays as it was; its file is named in Failed().
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "Currency.h"
#include "SistemaTSSend.h"

namespace db {
class Query;
}  // namespace db
class TSistemaTSRecords;

// The values the screen remembers before the record dialog opens.
struct TSEditorBefore {
  QString RimborsoNumDoc, CFCittadino;
  QDate RimborsoDataDoc, dataPagamento;
  Currency importoconv;
  bool inviato = false;
};

class TSistemaTSCorrections {
public:
  explicit TSistemaTSCorrections(TSistemaTSRecords& records) : R(records) {}
  void SetFiles(const QList<TSDataFile>& files) { m_files = files; }

  // --- selected records (ContRec); each written and committed on its own
  // reason 1..4 writes NO_TS; 5 re-includes (NO_TS null). The records leave the list.
  void SetExclusion(const QList<int>& contRecs, int reason);
  void PaymentDateFromInvoiceDate(const QList<int>& contRecs);
  void RemoveConvention(const QList<int>& contRecs);
  // "C" or "V": back to the list to send (nothing written).
  void Requeue(const QList<int>& contRecs, const QString& op);
  // "Metti tutti i Warning in invio come variazione".
  void WarningsToVariation();

  // --- the current record
  bool SaveFiscalCode(const QString& cf);
  bool SaveRefundedDocument();
  bool SaveConventionAmount();
  bool SaveDueDate();
  // "Elenco Pagamenti": the chosen payment's date.
  bool SavePaymentDate(const QDate& date);
  // "Seleziona Documento Rimborsato": the chosen invoice's number and date.
  bool SaveRefundedChoice(const QString& number, const QDate& date);
  // After the record dialog: the changed values written; a failed write puts the
  // remembered value back into the record.
  void AfterEditor(const TSEditorBefore& before);
  static TSEditorBefore Remember(TSistemaTSRecords& records);
  // Changes the current record, the list admitting every record meanwhile (the screen's badge).
  void EditCurrent(const std::function<void()>& put) { editCurrent(put); }

  // The counters from the lists.
  void Recount();
  // The files whose writes failed in the last operation, and the message naming them.
  const QStringList& Failed() const { return m_failed; }
  QString FailureMessage() const;

  // Called between records of a long run (the screen keeps its window alive).
  std::function<void()> onStep;

private:
  // Runs fn on each record found by ContRec, the list admitting every record.
  void forEach(const QList<int>& contRecs, const std::function<void(TSFileRun&)>& fn);
  bool write(TSFileRun& run, const QStringList& statements, const std::function<void(db::Query&, int)>& bind);
  void editCurrent(const std::function<void()>& put);
  bool writeCurrent(const QStringList& statements, const std::function<void(db::Query&, int)>& bind);
  TSistemaTSRecords& R;
  QList<TSDataFile> m_files;
  QStringList m_failed;
};

// The record dialog's save check: the first missing or wrong value, empty when the record may be saved.
QString CheckRecordForSave(const TSistemaTSRecords& records);
