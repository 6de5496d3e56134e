// The data module's FTP image store: connecting its client, the keep-alive, the cache
// folder, downloads (at once or in a transfer thread) and the upload of a stored file.
// The transfer threads are the documents folder's (documents/FtpStore.h).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "DMClt.h"
#include "DMCltFields.h"
#include "Folders.h"
#include "Ftp.h"
#include "LogFile.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "documents/FtpStore.h"
#include "documents/StoredNames.h"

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
    // A client without settings of its own sends with the data module's.
    auto* t = new TFtpPutThread(ftp.username().isEmpty() ? IdFTP1.user : ftp.username(),
                                ftp.password().isEmpty() ? IdFTP1.password : ftp.password(),
                                ftp.host().isEmpty() ? IdFTP1.host : ftp.host(), ftp.port() == 0 ? IdFTP1.port : ftp.port());
    release();
    t->FcreateThumb = makeThumb;
    t->fileftp = folder;
    t->filelocal = local;
    t->deleteFileCache = deleteLocal;
    t->ffilefirma = signatureFile;
    TFtpPutThread::MarkUnconfirmed(local, true);  // from now until the server shows it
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
