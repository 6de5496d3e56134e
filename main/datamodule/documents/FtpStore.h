#pragma once
// The FTP image store: the background download thread and what a caller hands
// it. The data module's entry points (TDMClt::ConnettiServerFtp, FtpScaricaFile,
// StopFtpThumbLoading, PutFileOnFtpStore) are in DMClt.h; their bodies in
// FtpStore.cpp.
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
