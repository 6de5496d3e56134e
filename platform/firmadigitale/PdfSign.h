#pragma once
// Signing inside a PDF: the document is rewritten (libqpdf) with an invisible
// signature field on its first page whose value is a signature dictionary
// (adbe.pkcs7.detached); /ByteRange covers the whole file but the /Contents
// hole, which then receives the hexadecimal DER CMS signature (SHA-256) over
// those ranges.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace firmadigitale {

struct Signer;

struct PdfSignature {
  QString motivo;      // /Reason
  QString firmatario;  // /Name
  QDateTime quando = QDateTime::currentDateTimeUtc();  // /M
};

// Room kept for the DER signature (bytes; twice as many hexadecimal digits).
inline constexpr int PdfSignatureRoom = 16384;

// The signed PDF; empty with error set when the input is not a sound PDF, is
// protected, is signed already, or signing fails.
QByteArray SignPdfBytes(const QByteArray& pdf, const PdfSignature& info, const Signer& signer, QString& error);

}  // namespace firmadigitale
