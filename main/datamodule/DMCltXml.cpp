// A dataset's rows as an XML file and back: settings tables exchanged between
// practices, the sector-study tables imported at start, questionnaire rows.
// Free of the data module (the fuzz target compiles it alone); the data
// module's file commands over it are in DMCltXmlFiles.cpp.
#include <QDomDocument>
#include <QIODevice>

#include "DMCltXml.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"

namespace {

// Drops brackets and turns blanks into underscores, so "COSTO (ORA)" becomes "COSTO_ORA". The
// change can't be undone, which is why the import finds fields by the FieldName attribute and
// ignores the tag.
QString elementName(const QString& field) {
  QString n = field;
  n.replace(' ', '_');
  n.remove('(');
  n.remove(')');
  return n;
}

bool isBinary(ds::FieldType t) { return t == ds::FieldType::Blob; }

void writeRecord(QDomDocument& doc, QDomElement& root, ds::DataSet& d) {
  QDomElement rec = doc.createElement(QStringLiteral("Record"));
  for (int i = 0; i < d.fieldCount(); ++i) {
    ds::Field& f = d.field(i);
    QDomElement e = doc.createElement(elementName(f.fieldName()));
    e.setAttribute(QStringLiteral("FieldName"), f.fieldName());
    e.setAttribute(QStringLiteral("FieldSize"), f.size());
    const bool bin = isBinary(f.dataType());
    // The import compares this with "String" exactly and decodes any other value as base64, so
    // both sides must change together.
    e.setAttribute(QStringLiteral("DataType"), bin ? QStringLiteral("Binary") : QStringLiteral("String"));
    e.appendChild(doc.createTextNode(bin ? QString::fromLatin1(f.asBytes().toBase64()) : f.asString()));
    rec.appendChild(e);
  }
  root.appendChild(rec);
}

// Turns the controls back on at every exit, including a throw halfway through the rows.
struct ControlsOff {
  ds::DataSet& d;
  explicit ControlsOff(ds::DataSet& ds) : d(ds) { d.disableControls(); }
  ~ControlsOff() { d.enableControls(); }
};

}  // namespace

QByteArray ExportXmlRows(ds::DataSet& dataSet, bool single) {
  QDomDocument doc;
  doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
  QDomElement root = doc.createElement(dataSet.name());
  doc.appendChild(root);
  {
    ControlsOff off(dataSet);
    if (single) {
      writeRecord(doc, root, dataSet);
    } else {
      // A full export moves the cursor and leaves it on the first row; a single one stays on the
      // caller's row.
      for (dataSet.first(); !dataSet.eof(); dataSet.next()) writeRecord(doc, root, dataSet);
      dataSet.first();
    }
  }
  return doc.toByteArray(1);
}

void ImportXmlRows(ds::DataSet& dataSet, QIODevice& source, bool single, bool clear) {
  QDomDocument doc;
  if (!doc.setContent(&source) || doc.documentElement().isNull()) throw ds::Error(QStringLiteral("File xml errato"));
  const QDomElement root = doc.documentElement();
  // Checked before the dataset or its transaction is touched, so a wrong file changes nothing.
  if (root.tagName() != dataSet.name())
    throw ds::Error("File xml relativo alla tabella" + root.tagName() + " e non a" + dataSet.name());

  // The whole import is one unit: a row that fails puts every row back as it was.
  auto* sql = qobject_cast<ds::SqlDataSet*>(&dataSet);
  db::Transaction* tr = sql ? sql->transaction() : nullptr;
  const bool commitOnPost = sql && sql->commitOnPost();
  if (sql) {
    // Otherwise each post could commit its own row, and a later failure could not undo it.
    sql->setCommitOnPost(false);
    tr->startIfNeeded();
    // Commits what was pending before the import, so the rollback below undoes only the import's
    // own changes.
    tr->commitRetaining();
  }
  ControlsOff off(dataSet);
  try {
    if (!dataSet.active()) dataSet.open();
    if (!single) {
      dataSet.first();
      if (clear)
        while (!dataSet.isEmpty()) {
          dataSet.first();
          dataSet.remove();
        }
    } else if (clear && !dataSet.isEmpty()) {
      dataSet.remove();
    }
    for (QDomElement rec = root.firstChildElement(QStringLiteral("Record")); !rec.isNull();
         rec = rec.nextSiblingElement(QStringLiteral("Record"))) {
      dataSet.append();
      for (QDomElement e = rec.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        // Columns the dataset lacks are skipped, and fields absent from the record keep what
        // append gave them.
        ds::Field* field = dataSet.findField(e.attribute(QStringLiteral("FieldName")));
        if (!field) continue;
        if (e.attribute(QStringLiteral("DataType")) == QLatin1String("String"))
          field->setAsString(e.text());
        else
          field->setAsBytes(QByteArray::fromBase64(e.text().toLatin1()));
      }
      dataSet.post();
      if (single) break;
    }
    if (!single) dataSet.first();
    if (sql) {
      tr->commitRetaining();
      sql->setCommitOnPost(commitOnPost);
    }
  } catch (...) {
    // An append or post that failed leaves the row in edit; it is dropped before the rollback and
    // reopening.
    if (dataSet.isEditing()) dataSet.cancel();
    if (sql) {
      try {
        tr->rollbackRetaining();
        // Reopening reads the rows again as the rollback left them. An error here is swallowed so
        // that the caller gets the one that stopped the import.
        dataSet.close();
        dataSet.open();
      } catch (...) {
      }
      sql->setCommitOnPost(commitOnPost);
    }
    throw;
  }
}
