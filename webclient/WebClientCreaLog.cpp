/*
 * Serves the host program's requests by queueing JSON records, opening windows or posting to the
 * cloud service. A queueing call first writes its record through TDMWClient::ScriviLog and then,
 * when TIPOINVIO is 0, goes on to ElaboraLog, which sends under CloudQueueLock. Window calls run
 * the functions held in WebClientWindows(). Account requests go through PostJson with credentials
 * from the caller, a dialog or RecordStudio(), and several judge the reply by its codice. Answers
 * come back in result, which some early returns leave as the caller passed it.
 */
#include "WebClientCreaLog.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>

#include "DMWebClient.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "WebClientModule.h"
#include "WebClientRegistraRules.h"
#include "WebClientRest.h"
#include "WebClientSpedisci.h"
#include "WebClientUtils.h"

// The module is loaded before the object exists, so its methods find the settings, queue lock and
// window functions in place. Each call returns a new object and keeps no pointer to it, so its
// release is up to the caller.
extern "C" __attribute__((visibility("default"))) IWebClientCreaLog* GetWebClientCreaLog() {
  LoadWebClientModule();
  return new TIWebClientCreaLog();
}

// --- queue writers

void TIWebClientCreaLog::queue(int writer, json::Object& str, json::Object& result) {
  // The record is written before any sending is tried, so it is already queued if ElaboraLog finds
  // the host unreachable. With TIPOINVIO other than 0 the call ends here and result stays
  // untouched.
  DMWClient().ScriviLog(TQueueWriter(writer), str);
  if (RecordStudio().TIPOINVIO == 0) ElaboraLog(str, result);  // through the object's own slot
}

void TIWebClientCreaLog::CreaLogPaziente(json::Object str, json::Object& result) { queue(int(TQueueWriter::Paziente), str, result); }

void TIWebClientCreaLog::CreaLogCartella(json::Object str, json::Object& result) {
  // This flag asks for the write alone: the record is not processed now even when TIPOINVIO is 0,
  // and result is reset.
  if (str.B(QStringLiteral("isscrivilogcartella"))) {
    DMWClient().ScriviLog(TQueueWriter::Cartella, str);
    result = json::Object();
    return;
  }
  queue(int(TQueueWriter::Cartella), str, result);
}

// Uploads the file first and queues the record only if the upload was not refused, because the
// record refers to the file through url_documento. Every refusal returns before ScriviLog, so
// neither the queue nor onterminate is reached.
void TIWebClientCreaLog::CreaLogDocumento(json::Object str, json::Object& result) {
  TDMWClient& dm = DMWClient();
  json::Object upload;
  const QString path = str.S(QStringLiteral("path_doc"));
  if (!path.isEmpty()) {
    // A link is no file: nothing to upload.
    if (!path.contains(QLatin1String("http"))) {
      // Only this copy gets forward slashes, to give AfterLastSlash one kind of separator; the
      // upload still receives the path as it came.
      QString name = path;
      name.replace(QLatin1Char('\\'), QLatin1Char('/'));
      dm.FileSalvaFtp(path, AfterLastSlash(name), upload, str.S(QStringLiteral("id_web_paz")), true,
                      str.S(QStringLiteral("id_web")), QStringLiteral("documentis"));
      if (upload) {
        const bool hasCode = upload.has(QStringLiteral("codice"));
        const qint64 code = upload.I(QStringLiteral("codice"));
        if (!hasCode) {
          // Refused by the library's own checks (type, size, storage): nothing
          // was sent, so nothing is queued, and the caller is told why.
          WriteErrorLine(upload.S(QStringLiteral("response_message")));
          result = upload;
          return;
        }
        // Tested ahead of the general refusal below so that the caller gets the whole reply, not
        // just a reset result.
        if (code == kCodiceMeasure) {
          WriteErrorLine(upload.S(QStringLiteral("response_message")));
          QApplication::beep();
          result = upload;
          return;
        }
        // Codes up to 10 go on to the queue, and so does kCodiceFtp. For example, 10 passes, while
        // 11 is reported and dropped unless it equals kCodiceFtp.
        if (code > 10 && code != kCodiceFtp) {
          WriteErrorLine(QStringLiteral("Codice n. %1: %2").arg(code).arg(upload.S(QStringLiteral("response_message"))));
          result = json::Object();
          return;
        }
      }
      str.set(QStringLiteral("url_documento"), AfterLastSlash(name));
    } else {
      str.set(QStringLiteral("url_documento"), path);
    }
    // Cleared once url_documento is set, so the queued record no longer carries the caller's path.
    str.set(QStringLiteral("path_doc"), QString());
  }
  // The upload reply goes along with the record; it is still a default object when there was no
  // file to send.
  dm.ScriviLog(TQueueWriter::Documento, str, upload);
  if (RecordStudio().TIPOINVIO == 0) {
    ElaboraLog(str, result);
    json::Object arg = str;
    str.call(QStringLiteral("onterminate"), str, str, arg);
  }
}

void TIWebClientCreaLog::CreaLogApp(json::Object str, json::Object& result) { queue(int(TQueueWriter::App), str, result); }
void TIWebClientCreaLog::CreaLogPag(json::Object str, json::Object& result) { queue(int(TQueueWriter::Pag), str, result); }
void TIWebClientCreaLog::CreaLogMess(json::Object str, json::Object& result) { queue(int(TQueueWriter::Mess), str, result); }
void TIWebClientCreaLog::CreaLogMessBroadCast(json::Object str, json::Object& result) {
  queue(int(TQueueWriter::MessBroadCast), str, result);
}
void TIWebClientCreaLog::CreaLogPromo(json::Object str, json::Object& result) { queue(int(TQueueWriter::Promo), str, result); }
void TIWebClientCreaLog::CreaLogNews(json::Object str, json::Object& result) { queue(int(TQueueWriter::News), str, result); }
void TIWebClientCreaLog::CreaLogRichiami(json::Object str, json::Object& result) {
  queue(int(TQueueWriter::Richiami), str, result);
}

// --- windows (their seams are filled by the windows' own units when the module loads)

void TIWebClientCreaLog::ConversazionePaziente(QObject* aowner, json::Object str) {
  WebClientWindows().ConversazionePaziente(aowner, str);
}

void TIWebClientCreaLog::FinestraNotifiche(QObject* aowner, json::Object str, NotifyEvent onnotify) {
  WebClientWindows().FinestraNotifiche(aowner, str, std::move(onnotify));
}

void TIWebClientCreaLog::RecuperaNotifiche(bool force) {
  // The function is copied so that the thread has its own callable, independent of this call's
  // lifetime.
  auto work = WebClientWindows().RecuperaNotifiche;
  QThread* t = QThread::create([work, force] {
    // An exception leaving the thread's function would end the whole program, so every failure of
    // the retrieval is dropped here, including a call to an unfilled function.
    try {
      work(force);
    } catch (...) {
    }
  });
  // Nobody waits for the thread or keeps its pointer; it deletes itself once finished.
  QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
  t->start();
}

bool TIWebClientCreaLog::MostraRecuperoNotifiche() {
  auto& w = WebClientWindows().MostraRecuperoNotifiche;
  return w ? w() : false;
}

void TIWebClientCreaLog::RegistraStudio(bool asDialog, bool asConfig) {
  if (RecordStudio().LOGIN_STUDIO.isEmpty()) DMWClient().verificaconfig();
  WebClientWindows().RegistraStudio(asDialog, asConfig);
}

void TIWebClientCreaLog::DialogoRegistraStudio(json::Object& result) {
  auto& w = WebClientWindows().DialogoRegistraStudio;
  // The dialog writes into a separate object, so a cancelled dialog leaves result as it was.
  json::Object typed = json::Object::New();
  if (w(typed)) result = typed;
}

// --- account requests

void TIWebClientCreaLog::GetDatiStudio(json::Object str, json::Object& result) {
  // The short keys usr and pwd, when filled, replace user_studio and pwd_studio, the names the
  // request is sent with. Otherwise the values already in str are posted.
  if (str.filled(QStringLiteral("usr"))) str.set(QStringLiteral("user_studio"), str.S(QStringLiteral("usr")));
  if (str.filled(QStringLiteral("pwd"))) str.set(QStringLiteral("pwd_studio"), str.S(QStringLiteral("pwd")));
  result = PostJson(QStringLiteral("/studios/login.json"), str);
}

void TIWebClientCreaLog::CancellaLogin(json::Object& result) {
  auto& w = WebClientWindows().RecuperaDialog;
  TRecuperaFields typed;
  if (!w(false, typed)) {
    result = json::Object();
    return;
  }
  // Declining here leaves result unchanged, whereas cancelling the dialog above resets it.
  if (!ui::confirm(QStringLiteral("Eliminare in modo definitivo l'account su Curanimbus. Attenzione l'operazione è "
                                  "irreversibile ed i dati verranno cancellati"),
                   ui::Button::No))
    return;
  json::Object body = json::Object::New();
  body.set(QStringLiteral("user_studio"), typed.user);
  body.set(QStringLiteral("pwd_studio"), typed.pwd);
  body.set(QStringLiteral("id_web_studio"), typed.code);
  result = PostJson(QStringLiteral("/studios/delete.json"), body);
}

void TIWebClientCreaLog::RecuperaLogin(json::Object& result) {
  auto& w = WebClientWindows().RecuperaDialog;
  TRecuperaFields typed;
  if (!w(true, typed)) {
    result = json::Object();
    return;
  }
  json::Object body = json::Object::New();
  body.set(QStringLiteral("user_studio"), typed.user);
  body.set(QStringLiteral("pwd_studio"), typed.pwd);
  body.set(QStringLiteral("id_web_studio"), typed.code);
  const json::Object reply = PostJson(QStringLiteral("/studios/conferma_account.json"), body);
  // Below 10 the caller gets the first data row with the typed credentials added; from 10 up it
  // gets the full reply, code included. A missing row is replaced by a new object so that the
  // credentials have a place to go.
  if (reply.I(QStringLiteral("codice")) < 10) {
    json::Object first = FirstDati(reply);
    if (!first) first = json::Object::New();
    first.set(QStringLiteral("usr"), typed.user);
    first.set(QStringLiteral("pwd"), typed.pwd);
    result = first;
  } else {
    result = reply;
  }
}

void TIWebClientCreaLog::RegistraPaziente(json::Object str, json::Object& result) {
  TSpedisci::DoControllaStudio();
  str.set(QStringLiteral("url_studio"), RecordStudio().url_studio);
  WebClientWindows().ApriPaziente(str, result);
  // onterminate is called once ApriPaziente has returned, with str as both target and argument.
  json::Object arg = str;
  str.call(QStringLiteral("onterminate"), str, str, arg);
}

void TIWebClientCreaLog::RegistraPazienteDirect(json::Object str, json::Object& result) {
  str.set(QStringLiteral("user_studio"), RecordStudio().LOGIN_STUDIO);
  str.set(QStringLiteral("pwd_studio"), RecordStudio().PWD_STUDIO);
  // The account is checked first and added only when the answer is not code 2. The patient record
  // is then queued in either case.
  json::Object last = PostJson(QStringLiteral("/accounts/verifica_account.json"), str);
  if (last.I(QStringLiteral("codice")) != 2) last = PostJson(QStringLiteral("/accounts/add.json"), str);
  CreaLogPaziente(str, last);
  // last also served as the result of CreaLogPaziente and may be null by now, while url_studio
  // needs an object to be set on.
  if (!last) last = json::Object::New();
  last.set(QStringLiteral("url_studio"), RecordStudio().url_studio);
  result = last;
}

void TIWebClientCreaLog::ElaboraLog(json::Object str, json::Object& result) {
  // Checked before taking the lock, so a slow or failed ping does not hold up other users of the
  // queue. On failure result is untouched.
  if (!isHostPing()) return;
  std::lock_guard<TCloudQueueLock> lock(CloudQueueLock());
  TDMWClient& dm = DMWClient();
  // The queue is opened under the lock and before IBLog is handed to the sender; the lock is held
  // until Spedisci returns.
  dm.OpenQueue();
  TSpedisci sender;
  sender.Spedisci(dm.IBLog, str, result);
}

void TIWebClientCreaLog::GetDescrCicloCure(json::Object str, json::Object& result) {
  result = TSpedisci::GetDescrCicloCure(str);
}

bool TIWebClientCreaLog::isHostPing() { return PingHost(ServerRestHost()); }

void TIWebClientCreaLog::CambiaUrl(const QString& ASrc, json::Object& result) {
  if (ASrc.isEmpty()) return;
  const QString url = CleanStudioUrl(ASrc);
  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_studio"), RecordStudio().id_web);
  body.set(QStringLiteral("url_studio"), url);
  result = PostJson(QStringLiteral("/studios/edit.json"), body);
  // After an accepted edit (code 10 or less) the same body logs in again, and result becomes the
  // first data row of that answer. A refused edit leaves its own reply in result.
  if (result.I(QStringLiteral("codice")) < 11) result = FirstDati(PostJson(QStringLiteral("/studios/login.json"), body));
}

void TIWebClientCreaLog::SalvaOpzioni(json::Object str, json::Object& result) {
  // The account fields are overwritten from the record, so values the caller put under these keys
  // are not sent.
  str.set(QStringLiteral("user_studio"), RecordStudio().LOGIN_STUDIO);
  str.set(QStringLiteral("pwd_studio"), RecordStudio().PWD_STUDIO);
  str.set(QStringLiteral("id_web_studio"), RecordStudio().id_web);
  result = PostJson(QStringLiteral("/studios/edit.json"), str);
}
