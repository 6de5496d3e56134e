/*
 * Decides whether a stored value is RTF or plain text, and reads it into a document or a string.
 * ReadRtf and RtfToPlainText both ask IsRtf, then either run detail::Reader or strip control
 * characters from the plain text. ReadRtf works inside readInto, which looks after the document's
 * state; RtfToPlainText gives the reader no document and takes the text from the reader itself.
 */
#include "RichText.h"

#include <QTextDocument>

#include "Cp1252.h"
#include "RtfReader.h"

namespace richtext {

QString dropKindName(DropKind kind) {
  switch (kind) {
    case DropKind::PageSetup: return QStringLiteral("page setup");
    case DropKind::Section: return QStringLiteral("section breaks");
    case DropKind::StyleSheet: return QStringLiteral("style sheet");
    case DropKind::DocumentInfo: return QStringLiteral("document information");
    case DropKind::Bookmark: return QStringLiteral("bookmarks");
    case DropKind::Revision: return QStringLiteral("revision marks");
    case DropKind::Shape: return QStringLiteral("drawing shapes");
    case DropKind::MetafilePicture: return QStringLiteral("metafile pictures");
    case DropKind::OleData: return QStringLiteral("OLE object data");
    case DropKind::BadPicture: return QStringLiteral("pictures that do not decode");
    case DropKind::DeepNesting: return QStringLiteral("formatting nested too deep");
  }
  return {};
}

int ReadResult::count(DropKind kind) const {
  for (const DroppedFeature& d : dropped)
    if (d.kind == kind) return d.count;
  return 0;
}

namespace {

template <typename Text>
qsizetype rtfStart(const Text& data) {
  // For blank or empty input the result equals data.size(), which is still a valid position to
  // slice at.
  qsizetype i = 0;
  while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
  return i;
}

// Reads with the document's undo history off; whatever happens, the text
// read so far stays in the document.
template <typename Fill>
ReadResult readInto(QTextDocument* doc, Fill fill) {
  ReadResult r;
  if (!doc) return r;
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  // Cleared before fill runs, since fill does nothing for an empty value and the previous text
  // would stay.
  doc->clear();
  try {
    // r is assigned only when fill returns; after an exception the caller gets the default result
    // along with the partly filled document.
    r = fill();
  } catch (...) {
  }
  doc->setUndoRedoEnabled(undo);
  // Filling the document marks it modified, which would look like a user's edit.
  doc->setModified(false);
  return r;
}

// Plain text as the document holds it: control characters other than tabs
// and line ends are no text (and RTF has no way to write them).
QString plainValue(QString s) {
  s.removeIf([](QChar c) { return c.unicode() < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
  return s;
}

}  // namespace

bool IsRtf(const QByteArray& data) {
  QByteArrayView v(data);
  // The byte order mark has to go first, as rtfStart skips only blanks.
  if (v.startsWith("\xEF\xBB\xBF")) v = v.sliced(3);
  return v.sliced(rtfStart(v)).startsWith("{\\rtf");
}

bool IsRtf(const QString& data) {
  QStringView v(data);
  if (v.startsWith(QChar(0xFEFF))) v = v.mid(1);
  return v.mid(rtfStart(v)).startsWith(QLatin1String("{\\rtf"));
}

ReadResult ReadRtf(const QByteArray& data, QTextDocument* doc) {
  return readInto(doc, [&] {
    if (!IsRtf(data)) {
      if (!data.isEmpty()) doc->setPlainText(plainValue(settings::decodeText(data)));
      return ReadResult();
    }
    detail::Reader reader(doc);
    reader.read(data, false);
    return reader.result();
  });
}

ReadResult ReadRtf(const QString& data, QTextDocument* doc) {
  return readInto(doc, [&] {
    if (!IsRtf(data)) {
      if (!data.isEmpty()) doc->setPlainText(plainValue(data));
      return ReadResult();
    }
    detail::Reader reader(doc);
    // The reader takes bytes, and UTF-8 carries every character of the string; the true argument
    // sets this input apart from stored bytes.
    reader.read(data.toUtf8(), true);
    return reader.result();
  });
}

QString RtfToPlainText(const QByteArray& data) {
  if (!IsRtf(data)) return plainValue(settings::decodeText(data));
  // Declared outside the try, so that the text gathered before an exception can still be returned.
  detail::Reader reader(nullptr);
  try {
    reader.read(data, false);
  } catch (...) {
  }
  // A line break within a paragraph (U+2028) becomes '\n', like the end of a paragraph.
  return reader.plainText().replace(QChar::LineSeparator, '\n');
}

QString RtfToPlainText(const QString& data) {
  if (!IsRtf(data)) return plainValue(data);
  detail::Reader reader(nullptr);
  try {
    reader.read(data.toUtf8(), true);
  } catch (...) {
  }
  return reader.plainText().replace(QChar::LineSeparator, '\n');
}

}  // namespace richtext
