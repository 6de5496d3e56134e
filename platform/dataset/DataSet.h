#pragma once
// Datasets: a cursor over rows with typed fields, the browse/edit/insert state
// machine and the events the data modules hang their rules on. SqlDataSet
// (rows of a Firebird select) and MemDataSet (rows in memory) share it.
//
// Events are plain std::function members, one handler each, like the
// component events the system's code was designed around. An exception thrown
// by a "before" handler (or by onNewRecord) aborts the operation and leaves the
// dataset as it was; ds::Abort is the silent way to refuse.
//
// Observers (grid models, editor binders, detail datasets) use the Qt signals;
// those are silenced while controls are disabled, the events are not.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Currency.h"
#include "FbDatabase.h"
#include "RowStore.h"

namespace ds {

// A dataset failure with an Italian message for the user.
class Error : public lm::Error {
public:
  using lm::Error::Error;
};

// Thrown by a handler to refuse an operation without a message.
class Abort : public std::exception {
public:
  const char* what() const noexcept override { return "operation aborted"; }
};

enum class FieldType {
  String, SmallInt, Integer, Int64, Float, Currency, Date, Time, DateTime, Boolean,
  Blob,  // binary blob: bytes
  Memo   // text blob: text
};

struct FieldDef {
  QString name;
  FieldType type = FieldType::String;
  int size = 0;            // characters for strings, 0 otherwise
  // A NUMERIC/DECIMAL column: its decimals and the digits it holds in all
  // (0: not such a column). Values beyond it are refused before they reach the row.
  int scale = 0;
  int precision = 0;
  bool required = false;
  bool readOnly = false;
  bool calculated = false;
  QString displayLabel;    // grid caption; the name when empty
};

enum class State { Inactive, Browse, Edit, Insert };

enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };

class DataSet;

// One column of the current row. Reads follow the dataset's cursor; writes
// need edit or insert state (calculated fields are written by onCalcFields).
class Field {
public:
  const QString& fieldName() const { return m_def.name; }
  const FieldDef& def() const { return m_def; }
  FieldType dataType() const { return m_def.type; }
  int index() const { return m_index; }
  int size() const { return m_def.size; }
  bool isCalculated() const { return m_def.calculated; }
  bool isReadOnly() const { return m_def.readOnly; }
  bool isRequired() const { return m_def.required; }
  QString displayLabel() const { return m_def.displayLabel.isEmpty() ? m_def.name : m_def.displayLabel; }
  void setDisplayLabel(const QString& label) { m_def.displayLabel = label; }
  void setReadOnly(bool on) { m_def.readOnly = on; }
  void setRequired(bool on) { m_def.required = on; }
  DataSet* dataSet() const { return m_ds; }

  QVariant value() const;            // null QVariant for NULL; typed by dataType()
  QVariant oldValue() const;         // the value before the current edit
  bool isNull() const;
  QString asString() const;          // "" for NULL; Italian forms for numbers and dates
  QString displayText() const;       // as shown in grids (money with two decimals)
  int asInteger() const;
  qint64 asInt64() const;
  double asFloat() const;
  Currency asCurrency() const;
  QDate asDate() const;
  QTime asTime() const;
  QDateTime asDateTime() const;
  bool asBoolean() const;
  QByteArray asBytes() const;        // blob contents (text as UTF-8)
  QString asBlobText() const { return asString(); }

  void setValue(const QVariant& v);  // converted to the field's type; null clears
  void setAsString(const QString& s);
  void setAsInteger(int v) { setValue(v); }
  void setAsInt64(qint64 v) { setValue(v); }
  void setAsFloat(double v) { setValue(v); }
  void setAsCurrency(Currency v) { setValue(QVariant::fromValue(v)); }
  void setAsDate(const QDate& v) { setValue(v); }
  void setAsTime(const QTime& v) { setValue(v); }
  void setAsDateTime(const QDateTime& v) { setValue(v); }
  void setAsBoolean(bool v) { setValue(v); }
  void setAsBytes(const QByteArray& v) { setValue(v); }
  void setAsBlobText(const QString& v) { setValue(v); }
  void clear() { setValue(QVariant()); }

  // Converts any value to this field's storage type; throws ds::Error on text
  // that is no valid number or date.
  QVariant convert(const QVariant& v) const;
  // A value for a NUMERIC column within what the column holds; ds::Error "Importo non valido" otherwise.
  Currency checkedAmount(const QVariant& v) const;

private:
  friend class DataSet;
  Field(DataSet* ds, const FieldDef& def, int index) : m_ds(ds), m_def(def), m_index(index) {}
  DataSet* m_ds;
  FieldDef m_def;
  int m_index;
};

// A remembered row; valid until the dataset is closed or the row deleted.
struct Bookmark {
  int row = -1;         // source row
  quint64 epoch = 0;    // open/refresh generation
  bool isValid() const { return row >= 0; }
};

class DataSet : public QObject {
  Q_OBJECT
public:
  using Event = std::function<void(DataSet&)>;
  using FieldEvent = std::function<void(Field&)>;

  explicit DataSet(QObject* parent = nullptr);
  ~DataSet() override;

  // --- events
  Event beforeOpen, afterOpen, beforeClose, afterClose;
  Event onNewRecord;
  Event beforeInsert, afterInsert, beforeEdit, afterEdit;
  Event beforePost, afterPost, beforeCancel, afterCancel;
  Event beforeDelete, afterDelete, beforeScroll, afterScroll;
  Event onCalcFields;
  std::function<bool(DataSet&)> onFilterRecord;  // true keeps the row
  // Per-field change handler, kept across reopenings; empty fn removes it.
  void setFieldChangeHandler(const QString& fieldName, FieldEvent fn);

  // --- identity and markers
  QString name() const { return objectName(); }
  void setName(const QString& n) { setObjectName(n); }
  int tag() const { return m_tag; }
  void setTag(int t) { m_tag = t; }

  // --- fields
  int fieldCount() const { return int(m_fields.size()); }
  Field& field(int index) const;
  Field& fieldByName(const QString& name) const;   // throws ds::Error when missing
  Field* findField(const QString& name) const;     // case-insensitive; nullptr when missing
  std::vector<FieldDef> fieldDefs() const;
  QStringList fieldNames() const;
  // Calculated fields are declared in code and filled by onCalcFields.
  void addCalcField(const QString& name, FieldType type, int size = 0);
  void clearCalcFields();  // while closed (tables whose fields are rebuilt from a stored structure)
  bool autoCalcFields() const { return m_autoCalc; }
  void setAutoCalcFields(bool on) { m_autoCalc = on; }  // recalc on each field change while editing

  // --- open and close
  void open();
  void close();
  bool active() const { return m_state != State::Inactive; }
  void setActive(bool on) { on ? open() : close(); }
  State state() const { return m_state; }
  bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
  bool modified() const { return m_modified; }

  // --- navigation
  void first();
  void last();
  void next();
  void prior();
  int moveBy(int distance);
  bool bof() const { return m_bof; }
  bool eof() const { return m_eof; }
  bool isEmpty();
  int recordCount();        // visible rows; fetches every row of a SQL dataset
  int recNo() const { return m_cur + 1; }  // 1-based, 0 when empty
  void setRecNo(int n);
  bool locate(const QString& fields, const QVariant& value, int options = 0);
  bool locate(const QString& fields, const QVariantList& values, int options = 0);
  // Row positions (0-based) without moving the cursor, for grids.
  int fetchedCount() const { return int(m_view.size()); }
  QVariant valueAt(int pos, int fieldIndex);
  bool canFetchMore() const { return !m_fetchDone; }
  int fetchRows(int count);  // fetches at most count more visible rows; returns how many
  void fetchAll();

  // --- bookmarks
  Bookmark bookmark() const;
  bool bookmarkValid(const Bookmark& b) const;
  void gotoBookmark(const Bookmark& b);  // throws ds::Error when the row is gone

  // --- editing
  void append();
  void insert();
  void edit();
  void post();
  void cancel();
  void remove();                // "Delete": deletes the current row
  void checkBrowseMode();       // posts a modified pending edit, cancels an unmodified one
  bool canModify() const;

  // --- filters
  bool filtered() const { return m_filtered; }
  void setFiltered(bool on);
  void refilter();              // applies onFilterRecord again (the predicate's inputs changed)

  // --- controls
  void disableControls() { ++m_disabled; }
  void enableControls();
  bool controlsDisabled() const { return m_disabled > 0; }

  // Re-reads the rows, keeping the position when the row is still there.
  virtual void refresh();

signals:
  void dataSetChanged();                    // whole content: open, close, filter, refresh
  void rowsAppended(int first, int last);   // fetched rows added at the end
  void rowInserted(int pos);
  void rowRemoved(int pos);
  void rowChanged(int pos);                 // values of a row (current row edits, post, cancel)
  void scrolled(int pos);                   // the cursor moved
  void stateChanged();

protected:
  // --- storage, given by SqlDataSet and MemDataSet. Source rows are numbered
  // from 0 in fetch order and never renumbered while open.
  virtual void doOpen() = 0;                // defines fields (setFieldDefs) and readies rows
  virtual void doClose() = 0;
  virtual int sourceCount() const = 0;
  virtual bool fetchSource() { return false; }  // one more source row; false at end
  virtual QVariant sourceValue(int row, int fieldIndex) const = 0;
  // The same value without a QVariant, for storage that can hand the common
  // types out directly (the typed getters read every row through it);
  // DirectValue::Other sends the getter to sourceValue.
  virtual db::DirectValue sourceDirect(int /*row*/, int /*fieldIndex*/) const { return {}; }
  // Writes the row; for an insert returns the new source row. May change
  // values (server defaults) through `values`.
  virtual int writeRow(bool inserting, int row, std::vector<QVariant>& values,
                       const std::vector<QVariant>& oldValues) = 0;
  virtual void deleteRow(int row) = 0;
  virtual bool sourceDeleted(int /*row*/) const { return false; }  // rows dropped by the storage itself
  virtual bool storageCanModify() const { return true; }
  virtual bool storageCanInsert() const { return storageCanModify(); }
  virtual bool storageCanDelete() const { return storageCanModify(); }
  // Sort order of visible rows; empty = source order.
  virtual bool lessThan(int /*rowA*/, int /*rowB*/) const { return false; }
  virtual bool sorted() const { return false; }

  // Replaces the data fields (calculated ones are kept after them). Field
  // objects with the same name survive, so references held by callers stay good.
  void setFieldDefs(const std::vector<FieldDef>& defs);
  int dataFieldCount() const { return m_dataFields; }
  void resortView();
  void rebuildView();
  // Stored rows changed under the dataset (values kept as written, no read-back): the
  // view is built again where a filter or an order may move rows, the cursor stays on
  // its row, and the views are told once, as after refresh().
  void rowsRewritten();
  int sourceRowAt(int pos) const { return pos >= 0 && pos < int(m_view.size()) ? m_view[pos] : -1; }
  void checkActive() const;
  [[noreturn]] void fail(const QString& message) const;

private:
  friend class Field;
  enum Flag : unsigned char { RowDeleted = 1, RowPlaced = 2 };

  QVariant readValue(int fieldIndex) const;
  db::DirectValue readDirect(int fieldIndex) const;  // as readValue; Other where it does not apply
  QVariant rowValue(int src, int fieldIndex);
  void writeValue(Field& f, const QVariant& v);
  bool scanRows(int wantedViewSize);  // grows the view; false when no row was added
  void scanFetched();                 // examines the rows fetched so far, fetching none
  bool accept(int src);
  void markRow(int src, unsigned char flag, bool on);
  bool hasFlag(int src, unsigned char flag) const;
  int currentSource() const;
  void arrive(bool notify = true);    // after the cursor moved: calc fields, scroll signal
  void calcCurrent();
  std::vector<QVariant> calcRow(int src);
  void beginInsertAppend(bool append);
  void setState(State s);
  // A template, not std::function: moving is per row, and the captures of
  // the callers would not fit std::function's inline storage.
  template <class Move>
  void doScroll(Move&& move) {
    scrollBegin();
    move();
    scrollEnd();
  }
  void scrollBegin();
  void scrollEnd();
  void resetCursor();
  int viewPosOf(int src) const;
  bool silent() const { return m_disabled > 0 || m_quiet > 0; }
  void notifyRow(int pos) { if (!silent()) emit rowChanged(pos); }

  std::vector<std::unique_ptr<Field>> m_fields;    // active fields: data, then calculated
  std::vector<std::unique_ptr<Field>> m_retired;   // fields of a former column set
  QHash<QString, int> m_byName;                    // upper-case name -> index
  std::vector<FieldDef> m_calcDefs;
  QHash<QString, FieldEvent> m_changeHandlers;     // upper-case name -> handler
  int m_dataFields = 0;

  State m_state = State::Inactive;
  // visible position -> source row (-1 = row being inserted); pooled like the rows
  std::vector<int, PoolAllocator<int>> m_view;
  std::vector<unsigned char> m_flags;
  int m_scanned = 0;                 // source rows examined for the view
  bool m_fetchDone = true;
  int m_cur = -1;
  bool m_bof = true, m_eof = true;
  quint64 m_epoch = 0;

  std::vector<QVariant> m_buf;       // edit buffer (data and calculated)
  std::vector<QVariant> m_old;
  std::vector<QVariant> m_curCalc;   // calculated values of the current row in browse
  mutable QHash<int, std::vector<QVariant>> m_calcCache;  // for valueAt
  bool m_modified = false;
  bool m_autoCalc = true;
  bool m_inCalc = false;

  // Reading context while a filter or calc handler runs for a row that is not current.
  int m_ctxRow = -1;
  std::vector<QVariant>* m_ctxCalc = nullptr;
  // A filter's row whose calculated values are computed at the first read of one.
  bool m_ctxCalcPending = false;

  bool m_filtered = false;
  int m_disabled = 0;
  int m_quiet = 0;                   // internal work whose signals are replaced by one reset
  int m_tag = 0;
};

QString fieldTypeName(FieldType t);
// A value as text: asString forms, or grid forms (money with two decimals) when display.
QString formatValue(FieldType t, const QVariant& v, bool display = false);
// The QVariant type a field of this type holds (Currency for money).
QMetaType storageType(FieldType t);

}  // namespace ds
