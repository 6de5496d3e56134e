#pragma once
// The working list of health-expense records: one record per patient invoice whose
// payment falls in the period, rebuilt from the invoice rows (CONTAB, TIPO 1) of the
// ticked data files, and the request document of a record. No window here: the
// screen TSistemaTSFrm is a thin binding over this class.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <unordered_map>

#include "Json.h"
#include "MemDataSet.h"

namespace db {
class Database;
class Query;
}  // namespace db

// The five lists of the screen, by tab position.
enum class TSList { ToSend = 0, Errors = 1, Sent = 2, Warnings = 3, Excluded = 4 };

// The record choice (CBRecord), by position.
enum class TSChoice { ToSend = 0, All = 1, Sent = 2, Warnings = 3, UnpaidConventions = 4 };

// The document number sent for an invoice number and its suffix.
QString FormatDocumentNumber(const QString& number, const QString& suffix);

class TSistemaTSRecords {
public:
  TSistemaTSRecords();

  // The record list (fields in declared order, sorted on Numero).
  ds::MemDataSet dxMemData1;

  // Heading settings (deciphered); new records take their defaults from objSistemaTS.
  json::Object objSistemaTS = json::Object::New();
  json::Object objTS = json::Object::New();
  // Deciphers and parses a stored settings text; an empty object when it is empty or unreadable.
  static json::Object ReadSettings(const QByteArray& stored);

  int CountErr = 0, CountInv = 0, CountW = 0, CountEsclusi = 0;
  QDate dsaldo{2016, 2, 1};
  QDate D1In, D2Fin;  // the period of the last rebuild
  TSChoice choice = TSChoice::ToSend;
  bool headingFilter = true;
  QString headingSigla;

  // Empties the list and the counters (the list filter admits every record meanwhile).
  void Reset();
  // The conditions the record choice and the heading filter add to the invoice query.
  QString BuildRecordFilter() const;
  QString InvoiceQuery() const;
  // The invoices of one data file (file index: its 0-based position) into the list.
  // aborted is asked between rows. False when the query failed: the records built
  // before the failure stay and the transaction is rolled back.
  bool LoadInvoices(db::Database& file, int fileIndex, const std::function<bool()>& aborted = {});
  // One record from the current row of the invoice query (possibly dropped).
  void BuildRecord(const db::Query& q, int fileIndex);

  // The list a record belongs to (first rule that applies), -1 for none.
  static int ListOf(ds::DataSet& r);
  // The list shown (the filter of dxMemData1) and the switch that admits every record.
  void SetList(TSList list);
  TSList List() const { return m_list; }
  void AdmitAll(bool on);
  bool AdmitsAll() const { return m_admitAll; }
  // Records of a list, counted on the table.
  int CountOf(TSList list);

  // The request object of the current record; op overrides the record's operation.
  json::Object BuildDocument(const QString& op, int idCompilazione) const;

  // A record appended with the defaults (left in insert state).
  void AppendRecord();

private:
  void newRecord(ds::DataSet& d);
  // A field of the list and a column of the invoice query, by name, each looked up
  // once (a rebuild makes 100,000s of records, each reading dozens of them).
  ds::Field& field(const char* name);
  int column(const db::Query& q, const char* name);
  TSList m_list = TSList::ToSend;
  bool m_admitAll = false;
  int m_maxContRec = 0;
  std::unordered_map<const char*, ds::Field*> m_fields;
  std::unordered_map<const char*, int> m_columns;  // of m_columnsOf
  const db::Query* m_columnsOf = nullptr;
};
