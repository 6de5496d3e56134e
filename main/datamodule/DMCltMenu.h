#pragma once
// The registered clinical list as the data module's editing rules see it, and
// the small pure rules of the menu configuration.
//
// The chart window's list owns a TClinList describing its columns (by the
// CLINICA field each one shows), registers it with the data module
// (DMClt->RegisterClinicalList(list)) and reads Editable/Visible back when the
// list emits Changed(); the data module never touches the widget itself.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <vector>

class QWidget;
class TRecOp;

struct TClinColumn {
  QString FieldName;      // the CLINICA field shown ("Data", "Diagnosi", "Prezzo", ...)
  int Tag = 0;            // not 0: a column the rights never open to input
  bool Editable = true;
  bool Visible = true;
};

class TClinList : public QObject {
  Q_OBJECT
public:
  explicit TClinList(QObject* parent = nullptr) : QObject(parent) {}

  std::vector<TClinColumn> Columns;
  bool AllowEdit = true;    // rows may be edited
  bool AllowDelete = true;  // rows may be deleted
  int RowHeight = 19;
  bool ColorByOperator = false;  // the chart's option: therapies coloured by operator, else by type

  // The column showing that field (case-insensitive), nullptr when none.
  TClinColumn* Column(const QString& fieldName);
  // Fields of the columns open to input, in column order.
  QStringList EditableFields() const;

signals:
  void Changed();
};

// The CLINICA field shown by the clinical-list column of that index (2 "Data" ...
// 14 "Diagnosi"); empty for any other index. Positions of the operator's column mask.
QString ClinMaskFieldName(int index);

// The editing rules of the clinical list for a folder (read-only or not) and the
// rights record (log-in in force = rec.FOPAv).
void ApplyClinListRights(TClinList& list, bool readOnly, const TRecOp& rec);

// The start-window code of a department's REPARTO.MODULO: 2 -> 6, 4 -> 8, 7 -> 9,
// any other value -> 1; 0 for an empty value (no change).
int StartCodeForDepartmentModule(const QVariant& modulo);

// The document window of the main window whose widget is (or is named) that class,
// nullptr when none is open.
QWidget* FindDocumentWindow(const char* className);
// The document window in front, nullptr when none.
QWidget* ActiveDocumentWindow();
