#include "EsteticaRecord.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace estetica {

const QStringList& PlicaColumns() {
  static const QStringList columns{"d", "p0", "p1", "p2", "p3", "p4", "t1", "t2", "op", "eta", "s"};
  return columns;
}

namespace {

// The children of the current element as (name, text) pairs; nested elements are read as text.
QList<TextPair> readPairs(QXmlStreamReader& r) {
  QList<TextPair> out;
  while (r.readNextStartElement()) {
    const QString name = r.name().toString();
    out.append({name, r.readElementText(QXmlStreamReader::IncludeChildElements)});
  }
  return out;
}

QString child(const QList<TextPair>& pairs, const char* name) {
  for (const TextPair& p : pairs)
    if (p.first == QLatin1String(name)) return p.second;
  return {};
}

// Records of a list, each as the pair of two of its children.
void readList(QXmlStreamReader& r, QList<TextPair>& out, const char* first, const char* second) {
  while (r.readNextStartElement()) {
    const QList<TextPair> c = readPairs(r);
    if (r.hasError()) return;
    out.append({child(c, first), child(c, second)});
  }
}

}  // namespace

TEsteticaRecord ParseEsteticaRecord(const QString& text) {
  TEsteticaRecord rec;
  QXmlStreamReader r(text);
  if (!r.readNextStartElement() || r.name() != QLatin1String("CartelleEstetica")) {
    rec.error = r.hasError() ? r.errorString() : QStringLiteral("radice CartelleEstetica mancante");
    return rec;
  }
  bool op = false, pesi = false, pliche = false;
  while (r.readNextStartElement()) {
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
        if (r.hasError()) break;
        rec.pliche.append(c);
      }
    } else if (name == QLatin1String("RecordClinico") && !rec.hasRecordClinico) {
      rec.hasRecordClinico = true;
      while (r.readNextStartElement()) {
        const QString field = r.name().toString();
        const int iddoc = r.attributes().value(QStringLiteral("IDDOC")).toInt();
        if (iddoc > 0 && !rec.documenti.contains(field)) rec.documenti.insert(field, iddoc);
        const QString value = r.readElementText(QXmlStreamReader::IncludeChildElements);
        if (r.hasError()) break;
        rec.campi.append({field, value});
      }
    } else {
      r.skipCurrentElement();
    }
    if (r.hasError()) break;
  }
  if (r.hasError())
    rec.error = QStringLiteral("%1 (riga %2)").arg(r.errorString()).arg(r.lineNumber());
  else if (!rec.hasRecordClinico)
    rec.error = QStringLiteral("sezione RecordClinico mancante");
  return rec;
}

QString WriteEsteticaRecord(const TEsteticaRecord& record) {
  QString out;
  QXmlStreamWriter w(&out);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("CartelleEstetica"));
  w.writeStartElement(QStringLiteral("op"));
  for (const TextPair& p : record.op) {
    w.writeStartElement(QStringLiteral("record"));
    w.writeTextElement(QStringLiteral("d"), p.first);
    w.writeTextElement(QStringLiteral("dr"), p.second);
    w.writeEndElement();
  }
  w.writeEndElement();
  if (!record.pesi.isEmpty()) {
    w.writeStartElement(QStringLiteral("rilevazionipesi"));
    for (const TextPair& p : record.pesi) {
      w.writeStartElement(QStringLiteral("rilevazionipeso"));
      w.writeTextElement(QStringLiteral("datapeso"), p.first);
      w.writeTextElement(QStringLiteral("strpeso"), p.second);
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  if (!record.pliche.isEmpty()) {
    w.writeStartElement(QStringLiteral("pliche"));
    for (const QList<TextPair>& row : record.pliche) {
      w.writeStartElement(QStringLiteral("plica"));
      for (const TextPair& c : row) w.writeTextElement(c.first, c.second);
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeStartElement(QStringLiteral("RecordClinico"));
  for (const TextPair& c : record.campi) {
    const int iddoc = record.documenti.value(c.first);
    if (iddoc <= 0) {
      w.writeTextElement(c.first, c.second);
      continue;
    }
    w.writeStartElement(c.first);
    w.writeAttribute(QStringLiteral("IDDOC"), QString::number(iddoc));
    w.writeCharacters(c.second);
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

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

QString PuntoInVirgola(const QString& text) {
  QString s = text;
  const int dot = s.indexOf(QLatin1Char('.'));
  if (dot >= 0) s[dot] = QLatin1Char(',');
  return s;
}

const QList<TPrescrSection>& PrescrSections() {
  static const QList<TPrescrSection> sections{{"Memo11", "ACCERTAMENTI  DIAGNOSTICI"},
                                              {"Memo12", "COSMETICHE"},
                                              {"Memo13", "TUTORI ELASTOCOMPRESSIVI"},
                                              {"Memo14", "NON  FARMACOLOGICHE"},
                                              {"Memo15", "FARMACOLOGICHE"},
                                              {"Memo18", "ALTRO"}};
  return sections;
}

TPrescrSection PrescrSectionOf(int idPatologia) {
  return idPatologia >= 0 && idPatologia <= 4 ? PrescrSections()[idPatologia] : PrescrSections().last();
}

}  // namespace estetica
