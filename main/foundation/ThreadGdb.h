#pragma once
// Background work that touches databases while the main thread keeps the
// windows alive: opening a database (rebuilding one the server refuses for
// its character set), opening and upgrading the configuration database at
// start-up with the main data module's settings datasets, and the searches of
// a patient in the other patient data files.
//
// Threads never touch windows: failures, progress texts and messages reach the
// main thread through queued calls, and every message box goes through the
// prompter there. A thread's end handler (OnTerminate) runs on the main thread
// after Execute has returned, whatever the outcome; the thread then frees itself.
#include <QStringList>
#include <QThread>
#include <exception>
#include <functional>
#include <vector>

#include "ConfigDataModule.h"

namespace db {
class Database;
}
namespace ds {
class DataSet;
}

// An Italian text for any error a thread or a start-up step can meet.
QString ThreadErrorText(std::exception_ptr e);

// Where the status and step texts of the threads go (the information window of
// the start-up, when one is shown). Called on the main thread; line 0 = status,
// 1 = step; an empty text clears the line. No sink: the texts are dropped.
using ThreadStatusSink = std::function<void(int line, const QString& text)>;
void SetThreadStatusSink(ThreadStatusSink sink);
// Hands a text to that sink from any thread (what the threads' SetStatusText
// and SetStepText do), for start-up work that runs inside a thread's steps.
void ShowThreadStatus(int line, const QString& text);

class TExceptThread : public QThread {
  Q_OBJECT
public:
  TExceptThread();
  ~TExceptThread() override;

  // Runs on the main thread once Execute has returned; the thread object is
  // deleted right after (deleteLater).
  std::function<void(TExceptThread*)> OnTerminate;

  void Start() { start(); }
  void Terminate() { requestInterruption(); }
  bool Terminated() const { return isInterruptionRequested(); }
  // The text of the last error reported, kept for the end handler.
  QString FExceptionText;

protected:
  virtual void Execute() = 0;
  void run() final;

  // Keeps the error and has the main thread show it (ShowThreadException),
  // waiting until the box is closed.
  void HandleException(std::exception_ptr e);
  void SetStatusText(const QString& text);
  void SetStepText(const QString& text);
  // A box on the main thread through the prompter; waits for it. kind: 0
  // information, 1 warning.
  void ShowOnMainThread(const QString& text, const QString& caption, int kind);

public:
  // Main thread: closes a start-up information window (class "TSplash"), then
  // shows the error.
  static void ShowThreadException(const QString& text);
};

class TGdbThread : public TExceptThread {
  Q_OBJECT
public:
  explicit TGdbThread(db::Database* database) : ibdb(database) {}
  db::Database* ibdb;

  // Rebuilds the database by backup and restore into a new file, checks that
  // the new file opens, and only then puts it in place of the original; on any
  // failure the original stays untouched. True when rebuilt and reconnected.
  static bool RepairCharset(db::Database& database);

protected:
  void Execute() override;
  // Brings the configuration schema to the current version through the
  // conversion module beside the program (entry "ModificaVersioneConfig").
  void UpgradeConfigSchema(int currentVersion);
  // Has the conversion module add the seed rows a database at the current
  // version lacks (entry "CompletaRigheConfig"); a failure is shown, the start goes on.
  void CompleteConfigRows();
  // Filled by UpgradeConfigSchema: the version read before any conversion.
  int FStartVersion = -1;
};

class TConfigGdbThread : public TGdbThread {
  Q_OBJECT
public:
  explicit TConfigGdbThread(IConfigDataModule& dm);
  // Runs on the thread before the database is opened (the first start makes
  // the configuration database here). An error is reported and ends the work.
  std::function<void()> Prepare;

  // Runs one statement on the configuration database through its default
  // transaction and commits retaining; every error is swallowed.
  void ExecConfigSql(const QString& sql);
  // The XML tables beside the program: sector studies (from a configuration older
  // than 120) and the stock questionnaire (at every start, to a practice without one).
  void ImportConfigXmlTables(bool oldConfiguration);
  void ImportStockQuestionnaire(ds::DataSet& d, const QString& path);

protected:
  void Execute() override;

private:
  ds::DataSet& need(const char* name);
  void OpenSettings();
  IConfigDataModule& FDm;
};

// One patient data file for the searches: connection string and login lines.
// Each search thread opens its own attachments from these.
struct TGdbConnection {
  QString name;
  QStringList params;
};
TGdbConnection ConnectionOf(const db::Database& database);

// A search of the same patient in the other data files: each file is opened on
// its own attachment; a result is shown on the main thread (ShowMsg).
class TFileSearchThread : public TExceptThread {
  Q_OBJECT
public:
  QString msg;
  int excludefile = -1;  // index of the data file not to search
  std::vector<TGdbConnection> listdatabase;
  // Main thread: the message in a box titled "Attenzione".
  void ShowMsg();

protected:
  // Runs fn on a private attachment of file i; false when the file failed.
  bool WithFile(int i, const std::function<void(db::Database&)>& fn);
  void ShowMsgOnMainThread();
};

class TOmonimiThread : public TFileSearchThread {
  Q_OBJECT
public:
  QString cognome, nome;

protected:
  void Execute() override;
};

class TRicercaBadgeThread : public TFileSearchThread {
  Q_OBJECT
public:
  QString badge;

protected:
  void Execute() override;
};

// Runs on its caller's thread over the data module's own connections; each
// connection is left as connected or not as it was found.
class TRicercaCF {
public:
  QList<int> idf;  // indexes of the data files that hold the fiscal code
  QString CF;
  std::vector<db::Database*> listdatabase;
  void Execute();
};
