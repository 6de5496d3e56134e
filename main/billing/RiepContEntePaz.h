#pragma once
// TRiepContEntePazDlg "Riepilogo Ente/Paziente": the folder's agreement-body summary
// (the one row of kbmQuadroPaz) read-only; "Stampa" closes as OK with stampa set.
#include <QDialog>

class QTableWidget;
class QPushButton;
namespace ds {
class DataSet;
}

class TRiepContEntePazDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRiepContEntePazDlg(ds::DataSet* quadro, QWidget* parent = nullptr);
  bool stampa = false;
  QTableWidget* cxVerticalGrid1;
  QPushButton *BtnOk, *BtnStampa;
};
