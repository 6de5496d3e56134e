// The FTP image store's transfers: the download thread, the background upload thread,
// the store's folders and thumbnails. The data module's client and its entry points are
// the data module's own (DMCltFtpStore.cpp).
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

}  // namespace

// --- the transfer thread

TFtpThread::TFtpThread(const TFtpServer& server, const QString& remote, const QString& local, const TFtpDisplay& display)
    : fileftp(stored::RemotePath(remote)), filelocal(local), m_server(server), m_display(display) {
  setObjectName(QStringLiteral("TFtpThread"));
  // Queued: run on the main thread, where this object lives.
  connect(this, &TFtpThread::progressed, this, [this](qint64 bytes, qint64 total, double speed) {
    if (m_display.LabelSpeed) m_display.LabelSpeed->setProperty("text", QString::asprintf("%.2f KB/s", speed));
    if (m_display.ProgressBarSpeed) {
      // Progress properties are int, so sizes above INT_MAX are capped. An unknown total leaves
      // the maximum as it was.
      if (total > 0) m_display.ProgressBarSpeed->setProperty("maximum", int(qMin<qint64>(total, INT_MAX)));
      m_display.ProgressBarSpeed->setProperty("value", int(qMin<qint64>(bytes, INT_MAX)));
    }
  });
  connect(this, &TFtpThread::display, this, &TFtpThread::showOnMainThread);
  connect(this, &QThread::finished, this, [this] {
    if (m_display.ProgressBarSpeed) m_display.ProgressBarSpeed->setProperty("value", 0);
    if (OnEnd) {
      // Moved to a local and cleared before the call, so the end event fires at most once and the
      // handler may change OnEnd while it runs.
      TFtpDone end = std::move(OnEnd);
      OnEnd = nullptr;
      end(this);
    }
  });
}

TFtpThread::~TFtpThread() {
  // A QThread must not be destroyed while running. The interruption is noticed at the next
  // progress report, and wait then blocks until run has returned.
  requestInterruption();
  wait();
}

void TFtpThread::showOnMainThread() {
  // Checked here rather than when the signal is emitted, because the owner may have gone while the
  // call was queued.
  if (QFileInfo::exists(filelocal) && m_display.ShowFile && m_display.ownerAlive()) m_display.ShowFile(filelocal);
}

// Fetches one file into the cache on the worker thread and reports only through signals. Completed
// is set when the file was cached already or getResumed returned without throwing. A server size
// of 0 or less ends the run with Completed false and ErrorText empty.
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
    // The average since the first report in KB/s: 512000 bytes after 2 seconds give 512000 / 1024
    // / 2 = 250. With no time elapsed the division is skipped and the old value stays.
    const double seconds = STime.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    if (seconds > 0) AverageSpeed = double(done) / 1024.0 / seconds;
    // When the client reports no total, the size asked from the server before the transfer is
    // used.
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

// --- uploads

namespace {

// Guards both sets below, which are used from the main thread and from the upload threads.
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

// Removes one slash at most: "/a/b/" becomes "/a/b", and "/" becomes empty.
QString ExcludeTrailingSlash(const QString& folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder.left(folder.size() - 1) : folder;
}

// "/a/b" gives "/a/", and a name without a slash gives an empty string. A folder that ends in a
// slash would give itself, so callers strip it first.
QString FtpParentDir(const QString& folder) {
  const int slash = folder.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : folder.left(slash + 1);
}

// Tests by entering the folder, so on success the client's current directory has changed. Any
// error, a lost connection included, reads as not there.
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
    // Creation counts only if the folder can then be entered, which also leaves the client inside
    // it.
    return FtpDirExists(folder, client);
  } catch (...) {
    return false;
  }
}

// Works upwards until a folder exists, then creates the missing ones on the way back. For
// "/img/2024/" with neither level there, it recurses to "/img/" and then "/", which is taken as
// present, then makes "/img" and "/img/2024".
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
  // Only the last extension is cut: "foto.old.png" gives "foto.old_thb.jpg", and "foto" without
  // one gives "foto_thb.jpg".
  const QString base = fi.suffix().isEmpty() ? localFile : localFile.left(localFile.size() - fi.suffix().size() - 1);
  return base + QStringLiteral("_thb.jpg");
}

bool MakeFtpThumbnail(const QString& source, const QString& thumb) {
  QImageReader r(source);
  // Applies the orientation stored in the picture, so the width and height used below are those of
  // the upright image.
  r.setAutoTransform(true);
  const QImage picture = r.read();
  if (picture.isNull() || picture.width() <= 0) return false;
  // A 4000 x 3000 picture gives 3000 * 80 / 4000 = 60. A very flat one, such as 2000 x 10, would
  // round to 0 and is kept at 1.
  const int h = std::max(1, int(std::lround(double(picture.height()) * 80 / picture.width())));
  const QImage small = imaging::Resample(picture, QSize(80, h), imaging::Resampler::Lanczos3);
  return !small.isNull() && small.save(thumb, "JPG", 80);
}

QString GetFtpCachedFile(net::FtpClient& client, const QString& storedPath, const QString& cacheFolder) {
  const QString local = stored::CachePath(cacheFolder, storedPath);
  if (local.isEmpty()) return {};
  // A cached copy is returned without contacting the server, so a later change on the server is
  // not noticed. The client is connected only when a fetch is needed.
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
  {
    QMutexLocker l(&g_putLock);
    // Registered at construction, not at start, so WaitAll also counts an upload that has not
    // started yet.
    g_running.insert(this);
  }
  // On the main thread, where this object lives: the outcome is told, then it goes.
  connect(this, &QThread::finished, this, [this] {
    if (!ErrorText.isEmpty()) {
      logLine(QStringLiteral("Invio all'archivio FTP non riuscito (%1): %2").arg(filelocal, ErrorText));
      ui::error(QStringLiteral("Invio dell'immagine all'archivio FTP non riuscito:\n%1\n\nL'immagine resta solo in %2")
                    .arg(ErrorText, filelocal));
    }
    // The object frees itself once finished, so it must be created with new and not used by its
    // creator after that.
    deleteLater();
  });
}

TFtpPutThread::~TFtpPutThread() {
  // Waiting comes before leaving the set, otherwise WaitAll could report that none runs while this
  // one is still working. The lock is taken only afterwards, since run needs it too.
  wait();
  QMutexLocker l(&g_putLock);
  g_running.remove(this);
}

void TFtpPutThread::MarkUnconfirmed(const QString& localFile, bool on) { markUnconfirmed(localFile, on); }

bool TFtpPutThread::Unconfirmed(const QString& localFile) {
  QMutexLocker l(&g_putLock);
  return g_unconfirmed.contains(localFile);
}

// Must run on the main thread, where the uploads' finished handlers and deletions take place. The
// limit is tested once per round, so a handler that blocks inside the event processing can exceed
// it.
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
    // processEvents does not by itself carry out every deferred delete, and a thread leaves
    // g_running only in its destructor, so the deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(2);
  }
}

void TFtpPutThread::run() {
  // Listed before the first network step, so a failure at any point up to the size check leaves
  // the local file marked as possibly the only copy.
  markUnconfirmed(filelocal, true);
  net::FtpClient ftp;
  ftp.setHost(fhost);
  ftp.setPort(fport);
  ftp.setUsername(fusr);
  ftp.setPassword(fpwd);
  ftp.setPassive(true);
  const QString name = QFileInfo(filelocal).fileName();
  // Declared outside the try because the clean-up at the end needs the name; it stays empty when
  // no thumbnail is wanted.
  QString thumb;
  try {
    ftp.connect();
    if (!fileftp.isEmpty()) ftp.changeDir(fileftp);
    ftp.put(filelocal, name);
    // The name is relative to the folder entered above. A size that differs from the local one is
    // treated as a failed upload.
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
  // The outcome is already decided, so an error on closing is dropped; an exception leaving run
  // would end the program.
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

