// The cursor, the state machine and the events shared by every dataset.
#include "DataSet.h"

#include <algorithm>
#include <climits>
#include <map>

namespace ds {

namespace {

// Restores a value when the scope ends, also on exceptions.
template <typename T>
struct Restore {
  // A reference, so the variable guarded must outlive this object; the members of a dataset
  // guarded below do.
  T& ref;
  T saved;
  explicit Restore(T& r) : ref(r), saved(r) {}
  ~Restore() { ref = saved; }
};

// An invalid variant, a variant without a value and one holding nullptr all count as null. An
// empty text is a value as far as this test goes, so callers that want it treated as null add that
// themselves.
bool isNullValue(const QVariant& v) {
  return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

// Nulls are equal to each other and come before any value: null against 5 gives -1, 5 against null
// gives 1. Callers should test the sign of the result, since the text comparison at the end need
// not return exactly -1 or 1.
int compareValues(const QVariant& a, const QVariant& b) {
  const bool an = isNullValue(a), bn = isNullValue(b);
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  if (a.metaType() == QMetaType::fromType<Currency>() && b.metaType() == QMetaType::fromType<Currency>()) {
    const Currency x = a.value<Currency>(), y = b.value<Currency>();
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  // Values that QVariant cannot order, such as unrelated types, fall through the three tests and
  // are compared as text, so there is still an answer.
  const auto order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  if (order == QPartialOrdering::Equivalent) return 0;
  return QString::compare(a.toString(), b.toString());
}

// Moves the row at `at` of an ordered view to its place and returns that place. The
// rest of the view is in order (a posted row is placed here, a new order, filter or
// refresh sorts the view whole), so two binary searches find the place, and the row
// keeps its rank among rows of equal key: what a stable sort of the view gives, for
// the cost of a search where the sort read every row.
template <typename View, typename Less>
int placeInOrder(View& view, int at, Less less) {
  // Copied before anything moves, because the rotations below shift the element it came from.
  const int src = view[at];
  const auto first = view.begin(), mine = first + at, last = view.end();
  if (at > 0 && less(src, view[at - 1])) {
    // Moving left, upper_bound stops after rows of equal key, which this row already followed.
    // With keys 10, 20, 30, 15 and at = 3, the place found is that of 20; the rotation gives 10,
    // 15, 20, 30 and 1 is returned.
    const auto to = std::upper_bound(first, mine, src, less);
    std::rotate(to, mine, mine + 1);
    return int(to - first);
  }
  if (at + 1 < int(view.size()) && less(view[at + 1], src)) {
    // Moving right, lower_bound stops before rows of equal key, which this row already preceded.
    // Taking the row out shifts the others down by one, hence the -1: with keys 25, 10, 20, 30 and
    // at = 0, `to` is index 3 and the row ends at index 2.
    const auto to = std::lower_bound(mine + 1, last, src, less);
    std::rotate(mine, mine + 1, to);
    return int(to - first) - 1;
  }
  return at;
}

}  // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() = default;

// Does not return: the code after a call can rely on the tested condition. The object name, when
// set, goes in front of the message so that the error tells which dataset raised it.
void DataSet::fail(const QString& message) const {
  const QString who = objectName();
  throw Error(who.isEmpty() ? message : QString("%1: %2").arg(who, message));
}

void DataSet::checkActive() const {
  if (m_state == State::Inactive) fail("operazione non consentita su un dataset chiuso");
}

// --- fields -----------------------------------------------------------------

Field& DataSet::field(int index) const {
  if (index < 0 || index >= int(m_fields.size())) fail(QString("campo numero %1 inesistente").arg(index));
  return *m_fields[index];
}

// Keys of m_byName are trimmed and in capitals, so " nome " misses the first lookup and is found
// by the second as "NOME". Returns null for an unknown name, where fieldByName throws; retired
// fields are not in the map and count as unknown.
Field* DataSet::findField(const QString& name) const {
  // A name given in capitals is found as it is, with nothing folded.
  auto it = m_byName.constFind(name);
  if (it == m_byName.constEnd()) it = m_byName.constFind(name.trimmed().toUpper());
  return it == m_byName.constEnd() ? nullptr : m_fields[*it].get();
}

Field& DataSet::fieldByName(const QString& name) const {
  Field* f = findField(name);
  if (!f) fail(QString("campo '%1' non trovato").arg(name));
  return *f;
}

std::vector<FieldDef> DataSet::fieldDefs() const {
  std::vector<FieldDef> out;
  for (const auto& f : m_fields) out.push_back(f->def());
  return out;
}

QStringList DataSet::fieldNames() const {
  QStringList out;
  for (const auto& f : m_fields) out << f->fieldName();
  return out;
}

// An empty function removes the handler. The name is not checked against the fields, so a handler
// can be set before the fields are defined; it is kept by name and survives a rebuild of the field
// list.
void DataSet::setFieldChangeHandler(const QString& fieldName, FieldEvent fn) {
  const QString key = fieldName.trimmed().toUpper();
  if (fn)
    m_changeHandlers.insert(key, std::move(fn));
  else
    m_changeHandlers.remove(key);
}

// Refused while open because adding a field changes the layout of the edit buffer and of the
// calculated values, both indexed by field position.
void DataSet::addCalcField(const QString& name, FieldType type, int size) {
  if (active()) fail("i campi calcolati si aggiungono a dataset chiuso");
  FieldDef d;
  d.name = name;
  d.type = type;
  d.size = size;
  d.calculated = true;
  m_calcDefs.push_back(d);
  std::vector<FieldDef> data;
  // Only the data columns are passed on: setFieldDefs appends m_calcDefs itself, and passing the
  // calculated ones too would turn them into data fields.
  for (int i = 0; i < m_dataFields; ++i) data.push_back(m_fields[i]->def());
  setFieldDefs(data);
}

void DataSet::clearCalcFields() {
  if (active()) fail("i campi calcolati si tolgono a dataset chiuso");
  m_calcDefs.clear();
  std::vector<FieldDef> data;
  for (int i = 0; i < m_dataFields; ++i) data.push_back(m_fields[i]->def());
  setFieldDefs(data);
}

// Builds the field list with data fields first and calculated fields after them, the order that
// the m_dataFields boundary relies on. A Field object whose name is still defined is reused, with
// its new definition and index, so pointers held by callers keep working.
void DataSet::setFieldDefs(const std::vector<FieldDef>& defs) {
  // The same columns with new ones after them (a table defined field by field): the
  // fields kept where they are and the new ones appended, as the rebuild below would.
  if (m_calcDefs.empty() && m_retired.empty() && defs.size() >= m_fields.size()) {
    bool prefix = true;
    for (size_t i = 0; prefix && i < m_fields.size(); ++i)
      prefix = m_fields[i]->m_def.name.trimmed().compare(defs[i].name.trimmed(), Qt::CaseInsensitive) == 0;
    if (prefix) {
      for (size_t i = 0; i < m_fields.size(); ++i) {
        Field& f = *m_fields[i];
        // A label set on the field outlives the redefinition unless the new definition brings its
        // own.
        const QString label = f.m_def.displayLabel;
        f.m_def = defs[i];
        if (defs[i].displayLabel.isEmpty()) f.m_def.displayLabel = label;
      }
      for (size_t i = m_fields.size(); i < defs.size(); ++i) {
        const QString key = defs[i].name.trimmed().toUpper();
        if (m_byName.contains(key)) continue;  // duplicate column names: the first wins
        const int index = int(m_fields.size());
        m_fields.push_back(std::unique_ptr<Field>(new Field(this, defs[i], index)));
        m_byName.insert(key, index);
      }
      m_dataFields = int(m_fields.size());
      return;
    }
  }
  // Field objects are kept by name so that references taken before a reopen stay good.
  std::map<QString, std::unique_ptr<Field>> old;
  for (auto& f : m_fields) old[f->fieldName().toUpper()] = std::move(f);
  for (auto& f : m_retired) old[f->fieldName().toUpper()] = std::move(f);
  m_fields.clear();
  m_retired.clear();
  m_byName.clear();
  std::vector<FieldDef> all = defs;
  for (const FieldDef& c : m_calcDefs) all.push_back(c);
  for (const FieldDef& d : all) {
    const QString key = d.name.trimmed().toUpper();
    if (m_byName.contains(key)) continue;  // duplicate column names: the first wins
    const int index = int(m_fields.size());
    auto it = old.find(key);
    if (it != old.end()) {
      std::unique_ptr<Field> f = std::move(it->second);
      // Taken out of the map, so that what is left in it at the end is exactly the fields that no
      // definition claimed.
      old.erase(it);
      const QString label = f->m_def.displayLabel;
      f->m_def = d;
      if (d.displayLabel.isEmpty()) f->m_def.displayLabel = label;
      f->m_index = index;
      m_fields.push_back(std::move(f));
    } else {
      m_fields.push_back(std::unique_ptr<Field>(new Field(this, d, index)));
    }
    m_byName.insert(key, index);
  }
  m_dataFields = int(m_fields.size()) - int(m_calcDefs.size());
  for (auto& [name, f] : old) {
    // The object stays alive for callers that still hold it, but index -1 makes readValue and
    // writeValue fail instead of reaching whatever column now has its old position. A later
    // definition with the same name brings it back.
    f->m_index = -1;
    m_retired.push_back(std::move(f));
  }
}

// Picks the source of the value in a fixed order: the row being filtered or calculated (m_ctxRow),
// then the edit buffer, then the stored current row. This lets a handler use the same Field
// objects on another row without moving the cursor.
QVariant DataSet::readValue(int i) const {
  if (i < 0) fail("campo non più presente nel dataset");
  // Calculated fields follow the data fields, so i - m_dataFields is the slot among calculated
  // values: with 5 data fields, field 6 is slot 1.
  const bool calc = i >= m_dataFields;
  if (m_ctxRow >= 0) {
    if (!calc) return sourceValue(m_ctxRow, i);
    if (m_ctxCalcPending) {
      // Reading stays const to callers; computing the row's values once is not a change.
      auto* self = const_cast<DataSet*>(this);
      std::vector<QVariant>* target = m_ctxCalc;
      // Cleared before the call because calcRow saves this flag and puts it back: left set, it
      // would come back as true and the next read would compute the row again.
      self->m_ctxCalcPending = false;
      *target = self->calcRow(m_ctxRow);
    }
    return m_ctxCalc ? (*m_ctxCalc)[i - m_dataFields] : QVariant();
  }
  if (m_state == State::Edit || m_state == State::Insert) {
    // Inside the calculation itself nothing is started again: a handler that reads a calculated
    // field gets what it has written so far, or null.
    if (calc && m_ctxCalcPending && !m_inCalc) const_cast<DataSet*>(this)->calcCurrent();
    return m_buf[i];
  }
  checkActive();
  if (calc) {
    const int k = i - m_dataFields;
    return k < int(m_curCalc.size()) ? m_curCalc[k] : QVariant();
  }
  const int src = currentSource();
  return src < 0 ? QVariant() : sourceValue(src, i);
}

db::DirectValue DataSet::readDirect(int i) const {
  // Only a stored row's data fields: edit buffers and calculated values are QVariants already.
  if (i < 0 || i >= m_dataFields) return {};
  // A row context wins in any state. Without one the dataset must be in Browse, since during an
  // edit or insert the buffer, not the storage, holds the current values.
  int src = m_ctxRow;
  if (src < 0) {
    if (m_state != State::Browse) return {};
    src = currentSource();
    if (src < 0) return {};
  }
  return sourceDirect(src, i);
}

// Has two modes. During a calculation only calculated fields can be written and nothing is marked
// modified; otherwise only writable data fields can, and the dataset must be in edit or insert.
void DataSet::writeValue(Field& f, const QVariant& v) {
  const int i = f.m_index;
  if (i < 0) fail(QString("il campo %1 non è più presente nel dataset").arg(f.fieldName()));
  if (m_inCalc) {
    if (i < m_dataFields)
      fail(QString("il campo %1 non può essere modificato durante il calcolo").arg(f.fieldName()));
    const QVariant c = f.convert(v);
    const int k = i - m_dataFields;
    // calcRow sets m_ctxCalc to its own vector; calcCurrent leaves it null, so its results go to
    // the edit buffer while editing and to m_curCalc in browse.
    if (m_ctxCalc)
      (*m_ctxCalc)[k] = c;
    else if (isEditing())
      m_buf[i] = c;
    else
      m_curCalc[k] = c;
    return;
  }
  if (!isEditing()) fail(QString("il dataset non è in modifica (campo %1)").arg(f.fieldName()));
  if (f.isCalculated() || f.isReadOnly()) fail(QString("il campo %1 non può essere modificato").arg(f.fieldName()));
  // The conversion comes first: if it throws, the buffer and m_modified are left as they were.
  m_buf[i] = f.convert(v);
  m_modified = true;
  if (!m_changeHandlers.isEmpty()) {  // most tables have none: no name folded per write
    // Runs after the value is in the buffer, so the handler reads the new one.
    const auto h = m_changeHandlers.constFind(f.fieldName().toUpper());
    if (h != m_changeHandlers.constEnd()) (*h)(f);
  }
  // The calculated values wait for a read: a row filled field by field computes them once.
  if (m_autoCalc && m_ctxRow < 0 && onCalcFields && !m_calcDefs.empty()) m_ctxCalcPending = true;
  notifyRow(m_cur);
}

// --- rows and view ------------------------------------------------------------

void DataSet::markRow(int src, unsigned char flag, bool on) {
  // The row being inserted is -1 in the view and has no storage number yet, so it has no flags.
  // The vector grows only up to the rows marked; hasFlag takes a row beyond its end as unmarked.
  if (src < 0) return;
  if (int(m_flags.size()) <= src) m_flags.resize(src + 1, 0);
  if (on)
    m_flags[src] |= flag;
  else
    m_flags[src] &= ~flag;
}

// The flag may combine several bits; one of them set is enough, as in the scans that skip rows
// deleted or already placed.
bool DataSet::hasFlag(int src, unsigned char flag) const {
  return src >= 0 && src < int(m_flags.size()) && (m_flags[src] & flag);
}

// Gives -1 both when there is no current row and when the current row is an insert not yet posted.
int DataSet::currentSource() const {
  return (m_cur >= 0 && m_cur < int(m_view.size())) ? m_view[m_cur] : -1;
}

// A linear search through the view. -1 also covers rows that exist in storage but are filtered out
// or not scanned yet.
int DataSet::viewPosOf(int src) const {
  const auto it = std::find(m_view.begin(), m_view.end(), src);
  return it == m_view.end() ? -1 : int(it - m_view.begin());
}

bool DataSet::accept(int src) {
  if (!m_filtered || !onFilterRecord) return true;
  // The row's calculated values are computed only when the filter reads one: most
  // filters test stored fields, and a calculated text per row costs more than the test.
  std::vector<QVariant> calc;
  const bool hasCalc = !m_calcDefs.empty() && onCalcFields;
  // These put the outer context back even if the filter throws, so a filter that runs while
  // another row is being evaluated does not disturb it.
  Restore<int> r1(m_ctxRow);
  Restore<std::vector<QVariant>*> r2(m_ctxCalc);
  Restore<bool> r3(m_ctxCalcPending);
  m_ctxRow = src;
  m_ctxCalc = hasCalc ? &calc : nullptr;
  m_ctxCalcPending = hasCalc;
  return onFilterRecord(*this);
}

// Grows the view until it holds `wanted` accepted rows or the source ends; `wanted` is a total,
// not an increment. With 10 rows in view, scanRows(15) adds up to 5 and announces them as 10 to 14
// in one signal. Returns whether at least one row was added.
bool DataSet::scanRows(int wanted) {
  const int before = int(m_view.size());
  while (int(m_view.size()) < wanted) {
    if (m_scanned < sourceCount()) {
      const int src = m_scanned++;
      // A posted new row is already in the view where post put it; without the RowPlaced test it
      // would appear a second time when the scan reaches its storage number.
      if (hasFlag(src, RowDeleted | RowPlaced) || sourceDeleted(src)) continue;
      if (accept(src)) m_view.push_back(src);
    } else if (!m_fetchDone) {
      // After the last fetch the loop goes round once more, so rows that arrived with it are
      // scanned before the loop ends.
      if (!fetchSource()) m_fetchDone = true;
    } else {
      break;
    }
  }
  const int after = int(m_view.size());
  if (after > before && !silent()) emit rowsAppended(before, after - 1);
  return after > before;
}

int DataSet::fetchRows(int count) {
  if (!active() || count <= 0) return 0;
  const int before = int(m_view.size());
  scanRows(before + count);
  return int(m_view.size()) - before;
}

void DataSet::fetchAll() {
  if (!active()) return;
  // The view cannot reach this size, so the scan runs to the end of the source.
  scanRows(INT_MAX);
}

// Takes in just the rows already fetched, asking the storage for none and emitting no signal; the
// callers announce the result.
void DataSet::scanFetched() {
  while (m_scanned < sourceCount()) {
    const int src = m_scanned++;
    if (hasFlag(src, RowDeleted | RowPlaced) || sourceDeleted(src)) continue;
    if (accept(src)) m_view.push_back(src);
  }
}

// Leaves m_cur alone although positions change: the caller must reset or find the cursor again
// before the current row is read.
void DataSet::rebuildView() {
  m_view.clear();
  // The scan restarts from row 0 and will meet the posted rows itself; with the mark still on,
  // they would vanish from the view.
  for (auto& f : m_flags) f &= ~RowPlaced;
  m_scanned = 0;
  m_calcCache.clear();
  ++m_quiet;
  try {
    // An order needs all the rows, since one not yet fetched could belong first. Without an order
    // the rows at hand will do, plus a fetch if none of them was accepted.
    if (sorted()) {
      scanRows(INT_MAX);
      resortView();
    } else {
      scanFetched();
      if (m_view.empty()) scanRows(1);
    }
  } catch (...) {
    --m_quiet;
    throw;
  }
  --m_quiet;
}

// For storage that changed values in place while row numbers stayed the same. The current row is
// remembered by storage number and found again after filter and order are reapplied; if it no
// longer passes the filter, the cursor goes to the first row.
void DataSet::rowsRewritten() {
  checkActive();
  const int src = currentSource();
  m_calcCache.clear();
  if (m_filtered || sorted()) {
    rebuildView();
    const int pos = src >= 0 ? viewPosOf(src) : -1;
    if (pos >= 0) {
      m_cur = pos;
      m_bof = pos == 0;
      m_eof = false;
    } else {
      resetCursor();
    }
  }
  calcCurrent();
  if (!silent()) {
    emit dataSetChanged();
    emit scrolled(m_cur);
  }
}

void DataSet::resortView() {
  const auto less = [this](int a, int b) { return lessThan(a, b); };
  // Storage that keeps its rows in the dataset's order (an in-memory table since it was
  // opened) gives a view already in order: a new filter checks it, it does not sort again.
  if (std::is_sorted(m_view.begin(), m_view.end(), less)) return;
  std::stable_sort(m_view.begin(), m_view.end(), less);
}

void DataSet::resetCursor() {
  m_cur = m_view.empty() ? -1 : 0;
  m_bof = true;
  m_eof = m_view.empty();
}

// --- calculated fields ------------------------------------------------------------

// While a row is edited, m_ctxCalcPending (outside a filter's or a row's context) says that
// its calculated values in the edit buffer wait for the next read of one: a write marks
// them, a read of a calculated field computes them (calcCurrent), whichever way it reads.
void DataSet::calcCurrent() {
  const int n = int(m_calcDefs.size());
  if (n == 0) return;
  // Cleared only outside a row context: within one, the flag speaks of that context's row and not
  // of the edit buffer.
  if (m_ctxRow < 0 && !m_inCalc) m_ctxCalcPending = false;
  // Done before the early return, so that without a handler the calculated fields read as null,
  // and with one writeValue finds a slot for each.
  if (!isEditing()) m_curCalc.assign(n, QVariant());
  if (!onCalcFields || m_inCalc) return;
  if (isEditing()) {
    // Emptied first, so that a field the handler leaves unset becomes null and does not keep the
    // value of the previous calculation.
    for (int k = 0; k < n; ++k) m_buf[m_dataFields + k] = QVariant();
  } else if (currentSource() < 0) {
    return;
  }
  Restore<bool> r(m_inCalc);
  Restore<int> r1(m_ctxRow);
  Restore<std::vector<QVariant>*> r2(m_ctxCalc);
  Restore<bool> r3(m_ctxCalcPending);
  m_inCalc = true;
  // The handler must see the current row or the edit buffer, even when this call comes from within
  // another row's context.
  m_ctxRow = -1;
  m_ctxCalc = nullptr;
  m_ctxCalcPending = false;
  onCalcFields(*this);
}

// Runs the handler on a stored row without moving the cursor: reads go to `src` through m_ctxRow
// and writes to `vals` through m_ctxCalc. One run gives the values of all the row's calculated
// fields.
std::vector<QVariant> DataSet::calcRow(int src) {
  std::vector<QVariant> vals(m_calcDefs.size());
  if (!onCalcFields || m_calcDefs.empty()) return vals;
  Restore<bool> r(m_inCalc);
  Restore<int> r1(m_ctxRow);
  Restore<std::vector<QVariant>*> r2(m_ctxCalc);
  Restore<bool> r3(m_ctxCalcPending);
  m_inCalc = true;
  m_ctxRow = src;
  m_ctxCalc = &vals;
  m_ctxCalcPending = false;
  onCalcFields(*this);
  return vals;
}

QVariant DataSet::rowValue(int src, int i) {
  // For a stored row this is the storage value even while that row is being edited; valueAt serves
  // the edited row from the buffer before coming here.
  if (i < m_dataFields) return src < 0 ? m_buf[i] : sourceValue(src, i);
  const int k = i - m_dataFields;
  if (src == currentSource()) {
    if (isEditing()) {
      if (m_ctxRow < 0 && m_ctxCalcPending && !m_inCalc) calcCurrent();
      return m_buf[i];
    }
    return k < int(m_curCalc.size()) ? m_curCalc[k] : QVariant();
  }
  // Kept per storage row, so reading three calculated columns of a row runs the handler once. The
  // cache is emptied on each arrival at a row, and post drops the entry of the row it wrote.
  auto it = m_calcCache.find(src);
  if (it == m_calcCache.end()) it = m_calcCache.insert(src, calcRow(src));
  return (*it)[k];
}

// `pos` is a position in the view. Anything out of range gives null rather than an error, and no
// rows are fetched to reach it.
QVariant DataSet::valueAt(int pos, int fieldIndex) {
  if (!active() || pos < 0 || fieldIndex < 0 || fieldIndex >= fieldCount()) return {};
  if (pos >= int(m_view.size())) return {};
  if (pos == m_cur && isEditing()) {
    if (fieldIndex >= m_dataFields && m_ctxRow < 0 && m_ctxCalcPending && !m_inCalc) calcCurrent();
    return m_buf[fieldIndex];
  }
  return rowValue(m_view[pos], fieldIndex);
}

// --- open and close ---------------------------------------------------------------

void DataSet::setState(State s) {
  if (m_state == s) return;
  m_state = s;
  if (!silent()) emit stateChanged();
}

void DataSet::open() {
  if (active()) return;
  if (beforeOpen) beforeOpen(*this);
  m_view.clear();
  m_flags.clear();
  m_scanned = 0;
  m_fetchDone = false;
  m_cur = -1;
  m_buf.clear();
  m_old.clear();
  m_calcCache.clear();
  m_modified = false;
  // Storage numbers may mean other rows after a reopen; the new epoch makes bookmarks taken
  // earlier invalid.
  ++m_epoch;
  doOpen();
  // Set directly and not through setState: the signal must wait until view, cursor and calculated
  // values are ready for whoever reacts to it.
  m_state = State::Browse;
  ++m_quiet;
  try {
    rebuildView();  // from the rows the storage already holds (all of an in-memory table)
    resetCursor();
    calcCurrent();
  } catch (...) {
    --m_quiet;
    m_state = State::Inactive;
    m_view.clear();
    // A second failure while closing is swallowed so that the caller gets the error that stopped
    // the opening.
    try { doClose(); } catch (...) {}
    throw;
  }
  --m_quiet;
  if (!silent()) {
    emit stateChanged();
    emit dataSetChanged();
  }
  if (afterOpen) afterOpen(*this);
  if (!m_view.empty() && afterScroll) afterScroll(*this);
}

void DataSet::close() {
  if (!active()) return;
  if (beforeClose) beforeClose(*this);
  // An edit still pending after beforeClose is dropped, not posted: a caller that wants it saved
  // must post first.
  m_state = State::Inactive;
  m_buf.clear();
  m_old.clear();
  m_curCalc.clear();
  m_calcCache.clear();
  m_modified = false;
  m_view.clear();
  m_flags.clear();
  m_scanned = 0;
  m_cur = -1;
  m_bof = m_eof = true;
  m_fetchDone = true;
  ++m_epoch;
  doClose();
  if (!silent()) {
    emit stateChanged();
    emit dataSetChanged();
  }
  if (afterClose) afterClose(*this);
}

// Reopens the storage without running the open and close events. The place is kept by position,
// not by record: on the fifth row the cursor returns to the fifth, or to the last if fewer remain.
void DataSet::refresh() {
  checkActive();
  checkBrowseMode();
  const int pos = std::max(m_cur, 0);
  ++m_quiet;
  try {
    doClose();
    m_view.clear();
    m_flags.clear();
    m_scanned = 0;
    m_fetchDone = false;
    m_calcCache.clear();
    ++m_epoch;
    doOpen();
    if (sorted()) {
      scanRows(INT_MAX);
      resortView();
    } else {
      scanFetched();
      // Enough rows to reach the old position: pos 4 needs 5 rows in the view.
      scanRows(pos + 1);
    }
    resetCursor();
    if (!m_view.empty()) {
      m_cur = std::min(pos, int(m_view.size()) - 1);
      m_bof = m_cur == 0;
      m_eof = false;
    }
    calcCurrent();
  } catch (...) {
    --m_quiet;
    m_state = State::Inactive;
    m_view.clear();
    m_cur = -1;
    try { doClose(); } catch (...) {}
    // The quiet count is already lowered here, so listeners do hear that the dataset is now
    // closed.
    if (!silent()) {
      emit stateChanged();
      emit dataSetChanged();
    }
    throw;
  }
  --m_quiet;
  if (!silent()) {
    emit dataSetChanged();
    emit scrolled(m_cur);
  }
}

void DataSet::enableControls() {
  // Calls are counted against the matching disables, and an extra one is ignored. Only the last
  // sends the signals, which stand in for those held back meanwhile.
  if (m_disabled == 0) return;
  if (--m_disabled == 0) {
    emit dataSetChanged();
    if (active()) emit scrolled(m_cur);
  }
}

// --- navigation -------------------------------------------------------------------

void DataSet::arrive(bool notify) {
  // Must run after m_cur has its final value, since the current row's calculated values are taken
  // from there.
  m_calcCache.clear();
  calcCurrent();
  if (notify && !silent()) emit scrolled(m_cur);
}

void DataSet::scrollBegin() {
  checkActive();
  // This may post, and in a sorted view a post can move the row: positions worked out before it
  // may no longer hold.
  checkBrowseMode();
  if (beforeScroll) beforeScroll(*this);
}

void DataSet::scrollEnd() {
  arrive();
  if (afterScroll) afterScroll(*this);
}

void DataSet::first() {
  doScroll([this] {
    scanRows(1);
    resetCursor();
  });
}

void DataSet::last() {
  doScroll([this] {
    // Which row is last is known only once the whole source is read, so this can be costly on a
    // large one.
    scanRows(INT_MAX);
    m_cur = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
  });
}

// Returns the signed number of rows really moved. With 3 rows and the cursor on the first,
// moveBy(5) fetches what it can, stops on index 2, sets m_eof and returns 2.
int DataSet::moveBy(int distance) {
  int moved = 0;
  doScroll([&] {
    if (distance > 0) {
      while (moved < distance) {
        if (m_cur + 1 < int(m_view.size()) || scanRows(m_cur + 2)) {
          ++m_cur;
          ++moved;
        } else {
          // Set only on an attempt to pass the last row. Landing on it leaves m_eof false, so a
          // loop that runs next() until the end still handles the last row.
          m_eof = true;
          break;
        }
      }
      if (moved > 0) {
        m_bof = false;
        if (moved == distance) m_eof = false;
      }
    } else if (distance < 0) {
      while (moved > distance) {
        if (m_cur > 0) {
          --m_cur;
          --moved;
        } else {
          m_bof = true;
          break;
        }
      }
      if (moved < 0) {
        m_eof = false;
        if (moved == distance) m_bof = false;
      }
    }
  });
  return moved;
}

void DataSet::next() { moveBy(1); }
void DataSet::prior() { moveBy(-1); }

bool DataSet::isEmpty() {
  if (!active()) return true;
  if (m_view.empty()) scanRows(1);
  return m_view.empty();
}

int DataSet::recordCount() {
  if (!active()) return 0;
  fetchAll();
  const bool pending = m_state == State::Insert;
  // The row being inserted has its place in the view but is not a record yet: 10 records and a
  // pending insert count as 10.
  return int(m_view.size()) - (pending ? 1 : 0);
}

void DataSet::setRecNo(int n) {
  checkActive();
  if (n < 1) n = 1;
  doScroll([&] {
    scanRows(n);
    if (m_view.empty()) {
      resetCursor();
      return;
    }
    // Numbers start from 1 and are held within the view: 50 in a view of 20 rows goes to index 19.
    m_cur = std::min(n, int(m_view.size())) - 1;
    m_bof = m_eof = false;
  });
}

bool DataSet::locate(const QString& fields, const QVariant& value, int options) {
  return locate(fields, QVariantList{value}, options);
}

// Searches from the first row, whatever the cursor position, and moves the cursor only on a match.
// A pending edit is posted or cancelled before the search, even if nothing is then found.
bool DataSet::locate(const QString& fieldList, const QVariantList& values, int options) {
  checkActive();
  checkBrowseMode();
  std::vector<Field*> fs;
  for (const QString& n : fieldList.split(';', Qt::SkipEmptyParts)) fs.push_back(&fieldByName(n));
  if (fs.empty() || int(fs.size()) != values.size()) fail("ricerca con campi e valori di numero diverso");
  // Targets converted once; a value that cannot be the field's type finds nothing.
  std::vector<QVariant> targets;
  const bool ci = options & LocateCaseInsensitive;
  const bool partial = options & LocatePartialKey;
  for (size_t k = 0; k < fs.size(); ++k) {
    const FieldType t = fs[k]->dataType();
    if (t == FieldType::String || t == FieldType::Memo) {
      // Text fields are matched as text, so the number 12 finds a field holding "12".
      targets.push_back(isNullValue(values[int(k)]) ? QVariant() : QVariant(values[int(k)].toString()));
      continue;
    }
    try {
      targets.push_back(fs[k]->convert(values[int(k)]));
    } catch (const Error&) {
      return false;
    }
  }
  for (int pos = 0;; ++pos) {
    // Fetches further only when the view runs out, so a match near the top does not read the whole
    // source.
    if (pos >= int(m_view.size()) && !scanRows(pos + 1)) return false;
    const int src = m_view[pos];
    if (src < 0) continue;
    bool ok = true;
    for (size_t k = 0; k < fs.size() && ok; ++k) {
      const QVariant v = rowValue(src, fs[k]->index());
      const QVariant& want = targets[k];
      const FieldType t = fs[k]->dataType();
      if (isNullValue(want)) {
        // Searching a text field for null also finds empty texts.
        ok = isNullValue(v) || ((t == FieldType::String || t == FieldType::Memo) && v.toString().isEmpty());
      } else if (t == FieldType::String || t == FieldType::Memo) {
        const QString a = v.toString(), b = want.toString();
        const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // With both options "ro" finds "Rossi"; with the partial key alone the case must match
        // too. Other field types ignore both options.
        ok = partial ? a.startsWith(b, cs) : a.compare(b, cs) == 0;
      } else {
        ok = !isNullValue(v) && compareValues(v, want) == 0;
      }
    }
    if (ok) {
      doScroll([&] {
        m_cur = pos;
        m_bof = m_eof = false;
      });
      return true;
    }
  }
}

// --- bookmarks --------------------------------------------------------------------

Bookmark DataSet::bookmark() const {
  Bookmark b;
  if (!active()) return b;
  // The storage number, not the position, so the bookmark survives a new order or filter. Taken
  // during an insert it is -1 and never valid.
  b.row = currentSource();
  b.epoch = m_epoch;
  return b;
}

bool DataSet::bookmarkValid(const Bookmark& b) const {
  return active() && b.row >= 0 && b.epoch == m_epoch && !hasFlag(b.row, RowDeleted) && viewPosOf(b.row) >= 0;
}

void DataSet::gotoBookmark(const Bookmark& b) {
  checkActive();
  if (!bookmarkValid(b)) fail("record non trovato");
  doScroll([&] {
    // Looked up at the moment of the move, because posting a pending edit or an event handler can
    // change positions.
    const int pos = viewPosOf(b.row);
    if (pos >= 0) {
      m_cur = pos;
      m_bof = m_eof = false;
    }
  });
}

// --- editing ----------------------------------------------------------------------

bool DataSet::canModify() const { return storageCanModify(); }

// An edit or insert in which nothing was written is cancelled, so an append left untouched leaves
// no row. If post throws, the error goes to the caller and the operation that needed browse mode
// does not start.
void DataSet::checkBrowseMode() {
  checkActive();
  if (!isEditing()) return;
  if (m_modified)
    post();
  else
    cancel();
}

void DataSet::edit() {
  checkActive();
  if (isEditing()) return;
  if (isEmpty()) {
    insert();
    return;
  }
  if (!storageCanModify()) fail("il dataset non può essere modificato");
  if (beforeEdit) beforeEdit(*this);
  const int src = currentSource();
  m_buf.assign(m_fields.size(), QVariant());
  for (int i = 0; i < m_dataFields; ++i) m_buf[i] = sourceValue(src, i);
  for (int k = 0; k < int(m_curCalc.size()); ++k) m_buf[m_dataFields + k] = m_curCalc[k];
  // The data values before the edit, handed to writeRow on post together with the new ones.
  m_old.assign(m_buf.begin(), m_buf.begin() + m_dataFields);
  m_modified = false;
  if (m_ctxRow < 0) m_ctxCalcPending = false;  // the browse values stand
  setState(State::Edit);
  notifyRow(m_cur);
  if (afterEdit) afterEdit(*this);
}

void DataSet::append() { beginInsertAppend(true); }
void DataSet::insert() { beginInsertAppend(false); }

void DataSet::beginInsertAppend(bool atEnd) {
  checkActive();
  checkBrowseMode();
  if (!storageCanInsert()) fail("il dataset non consente l'inserimento");
  if (beforeInsert) beforeInsert(*this);
  if (beforeScroll) beforeScroll(*this);
  const int prevCur = m_cur;
  const bool prevBof = m_bof, prevEof = m_eof;
  if (atEnd) scanRows(INT_MAX);
  // An insert takes the current row's position and pushes that row down: at position 2 the new row
  // is 2 and the old one becomes 3. An append must first read all the rows to know where the end
  // is.
  const int pos = atEnd ? int(m_view.size()) : std::max(m_cur, 0);
  // -1 stands for the new row until post puts its storage number here; its values live only in
  // m_buf.
  m_view.insert(m_view.begin() + pos, -1);
  m_cur = pos;
  m_buf.assign(m_fields.size(), QVariant());
  m_old.assign(m_dataFields, QVariant());
  if (m_ctxRow < 0) m_ctxCalcPending = false;
  m_state = State::Insert;
  m_bof = m_eof = false;
  if (!silent()) emit rowInserted(pos);
  try {
    // Without autoCalcFields a new row's calculated fields wait for its post: a
    // table filled by the program computes them once per row. With it they are
    // computed at the first read of one.
    if (m_autoCalc && m_ctxRow < 0 && onCalcFields && !m_calcDefs.empty()) m_ctxCalcPending = true;
    if (onNewRecord) onNewRecord(*this);
  } catch (...) {
    // An error in onNewRecord undoes the insert completely: the placeholder goes, and the cursor
    // and its flags return to what they were.
    m_view.erase(m_view.begin() + pos);
    m_cur = prevCur;
    m_bof = prevBof;
    m_eof = prevEof;
    m_state = State::Browse;
    m_buf.clear();
    m_old.clear();
    m_modified = false;
    if (!silent()) emit rowRemoved(pos);
    arrive(false);
    throw;
  }
  // Defaults written by onNewRecord do not count as changes: a row with nothing else written is
  // cancelled by checkBrowseMode, not posted.
  m_modified = false;
  if (!silent()) {
    emit stateChanged();
    emit scrolled(m_cur);
  }
  if (afterInsert) afterInsert(*this);
  if (afterScroll) afterScroll(*this);
}

void DataSet::post() {
  checkActive();
  if (!isEditing()) fail("il dataset non è in modifica");
  if (beforePost) beforePost(*this);
  if (!isEditing()) return;  // the handler posted or cancelled itself
  for (int i = 0; i < m_dataFields; ++i) {
    if (m_fields[i]->isRequired() && isNullValue(m_buf[i]))
      fail(QString("il campo %1 deve avere un valore").arg(m_fields[i]->displayLabel()));
  }
  const bool inserting = m_state == State::Insert;
  std::vector<QVariant> vals(m_buf.begin(), m_buf.begin() + m_dataFields);
  // Called before view, buffer or state change: if the storage refuses the row, the dataset is
  // still in edit or insert with the typed values. Returns the row's storage number, which for an
  // insert is known only now.
  const int src = writeRow(inserting, inserting ? -1 : currentSource(), vals, m_old);
  if (inserting) {
    m_view[m_cur] = src;
    // The filter is not asked about a posted row, which stays in view until the next rebuild.
    markRow(src, RowPlaced, true);
  }
  m_buf.clear();
  m_old.clear();
  m_modified = false;
  m_calcCache.remove(src);
  m_state = State::Browse;
  bool moved = false;
  if (sorted()) {
    const int pos = placeInOrder(m_view, m_cur, [this](int a, int b) { return lessThan(a, b); });
    moved = pos != m_cur;
    m_cur = pos;
  }
  calcCurrent();
  if (!silent()) {
    emit stateChanged();
    // A row that changed place shifts those between its old and new positions, so one row's signal
    // would not be enough.
    if (moved)
      emit dataSetChanged();
    else
      emit rowChanged(m_cur);
  }
  if (afterPost) afterPost(*this);
}

void DataSet::cancel() {
  checkActive();
  if (!isEditing()) return;
  if (beforeCancel) beforeCancel(*this);
  if (!isEditing()) return;
  const bool inserting = m_state == State::Insert;
  const int removedPos = m_cur;
  if (inserting) {
    m_view.erase(m_view.begin() + removedPos);
    // Cancelling an append at position 5 leaves the cursor on 4, the new last row; an insert in
    // the middle leaves it on the row that had been pushed down.
    if (m_cur >= int(m_view.size())) m_cur = int(m_view.size()) - 1;
    if (m_view.empty()) m_bof = m_eof = true;
  }
  // Back in browse before anyone hears of the removed row: a view that follows
  // the removal by moving the cursor must not post the row being cancelled.
  m_state = State::Browse;
  m_buf.clear();
  m_old.clear();
  m_modified = false;
  calcCurrent();
  if (!silent()) {
    if (inserting) emit rowRemoved(removedPos);
    emit stateChanged();
    if (m_cur >= 0) emit rowChanged(m_cur);
    emit scrolled(m_cur);
  }
  if (afterCancel) afterCancel(*this);
}

void DataSet::remove() {
  checkActive();
  if (m_state == State::Insert) {
    cancel();
    return;
  }
  if (isEmpty()) fail("nessun record da cancellare");
  if (!storageCanDelete()) fail("il dataset non consente la cancellazione");
  if (beforeDelete) beforeDelete(*this);
  if (beforeScroll) beforeScroll(*this);
  const int src = currentSource();
  // Done first, so that an error from the storage leaves the view and the cursor unchanged.
  deleteRow(src);
  // The scans skip rows with this mark, so a rebuild does not bring the row back.
  markRow(src, RowDeleted, true);
  const int pos = m_cur;
  m_view.erase(m_view.begin() + pos);
  m_buf.clear();
  m_old.clear();
  m_modified = false;
  m_state = State::Browse;
  if (!silent()) emit rowRemoved(pos);
  // When the last loaded row goes, the next one is fetched to take its place; if there is none,
  // the cursor falls back to the row before.
  if (pos >= int(m_view.size())) scanRows(pos + 1);
  m_cur = std::min(pos, int(m_view.size()) - 1);
  m_bof = m_view.empty() || m_cur == 0;
  m_eof = m_view.empty();
  arrive(false);
  if (!silent()) {
    emit stateChanged();
    emit scrolled(m_cur);
  }
  if (afterDelete) afterDelete(*this);
  if (afterScroll) afterScroll(*this);
}

// --- filters ----------------------------------------------------------------------

void DataSet::setFiltered(bool on) {
  if (m_filtered == on) return;
  m_filtered = on;
  // On a closed dataset the setting is just stored, and takes effect when open builds the view.
  if (active()) refilter();
}

// To be called also when the conditions tested by onFilterRecord change, since the view is not
// rebuilt by itself. The cursor goes to the first accepted row.
void DataSet::refilter() {
  if (!active()) return;
  doScroll([this] {
    rebuildView();
    resetCursor();
    if (!silent()) emit dataSetChanged();
  });
}

}  // namespace ds
