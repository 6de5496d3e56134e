#pragma once
// Sending one e-mail through an SMTP server (libcurl). We build the MIME message
// ourselves (buildMimeMessage): an HTML part, an optional plain-text part and
// Base64 attachments, declared "iso-8859-1"; characters outside that set reach
// the HTML as character references. Header values never carry line breaks.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "Net.h"

namespace net {

struct SmtpServer {
  QString host;
  int port = 25;
  bool authenticate = false;  // user and password
  QString username;
  QString password;
  // TLS: on port 465 the connection is TLS from the start (implicit TLS);
  // on any other port STARTTLS is required (no clear-text fallback).
  bool tls = false;
  Timeouts timeouts{10000, 40000};
};

struct SmtpMessage {
  QString fromAddress;
  QString fromName;
  QStringList to;        // visible recipients
  QStringList bcc;       // envelope only
  QString subject;
  QString html;          // the HTML part (may be empty)
  QString text;          // the plain-text part (omitted when empty)
  QStringList attachments;  // files, sent as Base64 parts
};

// The whole message (headers and body, CR LF line ends). Throws net::Error
// (CURLE_READ_ERROR) when an attachment cannot be read.
QByteArray buildMimeMessage(const SmtpMessage& m, const QDateTime& date = QDateTime::currentDateTime());

// "iso-8859-1" bytes of a text for an HTML part: characters outside the set as
// "&#N;" references.
QByteArray toLatin1Html(const QString& html);

// True when an address can be put in the envelope: no blanks, line breaks,
// control characters or angle brackets, one "@" that is not at either end.
bool isUsableAddress(const QString& address);

// Sends the message. Throws net::Error with an Italian text: an address that
// cannot be used, a refusal of the server (its own answer in brackets), no
// connection, a time-out.
void sendSmtp(const SmtpServer& server, const SmtpMessage& message);

}  // namespace net
