#pragma once
// RTF, the format of the practice's notes, diaries, reports and letter
// templates, read into a QTextDocument for the editors and written back as
// RTF that word processors and the report engine open.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace richtext {

// Format properties for what QTextDocument has no property of its own.
enum Property {
  // bool on QTextCharFormat: text marked \protect; the letter editor refuses edits there.
  ProtectedText = QTextFormat::UserProperty + 0x5200,
  // QByteArray on QTextImageFormat: the picture's bytes as they were stored,
  // so that writing it again does not re-encode it.
  PictureBytes,
  // int (PictureKind) on QTextImageFormat: what PictureBytes holds.
  PictureData,
};

enum class PictureKind { None = 0, Png, Jpeg, Dib };

// What the reader left out of a document. Text is never among it.
enum class DropKind {
  PageSetup,        // paper size, margins, orientation, section layout
  Section,          // section breaks (the text continues as paragraphs)
  StyleSheet,       // named styles (the direct properties of the text stay)
  DocumentInfo,     // title, author, dates
  Bookmark,
  Revision,         // revision marks and the revision table
  Shape,            // drawing shapes (the text of text boxes stays)
  MetafilePicture,  // \wmetafile, \emfblip and other pictures Qt cannot draw
  OleData,          // embedded object data (the result picture stays when given)
  BadPicture,       // a picture whose data do not decode
  DeepNesting,      // formatting of groups nested past the reader's bound
};
QString dropKindName(DropKind kind);

struct DroppedFeature {
  DropKind kind;
  int count = 0;
};

struct ReadResult {
  bool rtf = false;                // false: the value was read as plain text
  QList<DroppedFeature> dropped;   // kinds with a count above zero, in DropKind order
  int count(DropKind kind) const;
};

// A stored value is RTF when it starts with "{\rtf" (after blanks).
bool IsRtf(const QByteArray& data);
bool IsRtf(const QString& data);

// Replaces doc's content with the RTF (or, for a value that is not RTF, the
// plain text) in data. Never throws; damaged input keeps every text read.
// The QString form is for text columns: characters above ASCII are taken as
// they stand.
ReadResult ReadRtf(const QByteArray& data, QTextDocument* doc);
ReadResult ReadRtf(const QString& data, QTextDocument* doc);

// The document as RTF: \ansicpg1252, font and colour tables, paragraphs,
// \pn lists, tables, PNG and JPEG pictures, HYPERLINK fields. ASCII only.
QByteArray WriteRtf(const QTextDocument* doc);

// The text of an RTF (or plain) value, for lists and searches: paragraphs and
// line breaks end lines, table cells are separated by tabs, no list markers.
QString RtfToPlainText(const QByteArray& data);
QString RtfToPlainText(const QString& data);

}  // namespace richtext
