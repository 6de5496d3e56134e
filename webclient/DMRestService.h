#pragma once
// TDMRestSvr: the connections of one notification retrieval (or of one
// notifications window): the configuration database (practice row, inbox
// WEBMSG, queue) and, opened on first need, the agenda databases whose
// appointments receive the patients' answers. Each run and each window own
// theirs, so a run that ends never frees a connection a window lists from.
#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

#include "FbDatabase.h"
#include "Json.h"
#include "SqlDataSet.h"

class TDMRestSvr {
public:
  TDMRestSvr();  // DataModuleCreate
  ~TDMRestSvr();
  TDMRestSvr(const TDMRestSvr&) = delete;
  TDMRestSvr& operator=(const TDMRestSvr&) = delete;

  db::Database IBDBConfig;
  db::Transaction IBTransaction1;
  ds::SqlDataSet IBWEBACCOUNT;
  bool addedmsg = false;

  struct Agenda {
    std::unique_ptr<db::Database> db;
    std::unique_ptr<db::Transaction> tr;
  };
  std::vector<Agenda> listDB;  // [Database Ag] first, then the practice's published list
  bool agendasOpened = false;

  void ConnectConfig();
  // Stores one message (tipo 0) or read notification (tipo 1); true when a row was
  // added, false when it was there already. Inside the caller's transaction.
  bool AddMsg(const json::Object& item, int tipo);
  // Writes one appointment answer into every listed agenda database having the table.
  void AddApp(const json::Object& item);
  void NotyfyEvent(bool force);
  void OpenAgendaDatabases();
  // Reference time of the next retrieval: MSG_LAST_SYNCO, or today at midnight.
  QDateTime ReferenceTime();
  void SetReferenceTime(const QDateTime& t0);  // in the default transaction, not committed
};
