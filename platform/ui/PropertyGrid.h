#pragma once
// A vertical property grid: one row per field of a dataset (caption on the left,
// editor on the right), grouped under category rows that fold. Each editor is
// bound to its field through ds::FieldBinder: a change by the user puts the
// dataset in edit and writes the field; posting stays with the grid's owner.
//
// Rows are found by name. An editor row is named after the grid and its field
// (grid "cxDBVerticalGrid1", field PREZZO: "cxDBVerticalGrid1PREZZO1") unless
// the caller names it; the editor widget carries that name as objectName, so
// findChild finds it. Names are compared without regard to case.
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;
namespace ds {
class DataSet;
class FieldBinder;
}

namespace ui {

enum class PropertyEditor {
  Text,      // QLineEdit (at most the field's size)
  Memo,      // QPlainTextEdit
  Integer,   // QSpinBox
  Number,    // QDoubleSpinBox, the field's own decimals (4 by default)
  Currency,  // QDoubleSpinBox with two decimals
  Date,      // QDateEdit; an empty field shows blank
  Check,     // QCheckBox; text fields hold checkValues ("1"/"0" by default)
  PickList,  // QComboBox of items (text shown, value stored)
  Picture,   // QLabel showing the picture held in a blob field; shown only (set by commands)
};

struct PropertyRowOptions {
  QString name;                                // whole row name; empty: grid name + field + "1"
  QString category;                            // name of a category row (nested ones too); empty: top level
  QList<QPair<QString, QVariant>> items;       // PickList: text shown and value stored
  bool editableList = false;                   // PickList: a typed text is stored as it stands
  QPair<QString, QString> checkValues{"1", "0"};  // Check on a text field
  int decimals = 4;                            // Number
  int tag = 0;                                 // the row's Tag (property "Tag" of the editor)
  QString hint;                                // tool tip of caption and editor
  bool ellipsis = false;                       // a "..." button beside the editor (ellipsisClicked),
                                               // named as the row + "Button", off while the row is read-only
  bool ellipsisOnReadOnly = false;             // the button stays on for a row shown only (chosen through it)
  // Runs on a value the user gave before it is written; returns what is written.
  std::function<QVariant(const QVariant&)> validate;
};

class PropertyGrid : public QWidget {
  Q_OBJECT
public:
  // Rows bind to dataSet (it may be closed now and opened later).
  explicit PropertyGrid(ds::DataSet* dataSet, QWidget* parent = nullptr,
                        const QString& name = QStringLiteral("cxDBVerticalGrid1"));
  ~PropertyGrid() override;

  ds::DataSet* dataSet() const;

  // A category row (a title that folds its rows); expanded at first. With parentCategory
  // it is nested in that category, after the rows added to it so far.
  void addCategory(const QString& name, const QString& caption, const QString& parentCategory = QString());
  // An editor row on field; returns the editor (its type follows the kind).
  QWidget* addRow(const QString& field, const QString& caption, PropertyEditor kind = PropertyEditor::Text,
                  const PropertyRowOptions& options = {});
  // The default name of a field's row: grid name + field + "1".
  QString rowNameOf(const QString& field) const;

  // --- rows by name (editor rows and category rows); unknown names are ignored
  QStringList rowNames() const;  // editor rows, in order
  bool hasRow(const QString& name) const;
  QWidget* editor(const QString& name) const;  // nullptr for an unknown or category row
  QString field(const QString& name) const;
  int tag(const QString& name) const;  // -1 for an unknown row
  void setRowVisible(const QString& name, bool visible);
  bool rowVisible(const QString& name) const;  // not hidden itself (its category may be folded)
  bool rowShown(const QString& name) const;    // visible and every category above expanded
  void setRowReadOnly(const QString& name, bool readOnly);
  bool rowReadOnly(const QString& name) const;
  void setCategoryExpanded(const QString& name, bool expanded);
  bool categoryExpanded(const QString& name) const;
  void setCaption(const QString& name, const QString& caption);
  QString caption(const QString& name) const;

  QTreeWidget* tree() const { return m_tree; }

  // Text rows added from now on write their field when the user leaves them (or presses
  // Enter), not at every key: for records whose field rules are costly.
  void setWriteOnLeave(bool on) { m_writeOnLeave = on; }
  ds::FieldBinder* binder(const QString& name) const;
  void commitPending();  // writes a text still being typed (a form's OK)
  QWidget* button(const QString& name) const;  // the row's "..." button; nullptr when none

  // The user's layout: hidden rows, folded categories, caption width (a small JSON text).
  QByteArray layout() const;
  void restoreLayout(const QByteArray& layout);
  // Lets the user choose the rows shown ("Riordina campi"); true when the choice changed.
  bool customize();

signals:
  void ellipsisClicked(const QString& name);  // the row's "..." button
  void layoutChanged();  // by the user: a category folded, the rows chosen, the caption resized

private:
  struct Row {
    QTreeWidgetItem* item = nullptr;
    QPointer<QWidget> editor;  // nullptr for a category
    QPointer<QWidget> button;  // the row's "..." button, when it has one
    bool buttonOnReadOnly = false;
    QString field;
    bool readOnly = false;
  };
  Row* find(const QString& name);
  const Row* find(const QString& name) const;
  void applyReadOnly(Row& row);

  QPointer<ds::DataSet> m_ds;
  QTreeWidget* m_tree;
  QHash<QString, Row> m_rows;  // upper-case name -> row
  QStringList m_order;         // editor rows, as added
  bool m_writeOnLeave = false;
  bool m_restoring = false;
};

}  // namespace ui
