#pragma once
// Binds an editor to a field of a dataset: the editor shows the current row's
// value, a change by the user puts the dataset in edit and writes the field.
// Posting stays with the dataset's owner. Supported editors: QLineEdit,
// QPlainTextEdit, QCheckBox (text fields hold "1"/"0" unless told otherwise),
// QComboBox (item data when set, else item text), QDateEdit (the minimum date
// stands for an empty field when the editor has a special value text),
// QSpinBox and QDoubleSpinBox.
#include <QPointer>
#include <QWidget>

#include "DataSet.h"

namespace ds {

class FieldBinder : public QObject {
  Q_OBJECT
public:
  // The binder belongs to the editor and ends with it.
  static FieldBinder* bind(QWidget* editor, DataSet* dataSet, const QString& fieldName);

  void setCheckValues(const QString& checked, const QString& unchecked);
  Field* field() const;
  QWidget* editor() const { return m_editor; }
  QString lastError() const { return m_lastError; }
  void refresh();  // shows the current value again

signals:
  void errorOccurred(const QString& message);

private:
  FieldBinder(QWidget* editor, DataSet* dataSet, const QString& fieldName);
  void write(const QVariant& v);
  void show(Field* f);

  QPointer<QWidget> m_editor;
  QPointer<DataSet> m_ds;
  QString m_field;
  QString m_checked = "1", m_unchecked = "0";
  bool m_busy = false;
  QString m_lastError;
};

}  // namespace ds
