/*
 * Carries a field's value both ways between an editor widget and the dataset's current row.
 * Signals of the dataset lead to refresh, which fills the widget through show; signals of the
 * widget lead to write, which runs the validator, puts the dataset in edit and sets the field.
 * Both ways share m_busy, so filling the widget does not write and writing does not refill it
 * midway. A value that was refused, or changed by the validator, ends in a refresh once the write
 * is over. A line edit may hold its text back as m_pending until commit.
 */
#include "FieldBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>

#include "DataSetModel.h"

namespace ds {

namespace {
// Characters a text editor of the field may hold; 0 for no limit.
int maxChars(const Field* f) {
  // Memo fields give 0 as well: only a String field with a size has a width to keep.
  return f && f->dataType() == FieldType::String && f->size() > 0 ? f->size() : 0;
}

// A line editor's limit set only when it changes: each setMaxLength sets the text
// again and lays it out anew.
void limitLength(QLineEdit* e, int limit) {
  // 32767 is QLineEdit's own default, so lifting a limit gives the editor its full length back.
  const int max = limit > 0 ? limit : 32767;
  if (e->maxLength() != max) e->setMaxLength(max);
}

// A spin or date box outside the user's typing shows its value: setting the same
// value again would only lay its text out anew. A box with the focus is set again,
// so a half-typed text goes back to the value as before.
bool textShowsValue(const QWidget* e) { return !e->hasFocus(); }

struct Busy {
  bool& b;
  // The former value is put back rather than false, so a nested guard leaves the outer one in
  // force. The destructor does it on an exception too.
  bool saved;
  explicit Busy(bool& x) : b(x), saved(x) { b = true; }
  ~Busy() { b = saved; }
};
}  // namespace

FieldBinder* FieldBinder::bind(QWidget* editor, DataSet* dataSet, const QString& fieldName) {
  if (!editor || !dataSet) throw Error("editor o dataset mancante");
  // These types match the branches of the constructor and of show: a new kind of editor has to be
  // added in all three places.
  if (!qobject_cast<QLineEdit*>(editor) && !qobject_cast<QPlainTextEdit*>(editor) &&
      !qobject_cast<QCheckBox*>(editor) && !qobject_cast<QComboBox*>(editor) &&
      !qobject_cast<QDateEdit*>(editor) && !qobject_cast<QSpinBox*>(editor) &&
      !qobject_cast<QDoubleSpinBox*>(editor))
    throw Error(QString("editor di tipo %1 non gestito").arg(editor->metaObject()->className()));
  return new FieldBinder(editor, dataSet, fieldName);
}

FieldBinder::FieldBinder(QWidget* editor, DataSet* dataSet, const QString& fieldName)
    : QObject(editor), m_editor(editor), m_ds(dataSet), m_field(fieldName) {
  connect(dataSet, &DataSet::dataSetChanged, this, &FieldBinder::refresh);
  connect(dataSet, &DataSet::scrolled, this, &FieldBinder::refresh);
  connect(dataSet, &DataSet::stateChanged, this, &FieldBinder::refresh);
  // The signal counts rows from 0 and recNo from 1: with recNo 3, only position 2 concerns this
  // editor.
  connect(dataSet, &DataSet::rowChanged, this, [this](int pos) {
    // Another field of the row changed: a text still being typed here stays.
    if (m_ds && pos == m_ds->recNo() - 1 && !m_pending) refresh();
  });

  if (auto* e = qobject_cast<QLineEdit*>(editor)) {
    // textEdited comes from typing and not from setText, so a text filled in by show is never
    // marked as pending.
    connect(e, &QLineEdit::textEdited, this, [this] {
      if (m_writeOnLeave)
        m_pending = true;
      else
        write(typed());
    });
    connect(e, &QLineEdit::editingFinished, this, &FieldBinder::commit);
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(editor)) {
    connect(e, &QPlainTextEdit::textChanged, this, [this, e] {
      // No maximum length of its own: a longer text is cut back to the field's.
      const int max = limit(field());
      // While m_busy is set the text comes from show and is left whole. Otherwise, with a limit of
      // 5, a pasted "abcdefg" becomes "abcde" and that is what gets written.
      if (!m_busy && max > 0 && e->toPlainText().size() > max) {
        // Without the blocker the cut text would enter this handler again and be written twice.
        const QSignalBlocker quiet(e);
        e->setPlainText(e->toPlainText().left(max));
        e->moveCursor(QTextCursor::End);
      }
      write(e->toPlainText());
    });
  } else if (auto* e = qobject_cast<QCheckBox*>(editor)) {
    connect(e, &QCheckBox::toggled, this, [this](bool on) {
      Field* f = field();
      if (f && f->dataType() == FieldType::Boolean)
        write(on);
      else
        write(on ? m_checked : m_unchecked);
    });
  } else if (auto* e = qobject_cast<QComboBox*>(editor)) {
    connect(e, &QComboBox::currentIndexChanged, this, [this, e](int i) {
      if (i < 0) return write(QVariant());
      const QVariant d = e->itemData(i);
      // Item data wins over the text: an item "Roma" with data 7 writes 7, without data it writes
      // "Roma".
      write(d.isValid() ? d : QVariant(e->itemText(i)));
    });
    if (e->isEditable())
      connect(e, &QComboBox::editTextChanged, this, [this, e](const QString& t) {
        if (e->findText(t) < 0) write(t);
      });
  } else if (auto* e = qobject_cast<QDateEdit*>(editor)) {
    connect(e, &QDateEdit::dateChanged, this, [this, e](const QDate& d) {
      // Without a special value text the minimum date is an ordinary date and is written as such.
      if (!e->specialValueText().isEmpty() && d == e->minimumDate())
        write(QVariant());
      else
        write(d);
    });
  } else if (auto* e = qobject_cast<QSpinBox*>(editor)) {
    connect(e, &QSpinBox::valueChanged, this, [this](int v) { write(v); });
  } else if (auto* e = qobject_cast<QDoubleSpinBox*>(editor)) {
    connect(e, &QDoubleSpinBox::valueChanged, this, [this](double v) { write(v); });
  }
  refresh();
}

void FieldBinder::setCheckValues(const QString& checked, const QString& unchecked) {
  m_checked = checked;
  m_unchecked = unchecked;
  refresh();
}

// The tighter of the two limits: for a field of 30, a form limit of 10 gives 10 and one of 40
// gives 30. A field without a width takes the form's limit alone.
int FieldBinder::limit(const Field* f) const {
  const int width = maxChars(f);
  return m_maxLength > 0 && (width <= 0 || m_maxLength < width) ? m_maxLength : width;
}

void FieldBinder::setMaxLength(int chars) {
  m_maxLength = chars;
  refresh();
}

Field* FieldBinder::field() const { return m_ds ? m_ds->findField(m_field) : nullptr; }

QVariant FieldBinder::typed() const {
  const auto* e = qobject_cast<QLineEdit*>(m_editor);
  if (!e) return {};
  const QString t = e->text();
  const Field* f = field();
  // A blank text in a number or date field means null; text and memo fields keep the blanks as
  // typed.
  if (f && f->dataType() != FieldType::String && f->dataType() != FieldType::Memo && t.trimmed().isEmpty()) return {};
  return t;
}

void FieldBinder::commit() {
  if (!m_pending) return;
  m_pending = false;  // first: a validator's dialog takes the focus and ends the editing again
  write(typed());
}

void FieldBinder::write(const QVariant& given) {
  // The widget setters called by show raise the same change signals as the user does; m_busy drops
  // them here.
  if (m_busy || m_showOnly || !m_ds || !m_ds->active()) return;
  bool reshow = false;  // the editor shows what the field really holds
  {
    Busy busy(m_busy);
    try {
      const QVariant v = m_validator ? m_validator(given) : given;
      reshow = v != given;
      Field* f = field();
      if (!f) throw Error(QString("campo '%1' non trovato").arg(m_field));
      // The field's own width counts here, not limit(): the form's tighter limit bounds the
      // editor, not a value the validator returns.
      const int max = maxChars(f);
      if (max > 0 && v.typeId() == QMetaType::QString && v.toString().size() > max)
        throw Error(textTooLongMessage(m_caption.isEmpty() ? f->displayLabel() : m_caption, max));
      // This comes after the validator and the length test, so a value they refuse does not put
      // the dataset in edit. A stateChanged raised here finds m_busy set and leaves the typed text
      // alone.
      if (!m_ds->isEditing()) m_ds->edit();
      f->setValue(v);
      m_lastError.clear();
    } catch (const std::exception& e) {
      m_lastError = errorText(e);
      // An empty message is not announced, but the editor still goes back to the field's value.
      if (!m_lastError.isEmpty()) emit errorOccurred(m_lastError);
      reshow = true;
    }
  }
  // Must stay outside the block above: refresh returns at once while m_busy is set.
  if (reshow) refresh();
}

void FieldBinder::setShowOnly(bool on) {
  m_showOnly = on;
  refresh();
}

void FieldBinder::setReadOnly(bool on) {
  // An unchanged state returns early, since refresh would throw away a text still pending.
  if (m_readOnly == on) return;
  m_readOnly = on;
  refresh();
}

void FieldBinder::refresh() {
  if (m_busy || !m_editor) return;
  // The text on its way is given up, because show puts the field's value in its place.
  m_pending = false;
  Busy busy(m_busy);
  Field* f = (m_ds && m_ds->active()) ? field() : nullptr;
  try {
    // A null field, from a closed dataset or an unknown name, shows the editor empty or at its
    // default. A conversion that throws is kept in m_lastError without a signal.
    show(f);
  } catch (const std::exception& e) {
    m_lastError = errorText(e);
  }
}

void FieldBinder::show(Field* f) {
  QWidget* w = m_editor;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    const QString t = f ? f->asString() : QString();
    limitLength(e, limit(f));
    // Setting an equal text again would still move the caret to the end.
    if (e->text() != t) e->setText(t);
    e->setReadOnly(m_showOnly || m_readOnly || (f && (f->isReadOnly() || f->isCalculated())));
  } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
    const QString t = f ? f->asString() : QString();
    if (e->toPlainText() != t) e->setPlainText(t);
  } else if (auto* e = qobject_cast<QCheckBox*>(w)) {
    bool on = false;
    if (f && !f->isNull())
      on = f->dataType() == FieldType::Boolean ? f->asBoolean() : f->asString().trimmed() == m_checked;
    e->setChecked(on);
  } else if (auto* e = qobject_cast<QComboBox*>(w)) {
    if (QLineEdit* line = e->lineEdit()) limitLength(line, limit(f));
    if (!f || f->isNull()) {
      e->setCurrentIndex(-1);
      return;
    }
    const QString t = f->asString();
    // Item data is searched before item text: a value "2" selects the item whose data is 2 even if
    // another item reads "2".
    int i = -1;
    for (int k = 0; k < e->count() && i < 0; ++k) {
      const QVariant d = e->itemData(k);
      if (d.isValid() && d.toString() == t) i = k;
    }
    if (i < 0) i = e->findText(t);
    e->setCurrentIndex(i);
    // A value outside the list is shown as typed text if the box is editable; otherwise nothing
    // stays selected.
    if (i < 0 && e->isEditable()) e->setEditText(t);
  } else if (auto* e = qobject_cast<QDateEdit*>(w)) {
    const QDate d = f ? f->asDate() : QDate();
    const QDate shown = d.isValid() ? d : e->minimumDate();
    if (e->date() != shown || !textShowsValue(e)) e->setDate(shown);
  } else if (auto* e = qobject_cast<QSpinBox*>(w)) {
    const int v = f ? f->asInteger() : 0;
    // The box clamps to its range: a field holding 500 shows as 99 in a box ending at 99. As
    // m_busy is set, the 99 is not written back.
    if (e->value() != v || !textShowsValue(e)) e->setValue(v);
  } else if (auto* e = qobject_cast<QDoubleSpinBox*>(w)) {
    const double v = f ? f->asFloat() : 0.0;
    if (e->value() != v || !textShowsValue(e)) e->setValue(v);
  }
}

}  // namespace ds
