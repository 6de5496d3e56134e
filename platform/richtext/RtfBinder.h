#pragma once
// Shows an RTF column of a dataset in a QTextEdit and writes RTF back when
// the user changes the text: the change puts the dataset in edit; posting is
// the owner's, as with ds::FieldBinder. Text (memo, string) and blob columns.
#include <QPointer>
#include <QTextEdit>

#include "DataSet.h"
#include "RichText.h"

namespace richtext {

class RtfBinder : public QObject {
  Q_OBJECT
public:
  // The binder belongs to the editor and ends with it. Throws ds::Error
  // without an editor or a dataset.
  static RtfBinder* bind(QTextEdit* editor, ds::DataSet* dataSet, const QString& fieldName);

  ds::Field* field() const;
  QTextEdit* editor() const { return m_editor; }
  QString lastError() const { return m_lastError; }
  ReadResult lastRead() const { return m_lastRead; }  // what the last load dropped
  void refresh();  // shows the current value again when it changed

signals:
  void errorOccurred(const QString& message);

private:
  RtfBinder(QTextEdit* editor, ds::DataSet* dataSet, const QString& fieldName);
  void write();

  QPointer<QTextEdit> m_editor;
  QPointer<ds::DataSet> m_ds;
  QString m_field;
  bool m_busy = false;
  bool m_shownValid = false;
  QVariant m_shown;  // the value the editor shows, so that echoes of our own writes do not reload it
  ReadResult m_lastRead;
  QString m_lastError;
};

}  // namespace richtext
