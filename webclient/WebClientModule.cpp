/*
 * Keeps the library's shared state in one function-local static and builds it once, in a fixed
 * order, on first need. The accessors for the data modules and the queue lock trigger that load
 * themselves.
 */
#include "WebClientModule.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

#include "DMTS.h"
#include "DMWebClient.h"
#include "Session.h"
#include "WebClientNotifiche.h"
#include "WebClientRegistra.h"
#include "WebClientUtils.h"

namespace {

// Members are destroyed in reverse order, so dm goes before dmts and studio.
struct Module {
  TRecordStudio studio;
  std::unique_ptr<TDMTS> dmts;
  std::unique_ptr<TDMWClient> dm;
  TCloudQueueLock* queueLock = nullptr;  // never deleted
  TWebClientWindows windows;
  QMutex errorMutex;
  std::function<void(const QString&)> errorLine;
};

Module& module() {
  static Module m;
  return m;
}

std::once_flag& loadOnce() {
  static std::once_flag once;
  return once;
}

}  // namespace

void LoadWebClientModule() {
  // If a step throws, the flag stays unset and the next call runs the load again.
  std::call_once(loadOnce(), [] {
    Module& m = module();
    ReadServerTsUrl();
    m.dmts = std::make_unique<TDMTS>();
    ReadServerRestUrl();
    m.dm = std::make_unique<TDMWClient>();
    m.dm->DataModuleCreate();
    ipc::RegisterWindowMessage(QStringLiteral("MSGHttpLocaleServizi"));
    m.queueLock = new TCloudQueueLock;
    RegisterManagementWindows();
    RegisterNotificationWindows();
  });
}

// Does not trigger the load, so code running inside it can use the record without re-entering
// call_once.
TRecordStudio& RecordStudio() { return module().studio; }

TDMWClient& DMWClient() {
  LoadWebClientModule();
  return *module().dm;
}

TDMTS& DMTS() {
  LoadWebClientModule();
  return *module().dmts;
}

TCloudQueueLock& CloudQueueLock() {
  LoadWebClientModule();
  return *module().queueLock;
}

void SetErrorLine(std::function<void(const QString&)> sink) {
  QMutexLocker lock(&module().errorMutex);
  module().errorLine = std::move(sink);
}

void WriteErrorLine(const QString& text) {
  std::function<void(const QString&)> sink;
  {
    // The sink is copied under the mutex but called after its release, so it may use the error
    // line functions without deadlock.
    QMutexLocker lock(&module().errorMutex);
    sink = module().errorLine;
  }
  if (sink) sink(text);
}

TWebClientWindows& WebClientWindows() { return module().windows; }
