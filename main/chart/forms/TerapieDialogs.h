#pragma once
// Small windows of the therapy list: TAltezzaCelleDlg "Altezza Celle" (row height of
// the therapy list). The recalls dialog is the registry's (main/registry/Richiami.h).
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

// Registers the dialogs above in the data module's dialog table.
void RegisterTerapieDialogs();
