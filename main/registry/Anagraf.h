#pragma once
// TAnagrafDlg "Anagrafica": the patient registry record of the data module's
// IBAn, new or edited. What is here is the record's main fields bound to the
// row; OK posts the row (the data module's rules give the code, the personal
// code and the checks), Annulla drops the edit.
#include <QDialog>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
namespace ds {
class DataSet;
}

class TAnagrafDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAnagrafDlg(QWidget* parent = nullptr);

  // New patient (IBAn appended) or the current one (IBAn in edit); a file index
  // other than -1 makes that data file current first.
  void SetNuova(int fileIndex, bool isNew);
  bool IsNew() const { return m_new; }

  // Defaults of a new agreement row for this patient.
  void IBConvAnEnteNewRecord(ds::DataSet& d);

  // The cloud-registration object after OK; empty when none.
  QJsonObject objPaz;

  // Rows by name: "cxDBVerticalGrid1" + field + "1" (e.g. cxDBVerticalGrid1COLPROTESI1).
  QWidget* Row(const QString& name) const;
  void SetRowVisible(const QString& name, bool visible);
  // The editor of a field (COGNOME, NOME ...); nullptr when the dialog has none.
  QWidget* Editor(const QString& field) const { return m_editors.value(field.toUpper()); }

  void done(int r) override;  // OK posts IBAn; a refused post keeps the dialog open

protected:
  void showEvent(QShowEvent* e) override;  // typing starts in the surname

private:
  void addRow(const QString& field, const QString& label, QWidget* editor);
  void StartAgainWithTyped();  // after a refused post of a new patient
  QFormLayout* m_form;
  QHash<QString, QWidget*> m_editors;  // field -> editor
  bool m_new = false;
};

// Fills the data module's dialog table with the registry dialogs.
void RegisterRegistryDialogs();
