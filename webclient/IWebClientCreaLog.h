#pragma once
// The cloud library's operations object, as the host program sees it.
//
// libQSWebClient.so exports  extern "C" IWebClientCreaLog* GetWebClientCreaLog();
// which hands out a new object on every call. The object carries no state (all
// of it is the library's) and the host never frees it. The table of virtual
// operations holds exactly the 26 operations below, from slot 0 in this order,
// with nothing before them: keep the order when adding to the class.
//
// JSON arguments are handles of the JSON object model: the library may read
// and change what it receives and frees nothing. A result variable is assigned
// when the operation produces a result and left untouched otherwise (pass an
// empty json::Object).
#include <functional>

#include "Json.h"

class QObject;

class IWebClientCreaLog {
public:
  using NotifyEvent = std::function<void(QObject* sender)>;

  virtual void CreaLogPaziente(json::Object str, json::Object& result) = 0;         // 0
  virtual void CreaLogCartella(json::Object str, json::Object& result) = 0;         // 1
  virtual void CreaLogDocumento(json::Object str, json::Object& result) = 0;        // 2
  virtual void CreaLogApp(json::Object str, json::Object& result) = 0;              // 3
  virtual void CreaLogPag(json::Object str, json::Object& result) = 0;              // 4
  virtual void CreaLogMess(json::Object str, json::Object& result) = 0;             // 5
  virtual void CreaLogMessBroadCast(json::Object str, json::Object& result) = 0;    // 6
  virtual void CreaLogPromo(json::Object str, json::Object& result) = 0;            // 7
  virtual void CreaLogNews(json::Object str, json::Object& result) = 0;             // 8
  virtual void CreaLogRichiami(json::Object str, json::Object& result) = 0;         // 9
  virtual void ConversazionePaziente(QObject* aowner, json::Object str) = 0;        // 10
  virtual void FinestraNotifiche(QObject* aowner, json::Object str, NotifyEvent onnotify) = 0;  // 11
  virtual void RecuperaNotifiche(bool force) = 0;                                   // 12
  virtual bool MostraRecuperoNotifiche() = 0;                                       // 13
  virtual void RegistraStudio(bool asDialog, bool asConfig) = 0;                    // 14
  virtual void DialogoRegistraStudio(json::Object& result) = 0;                     // 15
  virtual void GetDatiStudio(json::Object str, json::Object& result) = 0;           // 16
  virtual void CancellaLogin(json::Object& result) = 0;                             // 17
  virtual void RecuperaLogin(json::Object& result) = 0;                             // 18
  virtual void RegistraPaziente(json::Object str, json::Object& result) = 0;        // 19
  virtual void RegistraPazienteDirect(json::Object str, json::Object& result) = 0;  // 20
  virtual void ElaboraLog(json::Object str, json::Object& result) = 0;              // 21
  virtual void GetDescrCicloCure(json::Object str, json::Object& result) = 0;       // 22
  virtual bool isHostPing() = 0;                                                    // 23
  virtual void CambiaUrl(const QString& ASrc, json::Object& result) = 0;            // 24
  virtual void SalvaOpzioni(json::Object str, json::Object& result) = 0;            // 25

protected:
  ~IWebClientCreaLog() = default;  // never freed through this interface
};

using TGetWebClientCreaLog = IWebClientCreaLog* (*)();
inline constexpr const char* kWebClientLibrary = "QSWebClient";          // libQSWebClient.so
inline constexpr const char* kWebClientExport = "GetWebClientCreaLog";
