/*
 * Declares the concrete object behind the IWebClientCreaLog interface, which the host obtains from
 * GetWebClientCreaLog and calls through virtual methods. The class has no data fields: its methods
 * work on the module-wide record, data module and window functions, so separate instances share
 * the same state. Operations with an answer deliver it through the result reference.
 */
#pragma once
// TIWebClientCreaLog: the operations object the library hands out.
#include "IWebClientCreaLog.h"

class TIWebClientCreaLog : public IWebClientCreaLog {
public:
  void CreaLogPaziente(json::Object str, json::Object& result) override;
  void CreaLogCartella(json::Object str, json::Object& result) override;
  // Unlike the other queue writers it may upload a file first, and it calls onterminate itself
  // when TIPOINVIO is 0.
  void CreaLogDocumento(json::Object str, json::Object& result) override;
  void CreaLogApp(json::Object str, json::Object& result) override;
  void CreaLogPag(json::Object str, json::Object& result) override;
  void CreaLogMess(json::Object str, json::Object& result) override;
  void CreaLogMessBroadCast(json::Object str, json::Object& result) override;
  void CreaLogPromo(json::Object str, json::Object& result) override;
  void CreaLogNews(json::Object str, json::Object& result) override;
  void CreaLogRichiami(json::Object str, json::Object& result) override;
  void ConversazionePaziente(QObject* aowner, json::Object str) override;
  void FinestraNotifiche(QObject* aowner, json::Object str, NotifyEvent onnotify) override;
  // Returns at once; the retrieval runs on a thread of its own.
  void RecuperaNotifiche(bool force) override;
  bool MostraRecuperoNotifiche() override;
  void RegistraStudio(bool asDialog, bool asConfig) override;
  void DialogoRegistraStudio(json::Object& result) override;
  void GetDatiStudio(json::Object str, json::Object& result) override;
  void CancellaLogin(json::Object& result) override;
  void RecuperaLogin(json::Object& result) override;
  void RegistraPaziente(json::Object str, json::Object& result) override;
  void RegistraPazienteDirect(json::Object str, json::Object& result) override;
  // Sends under CloudQueueLock; the queue writers call it when TIPOINVIO is 0.
  void ElaboraLog(json::Object str, json::Object& result) override;
  void GetDescrCicloCure(json::Object str, json::Object& result) override;
  bool isHostPing() override;
  void CambiaUrl(const QString& ASrc, json::Object& result) override;
  void SalvaOpzioni(json::Object str, json::Object& result) override;

private:
  // A queue writer's common ending: processing at once or not.
  void queue(int writer, json::Object& str, json::Object& result);
};

extern "C" IWebClientCreaLog* GetWebClientCreaLog();
