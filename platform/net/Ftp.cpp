/*
 * Runs FTP requests on one libcurl easy handle that is attached to a multi handle for the length
 * of each request. An operation calls begin() with a URL, which clears the handle and sets the
 * shared options, then adds its own options and calls perform(), which throws Error on failure.
 * connect() has to come first, since begin() throws without a handle. The current folder is kept
 * only on this side: names are made absolute against it before they go into a URL or a command, so
 * the folder the server is in does not matter.
 */
#include "Ftp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "NetInternal.h"

namespace net {

struct FtpClient::Impl {
  CURL* h = nullptr;
  // The handle's requests run on this multi handle, which also keeps the control
  // connection between them (see perform()).
  CURLM* m = nullptr;
  QString host;
  int port = 0;
  QString user, password;
  Timeouts timeouts;
  std::function<bool(qint64, qint64)> progress;
  QString cwd = QStringLiteral("/");
  bool passive = true;
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* quote = nullptr;
  curl_slist* connectTo = nullptr;

  ~Impl() { close(); }

  // Set once the handle exists: libcurl is open from then on.
  const detail::CurlApi* api = nullptr;

  // May be called repeatedly, and from connect(), disconnect() and the destructor alike: what is
  // freed is set to null, so a second call finds nothing to do.
  void close() {
    if (h) api->easy_cleanup(h);
    h = nullptr;
    if (m) api->multi_cleanup(m);  // after the handle: the connection it kept closes here
    m = nullptr;
    freeLists();
  }
  void freeLists() {
    if (!api) return;  // nothing was ever made
    api->slist_free_all(quote);
    api->slist_free_all(connectTo);
    quote = nullptr;
    connectTo = nullptr;
  }

  // An absolute, normalised server path. With cwd "/a", the name "b\..\c" becomes "/a/b/../c" and
  // then "/a/c"; an empty name gives "/a" itself.
  QString absolute(const QString& name) const {
    QString p = name;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!p.startsWith(QLatin1Char('/'))) p = cwd + (cwd.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + p;
    p = QDir::cleanPath(p);
    return p.isEmpty() ? QStringLiteral("/") : p;
  }

  QByteArray base() const {
    // Brackets and colons stay unencoded so that an IPv6 literal remains readable as a host. A
    // port of 0 or less becomes 21.
    return "ftp://" + QUrl::toPercentEncoding(host, "[]:") + ":" + QByteArray::number(port > 0 ? port : 21);
  }
  // "a b/c#d" becomes "a%20b/c%23d"; an unencoded '#' or '?' in a file name would end the path of
  // the URL.
  static QByteArray encode(const QString& path) {  // segments, keeping the separators
    QByteArray out;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
      if (i) out += '/';
      out += QUrl::toPercentEncoding(parts[i]);
    }
    return out;
  }
  // "%2F" makes the path absolute rather than relative to the log-in folder.
  QByteArray dirUrl(const QString& abs) const {
    if (abs == QLatin1String("/")) return base() + "/%2F/";
    // The closing slash makes libcurl treat the last segment as a folder: "/a/b" gives "/%2Fa/b/"
    // after the port. fileUrl() leaves it out, so there the last segment is the file.
    return base() + "/%2F" + encode(abs.mid(1)) + "/";
  }
  QByteArray fileUrl(const QString& abs) const { return base() + "/%2F" + encode(abs.mid(1)); }

  // Reports every byte as taken; any other count would make libcurl fail the request with a write
  // error.
  static size_t discard(char*, size_t size, size_t n, void*) { return size * n; }
  // Called by libcurl while perform() runs. A nonzero result ends the transfer with
  // CURLE_ABORTED_BY_CALLBACK, so the user's false is turned into 1. Upload figures are chosen as
  // soon as one of them is above 0, otherwise the download pair is passed on.
  static int onProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* self = static_cast<Impl*>(user);
    if (!self->progress) return 0;
    const bool up = ulTotal > 0 || ulNow > 0;
    return self->progress(qint64(up ? ulNow : dlNow), qint64(up ? ulTotal : dlTotal)) ? 0 : 1;
  }

  // A fresh set of options on the kept handle (the connection stays open).
  void begin(const QByteArray& url, bool transfer) {
    if (!h) throw Error(QStringLiteral("Client FTP non connesso"), CURLE_FAILED_INIT);
    // The reset also drops pointers left by the last request, such as the local QFile of put(),
    // which is gone by now. It precedes freeLists() so that the handle no longer refers to the
    // lists being freed.
    api->easy_reset(h);
    freeLists();
    errbuf[0] = 0;
    // libcurl copies string options, so the temporaries here and below may die at the end of their
    // statement.
    api->easy_setopt(h, CURLOPT_URL, url.constData());
    api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    api->easy_setopt(h, CURLOPT_USERNAME, user.toUtf8().constData());
    api->easy_setopt(h, CURLOPT_PASSWORD, password.toUtf8().constData());
    api->easy_setopt(h, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    // One CWD with the whole folder instead of one for each level: "/a/b/f.txt" needs a single
    // change to "/a/b".
    api->easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    api->easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);  // binary
    api->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    // Nothing reaches standard output: what a command answers is dropped unless a
    // transfer sets its own writer.
    api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &Impl::discard);
    api->easy_setopt(h, CURLOPT_HEADERFUNCTION, &Impl::discard);
    // This option takes whole seconds, so the milliseconds are rounded up: 1500 gives 2 and 400
    // gives 1, where plain division would give 0.
    api->easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((timeouts.totalMs + 999) / 1000));
    api->easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(timeouts.connectMs));
    if (!passive) api->easy_setopt(h, CURLOPT_FTPPORT, "-");  // active: the control connection's address
    if (transfer) {
      // libcurl calls the progress function only when NOPROGRESS is switched off.
      api->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
      api->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
      api->easy_setopt(h, CURLOPT_XFERINFODATA, this);
    }
    // The list stays in the member because the handle refers to it during the request; the next
    // begin() or close() frees it.
    detail::applyCommon(h, timeouts, transfer, host, &connectTo);
  }

  // One request, driven here rather than by curl_easy_perform: after a passive-mode
  // reply that comes at once (a server on the same network), libcurl 7.88 arms no
  // timer for opening the data connection and curl_easy_perform sleeps its whole
  // 1-second wait before each transfer. Waits here last at most kMaxWaitMs; a socket
  // that becomes ready still ends them at once.
  static constexpr int kMaxWaitMs = 5;
  // Runs the request prepared by begin() to its end, blocking the caller. The handle is attached
  // only for this time; the connection stays with the multi handle, where the next request finds
  // it.
  void perform() {
    if (api->multi_add_handle(m, h) != CURLM_OK) throw Error(errorText(CURLE_FAILED_INIT, QString()), CURLE_FAILED_INIT);
    CURLcode rc = CURLE_OK;
    bool done = false;
    while (!done) {
      int running = 0;
      if (api->multi_perform(m, &running) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
        break;
      }
      int left = 0;
      // The result is copied out at once, because a message is no longer valid after the handle is
      // removed below.
      while (CURLMsg* msg = api->multi_info_read(m, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
          rc = msg->data.result;
          done = true;
        }
      if (!done && api->multi_poll(m, nullptr, 0, kMaxWaitMs, nullptr) != CURLM_OK) {
        rc = CURLE_FAILED_INIT;
        break;
      }
    }
    // Reached on the failing ways out of the loop too: a handle still attached could not be added
    // again by the next request.
    api->multi_remove_handle(m, h);
    // errbuf holds the details libcurl wrote for this request, if any; when it is empty
    // errorText() falls back to the library's general text for the code.
    if (rc != CURLE_OK) throw Error(errorText(rc, QString::fromUtf8(errbuf)), int(rc));
  }

  // Commands sent after log-in (absolute names, so the folder does not matter).
  void command(const QByteArray& line) {
    // begin() comes before the list is built, since it frees the previous one.
    begin(dirUrl(QStringLiteral("/")), false);
    quote = api->slist_append(quote, line.constData());
    api->easy_setopt(h, CURLOPT_QUOTE, quote);
    // No listing is fetched, so the request consists of the log-in if needed, the folder change
    // and the quoted command. A refusal by the server arrives as CURLE_QUOTE_ERROR.
    api->easy_setopt(h, CURLOPT_NOBODY, 1L);
    perform();
  }
};

FtpClient::FtpClient() : d(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
FtpClient::~FtpClient() = default;

// The setters only store values. begin() reads the connection settings anew for each request, so a
// change made while connected counts from the next one.
void FtpClient::setHost(const QString& host) { d->host = host; }
void FtpClient::setPort(int port) { d->port = port; }
void FtpClient::setUsername(const QString& user) { d->user = user; }
void FtpClient::setPassword(const QString& password) { d->password = password; }
void FtpClient::setTimeouts(const Timeouts& t) { d->timeouts = t; }
void FtpClient::setPassive(bool on) { d->passive = on; }
bool FtpClient::passive() const { return d->passive; }
QString FtpClient::host() const { return d->host; }
int FtpClient::port() const { return d->port > 0 ? d->port : 21; }
QString FtpClient::username() const { return d->user; }
QString FtpClient::password() const { return d->password; }
void FtpClient::setProgress(std::function<bool(qint64, qint64)> fn) { d->progress = std::move(fn); }

void FtpClient::connect() {
  // The old session ends first, even when the new attempt then fails on an empty host.
  disconnect();
  if (d->host.trimmed().isEmpty()) throw Error(QStringLiteral("Server FTP non indicato"), CURLE_URL_MALFORMAT);
  d->api = &detail::curl();
  d->h = d->api->easy_init();
  d->m = d->h ? d->api->multi_init() : nullptr;
  // If only the multi handle could not be made, close() frees the easy handle and nulls it, so the
  // single test of h below covers both failures.
  if (!d->m) d->close();
  if (!d->h) throw Error(errorText(CURLE_FAILED_INIT, QString()), CURLE_FAILED_INIT);
  d->cwd = QStringLiteral("/");
  try {
    // This first request opens the connection, logs in and enters "/". If it throws, both handles
    // are closed again and connected() stays false.
    d->begin(d->dirUrl(d->cwd), false);
    d->api->easy_setopt(d->h, CURLOPT_NOBODY, 1L);
    d->perform();
  } catch (...) {
    d->close();
    throw;
  }
}

void FtpClient::disconnect() { d->close(); }

// Tells whether connect() succeeded and disconnect() has not been called since; the server is not
// asked.
bool FtpClient::connected() const { return d->h != nullptr; }

void FtpClient::changeDir(const QString& folder) {
  const QString abs = d->absolute(folder);
  d->begin(d->dirUrl(abs), false);
  d->api->easy_setopt(d->h, CURLOPT_NOBODY, 1L);
  d->perform();
  // Set only after the server accepted the folder; when perform() throws, the former one stays
  // current.
  d->cwd = abs;
}

QString FtpClient::currentDir() const { return d->cwd; }

namespace {
// A result of 0 marks the end of the file and finishes the upload, so a read error needs the
// separate abort code.
size_t readFile(char* buf, size_t size, size_t n, void* user) {
  auto* f = static_cast<QFile*>(user);
  const qint64 got = f->read(buf, qint64(size * n));
  return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}
// A short write returns 0, which differs from the count offered and makes libcurl stop with
// CURLE_WRITE_ERROR.
size_t writeFile(char* buf, size_t size, size_t n, void* user) {
  auto* f = static_cast<QSaveFile*>(user);
  return f->write(buf, qint64(size * n)) == qint64(size * n) ? size * n : 0;
}
// Separate from writeFile() because a void pointer must be cast back to the very type that was
// passed in, here QFile.
size_t appendFile(char* buf, size_t size, size_t n, void* user) {
  auto* f = static_cast<QFile*>(user);
  return f->write(buf, qint64(size * n)) == qint64(size * n) ? size * n : 0;
}
}  // namespace

void FtpClient::put(const QString& localFile, const QString& remoteName) {
  QFile f(localFile);
  // Opened before any request, so a missing local file leaves the remote one untouched.
  if (!f.open(QIODevice::ReadOnly))
    throw Error(QStringLiteral("Impossibile leggere il file %1: %2").arg(localFile, f.errorString()), CURLE_READ_ERROR);
  d->begin(d->fileUrl(d->absolute(remoteName)), true);
  d->api->easy_setopt(d->h, CURLOPT_UPLOAD, 1L);
  d->api->easy_setopt(d->h, CURLOPT_READFUNCTION, readFile);
  d->api->easy_setopt(d->h, CURLOPT_READDATA, &f);
  // The size lets libcurl notice an upload that ends short and gives onProgress() its total.
  d->api->easy_setopt(d->h, CURLOPT_INFILESIZE_LARGE, curl_off_t(f.size()));
  d->perform();
}

void FtpClient::get(const QString& remoteName, const QString& localFile) {
  QSaveFile f(localFile);
  if (!f.open(QIODevice::WriteOnly))
    throw Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(localFile, f.errorString()), CURLE_WRITE_ERROR);
  d->begin(d->fileUrl(d->absolute(remoteName)), true);
  d->api->easy_setopt(d->h, CURLOPT_WRITEFUNCTION, writeFile);
  d->api->easy_setopt(d->h, CURLOPT_WRITEDATA, &f);
  try {
    d->perform();
  } catch (...) {
    // The bytes went to a temporary file; dropping it leaves an existing localFile as it was.
    f.cancelWriting();
    throw;
  }
  if (!f.commit())
    throw Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(localFile, f.errorString()), CURLE_WRITE_ERROR);
}

QString FtpClient::PartialName(const QString& localFile) { return localFile + QStringLiteral(".part"); }

void FtpClient::getResumed(const QString& remoteName, const QString& localFile) {
  const QString partial = PartialName(localFile);
  // Two rounds at most: the second starts from an empty partial file, and its failure is thrown
  // because attempt is then 1.
  for (int attempt = 0;; ++attempt) {
    QFile f(partial);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
      throw Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(partial, f.errorString()), CURLE_WRITE_ERROR);
    // The bytes already held are the offset to resume from. With 1000 bytes in the partial file
    // the server is asked to start at offset 1000, and append mode puts what arrives right behind
    // them.
    const qint64 from = f.size();
    d->begin(d->fileUrl(d->absolute(remoteName)), true);
    d->api->easy_setopt(d->h, CURLOPT_WRITEFUNCTION, appendFile);
    d->api->easy_setopt(d->h, CURLOPT_WRITEDATA, &f);
    if (from > 0) d->api->easy_setopt(d->h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(from));
    try {
      d->perform();
    } catch (const Error& e) {
      // A partial file longer than the server's file is not a part of it: start again.
      if (from > 0 && attempt == 0 && e.code() == CURLE_BAD_DOWNLOAD_RESUME) {
        f.close();
        QFile::remove(partial);
        continue;
      }
      throw;
    }
    // Buffered bytes may fail to reach the disk only now, so this is checked before the file can
    // take its final name.
    if (!f.flush()) throw Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(partial, f.errorString()), CURLE_WRITE_ERROR);
    f.close();
    break;
  }
  // QFile::rename() does not overwrite, so an old file has to go first. If the rename then fails,
  // the whole download is still in the partial file.
  if (QFile::exists(localFile) && !QFile::remove(localFile))
    throw Error(QStringLiteral("Impossibile scrivere il file %1").arg(localFile), CURLE_WRITE_ERROR);
  if (!QFile::rename(partial, localFile))
    throw Error(QStringLiteral("Impossibile scrivere il file %1").arg(localFile), CURLE_WRITE_ERROR);
}

bool FtpClient::getResumedIfThere(const QString& remoteName, const QString& localFile) {
  try {
    getResumed(remoteName, localFile);
  } catch (const Error& e) {
    // Other failures, a time-out for instance, pass through and keep the partial file for a later
    // call.
    if (e.code() != CURLE_REMOTE_FILE_NOT_FOUND) throw;
    // getResumed() creates the partial file before asking the server, so one exists even when the
    // remote file does not.
    QFile::remove(PartialName(localFile));
    return false;
  }
  if (QFileInfo(localFile).size() > 0) return true;
  QFile::remove(localFile);
  return false;
}

void FtpClient::noop() { d->command("NOOP"); }

void FtpClient::makeDirs(const QString& folder) {
  const QString abs = d->absolute(folder);
  if (abs == QLatin1String("/")) return;
  d->begin(d->dirUrl(QStringLiteral("/")), false);
  QString path;
  // "*": a folder that exists already is no failure.
  for (const QString& part : abs.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    // Parents come before children: "/x/a" queues "/x" and then "/x/a", all sent within one
    // request.
    path += QLatin1Char('/') + part;
    d->quote = d->api->slist_append(d->quote, ("*MKD " + path.toUtf8()).constData());
  }
  d->api->easy_setopt(d->h, CURLOPT_QUOTE, d->quote);
  d->api->easy_setopt(d->h, CURLOPT_NOBODY, 1L);
  d->perform();
  // Checked afterwards: the folder must now be there; the current folder stays.
  const QString was = d->cwd;
  // The "*" hides a real refusal as well, so this folder change is what makes a failed creation
  // throw. If it does, cwd has not been altered.
  changeDir(abs);
  d->cwd = was;
}

// Without the "*" of makeDirs(), a folder that already exists is an error here.
void FtpClient::makeDir(const QString& folder) { d->command("MKD " + d->absolute(folder).toUtf8()); }

void FtpClient::remove(const QString& remoteName) {
  d->command("DELE " + d->absolute(remoteName).toUtf8());
}

qint64 FtpClient::size(const QString& remoteName) {
  d->begin(d->fileUrl(d->absolute(remoteName)), false);
  d->api->easy_setopt(d->h, CURLOPT_NOBODY, 1L);
  d->perform();
  // -1 is also what libcurl gives for an unknown length, so an empty file, with length 0, is still
  // a valid answer.
  curl_off_t len = -1;
  d->api->easy_getinfo(d->h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  if (len < 0) throw Error(errorText(CURLE_REMOTE_FILE_NOT_FOUND, remoteName), CURLE_REMOTE_FILE_NOT_FOUND);
  return qint64(len);
}

QStringList FtpClient::list(const QString& folder) {
  QByteArray out;
  // Not marked as a transfer: the listing falls under totalMs and reports no progress.
  d->begin(d->dirUrl(d->absolute(folder.isEmpty() ? d->cwd : folder)), false);
  // Asks for bare names rather than the detailed listing, whose layout differs between servers.
  d->api->easy_setopt(d->h, CURLOPT_DIRLISTONLY, 1L);
  d->api->easy_setopt(d->h, CURLOPT_WRITEFUNCTION, detail::collect);
  d->api->easy_setopt(d->h, CURLOPT_WRITEDATA, &out);
  d->perform();
  QStringList names;
  for (const QByteArray& line : out.split('\n')) {
    // Lines may end in CR LF; the split takes the LF and the trimming the CR.
    const QString n = QString::fromUtf8(line.trimmed());
    // Some servers put the folder in front of each name, so only the part after the last slash is
    // kept: "/a/b.txt" gives "b.txt".
    if (!n.isEmpty() && n != QLatin1String(".") && n != QLatin1String("..")) names << n.section(QLatin1Char('/'), -1);
  }
  return names;
}

void FtpClient::removeDir(const QString& folder) {
  d->command("RMD " + d->absolute(folder).toUtf8());
}

}  // namespace net
