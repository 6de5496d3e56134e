#pragma once
// TStornoOpDlg "Cambio Operatore": the new operator of a chart row, edited on a one-row
// copy of it (DOTTORE), with the optional reversal of its amount between the two
// operators ("Storno Importo fra operatori per errata attribuzione compensi") dated
// on "Data di Cambio", never on or before the consolidation date.
#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QWidget;
namespace ds {
class DataSet;
}

class TStornoOpDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStornoOpDlg(ds::DataSet* row, QWidget* parent = nullptr);
  QDate data_consolid;
  QLabel *LabelPrest, *LabelDaOp, *LabelPrezzo, *LabelFatta, *LabelConsolid;
  QComboBox* cxLookupComboBoxOp;  // "a Operatore"
  QWidget* PanelStorno;
  QDateEdit* cxDateEditCambio;    // "Data di Cambio"
  QCheckBox* CheckBoxStorno;
  QPushButton *BtnOk, *BtnCancel;
  void SetDataConsolid(const QDate& date);
  void SetStorno(bool shown, bool locked);
  void DataCambiata();
  void Conferma();

private:
  ds::DataSet* m_row;
  QString m_previous;
};
