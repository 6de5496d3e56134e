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
}  // namespace

void RowBlocks::reset(int width) {
  m_blocks.clear();
  m_rows = 0;
  m_width = size_t(std::max(width, 0));
  m_perBlock = std::max<size_t>(1, 65536 / (sizeof(QVariant) * std::max<size_t>(m_width, 1)));
}

QVariant* RowBlocks::addRow() {
  if (m_rows == m_blocks.size() * m_perBlock) m_blocks.push_back(std::make_unique<QVariant[]>(m_perBlock * m_width));
  return row(m_rows++);
}

void RowBlocks::truncate(size_t rows) {
  if (rows >= m_rows) return;
  const size_t blocks = (rows + m_perBlock - 1) / m_perBlock;
  m_blocks.resize(blocks);
  // the rest of a partly kept block: back to nulls, for the rows added next
  for (size_t r = rows; r < blocks * m_perBlock && r < m_rows; ++r)
    for (size_t i = 0; i < m_width; ++i) row(r)[i] = QVariant();
  m_rows = rows;
}

void RowBlocks::append(RowBlocks&& other) {
  if (m_rows == m_blocks.size() * m_perBlock && other.m_perBlock == m_perBlock && other.m_width == m_width) {
    for (auto& b : other.m_blocks) m_blocks.push_back(std::move(b));
    m_rows += other.m_rows;
  } else {
    const size_t w = std::min(m_width, other.m_width);
    for (size_t r = 0; r < other.m_rows; ++r) std::move(other.row(r), other.row(r) + w, addRow());
  }
  other.m_blocks.clear();
  other.m_rows = 0;
}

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
  m_cells.reset(int(m_defs.size()));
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
  m_cells.reset(0);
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
  for (QString n : m_indexNames.split(';', Qt::SkipEmptyParts)) {
    n = n.trimmed();
    const bool desc = n.endsWith(QLatin1String(" desc"), Qt::CaseInsensitive);
    if (desc) n = n.left(n.size() - 5).trimmed();
    Field* f = findField(n);
    if (!f || f->isCalculated()) fail(QString("campo d'indice '%1' non trovato").arg(n));
    m_index.push_back(desc ? ~f->index() : f->index());
  }
}

bool MemDataSet::lessThan(int a, int b) const {
  for (int k : m_index) {
    const bool desc = k < 0;
    const int i = desc ? ~k : k;
    const QVariant& x = cell(a, i);
    const QVariant& y = cell(b, i);
    const bool xn = isNullValue(x), yn = isNullValue(y);
    if (xn || yn) {
      if (xn != yn) return desc ? yn : xn;
      continue;
    }
    int c = 0;
    const FieldType t = field(i).dataType();
    if (t == FieldType::String || t == FieldType::Memo) {
      QString sx, sy;
      c = textOf(x, sx).compare(textOf(y, sy), Qt::CaseInsensitive);
    } else if (t == FieldType::Currency) {
      const Currency cx = x.value<Currency>(), cy = y.value<Currency>();
      c = cx < cy ? -1 : (cy < cx ? 1 : 0);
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
  const size_t w = m_defs.size();
  size_t kept = 0;
  for (size_t i = 0; i < m_deleted.size(); ++i) {
    if (m_deleted[i]) continue;
    if (kept != i) std::move(m_cells.row(i), m_cells.row(i) + w, m_cells.row(kept));
    ++kept;
  }
  m_cells.truncate(kept);
  m_deleted.assign(kept, false);
}

void MemDataSet::doOpen() {
  if (m_defs.empty()) fail("la tabella in memoria non ha campi");
  compact();
  resolveIndex();
  // Rows are renumbered at every opening (compact): they are kept in the table's order
  // too, so that every later view of them, each filter's, is in order as it is read.
  if (!m_index.empty()) {
    const int n = sourceCount();
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    const auto less = [this](int a, int b) { return lessThan(a, b); };
    if (std::is_sorted(order.begin(), order.end(), less)) return;
    std::stable_sort(order.begin(), order.end(), less);
    // Rows moved to their places in place, cycle by cycle: place i takes row order[i].
    const size_t w = m_defs.size();
    std::vector<QVariant> held(w);
    std::vector<bool> placed(static_cast<size_t>(n), false);
    auto row = [this](size_t r) { return m_cells.row(r); };
    for (size_t i = 0; i < size_t(n); ++i) {
      if (placed[i] || size_t(order[i]) == i) continue;
      std::move(row(i), row(i) + ptrdiff_t(w), held.begin());
      size_t at = i;
      for (size_t from = size_t(order[at]); from != i; at = from, from = size_t(order[at])) {
        std::move(row(from), row(from) + ptrdiff_t(w), row(at));
        placed[at] = true;
      }
      std::move(held.begin(), held.end(), row(at));
      placed[at] = true;
    }
  }
}

void MemDataSet::refresh() {
  if (!active()) return;
  DataSet::refresh();
}

QVariant MemDataSet::sourceValue(int row, int fieldIndex) const { return cell(row, fieldIndex); }

int MemDataSet::writeRow(bool inserting, int row, std::vector<QVariant>& values, const std::vector<QVariant>&) {
  const size_t w = m_defs.size();
  QVariant* to = nullptr;
  if (inserting) {
    row = sourceCount();
    to = m_cells.addRow();
    m_deleted.push_back(false);
  } else {
    to = m_cells.row(size_t(row));
  }
  std::copy(values.begin(), values.begin() + ptrdiff_t(std::min(w, values.size())), to);
  return row;
}

void MemDataSet::convertFrom(size_t fromRow) {
  const size_t w = m_defs.size();
  // A value already of its field's type (and within a small whole number's range) is kept as it
  // is; the others go through the field's conversion.
  std::vector<QMetaType> stored(w);
  for (size_t i = 0; i < w; ++i) {
    const FieldDef& d = m_defs[i];
    const bool checked = (d.type == FieldType::Currency || d.type == FieldType::Float) && d.scale > 0;
    if (!checked) stored[i] = storageType(d.type);
  }
  try {
    for (size_t r = fromRow; r < m_cells.rows(); ++r) {
      QVariant* row = m_cells.row(r);
      for (size_t i = 0; i < w; ++i) {
        QVariant& v = row[i];
        if (v.isNull()) continue;
        if (v.metaType() == stored[i] &&
            (m_defs[i].type != FieldType::SmallInt || (v.toInt() >= -32768 && v.toInt() <= 32767)))
          continue;
        v = field(int(i)).convert(v);
      }
    }
  } catch (...) {
    m_cells.truncate(fromRow);
    throw;
  }
}

void MemDataSet::appendRows(std::vector<std::vector<QVariant>>&& rows) {
  checkActive();
  checkBrowseMode();
  const size_t w = m_defs.size();
  for (const std::vector<QVariant>& row : rows)
    if (row.size() > w) fail("riga con più valori dei campi della tabella");
  // Every row converted before any is kept: a refused value adds nothing.
  const size_t from = size_t(sourceCount());
  for (std::vector<QVariant>& row : rows) std::move(row.begin(), row.end(), m_cells.addRow());
  rows.clear();
  convertFrom(from);
  m_deleted.resize(m_cells.rows(), false);
  refresh();
}

void MemDataSet::appendRows(RowBlocks&& rows) {
  checkActive();
  checkBrowseMode();
  if (rows.width() != int(m_defs.size()) && rows.rows() > 0) fail("righe con un numero di valori diverso dai campi della tabella");
  const size_t from = size_t(sourceCount());
  m_cells.append(std::move(rows));
  convertFrom(from);
  m_deleted.resize(m_cells.rows(), false);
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
  m_cells.clear();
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
  m_cells.reset(int(m_defs.size()));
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
        QVariant* row = m_cells.addRow();
        for (const auto& [sf, i] : map) row[i] = field(i).convert(sf->value());
        source.next();
      }
      if (source.bookmarkValid(here)) source.gotoBookmark(here);
    } catch (...) {
      source.enableControls();
      m_cells.clear();
      m_deleted.clear();
      throw;
    }
    source.enableControls();
  }
  m_deleted.assign(m_cells.rows(), false);
  open();
}

}  // namespace ds
