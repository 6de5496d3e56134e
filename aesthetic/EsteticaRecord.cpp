/*
 * Converts a chart record between its XML text and TEsteticaRecord, and holds small text and
 * section lookups. Parsing walks one forward-only stream: the top loop picks a section, the
 * helpers consume its children, and an XML fault makes each loop stop so that the final check can
 * fill in error. Writing goes through RecordWriter, which appends to one string in a fixed section
 * order. The two sides share only the record, so a record with error set holds just the part
 * before the fault, and writing it back would drop the rest.
 */
#include "EsteticaRecord.h"

#include <QXmlStreamReader>

#include "XmlText.h"

namespace estetica {

// Built on the first call and returned by reference for the rest of the run. WriteEsteticaRecord
// writes a row's cells in the order they sit in the row, so whoever builds the row decides the
// order in the document.
const QStringList& PlicaColumns() {
  static const QStringList columns{"d", "p0", "p1", "p2", "p3", "p4", "t1", "t2", "op", "eta", "s"};
  return columns;
}

namespace {

// The children of the current element as (name, text) pairs; nested elements are read as text.
QList<TextPair> readPairs(QXmlStreamReader& r) {
  QList<TextPair> out;
  // The reader must stand on the parent's start element. The loop ends at the parent's end tag,
  // which it consumes, so the caller can go straight on to the next sibling. On an XML fault it
  // also ends, and the last pair may then hold a cut text.
  while (r.readNextStartElement()) {
    const QString name = r.name().toString();
    out.append({name, r.readElementText(QXmlStreamReader::IncludeChildElements)});
  }
  return out;
}

QString child(const QList<TextPair>& pairs, const char* name) {
  for (const TextPair& p : pairs)
    if (p.first == QLatin1String(name)) return p.second;
  // A missing child reads as empty text, so an incomplete entry still yields a pair.
  return {};
}

// Records of a list, each as the pair of two of its children.
void readList(QXmlStreamReader& r, QList<TextPair>& out, const char* first, const char* second) {
  while (r.readNextStartElement()) {
    const QList<TextPair> c = readPairs(r);
    // Checked before appending, so an entry cut by a fault is left out while the earlier ones
    // stay.
    if (r.hasError()) return;
    out.append({child(c, first), child(c, second)});
  }
}

}  // namespace

TEsteticaRecord ParseEsteticaRecord(const QString& text) {
  TEsteticaRecord rec;
  QXmlStreamReader r(text);
  if (!r.readNextStartElement() || r.name() != QLatin1String("CartelleEstetica")) {
    // Text that is not XML reports the reader's message; well-formed XML with another root has no
    // reader error and gets the fixed one.
    rec.error = r.hasError() ? r.errorString() : QStringLiteral("radice CartelleEstetica mancante");
    return rec;
  }
  bool op = false, pesi = false, pliche = false;
  while (r.readNextStartElement()) {
    // Compared only before a branch moves the reader on, since the name belongs to the reader's
    // current element.
    const auto name = r.name();
    // Only the first element of each name counts.
    if (name == QLatin1String("op") && !op) {
      op = true;
      readList(r, rec.op, "d", "dr");
    } else if (name == QLatin1String("rilevazionipesi") && !pesi) {
      pesi = true;
      readList(r, rec.pesi, "datapeso", "strpeso");
    } else if (name == QLatin1String("pliche") && !pliche) {
      pliche = true;
      while (r.readNextStartElement()) {
        const QList<TextPair> c = readPairs(r);
        // The half-read row is dropped; the check after the branches then ends the outer loop too.
        if (r.hasError()) break;
        rec.pliche.append(c);
      }
    } else if (name == QLatin1String("RecordClinico") && !rec.hasRecordClinico) {
      rec.hasRecordClinico = true;
      while (r.readNextStartElement()) {
        const QString field = r.name().toString();
        // The attribute has to be taken before readElementText leaves the start tag. A missing or
        // non-numeric IDDOC gives 0 and is not recorded. When a field name repeats, the first
        // IDDOC is kept, while campi receives every occurrence.
        const int iddoc = r.attributes().value(QStringLiteral("IDDOC")).toInt();
        if (iddoc > 0 && !rec.documenti.contains(field)) rec.documenti.insert(field, iddoc);
        const QString value = r.readElementText(QXmlStreamReader::IncludeChildElements);
        if (r.hasError()) break;
        rec.campi.append({field, value});
      }
    } else {
      // Unknown sections and repeated ones land here. Skipping moves past the whole element;
      // without it the next read would step into its children and take them for sections.
      r.skipCurrentElement();
    }
    if (r.hasError()) break;
  }
  // An XML fault takes precedence over the missing section, because the section may lie beyond the
  // point where reading stopped.
  if (r.hasError())
    rec.error = QStringLiteral("%1 (riga %2)").arg(r.errorString()).arg(r.lineNumber());
  else if (!rec.hasRecordClinico)
    rec.error = QStringLiteral("sezione RecordClinico mancante");
  return rec;
}

namespace {

// The record's XML written straight into one string (a record holds thousands of
// elements: a stream writer's per-element bookkeeping cost more than the save's
// statements), escaped as QXmlStreamWriter escapes text and attribute values.
class RecordWriter {
public:
  explicit RecordWriter(qsizetype reserve) { out.reserve(reserve); }
  // Leaves the tag without its ">" so that attributes can follow. The next start or text closes
  // it, and end turns a still open tag into the short form: an empty change log becomes <op/>.
  void start(QStringView name) {
    closeStart();
    out += u'<';
    out += name;
    open = true;
  }
  // Valid only between start and the first text or child, while the tag is still open.
  void attribute(QStringView name, QStringView value) {
    out += u' ';
    out += name;
    out += u"=\"";
    settings::appendXmlEscaped(out, value, true);
    out += u'"';
  }
  void text(QStringView value) {
    closeStart();
    settings::appendXmlEscaped(out, value, false);
  }
  // Keeps no stack of names: the caller passes the name given to the matching start, innermost
  // element first.
  void end(QStringView name) {
    if (open) {
      out += u"/>";
      open = false;
      return;
    }
    out += u"</";
    out += name;
    out += u'>';
  }
  void element(QStringView name, QStringView value) {
    start(name);
    // Closes the start tag even for an empty value, so an empty "d" is written as <d></d> and not
    // as <d/>.
    text(value);
    end(name);
  }
  QString out;

private:
  void closeStart() {
    if (!open) return;
    out += u'>';
    open = false;
  }
  bool open = false;
};

}  // namespace

QString WriteEsteticaRecord(const TEsteticaRecord& record) {
  // Estimates the length so the string rarely has to grow. The constants cover the fixed markup: a
  // change log entry needs 33 characters of tags and 40 are counted. The extra eighth at the
  // constructor leaves room for escapes. A low estimate costs a reallocation, never a wrong
  // result.
  qsizetype size = 256;
  for (const TextPair& p : record.op) size += p.first.size() + p.second.size() + 40;
  for (const TextPair& p : record.pesi) size += p.first.size() + p.second.size() + 80;
  for (const QList<TextPair>& row : record.pliche)
    for (const TextPair& c : row) size += 2 * c.first.size() + c.second.size() + 5;
  for (const TextPair& c : record.campi) size += 2 * c.first.size() + c.second.size() + 20;
  RecordWriter w(size + size / 8);
  w.out += u"<?xml version=\"1.0\"?>";
  w.start(u"CartelleEstetica");
  w.start(u"op");
  for (const TextPair& p : record.op) {
    w.start(u"record");
    w.element(u"d", p.first);
    w.element(u"dr", p.second);
    w.end(u"record");
  }
  w.end(u"op");
  if (!record.pesi.isEmpty()) {
    w.start(u"rilevazionipesi");
    for (const TextPair& p : record.pesi) {
      w.start(u"rilevazionipeso");
      w.element(u"datapeso", p.first);
      w.element(u"strpeso", p.second);
      w.end(u"rilevazionipeso");
    }
    w.end(u"rilevazionipesi");
  }
  if (!record.pliche.isEmpty()) {
    w.start(u"pliche");
    for (const QList<TextPair>& row : record.pliche) {
      w.start(u"plica");
      for (const TextPair& c : row) w.element(c.first, c.second);
      w.end(u"plica");
    }
    w.end(u"pliche");
  }
  w.start(u"RecordClinico");
  for (const TextPair& c : record.campi) {
    // A field without a stored document gives 0 here and is written without the attribute.
    const int iddoc = record.documenti.value(c.first);
    w.start(c.first);
    if (iddoc > 0) w.attribute(u"IDDOC", QString::number(iddoc));
    w.text(c.second);
    w.end(c.first);
  }
  w.end(u"RecordClinico");
  w.end(u"CartelleEstetica");
  w.out += u'\n';
  return std::move(w.out);
}

// Cuts at the first "=" only: "a=b=c" gives ("a", "b=c"), and a line without "=" becomes the first
// part with an empty second. With reverse, each pair goes in front, so the lines "2=B", "1=A" come
// out as (1, A), (2, B).
QList<TextPair> SplitLines(const QStringList& lines, bool reverse) {
  QList<TextPair> out;
  for (const QString& l : lines) {
    const int eq = l.indexOf(QLatin1Char('='));
    const TextPair p = eq < 0 ? TextPair{l, QString()} : TextPair{l.left(eq), l.mid(eq + 1)};
    if (reverse)
      out.prepend(p);
    else
      out.append(p);
  }
  return out;
}

// Only the first point changes: "1.234.5" becomes "1,234.5".
QString PuntoInVirgola(const QString& text) {
  QString s = text;
  const int dot = s.indexOf(QLatin1Char('.'));
  if (dot >= 0) s[dot] = QLatin1Char(',');
  return s;
}

// The position is the key: entries 0 to 4 answer to the same ID_PATOLOGIA and the last one takes
// the other values, so a new section cannot be inserted without changing PrescrSectionOf.
const QList<TPrescrSection>& PrescrSections() {
  static const QList<TPrescrSection> sections{{"Memo11", "ACCERTAMENTI  DIAGNOSTICI"},
                                              {"Memo12", "COSMETICHE"},
                                              {"Memo13", "TUTORI ELASTOCOMPRESSIVI"},
                                              {"Memo14", "NON  FARMACOLOGICHE"},
                                              {"Memo15", "FARMACOLOGICHE"},
                                              {"Memo18", "ALTRO"}};
  return sections;
}

// 2 gives Memo13, while 5 or -1 falls to the last section, Memo18.
TPrescrSection PrescrSectionOf(int idPatologia) {
  return idPatologia >= 0 && idPatologia <= 4 ? PrescrSections()[idPatologia] : PrescrSections().last();
}

}  // namespace estetica
