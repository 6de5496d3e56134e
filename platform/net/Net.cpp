/*
 * Gives the network code its access to libcurl, which is loaded at the first request for it and
 * then kept as a table of function pointers. curl() throws when loading failed, while
 * curlIfAvailable() returns null, which suits errorText() as it builds messages for errors already
 * under way. applyCommon() puts time-outs, certificate checks and proxy handling on a handle
 * before each request. It also reads the route and certificate file set through the functions
 * here, which all threads share under one mutex.
 */
#include <QMutex>
#include <QMutexLocker>
#include <mutex>

#include "NetInternal.h"
#include "OnDemandLibrary.h"

namespace net {

// The text is held twice: as UTF-8 for what() and as the QString that message() hands back
// unchanged.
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
    case CURLE_USE_SSL_FAILED: text = QStringLiteral("Il server non offre la connessione sicura (STARTTLS)"); break;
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
  // Only an empty detail calls for the library's own text: a time-out then reads "Tempo di attesa
  // scaduto (Timeout was reached)". If libcurl could not be loaded, the Italian text stands alone.
  const detail::CurlApi* api = detail.isEmpty() ? detail::curlIfAvailable() : nullptr;
  const QString extra = api ? QString::fromUtf8(api->easy_strerror(CURLcode(code))) : detail;
  return extra.isEmpty() ? text : text + QStringLiteral(" (") + extra + QLatin1Char(')');
}

namespace {
// The mutex guards the three values below it; each function that touches them locks it first.
struct Seam {
  QMutex mutex;
  QString host;
  int port = 0;
  QByteArray caFile;
};
Seam& seam() {
  // Built at first use, so it does not depend on the order in which static objects of different
  // files are initialised.
  static Seam s;
  return s;
}
}  // namespace

// Counts for requests prepared from now on; a handle already set up keeps its options. An empty
// host or a port of 0 turns the route off.
void setTestRoute(const QString& host, int loopbackPort) {
  QMutexLocker lock(&seam().mutex);
  seam().host = host;
  seam().port = loopbackPort;
}

void setTestCaFile(const QString& pemFile) {
  QMutexLocker lock(&seam().mutex);
  // Stored in the local 8-bit encoding, as libcurl takes the file name as plain bytes.
  seam().caFile = pemFile.toLocal8Bit();
}

void clearTestSeams() {
  QMutexLocker lock(&seam().mutex);
  seam().host.clear();
  seam().port = 0;
  seam().caFile.clear();
}

namespace detail {

namespace {
struct LoadedCurl {
  CurlApi api{};
  bool ok = false;
  QString error;
};
const LoadedCurl& loadedCurl() {
  // Runs once, with other threads waiting for it to finish. A failure is remembered as well: later
  // calls get the same error without a new attempt.
  static const LoadedCurl loaded = [] {
    // The run-time name comes from the library the build found (LM_CURL_SONAME).
    static loader::OnDemandLibrary lib(LM_CURL_SONAME, loader::OnDemandLibrary::System);
    LoadedCurl l;
    CurlApi& a = l.api;
    // The chain stops at the first function that cannot be resolved, so ok means that the whole
    // table is filled.
    l.ok = lib.resolve("curl_global_init", a.global_init) && lib.resolve("curl_easy_init", a.easy_init) &&
           lib.resolve("curl_easy_setopt", a.easy_setopt) && lib.resolve("curl_easy_perform", a.easy_perform) &&
           lib.resolve("curl_easy_getinfo", a.easy_getinfo) && lib.resolve("curl_easy_reset", a.easy_reset) &&
           lib.resolve("curl_easy_cleanup", a.easy_cleanup) && lib.resolve("curl_easy_strerror", a.easy_strerror) &&
           lib.resolve("curl_slist_append", a.slist_append) && lib.resolve("curl_slist_free_all", a.slist_free_all) &&
           lib.resolve("curl_multi_init", a.multi_init) && lib.resolve("curl_multi_add_handle", a.multi_add_handle) &&
           lib.resolve("curl_multi_remove_handle", a.multi_remove_handle) &&
           lib.resolve("curl_multi_perform", a.multi_perform) && lib.resolve("curl_multi_poll", a.multi_poll) &&
           lib.resolve("curl_multi_info_read", a.multi_info_read) && lib.resolve("curl_multi_cleanup", a.multi_cleanup);
    // Has to precede every other libcurl call; inside this one-time initialiser it cannot run
    // twice or in two threads at once.
    if (l.ok) l.ok = a.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // An empty library error means that loading worked and global_init failed, which needs a text
    // of its own.
    if (!l.ok) l.error = lib.error().isEmpty() ? QStringLiteral("Impossibile inizializzare libcurl") : lib.error();
    return l;
  }();
  return loaded;
}
}  // namespace

const CurlApi& curl() {
  const LoadedCurl& l = loadedCurl();
  if (!l.ok) throw Error(QStringLiteral("Errore di rete (%1)").arg(l.error), CURLE_FAILED_INIT);
  // The reference stays valid because the table is static, so callers may keep its address, as
  // FtpClient does.
  return l.api;
}

const CurlApi* curlIfAvailable() {
  const LoadedCurl& l = loadedCurl();
  return l.ok ? &l.api : nullptr;
}

// Expects a handle that is new or just reset. The list written to connectTo belongs to the caller,
// who must keep it until the request is over and then free it.
void applyCommon(CURL* h, const Timeouts& t, bool transfer, const QString& host, curl_slist** connectTo) {
  const CurlApi& api = curl();
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  api.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(t.connectMs));
  api.easy_setopt(h, CURLOPT_TIMEOUT_MS, long(transfer ? t.transferTotalMs : t.totalMs));
  if (transfer) {
    // Less than 1 byte per second for stallSeconds ends a transfer as timed out, so a dead line is
    // noticed well before a long total limit. Short requests rely on totalMs alone.
    api.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(t.stallSeconds));
  } else {
    api.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 0L);
    api.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 0L);
  }
  api.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate carries the name of the host.
  api.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(h, CURLOPT_PROXY, "");  // never through a proxy of the environment
  // Held to the end of the function, so that host, port and file are read as one consistent set.
  // libcurl copies the file name, so no pointer into the shared data remains.
  QMutexLocker lock(&seam().mutex);
  if (!seam().caFile.isEmpty()) api.easy_setopt(h, CURLOPT_CAINFO, seam().caFile.constData());
  if (connectTo && !seam().host.isEmpty() && seam().port > 0 &&
      host.compare(seam().host, Qt::CaseInsensitive) == 0) {
    const QByteArray line = (seam().host + QStringLiteral("::127.0.0.1:%1").arg(seam().port)).toUtf8();
    *connectTo = api.slist_append(*connectTo, line.constData());
    // libcurl keeps the pointer and does not copy the list, hence the caller's duty to free it
    // later.
    api.easy_setopt(h, CURLOPT_CONNECT_TO, *connectTo);
  }
}

}  // namespace detail
}  // namespace net
