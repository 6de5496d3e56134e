#include "MemDataSet.h"

#include <algorithm>

namespace ds {

namespace {
bool isNullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// A text value read in place: sorting compares texts many times, each without a conversion.
QStringView textOf(const QVariant& v, QString& spare) {
  if (v.metaType().id() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
  spare = v.toString();
  return spare;
}

// Text compared without regard to case, as QString::compare(Qt::CaseInsensitive) orders
// it: the ASCII head of the two texts folded in place, the rest (from the first other
// character) left to Qt. A sort compares texts n log n times: most are ASCII.
int compareNoCase(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  const char16_t* x = a.utf16();
  const char16_t* y = b.utf16();
  qsizetype i = 0;
  for (; i < n; ++i) {
    char16_t cx = x[i], cy = y[i];
    if (cx >= 0x80 || cy >= 0x80) return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
    if (cx == cy) continue;
    if (cx >= 'A' && cx <= 'Z') cx += 'a' - 'A';
    if (cy >= 'A' && cy <= 'Z') cy += 'a' - 'A';
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

MemDataSet::MemDataSet(QObject* parent) : DataSet(parent) {}

void MemDataSet::addFieldDef(const FieldDef& def) {
  if (active()) fail("i campi si definiscono a tabella chiusa");
  if (def.name.trimmed().isEmpty()) fail("nome di campo vuoto");
  for (const FieldDef& d : m_defs)
    if (d.name.compare(def.name.trimmed(), Qt::CaseInsensitive) == 0) fail(QString("campo '%1' già definito").arg(def.name));
  if (def.calculated) {
    addCalcField(def.name, def.type, def.size);
    return;
  }
  FieldDef d = def;
  d.name = d.name.trimmed();
  m_defs.push_back(d);
  m_rows.clear();
  m_deleted.clear();
  setFieldDefs(m_defs);
}

Field& MemDataSet::addField(const QString& name, FieldType type, int size, bool required) {
  FieldDef d;
  d.name = name;
  d.type = type;
  d.size = size;
  d.required = required;
  addFieldDef(d);
  return fieldByName(name);
}

void MemDataSet::clearFields() {
  if (active()) fail("i campi si definiscono a tabella chiusa");
  m_defs.clear();
  m_rows.clear();
  m_deleted.clear();
  setFieldDefs(m_defs);
}

void MemDataSet::setIndexFieldNames(const QString& fields) {
  m_indexNames = fields;
  resolveIndex();
  if (active()) refresh();
}

void MemDataSet::resolveIndex() {
  // A field named "X DESC" sorts descending; it is kept as ~index.
  m_index.clear();
  m_indexTypes.clear();
  for (QString n : m_indexNames.split(';', Qt::SkipEmptyParts)) {
    n = n.trimmed();
    const bool desc = n.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive);
    if (desc) n = n.left(n.size() - 5).trimmed();
    Field* f = findField(n);
    if (!f || f->isCalculated()) fail(QString("campo d'indice '%1' non trovato").arg(n));
    m_index.push_back(desc ? ~f->index() : f->index());
    m_indexTypes.push_back(f->dataType());
  }
}

bool MemDataSet::lessThan(int a, int b) const { return lessRows(m_rows[size_t(a)], m_rows[size_t(b)]); }

void MemDataSet::sortRows(std::vector<std::vector<QVariant>>& rows) const {
  if (m_index.empty()) return;
  std::stable_sort(rows.begin(), rows.end(),
                   [this](const std::vector<QVariant>& a, const std::vector<QVariant>& b) { return lessRows(a, b); });
}

bool MemDataSet::lessRows(const std::vector<QVariant>& ra, const std::vector<QVariant>& rb) const {
  for (size_t n = 0; n < m_index.size(); ++n) {
    const int k = m_index[n];
    const bool desc = k < 0;
    const int i = desc ? ~k : k;
    const QVariant& x = ra[size_t(i)];
    const QVariant& y = rb[size_t(i)];
    const FieldType t = m_indexTypes[n];
    int c = 0;
    if (t == FieldType::Date && x.typeId() == QMetaType::QDate && y.typeId() == QMetaType::QDate) {
      // Two dates compared in place, as QDate orders them (an invalid one first): a sort
      // compares them n log n times, and the generic null test and comparison cost more
      // than the rest of a step.
      const qint64 jx = static_cast<const QDate*>(x.constData())->toJulianDay();
      const qint64 jy = static_cast<const QDate*>(y.constData())->toJulianDay();
      c = jx < jy ? -1 : (jy < jx ? 1 : 0);
      if (c != 0) return desc ? c > 0 : c < 0;
      continue;
    }
    const bool xn = isNullValue(x), yn = isNullValue(y);
    if (xn || yn) {
      if (xn != yn) return desc ? yn : xn;
      continue;
    }
    if (t == FieldType::String || t == FieldType::Memo) {
      QString sx, sy;
      c = compareNoCase(textOf(x, sx), textOf(y, sy));
    } else if (t == FieldType::Currency) {
      const Currency cx = x.value<Currency>(), cy = y.value<Currency>();
      c = cx < cy ? -1 : (cy < cx ? 1 : 0);
    } else if (x.typeId() == QMetaType::Int && y.typeId() == QMetaType::Int) {
      const int ix = *static_cast<const int*>(x.constData()), iy = *static_cast<const int*>(y.constData());
      c = ix < iy ? -1 : (iy < ix ? 1 : 0);
    } else if (t == FieldType::DateTime && x.typeId() == QMetaType::QDateTime && y.typeId() == QMetaType::QDateTime) {
      // in place: a copy out of the variant would cost more than the comparison
      const QDateTime& dx = *static_cast<const QDateTime*>(x.constData());
      const QDateTime& dy = *static_cast<const QDateTime*>(y.constData());
      c = dx < dy ? -1 : (dy < dx ? 1 : 0);
    } else {
      const auto o = QVariant::compare(x, y);
      c = o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
    }
    if (c != 0) return desc ? c > 0 : c < 0;
  }
  return false;
}

void MemDataSet::compact() {
  std::vector<std::vector<QVariant>> rows;
  rows.reserve(m_rows.size());
  for (size_t i = 0; i < m_rows.size(); ++i)
    if (!m_deleted[i]) rows.push_back(std::move(m_rows[i]));
  m_rows = std::move(rows);
  m_deleted.assign(m_rows.size(), false);
}

void MemDataSet::doOpen() {
  if (m_defs.empty()) fail("la tabella in memoria non ha campi");
  compact();
  resolveIndex();
  // Rows are renumbered at every opening (compact): they are kept in the table's order
  // too, so that every later view of them, each filter's, is in order as it is read.
  if (!m_index.empty()) {
    std::vector<int> order(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    const auto less = [this](int a, int b) { return lessThan(a, b); };
    if (std::is_sorted(order.begin(), order.end(), less)) return;  // filled in order: nothing to move
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(m_rows.size());
    for (int i : order) rows.push_back(std::move(m_rows[size_t(i)]));
    m_rows = std::move(rows);
  }
}

void MemDataSet::refresh() {
  if (!active()) return;
  DataSet::refresh();
}

QVariant MemDataSet::sourceValue(int row, int fieldIndex) const { return m_rows[row][fieldIndex]; }

// A stored value of its field's own type, read by the typed getters without a copy
// of the QVariant and its conversion: text, whole numbers and amounts; the rest
// (and a value of another type) takes the QVariant path, which gives the same results.
db::DirectValue MemDataSet::sourceDirect(int row, int fieldIndex) const {
  const QVariant& v = m_rows[size_t(row)][size_t(fieldIndex)];
  db::DirectValue d;
  if (isNullValue(v)) {
    d.kind = db::DirectValue::Null;
    return d;
  }
  switch (field(fieldIndex).dataType()) {
    case FieldType::String:
    case FieldType::Memo:
      if (v.metaType() == QMetaType::fromType<QString>()) {
        d.kind = db::DirectValue::Text;
        d.text = *static_cast<const QString*>(v.constData());
      }
      break;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Int64:
      if (v.metaType() == QMetaType::fromType<int>()) {
        d.kind = db::DirectValue::Integer;
        d.number = *static_cast<const int*>(v.constData());
      } else if (v.metaType() == QMetaType::fromType<qlonglong>()) {
        d.kind = db::DirectValue::Integer;
        d.number = *static_cast<const qlonglong*>(v.constData());
      }
      break;
    case FieldType::Currency:
      if (v.metaType() == QMetaType::fromType<Currency>()) {
        d.kind = db::DirectValue::Money;
        d.number = static_cast<const Currency*>(v.constData())->raw();
      }
      break;
    default:
      break;
  }
  return d;
}

// The row's values are taken, not copied: post hands over a copy of its buffer that it
// does not read again (one allocation a post less, in a table of 100,000s of rows).
int MemDataSet::writeRow(bool inserting, int row, std::vector<QVariant>& values, const std::vector<QVariant>&) {
  if (inserting) {
    m_rows.push_back(std::move(values));
    m_deleted.push_back(false);
    return int(m_rows.size()) - 1;
  }
  m_rows[row] = std::move(values);
  return row;
}

void MemDataSet::appendRows(std::vector<std::vector<QVariant>>&& rows) {
  checkActive();
  checkBrowseMode();
  const size_t n = m_defs.size();
  // A value already of its field's type (a small whole number within its range) is kept
  // as it is; the others go through the field's conversion.
  std::vector<QMetaType> stored(n);
  for (size_t i = 0; i < n; ++i) {
    const FieldDef& d = m_defs[i];
    if (!((d.type == FieldType::Currency || d.type == FieldType::Float) && d.scale > 0)) stored[i] = storageType(d.type);
  }
  // Every row converted before any is kept: a refused value adds nothing.
  for (std::vector<QVariant>& row : rows) {
    if (row.size() > n) fail("riga con più valori dei campi della tabella");
    row.resize(n);
    for (size_t i = 0; i < n; ++i) {
      QVariant& v = row[i];
      // The type first: a null of any type is kept too, but asking a value whether it is null costs more.
      if (!v.isValid()) continue;
      if (v.metaType() == stored[i]) {
        if (m_defs[i].type != FieldType::SmallInt) continue;
        const int x = *static_cast<const int*>(v.constData());
        if (x >= -32768 && x <= 32767) continue;
      }
      if (v.isNull()) continue;
      v = field(int(i)).convert(v);
    }
  }
  m_rows.reserve(m_rows.size() + rows.size());
  for (std::vector<QVariant>& row : rows) m_rows.push_back(std::move(row));
  m_deleted.resize(m_rows.size(), false);
  rows.clear();
  refresh();
}

void MemDataSet::deleteRow(int row) { m_deleted[row] = true; }

void MemDataSet::emptyTable() {
  const bool wasActive = active();
  if (wasActive) {
    if (isEditing()) cancel();
    disableControls();
    close();
  }
  m_rows.clear();
  m_deleted.clear();
  if (wasActive) {
    open();
    enableControls();
  }
}

void MemDataSet::loadFromDataSet(DataSet& source, bool copyStructure) {
  if (active()) close();
  if (copyStructure) {
    std::vector<FieldDef> defs;
    for (const FieldDef& d : source.fieldDefs()) {
      if (d.calculated) continue;
      FieldDef c = d;
      c.readOnly = false;
      c.required = false;
      defs.push_back(c);
    }
    m_defs = defs;
    setFieldDefs(m_defs);
  }
  m_rows.clear();
  m_deleted.clear();
  // Pairs of (source field, our field) by name.
  std::vector<std::pair<Field*, int>> map;
  for (int i = 0; i < int(m_defs.size()); ++i)
    if (Field* f = source.findField(m_defs[i].name)) map.emplace_back(f, i);
  if (source.active()) {
    const Bookmark here = source.bookmark();
    source.disableControls();
    try {
      source.first();
      while (!source.eof()) {
        std::vector<QVariant> row(m_defs.size());
        for (const auto& [sf, i] : map) row[i] = field(i).convert(sf->value());
        m_rows.push_back(std::move(row));
        source.next();
      }
      if (source.bookmarkValid(here)) source.gotoBookmark(here);
    } catch (...) {
      source.enableControls();
      m_rows.clear();
      m_deleted.clear();
      throw;
    }
    source.enableControls();
  }
  m_deleted.assign(m_rows.size(), false);
  open();
}

}  // namespace ds
