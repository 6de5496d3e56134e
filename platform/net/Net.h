#pragma once
// Network calls of the suite over libcurl: HTTPS requests and an FTP client.
// Every call has a connect time-out and a total time-out; transfers also give
// up when no byte moves for a while. Certificates are always verified.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <stdexcept>

namespace net {

struct Timeouts {
  int connectMs = 10000;     // reaching the server (and the TLS handshake)
  int totalMs = 60000;       // a whole request or FTP command
  int stallSeconds = 30;     // transfers: give up when no byte moved for this long
  int transferTotalMs = 30 * 60 * 1000;  // a whole file transfer
};

// A failed network call, with an Italian message (the library's own detail in
// brackets) and libcurl's code.
class Error : public std::runtime_error {
public:
  Error(const QString& message, int code);
  QString message() const { return m_message; }
  int code() const { return m_code; }

private:
  QString m_message;
  int m_code;
};

// Italian text for a libcurl code, with libcurl's own detail appended.
QString errorText(int curlCode, const QString& detail);

// --- test seam (tests only; no setting of the programs reaches it)
// Requests for host (any port) are sent to 127.0.0.1:loopbackPort instead.
void setTestRoute(const QString& host, int loopbackPort);
// Certificates are checked against this CA (PEM file) instead of the system's.
void setTestCaFile(const QString& pemFile);
void clearTestSeams();

}  // namespace net
