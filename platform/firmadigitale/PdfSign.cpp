#include "PdfSign.h"

// Only the current interfaces of libqpdf (no PointerHolder transition).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>
#include <QFileInfo>
#include <set>

#include "CertStore.h"
#include "Cms.h"
#include "SignEArchivia.h"

namespace firmadigitale {

namespace {

// Fixed-width stand-ins patched after writing: the array is rewritten in place
// (padded with blanks), the zero string receives the signature.
constexpr const char* RangeMark = "9999999999";

// A field (or one of its kids) holding a signature value.
bool hasSignature(QPDFObjectHandle field, std::set<QPDFObjGen>& seen, int depth = 0) {
  if (!field.isDictionary() || depth > 32) return false;
  if (field.isIndirect() && !seen.insert(field.getObjGen()).second) return false;
  if (field.getKey("/FT").isNameAndEquals("/Sig") && field.getKey("/V").isDictionary()) return true;
  QPDFObjectHandle kids = field.getKey("/Kids");
  if (kids.isArray())
    for (int i = 0; i < kids.getArrayNItems(); ++i)
      if (hasSignature(kids.getArrayItem(i), seen, depth + 1)) return true;
  return false;
}

std::string pdfDate(const QDateTime& when) {
  return when.toUTC().toString(QStringLiteral("'D:'yyyyMMddHHmmss'+00''00'''")).toStdString();
}

// Writes the PDF with the new field and an empty signature; fills the offsets
// of the range array and of the hexadecimal string.
QByteArray prepare(const QByteArray& input, const PdfSignature& info, qsizetype& rangeAt, qsizetype& rangeLen,
                   qsizetype& hexAt, QString& error) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.setAttemptRecovery(false);
  pdf.processMemoryFile("documento.pdf", input.constData(), size_t(input.size()));
  if (pdf.isEncrypted()) {
    error = QStringLiteral("Il pdf è protetto: impossibile firmarlo");
    return {};
  }
  QPDFObjectHandle root = pdf.getRoot();
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  if (pages.empty()) {
    error = QStringLiteral("Il pdf non ha pagine");
    return {};
  }
  QPDFObjectHandle acro = root.getKey("/AcroForm");
  if (!acro.isDictionary()) {
    acro = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    root.replaceKey("/AcroForm", acro);
  }
  QPDFObjectHandle fields = acro.getKey("/Fields");
  if (!fields.isArray()) {
    fields = QPDFObjectHandle::newArray();
    acro.replaceKey("/Fields", fields);
  }
  std::set<QPDFObjGen> seen;
  std::set<std::string> names;
  for (int i = 0; i < fields.getArrayNItems(); ++i) {
    QPDFObjectHandle f = fields.getArrayItem(i);
    if (hasSignature(f, seen)) {
      error = QStringLiteral("Il pdf è già firmato");
      return {};
    }
    if (f.isDictionary() && f.getKey("/T").isString()) names.insert(f.getKey("/T").getUTF8Value());
  }
  std::string name = "Firma1";
  for (int n = 2; names.count(name); ++n) name = "Firma" + std::to_string(n);

  const std::string placeholder(size_t(PdfSignatureRoom), '\0');
  QPDFObjectHandle sig = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary({
      {"/Type", QPDFObjectHandle::newName("/Sig")},
      {"/Filter", QPDFObjectHandle::newName("/Adobe.PPKLite")},
      {"/SubFilter", QPDFObjectHandle::newName("/adbe.pkcs7.detached")},
      {"/ByteRange", QPDFObjectHandle::parse(std::string("[0 ") + RangeMark + " " + RangeMark + " " + RangeMark + "]")},
      {"/Contents", QPDFObjectHandle::newString(placeholder)},
      {"/M", QPDFObjectHandle::newString(pdfDate(info.quando))},
      {"/Reason", QPDFObjectHandle::newUnicodeString(info.motivo.toStdString())},
      {"/Name", QPDFObjectHandle::newUnicodeString(info.firmatario.toStdString())},
  }));
  QPDFObjectHandle page = pages.front();
  // Invisible widget (empty rectangle), printed and locked, merged with its field.
  QPDFObjectHandle widget = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary({
      {"/Type", QPDFObjectHandle::newName("/Annot")},
      {"/Subtype", QPDFObjectHandle::newName("/Widget")},
      {"/FT", QPDFObjectHandle::newName("/Sig")},
      {"/T", QPDFObjectHandle::newUnicodeString(name)},
      {"/Rect", QPDFObjectHandle::parse("[0 0 0 0]")},
      {"/F", QPDFObjectHandle::newInteger(132)},
      {"/P", page},
      {"/V", sig},
  }));
  fields.appendItem(widget);
  acro.replaceKey("/SigFlags", QPDFObjectHandle::newInteger(3));
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (annots.isArray()) {
    annots.appendItem(widget);
  } else {
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{widget}));
  }

  QPDFWriter w(pdf);
  w.setOutputMemory();
  // Plain objects: the signature dictionary must be found and patched as written.
  w.setObjectStreamMode(qpdf_o_disable);
  w.setPreserveEncryption(false);
  w.write();
  std::shared_ptr<Buffer> buf = w.getBufferSharedPointer();
  QByteArray out(reinterpret_cast<const char*>(buf->getBuffer()), qsizetype(buf->getSize()));

  const QByteArray marks = QByteArray(RangeMark) + ' ' + RangeMark + ' ' + RangeMark;
  const qsizetype mark = out.indexOf(marks);
  rangeAt = out.lastIndexOf('[', mark);
  const qsizetype rangeEnd = out.indexOf(']', mark);
  const QByteArray hole = '<' + QByteArray(2 * PdfSignatureRoom, '0') + '>';
  hexAt = out.indexOf(hole, rangeEnd);
  if (mark < 0 || rangeAt < 0 || rangeEnd < 0 || hexAt < 0 || out.indexOf(marks, mark + 1) >= 0) {
    error = QStringLiteral("Impossibile preparare la firma del pdf");
    return {};
  }
  rangeLen = rangeEnd + 1 - rangeAt;
  return out;
}

}  // namespace

QByteArray SignPdfBytes(const QByteArray& input, const PdfSignature& info, const Signer& signer, QString& error) {
  QByteArray out;
  qsizetype rangeAt = 0, rangeLen = 0, hexAt = 0;
  try {
    out = prepare(input, info, rangeAt, rangeLen, hexAt, error);
  } catch (const std::exception& e) {
    error = QStringLiteral("Il pdf è danneggiato: ") + QString::fromUtf8(e.what());
    return {};
  }
  if (out.isEmpty()) return {};
  const qsizetype hexEnd = hexAt + 2 + 2 * PdfSignatureRoom;
  QByteArray range = QStringLiteral("[0 %1 %2 %3")
                         .arg(hexAt)
                         .arg(hexEnd)
                         .arg(out.size() - hexEnd)
                         .toLatin1();
  range += QByteArray(rangeLen - 1 - range.size(), ' ') + ']';
  out.replace(rangeAt, rangeLen, range);
  const QByteArray sig = SignBytesDetached(out.left(hexAt) + out.mid(hexEnd), signer, error);
  if (sig.isEmpty()) return {};
  const QByteArray hex = sig.toHex().toUpper();
  if (hex.size() > 2 * PdfSignatureRoom) {
    error = QStringLiteral("Firma troppo grande per il pdf");
    return {};
  }
  out.replace(hexAt + 1, hex.size(), hex);
  return out;
}

bool TSignEArchivia::FirmaPdf(const QString& source, const QString& destination, const QString& motivo,
                              const QString& firmatario, const QByteArray& certificato, bool password,
                              const QString& idCert) {
  m_error.clear();
  std::unique_ptr<Signer> own;
  const Signer* signer = nullptr;
  if (!certificato.isEmpty()) {
    // The practice's certificate, not the signer named in the PDF: the prompt names none.
    own = OpenPkcs12(certificato, QString(), password, m_error);
    signer = own.get();
  } else if (!idCert.isEmpty()) {
    if (this->signer(idCert)) signer = m_signer.get();
  } else {
    m_error = QStringLiteral("Certificato per la firma dei pdf non impostato");
  }
  if (!signer) return false;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    m_error = QStringLiteral("File non trovato ") + source;
    return false;
  }
  const QByteArray signedPdf = SignPdfBytes(in.readAll(), PdfSignature{motivo, firmatario}, *signer, m_error);
  in.close();
  // Written through a temporary file: a failure leaves the destination (and a
  // source signed over itself) as it was.
  return !signedPdf.isEmpty() && WriteFileAtomic(destination, signedPdf, m_error);
}

}  // namespace firmadigitale
