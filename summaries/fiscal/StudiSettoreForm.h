#pragma once
// TStudiSettoreForm "Studi di settore" (tag 20): a fiscal heading's sector studies, the
// code grid with the stored values (typed in the "Valore del codice" panel), "Calcola",
// the code and query editor, and the rows behind a figure (TStudiSttoreViewFrm).
#include <QDialog>

#include "Report.h"
#include "RiepForm.h"
#include "SectorStudy.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TStudiSttoreViewFrm : public QDialog {
  Q_OBJECT
public:
  TStudiSttoreViewFrm(const QString& code, const QString& description, QWidget* parent = nullptr);
  ds::MemDataSet dxMemData1;
  ui::TGridView* cxGrid1DBTableView1;
  void ShowRows();  // binds the grid to the rows loaded
};

// The "Valore del codice" panel of one column (VALORE or VALORE1) of the current code.
class TValoreCodiceDlg : public QDialog {
  Q_OBJECT
public:
  TValoreCodiceDlg(ds::SqlDataSet& value, const QString& column, const QString& code, const QString& unit,
                   QWidget* parent = nullptr);
  QLineEdit* EditValore;
  QToolButton *NavDelete, *NavPost;
  QPushButton* BtnOk;

private:
  ds::SqlDataSet& m_value;
};

class TStudiSettoreForm : public TRiepForm {
  Q_OBJECT
public:
  explicit TStudiSettoreForm(QWidget* parent = nullptr);
  ~TStudiSettoreForm() override;
  void Avvia() override;
  void Button2Click();  // "Calcola": asks, then Calcola
  void Calcola();
  void CheckBox1Click();
  // "Nuovo studio": asks the year; one that is not a number is said and nothing added.
  void NuovoStudio();
  void VisualizzaQuery(bool show);
  // The "Valore del codice" panel of the current code (column VALORE or VALORE1).
  void EditValore(const QString& column);
  // Opens the panel's dataset on the current code (what the panel edits).
  void OpenValore();
  // After a hand post or delete: committed, the codes reopened on the same code.
  void ValoreChanged();
  // The rows behind the current code's figure; false when it has none to show.
  bool ApriDettaglio();

  fiscal::TSectorStudy study;
  QStringList& listIntest;
  QComboBox* ComboIntest;
  QLabel* LbIntest;
  QPushButton* Button2;
  QCheckBox* CheckBox1;
  ui::TGridView* GridStudi;        // the studies
  ui::TGridView* cxGrid1DBTableView1;  // the codes
  QToolButton *NavStudiInsert, *NavStudiDelete, *NavStudiPost, *NavStudiCancel;
  QPushButton *BtnValore, *BtnValore1, *BtnDettaglio;
  QGroupBox* PanelQuery;  // the code and query editor
  QComboBox *CbUM, *CbUM1, *CbClifor, *CbQuery, *CbQuery1;
  QLineEdit* EditDescrCodice;
  rpt::Report frxReport1;

private:
  void fillQueryChoices();
  QString heading() const;
  bool m_inCalcola = false;
};
