// The FTP image store: connecting the data module's client, the keep-alive, the
// cache folder, downloads (at once or in a transfer thread) and the synchronous
// upload of a stored file.
#include "FtpStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <cmath>

#include "DMClt.h"
#include "DMCltFields.h"
#include "Folders.h"
#include "Ftp.h"
#include "LogFile.h"
#include "PictureFiles.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "StoredNames.h"

namespace {

void logLine(const QString& text) { WriteLogLine(text, QStringLiteral("messaggi")); }

void openRow(ds::DataSet* d) {
  auto* s = qobject_cast<ds::SqlDataSet*>(d);
  if (d && !d->active() && (!s || (s->database() && s->database()->connected()))) d->open();
}

void addTemporary(TDMClt& dm, const QString& file) {
  if (!dm.listOpenDoc) dm.listOpenDoc = std::make_unique<QStringList>();
  if (!dm.listOpenDoc->contains(file)) dm.listOpenDoc->append(file);
}

}  // namespace

// --- the transfer thread

TFtpThread::TFtpThread(const TFtpServer& server, const QString& remote, const QString& local, const TFtpDisplay& display)
    : fileftp(stored::RemotePath(remote)), filelocal(local), m_server(server), m_display(display) {
  setObjectName(QStringLiteral("TFtpThread"));
  // Queued: run on the main thread, where this object lives.
  connect(this, &TFtpThread::progressed, this, [this](qint64 bytes, qint64 total, double speed) {
    if (m_display.LabelSpeed) m_display.LabelSpeed->setProperty("text", QString::asprintf("%.2f KB/s", speed));
    if (m_display.ProgressBarSpeed) {
      if (total > 0) m_display.ProgressBarSpeed->setProperty("maximum", int(qMin<qint64>(total, INT_MAX)));
      m_display.ProgressBarSpeed->setProperty("value", int(qMin<qint64>(bytes, INT_MAX)));
    }
  });
  connect(this, &TFtpThread::display, this, &TFtpThread::showOnMainThread);
  connect(this, &QThread::finished, this, [this] {
    if (m_display.ProgressBarSpeed) m_display.ProgressBarSpeed->setProperty("value", 0);
    if (OnEnd) {
      TFtpDone end = std::move(OnEnd);
      OnEnd = nullptr;
      end(this);
    }
  });
}

TFtpThread::~TFtpThread() {
  requestInterruption();
  wait();
}

void TFtpThread::showOnMainThread() {
  if (QFileInfo::exists(filelocal) && m_display.ShowFile && m_display.ownerAlive()) m_display.ShowFile(filelocal);
}

void TFtpThread::run() {
  // 1. in the cache already
  if (QFileInfo::exists(filelocal)) {
    Completed = true;
    emit display();
    return;
  }
  // 2. a client of its own
  net::FtpClient ftp;
  ftp.setHost(m_server.host);
  ftp.setPort(m_server.port);
  ftp.setUsername(m_server.user);
  ftp.setPassword(m_server.password);
  ftp.setPassive(true);
  bool begun = false;
  ftp.setProgress([this, &begun](qint64 done, qint64 total) {
    if (!begun) {  // begin
      begun = true;
      AbortTransfer = false;
      STime = QDateTime::currentDateTime();
      AverageSpeed = 0;
    }
    const double seconds = STime.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    if (seconds > 0) AverageSpeed = double(done) / 1024.0 / seconds;
    emit progressed(done, total > 0 ? total : BytesToTransfer.load(), AverageSpeed.load());
    return !(AbortTransfer || isInterruptionRequested());
  });
  try {
    ftp.connect();
    // 3.
    const qint64 size = ftp.size(fileftp);
    if (size > 0 && !isInterruptionRequested()) {
      BytesToTransfer = size;
      ftp.getResumed(fileftp, filelocal);
      Completed = true;
      if (!isInterruptionRequested()) emit display();
    }
  } catch (const std::exception& e) {
    ErrorText = QString::fromUtf8(e.what());
    // Stopped: nothing of it stays. Failed otherwise: the partial file stays for a
    // later resume, never under the final name.
    if (AbortTransfer || isInterruptionRequested()) QFile::remove(net::FtpClient::PartialName(filelocal));
  }
  BytesToTransfer = 0;
  AverageSpeed = 0;
  // 4.
  ftp.disconnect();
}

// --- the data module's client

QString TDMClt::FtpCacheFolder() {
  if (fileCacheFtp.isEmpty()) {
    if (IB_IMPIMG && !IB_IMPIMG->active() && IBDatabaseConfig->connected()) IB_IMPIMG->open();
    QString folder = FieldText(IB_IMPIMG, "CACHEFTP");
    if (folder.isEmpty()) folder = QDir(settings::userDataFolder()).filePath(QStringLiteral(".thumbnail"));
    folder = settings::nativePath(folder);
    QDir().mkpath(folder);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    fileCacheFtp = folder;
  }
  return fileCacheFtp;
}

void TDMClt::ConnettiServerFtp(net::FtpClient* client, ds::DataSet* settingsRow) {
  // 1.
  FtpCacheFolder();
  // 2.
  if (!client) return;
  // 3.
  ds::DataSet* row = settingsRow ? settingsRow : IBFile;
  try {
    openRow(row);
  } catch (...) {
    row = nullptr;
  }
  const QString host = FieldText(row, "HOSTFTP");
  if (!host.isEmpty()) {
    // 4. the data file's own server: passive, its settings
    IdFTP1.host = host;
    IdFTP1.user = FieldText(row, "USERFTP");
    IdFTP1.password = FieldText(row, "PWDFTP");
    IdFTP1.port = FieldInt(row, "PORTFTP") != 0 ? FieldInt(row, "PORTFTP") : 21;
    IdFTP1.passive = true;
    if (client->connected()) client->disconnect();
  } else {
    // 5. the practice's
    if (IB_IMPIMG && !IB_IMPIMG->active() && IBDatabaseConfig->connected()) IB_IMPIMG->open();
    const QString def = FieldText(IB_IMPIMG, "HOSTFTP");
    if (!def.isEmpty() && (client->host() != def || client->username() != FieldText(IB_IMPIMG, "USERFTP") ||
                           IdFTP1.host != def))
      ImpostaServerFtp();
  }
  // IdFTP1 into the client; a client connected to other settings is disconnected first.
  if (client == FFtpStore.get()) {
    FtpStoreClient();
  } else if (client->host() != IdFTP1.host || client->username() != IdFTP1.user ||
             client->password() != IdFTP1.password || client->port() != (IdFTP1.port > 0 ? IdFTP1.port : 21)) {
    client->disconnect();
    client->setHost(IdFTP1.host);
    client->setPort(IdFTP1.port);
    client->setUsername(IdFTP1.user);
    client->setPassword(IdFTP1.password);
  }
  // 6.
  if (!client->connected()) {
    client->setPassive(IdFTP1.passive);
    client->connect();
    if (client == FFtpStore.get() && IdFtpTimerNoop) IdFtpTimerNoop->start();
  }
}

net::FtpClient& TDMClt::ConnectedFtpStore() {
  net::FtpClient& ftp = FtpStoreClient();
  try {
    ConnettiServerFtp(&ftp, IBFile);
  } catch (const std::exception& e) {
    throw lm::Error(QStringLiteral("Impossibile connettere il server ftp\n%1").arg(QString::fromUtf8(e.what())));
  }
  if (!ftp.connected()) throw lm::Error(QStringLiteral("Impossibile connettere il server ftp"));
  return ftp;
}

bool TDMClt::ConnettiServerFtp() {
  if (!FtpStoreMode()) return false;
  net::FtpClient& ftp = FtpStoreClient();
  ConnettiServerFtp(&ftp, nullptr);
  return ftp.connected();
}

void TDMClt::DisconnettiServerFtp() {
  if (IdFtpTimerNoop) IdFtpTimerNoop->stop();
  IdFTP1.Tag = 0;
  if (!FFtpStore) return;
  try {
    FFtpStore->disconnect();
  } catch (...) {
  }
}

void TDMClt::IdFtpTimerNoopTimer() {
  try {
    if (!FFtpStore || !FFtpStore->connected()) {
      IdFtpTimerNoop->stop();
      return;
    }
    FFtpStore->noop();
  } catch (...) {
    IdFtpTimerNoop->stop();
  }
}

// --- downloads

void TDMClt::FtpScaricaFile(const QString& remote, const QString& local, const TFtpDisplay& display, TFtpDone onDone) {
  net::FtpClient& ftp = FtpStoreClient();
  // 1.
  try {
    ConnettiServerFtp(&ftp, IBFile);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("Server ftp: %1").arg(QString::fromUtf8(e.what())));
  }
  // 2.
  if (!ftp.connected()) {
    ui::showMessage(QStringLiteral("Impossibile connettere il server ftp"));
    if (onDone) onDone(nullptr);
    return;
  }
  // 3.
  const QString path = stored::RemotePath(remote);
  addTemporary(*this, local);
  try {
    if (!onDone) {
      // 4. (nothing when the server has no such file)
      ftp.getResumedIfThere(path, local);
    } else {
      qint64 size = 0;
      try {
        size = ftp.size(path);
      } catch (const net::Error&) {
        size = 0;  // not on the server
      }
      if (size > 0) {
        // 5. one tracked transfer at a time: an untracked one could draw into a closed window
        StopFtpThumbLoading();
        auto* thread = new TFtpThread(TFtpServer{ftp.host(), ftp.username(), ftp.password(), ftp.port(), true}, path,
                                      local, display);
        if (display.ProgressBarSpeed) display.ProgressBarSpeed->setProperty("value", 0);
        thread->OnEnd = std::move(onDone);
        FFtpThread = thread;
        thread->start(QThread::HighPriority);
      } else {
        onDone(nullptr);
      }
    }
  } catch (...) {
    DisconnettiServerFtp();
    throw;
  }
  // 6.
  DisconnettiServerFtp();
}

void TDMClt::StopFtpThumbLoading() {
  if (FFtpThread) {
    TFtpThread* t = FFtpThread;
    FFtpThread = nullptr;
    t->OnEnd = nullptr;
    t->requestInterruption();
    t->wait();
    // What it left unfinished goes; a whole copy stays in the cache (a temporary
    // file of the patient, deleted when he closes).
    QFile::remove(net::FtpClient::PartialName(t->filelocal));
    if (!t->Completed) QFile::remove(t->filelocal);
    t->deleteLater();  // a stop may come from the thread's own end event
  }
  // The image archive's transfer panel comes with that window.
}

// --- uploads

namespace {

QMutex g_putLock;
QSet<QString> g_unconfirmed;          // local files of running or failed uploads
QSet<TFtpPutThread*> g_running;

void markUnconfirmed(const QString& f, bool on) {
  QMutexLocker l(&g_putLock);
  if (on)
    g_unconfirmed.insert(f);
  else
    g_unconfirmed.remove(f);
}

}  // namespace

QString ExcludeTrailingSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder.left(folder.size() - 1) : folder;
}

QString FtpParentDir(const QString& folder) {
  const int slash = folder.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : folder.left(slash + 1);
}

bool FtpDirExists(const QString& folder, net::FtpClient& client) {
  try {
    client.changeDir(folder);
    return ExcludeTrailingSlash(client.currentDir()) == ExcludeTrailingSlash(folder) ||
           client.currentDir() == folder;
  } catch (...) {
    return false;
  }
}

bool FtpMakeDir(const QString& folder, net::FtpClient& client) {
  try {
    client.makeDir(folder);
    return FtpDirExists(folder, client);
  } catch (...) {
    return false;
  }
}

bool FtpForceDirectories(const QString& dir, net::FtpClient& client) {
  if (dir.isEmpty()) return true;
  const QString folder = ExcludeTrailingSlash(dir);
  if (folder.size() < 3) return true;  // "/" or a drive-like root: taken as there
  if (FtpDirExists(folder, client)) return true;
  const QString parent = FtpParentDir(folder);
  if (parent == folder) return true;
  return FtpForceDirectories(parent, client) && FtpMakeDir(folder, client);
}

QString FtpThumbName(const QString& localFile) {
  const QFileInfo fi(localFile);
  const QString base = fi.suffix().isEmpty() ? localFile : localFile.left(localFile.size() - fi.suffix().size() - 1);
  return base + QStringLiteral("_thb.jpg");
}

bool MakeFtpThumbnail(const QString& source, const QString& thumb) {
  QImageReader r(source);
  r.setAutoTransform(true);
  const QImage picture = r.read();
  if (picture.isNull() || picture.width() <= 0) return false;
  const int h = std::max(1, int(std::lround(double(picture.height()) * 80 / picture.width())));
  const QImage small = imaging::Resample(picture, QSize(80, h), imaging::Resampler::Lanczos3);
  return !small.isNull() && small.save(thumb, "JPG", 80);
}

QString GetFtpCachedFile(net::FtpClient& client, const QString& storedPath, const QString& cacheFolder) {
  const QString local = stored::CachePath(cacheFolder, storedPath);
  if (local.isEmpty()) return {};
  if (QFileInfo::exists(local)) return local;
  if (!client.connected()) client.connect();
  if (!client.getResumedIfThere(stored::RemotePath(storedPath), local)) return {};
  return QFileInfo::exists(local) ? local : QString();
}

TFtpPutThread::TFtpPutThread(const QString& usr, const QString& pwd, const QString& host, int port) {
  setObjectName(QStringLiteral("TFtpPutThread"));
  fusr = usr;
  fpwd = pwd;
  fhost = host;
  fport = port;
  if (DMClt) {
    if (fhost.isEmpty()) fhost = DMClt->IdFTP1.host;
    if (fusr.isEmpty()) fusr = DMClt->IdFTP1.user;
    if (fpwd.isEmpty()) fpwd = DMClt->IdFTP1.password;
    if (fport == 0) fport = DMClt->IdFTP1.port;
  }
  {
    QMutexLocker l(&g_putLock);
    g_running.insert(this);
  }
  // On the main thread, where this object lives: the outcome is told, then it goes.
  connect(this, &QThread::finished, this, [this] {
    if (!ErrorText.isEmpty()) {
      logLine(QStringLiteral("Invio all'archivio FTP non riuscito (%1): %2").arg(filelocal, ErrorText));
      ui::error(QStringLiteral("Invio dell'immagine all'archivio FTP non riuscito:\n%1\n\nL'immagine resta solo in %2")
                    .arg(ErrorText, filelocal));
    }
    deleteLater();
  });
}

TFtpPutThread::~TFtpPutThread() {
  wait();
  QMutexLocker l(&g_putLock);
  g_running.remove(this);
}

bool TFtpPutThread::Unconfirmed(const QString& localFile) {
  QMutexLocker l(&g_putLock);
  return g_unconfirmed.contains(localFile);
}

bool TFtpPutThread::WaitAll(int ms) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    {
      QMutexLocker l(&g_putLock);
      if (g_running.isEmpty()) return true;
    }
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
}

void TFtpPutThread::run() {
  markUnconfirmed(filelocal, true);
  net::FtpClient ftp;
  ftp.setHost(fhost);
  ftp.setPort(fport);
  ftp.setUsername(fusr);
  ftp.setPassword(fpwd);
  ftp.setPassive(true);
  const QString name = QFileInfo(filelocal).fileName();
  QString thumb;
  try {
    ftp.connect();
    if (!fileftp.isEmpty()) ftp.changeDir(fileftp);
    ftp.put(filelocal, name);
    if (ftp.size(name) != QFileInfo(filelocal).size())
      throw lm::Error(QStringLiteral("il server non mostra il file intero"));
    markUnconfirmed(filelocal, false);
    if (FcreateThumb) {
      thumb = FtpThumbName(filelocal);
      if (MakeFtpThumbnail(filelocal, thumb))
        ftp.put(thumb, QFileInfo(thumb).fileName());
      else
        thumb.clear();
    }
    if (!ffilefirma.isEmpty() && QFileInfo::exists(ffilefirma)) ftp.put(ffilefirma, QFileInfo(ffilefirma).fileName());
  } catch (const std::exception& e) {
    ErrorText = QString::fromUtf8(e.what());
    if (auto* le = dynamic_cast<const lm::Error*>(&e)) ErrorText = le->message();
  }
  try {
    ftp.disconnect();
  } catch (...) {
  }
  // The cache copy goes only when the server has the whole picture.
  if (deleteFileCache && !Unconfirmed(filelocal)) {
    QFile::remove(filelocal);
    if (!thumb.isEmpty()) QFile::remove(thumb);
    if (!ffilefirma.isEmpty()) QFile::remove(ffilefirma);
  }
}

void TDMClt::PutFileOnFtpStore(const QString& storedPath, const QString& local, net::FtpClient* client, bool makeThumb,
                               bool inBackground, bool deleteLocal, const QString& signatureFile) {
  if (!QFileInfo::exists(local)) throw lm::Error(QStringLiteral("File errato: ") + local);
  net::FtpClient& ftp = client ? *client : FtpStoreClient();
  if (!ftp.connected()) ConnettiServerFtp(&ftp, nullptr);
  if (!ftp.connected()) throw lm::Error(QStringLiteral("Impossibile connettere il server ftp"));
  const QString remote = stored::RemotePath(storedPath);
  auto release = [&] {
    if (&ftp == FFtpStore.get())
      DisconnettiServerFtp();
    else
      ftp.disconnect();
  };
  if (inBackground) {
    const QString folder = stored::RemoteFolder(remote);
    try {
      if (ExcludeTrailingSlash(ftp.currentDir()) != ExcludeTrailingSlash(folder)) ftp.makeDirs(folder);
    } catch (const std::exception& e) {
      logLine(QStringLiteral("Cartella %1 dell'archivio FTP: %2").arg(folder, QString::fromUtf8(e.what())));
    }
    auto* t = new TFtpPutThread(ftp.username(), ftp.password(), ftp.host(), ftp.port());
    release();
    t->FcreateThumb = makeThumb;
    t->fileftp = folder;
    t->filelocal = local;
    t->deleteFileCache = deleteLocal;
    t->ffilefirma = signatureFile;
    markUnconfirmed(local, true);  // from now until the server shows it
    t->start();
    return;
  }
  try {
    ftp.makeDirs(stored::RemoteFolder(remote));
    ftp.put(local, remote);
    // Confirmed by the server's size before anything local may go.
    if (ftp.size(remote) != QFileInfo(local).size())
      throw lm::Error(QStringLiteral("Invio non completo del file %1 all'archivio FTP").arg(local));
    if (makeThumb) {
      const QString thumbFile = FtpThumbName(local);
      if (MakeFtpThumbnail(local, thumbFile)) {
        ftp.put(thumbFile, stored::ThumbRemotePath(remote));
        if (deleteLocal) QFile::remove(thumbFile);
      }
    }
    if (!signatureFile.isEmpty() && QFileInfo::exists(signatureFile)) ftp.put(signatureFile, remote + QStringLiteral(".p7s"));
  } catch (...) {
    release();
    throw;
  }
  release();
  if (deleteLocal) {
    QFile::remove(local);
    if (!signatureFile.isEmpty()) QFile::remove(signatureFile);
  }
}
