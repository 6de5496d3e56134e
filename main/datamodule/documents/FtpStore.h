#pragma once
// The FTP image store: the background download thread and what a caller hands
// it. The data module's entry points (TDMClt::ConnettiServerFtp, FtpScaricaFile,
// StopFtpThumbLoading, PutFileOnFtpStore) are in DMClt.h; their bodies in
// DMCltFtpStore.cpp.
//
// Threads: the transfer thread uses a client of its own, never the data
// module's; progress, the display step and the end event run on the main
// thread. Only the main thread starts, stops and frees a transfer thread.
#include <QDateTime>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>

// What a download shows while it runs and when it ends. The label and the
// progress bar are any objects with a "text", or "maximum" and "value",
// property (a QLabel, a QProgressBar); each may be missing or gone.
struct TFtpDisplay {
  QPointer<QObject> LabelSpeed;
  QPointer<QObject> ProgressBarSpeed;
  // The display step: the whole local file, shown and fitted by its view. It
  // runs only while owner lives (none: always).
  std::function<void(const QString& localFile)> ShowFile;
  QPointer<QObject> owner;
  bool hasOwner = false;
  bool ownerAlive() const { return !hasOwner || owner; }
};
// The completion event of a background download: called on the main thread with
// the transfer thread as sender, or with none when nothing was transferred.
using TFtpDone = std::function<void(QObject* sender)>;

struct TFtpServer {
  QString host, user, password;
  int port = 21;
  bool passive = true;
};

class TFtpThread : public QThread {
  Q_OBJECT
public:
  TFtpThread(const TFtpServer& server, const QString& remote, const QString& local, const TFtpDisplay& display);
  ~TFtpThread() override;

  // The fields of the transfer (read on the main thread after it ends).
  std::atomic<qint64> BytesToTransfer{0};
  QDateTime STime;
  std::atomic<double> AverageSpeed{0};
  const QString fileftp, filelocal;
  std::atomic<bool> AbortTransfer{false};
  // Set when the file arrived whole (or was in the cache already).
  std::atomic<bool> Completed{false};
  QString ErrorText;  // the failure that ended the thread, empty when none
  TFtpDone OnEnd;     // the end event; cleared by a stop

signals:
  void progressed(qint64 bytes, qint64 total, double speed);
  void display();

protected:
  void run() override;  // Execute

private:
  TFtpServer m_server;
  TFtpDisplay m_display;
  void showOnMainThread();
};

namespace net {
class FtpClient;
}

// The upload of one stored file in the background, with a client of its own
// (settings copied on the main thread before it starts). It frees itself when
// done. A failure is reported on the main thread (logged and shown): the
// picture then exists only in the local cache, which is kept. Local files are
// deleted (delete flag) only after the server shows the picture's full size.
class TFtpPutThread : public QThread {
  Q_OBJECT
public:
  // The server's settings, copied (the data module fills in its own for a client without).
  TFtpPutThread(const QString& usr, const QString& pwd, const QString& host, int port);
  ~TFtpPutThread() override;

  bool deleteFileCache = false;
  QString fileftp;    // remote folder (slash form)
  QString filelocal;  // local file to send
  QString ffilefirma;  // signature envelope to send, may be empty
  QString fusr, fpwd, fhost;
  int fport = 21;
  bool FcreateThumb = false;
  QString ErrorText;  // why the upload failed, empty when it did not

  // Local files whose upload is running or failed: a cache copy that is the
  // only one. Thumbnail records never delete these.
  static bool Unconfirmed(const QString& localFile);
  // Lists a local file as such (on) from the moment its upload is decided, or no longer.
  static void MarkUnconfirmed(const QString& localFile, bool on);
  // Waits (at most ms) until every upload thread has ended; true when none runs.
  static bool WaitAll(int ms);

protected:
  void run() override;  // Execute
};

// Folders on the FTP server (slash form), with the client left in the folder.
bool FtpForceDirectories(const QString& folder, net::FtpClient& client);
bool FtpDirExists(const QString& folder, net::FtpClient& client);
bool FtpMakeDir(const QString& folder, net::FtpClient& client);
QString FtpParentDir(const QString& folder);     // up to and including the last "/"
QString ExcludeTrailingSlash(const QString& folder);
// The thumbnail of a picture: 80 pixels wide, proportional height (Lanczos-3),
// JPEG. False when the picture cannot be read or the thumbnail written.
bool MakeFtpThumbnail(const QString& source, const QString& thumb);
// The thumbnail file of a local picture: its extension replaced by "_thb.jpg".
QString FtpThumbName(const QString& localFile);
// The local copy of a stored FTP file ("-\..."), fetched into the cache folder
// when missing (only a file the server shows larger than 0); empty when it
// was not obtained. Throws the client's errors.
QString GetFtpCachedFile(net::FtpClient& client, const QString& storedPath, const QString& cacheFolder);
