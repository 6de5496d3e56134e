/*
 * Sends single HTTP and HTTPS requests through libcurl, each on a handle of its own, so no
 * connection or cookie passes from one call to the next. The public functions check the address
 * and headers first, then take a handle from openHandle(), set the options of their method and
 * leave the rest to perform(). That function sends the request, fills the reply and frees the
 * handle and the lists, which is why the early returns all come before a handle exists. Failures
 * are returned in the reply's error and curlCode instead of being thrown.
 */
#include "Http.h"

#include <QUrl>

#include "NetInternal.h"

namespace net {

namespace {


// Target of collectCapped(). The flag is needed because libcurl reports a stop at the limit with
// the same code as other write errors.
struct Capped {
  QByteArray* body;
  qint64 max;
  bool over = false;
};

size_t collectCapped(char* data, size_t size, size_t n, void* user) {
  auto* c = static_cast<Capped*>(user);
  // Tested before appending, so the body never grows past max: with max 10 and 8 bytes held, a
  // piece of 2 is taken and a piece of 3 stops the transfer.
  if (c->body->size() + qint64(size * n) > c->max) {
    c->over = true;
    return 0;  // stops the transfer
  }
  c->body->append(data, qsizetype(size * n));
  return size * n;
}

// The library and a fresh handle; nullptr with the reply's error set when either fails.
CURL* openHandle(HttpReply& reply, const detail::CurlApi*& api) {
  // detail::curl() throws when the library cannot be loaded; it is caught here because the callers
  // report failures only through the reply.
  try {
    api = &detail::curl();
  } catch (const Error& e) {
    reply.error = e.message();
    reply.curlCode = e.code();
    return nullptr;
  }
  CURL* h = api->easy_init();
  if (!h) {
    reply.error = errorText(CURLE_FAILED_INIT, QString());
    reply.curlCode = CURLE_FAILED_INIT;
  }
  return h;
}


// Sends the prepared request with `headers`, writing the answer through `write` into `sink`, then frees
// the handle and the lists. The reply gets the status and the library's code; on a failure its body is
// cleared (a cut answer is no answer) and its error is `overText` when `*over` is set, else the library's.
void perform(const detail::CurlApi* api, CURL* h, curl_slist* headers, curl_write_callback write, void* sink,
             const QString& host, const Timeouts& timeouts, HttpReply& reply, const bool* over = nullptr,
             const QString& overText = QString()) {
  // The handle keeps a pointer to this buffer, which is sound because the handle is freed before
  // the function returns.
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* connectTo = nullptr;
  api->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
  api->easy_setopt(h, CURLOPT_WRITEDATA, sink);
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Not a transfer in the sense of Timeouts, so totalMs limits the whole exchange, body included.
  detail::applyCommon(h, timeouts, false, host, &connectTo);

  const CURLcode rc = api->easy_perform(h);
  // libcurl writes a long here, so an int would not do. It stays 0 when no response line came.
  long status = 0;
  api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  reply.status = int(status);
  reply.curlCode = int(rc);
  // Only the exchange itself is judged: a complete 404 answer is ok, with status 404. A cut one
  // may have a status and still not be ok.
  reply.ok = rc == CURLE_OK;
  if (!reply.ok) {
    reply.error = over && *over ? overText : errorText(rc, QString::fromUtf8(errbuf));
    reply.body.clear();
  }
  // The handle goes first, since it refers to both lists until then. Freeing a null list does
  // nothing.
  api->easy_cleanup(h);
  api->slist_free_all(headers);
  api->slist_free_all(connectTo);
}
// A header value with a line break would end the headers early: refused.
bool headersValid(const Headers& headers, HttpReply& reply) {
  for (const auto& h : headers) {
    if (h.first.contains('\r') || h.first.contains('\n') || h.second.contains('\r') || h.second.contains('\n')) {
      reply.curlCode = CURLE_BAD_FUNCTION_ARGUMENT;
      reply.error = QStringLiteral("Intestazione HTTP non valida: %1").arg(QString::fromLatin1(h.first));
      return false;
    }
  }
  return true;
}
}  // namespace

HttpReply httpGet(const QString& url, qint64 maxBytes, const Timeouts& timeouts) {
  HttpReply reply;
  // Strict mode makes an address with illegal characters invalid instead of repairing it.
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    reply.curlCode = CURLE_URL_MALFORMAT;
    // The address is passed as the detail, so the message shows in brackets what was refused.
    reply.error = errorText(reply.curlCode, url);
    return reply;
  }
  const detail::CurlApi* api = nullptr;
  CURL* h = openHandle(reply, api);
  if (!h) return reply;
  curl_slist* list = api->slist_append(nullptr, "Accept: text/html, */*");
  Capped sink{&reply.body, maxBytes};
  const QByteArray address = u.toEncoded();
  api->easy_setopt(h, CURLOPT_URL, address.constData());
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  api->easy_setopt(h, CURLOPT_USERAGENT, "LumetraZirc");
  // sink.over is passed by address because it is set only during the transfer. In the text the url
  // is filled in last, so a "%1" inside it is not taken for a placeholder.
  perform(api, h, list, collectCapped, &sink, u.host(), timeouts, reply, &sink.over,
          QStringLiteral("Risposta troppo grande (oltre %1 byte) da %2").arg(maxBytes).arg(url));
  return reply;
}

namespace {
HttpReply request(const QByteArray& method, const QString& url, const Headers& headers, const QByteArray& body,
                  const Timeouts& timeouts, qint64 maxBytes, bool follow) {
  HttpReply reply;
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  const QString scheme = u.scheme().toLower();
  // " patch " becomes "PATCH". A blank inside the word is refused below, as it would split the
  // request line.
  const QByteArray verb = method.trimmed().toUpper();
  if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      verb.isEmpty() || verb.contains(' ')) {
    reply.curlCode = CURLE_URL_MALFORMAT;
    reply.error = errorText(reply.curlCode, url);
    return reply;
  }
  if (!headersValid(headers, reply)) return reply;
  const detail::CurlApi* api = nullptr;
  CURL* h = openHandle(reply, api);
  if (!h) return reply;
  curl_slist* list = nullptr;
  // slist_append copies the text, so the joined temporary may go at once.
  for (const auto& hv : headers) list = api->slist_append(list, (hv.first + ": " + hv.second).constData());
  // A name without a value removes that header: libcurl then sends the body at once instead of
  // waiting for a "100 Continue".
  list = api->slist_append(list, "Expect:");
  Capped sink{&reply.body, maxBytes};
  const QByteArray address = u.toEncoded();
  api->easy_setopt(h, CURLOPT_URL, address.constData());
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_USERAGENT, "LumetraZirc");
  if (follow) {
    // A sixth redirect makes the request fail. POSTREDIR keeps the POST after 301, 302 and 303,
    // where libcurl would otherwise switch to GET.
    api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api->easy_setopt(h, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
  }
  // An empty POST, PATCH or PUT still goes the body way and so announces a length of 0. A GET or
  // DELETE does so only when there is something to send.
  const bool sendsBody = !body.isEmpty() || verb == "POST" || verb == "PATCH" || verb == "PUT";
  if (verb == "GET" && !sendsBody) {
    api->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (sendsBody) {
      api->easy_setopt(h, CURLOPT_POST, 1L);
      // libcurl does not copy this data; body has to stay alive until perform() returns, which the
      // caller's reference ensures.
      api->easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
      // The explicit size allows zero bytes in the body; without it the length would be taken up
      // to the first one.
      api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    // Replaces only the method word. A DELETE without a body otherwise runs like a GET, and a PUT
    // like a POST.
    if (verb != "POST") api->easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.constData());
  }
  perform(api, h, list, collectCapped, &sink, u.host(), timeouts, reply, &sink.over,
          QStringLiteral("Risposta troppo grande (oltre %1 byte) da %2").arg(maxBytes).arg(url));
  return reply;
}

}  // namespace

HttpReply httpRequest(const QByteArray& method, const QString& url, const Headers& headers, const QByteArray& body,
                      const Timeouts& timeouts, qint64 maxBytes) {
  return request(method, url, headers, body, timeouts, maxBytes, false);
}

HttpReply httpRequestFollow(const QByteArray& method, const QString& url, const Headers& headers,
                            const QByteArray& body, const Timeouts& timeouts, qint64 maxBytes) {
  return request(method, url, headers, body, timeouts, maxBytes, true);
}

HttpReply httpsPost(const QString& url, const QByteArray& body, const Headers& headers, const Timeouts& timeouts) {
  HttpReply reply;
  QUrl u(url, QUrl::StrictMode);
  // The scheme is not tested, since it is replaced below.
  if (!u.isValid() || u.host().isEmpty()) {
    reply.curlCode = CURLE_URL_MALFORMAT;
    reply.error = errorText(reply.curlCode, url);
    return reply;
  }
  // The service is reached over HTTPS on its standard port only, whatever the
  // address says.
  u.setScheme(QStringLiteral("https"));
  u.setPort(443);
  if (!headersValid(headers, reply)) return reply;

  const detail::CurlApi* api = nullptr;
  CURL* h = openHandle(reply, api);
  if (!h) return reply;
  curl_slist* list = nullptr;
  for (const auto& hv : headers) list = api->slist_append(list, (hv.first + ": " + hv.second).constData());
  list = api->slist_append(list, "Expect:");  // no 100-continue round trip
  const QByteArray address = u.toEncoded();
  api->easy_setopt(h, CURLOPT_URL, address.constData());
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  api->easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  api->easy_setopt(h, CURLOPT_POST, 1L);
  api->easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
  api->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  // No size limit applies here, and without an over flag each failure gets the library's text.
  perform(api, h, list, detail::collect, &reply.body, u.host(), timeouts, reply);
  return reply;
}

}  // namespace net
