#pragma once
// TConvenzioniANDlg "Anagrafiche Enti Convenzionanti": the agreement bodies (also
// the family doctors) and the agreements, on the data module's IBConvAnEnte and
// IBConv. Used for editing from the settings, and read-only (DisabilitaModifiche)
// to choose an agreement for a patient or a treatment code.
#include <QDialog>
#include "ChoiceDelegate.h"
#include "DMDialogs.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
namespace ds {
class DataSetModel;
}

// A grid over a dataset model that shares the dataset's current row (single
// selection, rows selected whole); model errors are shown.
QTableView* MakeChartGrid(QWidget* parent, const char* name, ds::DataSetModel* model);

class TConvenzioniANDlg : public QDialog, public IConvenzioniANDialog {
  Q_OBJECT
public:
  explicit TConvenzioniANDlg(QWidget* parent = nullptr);

  QTabWidget* PageControl1;
  // Page 0 "Dati Anagrafici Enti/Medici Base": the bodies and the record editor.
  QTableView* cxGridEnti;
  QPushButton* BtnEntiInsert;  // the grid's insert button: as "Nuova"
  QPushButton* BtnEntiDelete;
  QGroupBox *GroupDatiAzienda, *GroupReferente, *GroupIntestazione;
  QPlainTextEdit* NOTE_AN;
  // Page 1 "Elenco Convenzioni".
  QTableView* cxGridConv;
  QPushButton* BtnRefreshEnti;  // "Refresh Ragioni Sociale Enti"
  QPushButton* BtnConvDelete;
  QPushButton* BtnNuova;        // "Nuova"
  QCheckBox* CheckNonPiuConv;   // "Paziente non piu convenzionato"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  TFixedChoiceDelegate *DelegateEnte, *DelegatePrezzario, *DelegatePreventivo, *DelegateFattura;

  // The record editor's field of the bodies (objectName = the column).
  QLineEdit* Editor(const QString& field) const;
  ds::DataSetModel* ModelEnti() const { return m_enti; }
  ds::DataSetModel* ModelConv() const { return m_conv; }

  void Nuova();              // "Nuova" on the page shown
  void RefreshEnti();        // the body names shown in "Ragione Sociale Ente" read again

  // IConvenzioniANDialog
  void SetPage(int page) override;
  void DisabilitaModifiche() override;
  bool Execute() override;
  bool NonPiuConvenzionato() const override;

  void accept() override;    // posts what is pending; a refusal keeps the dialog open
  void reject() override;    // cancels pending edits of both tables

private:
  QWidget* makeEntiPage();
  QWidget* makeConvPage();
  void fillChoices();
  void showCurrentRows();  // each grid on its dataset's current row
  void deleteCurrent(ds::DataSetModel* model);
  ds::DataSetModel* m_enti = nullptr;
  ds::DataSetModel* m_conv = nullptr;
  QList<QLineEdit*> m_editors;
  bool m_readOnly = false;
};

// Fills the data module's entry for this dialog.
void RegisterConvenzioniDialogs();
