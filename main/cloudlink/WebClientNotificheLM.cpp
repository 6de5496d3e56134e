/*
 * Connects the messages window to its data and to the cloud library. Timer1Timer opens the list on
 * the data module's connection, while Label4MouseEnter and Label5Click each open the private one
 * through ConnectPrivate, run one statement, commit and close. Answers and searches go to the
 * library, and nothing is sent when it cannot be loaded.
 */
#include "WebClientNotificheLM.h"

#include <QLabel>
#include <QTimer>

#include "DMCltWeb.h"
#include "DMShared.h"
#include "IWebClientCreaLog.h"
#include "WebClientUtils.h"

TNotificheLMDlg::TNotificheLMDlg(TDMClt& dm, QWidget* parent) : TNotificheBase(parent), DM(dm), IBTransaction1(&IBDBConfig) {
  setObjectName(QStringLiteral("NotificheLMDlg"));
  IBDBConfig.setSqlDialect(1);
  IBDBConfig.setLoginPrompt(false);
  IBDBConfig.setDefaultTransaction(&IBTransaction1);
  // With nowait a lock conflict fails at once instead of blocking the user-interface thread.
  IBTransaction1.setParams({"read_committed", "rec_version", "nowait"});
}

TNotificheLMDlg::~TNotificheLMDlg() {
  // The list goes before its window's connections, and an error while closing is swallowed because
  // a destructor must not throw.
  IBNotifiche.reset();
  try {
    IBDBConfig.close();
  } catch (...) {
  }
}

void TNotificheLMDlg::Timer1Timer() {
  Timer1->stop();
  dmshared::ConfigTransaction(DM)->startIfNeeded();
  OpenList(dmshared::ConfigDatabase(DM), dmshared::ConfigTransaction(DM));
}

void TNotificheLMDlg::Label4Click() {
  if (TDMCltWeb::LoadWebClientLibrary() <= 0) return;
  if (IWebClientCreaLog* c = TDMCltWeb::WebClient()) c->RecuperaNotifiche(false);
}

void TNotificheLMDlg::ConnectPrivate() {
  // The same database and credentials as the data module's configuration connection.
  if (IBDBConfig.databaseName().isEmpty()) {
    IBDBConfig.setDatabaseName(dmshared::ConfigDatabase(DM)->databaseName());
    IBDBConfig.setParams(dmshared::ConfigDatabase(DM)->params());
  }
  if (!IBDBConfig.connected()) IBDBConfig.open();
  IBTransaction1.startIfNeeded();
}

void TNotificheLMDlg::Label4MouseEnter() {
  // Stays empty when the value is null or the database fails, and the tooltip then shows the text
  // without a date.
  QString when;
  try {
    ConnectPrivate();
    db::Query q(&IBDBConfig, &IBTransaction1);
    q.setSQL(QStringLiteral("select first 1 MSG_LAST_SYNCO from WEBACCOUNT"));
    const QVariant v = q.scalar();
    if (v.isValid() && !v.isNull()) when = v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    IBTransaction1.commit();
    IBDBConfig.close();
  } catch (const db::Error&) {
  }
  Label4->setToolTip(QStringLiteral("Ricerca notifica dal ") + when);
}

void TNotificheLMDlg::Label5Click() {
  // Set before the post, so the mark is already there when the event comes back.
  IBNotifiche->setTag(1);
  ConnectPrivate();
  db::Query q(&IBDBConfig, &IBTransaction1);
  q.setSQL(QStringLiteral("execute procedure PR_WEBMSG"));
  q.execute();
  IBTransaction1.commit();
  IBDBConfig.close();
}

bool TNotificheLMDlg::TakeBusyMark() {
  if (!IBNotifiche) return false;
  const bool busy = IBNotifiche->tag() != 0;
  IBNotifiche->setTag(0);
  return busy;
}

bool TNotificheLMDlg::QueueAnswer(const json::Object& mess) {
  if (TDMCltWeb::LoadWebClientLibrary() <= 0) return false;
  IWebClientCreaLog* c = TDMCltWeb::WebClient();
  if (!c) return false;
  json::Object result;
  c->CreaLogMess(mess, result);
  // True means the library was given the message; the content of result is not examined.
  return true;
}
