#pragma once
// TLookupImpDlg "Valori Campi": inside one mask of a mask document held by the
// caller, the drop-down values of its fields (page 0) and its typical records
// (page 1, editable, or read-only to pick one). Changes go into the caller's
// document only; isDirtyDB tells the caller after OK that it has to store it.
// The orthodontic and aesthetic libraries use it unchanged.
#include <QDialog>
#include <QDomDocument>
#include <QDomElement>

#include "MemDataSet.h"
#include "RecordMasks.h"

class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTableView;
class QToolBar;
namespace ds {
class DataSetModel;
}
namespace ui {
class PropertyGrid;
}

// "Aggiungi Tipico" of the record dialogs: one of the mask's typical records picked
// read-only (page 1) from the mask document's text; `values` are those of `labels`.
// False when cancelled or when the text is not a mask document.
bool ScegliRecordTipico(QWidget* parent, const QString& maskText, int idRecord, const QStringList& labels,
                        QStringList& values);

class TLookupImpDlg : public QDialog {
  Q_OBJECT
public:
  // CreateEx: the document (kept by reference) and the mask number.
  TLookupImpDlg(QWidget* parent, QDomDocument& doc, int idRecord);

  bool FReadonly = false;
  bool isDirty = false, isDirtyTipici = false, isDirtyDB = false;
  QString FCurCampo;      // the field shown on page 0, encoded
  QStringList Campi;      // the mask's labels without "Data" and "Op"

  void SetPage(int page);
  int Page() const;
  // Page 0: shows the values of another field (the shown one saved first).
  void SelezionaCampo(int index);
  // The chosen typical record (read-only use, after OK): "N", "C0", ...
  chart::TTypicalRecord ChosenRecord() const;

  QStackedWidget* PageControl = nullptr;
  QListWidget* ListCampi = nullptr;
  QPlainTextEdit* MemoValori = nullptr;
  ds::MemDataSet* kbmTipici = nullptr;
  QTableView* GridTipici = nullptr;
  ui::PropertyGrid* GridRecord = nullptr;
  QToolBar* Navigator = nullptr;
  QAction *ActionNuovo = nullptr, *ActionElimina = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void salvaValori();
  void salvaTipici();
  QDomDocument& FADoc;
  int FIdRecord;
  QDomElement FCurNode;
  ds::DataSetModel* m_model = nullptr;
  bool m_loading = false;
};
