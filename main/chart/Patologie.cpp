/*
 * Keeps a table of pathologies whose columns are defined by one XML document and whose records
 * come from another, both stored in a single settings row. LeggiImpostazioniPatologie builds the
 * in-memory table from the structure, LeggiDati fills it and SalvaDati writes it back. m_loading
 * keeps a load from counting as a user's change, and m_changed tells SalvaDati whether there is
 * something to write. Replacing imports store their documents and then reload, while the adding
 * import merges into the live table. Picking a pathology also sets the filter that
 * AcceptPrestazione applies.
 */
#include "Patologie.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "DataSet.h"
#include "Folders.h"
#include "MemDataSet.h"

namespace chart {

namespace {

const char* kFileErrato = "File Xml Errato";

// A type name other than "Bool" and "Memo", or a missing one, becomes a String.
ds::FieldType typeOf(const QString& tipo) {
  if (tipo == QLatin1String("Bool")) return ds::FieldType::Boolean;
  if (tipo == QLatin1String("Memo")) return ds::FieldType::Memo;
  return ds::FieldType::String;
}

// The name of the root is not checked here; callers that depend on it test it themselves.
bool parse(const QByteArray& bytes, QDomDocument& doc) {
  return !bytes.trimmed().isEmpty() && doc.setContent(bytes) && !doc.documentElement().isNull();
}

QByteArray readFile(const QString& path, bool* ok) {
  QFile f(path);
  *ok = f.open(QIODevice::ReadOnly);
  return *ok ? f.readAll() : QByteArray();
}

// Reads a file of pathologies with its structure ("Patologie" root holding "Struttura"); the error text, or
// empty when `doc` holds it.
QString readStructureFile(const QString& path, QByteArray& bytes, QDomDocument& doc) {
  // An unreadable file, bad XML and a wrong root share one message. bytes and doc may already be
  // filled when an error is returned, so callers must test the text first.
  bool ok = false;
  bytes = readFile(path, &ok);
  if (!ok || !parse(bytes, doc) || doc.documentElement().tagName() != QLatin1String("Patologie"))
    return QString::fromLatin1(kFileErrato);
  if (doc.documentElement().firstChildElement("Struttura").isNull())
    return QStringLiteral("il file non contiene la struttura xml");
  return {};
}

}  // namespace

TPatologie::TPatologie(ds::DataSet* settings, ds::DataSet* priceLists, ds::MemDataSet* table)
    : m_settings(settings), m_priceLists(priceLists), m_table(table) {
  auto changed = [this](ds::DataSet&) {
    if (!m_loading) m_changed = true;
  };
  m_table->afterPost = changed;
  m_table->afterDelete = changed;
  // The first field is the table's unique key.
  m_table->beforePost = [this](ds::DataSet& t) {
    if (t.fieldCount() == 0) return;
    // Codes are compared trimmed but with case, so "AB" and "ab" count as different.
    const QString code = t.field(0).asString().trimmed();
    if (code.isEmpty()) throw ds::Error(QStringLiteral("Indicare la sigla della patologia"));
    // The row being posted must be left out, or editing a record would collide with its own code.
    // recNo counts from 1 and valueAt from 0.
    const int self = t.recNo() - 1;
    for (int i = 0; i < t.fetchedCount(); ++i)
      if (i != self && t.valueAt(i, 0).toString().trimmed() == code)
        throw ds::Error(QStringLiteral("Esiste già una patologia con la sigla %1").arg(code));
  };
  m_table->onCalcFields = [this](ds::DataSet& t) {
    for (const FieldInfo& f : m_fields) {
      if (f.lookup.isEmpty()) continue;
      ds::Field* lk = t.findField("LK" + f.name);
      if (!lk) continue;
      bool ok = false;
      // The field holds the index of a line in the code table: with the standard Categoria list,
      // "1" shows "mucose". Text that is not a number or is out of range shows nothing.
      const int i = t.fieldByName(f.name).asString().trimmed().toInt(&ok);
      lk->setValue(ok && i >= 0 && i < f.lookup.size() ? QVariant(f.lookup[i]) : QVariant());
    }
  };
}

// The handlers capture this object, so they must be off the table before it goes. The table
// therefore has to exist still at this point.
TPatologie::~TPatologie() {
  m_table->afterPost = nullptr;
  m_table->afterDelete = nullptr;
  m_table->beforePost = nullptr;
  m_table->onCalcFields = nullptr;
}

// The order and names matter beyond display: the first field, C0, is the unique key, and Seleziona
// looks up C4 and C5 by name to set the filter.
QByteArray TPatologie::StandardStructure() {
  return QByteArrayLiteral(
      "<Patologie><Struttura><Campi>"
      "<C0 Label=\"Sigla\" Tipo=\"String\" Size=\"8\"/>"
      "<C1 Label=\"Nome\" Tipo=\"String\" Size=\"60\"/>"
      "<C2 Label=\"Categoria\" Tipo=\"String\" Size=\"8\"/>"
      "<C3 Label=\"Descrizione\" Tipo=\"Memo\"/>"
      "<C4 Label=\"Filtra Prestazioni\" Tipo=\"Bool\"/>"
      "<C5 Label=\"Sigle Prestazioni\" Tipo=\"Memo\" Visible=\"1\"/>"
      "</Campi><lookup><C2>dentarie\nmucose\nossee\nsalivari\nneurologiche</C2></lookup>"
      "</Struttura></Patologie>");
}

// ---------------------------------------------------------------- stored documents

void TPatologie::ensureSettingsRow() {
  // SetStruttura and storeDati call this first so that their edit() has a record to work on.
  // PROGRESSIVO is filled only where the data set has that column.
  if (!m_settings->active()) m_settings->open();
  if (!m_settings->isEmpty()) return;
  m_settings->append();
  m_settings->fieldByName("ID").setAsInteger(21);
  if (ds::Field* p = m_settings->findField("PROGRESSIVO")) p->setAsInteger(0);
  m_settings->fieldByName("TIPO1").setAsString("PatologieImp");
  m_settings->fieldByName("TIPO2").setAsString("PatologieDati");
  m_settings->post();
}

// A closed or empty settings set gives empty bytes, which the loading code treats like a document
// that was never stored.
QByteArray TPatologie::Struttura() const {
  return m_settings->active() && !m_settings->isEmpty() ? m_settings->fieldByName("STRUCT_1").asBytes() : QByteArray();
}

QByteArray TPatologie::Dati() const {
  return m_settings->active() && !m_settings->isEmpty() ? m_settings->fieldByName("STRUCT_2").asBytes() : QByteArray();
}

void TPatologie::SetStruttura(const QByteArray& xml) {
  ensureSettingsRow();
  m_settings->edit();
  m_settings->fieldByName("STRUCT_1").setAsBytes(xml);
  m_settings->post();
}

void TPatologie::storeDati(const QByteArray& xml) {
  ensureSettingsRow();
  m_settings->edit();
  // ImportaDatieStruttura passes empty bytes when its file has no records; clearing the field
  // keeps records of the previous structure from staying behind.
  if (xml.isEmpty())
    m_settings->fieldByName("STRUCT_2").clear();
  else
    m_settings->fieldByName("STRUCT_2").setAsBytes(xml);
  m_settings->post();
}

void TPatologie::writeStandardStructure() {
  SetStruttura(StandardStructure());
  const QString file = QDir(settings::programFolder()).filePath("Patologie.xml");
  // A Patologie.xml in the program folder supplies the first records. LeggiImpostazioniPatologie
  // calls this with m_loading set, so the import only stores them and LeggiDati reads them
  // afterwards.
  if (QFile::exists(file)) ImportaDatiDaFile(file);  // errors ignored
}

// ---------------------------------------------------------------- the table

bool TPatologie::buildTable(const QByteArray& structure) {
  // Everything is parsed into a local list before the table is touched, so a refused structure
  // returns false and leaves the current table and m_fields as they were.
  QDomDocument doc;
  if (!parse(structure, doc)) return false;
  const QDomElement s = doc.documentElement().firstChildElement("Struttura");
  const QDomElement campi = s.firstChildElement("Campi");
  if (campi.firstChildElement().isNull()) return false;

  std::vector<FieldInfo> fields;
  for (QDomElement c = campi.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    FieldInfo f;
    f.name = c.tagName();
    f.label = c.attribute("Label");
    f.tipo = c.attribute("Tipo");
    bool ok = false;
    const int size = c.attribute("Size").toInt(&ok);
    // A missing, unreadable, zero or negative size becomes 100. Only String fields use it.
    f.size = ok && size > 0 ? size : 100;
    // Only "0" hides a field; without the attribute it is visible.
    f.visible = c.attribute("Visible") != QLatin1String("0");
    // XML tells C2 from c2, but the code tables are kept under upper-case names, so names that
    // differ only in case refuse the structure.
    for (const FieldInfo& g : fields)
      if (g.name.compare(f.name, Qt::CaseInsensitive) == 0) return false;
    fields.push_back(f);
  }
  // Code tables: the first visible field of the name shows the description.
  for (QDomElement l = s.firstChildElement("lookup").firstChildElement(); !l.isNull(); l = l.nextSiblingElement()) {
    // A code table naming an unknown or hidden field is ignored.
    for (FieldInfo& f : fields)
      if (f.visible && f.lookup.isEmpty() && f.name.compare(l.tagName(), Qt::CaseInsensitive) == 0) {
        // A line's position is its code, so empty lines in the middle are kept: removing one would
        // renumber all those after it. Only empty lines at the end are dropped.
        for (QString line : l.text().split('\n')) {
          line.remove('\r');
          f.lookup << line;
        }
        while (!f.lookup.isEmpty() && f.lookup.last().isEmpty()) f.lookup.removeLast();
        break;
      }
  }

  m_table->close();
  m_table->clearCalcFields();
  m_table->clearFields();
  // This destroys the code tables of the previous structure. Pointers obtained from CodeTable
  // before a rebuild are invalid afterwards and must be fetched again.
  m_codeTables.clear();
  m_codeTableOf.clear();
  for (const FieldInfo& f : fields) {
    const ds::FieldType t = typeOf(f.tipo);
    ds::Field& field = m_table->addField(f.name, t, t == ds::FieldType::String ? f.size : 0);
    if (!f.label.isEmpty()) field.setDisplayLabel(f.label);
    if (!f.lookup.isEmpty()) {
      m_table->addCalcField("LK" + f.name, ds::FieldType::String, 30);
      auto codes = std::make_unique<ds::MemDataSet>();
      codes->setObjectName("kbmLookup" + f.name);
      codes->addField("Sigla", ds::FieldType::String, 8);
      codes->addField("Descrizione", ds::FieldType::String, 80);
      codes->open();
      // Sigla is the index that onCalcFields turns back into text, so "2" stands beside "ossee" in
      // the standard list.
      for (int i = 0; i < f.lookup.size(); ++i) {
        codes->append();
        codes->field(0).setAsString(QString::number(i));
        codes->field(1).setAsString(f.lookup[i]);
        codes->post();
      }
      m_codeTableOf.insert(f.name.toUpper(), codes.get());
      m_codeTables.push_back(std::move(codes));
    }
  }
  for (const FieldInfo& f : fields)
    if (!f.lookup.isEmpty()) m_table->fieldByName("LK" + f.name).setDisplayLabel(f.label.isEmpty() ? f.name : f.label);
  // front() is valid because a Campi without elements was refused above. The index is on the same
  // field that beforePost and Trova use as the key.
  m_table->setIndexFieldNames(fields.front().name);
  // m_fields changes hands before the table opens, so onCalcFields works with the new definitions
  // from the first record on.
  m_fields = std::move(fields);
  m_table->open();
  return true;
}

QString TPatologie::SalvaStruttura(const QByteArray& text, const QByteArray& backup) {
  // Pending edits are stored first, because the rebuild below discards the rows.
  SalvaDati();
  SetStruttura(text);
  QString warning;
  m_loading = true;
  // A trial build to find out whether the text is usable. On failure the backup, or an empty
  // structure, takes its place before the real load below, and an empty one makes that load write
  // the standard structure.
  const bool built = buildTable(text);
  m_loading = false;
  if (!built) {
    if (!backup.isEmpty()) {
      warning = QStringLiteral(" Si è verificato un errore, viene tentato il ripstino di una struttura di backup");
      SetStruttura(backup);
    } else {
      warning = QStringLiteral(" Si è verificato un errore, viene riepistinata la struttura iniziale");
      SetStruttura(QByteArray());
    }
  }
  LeggiImpostazioniPatologie();
  return warning;
}

void TPatologie::LeggiImpostazioniPatologie() {
  m_loading = true;
  m_table->disableControls();
  try {
    ensureSettingsRow();
    // The standard structure steps in twice: when nothing is stored, and when what is stored
    // cannot be built.
    if (Struttura().trimmed().isEmpty()) writeStandardStructure();
    if (!buildTable(Struttura())) {
      writeStandardStructure();
      buildTable(Struttura());
    }
  } catch (...) {
    // Both states are restored before the exception goes on; otherwise later edits would not count
    // as changes and the attached controls would stay disabled.
    m_loading = false;
    m_table->enableControls();
    throw;
  }
  // LeggiDati sets and clears the flag itself.
  m_loading = false;
  LeggiDati();
  m_table->enableControls();
  m_loaded = true;
}

void TPatologie::appendRecords(const QDomElement& dati, bool merge) {
  for (QDomElement r = dati.firstChildElement("Record"); !r.isNull(); r = r.nextSiblingElement("Record")) {
    const QDomElement first = r.firstChildElement();
    // The record's first element is taken as its code, which is the order dataDocument writes.
    // When merging, a known code edits the existing row, and fields missing from the file keep
    // their values.
    if (merge && !first.isNull() && Trova(first.text().trimmed()))
      m_table->edit();
    else
      m_table->append();
    try {
      for (QDomElement e = r.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        ds::Field* f = m_table->findField(e.tagName());
        // Elements without a matching field are skipped, so records written under another
        // structure load as far as their names still fit.
        if (!f || f->isCalculated()) continue;
        f->setAsString(e.text());
      }
      m_table->post();
    } catch (const lm::Error&) {
      m_table->cancel();  // a record the table refuses (a second one with the same code)
    }
  }
}

void TPatologie::LeggiDati() {
  m_loading = true;
  m_table->disableControls();
  // All rows are replaced, including edits not yet saved. A missing or unreadable document leaves
  // the table empty.
  m_table->emptyTable();
  if (!m_table->active()) m_table->open();
  QDomDocument doc;
  if (parse(Dati(), doc)) {
    const QDomElement dati = doc.documentElement().firstChildElement("PatologieDati");
    if (!dati.isNull()) appendRecords(dati, false);
  }
  m_table->first();
  m_table->enableControls();
  m_loading = false;
  // The table now mirrors the stored document.
  m_changed = false;
}

QDomDocument TPatologie::dataDocument(const QStringList* onlyCodes) const {
  QDomDocument doc;
  QDomElement root = doc.createElement("Patologie");
  doc.appendChild(root);
  QDomElement dati = doc.createElement("PatologieDati");
  root.appendChild(dati);
  // A closed table still gives a document with an empty PatologieDati element, the element the
  // data imports require.
  if (!m_table->active()) return doc;
  // Visiting the rows moves the table's cursor, so the position is kept and restored, with
  // controls disabled meanwhile so that views do not follow.
  const ds::Bookmark here = m_table->bookmark();
  m_table->disableControls();
  for (m_table->first(); !m_table->eof(); m_table->next()) {
    if (onlyCodes && !onlyCodes->contains(m_table->field(0).asString())) continue;
    QDomElement rec = doc.createElement("Record");
    for (int i = 0; i < m_table->fieldCount(); ++i) {
      const ds::Field& f = m_table->field(i);
      // Calculated fields are left out because onCalcFields derives them again from the stored
      // index.
      if (f.isCalculated() || f.isNull()) continue;
      const QString v = f.asString();
      if (v.isEmpty()) continue;
      QDomElement e = doc.createElement(f.fieldName());
      e.appendChild(doc.createTextNode(v));
      rec.appendChild(e);
    }
    dati.appendChild(rec);
  }
  if (m_table->bookmarkValid(here)) m_table->gotoBookmark(here);
  m_table->enableControls();
  return doc;
}

void TPatologie::SalvaDati() {
  if (!m_table->active()) return;
  // The post must precede the test of m_changed: an edit still open sets the flag only through
  // afterPost and would otherwise be skipped.
  if (m_table->isEditing()) m_table->post();
  if (!m_changed) return;
  storeDati(dataDocument(nullptr).toByteArray());
  m_changed = false;
}

// Gives nullptr for a field without a code table. The name is upper-cased to match the keys set in
// buildTable.
ds::MemDataSet* TPatologie::CodeTable(const QString& field) const { return m_codeTableOf.value(field.toUpper()); }

QStringList TPatologie::VisibleColumns() const {
  QStringList out;
  // A field with a code table is represented by its LK column, so the description appears instead
  // of the index.
  for (const FieldInfo& f : m_fields)
    if (f.visible) out << (f.lookup.isEmpty() ? f.name : "LK" + f.name);
  return out;
}

bool TPatologie::Trova(const QString& code) {
  if (!m_table->active() || m_table->fieldCount() == 0) return false;
  // On success the table stands on the record found; appendRecords edits that record and
  // MostraInfo shows it.
  return m_table->locate(m_table->field(0).fieldName(), code.trimmed());
}

// ---------------------------------------------------------------- dialogs

void TPatologie::Imposta(QWidget* parent) {
  EnsureLoaded();
  if (!hooks.EditDlg) return;
  if (hooks.EditDlg(*this, parent, DlgMode::Edit)) SalvaDati();
}

bool TPatologie::Seleziona(QWidget* parent, QString& code) {
  EnsureLoaded();
  // Without a dialog, after a cancel or with an empty table, both code and the current filter stay
  // untouched.
  if (!hooks.EditDlg || !hooks.EditDlg(*this, parent, DlgMode::Pick) || m_table->isEmpty()) return false;
  code = m_table->field(0).asString();
  ds::Field* filtra = m_table->findField("C4");
  ds::Field* sigle = m_table->findField("C5");
  // The filter needs C4 ticked and text in C5. Otherwise, also when the structure lacks these
  // fields, the filter of an earlier choice is removed.
  if (filtra && sigle && filtra->asBoolean() && !sigle->asString().trimmed().isEmpty())
    CreaFiltro(sigle->asString());
  else
    ResetFiltro();
  return true;
}

void TPatologie::MostraInfo(QWidget* parent, const QString& code) {
  EnsureLoaded();
  if (code.trimmed().isEmpty() || !Trova(code) || !hooks.EditDlg) return;
  hooks.EditDlg(*this, parent, DlgMode::Info);
}

bool TPatologie::SelezionaPrestazioni(QWidget* parent, QString& text) {
  text.clear();
  if (!m_priceLists || !hooks.SelCodDlg) return false;
  return hooks.SelCodDlg(*m_priceLists, parent, text) && !text.isEmpty();
}

// ---------------------------------------------------------------- exchange

QString TPatologie::writeFile(const QString& path, const QByteArray& bytes) const {
  // QSaveFile replaces the target only at commit, so a failed write leaves an existing file as it
  // was.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    return QStringLiteral("Impossibile scrivere il file %1: %2").arg(path, f.errorString());
  return {};
}

QString TPatologie::EsportaStruttura(const QString& path) { return writeFile(path, Struttura()); }

// This exports the stored document, without edits not yet saved. EsportaDatieStruttura and
// EsportaSelezione read the live table instead.
QString TPatologie::EsportaDatiSuFile(const QString& path) { return writeFile(path, Dati()); }

QString TPatologie::EsportaDatieStruttura(const QString& path) {
  QDomDocument doc;
  if (!parse(Struttura(), doc)) return QString::fromLatin1(kFileErrato);
  QDomDocument data = dataDocument(nullptr);
  // The node belongs to another document, so it has to be imported, with its children, before it
  // can be appended.
  doc.documentElement().appendChild(doc.importNode(data.documentElement().firstChildElement("PatologieDati"), true));
  return writeFile(path, doc.toByteArray());
}

QString TPatologie::EsportaSelezione(const QString& path, const QStringList& codes) {
  // An empty selection means the current record.
  QStringList chosen = codes;
  if (chosen.isEmpty() && m_table->active() && !m_table->isEmpty()) chosen << m_table->field(0).asString();
  return writeFile(path, dataDocument(&chosen).toByteArray());
}

QString TPatologie::ImportaDatiDaFile(const QString& path) {
  bool ok = false;
  const QByteArray bytes = readFile(path, &ok);
  QDomDocument doc;
  if (!ok || !parse(bytes, doc) || doc.documentElement().firstChildElement("PatologieDati").isNull())
    return QString::fromLatin1(kFileErrato);
  storeDati(bytes);
  // During a load the records are read later by LeggiDati. Otherwise an open table is refreshed at
  // once, which drops its unsaved edits.
  if (!m_loading && m_table->active()) LeggiDati();
  return {};
}

QString TPatologie::ImpAggiungiDatiDaFile(const QString& path) {
  bool ok = false;
  const QByteArray bytes = readFile(path, &ok);
  QDomDocument doc;
  if (!ok || !parse(bytes, doc) || doc.documentElement().firstChildElement("PatologieDati").isNull())
    return QString::fromLatin1(kFileErrato);
  // The table must be loaded before merging, since existing codes are searched in it.
  EnsureLoaded();
  appendRecords(doc.documentElement().firstChildElement("PatologieDati"), true);
  // Set even when no record was posted, so that SalvaDati writes in any case.
  m_changed = true;
  SalvaDati();
  return {};
}

QString TPatologie::ImportaDatieStruttura(const QString& path) {
  QByteArray bytes;
  QDomDocument doc;
  if (const QString error = readStructureFile(path, bytes, doc); !error.isEmpty()) return error;
  // The file is split into a structure without records and data without structure. Copies of a
  // QDomDocument share their nodes, so each half needs its own clone before parts are removed.
  QDomDocument structure = doc.cloneNode(true).toDocument();
  QDomElement sd = structure.documentElement().firstChildElement("PatologieDati");
  if (!sd.isNull()) structure.documentElement().removeChild(sd);
  QDomDocument data = doc.cloneNode(true).toDocument();
  const bool hasData = !data.documentElement().firstChildElement("PatologieDati").isNull();
  data.documentElement().removeChild(data.documentElement().firstChildElement("Struttura"));
  SetStruttura(structure.toByteArray());
  storeDati(hasData ? data.toByteArray() : QByteArray());
  LeggiImpostazioniPatologie();
  return {};
}

QString TPatologie::ImportaStruttura(const QString& path) {
  QByteArray bytes;
  QDomDocument doc;
  if (const QString error = readStructureFile(path, bytes, doc); !error.isEmpty()) return error;
  // The current records are stored first and then read back into the new structure by field name;
  // values whose field no longer exists are not loaded.
  SalvaDati();
  SetStruttura(bytes);
  LeggiImpostazioniPatologie();
  return {};
}

// ---------------------------------------------------------------- filter

void TPatologie::CreaFiltro(const QString& text) {
  m_filter.clear();
  // Blank parts are dropped: "AB*, 12, ," gives "AB*" and "12".
  for (const QString& part : text.split(',')) {
    const QString p = part.trimmed();
    if (!p.isEmpty()) m_filter << p;
  }
}

bool TPatologie::AcceptPrestazione(const QString& code) const {
  const QString c = code.trimmed();
  for (const QString& p : m_filter) {
    // A final "*" matches by prefix, so "AB*" accepts "ab12" and a lone "*" accepts every code.
    // With an empty m_filter the loop finds nothing and the result is false.
    if (p.endsWith('*')) {
      if (c.startsWith(p.chopped(1), Qt::CaseInsensitive)) return true;
    } else if (c.compare(p, Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace chart
