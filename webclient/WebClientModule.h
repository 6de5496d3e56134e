#pragma once
// The cloud library's module-wide state: the practice's account record, the
// data module, the queue lock, the error line and the seams of the windows
// that later parts of the library provide. Everything is made once, in the
// library's load order, on first use (the first GetWebClientCreaLog).
#include <QString>
#include <functional>
#include <atomic>
#include <mutex>

#include "IWebClientCreaLog.h"
#include "Json.h"
#include "RecordStudio.h"

class TDMWClient;
class TDMTS;
class QObject;

// Runs the load order once: the relay address, TDMTS, the cloud address,
// TDMWClient (settings of config.ini, this workstation, the practice's row),
// the registered window message, CloudQueueLock.
void LoadWebClientModule();

TRecordStudio& RecordStudio();
TDMWClient& DMWClient();
TDMTS& DMTS();
// CloudQueueLock: held by ElaboraLog around the processing of the queue, by
// the queue writers and by the management window's log-in; re-entrant. It
// counts its holders, so a window can refuse to close while it is held.
class TCloudQueueLock {
public:
  void lock() {
    m_mutex.lock();
    ++m_held;
  }
  bool try_lock() {
    if (!m_mutex.try_lock()) return false;
    ++m_held;
    return true;
  }
  void unlock() {
    --m_held;
    m_mutex.unlock();
  }
  bool held() const { return m_held.load() > 0; }

private:
  std::recursive_mutex m_mutex;
  std::atomic<int> m_held{0};
};
TCloudQueueLock& CloudQueueLock();

// The error line: the management window's LabelError while that window
// exists; with none the text goes nowhere.
void SetErrorLine(std::function<void(const QString&)> sink);
void WriteErrorLine(const QString& text);

// Fields of the recovery dialog.
struct TRecuperaFields {
  QString user, pwd, code;
};

// The windows of the library are built by later parts; until a seam is
// filled the operation shows nothing and leaves its result alone.
struct TWebClientWindows {
  std::function<void(QObject* aowner, const json::Object& str)> ConversazionePaziente;
  std::function<void(QObject* aowner, const json::Object& str, IWebClientCreaLog::NotifyEvent onnotify)> FinestraNotifiche;
  std::function<bool()> MostraRecuperoNotifiche;           // false when no notifications window is open
  std::function<void(bool force)> RecuperaNotifiche;       // body of the retrieval thread
  std::function<void(bool asDialog, bool asConfig)> RegistraStudio;
  std::function<bool(json::Object& typed)> DialogoRegistraStudio;  // true on OK, with "usr", "pwd", "email", "iva"
  // full: the whole recovery dialog; otherwise the deletion form. True on OK.
  std::function<bool(bool full, TRecuperaFields& typed)> RecuperaDialog;
  std::function<void(const json::Object& str, json::Object& result)> ApriPaziente;
};
TWebClientWindows& WebClientWindows();
