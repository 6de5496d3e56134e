#pragma once
// TPianoScadDlg "Impostazione scadenze" with its frame TFramePianScad: an instalment
// plan (an advance and equal instalments at a frequency) computed into a memory
// table and stored in the folder's due dates by the data module.
#include <QDialog>
#include <memory>

#include "Currency.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
namespace ds {
class DataSetModel;
class MemDataSet;
}

class TFramePianScad : public QWidget {
  Q_OBJECT
public:
  explicit TFramePianScad(QWidget* parent = nullptr);
  ~TFramePianScad() override;

  QString numero;  // the invoice number put in every row (empty unless the caller sets it)

  QLineEdit* dxEditImporto;        // "Importo da rateizzare"
  QLineEdit* dxEditAcconto;        // "Acconto"
  QDateEdit* cxDateEditAcconto;    // "Il giorno"
  QSpinBox* cxSpinEditNumRate;     // "Numero rate"
  QComboBox* cxComboBoxFrequenza;  // "Frequenza rate"
  QLineEdit* dxEditRata;           // "Importo rata"
  QDateEdit* cxDateEditInizio;     // "a partire dal"
  QLineEdit* EditDescrizione;      // "Descrizione"
  QLabel* LabelIntest;
  QComboBox* cxComboBoxIntest;     // "Intest. Fisc."
  QRadioButton* RadioButtonRate;   // by instalments
  QRadioButton* RadioButtonCure;   // by treatments done
  QPushButton* ButtonCalcola;      // "Calcola la pianificazione"
  QPushButton* ButtonMemorizza;    // "Memorizza"
  QTableView* cxGridPiano;
  QLabel* LabelSomma;              // footer: the sum of Importo
  ds::MemDataSet* kbmMemTable1() const { return m_plan.get(); }

  void SetImporto(Currency amount);
  void Localize();        // captions from the language texts
  void CalcolaRata();     // the instalment amount from amount, advance and count
  void Calcola();         // "Calcola la pianificazione"
  void Memorizza();       // "Memorizza"

private:
  Currency Amount(QLineEdit* e, bool* ok = nullptr) const;
  void UpdateSum();
  std::unique_ptr<ds::MemDataSet> m_plan;
  ds::DataSetModel* m_model;
  bool m_instalmentTyped = false;
  bool isAuto = false;
  QList<QLabel*> m_labels;
};

class TPianoScadDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPianoScadDlg(QWidget* parent = nullptr);
  TFramePianScad* FramePianScad1;
  QPushButton* BtnEsci;
  int exec() override;
};

void RegisterPlanDialogs();
