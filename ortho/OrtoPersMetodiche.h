#pragma once
// TOrtoPersMetodicheDlg "Personalizzazione metodiche": the methods of "ortho.txt"
// (left) and the measures of the current method (right), read once when the
// editor opens and written back once on "Ok".
#include <QDialog>

class QTableView;
class QToolBar;
class QAction;
namespace ds {
class DataSet;
class MemDataSet;
}  // namespace ds

class TOrtoPersMetodicheDlg : public QDialog {
  Q_OBJECT
public:
  // kinds: the chart's measure types (Tipo, Descr). file: "ortho.txt" beside the program unless told.
  TOrtoPersMetodicheDlg(ds::DataSet* kinds, QWidget* parent = nullptr, const QString& file = QString());
  ds::MemDataSet *kbmMetodi, *kbmDati;
  QTableView *cxGridMetodi, *cxGridDati;
  QAction *ActionMetAdd, *ActionMetDel, *ActionMetPost, *ActionMetCancel, *ActionDatAdd, *ActionDatDel,
      *ActionDatPost, *ActionDatCancel;
  int CurrentMethod() const { return FCurrent; }
  void AddMethod();
  void AddLine();
  // "Ok": written back (an error is shown and the editor stays open).
  void accept() override;

private:
  void MethodChanged();
  QString FFile;
  int FCurrent = 0;
};
