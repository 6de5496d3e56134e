// Document files: the cloud hands out an FTP account per section, the file
// goes there with the data module's FTP client. Pictures are made smaller.
#include <QFile>
#include <QFileInfo>

#include "DMWebClient.h"
#include "RecordStudio.h"
#include "WebClientModule.h"
#include "ResizeForUpload.h"
#include "WebClientRest.h"
#include "WebClientSpedisci.h"

namespace {

// A refusal decided before get_upload is called: it has a response_message but no codice.
json::Object refusal(const QString& text) {
  json::Object r = json::Object::New();
  r.set(QStringLiteral("response_message"), text);
  return r;
}

void ftpFailed(json::Object& reply, const QString& text, const QString& host) {
  reply.set(QStringLiteral("codice"), kCodiceFtp);
  reply.set(QStringLiteral("response_message"), text + QStringLiteral("host:") + host);
}

// ResizeForUpload returns the source path itself for a small file, so the comparison keeps the
// user's own file from being deleted.
void dropCopy(const QString& sent, const QString& source) {
  if (sent != source) QFile::remove(sent);
}

}  // namespace

// Uploads localFile when add is true, otherwise deletes remoteName. Local checks come first, then
// the FTP account is requested and the transfer runs. dim_rim, the storage left, changes only
// after the server has done its part. An early return for a missing file or suffix leaves result
// empty.
void TDMWClient::FileSalvaFtp(const QString& localFile, QString remoteName, json::Object& result,
                              const QString& idWebPaz, bool add, const QString& idWeb, const QString& section) {
  TRecordStudio& s = RecordStudio();
  result = json::Object();
  if (s.dim_rim == 0) TSpedisci::DoControllaStudio();

  QString toSend;
  qint64 size = 0;
  if (add) {
    const QFileInfo info(localFile);
    if (localFile.isEmpty() || info.suffix().isEmpty()) return;
    // Foto.JPG becomes ;jpg, the form searched for in esten; lower case makes the check
    // independent of how the file is named.
    const QString ext = QLatin1Char(';') + info.suffix().toLower();
    if (!s.esten.contains(ext)) {
      result = refusal(QStringLiteral("Tipo File non consentito"));
      return;
    }
    if (!info.exists()) return;
    if (remoteName.isEmpty()) remoteName = info.fileName();
    size = info.size();
    // A pdf goes out unchanged, so its own size is checked. Other files pass through
    // ResizeForUpload first, and the limits are tested on what will really be sent.
    if (ext == QLatin1String(";pdf")) {
      toSend = localFile;
      if (size > s.dim_rim) {
        result = refusal(QStringLiteral("Spazio a disposizione esaurito"));
        return;
      }
      if (size > s.max_file) {
        result = refusal(QStringLiteral("Dimensione del file troppo grande"));
        return;
      }
    } else {
      try {
        toSend = ResizeForUpload(localFile);
        const QFileInfo sent(toSend);
        // Thrown to reach the catch below, so a missing file and a failed resize give the caller
        // the same kCodiceMeasure answer.
        if (!sent.exists()) throw std::runtime_error("missing");
        size = sent.size();
      } catch (const std::exception&) {
        result = json::Object::New();
        result.set(QStringLiteral("codice"), kCodiceMeasure);
        result.set(QStringLiteral("response_message"), QStringLiteral("Errore nel calcolare la dimensione del file"));
        return;
      }
      if (size > s.max_file) {
        dropCopy(toSend, localFile);
        result = refusal(QStringLiteral("Dimensione del file troppo grande"));
        return;
      }
      if (size > s.dim_rim) {
        dropCopy(toSend, localFile);
        result = refusal(QStringLiteral("Spazio a disposizione esaurito"));
        return;
      }
    }
  }

  json::Object body = StudioBody();
  body.set(QStringLiteral("id_web_paz"), idWebPaz);
  body.set(QStringLiteral("filesize"), size);  // a deletion knows no size yet: 0
  if (!idWeb.isEmpty()) body.set(QStringLiteral("id_web"), idWeb);
  result = PostJson(QLatin1Char('/') + section + QStringLiteral("/get_upload.json"), body);
  // With a codice of 11 or more the cloud's answer goes back to the caller as it is and no FTP
  // connection is opened; 10 still goes on.
  if (result.I(QStringLiteral("codice")) >= 11) return;

  const json::Object account = FirstDati(result);
  const QString host = account.S(QStringLiteral("FTP_URL"));
  try {
    IdFTP1.setHost(host);
    IdFTP1.setUsername(account.S(QStringLiteral("FTP_USR")));
    IdFTP1.setPassword(account.S(QStringLiteral("FTP_PWD")));
    IdFTP1.setPort(int(account.I(QStringLiteral("FTP_PORTA"))));
    IdFTP1.connect();
    IdFTP1.changeDir(QLatin1Char('/') + account.S(QStringLiteral("FTP_DIR")));
  } catch (const net::Error& e) {
    // changeDir may fail after connect has succeeded, so an open connection is closed before the
    // error is reported.
    if (IdFTP1.connected()) IdFTP1.disconnect();
    ftpFailed(result, e.message(), host);
    return;
  }
  if (!IdFTP1.connected()) {
    result.set(QStringLiteral("codice"), kCodiceFtp);
    result.set(QStringLiteral("response_message"), QStringLiteral("Impossibile connettere server ftp ") + host);
    return;
  }
  if (add) {
    try {
      IdFTP1.put(toSend, remoteName);
    } catch (const net::Error& e) {
      ftpFailed(result, e.message(), host);
      IdFTP1.disconnect();
      return;
    }
    s.dim_rim -= size;
    result.set(QStringLiteral("filesize"), size);
    dropCopy(toSend, localFile);
  } else {
    // The storage given back is the remote file's own size, asked before it goes.
    qint64 freed = 0;
    // An unknown size must not stop the deletion: freed stays 0 and remove is still tried. When
    // remove fails, freed goes back to 0, so dim_rim grows only by files really gone.
    try {
      freed = IdFTP1.size(remoteName);
    } catch (const net::Error&) {
    }
    try {
      IdFTP1.remove(remoteName);
    } catch (const net::Error&) {
      freed = 0;
    }
    result.set(QStringLiteral("filesize"), freed);
    s.dim_rim += freed;
  }
  IdFTP1.disconnect();
}

// Sends the file as it is, without checks on type or size and without touching dim_rim. result is
// assigned only when a step fails; after a successful upload it still holds what the caller passed
// in.
void TDMWClient::FileSalvaNoresizeFtp(const QString& localFile, QString remoteName, json::Object& result,
                                      const QString& idWeb, const QString& section) {
  // my scan.pdf is stored as my_scan.pdf.
  remoteName.replace(QLatin1Char(' '), QLatin1Char('_'));
  json::Object body = StudioBody();
  if (!idWeb.isEmpty()) body.set(QStringLiteral("id_web"), idWeb);
  json::Object reply = PostJson(QLatin1Char('/') + section + QStringLiteral("/get_upload.json"), body);
  if (reply.I(QStringLiteral("codice")) >= 11) {
    result = reply;
    return;
  }
  const json::Object account = FirstDati(reply);
  const QString host = account.S(QStringLiteral("FTP_URL"));
  try {
    IdFTP1.setHost(host);
    IdFTP1.setUsername(account.S(QStringLiteral("FTP_USR")));
    IdFTP1.setPassword(account.S(QStringLiteral("FTP_PWD")));
    IdFTP1.setPort(int(account.I(QStringLiteral("FTP_PORTA"))));
    IdFTP1.connect();
  } catch (const net::Error& e) {
    ftpFailed(reply, e.message(), host);
    result = reply;
    return;
  }
  if (!IdFTP1.connected()) {
    reply.set(QStringLiteral("codice"), kCodiceFtp);
    reply.set(QStringLiteral("response_message"), QStringLiteral("Impossibile connettere server ftp ") + host);
    result = reply;
    return;
  }
  try {
    IdFTP1.changeDir(QLatin1Char('/') + account.S(QStringLiteral("FTP_DIR")));
  } catch (...) {
    // Unlike a failed connect, this is not turned into a reply, so the connection must be closed
    // before rethrowing.
    IdFTP1.disconnect();
    throw;  // the folder's error reaches the caller
  }
  try {
    IdFTP1.put(localFile, remoteName);
  } catch (const net::Error& e) {
    ftpFailed(reply, e.message(), host);
    result = reply;
    IdFTP1.disconnect();
    return;
  }
  IdFTP1.disconnect();
}

// add is false, so the block for the local file is skipped and the empty path is not used; the
// patient identifier is sent empty.
void TDMWClient::FileDeleteFtp(const QString& remoteName, const QString& section, json::Object& result,
                               const QString& /*idWebPaz*/, const QString& idWeb) {
  FileSalvaFtp(QString(), remoteName, result, QString(), false, idWeb, section);
}
