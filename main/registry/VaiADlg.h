#pragma once
// TVaiADlg "All'avvio vai a": the window the program opens at start, kept per user
// under "AutoLogon" as "GoTo" (1..9); the empty entry deletes it, so the start
// falls back to the program's default.
#include <QDialog>

class QComboBox;
class QPushButton;

class TVaiADlg : public QDialog {
  Q_OBJECT
public:
  explicit TVaiADlg(QWidget* parent = nullptr);
  QComboBox* ComboBox1;  // the empty entry, then the nine destinations in "GoTo" order
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void accept() override;
};
