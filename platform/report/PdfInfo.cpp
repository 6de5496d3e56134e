/*
 * Appends a new information dictionary to a finished PDF, with its own one-entry cross-reference
 * section and trailer. The values needed are read from the last trailer by pattern matching, and
 * the input comes back unchanged if the size, root or previous offset is missing.
 */
#include "PdfInfo.h"

#include <QDateTime>
#include <QRegularExpression>

namespace rpt {

namespace {

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal.
QByteArray pdfString(const QString& s) {
  QByteArray out("<FEFF");
  // Setting bit 16 forces five hex digits, and dropping the first leaves four: A is 0x41, then
  // 10041, then 0041.
  for (QChar c : s) out += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
  return out + '>';
}

}  // namespace

QByteArray AddPdfInfo(const QByteArray& pdf, const QList<QPair<QByteArray, QString>>& info) {
  const qsizetype sx = pdf.lastIndexOf("startxref");
  const qsizetype tr = pdf.lastIndexOf("trailer");
  if (sx < 0 || tr < 0 || tr > sx) return pdf;
  const QString trailer = QString::fromLatin1(pdf.mid(tr, sx - tr));
  const QString tail = QString::fromLatin1(pdf.mid(sx + 9, 32));
  const auto size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(trailer);
  const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(trailer);
  const auto id = QRegularExpression(QStringLiteral("/ID\\s*(\\[[^\\]]*\\])")).match(trailer);
  const auto prev = QRegularExpression(QStringLiteral("^\\s*(\\d+)")).match(tail);
  if (!size.hasMatch() || !root.hasMatch() || !prev.hasMatch()) return pdf;
  // /Size is one above the highest object number, so it is the next free one: with /Size 6 the
  // dictionary becomes object 6 and the new size is 7.
  const qint64 object = size.captured(1).toLongLong();

  QByteArray out = pdf;
  if (!out.endsWith('\n')) out += '\n';
  const qsizetype objectOffset = out.size();
  out += QByteArray::number(object) + " 0 obj\n<<";
  for (const auto& [key, value] : info)
    if (!value.isEmpty()) out += "\n/" + key + ' ' + pdfString(value);
  out += "\n/Producer " + pdfString(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
  out += "\n/CreationDate (D:" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
  out += "\n>>\nendobj\n";
  const qsizetype xref = out.size();
  out += "xref\n" + QByteArray::number(object) + " 1\n";
  // An entry must be exactly 20 bytes, hence the zero padding and the space before the line feed.
  out += QByteArray::number(objectOffset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(object + 1) + " /Root " + root.captured(1).toLatin1() + " /Info " +
         QByteArray::number(object) + " 0 R";
  if (id.hasMatch()) out += " /ID " + id.captured(1).toLatin1();
  out += " /Prev " + prev.captured(1).toLatin1() + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace rpt
