#pragma once
// The document information of a PDF (title, author, subject ...) set by an
// incremental update appended to the file: a new information dictionary, a
// cross-reference section for it and a trailer pointing back at the old one.
// Readers take the last trailer; nothing written before is touched.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace rpt {

// Entries with an empty value are left out. Returns the PDF unchanged when
// its trailer cannot be found (not a PDF this layer wrote).
QByteArray AddPdfInfo(const QByteArray& pdf, const QList<QPair<QByteArray, QString>>& info);

}  // namespace rpt
