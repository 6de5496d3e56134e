#pragma once
// The report dialogs the data module opens through its dialog table
// (DMDialogs): "Nuovo report" and "Impostazioni Salvataggi Stampe".
// RegisterReportDialogs() fills the table; the program calls it at start.
#include <QDialog>

#include "DataSetModel.h"
#include "reports/NuovoReportDlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

// The flags of a template as check boxes ("1" ticked, "0" not, empty shown unticked).
class TStampeFlagsModel : public ds::DataSetModel {
  Q_OBJECT
public:
  using ds::DataSetModel::DataSetModel;
  static bool isFlag(const QString& field);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
};

// TImpStampeMemDlg "Impostazioni Salvataggi Stampe": the templates of the group
// with their storing options; every change is posted at once.
class TImpStampeMemDlg : public QDialog {
  Q_OBJECT
public:
  explicit TImpStampeMemDlg(ds::DataSet* stampe, QWidget* parent = nullptr);
  QTableView* Grid;
  TStampeFlagsModel* Model;
  QPushButton *OKBtn, *CancelBtn;
};

void RegisterReportDialogs();
