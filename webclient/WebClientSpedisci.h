#pragma once
// TSpedisci: sends this workstation's queued changes to the cloud, one row
// after the other, and keeps the local data in step with the answers; its
// class operations are the library's other requests about patients,
// conversations and the practice's account data.
#include <QSet>
#include <QString>
#include <memory>

#include "FbDatabase.h"
#include "Json.h"

namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

class TSpedisci {
public:
  TSpedisci();
  ~TSpedisci();

  // Sends every queued row of the queue dataset; result: one key per handled
  // row ("0", "1", ...) with the reply it received.
  void Spedisci(ds::SqlDataSet& queue, const json::Object& str, json::Object& result);

  static void DoControllaStudio();
  static void ConversazionePaziente(ds::DataSet& table, const QString& idWebPaz);
  static json::Object DoRecAn(ds::DataSet& table, const QString& idWebPaz);
  static json::Object ElencoPazientiWeb(ds::DataSet& table, const QString& stringa, const QString& pwdSecurity);
  static json::Object DoScollegaAccount(const QString& idWebPaz);
  static json::Object DoInviaEmilReg(const QString& username);
  static json::Object GetDescrCicloCure(const json::Object& str);

private:
  enum class Ending { Deleted, Next };
  struct Row;

  bool useDatabase(const QString& path);  // false: the file cannot be opened
  json::Object send(Row& row);
  Ending finish(Row& row, const json::Object& reply);
  void sentRow(Row& row, const json::Object& reply);
  void refused(Row& row, const json::Object& reply);
  void deleteRow();
  void markSent();
  void writeBack(const Row& row, const QString& idWeb);
  void undoLink(const Row& row, int code);
  QString agendaTable(const QString& name);  // checked and quoted; empty when refused

  ds::SqlDataSet* m_queue = nullptr;
  json::Object m_str;
  std::unique_ptr<db::Database> m_db;      // the private connection
  std::unique_ptr<db::Transaction> m_tr;
  QString m_dbPath;
  QSet<QString> m_offline;                  // files that could not be opened in this run
};
