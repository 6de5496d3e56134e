#pragma once
// HTTP(S) requests.
#include "Net.h"

namespace net {

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct HttpReply {
  bool ok = false;      // a response arrived whole (any status)
  int status = 0;       // HTTP status, 0 without a response
  QByteArray body;      // empty when none arrived
  QString error;        // Italian text when !ok
  int curlCode = 0;
};

// One POST of body to url over HTTPS, HTTP/1.0, port 443, whatever scheme and
// port the address names (the cloud service is reached only this way). Header
// values must not contain line breaks: a value that does is refused, since it
// would end the headers early. Never throws: failures come back in the reply.
HttpReply httpsPost(const QString& url, const QByteArray& body, const Headers& headers,
                    const Timeouts& timeouts = Timeouts());

// One GET of an http or https address (certificates checked), as it stands:
// Accept "text/html, */*", no proxy, no authentication, no redirect followed.
// An answer larger than maxBytes is cut off and reported as an error. ok: a
// whole answer arrived (any status). Never throws.
HttpReply httpGet(const QString& url, qint64 maxBytes = 64 * 1024 * 1024, const Timeouts& timeouts = Timeouts());

// One request of any method ("GET", "POST", "PATCH", "DELETE" ...) to an http or
// https address as it stands (certificates checked, no proxy, no redirect
// followed), with headers and a body (sent when not empty, and always with POST,
// PATCH and PUT). ok: a whole answer arrived (any status); an answer larger than
// maxBytes is an error. Header values with line breaks are refused. Never throws.
HttpReply httpRequest(const QByteArray& method, const QString& url, const Headers& headers,
                      const QByteArray& body = QByteArray(), const Timeouts& timeouts = Timeouts(),
                      qint64 maxBytes = 64 * 1024 * 1024);

// As httpRequest, following redirects to http or https addresses (at most 5); a
// POST stays a POST with its body after every kind of redirect.
HttpReply httpRequestFollow(const QByteArray& method, const QString& url, const Headers& headers,
                            const QByteArray& body = QByteArray(), const Timeouts& timeouts = Timeouts(),
                            qint64 maxBytes = 64 * 1024 * 1024);

}  // namespace net
