/*
 * Reads, edits and writes the XML document that holds the custom record masks, kept in one row of
 * a dataset. LoadMaskDocument fetches and parses the text, falling back to default masks; the
 * editing functions then change the QDomDocument in memory, and their changes reach the row when
 * its MasksText is given to StoreMaskDocument. Masks are found by their Tag, while labels and
 * lookup values are stored as base64 of Windows-1252 lines. A QDomElement is a shared handle, so
 * changing a returned element changes the document itself. RecordXml and RecordValues turn one
 * record's values into XML and back, by position.
 */
#include "RecordMasks.h"

#include <QRegularExpression>

#include "Cp1252.h"
#include "DataSet.h"
#include "SqlDataSet.h"
#include "XmlText.h"
#include "FbDatabase.h"

namespace chart {

namespace {

// These names are the stored format: existing documents are searched by exactly these spellings,
// case included, so changing one hides the masks, fields or typical records already written.
const QString kRoot = QStringLiteral("Macchinari");
const QString kPanel = QStringLiteral("Panel");
const QString kButton = QStringLiteral("Button");
const QString kCampi = QStringLiteral("campi");
const QString kLookup = QStringLiteral("lookup");
const QString kTipici = QStringLiteral("DatiTipici");
const QString kRecord = QStringLiteral("Record");

// Tests ASCII ranges only, because the caller passes single UTF-8 bytes: a byte of an accented
// letter must be escaped, not taken for a letter.
bool plainNameChar(ushort c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// An absent, blank or non-numeric attribute gives the fallback; a written "0" is a valid number
// and stays 0.
int attrInt(const QDomElement& e, const QString& name, int fallback) {
  bool ok = false;
  const int v = e.attribute(name).trimmed().toInt(&ok);
  return ok ? v : fallback;
}

// Leaves the child with a single text node: the old content goes first, so storing twice replaces
// the text instead of appending to it. A missing child is created as the last one of the parent.
void setChildText(QDomElement& parent, const QString& name, const QString& text) {
  QDomElement child = parent.firstChildElement(name);
  if (child.isNull()) child = parent.appendChild(parent.ownerDocument().createElement(name)).toElement();
  while (child.hasChildNodes()) child.removeChild(child.firstChild());
  child.appendChild(parent.ownerDocument().createTextNode(text));
}

// Builds a complete mask for both DefaultMasks and AppendNewMask. The title is added before the
// campi and lookup children, so it is the button's first node, and the "Zona" lookup is filled
// whatever labels are passed.
QDomElement appendMask(QDomDocument& doc, int tag, int top, const QString& title, const QString& hint,
                       const QStringList& fields) {
  QDomElement b = doc.createElement(kButton);
  b.setAttribute(QStringLiteral("Tag"), tag);
  b.setAttribute(QStringLiteral("Top"), top);
  b.setAttribute(QStringLiteral("Hint"), hint);
  b.appendChild(doc.createTextNode(title));
  doc.documentElement().appendChild(b);
  SetMaskFields(b, fields);
  SetLookupValues(b, QStringLiteral("Zona"), ZonaValues());
  return b;
}

// Applies only to a SqlDataSet with a transaction in progress; for another kind of dataset it does
// nothing. commitRetaining publishes the change while the transaction stays usable.
void commitOf(ds::DataSet& d) {
  auto* sql = qobject_cast<ds::SqlDataSet*>(&d);
  if (sql && sql->transaction() && sql->transaction()->inTransaction()) sql->transaction()->commitRetaining();
}

}  // namespace

// Works byte by byte on the UTF-8 text: "Zona" is unchanged, "1a" becomes "_31a" and "è" becomes
// "_C3_A8". A label "_" becomes "_5F", so the bare "_" returned for an empty label cannot collide
// with it.
QString EncodeFieldName(const QString& label) {
  QString out;
  const QByteArray utf8 = label.toUtf8();
  for (int i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<uchar>(utf8[i]);
    // An XML name may not begin with a digit, so only position 0 is affected: "Kv2" keeps its 2.
    const bool leadingDigit = i == 0 && c >= '0' && c <= '9';
    if (plainNameChar(c) && !leadingDigit)
      out += QChar(c);
    else
      out += QStringLiteral("_%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
  }
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString DecodeFieldName(const QString& name) {
  if (name == QLatin1String("_")) return {};
  QByteArray bytes;
  for (int i = 0; i < name.size(); ++i) {
    // The bound makes sure that two characters follow the underscore; one that is not followed by
    // two hexadecimal digits is kept as an ordinary character.
    if (name[i] == QLatin1Char('_') && i + 2 < name.size()) {
      bool ok = false;
      const int v = name.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        bytes += char(v);
        // Skips the two digits; the loop's own increment passes the underscore.
        i += 2;
        continue;
      }
    }
    bytes += name[i].toLatin1();
  }
  return QString::fromUtf8(bytes);
}

QString AnsiToBase64(const QString& text) { return QString::fromLatin1(settings::toWindows1252(text).toBase64()); }

// The trim drops the blanks and line breaks that indentation can put around the element's text.
QString AnsiFromBase64(const QString& base64) {
  return settings::fromWindows1252(QByteArray::fromBase64(base64.trimmed().toLatin1()));
}

QStringList SplitLines(const QString& text) {
  if (text.isEmpty()) return {};
  // CR LF stands first in the pattern so that the pair counts as one break; with LF or CR first,
  // each CR LF would produce an extra empty line.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // Only one trailing empty line goes, the one a final line break produces; empty lines in the
  // middle keep their place.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QStringList ZonaValues() {
  QStringList v{QStringLiteral("GL"), QStringLiteral("AS"), QStringLiteral("AI")};
  // Quadrant times ten plus tooth: this loop gives 11-18 up to 41-48, the next 51-55 up to 81-85,
  // so the list has 3 + 32 + 20 = 55 values.
  for (int q = 1; q <= 4; ++q)
    for (int t = 1; t <= 8; ++t) v << QString::number(q * 10 + t);
  for (int q = 5; q <= 8; ++q)
    for (int t = 1; t <= 5; ++t) v << QString::number(q * 10 + t);
  return v;
}

QStringList DefaultMaskFields(int tag) {
  if (tag == 1)
    return {QStringLiteral("Zona"), QStringLiteral("Tipo"), QStringLiteral("Esame"), QStringLiteral("Apparecchio"),
            QStringLiteral("Descrizione"), QStringLiteral("Kv"), QStringLiteral("mA"), QStringLiteral("Tempo"),
            QStringLiteral("mSv"), QStringLiteral("Op"), QStringLiteral("Note")};
  return {QStringLiteral("Zona"), QStringLiteral("Codice"), QStringLiteral("Lotto"), QStringLiteral("Partita"),
          QStringLiteral("Op"), QStringLiteral("Note")};
}

QList<TDesignedButton> ChartRegisterButtons() {
  return {{1, QStringLiteral("Reg Radiazioni"), 3, QString()}, {2, QStringLiteral("Lotto Impianti"), 34, QString()}};
}

bool ParseMasks(const QString& text, QDomDocument& doc, QString* error) {
  doc = QDomDocument();
  if (text.trimmed().isEmpty()) {
    if (error) *error = QStringLiteral("Documento vuoto");
    return false;
  }
  QString message;
  int line = 0, column = 0;
  if (!doc.setContent(text, &message, &line, &column)) {
    if (error) *error = QStringLiteral("%1 (riga %2, colonna %3)").arg(message).arg(line).arg(column);
    // Resets the document so that a failed parse leaves a null one and not a partial tree.
    doc = QDomDocument();
    return false;
  }
  return true;
}

bool HasMasks(const QDomDocument& doc) {
  return !doc.isNull() && !doc.documentElement().firstChildElement(kButton).isNull();
}

QDomDocument EmptyMasks() {
  QDomDocument doc;
  doc.appendChild(doc.createElement(kRoot));
  return doc;
}

QDomDocument DefaultMasks(int panelWidth, const QList<TDesignedButton>& designed) {
  QDomDocument doc = EmptyMasks();
  // Creates the Panel before the buttons are appended.
  SetPanelSize(doc, panelWidth, kDefaultButtonHeight);
  for (const TDesignedButton& b : designed) appendMask(doc, b.Tag, b.Top, b.Caption, b.Hint, DefaultMaskFields(b.Tag));
  return doc;
}

QString MasksText(const QDomDocument& doc) { return doc.toString(1); }

QDomElement PanelElement(QDomDocument& doc, bool create) {
  QDomElement root = doc.documentElement();
  if (root.isNull()) {
    if (!create) return {};
    root = doc.appendChild(doc.createElement(kRoot)).toElement();
  }
  QDomElement p = root.firstChildElement(kPanel);
  // The panel goes in front of any existing button; with an empty root the reference node is null
  // and QDom inserts it as first child.
  if (p.isNull() && create) p = root.insertBefore(doc.createElement(kPanel), root.firstChild()).toElement();
  return p;
}

int PanelWidth(const QDomDocument& doc) {
  return attrInt(doc.documentElement().firstChildElement(kPanel), QStringLiteral("W"), kDefaultPanelWidth);
}

int ButtonHeight(const QDomDocument& doc) {
  return attrInt(doc.documentElement().firstChildElement(kPanel), QStringLiteral("WB"), kDefaultButtonHeight);
}

void SetPanelSize(QDomDocument& doc, int width, int buttonHeight) {
  QDomElement p = PanelElement(doc, true);
  p.setAttribute(QStringLiteral("W"), width);
  p.setAttribute(QStringLiteral("WB"), buttonHeight);
}

QList<QDomElement> MaskButtons(const QDomDocument& doc) {
  QList<QDomElement> out;
  for (QDomElement b = doc.documentElement().firstChildElement(kButton); !b.isNull(); b = b.nextSiblingElement(kButton))
    out << b;
  return out;
}

// With duplicate tags the first in document order wins; a button without a readable Tag counts as
// 0.
QDomElement MaskButton(const QDomDocument& doc, int tag) {
  for (const QDomElement& b : MaskButtons(doc))
    if (MaskTag(b) == tag) return b;
  return {};
}

int MaskTag(const QDomElement& button) { return attrInt(button, QStringLiteral("Tag"), 0); }
int MaskTop(const QDomElement& button) { return attrInt(button, QStringLiteral("Top"), 0); }

QString MaskTitle(const QDomElement& button) {
  QString t;
  // Takes only the direct text nodes: QDomElement::text() would also return the base64 of the
  // campi and lookup children. The trim removes the indentation around the title.
  for (QDomNode n = button.firstChild(); !n.isNull(); n = n.nextSibling())
    if (n.isText()) t += n.toText().data();
  return t.trimmed();
}

void SetMaskTitle(QDomElement& button, const QString& title) {
  for (QDomNode n = button.firstChild(); !n.isNull();) {
    // The next sibling is read before the removal, since a removed node no longer has siblings to
    // follow.
    QDomNode next = n.nextSibling();
    if (n.isText()) button.removeChild(n);
    n = next;
  }
  // Inserted in front so that the title stays ahead of the child elements, as appendMask writes
  // it.
  button.insertBefore(button.ownerDocument().createTextNode(title), button.firstChild());
}

bool HasFields(const QDomElement& button) { return !button.firstChildElement(kCampi).isNull(); }

QStringList MaskFields(const QDomElement& button) {
  return SplitLines(AnsiFromBase64(button.firstChildElement(kCampi).text()));
}

void SetMaskFields(QDomElement& button, const QStringList& labels) {
  setChildText(button, kCampi, AnsiToBase64(labels.join(QStringLiteral("\r\n"))));
}

QStringList LookupValues(const QDomElement& button, const QString& label) {
  // A missing lookup gives a null element, and searching in that gives null again, so no separate
  // test is needed.
  const QDomElement child = button.firstChildElement(kLookup).firstChildElement(EncodeFieldName(label));
  return child.isNull() ? QStringList() : SplitLines(AnsiFromBase64(child.text()));
}

bool HasLookup(const QDomElement& button, const QString& label) {
  return !button.firstChildElement(kLookup).firstChildElement(EncodeFieldName(label)).isNull();
}

void SetLookupValues(QDomElement& button, const QString& label, const QStringList& values) {
  QDomElement lookup = button.firstChildElement(kLookup);
  const QString name = EncodeFieldName(label);
  // A list whose values are all blank counts as empty too. Clearing never creates the lookup
  // element, and an existing one stays even when its last child goes.
  if (values.join(QStringLiteral("\r\n")).trimmed().isEmpty()) {
    if (!lookup.isNull()) {
      QDomElement child = lookup.firstChildElement(name);
      if (!child.isNull()) lookup.removeChild(child);
    }
    return;
  }
  if (lookup.isNull()) lookup = button.appendChild(button.ownerDocument().createElement(kLookup)).toElement();
  setChildText(lookup, name, AnsiToBase64(values.join(QStringLiteral("\r\n"))));
}

QDomElement AppendNewMask(QDomDocument& doc) {
  // A null document is replaced in the caller's variable, so the mask always has a root to be
  // attached to.
  if (doc.documentElement().isNull()) doc = EmptyMasks();
  int tag = 0, top = 0;
  for (const QDomElement& b : MaskButtons(doc)) {
    tag = std::max(tag, MaskTag(b));
    top = std::max(top, MaskTop(b));
  }
  // With masks at Tag 1, Top 3 and Tag 2, Top 34 the new one gets Tag 3 and Top 37; in an empty
  // document it gets Tag 1 and Top 3.
  return appendMask(doc, tag + 1, top + 3, QStringLiteral("Nuovo"), QString(),
                    {QStringLiteral("Zona"), QStringLiteral("Op"), QStringLiteral("Note")});
}

bool MoveMask(QDomDocument& doc, int tag, bool up) {
  QDomElement moved = MaskButton(doc, tag);
  if (moved.isNull()) return false;
  QDomElement other = up ? moved.previousSiblingElement(kButton) : moved.nextSiblingElement(kButton);
  if (other.isNull()) return false;
  // Both positions are read before either is written, because each new value depends on the other
  // mask's old one.
  const int oldTop = MaskTop(moved);
  const int otherTop = MaskTop(other);
  // With Tops 3 and 34, moving the second up gives it 2 and the first 34; moving the first down
  // gives it 35 and the second 3.
  moved.setAttribute(QStringLiteral("Top"), up ? otherTop - 1 : otherTop + 1);
  other.setAttribute(QStringLiteral("Top"), oldTop);
  // Inserting a node that is already in the tree moves it, so no copy is left at the old place.
  // The neighbour is chosen by document order, not by Top, so this order must change too.
  QDomNode parent = moved.parentNode();
  if (up)
    parent.insertBefore(moved, other);
  else
    parent.insertAfter(moved, other);
  return true;
}

bool RemoveMask(QDomDocument& doc, int tag) {
  QDomElement b = MaskButton(doc, tag);
  if (b.isNull()) return false;
  b.parentNode().removeChild(b);
  return true;
}

// The result's positions number the C attributes of typical records, so they differ from the
// positions in the full list once a skipped label has passed.
QStringList TypicalFields(const QStringList& labels) {
  QStringList out;
  for (const QString& l : labels)
    if (l.compare(QLatin1String("Data"), Qt::CaseInsensitive) != 0 && l.compare(QLatin1String("Op"), Qt::CaseInsensitive) != 0)
      out << l;
  return out;
}

bool HasTypicalRecords(const QDomElement& button) { return !button.firstChildElement(kTipici).isNull(); }

QList<TTypicalRecord> TypicalRecords(const QDomElement& button) {
  QList<TTypicalRecord> out;
  const QDomElement tipici = button.firstChildElement(kTipici);
  for (QDomElement r = tipici.firstChildElement(kRecord); !r.isNull(); r = r.nextSiblingElement(kRecord)) {
    TTypicalRecord rec;
    const QDomNamedNodeMap attrs = r.attributes();
    for (int i = 0; i < attrs.count(); ++i) rec.insert(attrs.item(i).nodeName(), attrs.item(i).nodeValue());
    out << rec;
  }
  return out;
}

void SetTypicalRecords(QDomElement& button, const QList<TTypicalRecord>& records) {
  QDomElement old = button.firstChildElement(kTipici);
  if (!old.isNull()) button.removeChild(old);
  QDomElement tipici = button.ownerDocument().createElement(kTipici);
  for (const TTypicalRecord& rec : records) {
    QDomElement r = button.ownerDocument().createElement(kRecord);
    bool any = false;
    // N first, then the fields in their order.
    QStringList keys = rec.keys();
    // "N" sorts first and the rest by the number after the first letter, so C2 precedes C10; the
    // map's own text order would put C10 first.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
      if (a == QLatin1String("N") || b == QLatin1String("N")) return a == QLatin1String("N") && b != a;
      return a.mid(1).toInt() < b.mid(1).toInt();
    });
    for (const QString& k : keys) {
      if (rec.value(k).isEmpty()) continue;
      r.setAttribute(k, rec.value(k));
      any = true;
    }
    // A record with only empty values is dropped, and without any record no DatiTipici is added,
    // which is what HasTypicalRecords tests.
    if (any) tipici.appendChild(r);
  }
  if (tipici.hasChildNodes()) button.appendChild(tipici);
}

QStringList TypicalToRecord(const QStringList& labels, const TTypicalRecord& typical) {
  const QStringList typicalFields = TypicalFields(labels);
  QStringList values;
  for (const QString& label : labels) {
    // Translates between the two numberings: with labels Zona, Op, Note the typical fields are
    // Zona, Note, so Note reads C1 although it is third here, and Op stays empty.
    const int pos = typicalFields.indexOf(label);
    values << (pos < 0 ? QString() : typical.value(QStringLiteral("C%1").arg(pos)));
  }
  return values;
}

QString RecordXml(const QStringList& values) {
  // Written by hand so that the attributes keep the fields' order.
  QString out = QStringLiteral("<R");
  bool any = false;
  for (int i = 0; i < values.size(); ++i) {
    // Skipping an empty value does not renumber the rest: values "", "12", "" give a single
    // attribute C1.
    if (values[i].isEmpty()) continue;
    out += QStringLiteral(" C") + QString::number(i) + QStringLiteral("=\"");
    settings::appendXmlEscaped(out, values[i], true);
    out += QLatin1Char('"');
    any = true;
  }
  return any ? out + QStringLiteral("/>") : QString();
}

QStringList RecordValues(const QString& xml, int count) {
  QStringList values;
  // The list has its full length before anything is parsed, so callers can index every field even
  // when the text is empty or not XML.
  for (int i = 0; i < count; ++i) values << QString();
  QDomDocument doc;
  if (xml.trimmed().isEmpty() || !doc.setContent(xml)) return values;
  const QDomElement r = doc.documentElement();
  for (int i = 0; i < count; ++i) values[i] = r.attribute(QStringLiteral("C%1").arg(i));
  return values;
}

QDomDocument LoadMaskDocument(ds::DataSet& imp, int panelWidth, const QList<TDesignedButton>& designed,
                              bool* defaultsWritten) {
  if (defaultsWritten) *defaultsWritten = false;
  auto* sql = qobject_cast<ds::SqlDataSet*>(&imp);
  imp.close();
  // The parameter must be set between close and open, since the query reads it when it is opened.
  if (sql) sql->setParam(QStringLiteral("ID"), kRecordMasksId);
  imp.open();
  QDomDocument doc;
  try {
    // The new row is posted without STRUCT_2, so the test below finds no masks and fills it with
    // the defaults; StoreMaskDocument then commits.
    if (imp.isEmpty()) {
      imp.append();
      imp.fieldByName(QStringLiteral("ID")).setAsInteger(kRecordMasksId);
      imp.fieldByName(QStringLiteral("PROGRESSIVO")).setAsInteger(0);
      imp.fieldByName(QStringLiteral("TIPO1")).setAsString(QString());
      imp.fieldByName(QStringLiteral("TIPO2")).setAsString(QStringLiteral("OdToolButton"));
      imp.post();
    }
    if (!ParseMasks(imp.fieldByName(QStringLiteral("STRUCT_2")).asString(), doc) || !HasMasks(doc)) {
      doc = DefaultMasks(panelWidth, designed);
      StoreMaskDocument(imp, MasksText(doc));
      // Set only after the store has succeeded, so a failure is never reported as defaults
      // written.
      if (defaultsWritten) *defaultsWritten = true;
    }
  } catch (...) {
    // A pending edit is cancelled before closing, so the caller gets the error with the dataset
    // closed and no half-made row in it.
    if (imp.isEditing()) imp.cancel();
    imp.close();
    throw;
  }
  imp.close();
  return doc;
}

void StoreMaskDocument(ds::DataSet& imp, const QString& text) {
  // A dataset already in edit or insert state keeps its pending values, which are posted together
  // with the text.
  if (!imp.isEditing()) imp.edit();
  imp.fieldByName(QStringLiteral("STRUCT_2")).setAsString(text);
  imp.post();
  commitOf(imp);
}

}  // namespace chart
