#pragma once
// The patient search of one data file, apart from any window: the statement
// with the typed texts bound as parameters, and the rows it appends to the
// search dialog's result table. The dialog runs it for each checked file; the
// benchmark and the tests call it directly.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QDate>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class MemDataSet;
}

// Items of the care-state list ("Rapporto") of the search dialog, in order.
enum TCareState { csInCura = 0, csNonInCura = 1, csNonPaziente = 2, csTutti = 3, csPazienti = 4 };

struct TPatientSearchFilter {
  int Tipo = 0;            // 0 patients, 1 suppliers (CLI_FOR)
  QString Cognome;         // one character: surnames starting with it; more: containing it
  QString Nome, CF, Badge; // containing, containing, equal
  QString Categoria;       // SIGLA of CATEGORY_AN; empty = any
  int CareState = csTutti; // patients only
  bool OwnPatientsOnly = false;  // only the rows whose DOTTORE is Doctor (right noSearch)
  QString Doctor;
};

// A statement and its parameters, bound by name.
struct TSearchStatement {
  QString sql;
  QList<QPair<QString, QVariant>> params;
};

// The search statement of one file. Typed texts never enter the text: "'", "%"
// and "_" are searched as they are.
TSearchStatement PatientSearchStatement(const TPatientSearchFilter& filter);

// The condition of a care-state item of the search dialog; empty for "Tutti".
QString CareStateCondition(int careState);

// Defines the result table's fields: COG, NOM, CF, CUST_ID, File (data-file index
// + 1), Foto, Categoria, Categoria1..4 (icon numbers), ID (running number),
// DATA_DI_NASCITA ("Nato il"), ID_WEB, stato. The table is left closed.
void DefinePatientSearchTable(ds::MemDataSet& table);

// CATEGORY_AN: trimmed SIGLA -> ICONA (a null ICONA leaves the icon unset).
using TCategoryIcons = QHash<QString, QVariant>;

// One row found, as the result table keeps it.
struct TSearchRow {
  QString cog, nom, cf, web;
  int custId = 0, file = 0, id = 0;
  QVariant categoria[5];  // Categoria, Categoria1..4: 0, an icon number, or unset
  QDate born;
};

// Runs the search on one file and adds its rows to rows: File = fileIndex + 1,
// ID = ++cid. Uses the transaction given (started when idle); leaves it and the
// connection as they are. Photos are not read here (ReadPatientPhoto, for the
// rows shown). Returns the rows added; database errors reach the caller with
// the rows of this file added so far.
//
// goOn, when given, is asked between rows (at most every SearchCheckRows rows): false
// stops the file's search there (its cursor is closed, the rows read so far stay)
// and sets *stopped. The dialog lets the user type on through it.
constexpr int SearchCheckRows = 256;
int SearchPatientFile(db::Database& database, db::Transaction& transaction, const TPatientSearchFilter& filter,
                      const TCategoryIcons& icons, int fileIndex, std::vector<TSearchRow>& rows, int& cid,
                      const std::function<bool()>& goOn = {}, bool* stopped = nullptr);

// The result's order: surname, then name (letter case aside), then file. Rows equal
// in all three keep the order they were found in.
bool SearchRowBefore(const TSearchRow& a, const TSearchRow& b);

// The rows found, sorted by SearchRowBefore, into the open result table (emptied
// first), which is left on its first row.
void FillSearchResults(std::vector<TSearchRow>& rows, ds::MemDataSet& table);

// --- The first page of a search, before the whole result
//
// Each file is asked for its first rows of the result's order by a sorted statement
// (PatientSearchPageStatement: the same filter, parameters and columns, FIRST rows,
// ORDER BY the lower-cased surname and name, then the row's record number in the file,
// which is the order the whole search finds equal rows in). The files' pages are merged with
// SearchRowBefore. The engine's LOWER and the case-blind comparison of the result order
// alike only plain letters, so the merged page is the result's first rows for sure only
// when its rows and each file's last row read (of a file that may hold more) have
// surname and name of the letters A-Z and a-z alone: MergeSearchPage tells.
constexpr int SearchPageRows = 30;
TSearchStatement PatientSearchPageStatement(const TPatientSearchFilter& filter, int rows);

// Surname and name of only the letters A-Z and a-z (or empty).
bool SearchRowPlainLetters(const TSearchRow& row);

// perFile: each file's page rows in the page statement's order (their file set);
// whole[i] true: perFile[i] holds every row of its file that can come first. Fills page
// with the first pageRows rows of the merge (ID = 1, 2 ... in that order) and returns
// true when they are the first rows of the whole result; false (page left empty) when
// that cannot be known from the rows read.
bool MergeSearchPage(const std::vector<std::vector<TSearchRow>>& perFile, int pageRows, std::vector<TSearchRow>& page,
                     const std::vector<bool>& whole = {});

// Reads the first page of each file on worker threads, one attachment each (made like
// the file's own: name, parameters, dialect, or one the owner keeps for its searches),
// all at once. Nothing of it touches a
// window: the owner asks ready() and takes the page. cancel() asks the engine to stop
// every statement still running (typing on, another search, closing) and returns at
// once, without waiting for the workers; the destructor cancels and waits for them.
class TSearchFirstPage {
public:
  struct Source {
    int fileIndex = 0;  // File of the rows = fileIndex + 1
    QString name;
    QStringList params;
    int dialect = 3;
    // An attachment kept by the owner from one search to the next (opened here when
    // needed, used only by this page's worker until it has ended); null: one of the
    // page's own, closed at its end. An attachment costs tens of milliseconds.
    db::Database* connection = nullptr;
  };
  TSearchFirstPage(std::vector<Source> sources, const TPatientSearchFilter& filter, const TCategoryIcons& icons,
                   int pageRows = SearchPageRows);
  ~TSearchFirstPage();
  TSearchFirstPage(const TSearchFirstPage&) = delete;
  TSearchFirstPage& operator=(const TSearchFirstPage&) = delete;

  bool ready() const;  // every worker has ended (read, failed or cancelled)
  void cancel();
  void wait();         // until every worker has ended
  // After ready(): the merged page when every file was read and the page is exact.
  // wholeFile: the rows of a file the whole search has read to its end meanwhile (the
  // first it searches; not among the sources), in the order found: its first rows are
  // taken from them, in the result's order.
  bool take(std::vector<TSearchRow>& page, const std::vector<TSearchRow>* wholeFile = nullptr, size_t wholeFileRows = 0);
  bool cancelled() const { return m_cancelled; }  // set once the engine has been asked
  int failedFiles() const;  // files whose page was not read (an error, or stopped by cancel())

  // Tests: run by each worker (a copy of its own) once its attachment is open, before its
  // statement; empty: none.
  using Hook = std::function<void(const TSearchFirstPage& page, int fileIndex)>;
  static void SetBeforeStatement(Hook hook);

private:
  struct Worker;
  void run(Worker& w);
  std::vector<std::unique_ptr<Worker>> m_workers;
  TPatientSearchFilter m_filter;
  int m_rows;
  std::atomic<int> m_running{0};
  std::atomic<bool> m_cancelled{false};
};

// The photo of a patient (ANAGRAFICA.FOTO), empty when none; connects when needed.
QByteArray ReadPatientPhoto(db::Database& database, db::Transaction& transaction, int codiceCliente);
