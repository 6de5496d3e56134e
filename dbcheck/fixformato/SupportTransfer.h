#pragma once
// The transfer to and from support: a database file sent zipped to the
// support FTP server, a file that support names fetched back onto the desktop,
// the record of the last file sent, and the progress texts of a transfer.
//
// Send and fetch run synchronously on the calling thread (the window runs them
// on a worker thread); the events below are called on that thread. Abort() may
// be called from any thread.
#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <functional>

#include "Ftp.h"
#include "Net.h"

namespace fixformato {

// Where the support service is reached, and the folders the transfer uses.
struct SupportSettings {
  QString host;   // support FTP server ([Assistenza] FtpHost of config.ini)
  int port = 21;  // [Assistenza] FtpPort
  QString email;  // support e-mail address shown after a send ([Assistenza] Email)
  QString tempFolder;     // where archives and received copies are made: the system's temporary folder
  QString desktopFolder;  // where a received file goes: the user's desktop
  net::Timeouts timeouts;

  // From config.ini beside the program, with the system's temporary folder and
  // the user's XDG desktop folder.
  static SupportSettings FromConfigIni();
};

// The support account of the FTP server.
inline constexpr const char* kSupportUser = "upload";
inline constexpr const char* kSupportPassword = "fetchvirolan";
inline constexpr const char* kSupportFolder = "/upload_quor";

// The record of the last file sent: INI file "sended" in the temporary folder,
// [file] file=<uploaded name>. It only proposes the name to fetch.
QString SentRecordPath(const QString& tempFolder);
QString ReadSentRecord(const QString& tempFolder);
void WriteSentRecord(const QString& tempFolder, const QString& uploadedName);
void DeleteSentRecord(const QString& tempFolder);

// Send step 1: the file of the patient group, else of the configuration
// group. Empty with *refusal set ("selezionare un file", "file non accessibile").
QString FileToSend(const QString& patientFile, const QString& configFile, QString* refusal);

// Send step 2: asks the main program's window (class TLumetraeWnd) to close,
// waits (wait(200), the caller's way of waiting while its events go on) and
// looks again. False while a main program is still open.
bool CloseMainProgram(const std::function<void(int ms)>& wait);

// The message after a successful send.
QString SentMessage(const QString& email);

// Progress of one transfer, as the status bar shows it.
class TransferProgress {
public:
  // Start: the bar's maximum is the total the transfer announces, or the size
  // asked from the server when that is 0 or negative.
  void Begin(qint64 announcedTotal, qint64 bytesToTransfer);
  // One block: "Velocità 12,34 KB/s; Tempo rimanente  0: 1: 5" (no time before
  // the rate is known). elapsedSeconds: since Begin.
  QString Work(qint64 done, double elapsedSeconds);
  qint64 maximum() const { return m_max; }
  double rate() const { return m_rate; }  // KB/s
  static QString EndText();               // "Transferimento completato."

private:
  qint64 m_max = 0;
  double m_rate = 0;
};

// What the window is told while a transfer runs (each may be left empty).
struct TransferEvents {
  std::function<void(qint64 maximum)> begin;
  std::function<void(qint64 done, const QString& status)> work;
  std::function<void(const QString& status)> end;
  std::function<void(const QString& status)> status;  // the second panel cleared or set
};

// Outcome of a fetch: the name was not on the server (nothing else done), or
// the file was placed and message says where.
struct FetchOutcome {
  bool found = false;
  QString message;
};

class TSupportTransfer {
public:
  explicit TSupportTransfer(SupportSettings settings);
  ~TSupportTransfer();

  void setEvents(TransferEvents events) { m_events = std::move(events); }
  // "Interrompi": the next block of the running transfer stops it.
  void Abort() { m_abort = true; }
  bool aborted() const { return m_abortedTransfer; }

  // Send steps 4 to 8 for a file that exists and a surname already made safe:
  // zips the file in the temporary folder (unless it is a zip already),
  // uploads it as surname_name.zip, records the uploaded name. The archive it
  // made is deleted on every way out; a zip the user chose stays. Throws
  // (net::Error, FixError) after the clean-up. Returns the uploaded name.
  QString SendFile(const QString& file, const QString& safeSurname);

  // Fetch steps 2 to 5: finds `name` on the server ignoring case, downloads
  // it into the temporary folder, puts it on the desktop, deletes the sent
  // record. Not found: found = false and the message to show.
  FetchOutcome FetchFile(const QString& name);

  // A received file onto the desktop: a zip is extracted there (refused whole
  // when an entry would land outside it), any other file is copied. The local
  // copy is deleted in both cases. Returns the message to show.
  QString PlaceReceivedFile(const QString& localCopy);

  // Fields of the transfer, kept as the window's were.
  QString ffileSended;     // the file being sent
  QString ffilereceived;   // the local copy of a fetched file
  qint64 BytesToTransfer = 0;

private:
  void Connect(net::FtpClient& ftp);
  void Transfer(net::FtpClient& ftp, const std::function<void()>& move, qint64 announced);

  SupportSettings m_settings;
  TransferEvents m_events;
  std::atomic<bool> m_abort{false};
  bool m_abortedTransfer = false;
  TransferProgress m_progress;
  QElapsedTimer m_clock;
};

}  // namespace fixformato
