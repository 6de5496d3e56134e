#pragma once
// Sending health-expense records through the transmission library: one record, or
// the whole list on a thread of its own (TThreadInvio), with the outcomes written
// back into the invoice rows. No window here: the screen supplies what it shows
// through the hooks.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include <QDate>

#include "Currency.h"
#include "Json.h"
#include "TSSendReservation.h"

namespace db {
class Database;
class Query;
}  // namespace db
class ISistemaTS;
class TSistemaTSRecords;
class TThreadInvio;

// A data file as the sender attaches to it on its own (never the screen's connections).
struct TSDataFile {
  QString name;
  QStringList params;
  int dialect = 3;
};

// A connection of its own to a data file, opened. Throws on failure.
std::unique_ptr<db::Database> AttachTSDataFile(const TSDataFile& file);

// What a write-back stores for one record.
struct TSWriteValues {
  int codice = 0, id = 0, nFile = 0;
  QString protocollo, esito, operazione;
  QDate dataPagamento;
  Currency importo;
};

// One attachment per data file for the length of a run; closed (committed) at the end.
class TSFileRun {
public:
  TSFileRun() = default;
  explicit TSFileRun(const QList<TSDataFile>& files) : m_files(files) {}
  void SetFiles(const QList<TSDataFile>& files) { m_files = files; }
  ~TSFileRun();
  // The record's file (nFile 1-based), attached on first use. Throws lm::Error.
  db::Database& Attach(int nFile);
  // A statement on the file, committed; rolled back and rethrown on failure.
  void Exec(int nFile, const QStringList& statements, const std::function<void(db::Query&, int)>& bind);
  void Close();
  QString FileName(int nFile) const;

private:
  QList<TSDataFile> m_files;
  std::map<int, std::unique_ptr<db::Database>> m_dbs;
};

// The sender's write-back statement: attached to one data file at a time (the
// previous file committed and detached first).
class TSWriteBack {
public:
  TSWriteBack() = default;
  ~TSWriteBack();
  void SetFiles(const QList<TSDataFile>& files) { m_run.SetFiles(files); }
  // "update contab set TS_PROTINVIO ..." for one record, committed. Throws on failure.
  void Write(const TSWriteValues& v);
  // The statement and its values, for a write-back made elsewhere (an invoice held for its send).
  static QString Statement();
  static void Bind(db::Query& q, const TSWriteValues& v);
  // The connection to the record's data file (the previous file committed and detached first).
  db::Database& Attach(int nFile);
  void Close();

private:
  TSFileRun m_run;
  int m_nFile = 0;
};

class TSistemaTSSender : public QObject {
  Q_OBJECT
public:
  explicit TSistemaTSSender(TSistemaTSRecords& records, QObject* parent = nullptr);
  ~TSistemaTSSender() override;

  TSistemaTSRecords& R;
  int id_compilazione = 0;
  bool sololog = false;
  std::atomic<bool> isRunning{false};
  int recordnoninviati = 0;
  // The data files by position (a record's nFile − 1), taken before each send.
  void SetFiles(const QList<TSDataFile>& files);

  // Operation 14 with the account's "pwd_studio" and "user_studio".
  bool CheckAccount(const json::Object& account);
  // One send of the current record (bulk false) or of the list shown (bulk true).
  bool Send(bool bulk);
  bool StartSend(bool bulk);
  // Sends the current record; failures that stop the send throw lm::Error.
  bool SendRecord(bool fromThread);
  void SendFinished();
  // The record open in the record dialog; button 0 "Inserisci", 1 "Varia", 2 "Cancella".
  // True when the dialog may close with OK.
  bool SendFromEditor(int button);
  bool StoreSendResult();
  // The pending write-backs after a bulk send; the lines of the records whose outcome
  // could not be stored (shown in one message).
  QStringList StorePendingResults();
  void FetchOutcome(bool beep);
  void ShowExpenseState();
  // "Cambio Password".
  void ChangePassword();
  static void ShowTsAnswer(const QString& title, const json::Object& outcome);

  // "Ferma": the thread finishes the record in hand.
  void RequestStop();
  // Asks a running bulk send to stop and waits for it to end (events keep running).
  void StopAndWait();
  bool BulkRunning() const { return m_thread != nullptr; }

  // Hooks of the screen (main thread).
  std::function<void(bool bulk, bool on)> onRunning;  // waiting panel, actions
  std::function<void(const QString&)> onProgress;     // "Record n di m"
  std::function<void()> onCountsChanged;

private:
  friend class TThreadInvio;
  json::Object submit(const json::Object& doc);
  json::Object outcomeOf(const json::Object& created);
  void endSend(bool bulk);
  ISistemaTS* ops() const;
  TSWriteBack m_writer;
  sistemats::TSendReservation m_hold;  // the invoice of the record being sent
  QList<TSDataFile> m_files;
  TThreadInvio* m_thread = nullptr;
  int m_warningsBefore = 0;
};

class TThreadInvio : public QThread {
  Q_OBJECT
public:
  TThreadInvio(TSistemaTSSender& sender, QList<int> order);
  int ncur = 0, ntot = 0;
  QString FException;
  bool FAbort = false;
  std::atomic<bool> stopAsked{false};

  void ShowProgress();
  void NextRecord(int position);
  void HandleError();
  void ShowError();

protected:
  void run() override;

private:
  TSistemaTSSender& S;
  QList<int> m_order;  // ContRec of the records to send, in list order
};

// Runs fn on the main thread and waits for it (at once when already there).
void RunOnMainThread(const std::function<void()>& fn);
