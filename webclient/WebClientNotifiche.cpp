/*
 * Plugs the notification, retrieval and conversation windows into the function slots of
 * WebClientWindows, so callers need no window class. The FinestraNotifiche slot builds a dialog,
 * places and loads it, then deletes it. In between, g_notifiche points to that dialog, which is
 * how MostraRecuperoNotifiche reaches it.
 */
#include "WebClientNotifiche.h"

#include <QPointer>
#include <QThread>

#include "Prompter.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientRecuperaNotifiche.h"
#include "WebClientiMessaggi.h"

namespace {
// A QPointer turns null by itself if the dialog is destroyed by other means, so the test in
// MostraRecuperoNotifiche stays valid.
QPointer<TNotificheDlg> g_notifiche;
}

TNotificheDlg::TNotificheDlg(QWidget* parent) : TNotificheBase(parent) {}

TNotificheDlg::~TNotificheDlg() {
  // The list goes before the connection it reads.
  IBNotifiche.reset();
}

void TNotificheDlg::Timer1Timer() {
  // Created on the first tick and reused on later ones.
  if (!DMRest) DMRest = std::make_unique<TDMRestSvr>();
  DMRest->ConnectConfig();
  OpenList(&DMRest->IBDBConfig, &DMRest->IBTransaction1);
}

void TNotificheDlg::Label4Click() {
  TIWebClientCreaLog ops;
  ops.RecuperaNotifiche(false);
}

void TNotificheDlg::Label5Click() {
  // An exception leaving the thread's function would end the program, so everything is caught
  // here.
  QThread* t = QThread::create([] {
    try {
      TRecuperaNotifiche r;
      r.SimulaNotifica();
    } catch (...) {
    }
  });
  // The thread has no parent, so it deletes itself once finished.
  QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

bool TNotificheDlg::QueueAnswer(const json::Object& mess) {
  TIWebClientCreaLog ops;
  json::Object result;
  ops.CreaLogMess(mess, result);
  return true;
}

void RegisterNotificationWindows() {
  TWebClientWindows& w = WebClientWindows();
  w.RecuperaNotifiche = [](bool force) { RunRecuperaNotifiche(force); };
  w.FinestraNotifiche = [](QObject* aowner, const json::Object& str, IWebClientCreaLog::NotifyEvent onnotify) {
    auto* dlg = new TNotificheDlg(qobject_cast<QWidget*>(aowner));
    g_notifiche = dlg;
    dlg->FNotity = std::move(onnotify);
    dlg->Place(str);
    dlg->Carica();
    delete dlg;
    g_notifiche = nullptr;
  };
  w.MostraRecuperoNotifiche = [] {
    if (!g_notifiche) return false;
    g_notifiche->Riapri();
    return true;
  };
  w.ConversazionePaziente = [](QObject* aowner, const json::Object& str) { TMessaggiDlg::Conversazione(aowner, str); };
}
