#pragma once
// TDMWClient: the cloud library's data module. The configuration database
// (practice row WEBACCOUNT, this workstation's queue WEBLOG, towns), one
// patient data file for the library's windows, the conversation table and
// the FTP client of the document uploads.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>

#include "FbDatabase.h"
#include "Ftp.h"
#include "Json.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

// The kinds of queued rows (WEBLOG.TIPO_LOG).
enum TTipoLog { LogPaziente = 0, LogCartella = 1, LogDocumento = 2, LogApp = 3, LogPag = 4, LogMess = 5,
                LogPromo = 6, LogNews = 7, LogRichiami = 8 };

// The ten queue writers, one rule table each.
enum class TQueueWriter { Paziente, Cartella, Documento, App, Pag, Mess, MessBroadCast, Promo, News, Richiami };

class TDMWClient : public QObject {
  Q_OBJECT
public:
  TDMWClient();
  ~TDMWClient() override;

  db::Database IBDBConfig;
  db::Transaction IBTransaction1;
  ds::SqlDataSet IBWEBACCOUNT;
  ds::SqlDataSet IBLog;
  ds::SqlDataSet IBComuni;
  db::Database IBDatabasePaz;
  db::Transaction IBTransactionPaz;
  ds::SqlDataSet IBAn;
  ds::SqlDataSet IBAnWeb;
  ds::MemDataSet kbmMess;
  net::FtpClient IdFTP1;
  QString PC;  // this workstation, as WEBLOG.PC holds it

  void DataModuleCreate();
  void verificaconfig();
  void CancellaLogin();
  void ScriviDBAccount(const json::Object& obj);
  void ScriviAg();
  void ScriviTipoInvio();
  void ScriviTipoSincro();
  json::Object verificaOmonini();
  void CreaPazAccount(ds::DataSet& ds);

  // Queues one change of this workstation (find or append, fill, commit).
  // uploadAnswer: the document upload's answer, whose "filesize" is kept.
  void ScriviLog(TQueueWriter writer, const json::Object& str, const json::Object& uploadAnswer = json::Object());
  // The queue dataset of this workstation, open, in queueing order.
  void OpenQueue();

  // Document files (upload answers and refusals as the cloud's replies).
  void FileSalvaFtp(const QString& localFile, QString remoteName, json::Object& result, const QString& idWebPaz,
                    bool add, const QString& idWeb, const QString& section);
  void FileSalvaNoresizeFtp(const QString& localFile, QString remoteName, json::Object& result, const QString& idWeb,
                            const QString& section);
  void FileDeleteFtp(const QString& remoteName, const QString& section, json::Object& result, const QString& idWebPaz,
                     const QString& idWeb);

  // Points the patient-file connection at dbPath and opens the patient's
  // registry row (IBAn) and cloud link (IBAnWeb); raises when the file will not open.
  void OpenPatientFile(const QString& dbPath, qint64 codiceCliente);

  // The CODICE of the COMUNI row whose COMUNE is town (exact, upper case);
  // empty when there is none.
  QString CodiceComune(const QString& town);

  // Opens the configuration connection when it is closed (its dialect adopted).
  void ConnectConfig();
  void CloseConfig();

private:
  void defineQueueSql();
  db::Query& statement(const QString& sql);
  QDateTime nextQueueKey();
  std::unordered_map<std::string, std::unique_ptr<db::Query>> m_statements;
  QDateTime m_lastKey;
};

// Opens db and adopts the database's own SQL dialect when it is older than the
// connection's (as the database components did).
void OpenAdoptingDialect(db::Database& db);
