#pragma once
// TNoteClinAggiuntiveDlg: a patient's custom records of one mask ("Registrazioni
// varie"): the list of NOTE rows (VIS_CLINICA = mask number + 1) by date, and the
// current record in a vertical grid, one row per field of the mask ("C0", "C1", ...)
// with the mask's drop-down values, the operators on "Op" and a memo on "Note".
// Each change is stored in TESTORTF as <R C0=".."/> (NULL when every field is empty)
// and committed at once. The chart window makes it once and keeps it.
#include <QDialog>
#include <QStringList>

#include "MaskFields.h"
#include "MemDataSet.h"
#include "SqlDataSet.h"

class QAction;
class QDomDocument;
class QDomElement;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
namespace ds {
class DataSetModel;
}
namespace ui {
class PropertyGrid;
}
namespace db {
class Database;
class Transaction;
}

class TNoteClinAggiuntiveDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNoteClinAggiuntiveDlg(QWidget* parent = nullptr);
  ~TNoteClinAggiuntiveDlg() override;

  // Before each showing: the mask (its number and caption; another mask drops the
  // fields), the patient and his data file, the mask row's dataset (IMP_MODULE).
  void Prepara(int maskTag, const QString& caption, int codiceCliente, db::Database* paz, db::Transaction* tr,
               ds::DataSet* imp);
  // Builds the fields (when none) and lists the records; false after the error
  // message when the mask cannot be read.
  bool Carica();

  int Tag = 0;               // the mask number
  QString RecOpSigla;        // "Op" of new records
  bool CanDelete = true;     // the operator's deletion right
  QString StrDatiTipici;     // the mask document when the mask has typical records
  QStringList Labels;        // the mask's field labels
  bool isLoading = false;

  ds::SqlDataSet* IBNote;    // the patient's records of the mask
  ds::MemDataSet* kbmRec;    // the current record's values
  QTableView* GridNote = nullptr;
  ui::PropertyGrid* Grid = nullptr;
  QAction *ActionAggiungi = nullptr, *ActionAggiungiTipico = nullptr, *ActionElimina = nullptr;
  QPushButton *BtnAggiungi = nullptr, *BtnAggiungiTipico = nullptr, *BtnElimina = nullptr, *BtnOk = nullptr,
              *BtnCancel = nullptr;

  void Aggiungi();        // "Aggiungi (Ctrl+A)"
  void AggiungiTipico();  // "Aggiungi Tipico"
  void Elimina();         // the current record
  void SalvaCorrente();   // the in-memory row into TESTORTF
  void CaricaCorrente();  // TESTORTF into the in-memory row
  QStringList Values() const;

  void done(int r) override;  // OK saves; any other close asks while a record is being typed

protected:
  void showEvent(QShowEvent* e) override;

private:
  void buildFields(const QDomElement& mask, const QDomDocument& doc);
  void setEditorsEnabled(bool on);
  void postRecord();
  void commit();
  int m_codiceCliente = 0;
  ds::DataSet* m_imp = nullptr;
  ds::DataSetModel* m_model = nullptr;
  QTimer* m_saveTimer = nullptr;
  bool m_shown = false;
};
