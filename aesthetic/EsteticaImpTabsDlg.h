#pragma once
// "Impostazioni Nomi Pagine": the page names and the tab size of the chart, and
// the choice of resetting them or the panel sizes when the chart closes.
#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

class TEsteticaImpTabsDlg : public QDialog {
  Q_OBJECT
public:
  explicit TEsteticaImpTabsDlg(QWidget* parent = nullptr);
  // The chart's pages, and how the chart's tab size is set while the dialog is open.
  void SetPager(QTabWidget* pager, std::function<void(int)> setTabSize);
  int ResetTag() const;    // 0 none, 1 page names, 2 panels
  int TabSize() const { return FTabSize; }  // the size found at show

  QPlainTextEdit* Memo1;
  QSpinBox* cxSpinEdit1;
  QPushButton *Button1, *Button2, *OKBtn, *CancelBtn;

  void accept() override;

private:
  QTabWidget* FPager = nullptr;
  std::function<void(int)> FSetTabSize;
  int FTabSize = 0;
  bool FDirty = false;
  bool FFilling = false;
};
