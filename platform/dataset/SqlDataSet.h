#pragma once
// A dataset over a Firebird select, with the statements that write its rows back.
//
//   select SQL   ":NAME" parameters, set with paramByName or taken from the
//                master dataset's field of the same name
//   insert/modify/delete/refresh SQL
//                ":FIELD" binds the row's current value, ":OLD_FIELD" the value
//                before the edit; an insert or modify with RETURNING copies the
//                returned columns into the row; the refresh SQL (when given)
//                re-reads the row after every post so that trigger- and
//                generator-filled columns are seen
//
// Rows are fetched as they are reached and kept in the statement's compact row
// form (text only as long as it is), decoded on access. Every post and delete is committed at once with commit retaining
// (commitOnPost, default on); a failed post leaves the row in edit or insert
// state with its values and the transaction as it was before the post.
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "DataSet.h"
#include "FbDatabase.h"
#include "RowStore.h"

namespace ds {

class Param {
public:
  explicit Param(const QString& name = {}) : m_name(name) {}
  const QString& name() const { return m_name; }
  const QVariant& value() const { return m_value; }
  void setValue(const QVariant& v) { m_value = v; }
  void setAsInteger(int v) { m_value = v; }
  void setAsString(const QString& v) { m_value = v; }
  void setAsDate(const QDate& v) { m_value = v; }
  void setAsCurrency(Currency v) { m_value = QVariant::fromValue(v); }
  int asInteger() const { return m_value.toInt(); }
  QString asString() const { return m_value.toString(); }
  bool isNull() const { return !m_value.isValid() || m_value.isNull(); }
  void clear() { m_value = QVariant(); }

private:
  QString m_name;
  QVariant m_value;
};

class SqlDataSet : public DataSet {
  Q_OBJECT
public:
  explicit SqlDataSet(QObject* parent = nullptr);
  SqlDataSet(db::Database* database, db::Transaction* transaction, QObject* parent = nullptr);
  ~SqlDataSet() override;

  void setDatabase(db::Database* database);
  db::Database* database() const { return m_db; }
  void setTransaction(db::Transaction* transaction);  // none = the database's default transaction
  db::Transaction* transaction() const;

  void setSelectSQL(const QString& sql);
  void setInsertSQL(const QString& sql);
  void setModifySQL(const QString& sql);
  void setDeleteSQL(const QString& sql);
  void setRefreshSQL(const QString& sql);
  QString selectSQL() const { return m_sql[Select]; }
  QString insertSQL() const { return m_sql[Insert]; }
  QString modifySQL() const { return m_sql[Modify]; }
  QString deleteSQL() const { return m_sql[Delete]; }
  QString refreshSQL() const { return m_sql[Refresh]; }

  // Rows written by statements of the caller's (ds::RowBatch): each row at visible
  // position pos keeps the values given (field index, value as the field holds it)
  // and its other stored values, as a post leaves a row; the views are told once.
  // Only for writes the file changes nothing else of the row by (no trigger filling it).
  void keepWritten(const std::vector<std::pair<int, std::vector<std::pair<int, QVariant>>>>& rows);

  // Parameters of the select, by name (case-insensitive); kept across reopenings.
  Param& paramByName(const QString& name);
  void setParam(const QString& name, const QVariant& value) { paramByName(name).setValue(value); }
  QStringList paramNames();  // of the select, upper case

  bool commitOnPost() const { return m_commitOnPost; }
  void setCommitOnPost(bool on) { m_commitOnPost = on; }

  // Master-detail: parameters named like a master field take its value; the
  // dataset reopens when the master moves to a row with other values.
  void setMasterSource(DataSet* master);
  DataSet* masterSource() const { return m_master; }

  // Columns this dataset expects. When the select fails on an unknown column,
  // the declared columns missing from their tables are added (ALTER TABLE,
  // committed) and the open is tried once more. sqlType e.g. "VARCHAR(20)".
  void addColumnDeclaration(const QString& table, const QString& column, const QString& sqlType);
  void clearColumnDeclarations() { m_decls.clear(); }

protected:
  void doOpen() override;
  void doClose() override;
  int sourceCount() const override { return int(m_rows.size()); }
  bool fetchSource() override;
  QVariant sourceValue(int row, int fieldIndex) const override;
  db::DirectValue sourceDirect(int row, int fieldIndex) const override;
  int writeRow(bool inserting, int row, std::vector<QVariant>& values,
               const std::vector<QVariant>& oldValues) override;
  void deleteRow(int row) override;
  bool storageCanModify() const override { return !m_sql[Modify].trimmed().isEmpty(); }
  bool storageCanInsert() const override { return !m_sql[Insert].trimmed().isEmpty(); }
  bool storageCanDelete() const override { return !m_sql[Delete].trimmed().isEmpty(); }

private:
  enum Kind { Select, Insert, Modify, Delete, Refresh, KindCount };
  struct ColumnDecl { QString table, column, type; };

  db::Query& statement(Kind k);
  void resetStatements();
  void executeSelect();
  bool addMissingColumns();
  void bindRow(db::Query& q, const std::vector<QVariant>& values, const std::vector<QVariant>& oldValues);
  void copyResult(db::Query& q, std::vector<QVariant>& values);
  void runSavepoint(const char* sql);
  void writeInSavepoint(db::Transaction* tr, const std::function<void()>& work);
  void takeMasterParams();
  void masterMoved();

  db::Database* m_db = nullptr;
  db::Transaction* m_tr = nullptr;
  QString m_sql[KindCount];
  std::unique_ptr<db::Query> m_stmt[KindCount];
  std::map<QString, std::unique_ptr<db::Query>> m_savepoints;
  QHash<QString, Param> m_params;
  bool m_commitOnPost = true;
  DataSet* m_master = nullptr;
  QList<QMetaObject::Connection> m_masterLinks;
  std::vector<ColumnDecl> m_decls;

  // Fetched rows: each its length, then the select's compact form of it.
  // Rows written by post have no bytes and are read from m_written.
  RowStore m_rows;
  void clearRows();
  std::unordered_map<int, std::vector<QVariant>> m_written;  // rows written by post
  std::vector<int> m_colOf;                               // data field -> select column
  std::vector<QMetaType> m_storage;                       // data field -> stored value type
};

}  // namespace ds
