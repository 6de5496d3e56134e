#pragma once
// TregfattpercentualiFrm "Multifatturazione": the tool window of the invoice editor
// that splits one invoicing among the operators' fiscal headings. The mode lives in
// the editor (suddivisiPerc); the grid shows the editor's operator headings
// (kbmMemTableIntest) with the amount that falls to each. "Salva" stores the
// editor's invoice and one invoice per heading with an amount; "Salva e stampa"
// prints each after it is stored. Each invoice links its own treatments as it is
// stored, so a failure part way leaves no stored invoice with unlinked treatments;
// the invoices already stored are named.
#include <QPointer>
#include <QWidget>

class QRadioButton;
class QPushButton;
class QTableView;
class TRegFatDlg;
namespace ds {
class DataSetModel;
}

class TregfattpercentualiFrm : public QWidget {
  Q_OBJECT
public:
  explicit TregfattpercentualiFrm(TRegFatDlg& editor);

  QRadioButton *RadioButton0, *RadioButton1, *RadioButton3, *RadioButton4;  // tag = the mode
  QTableView* cxGrid1;
  QPushButton *ButtonSalva, *ButtonSalvaStampa;

  void Place();             // beside the editor, wholly on the screen
  void SetMode(int mode);   // the radio of the mode, without a rebuild
  void UpdateButtons();     // by the editor's heading
  void Salva(bool stampa);
  QStringList Salvate;      // the invoices stored by the last save ("n. 41 H1")

private:
  TRegFatDlg& m_editor;
  ds::DataSetModel* m_model;
  bool m_setting = false;
  void ModeClicked(int mode);
};
