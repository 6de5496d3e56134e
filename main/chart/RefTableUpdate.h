#pragma once
// The update of the configuration database's reference tables from an
// exchange file (RefTableXml.h), and the export of a section. Widget-free: the
// update dialog runs ImportaAggiornamento on a thread of its own with an
// attachment of its own; notes are handed out through a callback.
#include <QDomElement>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "RefTableXml.h"

namespace db {
class Database;
class Query;
}

namespace chart {

class TRefTableUpdate {
public:
  using Notes = std::function<void(const QString& line)>;
  // db: open, with its default transaction (committed with retaining per table).
  TRefTableUpdate(db::Database& db, const TRefSection& section, bool sostituisci, Notes notes);
  ~TRefTableUpdate();

  // Every "TableName" under the root, in file order. Only the tables, keys and
  // generators of the section are touched; anything else is a notes line.
  void ImportaAggiornamento(const QDomElement& root);

  struct Counts {
    int updated = 0, added = 0, failed = 0, skipped = 0;
  };
  const Counts& counts() const { return m_counts; }

private:
  struct Table;
  void importTable(const QDomElement& tableElement);
  // false when the row did not post (noted).
  bool ImportaRecord(Table& t, const QDomElement& record, int number);
  db::Query& statement(const QString& sql);

  db::Database& m_db;
  const TRefSection& m_section;
  bool m_sostituisci;
  Notes m_notes;
  Counts m_counts;
  QHash<QString, std::shared_ptr<db::Query>> m_statements;
};

// The file to read for an address of the update: an address beginning with
// "http" (any case) is downloaded into a new temporary file (TempFileName);
// anything else is a local path, used as it stands. error: the Italian text of
// a failed download (unreachable, an HTTP error status, a cut or too large answer).
struct TAggiornamentoFile {
  QString file;
  bool downloaded = false;
  QString error;
};
bool IsWebAddress(const QString& address);
TAggiornamentoFile ScaricaAggiornamento(const QString& address);

// The section's tables of the configuration database as one exchange
// document (price lists: every "COD" relation, one "TableName" each).
QDomDocument EsportaSezione(db::Database& db, const TRefSection& section, const QString& notes);

}  // namespace chart
