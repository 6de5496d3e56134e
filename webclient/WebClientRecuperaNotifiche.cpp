/*
 * Fetches what reached the cloud since the stored reference time, stores it through the data
 * module and posts an event when something was handled. A forced run skips the cloud and posts the
 * event straight away.
 */
#include "WebClientRecuperaNotifiche.h"

#include <QThread>

#include "RecordStudio.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientRest.h"
#include "WebClientUtils.h"

TRecuperaNotifiche::TRecuperaNotifiche() : m_dm(std::make_unique<TDMRestSvr>()) {}
TRecuperaNotifiche::~TRecuperaNotifiche() = default;

bool TRecuperaNotifiche::AvviaRecupero(bool force) {
  TDMRestSvr& dm = *m_dm;
  // 1.
  if (force) {
    dm.NotyfyEvent(true);
    return true;
  }
  // 2.
  const QString host = ServerRestHost();
  if (!PingHost(host)) {
    // A short outage is bridged by a second ping after two seconds.
    QThread::msleep(2000);
    if (!PingHost(host)) return false;
  }
  // 3., 4.
  const QDateTime reference = dm.ReferenceTime();
  tyme_sync = RecordStudio().Time_Sync;
  // 5.
  json::Object body = StudioBody();
  body.set(QStringLiteral("data_riferimento"), DateTimeToIso(reference));
  // Taken before the request, so that what arrives while the reply is under way falls after the
  // new reference time and is asked for by the next run.
  const QDateTime t0 = QDateTime::currentDateTime();
  const json::Object reply = PostJson(QStringLiteral("/messaggios/index_da_data.json"), body);
  // 6.
  if (reply.I(QStringLiteral("codice")) >= 10) return false;
  // 7.-9. as one unit
  bool handled = false;
  try {
    // The number passed to AddMsg tells the two lists apart: 0 for "message", 1 for "notifiche".
    for (const auto& [key, tipo] : {std::pair{"message", 0}, std::pair{"notifiche", 1}}) {
      const json::Array items = reply.A(QString::fromLatin1(key));
      for (int i = 0; items && i < items.size(); ++i) {
        dm.AddMsg(items.objectAt(i), tipo);
        handled = true;
      }
    }
    dm.SetReferenceTime(t0);
    dm.IBTransaction1.commitRetaining();
  } catch (...) {
    dm.addedmsg = false;
    // A failing rollback is swallowed so that the caller gets the first exception, not this one.
    try {
      dm.IBTransaction1.rollbackRetaining();
    } catch (...) {
    }
    throw;
  }
  const json::Array apps = reply.A(QStringLiteral("appuntamenti"));
  for (int i = 0; apps && i < apps.size(); ++i) {
    dm.AddApp(apps.objectAt(i));
    handled = true;
  }
  // 10.
  if (handled) dm.NotyfyEvent(false);
  return true;
}

void TRecuperaNotifiche::SimulaNotifica() { m_dm->NotyfyEvent(true); }

void TRecuperaNotifiche::Spedisci() {
  TIWebClientCreaLog ops;
  json::Object result;
  ops.ElaboraLog(json::Object(), result);
}

void RunRecuperaNotifiche(bool force) {
  TRecuperaNotifiche r;
  r.AvviaRecupero(force);
}
