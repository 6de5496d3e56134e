/*
 * Keeps the fixed list of sections and turns datasets into exchange documents and back into
 * checked ones. Writing starts with NewExchangeDocument, then DoEsporta adds a table element and
 * walks the dataset, handing each row to EsportaRecord. Reading goes through ParseExchange, where
 * LoadExchangeFile also ends, and the small helpers then take notes, table names and blob bytes
 * out of the elements. Blobs, memos and notes travel as base64, so raw bytes and Windows-1252 text
 * pass unchanged through the UTF-8 XML.
 */
#include "RefTableXml.h"

#include <QFile>

#include "Cp1252.h"
#include "DataSet.h"

namespace chart {

// A function-local static, built on the first call and never changed, so the pointers that
// FindRefSection and SectionTable return into it stay valid until the program ends.
const std::vector<TRefSection>& RefSections() {
  static const std::vector<TRefSection> sections = {
      {"Documenti", {{"Documenti", "GUID", "ID", "DOC_ID_GEN", {}}}, false},
      {"Prestazioni", {{{}, "TERAPIA;PROGRESSIVO", "ID_COD", "COD_ID_GEN", {}}}, true},
      {"Simboli", {{"SIMBOLI", "NOME", "SIMB_ID", "SIMB_ID_GEN", {}}}, false},
      {"Stampe", {{"STAMPE", "NOME_REPORT", "ID", "STAMPE_ID_GEN", {}}}, false},
      {"BottoniDiarioClinico", {{"IMP_MODULE", "ID", "ID", {}, "Select ID,STRUCT_2 from IMP_MODULE where ID=12"}}, false},
      {"Alimenti", {{"IMP_MODULE", "ID", "ID", {}, "Select ID,STRUCT_1 from IMP_MODULE where ID=12"}}, false},
      {"Prescrizioni",
       {{"FARM_PREF", "GUID", "ID_FARM_PREF", "ID_FARM_PREF_GEN", {}},
        {"RICETTA_PREF", "GUID", "ID_RICETTA_PREF", "ID_RICETTA_PREF_GEN", {}}},
       false},
  };
  return sections;
}

const TRefSection* FindRefSection(const QString& name) {
  for (const TRefSection& s : RefSections())
    if (s.name == name) return &s;
  return nullptr;
}

QStringList OfferedRefSections(bool nodontoiatria) {
  QStringList out{"Documenti", "Prestazioni"};
  if (nodontoiatria)
    out << "Prescrizioni" << "BottoniDiarioClinico" << "Alimenti";
  else
    out << "Simboli";
  out << "Stampe";
  return out;
}

// In a price-list section a name such as "codici" gets the one shared spec because it begins with
// COD. That spec has an empty tableName, so the relation's name has to come from the caller's own
// string.
const TRefTableSpec* SectionTable(const TRefSection& section, const QString& tableName) {
  const QString t = tableName.trimmed();
  if (section.priceLists)
    return t.startsWith("COD", Qt::CaseInsensitive) ? &section.tables.front() : nullptr;
  for (const TRefTableSpec& s : section.tables)
    if (s.tableName.compare(t, Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

QDomDocument NewExchangeDocument(const QString& section, const QString& notes, const QDate& date) {
  QDomDocument doc;
  doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
  QDomElement root = doc.createElement(kExchangeRoot);
  root.setAttribute("Sezione", section);
  root.setAttribute("Data", date.toString("dd/MM/yyyy"));
  doc.appendChild(root);
  if (!notes.isEmpty()) {
    QDomElement n = doc.createElement("NoteAgg");
    // Code page first, base64 second; NoteAggText undoes the two in the opposite order.
    n.appendChild(doc.createTextNode(QString::fromLatin1(settings::toWindows1252(notes).toBase64())));
    root.appendChild(n);
  }
  return doc;
}

void EsportaRecord(QDomDocument& doc, QDomElement& parent, ds::DataSet& data) {
  QDomElement rec = doc.createElement("Record");
  for (int i = 0; i < data.fieldCount(); ++i) {
    ds::Field& f = data.field(i);
    // Null fields and empty values both leave no element, so a reader of the file cannot tell one
    // from the other.
    if (f.isNull()) continue;
    QString text;
    bool blob = false;
    if (f.dataType() == ds::FieldType::Blob) {
      const QByteArray bytes = f.asBytes();
      if (bytes.isEmpty()) continue;
      text = QString::fromLatin1(bytes.toBase64());
      blob = true;
    } else if (f.dataType() == ds::FieldType::Memo) {
      const QString s = f.asString();
      if (s.isEmpty()) continue;
      text = QString::fromLatin1(settings::toWindows1252(s).toBase64());
      // Memo text carries the same type="blob" mark as binary data, so the element alone does not
      // say whether its bytes are text.
      blob = true;
    } else {
      text = f.asString();
      if (text.isEmpty()) continue;
    }
    QDomElement e = doc.createElement(f.fieldName());
    if (blob) e.setAttribute("type", "blob");
    e.appendChild(doc.createTextNode(text));
    rec.appendChild(e);
  }
  parent.appendChild(rec);
}

void DoEsporta(QDomDocument& doc, QDomElement& parent, const QString& locateField, const QString& keyField,
               ds::DataSet& data, const QString& generatorName, const QString& tableName) {
  QDomElement t = doc.createElement("TableName");
  t.setAttribute("LocateField", locateField);
  t.setAttribute("KeyField", keyField);
  t.setAttribute("GeneratorName", generatorName);
  t.appendChild(doc.createTextNode(tableName));
  parent.appendChild(t);
  // The walk moves the dataset's own cursor and leaves it at the end; the caller's position is not
  // restored.
  data.first();
  while (!data.eof()) {
    EsportaRecord(doc, t, data);
    data.next();
  }
}

TExchangeFile ParseExchange(const QByteArray& bytes, const QString& section) {
  TExchangeFile f;
  QString message;
  int line = 0;
  if (!f.doc.setContent(bytes, &message, &line)) {
    f.notXml = true;
    f.error = QStringLiteral("Il file non è un documento XML leggibile (riga %1: %2)").arg(line).arg(message);
    f.doc.clear();
    return f;
  }
  const QDomElement root = f.doc.documentElement();
  // The section is compared exactly, case included, unlike the table names. The parsed document
  // stays in the result even when this check fails, so callers must test ok() before using it.
  if (root.isNull() || root.tagName() != kExchangeRoot || root.attribute("Sezione") != section)
    f.error = QStringLiteral("File Errato");
  return f;
}

TExchangeFile LoadExchangeFile(const QString& path, const QString& section) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    TExchangeFile f;
    f.notXml = true;
    f.error = QStringLiteral("Impossibile leggere il file %1: %2").arg(path, file.errorString());
    return f;
  }
  return ParseExchange(file.readAll(), section);
}

QString NoteAggText(const QDomElement& root) {
  const QDomElement n = root.firstChildElement("NoteAgg");
  if (n.isNull()) return {};
  return settings::fromWindows1252(QByteArray::fromBase64(n.text().toLatin1()));
}

QString VerificaText(const QDomDocument& doc, const QString& section) {
  const QDomElement root = doc.documentElement();
  QString s = "File per " + section + "\r\n";
  if (root.hasAttribute("Data")) s += "Data di creazione del file " + root.attribute("Data") + "\r\n";
  // The test is on the element, not its text: an empty "NoteAgg" still adds a blank line.
  if (!root.firstChildElement("NoteAgg").isNull()) s += NoteAggText(root) + "\r\n";
  s += QStringLiteral("\r\nL'indirizzo è stato verificato, clicca su Avvia per continuare.");
  return s;
}

// Joins only the direct text and CDATA children, because the rows are nested in the same element
// and QDomElement::text() would append the text of their fields to the name.
QString TableNameText(const QDomElement& tableElement) {
  QString s;
  for (QDomNode n = tableElement.firstChild(); !n.isNull(); n = n.nextSibling())
    if (n.isText() || n.isCDATASection()) s += n.nodeValue();
  return s.trimmed();
}

bool IsBlobElement(const QDomElement& e) { return e.attribute("type").compare("blob", Qt::CaseInsensitive) == 0; }

QByteArray BlobBytes(const QDomElement& e) { return QByteArray::fromBase64(e.text().toLatin1()); }

}  // namespace chart
