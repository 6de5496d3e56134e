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
#include <QList>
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

  // The treatment commands read the list through these. The window keeps
  // SelectedIds (AUTOID of each selected node, in the order they were selected)
  // and Focus() makes a node current in the list as the commands walk a selection.
  QList<int> SelectedIds;
  int SelectionCount() const { return int(SelectedIds.size()); }
  // Update mode: the list stops repainting row by row until the last EndUpdate.
  void BeginUpdate();
  void EndUpdate();
  int UpdateLevel() const { return FUpdateLevel; }
  // Detached: the list lets go of the chart rows while a command changes many of them.
  void SetDataSourceAttached(bool attached);
  bool DataSourceAttached() const { return FAttached; }
  // The dental-chart drawing beside the list (registered with the chart window).
  bool ChartRegistered = false;
  bool ChartLoaded = false;  // loaded for the current folder

signals:
  void Changed();
  void UpdateModeChanged(bool updating);
  void DataSourceAttachedChanged(bool attached);
  void CancelEditRequested();   // the in-place editor and the list's edit are cancelled
  void ChartReloadRequested();  // the chart drawing reads the rows again
  void ChartRebuildRequested(); // the chart drawing rebuilds its collection of symbols

private:
  int FUpdateLevel = 0;
  bool FAttached = true;
};

// How many chart rows the commands act on: the registered list's selection;
// 0 with no list registered (the current row alone).
inline int SelectedClinRows(const TClinList* list) { return list ? list->SelectionCount() : 0; }

// The CLINICA field shown by the clinical-list column of that index (2 "Data" ...
// 14 "Diagnosi"); empty for any other index. Positions of the operator's column mask.
QString ClinMaskFieldName(int index);

// The editing rules of the clinical list for a folder (read-only or not) and the
// rights record (log-in in force = rec.FOPAv).
void ApplyClinListRights(TClinList& list, bool readOnly, const TRecOp& rec);

// The start-window code of a department's REPARTO.MODULO: 2 -> 6, 4 -> 8, 7 -> 9,
// any other value -> 1; 0 for an empty value (no change).
int StartCodeForDepartmentModule(const QVariant& modulo);

// The document window in front, nullptr when none.
QWidget* ActiveDocumentWindow();
