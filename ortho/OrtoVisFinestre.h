#pragma once
// TOrtoVisFinestreDlg "Visualizzazioni finestre": which panels of the chart are
// shown, ticked in CKFIn in the panels' order.
#include <QDialog>

class QListWidget;

class TOrtoVisFinestreDlg : public QDialog {
  Q_OBJECT
public:
  explicit TOrtoVisFinestreDlg(QWidget* parent = nullptr);
  QListWidget* CKFIn;
  void SetChecked(int index, bool on);
  bool Checked(int index) const;
};
