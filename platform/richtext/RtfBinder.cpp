/*
 * Keeps a QTextEdit and one dataset field in step. Dataset signals lead to refresh, which loads
 * the field through ReadRtf; textChanged leads to write, which stores the output of WriteRtf. Both
 * share m_busy, which keeps one from setting off the other, and m_shown, the value on screen.
 */
#include "RtfBinder.h"

#include <QScopedValueRollback>

#include "DataSetModel.h"

namespace richtext {

RtfBinder* RtfBinder::bind(QTextEdit* editor, ds::DataSet* dataSet, const QString& fieldName) {
  if (!editor || !dataSet) throw ds::Error("editor o dataset mancante");
  return new RtfBinder(editor, dataSet, fieldName);
}

RtfBinder::RtfBinder(QTextEdit* editor, ds::DataSet* dataSet, const QString& fieldName)
    : QObject(editor), m_editor(editor), m_ds(dataSet), m_field(fieldName) {
  connect(dataSet, &ds::DataSet::dataSetChanged, this, &RtfBinder::refresh);
  connect(dataSet, &ds::DataSet::scrolled, this, &RtfBinder::refresh);
  connect(dataSet, &ds::DataSet::stateChanged, this, &RtfBinder::refresh);
  // The row index counts from 0 and recNo from 1: index 4 is record 5.
  connect(dataSet, &ds::DataSet::rowChanged, this, [this](int pos) {
    if (m_ds && pos == m_ds->recNo() - 1) refresh();
  });
  connect(editor, &QTextEdit::textChanged, this, &RtfBinder::write);
  refresh();
}

ds::Field* RtfBinder::field() const { return m_ds ? m_ds->findField(m_field) : nullptr; }

void RtfBinder::refresh() {
  if (m_busy || !m_editor) return;
  // Loading the document fires textChanged; without this flag write would put the dataset in edit
  // on a mere scroll.
  const QScopedValueRollback<bool> busy(m_busy, true);
  try {
    ds::Field* f = (m_ds && m_ds->active()) ? field() : nullptr;
    QVariant v;
    // A null field or an inactive dataset leaves v invalid, which reads as an empty string and
    // clears the editor.
    if (f && !f->isNull()) v = f->dataType() == ds::FieldType::Blob ? QVariant(f->asBytes()) : QVariant(f->asString());
    // Skipping an unchanged value also spares the user's cursor and undo history.
    if (m_shownValid && v == m_shown) return;
    m_shown = v;
    m_shownValid = true;
    QTextDocument* doc = m_editor->document();
    if (v.typeId() == QMetaType::QByteArray)
      m_lastRead = ReadRtf(v.toByteArray(), doc);
    else
      m_lastRead = ReadRtf(v.toString(), doc);
  } catch (const std::exception& e) {
    m_lastError = ds::errorText(e);
  }
}

void RtfBinder::write() {
  if (m_busy || !m_editor || !m_ds || !m_ds->active()) return;
  const QScopedValueRollback<bool> busy(m_busy, true);
  try {
    ds::Field* f = field();
    if (!f) throw ds::Error(QString("campo '%1' non trovato").arg(m_field));
    if (!m_ds->isEditing()) m_ds->edit();
    const QByteArray rtf = WriteRtf(m_editor->document());
    // The RTF is ASCII only, so the Latin-1 conversion loses nothing.
    const QVariant v = f->dataType() == ds::FieldType::Blob ? QVariant(rtf) : QVariant(QString::fromLatin1(rtf));
    f->setValue(v);
    m_shown = v;
    m_shownValid = true;
    m_lastError.clear();
  } catch (const std::exception& e) {
    m_lastError = ds::errorText(e);
    emit errorOccurred(m_lastError);
    // refresh returns at once while m_busy is set and skips a value it believes is shown, so both
    // flags are reset first.
    m_busy = false;
    m_shownValid = false;
    refresh();  // show what the field really holds
  }
}

}  // namespace richtext
