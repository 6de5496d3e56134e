#pragma once
// The supplier side's two small dialogs: the due-date generator
// TGeneraScadenzeDlg "Genera Scadenze" (an invoice split by a named payment
// method kept in IMP_CONTAB.MOD_SCAD) and the period deletion
// TFornDelPeriodoDlg "Eliminazione contabilità fornitori".
#include <QDialog>

#include "Currency.h"
#include "IniFile.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;
namespace ds {
class DataSet;
}
namespace db {
class Database;
}

class TGeneraScadenzeDlg : public QDialog {
  Q_OBJECT
public:
  // fat: the invoice row; imp: the IMP_CONTAB row (MOD_SCAD); scad: the due dates the schedule is appended to.
  TGeneraScadenzeDlg(ds::DataSet& fat, ds::DataSet& imp, ds::DataSet& scad, QWidget* parent = nullptr);

  settings::IniFile inif;  // the methods, in memory
  Currency importo;        // the invoice's total

  // Chooses the method of list entry `index` (the list's close-up).
  void ScegliMetodo(int index);
  void SalvaMetodo(bool comeNuovo);  // "Salva", "Salva come nuovo"
  void CancellaMetodo();             // "C"
  void accept() override;            // appends the schedule to the due dates

  QComboBox *cbMetodi = nullptr, *cbMetodo = nullptr;
  QLabel *LabelImporto = nullptr, *LabelTotale = nullptr;
  QSpinBox *EditNumRate = nullptr, *EditGiorni = nullptr;
  QLineEdit* EditDescr = nullptr;
  QPushButton *BtnModifica = nullptr, *BtnSalva = nullptr, *BtnSalvaNuovo = nullptr, *BtnCancella = nullptr,
              *BtnOk = nullptr;
  QWidget* PanelMetodo = nullptr;
  QTableWidget* GridRate = nullptr;

private:
  void FillList(int selectId);
  void SaveText();
  void ShowTotal();
  ds::DataSet &m_fat, &m_imp, &m_scad;
};

class TFornDelPeriodoDlg : public QDialog {
  Q_OBJECT
public:
  // files: the open data files, in order.
  TFornDelPeriodoDlg(std::vector<db::Database*> files, QWidget* parent = nullptr);
  void accept() override;

  QDateEdit *EditDal = nullptr, *EditAl = nullptr;
  QCheckBox *CBPagamenti = nullptr, *CBFatture = nullptr, *CBScadenze = nullptr;
  QPushButton* BtnOk = nullptr;

private:
  std::vector<db::Database*> m_files;
};

// Fills DMDialogs().FornDelPeriodo and DMDialogs().GeneraScadenze.
void RegisterFornDialogs();
