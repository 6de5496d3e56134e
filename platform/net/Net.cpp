#include <QMutex>
#include <QMutexLocker>
#include <mutex>

#include "NetInternal.h"

namespace net {

Error::Error(const QString& message, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}

QString errorText(int code, const QString& detail) {
  QString text;
  switch (code) {
    case CURLE_OK: text = QStringLiteral("Nessun errore"); break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: text = QStringLiteral("Indirizzo non valido"); break;
    case CURLE_COULDNT_RESOLVE_HOST: text = QStringLiteral("Server sconosciuto"); break;
    case CURLE_COULDNT_CONNECT: text = QStringLiteral("Impossibile connettersi al server"); break;
    case CURLE_OPERATION_TIMEDOUT: text = QStringLiteral("Tempo di attesa scaduto"); break;
    case CURLE_LOGIN_DENIED: text = QStringLiteral("Accesso negato: nome utente o password errati"); break;
    case CURLE_REMOTE_ACCESS_DENIED: text = QStringLiteral("Accesso alla cartella o al file remoto negato"); break;
    case CURLE_REMOTE_FILE_NOT_FOUND: text = QStringLiteral("File remoto non trovato"); break;
    case CURLE_FTP_COULDNT_RETR_FILE: text = QStringLiteral("Impossibile scaricare il file remoto"); break;
    case CURLE_UPLOAD_FAILED: text = QStringLiteral("Invio del file rifiutato dal server"); break;
    case CURLE_QUOTE_ERROR: text = QStringLiteral("Comando rifiutato dal server"); break;
    case CURLE_ABORTED_BY_CALLBACK: text = QStringLiteral("Trasferimento interrotto"); break;
    case CURLE_READ_ERROR: text = QStringLiteral("Impossibile leggere il file locale"); break;
    case CURLE_WRITE_ERROR: text = QStringLiteral("Impossibile scrivere il file locale"); break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: text = QStringLiteral("Certificato del server non valido"); break;
    case CURLE_SSL_CONNECT_ERROR: text = QStringLiteral("Connessione sicura non riuscita"); break;
    case CURLE_GOT_NOTHING: text = QStringLiteral("Il server ha chiuso la connessione senza rispondere"); break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: text = QStringLiteral("Connessione interrotta"); break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: text = QStringLiteral("Risposta del server non valida"); break;
    default: text = QStringLiteral("Errore di rete"); break;
  }
  const QString extra = detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(CURLcode(code))) : detail;
  return extra.isEmpty() ? text : text + QStringLiteral(" (") + extra + QLatin1Char(')');
}

namespace {
struct Seam {
  QMutex mutex;
  QString host;
  int port = 0;
  QByteArray caFile;
};
Seam& seam() {
  static Seam s;
  return s;
}
}  // namespace

void setTestRoute(const QString& host, int loopbackPort) {
  QMutexLocker lock(&seam().mutex);
  seam().host = host;
  seam().port = loopbackPort;
}

void setTestCaFile(const QString& pemFile) {
  QMutexLocker lock(&seam().mutex);
  seam().caFile = pemFile.toLocal8Bit();
}

void clearTestSeams() {
  QMutexLocker lock(&seam().mutex);
  seam().host.clear();
  seam().port = 0;
  seam().caFile.clear();
}

namespace detail {

void ensureCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void applyCommon(CURL* h, const Timeouts& t, bool transfer, const QString& host, curl_slist** connectTo) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(t.connectMs));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(transfer ? t.transferTotalMs : t.totalMs));
  if (transfer) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(t.stallSeconds));
  } else {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 0L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 0L);
  }
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // never through a proxy of the environment
  QMutexLocker lock(&seam().mutex);
  if (!seam().caFile.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, seam().caFile.constData());
  if (connectTo && !seam().host.isEmpty() && seam().port > 0 &&
      host.compare(seam().host, Qt::CaseInsensitive) == 0) {
    const QByteArray line = (seam().host + QStringLiteral("::127.0.0.1:%1").arg(seam().port)).toUtf8();
    *connectTo = curl_slist_append(*connectTo, line.constData());
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, *connectTo);
  }
}

}  // namespace detail
}  // namespace net
