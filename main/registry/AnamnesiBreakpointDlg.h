#pragma once
// TAnamnesiBreakpointDlg "Breakpoint": the alert fields of the questionnaire,
// edited while the designer is in its alert mode. Controls of the pages are
// dragged onto the list (their column travels with the drag); the list and the
// sound are the patient session's, changed at once; every change marks the
// designer's structure changed.
#include <QDialog>

#include "patient/AnamnesisStructure.h"

class QLineEdit;
class QListWidget;
class QToolButton;
class QAction;

class TAnamnesiBreakpointDlg : public QDialog {
  Q_OBJECT
public:
  TAnamnesiBreakpointDlg(FieldBreakPointArray& FieldsBreakPoint, FieldRecordArray& FieldsArray, bool& isDirtyBreakpoint,
                         QWidget* parent = nullptr);

  QListWidget* ListBox1;
  QLineEdit *EditCampo, *EditDescrizione, *EditSuono;
  QToolButton* BtnSuono;
  QAction* ActionElimina;

  // A column dropped on the list; false when it was there already.
  bool AddField(const QString& column);
  void Elimina();
  void ChooseSound();
  // "Campo ... non valido. Eliminarlo dalla lista" for each entry whose column is gone.
  void ReportInvalid();

signals:
  void changed();

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void select(int row);
  void mark();
  FieldBreakPointArray& m_bps;
  FieldRecordArray& m_fields;
  bool& m_dirty;
  bool isOperating = false;
  bool m_reported = false;
};
