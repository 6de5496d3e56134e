#include "MemDataSet.h"

#include <algorithm>
#include <cstring>
#include <limits>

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
  // Identical ASCII runs are passed four characters at a time: texts of a sorted table
  // often share long heads.
  for (; i + 4 <= n; i += 4) {
    quint64 wx, wy;
    std::memcpy(&wx, x + i, sizeof wx);
    std::memcpy(&wy, y + i, sizeof wy);
    if (wx != wy || (wx & 0xFF80FF80FF80FF80ULL) != 0) break;
  }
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

// Two values of an index field compared, nulls first, as the table orders them.
int compareValues(FieldType t, const QVariant& x, const QVariant& y) {
  if (t == FieldType::Date && x.typeId() == QMetaType::QDate && y.typeId() == QMetaType::QDate) {
    // as QDate orders them (an invalid one first), without the generic null test
    const qint64 jx = static_cast<const QDate*>(x.constData())->toJulianDay();
    const qint64 jy = static_cast<const QDate*>(y.constData())->toJulianDay();
    return jx < jy ? -1 : (jy < jx ? 1 : 0);
  }
  const bool xn = isNullValue(x), yn = isNullValue(y);
  if (xn || yn) return xn == yn ? 0 : (xn ? -1 : 1);
  if (t == FieldType::String || t == FieldType::Memo) {
    QString sx, sy;
    return compareNoCase(textOf(x, sx), textOf(y, sy));
  }
  if (t == FieldType::Currency) {
    const Currency cx = x.value<Currency>(), cy = y.value<Currency>();
    return cx < cy ? -1 : (cy < cx ? 1 : 0);
  }
  if (x.typeId() == QMetaType::Int && y.typeId() == QMetaType::Int) {
    const int ix = *static_cast<const int*>(x.constData()), iy = *static_cast<const int*>(y.constData());
    return ix < iy ? -1 : (iy < ix ? 1 : 0);
  }
  if (t == FieldType::DateTime && x.typeId() == QMetaType::QDateTime && y.typeId() == QMetaType::QDateTime) {
    const QDateTime& dx = *static_cast<const QDateTime*>(x.constData());
    const QDateTime& dy = *static_cast<const QDateTime*>(y.constData());
    if (dx.isValid() && dy.isValid() && dx.timeSpec() == Qt::LocalTime && dy.timeSpec() == Qt::LocalTime) {
      // Local times as the clock reads them: day, then time of day (no time-zone lookup).
      const qint64 jx = dx.date().toJulianDay(), jy = dy.date().toJulianDay();
      if (jx != jy) return jx < jy ? -1 : 1;
      const int mx = dx.time().msecsSinceStartOfDay(), my = dy.time().msecsSinceStartOfDay();
      return mx < my ? -1 : (my < mx ? 1 : 0);
    }
    return dx < dy ? -1 : (dy < dx ? 1 : 0);
  }
  const auto o = QVariant::compare(x, y);
  return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
}

// A row's value of one index field, taken once before a sort: a number that orders as the
// value does, a text read in place, or (a value of another type) a mark that sends the
// comparison to compareValues.
struct SortKey {
  enum Kind : quint8 { Null, Number, Real, Text, Other };
  union {
    qint64 n;
    double f;
    const char16_t* s;
  };
  qint32 len;
  Kind kind;
};

constexpr int kCompareValues = 2;  // compareKeys: the keys do not decide

SortKey keyOf(FieldType t, const QVariant& v) {
  SortKey k;
  k.n = 0;
  k.len = 0;
  k.kind = SortKey::Other;
  if (isNullValue(v)) {
    k.kind = SortKey::Null;
    return k;
  }
  const int id = v.typeId();
  switch (t) {
    case FieldType::String:
    case FieldType::Memo:
      if (id == QMetaType::QString) {
        const QString& s = *static_cast<const QString*>(v.constData());
        if (s.size() <= std::numeric_limits<qint32>::max()) {
          k.s = reinterpret_cast<const char16_t*>(s.utf16());
          k.len = qint32(s.size());
          k.kind = SortKey::Text;
        }
      }
      break;
    case FieldType::Currency:
      if (v.metaType() == QMetaType::fromType<Currency>()) {
        k.n = static_cast<const Currency*>(v.constData())->raw();
        k.kind = SortKey::Number;
      }
      break;
    case FieldType::Date:
      if (id == QMetaType::QDate) {
        k.n = static_cast<const QDate*>(v.constData())->toJulianDay();
        k.kind = SortKey::Number;
      }
      break;
    case FieldType::DateTime:
      if (id == QMetaType::QDateTime) {
        const QDateTime& d = *static_cast<const QDateTime*>(v.constData());
        if (!d.isValid() || d.timeSpec() != Qt::LocalTime) break;
        const qint64 jd = d.date().toJulianDay();
        if (jd > -100000000000LL && jd < 100000000000LL) {  // ms of the day added without overflow
          k.n = jd * 86400000 + d.time().msecsSinceStartOfDay();
          k.kind = SortKey::Number;
        }
      }
      break;
    default:
      if (id == QMetaType::Int) {
        k.n = *static_cast<const int*>(v.constData());
        k.kind = SortKey::Number;
      } else if (id == QMetaType::LongLong) {
        k.n = *static_cast<const qlonglong*>(v.constData());
        k.kind = SortKey::Number;
      } else if (id == QMetaType::Double) {
        k.f = *static_cast<const double*>(v.constData());
        k.kind = SortKey::Real;
      }
      break;
  }
  return k;
}

// -1, 0, 1; kCompareValues where the two values must be compared as values.
int compareKeys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) {
    if (a.kind == SortKey::Null) return -1;
    if (b.kind == SortKey::Null) return 1;
    return kCompareValues;
  }
  switch (a.kind) {
    case SortKey::Null:
      return 0;
    case SortKey::Number:
      return a.n < b.n ? -1 : (b.n < a.n ? 1 : 0);
    case SortKey::Real:
      return a.f < b.f ? -1 : (b.f < a.f ? 1 : 0);
    case SortKey::Text:
      return compareNoCase(QStringView(a.s, a.len), QStringView(b.s, b.len));
    default:
      return kCompareValues;
  }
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

bool MemDataSet::lessRows(const std::vector<QVariant>& ra, const std::vector<QVariant>& rb) const {
  for (size_t n = 0; n < m_index.size(); ++n) {
    const int k = m_index[n];
    const bool desc = k < 0;
    const int i = desc ? ~k : k;
    const int c = compareValues(m_indexTypes[n], ra[size_t(i)], rb[size_t(i)]);
    if (c != 0) return desc ? c > 0 : c < 0;
  }
  return false;
}

namespace {
// Puts the rows listed in `order` in the order of the index (fields, descending flags as
// kept in MemDataSet::m_index, their types), stably, each row's keys taken once through
// valueAt(row, field); false when they were in order already (order untouched).
template <class ValueAt>
bool orderByIndex(const std::vector<int>& index, const std::vector<FieldType>& types, std::vector<int>& order,
                  ValueAt valueAt) {
  const size_t n = order.size(), k = index.size();
  std::vector<int> field(k);
  std::vector<char> desc(k);
  for (size_t j = 0; j < k; ++j) {
    desc[j] = index[j] < 0;
    field[j] = desc[j] ? ~index[j] : index[j];
  }
  std::vector<SortKey> keys(n * k);
  for (size_t p = 0; p < n; ++p)
    for (size_t j = 0; j < k; ++j) keys[p * k + j] = keyOf(types[j], valueAt(order[p], field[j]));
  // positions, not rows: the keys are stored by position
  std::vector<int> pos(n);
  for (size_t p = 0; p < n; ++p) pos[p] = int(p);
  const auto less = [&](int a, int b) {
    const SortKey* x = &keys[size_t(a) * k];
    const SortKey* y = &keys[size_t(b) * k];
    for (size_t j = 0; j < k; ++j) {
      int c = compareKeys(x[j], y[j]);
      if (c == kCompareValues)
        c = compareValues(types[j], valueAt(order[size_t(a)], field[j]), valueAt(order[size_t(b)], field[j]));
      if (c != 0) return desc[j] ? c > 0 : c < 0;
    }
    return false;
  };
  if (std::is_sorted(pos.begin(), pos.end(), less)) return false;
  std::stable_sort(pos.begin(), pos.end(), less);
  std::vector<int> sorted(n);
  for (size_t p = 0; p < n; ++p) sorted[p] = order[size_t(pos[p])];
  order = std::move(sorted);
  return true;
}

// Rows of values taken in the given order.
void reorderRows(std::vector<std::vector<QVariant>>& rows, const std::vector<int>& order) {
  std::vector<std::vector<QVariant>> sorted;
  sorted.reserve(rows.size());
  for (int i : order) sorted.push_back(std::move(rows[size_t(i)]));
  rows = std::move(sorted);
}
}  // namespace

void MemDataSet::sortRows(std::vector<std::vector<QVariant>>& rows) const {
  if (m_index.empty()) return;
  std::vector<int> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  if (orderByIndex(m_index, m_indexTypes, order,
                   [&rows](int r, int f) -> const QVariant& { return rows[size_t(r)][size_t(f)]; }))
    reorderRows(rows, order);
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
    if (orderByIndex(m_index, m_indexTypes, order,
                     [this](int r, int f) -> const QVariant& { return m_rows[size_t(r)][size_t(f)]; }))
      reorderRows(m_rows, order);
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
