#pragma once
// TClinCancParzDlg "Cancellazioni parziale": which parts of the current folder's
// chart and of the patient's data the partial deletion removes.
#include <QDialog>
#include <QSet>

class QCheckBox;
class QPushButton;

class TClinCancParzDlg : public QDialog {
  Q_OBJECT
public:
  explicit TClinCancParzDlg(QWidget* parent = nullptr);
  QCheckBox* CheckBox(int n) const;  // 1..9
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  // The numbers of the checked boxes.
  QSet<int> Checked() const;

protected:
  void showEvent(QShowEvent* e) override;

private:
  QCheckBox* m_boxes[9];
};
