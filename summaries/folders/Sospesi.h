#pragma once
// TSospesiFrm "Sospesi di pagamento" (tag 5, group "Sospesi"): the folders with a balance
// to collect (or negative, or zero), their totals, and the patient's note edited in the
// list and written back to the row's own data file (TNoteSospesiDlg).
#include <QDialog>
#include <functional>

#include "FolderLists.h"
#include "FolderScreen.h"

class QComboBox;
class QCheckBox;
class QLineEdit;

// "Note": the note of the screen's current row.
class TNoteSospesiDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNoteSospesiDlg(const QString& note, QWidget* parent = nullptr);
  QLineEdit* Edit1;
};

class TSospesiFrm : public TFolderScreen {
  Q_OBJECT
public:
  explicit TSospesiFrm(QWidget* parent = nullptr);
  ~TSospesiFrm() override;
  void Avvia() override;
  QString Condizione() const override;
  // The list's double click: the note dialog, then the note written to the row's file.
  void dxDBGrid1DblClick();
  // Runs the note dialog; exec by default (tests set its edit and accept).
  std::function<int(TNoteSospesiDlg&)> RunNoteDialog;

  TUnpaidBalances list;
  QComboBox *ComboBoxCure, *ComboBoxSaldo, *ComboBoxStato;
  QCheckBox* CBichiamo;
  ui::TGridView* cxGridTotali;
};
