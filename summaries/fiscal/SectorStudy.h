#pragma once
// TSectorStudy: the sector-study figures of a fiscal heading and year, kept in the
// configuration database (STUDISETT_LISTA, one row per study; STUDISETT_LISTA_DETT,
// one per study and code with a value), computed from the data files by the codes'
// queries (STUDISETT, STUDISETT_QUERY), and the rows behind a code's figure. No window:
// the screen binds its datasets.
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "../accounts/FileReading.h"
#include "Currency.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

namespace db {
class Database;
class Query;
class Transaction;
}

namespace fiscal {

// Stored values: written with a decimal comma, read with a comma or a point.
QString FormatStudyValue(Currency v);
std::optional<Currency> ParseStudyValue(const QString& text);

class TSectorStudy : public TFileReading {
public:
  TSectorStudy(db::Database* config, db::Transaction* configTr);

  ds::SqlDataSet IBStudiLista;      // the heading's studies, highest ID first
  ds::SqlDataSet IBStudiSettore;    // the codes with the values of the current study
  ds::SqlDataSet IBStValore;        // the stored row of one study and code
  ds::SqlDataSet IBDataSet1;        // the code being edited
  ds::SqlDataSet IBStudiSettQuery;  // the queries

  QStringList listIntest;  // "code=description"
  Currency saldodeiclienti;
  int indexFile = 0;
  int contRec = 0;
  bool StudiSettIva = false;          // "Includi Iva nei Costi"
  QHash<QString, int> vatRates;       // IVA.SIGLA -> VALORE, for the VAT option
  // "Query errata per Codice: ..." and "Query1 errata per Codice: ..." (the calculation
  // goes on).
  std::function<void(const QString&)> onQueryError;

  void LoadHeadings();
  // The heading code of a line of listIntest (its first two characters, trimmed).
  static QString HeadingCode(const QString& line);

  // Opens the heading's studies and the queries; without a study appends one of year
  // (the current one) and returns true: the caller computes it at once.
  bool Avvia(const QString& heading, int year);
  // IBStudiSettore on IBStudiLista's current study.
  void OpenCodes();
  // A new study of year for the heading (ID = highest + 1), posted, committed, current.
  void NewStudy(int year);
  int StudyId() const;
  int StudyYear() const;
  QString StudyHeading() const;

  // Recomputes the current study over the files (archive: the one database is the
  // accounting archive). Every code with a query gets the new figure (0 clears it);
  // codes without one keep their typed values; a code whose query fails keeps its
  // value. False when a file failed or the run was stopped.
  bool Calcola(const std::vector<db::Database*>& files, bool archive);
  // The customers' invoiced total of the study (heading, year) in one file.
  Currency TotaleClientiFile(db::Database* d, db::Transaction* tr);

  // The rows behind a code's figure in view (fields Cont, File, then the query's
  // columns); clipboardText gets the query with its values written in. False when the
  // code has no query to show.
  bool CaricaDettaglio(const QString& sigla, const std::vector<db::Database*>& files, bool archive, ds::MemDataSet& view,
                       QString& clipboardText);

  // The stored query of an identifier (QUERY, QUERY1, QUERYSELECT); false without it.
  struct TStudyQuery {
    QString query, query1, select;
  };
  bool QueryOf(int id, TStudyQuery& out);

  // Commits a hand edit (a post or delete of IBStValore, IBDataSet1, IBStudiSettQuery or
  // IBStudiLista), keeping the transaction open.
  void CommitEdit();

private:
  struct TCode {
    QString sigla, siglaSt, clifor, um;
    int idQuery = 0, idQuery1 = 0;
  };
  struct TFigure {
    bool computed = false, computed1 = false;
    Currency v, v1;
  };
  std::vector<TCode> readCodes();
  void readQueries();
  bool CalcolaFile(int file, db::Database* d, const std::vector<TCode>& codes, QHash<QString, TFigure>& figures);
  // The value of query n of a code in one file; nullopt when it failed (said).
  std::optional<Currency> CalcolaCodice(int n, const TCode& code, db::Query& q1, db::Query& q2);
  void bindStudy(db::Query& q, const QString& sigla);
  void store(const std::vector<TCode>& codes, const QHash<QString, TFigure>& figures);

  db::Database* m_config;
  db::Transaction* m_configTr;
  QHash<int, TStudyQuery> m_queries;
};

}  // namespace fiscal
