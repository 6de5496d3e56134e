/*
 * Sends a file to the support FTP server and brings one back. SendFile zips when needed, connects,
 * uploads and records the uploaded name; FetchFile looks the name up in the server's list,
 * downloads it, hands it to PlaceReceivedFile and then deletes the record. Both directions pass
 * through Transfer, which links the FTP progress callback to the window's events and to the abort
 * flag. Work files live in a temporary folder owned by the running call, so they last until that
 * call lets go of it.
 */
#include "SupportTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include "FixPaths.h"
#include "IniFile.h"
#include "Ipc.h"
#include "ZipFiles.h"
#include "dbNameUtils.h"

namespace fixformato {

namespace {

const QString kSection = QStringLiteral("Assistenza");

// Archives and received copies go into a folder of this run's own inside the
// temporary folder: a file of the same name there (the user's, another
// program's, another user's link) is never overwritten or deleted.
std::unique_ptr<QTemporaryDir> workFolder(const QString& tempFolder) {
  // QTemporaryDir replaces the X's with random characters and deletes the folder when it is
  // destroyed, so the caller must hold the pointer for as long as it needs the files inside.
  auto dir = std::make_unique<QTemporaryDir>(QDir(tempFolder).filePath(QStringLiteral("LMFixFormato-XXXXXX")));
  if (!dir->isValid())
    throw FixError(QStringLiteral("Impossibile creare una cartella temporanea in %1: %2")
                       .arg(QDir::toNativeSeparators(tempFolder), dir->errorString()));
  return dir;
}

}  // namespace

SupportSettings SupportSettings::FromConfigIni() {
  SupportSettings s;
  const auto ini = OpenConfigIni();
  s.host = ini->ReadString(kSection, QStringLiteral("FtpHost")).trimmed();
  s.port = ini->ReadInteger(kSection, QStringLiteral("FtpPort"), 21);
  s.email = ini->ReadString(kSection, QStringLiteral("Email")).trimmed();
  s.tempFolder = QDir::tempPath();
  s.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  // A database of gigabytes over a slow line takes hours; a dead line is
  // still noticed by the stall time-out.
  s.timeouts.transferTotalMs = 12 * 3600 * 1000;
  return s;
}

QString SentRecordPath(const QString& tempFolder) { return QDir(tempFolder).filePath(QStringLiteral("sended")); }

QString ReadSentRecord(const QString& tempFolder) {
  return settings::IniFile(SentRecordPath(tempFolder)).ReadString(QStringLiteral("file"), QStringLiteral("file"));
}

void WriteSentRecord(const QString& tempFolder, const QString& uploadedName) {
  settings::IniFile(SentRecordPath(tempFolder)).WriteString(QStringLiteral("file"), QStringLiteral("file"), uploadedName);
}

void DeleteSentRecord(const QString& tempFolder) { QFile::remove(SentRecordPath(tempFolder)); }

QString FileToSend(const QString& patientFile, const QString& configFile, QString* refusal) {
  // The patient file wins when both are filled in; the configuration file is considered only when
  // the first is blank.
  const QString file = !patientFile.trimmed().isEmpty() ? patientFile.trimmed() : configFile.trimmed();
  if (file.isEmpty()) {
    *refusal = QStringLiteral("selezionare un file");
    return QString();
  }
  if (!QFileInfo(file).isFile()) {
    *refusal = QStringLiteral("file non accessibile");
    return QString();
  }
  refusal->clear();
  return file;
}

bool CloseMainProgram(const std::function<void(int)>& wait) {
  const QString cls = QStringLiteral("TLumetraeWnd");
  const ipc::HWND h = ipc::FindWindow(cls);
  if (!h) return true;
  ipc::SendMessage(h, ipc::WM_CLOSE);
  // There is one second look, after 200 ms: a program still busy closing at that moment counts as
  // open.
  wait(200);
  return ipc::FindWindow(cls) == 0;
}

QString SentMessage(const QString& email) {
  return QStringLiteral("il file è stato inviato correttamente.\n\nInviare un email a ") + email +
         QStringLiteral(" indicando i problemi riscontrati sul file\n"
                        "altrimenti il file non verrà analizzato e sarà cancellato alle ore 24.00 di oggi.");
}

// ---------------------------------------------------------------- progress

void TransferProgress::Begin(qint64 announcedTotal, qint64 bytesToTransfer) {
  // An upload announces its size, a download announces 0 and relies on the size asked from the
  // server.
  m_max = announcedTotal > 0 ? announcedTotal : bytesToTransfer;
  m_rate = 0;
}

QString TransferProgress::Work(qint64 done, double elapsedSeconds) {
  // With no time elapsed the previous rate stays, which also avoids a division by zero.
  if (elapsedSeconds > 0) m_rate = double(done) / 1024.0 / elapsedSeconds;
  QString remaining;
  if (m_rate > 0) {
    // Example: 10485760 bytes in total, 2097152 done after 4 s. The rate is 2048 KB / 4 = 512
    // KB/s, the rest is 8192 KB, so 16 s remain, shown as " 0: 0:16". The lower bound of 0 covers
    // a transfer that runs past the expected size.
    const qint64 secs = qMax<qint64>(0, qint64(double(m_max - done) / 1024.0 / m_rate));
    remaining = QStringLiteral("Tempo rimanente ") +
                QString::asprintf("%2d:%2d:%2d", int(secs / 3600), int(secs % 3600 / 60), int(secs % 60));
  }
  // "0.00" with the decimal comma of the Italian settings.
  const QString rate = QString::number(m_rate, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
  return QStringLiteral("Velocità ") + rate + QStringLiteral(" KB/s; ") + remaining;
}

QString TransferProgress::EndText() { return QStringLiteral("Transferimento completato."); }

// ---------------------------------------------------------------- transfers

TSupportTransfer::TSupportTransfer(SupportSettings settings) : m_settings(std::move(settings)) {}

TSupportTransfer::~TSupportTransfer() = default;

void TSupportTransfer::Connect(net::FtpClient& ftp) {
  if (m_settings.host.isEmpty())
    throw FixError(QStringLiteral("Server FTP dell'assistenza non impostato: indicarlo in config.ini, "
                                  "sezione [Assistenza], chiave FtpHost"));
  ftp.setHost(m_settings.host);
  ftp.setPort(m_settings.port);
  ftp.setUsername(QString::fromLatin1(kSupportUser));
  ftp.setPassword(QString::fromLatin1(kSupportPassword));
  ftp.setTimeouts(m_settings.timeouts);
  ftp.connect();
}

// Wraps one upload or download, given as `move`, between the begin and end events. A caller that
// passes 0 as `announced` must have set BytesToTransfer first, since it then supplies the maximum.
void TSupportTransfer::Transfer(net::FtpClient& ftp, const std::function<void()>& move, qint64 announced) {
  m_abort = false;
  m_abortedTransfer = false;
  m_progress.Begin(announced, BytesToTransfer);
  if (m_events.begin) m_events.begin(m_progress.maximum());
  m_clock.start();
  ftp.setProgress([this](qint64 done, qint64) {
    const QString status = m_progress.Work(done, double(m_clock.nsecsElapsed()) / 1e9);
    if (m_events.work) m_events.work(done, status);
    // exchange() consumes the request, so one Abort() stops one transfer. Returning false is what
    // tells the FTP client to stop; m_abortedTransfer keeps the reason for aborted().
    if (m_abort.exchange(false)) {
      m_abortedTransfer = true;
      return false;
    }
    return true;
  });
  // Runs after success and failure alike. It detaches the callback and zeroes the size, so the
  // next transfer does not inherit the maximum of this one.
  auto end = [&] {
    ftp.setProgress({});
    BytesToTransfer = 0;
    m_progress.Begin(0, 0);
    if (m_events.end) m_events.end(TransferProgress::EndText());
  };
  try {
    move();
  } catch (...) {
    end();
    throw;
  }
  end();
}

QString TSupportTransfer::SendFile(const QString& file, const QString& safeSurname) {
  m_abort = false;
  ffileSended = file;
  // Stays null when the user's file is already a zip; cleanUp then has no folder to delete and the
  // file is left alone.
  std::unique_ptr<QTemporaryDir> work;
  net::FtpClient ftp;
  // Whatever happens: the connection closed, the archive this run made gone
  // (its folder with it); the user's own file, zipped or not, stays.
  auto cleanUp = [&] {
    ftp.disconnect();
    work.reset();
    ffileSended.clear();
  };
  try {
    if (!IsZipFile(file)) {
      work = workFolder(m_settings.tempFolder);
      // Example: studio.fdb sent with surname Rossi becomes studio.zip, holding the entry
      // studio.fdb, and is uploaded as Rossi_studio.zip. For a.b.fdb just the last extension is
      // replaced, giving a.b.zip.
      const QString archive = work->filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".zip"));
      // The archive is built before connecting, so the server is not kept waiting during a long
      // compression. The callback lets Abort() stop this phase too.
      ZipSingleFile(file, archive, BareFileName(file), [this] { return m_abort.load(); });
      ffileSended = archive;
    }
    const QString uploaded = UploadedName(safeSurname, ffileSended);
    Connect(ftp);
    ftp.changeDir(QString::fromLatin1(kSupportFolder));
    Transfer(ftp, [&] { ftp.put(ffileSended, uploaded); }, QFileInfo(ffileSended).size());
    // Reached only after a complete upload; a failed or aborted one leaves the earlier record in
    // place.
    WriteSentRecord(m_settings.tempFolder, uploaded);
    cleanUp();
    return uploaded;
  } catch (...) {
    cleanUp();
    throw;
  }
}

FetchOutcome TSupportTransfer::FetchFile(const QString& name) {
  m_abort = false;
  net::FtpClient ftp;
  // Declared outside the try block because the downloaded copy must survive until
  // PlaceReceivedFile has finished with it.
  std::unique_ptr<QTemporaryDir> work;
  try {
    Connect(ftp);
    ftp.changeDir(QString::fromLatin1(kSupportFolder));
    const QStringList names = ftp.list();
    if (m_events.status) m_events.status(QString());
    // The name as listed; an exact match wins over one that differs in case.
    QString listed = names.contains(name) ? name : QString();
    // The server's own spelling is kept for the size and download requests: typing ROSSI_DATI.ZIP
    // finds Rossi_dati.zip. Among several names that differ only in case, the first listed is
    // taken.
    for (const QString& n : names)
      if (listed.isEmpty() && n.compare(name, Qt::CaseInsensitive) == 0) listed = n;
    // The listed name becomes part of a local path, so one holding a folder separator, such as
    // a/b.zip, is treated as not found.
    if (listed.isEmpty() || BareFileName(listed) != listed) {
      ftp.disconnect();
      return {false, QStringLiteral("il file non è presente sul server o è stato digitato male")};
    }
    BytesToTransfer = ftp.size(listed);
    work = workFolder(m_settings.tempFolder);
    ffilereceived = work->filePath(listed);
    Transfer(ftp, [&] { ftp.get(listed, ffilereceived); }, 0);
    ftp.disconnect();
  } catch (...) {
    ftp.disconnect();
    ffilereceived.clear();
    throw;
  }
  // The connection is already closed here. If placing the file throws, the sent record survives
  // and can propose the name again.
  const QString message = PlaceReceivedFile(ffilereceived);
  DeleteSentRecord(m_settings.tempFolder);
  return {true, message};
}

QString TSupportTransfer::PlaceReceivedFile(const QString& localCopy) {
  // The copy goes on every way out: a refused archive does not stay behind.
  struct Drop {
    TSupportTransfer* self;
    // A copy of the path, because FetchFile passes ffilereceived itself and the destructor clears
    // that field.
    QString file;
    ~Drop() {
      QFile::remove(file);
      self->ffilereceived.clear();
    }
  } drop{this, localCopy};
  const QString desktop = m_settings.desktopFolder;
  if (desktop.isEmpty() || !QDir().mkpath(desktop)) throw FixError(QStringLiteral("SHGetPathFromIDList failed : invalid pidl"));
  const QString name = QFileInfo(localCopy).fileName();
  if (!IsZipFile(name)) {
    CopyIntoFolder(localCopy, desktop, name);
    return QStringLiteral("Il file ") + name + QStringLiteral(" è stato copiato del desktop.");
  }
  ExtractArchive(localCopy, desktop);
  return QStringLiteral("Il file è stato copiato sul desktop.");
}

}  // namespace fixformato
