#pragma once
// TSelectValDlg "Seleziona": a read-only grid over the caller's dataset, every
// field a column; OK, Cancel, a double click closes with OK. The caller reads its
// own dataset's current row afterwards.
#include <QDialog>

namespace ds {
class DataSet;
class DataSetModel;
}  // namespace ds
class QTableView;
class QDialogButtonBox;

// "OK" (default, OKBtn) and "Annulla" (CancelBtn) closing dialog with accept / reject.
QDialogButtonBox* OkCancelButtons(QDialog* dialog);

class TSelectValDlg : public QDialog {
  Q_OBJECT
public:
  TSelectValDlg(ds::DataSet* dataSet, QWidget* parent = nullptr);
  QTableView* Grid = nullptr;

private:
  ds::DataSet* m_dataSet;
  ds::DataSetModel* m_model;
};
