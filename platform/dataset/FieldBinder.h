#pragma once
// Binds an editor to a field of a dataset: the editor shows the current row's
// value, a change by the user puts the dataset in edit and writes the field.
// Posting stays with the dataset's owner. Supported editors: QLineEdit,
// QPlainTextEdit, QCheckBox (text fields hold "1"/"0" unless told otherwise),
// QComboBox (item data when set, else item text), QDateEdit (the minimum date
// stands for an empty field when the editor has a special value text),
// QSpinBox and QDoubleSpinBox. Text editors of a sized text field stop at its
// length (a line edit's maximum length; a longer paste into a plain-text edit
// is cut back), and a longer text written anyway is refused with the message
// that names the editor's caption.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "DataSet.h"

namespace ds {

class FieldBinder : public QObject {
  Q_OBJECT
public:
  // The binder belongs to the editor and ends with it.
  static FieldBinder* bind(QWidget* editor, DataSet* dataSet, const QString& fieldName);

  void setCheckValues(const QString& checked, const QString& unchecked);
  // The form's own limit of a text editor (0: none), kept over the field's width
  // when it is the tighter one.
  void setMaxLength(int chars);
  // The caption of the editor on its form, for messages (the field's label when unset).
  void setCaption(const QString& caption) { m_caption = caption; }
  // The editor only shows the field: a line edit stays read only whatever the field.
  void setShowOnly(bool on);
  // The owner's own read-only state of a line edit, kept over the field's: the editor
  // is set once per refresh, not set by the binder and then set back by its owner.
  // Writes still go through (a program may set the editor's value).
  void setReadOnly(bool on);
  Field* field() const;
  QWidget* editor() const { return m_editor; }
  QString lastError() const { return m_lastError; }
  void refresh();  // shows the current value again

  // Line edits write when the user leaves them (or presses Enter) rather than at every key,
  // for records whose field rules are costly (queries, a search thread); commit() writes a
  // text still pending (a form's OK does, for the field that has the caret).
  void setWriteOnLeave(bool on) { m_writeOnLeave = on; }
  bool pending() const { return m_pending; }
  void commit();
  // Runs on a value the user gave before it is written and returns what is written; it may
  // set other fields of the row first (a postcode filling the town).
  void setValidator(std::function<QVariant(const QVariant&)> validator) { m_validator = std::move(validator); }

signals:
  void errorOccurred(const QString& message);

private:
  FieldBinder(QWidget* editor, DataSet* dataSet, const QString& fieldName);
  void write(const QVariant& v);
  QVariant typed() const;  // a line edit's text as the field takes it
  void show(Field* f);
  int limit(const Field* f) const;  // characters the editor takes; 0: no limit

  QPointer<QWidget> m_editor;
  QPointer<DataSet> m_ds;
  QString m_field;
  QString m_checked = "1", m_unchecked = "0";
  QString m_caption;
  int m_maxLength = 0;
  bool m_busy = false;
  bool m_writeOnLeave = false, m_pending = false;
  bool m_showOnly = false;
  bool m_readOnly = false;
  std::function<QVariant(const QVariant&)> m_validator;
  QString m_lastError;
};

// The plain message for a text longer than its field, naming it by its caption.
QString textTooLongMessage(const QString& caption, int size);

}  // namespace ds
