#pragma once
// FTP client: binary transfers in passive mode over IPv4. One control
// connection is kept from connect() to disconnect(); every command and
// transfer has the time-outs of Timeouts. Failures throw net::Error.
#include <QStringList>
#include <functional>
#include <memory>

#include "Net.h"

namespace net {

class FtpClient {
public:
  FtpClient();
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  void setHost(const QString& host);
  void setPort(int port);                  // 0 = 21
  void setUsername(const QString& user);
  void setPassword(const QString& password);
  void setTimeouts(const Timeouts& t);
  // Passive mode (the default); off: active mode, the server connects back (PORT).
  void setPassive(bool on);
  bool passive() const;
  QString host() const;
  int port() const;                        // 21 when none was set
  QString username() const;
  QString password() const;
  // Called while a file moves, with the bytes moved and the size (0 when
  // unknown); returning false aborts the transfer (net::Error, code 42).
  void setProgress(std::function<bool(qint64 done, qint64 total)> fn);

  void connect();                          // logs in; the folder becomes "/"
  void disconnect();
  bool connected() const;

  // Absolute ("/a/b") or relative to the current folder; checked on the server.
  void changeDir(const QString& folder);
  QString currentDir() const;              // absolute, "/" at start

  // Names are relative to the current folder unless they start with "/".
  void put(const QString& localFile, const QString& remoteName);  // replaces a file of that name
  void get(const QString& remoteName, const QString& localFile);  // written whole or not at all
  // Resumable download: the bytes go to PartialName(localFile), which a later call
  // continues from where it stopped; renamed to localFile once whole. A failure
  // keeps the partial file (so nothing half-written ever has the final name).
  void getResumed(const QString& remoteName, const QString& localFile);
  static QString PartialName(const QString& localFile);  // localFile + ".part"
  // getResumed of a file that may be missing: false (nothing left behind) when the
  // server has no such file or it is empty. Cheaper than size() then getResumed():
  // one command less before the transfer.
  bool getResumedIfThere(const QString& remoteName, const QString& localFile);
  void noop();                             // keeps the control connection alive
  // Makes every missing folder of an absolute or relative path ("a/b/c").
  void makeDirs(const QString& folder);
  // Makes one folder (its parent must exist); throws when the server refuses.
  void makeDir(const QString& folder);
  void remove(const QString& remoteName);
  qint64 size(const QString& remoteName);  // throws when the file is not there
  QStringList list(const QString& folder = QString());  // names in the folder
  void removeDir(const QString& folder);   // an empty folder

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace net
