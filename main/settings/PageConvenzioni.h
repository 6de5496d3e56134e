#pragma once
// The page "Convenzioni" of the settings dialog: the agreements, whose price list
// and report columns take only values of their lists (refilled on each entry),
// and the bodies' registry. The agreements dialog opens on its bodies page from
// the bodies' grid or caption, on its agreements page from the agreements'.
#include <QWidget>

class QLabel;
class QTableView;
class TDMClt;
namespace ds {
class DataSetModel;
}
namespace settingsdlg {
class TPickListModel;
}

class TPageConvenzioni : public QWidget {
  Q_OBJECT
public:
  TPageConvenzioni(TDMClt& dm, QWidget* parent = nullptr);
  QTableView *cxGridConv, *cxGridEnti;
  settingsdlg::TPickListModel* ModelConv;
  ds::DataSetModel* ModelEnti;
  QLabel *LabelConv, *LabelEnti;  // the captions; a click opens the dialog too
  // page 0: bodies, 1: agreements.
  void cxGridDBTableView5DblClick(int page);
  void Load();  // refills the pick lists, after the page's datasets opened

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TDMClt& m_dm;
};
