/*
 * Shows the rows of a dataset as a flat table and turns a cell edit into a move, an edit and a
 * post on that dataset. The dataset's signals drive the views: m_rows is the row count last
 * announced to them, and the handlers change it between the begin and end calls, or start again
 * with reset() when a position does not fit it. Columns are resolved to fields by name through
 * FieldColumns, which the tree model uses too. Exceptions from moving, fetching and editing become
 * lastError and errorOccurred, while one raised in reading a cell leaves it empty.
 */
#include "DataSetModel.h"

#include "FbDatabase.h"

namespace ds {

// Abort is tested first: it carries its own what() text, which the last branch would otherwise
// show to the user. The empty string returned for it means "say nothing", so real failures with
// blank text get the generic message instead.
QString errorText(const std::exception& e) {
  if (dynamic_cast<const Abort*>(&e)) return {};
  QString text;
  if (auto* d = dynamic_cast<const Error*>(&e)) text = d->message();
  else if (auto* d = dynamic_cast<const db::Error*>(&e)) text = d->message();
  else text = QString::fromUtf8(e.what());
  // A failure is never an empty box.
  return text.trimmed().isEmpty() ? QStringLiteral("Operazione non riuscita") : text;
}

namespace {
// A refusal (Abort) was told by whoever refused, or is meant to be silent: only a
// message with text reaches the grid's owner.
void report(DataSetModel& model, QString& lastError, const std::exception& e) {
  // Stored for a refusal too, so after an Abort lastError() is empty rather than holding the
  // message of an earlier failure.
  lastError = errorText(e);
  if (!lastError.isEmpty()) emit model.errorOccurred(lastError);
}
}  // namespace

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent) { setDataSet(dataSet); }

// The old links are dropped first, so setting the same dataset twice does not deliver each signal
// twice. A null dataset is accepted and leaves an empty model.
void DataSetModel::setDataSet(DataSet* d) {
  for (const auto& c : m_links) disconnect(c);
  m_links.clear();
  m_ds = d;
  if (d) {
    m_links << connect(d, &DataSet::dataSetChanged, this, &DataSetModel::reset);
    m_links << connect(d, &DataSet::rowsAppended, this, &DataSetModel::onAppended);
    m_links << connect(d, &DataSet::rowInserted, this, &DataSetModel::onInserted);
    m_links << connect(d, &DataSet::rowRemoved, this, &DataSetModel::onRemoved);
    m_links << connect(d, &DataSet::rowChanged, this, &DataSetModel::onChanged);
    m_links << connect(d, &DataSet::scrolled, this, [this](int pos) { emit currentRowChanged(pos); });
    // QPointer has already been cleared when destroyed is emitted, so the row count is all that is
    // left to drop; columnCount() gives 0 by itself.
    m_links << connect(d, &QObject::destroyed, this, [this] {
      beginResetModel();
      m_rows = 0;
      endResetModel();
    });
  }
  reset();
}

void DataSetModel::setColumns(const QStringList& fieldNames) {
  beginResetModel();
  m_columns = fieldNames;
  endResetModel();
}

void DataSetModel::setColumnLabel(const QString& fieldName, const QString& label) {
  // Kept under the trimmed upper-case name, the form headerData() looks up. The label is stored
  // even when no column shows the field yet, so it may be set before the dataset has its fields.
  m_labels.insert(fieldName.trimmed().toUpper(), label);
  const int c = columnOf(fieldName);
  if (c >= 0) emit headerDataChanged(Qt::Horizontal, c, c);
}

void DataSetModel::setColumnText(const QString& fieldName, ValueText text) {
  // An empty function stays in the table, but data() tests it before the call and falls back to
  // the normal format.
  m_texts.insert(fieldName.trimmed().toUpper(), std::move(text));
  const int c = columnOf(fieldName);
  // With no rows, m_rows - 1 would be -1 and give an invalid index, hence the test.
  if (c >= 0 && m_rows > 0) emit dataChanged(index(0, c), index(m_rows - 1, c), {Qt::DisplayRole});
}

// A missing name keeps its place as -1, so the result lines up with the columns: names A, X, B
// without a field X give for example 0, -1, 1.
std::vector<int> FieldColumns::indexes(const DataSet* ds) const {
  std::vector<int> out;
  if (!ds) return out;
  if (names.isEmpty()) {
    for (int i = 0; i < ds->fieldCount(); ++i) out.push_back(i);
  } else {
    for (const QString& n : names) {
      Field* f = ds->findField(n);
      out.push_back(f ? f->index() : -1);
    }
  }
  return out;
}

Field* FieldColumns::field(const DataSet* ds, int column) const {
  // One name looked up: models ask this for every cell they show.
  if (!ds || column < 0) return nullptr;
  if (names.isEmpty()) return column < ds->fieldCount() ? &ds->field(column) : nullptr;
  return column < int(names.size()) ? ds->findField(names[column]) : nullptr;
}

int FieldColumns::columnOf(const DataSet* ds, const QString& fieldName) const {
  Field* f = ds ? ds->findField(fieldName) : nullptr;
  if (!f) return -1;
  // With no names chosen the column number is the field index itself.
  if (names.isEmpty()) return f->index();
  // The first column showing the field, its name looked up only up to there.
  for (int c = 0; c < int(names.size()); ++c)
    if (names[c] == f->fieldName() || ds->findField(names[c]) == f) return c;
  return -1;
}

std::vector<int> DataSetModel::fieldIndexes() const { return FieldColumns{m_columns}.indexes(m_ds); }

Field* DataSetModel::columnField(int column) const { return FieldColumns{m_columns}.field(m_ds, column); }

int DataSetModel::columnOf(const QString& fieldName) const { return FieldColumns{m_columns}.columnOf(m_ds, fieldName); }

// recNo() is 1-based and 0 when empty, so an empty dataset gives -1 here.
int DataSetModel::currentRow() const { return (m_ds && m_ds->active()) ? m_ds->recNo() - 1 : -1; }

void DataSetModel::setCurrentRow(int row) {
  // Ignoring the row that is already current also stops the echo when a view answers
  // currentRowChanged by calling back here.
  if (!m_ds || !m_ds->active() || row < 0 || row == currentRow()) return;
  try {
    m_ds->setRecNo(row + 1);
  } catch (const std::exception& e) {
    report(*this, m_lastError, e);
  }
}

void DataSetModel::reset() {
  beginResetModel();
  // Counts the rows fetched so far and fetches none; the others come later through fetchMore().
  m_rows = (m_ds && m_ds->active()) ? m_ds->fetchedCount() : 0;
  endResetModel();
  emit currentRowChanged(currentRow());
}

void DataSetModel::onAppended(int first, int last) {
  // New rows must start exactly where the model ends: with 256 rows, 256 to 511 is accepted and
  // makes 512. Anything else means the count is out of step and is read afresh.
  if (first != m_rows) return reset();
  beginInsertRows({}, first, last);
  m_rows = last + 1;
  endInsertRows();
}

void DataSetModel::onInserted(int pos) {
  // A position equal to m_rows is an append and is valid; for a removal the same position is
  // already out of range.
  if (pos > m_rows) return reset();
  beginInsertRows({}, pos, pos);
  ++m_rows;
  endInsertRows();
}

void DataSetModel::onRemoved(int pos) {
  if (pos >= m_rows) return reset();
  beginRemoveRows({}, pos, pos);
  --m_rows;
  endRemoveRows();
}

void DataSetModel::onChanged(int pos) {
  if (pos < 0 || pos >= m_rows) return;
  // The column is held at 0 or more because columnCount() can be 0.
  emit dataChanged(index(pos, 0), index(pos, std::max(0, columnCount() - 1)));
}

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int DataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || !m_ds) return 0;
  return m_columns.isEmpty() ? m_ds->fieldCount() : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!m_ds || !index.isValid() || index.row() >= m_rows) return {};
  Field* f = columnField(index.column());
  if (!f) return {};
  const bool boolean = f->dataType() == FieldType::Boolean;
  try {
    switch (role) {
      case Qt::DisplayRole: {
        // Booleans show as a check box alone, without text beside it.
        if (boolean) return {};
        const QVariant stored = m_ds->valueAt(index.row(), f->index());
        if (const auto t = m_texts.constFind(f->fieldName().trimmed().toUpper()); t != m_texts.constEnd() && *t)
          return (*t)(stored);
        return formatValue(f->dataType(), stored, true);
      }
      case Qt::EditRole: {
        const QVariant v = m_ds->valueAt(index.row(), f->index());
        // Editors get money as a plain double; a NULL is passed on as it is, not turned into 0.
        if (f->dataType() == FieldType::Currency && v.isValid()) return v.value<Currency>().toDouble();
        return v;
      }
      case Qt::CheckStateRole:
        if (!boolean) return {};
        // A NULL boolean converts to false and shows unchecked.
        return m_ds->valueAt(index.row(), f->index()).toBool() ? Qt::Checked : Qt::Unchecked;
      case Qt::TextAlignmentRole:
        switch (f->dataType()) {
          case FieldType::SmallInt:
          case FieldType::Integer:
          case FieldType::Int64:
          case FieldType::Float:
          case FieldType::Currency: return int(Qt::AlignRight | Qt::AlignVCenter);
          default: return {};
        }
      default: return {};
    }
  } catch (const std::exception&) {
    return {};  // a row that cannot be read shows empty
  }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Vertical) return section + 1;
  QString name;
  // The chosen name is taken first so that a caption is found even while the dataset lacks the
  // field; the field's own name replaces it when there is one. The order is label set here, then
  // display label, then bare name.
  if (!m_columns.isEmpty() && section < int(m_columns.size())) name = m_columns[section];
  Field* f = columnField(section);
  if (f) name = f->fieldName();
  const auto it = m_labels.constFind(name.trimmed().toUpper());
  if (it != m_labels.constEnd()) return *it;
  return f ? f->displayLabel() : name;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  Field* f = columnField(index.column());
  // A non-null field implies a dataset, since the lookup gives nullptr without one.
  if (f && !f->isCalculated() && !f->isReadOnly() && m_ds->canModify()) {
    fl |= f->dataType() == FieldType::Boolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  }
  return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!m_ds || !m_ds->active() || !index.isValid() || index.row() >= m_rows) return false;
  if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
  Field* f = columnField(index.column());
  if (!f) return false;
  try {
    // The move is skipped when the row is already current, and edit() when an edit or insert is
    // already open, so the value joins the pending changes of that row.
    if (currentRow() != index.row()) m_ds->setRecNo(index.row() + 1);
    if (!m_ds->isEditing()) m_ds->edit();
    if (role == Qt::CheckStateRole)
      f->setValue(value.toInt() == Qt::Checked);
    else
      f->setValue(value);
    // Posted after each cell, so the dataset's post events run once per changed cell and not once
    // per row.
    m_ds->post();
    m_lastError.clear();
    return true;
  } catch (const std::exception& e) {
    // The dataset keeps the typed value in edit state; the caller decides.
    report(*this, m_lastError, e);
    return false;
  }
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && m_ds && m_ds->active() && m_ds->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || !m_ds) return;
  try {
    // The return value is not needed: the rows reach the model through rowsAppended and
    // onAppended().
    m_ds->fetchRows(256);
  } catch (const std::exception& e) {
    report(*this, m_lastError, e);
  }
}

}  // namespace ds
