/*
 * Builds a MIME message in memory and hands it to libcurl for delivery. sendSmtp checks the
 * addresses and the server name, has buildMimeMessage lay out headers and parts, and only then
 * opens a libcurl handle, which pulls the bytes through a read callback. Header texts are
 * flattened to one line and encoded when not plain ASCII; text parts and attachments go out as
 * Base64. Bcc addresses enter the envelope list but are not written into the message.
 */
#include "Smtp.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include "NetInternal.h"

namespace net {

namespace {

// A header value on one line: line breaks and other control characters become blanks.
QString oneLine(const QString& s) {
  // Each control character is replaced by one blank, so "a\r\nb" becomes "a", two blanks, "b".
  // Left in, the line break would end the header and start another one.
  QString r = s;
  for (QChar& c : r)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QLatin1Char(' ');
  return r;
}

bool isLatin1(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 0xff) return false;
  return true;
}

// Control characters count as not ASCII here. An empty text gives true, so callers that need some
// text test for emptiness themselves.
bool isAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 0x7e || c.unicode() < 0x20) return false;
  return true;
}

// RFC 2047 encoded word when the text is not plain ASCII.
QByteArray encodedWord(const QString& raw) {
  // The narrowest charset that fits is taken: "Città" becomes =?iso-8859-1?B?Q2l0dOA=?=, while "€"
  // (U+20AC) is above 0xff and becomes =?utf-8?B?4oKs?=.
  const QString s = oneLine(raw);
  if (isAscii(s)) return s.toLatin1();
  if (isLatin1(s)) return "=?iso-8859-1?B?" + s.toLatin1().toBase64() + "?=";
  return "=?utf-8?B?" + s.toUtf8().toBase64() + "?=";
}

QByteArray mailbox(const QString& name, const QString& address) {
  const QString n = oneLine(name).trimmed();
  const QByteArray a = "<" + oneLine(address).trimmed().toLatin1() + ">";
  if (n.isEmpty()) return a;
  if (isAscii(n)) {
    QString q = n;
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too and the quote would end the name early.
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return "\"" + q.toLatin1() + "\" " + a;
  }
  // RFC 2047 does not allow an encoded word inside a quoted string, so this form of the name has
  // no quotes.
  return encodedWord(n) + " " + a;
}

void appendBase64(QByteArray& out, const QByteArray& data) {
  const QByteArray b = data.toBase64();
  // MIME limits Base64 lines to 76 characters. 57 bytes fill one line exactly; 58 bytes give 80
  // characters, a line of 76 and one of 4. Empty data adds nothing.
  for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
}

QByteArray contentTypeOf(const QString& file) {
  // Only the last extension counts, in any case: "Scan.PDF" is application/pdf, "a.tar.gz" is
  // looked up as "gz" and falls to the default. The content is not examined.
  const QString ext = QFileInfo(file).suffix().toLower();
  static const QHash<QString, QByteArray> types{
      {QStringLiteral("pdf"), "application/pdf"},   {QStringLiteral("jpg"), "image/jpeg"},
      {QStringLiteral("jpeg"), "image/jpeg"},       {QStringLiteral("png"), "image/png"},
      {QStringLiteral("gif"), "image/gif"},         {QStringLiteral("bmp"), "image/bmp"},
      {QStringLiteral("tif"), "image/tiff"},        {QStringLiteral("tiff"), "image/tiff"},
      {QStringLiteral("txt"), "text/plain"},        {QStringLiteral("rtf"), "application/rtf"},
      {QStringLiteral("ics"), "text/calendar"},     {QStringLiteral("xml"), "application/xml"},
      {QStringLiteral("zip"), "application/zip"},   {QStringLiteral("wav"), "audio/wav"}};
  return types.value(ext, "application/octet-stream");
}

QByteArray fileNameParam(const QString& name) {
  QString n = oneLine(name);
  // The value is put between quotes, so quotes and backslashes are dropped rather than escaped.
  n.remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
  return "\"" + encodedWord(n) + "\"";
}

// Read position in the message for readMessage. It does not own the bytes: they must stay alive
// and unchanged until the transfer ends.
struct Source {
  const QByteArray* data;
  qsizetype pos = 0;
};

// libcurl read callback: copies at most one buffer and moves on. With a 16384-byte buffer, 20000
// bytes go as 16384, then 3616; after that it returns 0, which libcurl takes as the end of the
// data.
size_t readMessage(char* buffer, size_t size, size_t n, void* user) {
  auto* s = static_cast<Source*>(user);
  const qsizetype left = s->data->size() - s->pos;
  const qsizetype chunk = qMin<qsizetype>(left, qsizetype(size * n));
  memcpy(buffer, s->data->constData() + s->pos, size_t(chunk));
  s->pos += chunk;
  return size_t(chunk);
}

}  // namespace

QByteArray toLatin1Html(const QString& html) {
  QByteArray out;
  out.reserve(html.size());
  for (qsizetype i = 0; i < html.size(); ++i) {
    const QChar c = html.at(i);
    // Markup passes through untouched: "<" and "&" are not escaped, because the input is already
    // HTML.
    if (c.unicode() <= 0xff) {
      out += char(c.unicode());
      continue;
    }
    char32_t code = c.unicode();
    // Characters beyond U+FFFF take two QChars and must give one reference: D83D DE00 becomes
    // "&#128512;". The extra step of i skips the second half.
    if (c.isHighSurrogate() && i + 1 < html.size() && html.at(i + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(c, html.at(i + 1));
      ++i;
    }
    out += "&#" + QByteArray::number(uint(code)) + ";";
  }
  return out;
}

bool isUsableAddress(const QString& address) {
  // The check ignores blanks around the address, so whoever uses an accepted address must trim it,
  // as sendSmtp does.
  const QString a = address.trimmed();
  if (a.isEmpty() || !isAscii(a)) return false;
  for (QChar c : a)
    if (c == QLatin1Char(' ') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char(',') ||
        c == QLatin1Char('"'))
      return false;
  const qsizetype at = a.indexOf(QLatin1Char('@'));
  return at > 0 && at < a.size() - 1 && a.indexOf(QLatin1Char('@'), at + 1) < 0;
}

QByteArray buildMimeMessage(const SmtpMessage& m, const QDateTime& date) {
  // Every part is Base64, whose alphabet has no "_", so no line of content can be mistaken for a
  // boundary line.
  const QByteArray boundary = "=_lm_" + QUuid::createUuid().toByteArray(QUuid::Id128);
  const QByteArray altBoundary = boundary + "_alt";
  QByteArray out;
  out += "From: " + mailbox(m.fromName, m.fromAddress) + "\r\n";
  // With bcc recipients only, the To header is left out altogether.
  if (!m.to.isEmpty()) {
    QByteArrayList to;
    for (const QString& t : m.to) to << mailbox(QString(), t);
    out += "To: " + to.join(", ") + "\r\n";
  }
  out += "Subject: " + encodedWord(m.subject) + "\r\n";
  {
    // RFC 5322 date with a numeric zone.
    const int offset = date.offsetFromUtc() / 60;
    // Sign and digits are made apart: -210 minutes gives "-", 210 / 60 = 3 and 210 % 60 = 30, so
    // "-0330". Without qAbs the minutes would bring a second minus sign.
    const QByteArray zone = QByteArray(offset < 0 ? "-" : "+") +
                            QByteArray::number(qAbs(offset) / 60).rightJustified(2, '0') +
                            QByteArray::number(qAbs(offset) % 60).rightJustified(2, '0');
    // The C locale keeps day and month names in English, as mail headers require, whatever the
    // program's language.
    out += "Date: " + QLocale::c().toString(date, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")).toLatin1() + zone +
           "\r\n";
  }
  const QString domain = m.fromAddress.section(QLatin1Char('@'), 1).trimmed();
  out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + "@" +
         (isAscii(domain) && !domain.isEmpty() ? oneLine(domain).remove(QLatin1Char(' ')).toLatin1()
                                               : QByteArray("localhost")) +
         ">\r\n";
  out += "MIME-Version: 1.0\r\n";

  QByteArray body;  // the alternative (or single) part, headers included
  // Each part starts with its own Content-Type, so the same bytes can follow either the message
  // headers or a boundary line.
  auto textPart = [](const QByteArray& type, const QByteArray& bytes) {
    QByteArray p = "Content-Type: " + type + "; charset=\"iso-8859-1\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    appendBase64(p, bytes);
    return p;
  };
  const QByteArray html = textPart("text/html", toLatin1Html(m.html));
  if (m.text.isEmpty()) {
    body = html;
  } else {
    const QString plain = m.text;
    body = "Content-Type: multipart/alternative; boundary=\"" + altBoundary + "\"\r\n\r\n";
    // Plain text comes before HTML: in multipart/alternative the last part a reader can show is
    // the preferred one.
    body += "--" + altBoundary + "\r\n" +
            textPart("text/plain", isLatin1(plain) ? plain.toLatin1() : toLatin1Html(plain)) + "\r\n";
    body += "--" + altBoundary + "\r\n" + html + "\r\n";
    body += "--" + altBoundary + "--\r\n";
  }
  // Without attachments there is no outer multipart: the headers of body simply continue those in
  // out.
  if (m.attachments.isEmpty()) return out + body;

  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "This is a multi-part message in MIME format.\r\n";
  out += "--" + boundary + "\r\n" + body + "\r\n";
  for (const QString& path : m.attachments) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
      throw Error(QStringLiteral("Impossibile leggere l'allegato %1 (%2)").arg(path, f.errorString()), CURLE_READ_ERROR);
    // Only the file name is sent, not the folder it was read from.
    const QByteArray name = fileNameParam(QFileInfo(path).fileName());
    out += "--" + boundary + "\r\n";
    out += "Content-Type: " + contentTypeOf(path) + "; name=" + name + "\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=" + name + "\r\n\r\n";
    appendBase64(out, f.readAll());
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

void sendSmtp(const SmtpServer& server, const SmtpMessage& message) {
  const auto badAddress = [](const QString& a) {
    return Error(QStringLiteral("Indirizzo email non valido: %1").arg(oneLine(a)), CURLE_BAD_FUNCTION_ARGUMENT);
  };
  if (!isUsableAddress(message.fromAddress)) throw badAddress(message.fromAddress);
  QStringList recipients;
  // Visible and hidden recipients share one envelope list. An address found in both is listed
  // twice.
  for (const QStringList* list : {&message.to, &message.bcc})
    for (const QString& a : *list) {
      if (!isUsableAddress(a)) throw badAddress(a);
      recipients << a.trimmed();
    }
  if (recipients.isEmpty()) throw Error(QStringLiteral("Nessun destinatario"), CURLE_BAD_FUNCTION_ARGUMENT);
  const QString host = server.host.trimmed();
  // The host is pasted into the URL below, where a slash or a blank would change its meaning.
  if (host.isEmpty() || !isAscii(host) || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char(' ')))
    throw Error(errorText(CURLE_URL_MALFORMAT, host), CURLE_URL_MALFORMAT);
  // Done before the handle exists, so an unreadable attachment throws with nothing to free.
  const QByteArray data = buildMimeMessage(message);

  const detail::CurlApi& api = detail::curl();
  CURL* h = api.easy_init();
  if (!h) throw Error(errorText(CURLE_FAILED_INIT, QString()), CURLE_FAILED_INIT);
  const bool implicitTls = server.tls && server.port == 465;
  const QByteArray url = (implicitTls ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
                         host.toLatin1() + ":" + QByteArray::number(server.port);
  curl_slist* rcpt = nullptr;
  for (const QString& r : recipients) rcpt = api.slist_append(rcpt, ("<" + r.toLatin1() + ">").constData());
  curl_slist* connectTo = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  Source source{&data};
  const QByteArray from = "<" + message.fromAddress.trimmed().toLatin1() + ">";
  const QByteArray user = server.username.toUtf8();
  const QByteArray password = server.password.toUtf8();
  api.easy_setopt(h, CURLOPT_URL, url.constData());
  api.easy_setopt(h, CURLOPT_PROTOCOLS_STR, implicitTls ? "smtps" : "smtp");
  api.easy_setopt(h, CURLOPT_USE_SSL, long(server.tls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
  api.easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
  // libcurl keeps this pointer and does not copy the list, so it is freed only after the handle.
  api.easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
  api.easy_setopt(h, CURLOPT_UPLOAD, 1L);
  api.easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
  api.easy_setopt(h, CURLOPT_READDATA, &source);
  api.easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
  // A stored user name and password are not given to libcurl unless authentication is on.
  if (server.authenticate) {
    api.easy_setopt(h, CURLOPT_USERNAME, user.constData());
    api.easy_setopt(h, CURLOPT_PASSWORD, password.constData());
  }
  api.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // With false the time-outs of a command apply: by default login and upload together have 40
  // seconds.
  detail::applyCommon(h, server.timeouts, false, host, &connectTo);
  const CURLcode rc = api.easy_perform(h);
  api.easy_cleanup(h);
  api.slist_free_all(rcpt);
  api.slist_free_all(connectTo);
  if (rc == CURLE_OK) return;
  const QString detail = QString::fromUtf8(errbuf);
  // A refusal: the server answered, with a code libcurl puts in its detail.
  if ((rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_WEIRD_SERVER_REPLY) &&
      (detail.contains(QLatin1String("failed:")) || detail.contains(QLatin1String("response:"))))
    throw Error(QStringLiteral("Il server di posta ha rifiutato il messaggio (%1)").arg(detail), int(rc));
  throw Error(errorText(rc, detail), int(rc));
}

}  // namespace net
