/*
 * Builds the memory table a stock list is printed from. CreaTabellaStampa gives it the list's
 * fields plus a text field for each readable name, BeginCopy loads the name lists into hashes, and
 * MakeRow turns one source row into values in this table's field order. They share Lookups, whose
 * positions index the hashes and column maps, so the table is shaped first, then BeginCopy runs,
 * then rows are made.
 */
#include "PrintTable.h"

#include "DMMag.h"
#include "FbDatabase.h"

namespace stock {

namespace {
TStampaLookup product(const char* field, const char* result) {
  return {QString::fromLatin1(field), QStringLiteral("ID_PROD"), QStringLiteral("PRODOTTI"), QStringLiteral("ID_PROD"),
          QString::fromLatin1(result), {}};
}
TStampaLookup supplier() {
  return {QStringLiteral("Fornitore"), QStringLiteral("ID_FORN"), QStringLiteral("DITTE"), QStringLiteral("ID_FORN"),
          QStringLiteral("RAG_SOCIALE"), {}};
}
TStampaLookup agent(const char* field, const char* key) {
  return {QString::fromLatin1(field), QString::fromLatin1(key), QStringLiteral("RAPPRESENTANTI"), QStringLiteral("ID_RAPP"),
          QStringLiteral("RAG_SOCIALE"), {}};
}
}  // namespace

std::vector<TStampaLookup> StampaLookups(int type) {
  switch (type) {
    case 0:
      return {product("Codice", "CODICE"), product("Nome", "NOME"), supplier(), agent("Rappresentante", "ID_RAPP")};
    // DESTINATARI can hold the same SIGLA under several TIPO values, so TIPO = 0 keeps a name of
    // another kind from replacing the right one in the hash.
    case 1:
      return {product("Codice", "CODICE"), product("Nome", "NOME"),
              {QStringLiteral("Destinatario"), QStringLiteral("ID_DES"), QStringLiteral("DESTINATARI"), QStringLiteral("SIGLA"),
               QStringLiteral("DESCRIZIONE"), QStringLiteral("TIPO = 0")}};
    case 2:
    case 6:
      return {product("Codice", "CODICE"), product("Nome", "NOME")};
    case 3:
      return {{QStringLiteral("Categoria"), QStringLiteral("ID_CAT"), QStringLiteral("CATEGORIE"), QStringLiteral("SIGLA"),
               QStringLiteral("DESCRIZIONE"), {}},
              supplier(),
              agent("Rappresentante", "ID_RAPP")};
    case 4:
      return {agent("Rappresentante", "ID_RAPP"), agent("Rappresentante1", "ID_RAPP1"), agent("Rappresentante2", "ID_RAPP2")};
    case 5:
      return {supplier(), agent("Rappresentante", "ID_RAPP")};
    default:
      return {};
  }
}

TStampaTable::TStampaTable(QObject* parent) : ds::MemDataSet(parent) {}

void CreaTabellaStampa(ds::DataSet& dataset, TStampaTable& table, int type, TDMMag& mag) {
  table.setAutoCalcFields(false);
  if (table.active()) table.close();
  // The old shape goes first, so the table can be shaped again for another dataset or type.
  table.clearFields();
  // Calculated fields of the list become plain, writable fields: the copied rows keep their values.
  for (ds::FieldDef def : dataset.fieldDefs()) {
    def.calculated = false;
    def.readOnly = false;
    def.required = false;
    table.addFieldDef(def);
  }
  table.Lookups.clear();
  for (const TStampaLookup& l : StampaLookups(type)) {
    // A list whose key the dataset lacks stays empty (a template may still name it).
    if (table.findField(l.field)) continue;
    // Lookups keeps only names whose field is added here; a field the dataset already has keeps
    // its copied value, which MakeRow would otherwise overwrite.
    table.addField(l.field, ds::FieldType::String, 30);
    table.Lookups.push_back(l);
  }
  // Held as a bare pointer, so mag must still exist whenever BeginCopy runs.
  table.Mag = &mag;
}

void TStampaTable::Restart() {
  if (!active()) open();
  emptyTable();
}

void TStampaTable::BeginCopy() {
  // Sized before the early return below, so without an open database rows are still copied and
  // their names stay null.
  m_names.assign(Lookups.size(), {});
  m_numberNames.assign(Lookups.size(), {});
  // MakeRow compares only the source's address, so this makes it map the columns again even for
  // the same dataset.
  m_sourceShape = nullptr;
  if (!Mag || !Mag->IBDatabaseMagaz.connected()) return;
  QHash<QString, QHash<QString, QString>> read;  // "TABLE.KEY.RESULT" read once
  for (size_t i = 0; i < Lookups.size(); ++i) {
    const TStampaLookup& l = Lookups[i];
    // Lookups share a query when table, key, result and condition all match: the three agents of
    // type 4 cost one read.
    const QString id = l.listTable + '.' + l.listKey + '.' + l.listResult + '.' + l.listWhere;
    if (!read.contains(id)) {
      QHash<QString, QString> names;
      db::Query q(&Mag->IBDatabaseMagaz, &Mag->IBTransactionMag);
      q.setSQL(QStringLiteral("select %1, %2 from %3%4")
                   .arg(l.listKey, l.listResult, l.listTable,
                        l.listWhere.isEmpty() ? QString() : QStringLiteral(" where ") + l.listWhere));
      // Keys are trimmed here and in MakeRow so that blank padding cannot hide a match, and names
      // are cut to their field's 30 characters. For a repeated key the last row read wins.
      q.execute();
      while (q.next()) names.insert(q.variant(0).toString().trimmed(), q.variant(1).toString().left(30));
      q.close();
      read.insert(id, names);
    }
    m_names[i] = read.value(id);
    // Keys that read as whole numbers are also filed by value, so MakeRow can match an integer key
    // without turning it into text.
    for (auto it = m_names[i].cbegin(); it != m_names[i].cend(); ++it) {
      bool number = false;
      const qint64 n = it.key().toLongLong(&number);
      if (number) m_numberNames[i].insert(n, it.value());
    }
  }
}

// Resolves field names to column positions once per source, with -1 for a field or key the source
// lacks.
void TStampaTable::mapSource(ds::DataSet& source) {
  m_sourceShape = &source;
  m_sourceIndex.assign(size_t(fieldCount()), -1);
  for (int i = 0; i < fieldCount(); ++i)
    if (ds::Field* f = source.findField(field(i).fieldName())) m_sourceIndex[size_t(i)] = f->index();
  m_keyIndex.clear();
  m_nameIndex.clear();
  for (const TStampaLookup& l : Lookups) {
    ds::Field* f = source.findField(l.keyField);
    m_keyIndex.push_back(f ? f->index() : -1);
    m_nameIndex.push_back(fieldByName(l.field).index());
  }
}

std::vector<QVariant> TStampaTable::MakeRow(ds::DataSet& source, int sourceRow) const {
  auto* self = const_cast<TStampaTable*>(this);
  if (m_sourceShape != &source) self->mapSource(source);
  std::vector<QVariant> row(static_cast<size_t>(fieldCount()));
  for (size_t i = 0; i < m_sourceIndex.size(); ++i)
    if (m_sourceIndex[i] >= 0) row[i] = source.valueAt(sourceRow, m_sourceIndex[i]);
  // For type 1, ID_PROD 1 is found by number and puts a code such as GU01 in Codice, while ID_DES
  // S2 is found as text. A null or unlisted key leaves the name null.
  for (size_t k = 0; k < Lookups.size(); ++k) {
    // The size check covers a row made before BeginCopy, which gets no names.
    if (m_keyIndex[k] < 0 || k >= m_names.size()) continue;
    const QVariant key = source.valueAt(sourceRow, m_keyIndex[k]);
    if (key.isNull()) continue;
    const int type = key.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short) {
      const auto it = m_numberNames[k].constFind(key.toLongLong());
      if (it != m_numberNames[k].constEnd()) row[size_t(m_nameIndex[k])] = *it;
      continue;
    }
    const auto it = m_names[k].constFind(key.toString().trimmed());
    if (it != m_names[k].constEnd()) row[size_t(m_nameIndex[k])] = *it;
  }
  return row;
}

}  // namespace stock
