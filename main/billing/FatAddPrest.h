#pragma once
// TFatAddPrestDlg "Prestazioni": a treatment of the data module's current price list
// (IBDSCodici) chosen in a tree of its rows (key ID_COD, parent PROGRESSIVO); "&Prezziario"
// makes another price list current, "&Trova" finds by code as it is typed. OK (or a
// double-click) leaves the chosen row current in the price list.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;
class TDMClt;
namespace ds {
class DataSetTreeModel;
}

class TFatAddPrestDlg : public QDialog {
  Q_OBJECT
public:
  // showTempo: the "Tempo" column (the appointment book's request shows it).
  TFatAddPrestDlg(TDMClt& dm, bool showTempo, QWidget* parent = nullptr);

  QComboBox* ComboPrezziario;  // "&Prezziario"
  QLineEdit* EditTrova;        // "&Trova"
  QTreeView* cxDBTreeList1;
  QPushButton *ButtonOk, *ButtonCancel;

  void Trova(const QString& code);
  void Ok();

private:
  TDMClt& m_dm;
  ds::DataSetTreeModel* m_model;
};

// Fills DMDialogs().FatAddPrest (called by RegisterBillingDialogs).
void RegisterFatAddPrestDialog();
