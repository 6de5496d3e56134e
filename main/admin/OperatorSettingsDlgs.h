#pragma once
// "Impostazioni Economiche Operatori" (percentages per treatment type in
// config.ini, fixed amounts per treatment in OPERATORI.PREZZI_PREST) and
// "Tipologie" (one treatment type row).
#include <QDialog>

#include "OperatorDlgs.h"

class QRadioButton;
class QTableWidget;

class TOperatoriPercentualiDlg : public QDialog {
  Q_OBJECT
public:
  // types: the treatment types (TIPOLOGIE), read without moving them.
  TOperatoriPercentualiDlg(const TOperatorData& data, ds::DataSet* types, QWidget* parent = nullptr);

  QString curOp;                 // the operator shown first
  QRadioButton* RadioPerc;       // "Imposta percentuali per Tipologia di prestazioni"
  QRadioButton* RadioFissi;      // "Imposta importi fissi per Singola Prestazione"
  QListWidget* ListOperatori;    // clinical operators; hidden when opened from one operator
  QTableWidget* cxGridPerc;      // Sigla, Descrizione, Percentuale
  QTableWidget* cxGridFissi;     // Codice, Importo
  QPushButton* ButtonAddFisso;   // a new, empty fixed-amount row
  QPushButton* ButtonDelFisso;
  QPushButton* ButtonCopia;      // "C" "Copia Impostazioni"
  QPushButton* ButtonIncolla;    // "I" "Incolla Impostazioni"
  QPushButton* ButtonSvuota;     // "S" "Svuota impostazioni operatore"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;

  void FormShow();
  bool FixedMode() const;
  void SetFixedMode(bool fixed);      // saves the mode left, loads the other
  void SelectOperator(const QString& sigla);
  QString CurrentOperator() const { return m_loaded; }
  void Copia();
  void Incolla();
  void Svuota();
  bool Save();                        // the current mode, when changed

protected:
  void showEvent(QShowEvent* e) override;

private:
  TOperatorData m_d;
  ds::DataSet* m_types;
  QString m_loaded;      // the operator whose settings are shown
  bool m_changed = false, m_loading = false, m_shown = false, m_fixed = false;
  QStringList m_clip;    // percentage lines, or the fixed-amount text as one line
  bool m_clipFixed = false;
  void load();
  bool savePerc();
  bool saveFissi();
};

class TTipologieDlg : public QDialog {
  Q_OBJECT
public:
  // row: the types' dataset, on an appended row (new) or the current one.
  explicit TTipologieDlg(ds::DataSet* row, QWidget* parent = nullptr);
  QLabel *LabelSigla, *LabelNome, *LabelFont, *LabelColore;
  QLineEdit* EditSigla;  // upper case
  QLineEdit* EditNome;
  QPushButton* ShapeColore;
  QPushButton* SampleFont;  // "AaBbCcDd"
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  TColorFontBinder* ColorFont;
  void Localize();
  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;

private:
  ds::DataSet* m_row;
};
