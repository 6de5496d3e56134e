#pragma once
// Small windows of the therapy list and of the patient's recalls:
// TAltezzaCelleDlg "Altezza Celle" (row height of the therapy list) and
// TRichiamiDlg "Richiami" (the recalls grid on the data module's recalls dataset).
#include <QDialog>
#include <functional>

class QSpinBox;
class QTableView;
class QPushButton;
namespace ds {
class DataSet;
class DataSetModel;
}

class TAltezzaCelleDlg : public QDialog {
  Q_OBJECT
public:
  explicit TAltezzaCelleDlg(QWidget* parent = nullptr);
  QSpinBox* SpinEdit1;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  std::function<void(int)> AltezzaCelleCambiata;  // every change of the spin box
};

class TRichiamiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRichiamiDlg(QWidget* parent = nullptr);
  void SetDataSet(ds::DataSet* recalls);
  QTableView* cxGrid1;
  QPushButton* BtnNuovo;
  QPushButton* BtnCancella;
  QPushButton* BtnChiudi;
  bool CloudColumn = false;
  bool CanDelete = true;
  int curIdPaz = 0;

private:
  void Nuovo();
  void Cancella();
  ds::DataSet* m_recalls = nullptr;
  ds::DataSetModel* m_model = nullptr;
};

// Registers the dialogs above in the data module's dialog table.
void RegisterTerapieDialogs();
