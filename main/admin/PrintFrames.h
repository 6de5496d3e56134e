#pragma once
// Print options: the invoice options panel, the quote options panel and the
// HTML letterhead of a fiscal heading. Panels bind the data module's settings
// rows handed in; switches marked "posted at once" post their row on click.
#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTextEdit;
namespace ds {
class DataSet;
}

// Per-user key of "Chiudi fattura dopo la stampa" (value "closefattura").
extern const char* const kPrintKey;

class TFrameImpFattFr : public QWidget {
  Q_OBJECT
public:
  // impContab: IMP_CONTAB's row; listinoDef: LISTINODEF (per module); headings: INTESTAZIONI.
  TFrameImpFattFr(ds::DataSet* impContab, ds::DataSet* listinoDef, ds::DataSet* headings, QWidget* parent = nullptr);
  QLineEdit *EditBollo, *EditImpMinBollo, *EditRA, *EditIVA, *EditNCopie;
  QCheckBox *CheckNoBollo, *CheckScontaBollo, *CheckLocalIntest, *CheckNoPrezzi, *CheckNoSconto, *CheckPrestNulle,
      *CheckFattOp, *CheckBloccaNoCF, *CheckBloccaClinNoCF, *CheckNoCheckNumFatt, *CheckNumFattBeforePost,
      *CheckCloseFattura;
  QComboBox *ComboTipo, *ComboTesto, *ComboIntestazione;
  QDateEdit* EditDataMinPrest;
  QTableView* cxGridListinoDef;  // "Modulo" (read-only), "Descrizione per fatture d'acconto"
  void Localize();
  // "Intestazione fiscale predefinita" lists the headings as they are now.
  void FillHeadings();

private:
  ds::DataSet* m_row;
  ds::DataSet* m_headings = nullptr;
  bool m_loading = false;
  bool m_filling = false;
};

class TFrameImpPrevFrm : public QWidget {
  Q_OBJECT
public:
  TFrameImpPrevFrm(ds::DataSet* impContab, ds::DataSet* impClinica, QWidget* parent = nullptr);
  QCheckBox *CheckNoPrezziP, *CheckNoScontoP, *CheckPrestNulleP, *CheckStampaTestoPredef, *CheckStamPrev2Doc,
      *CheckMemorizza;
  QComboBox* ComboTestoP;
  QTextEdit* RichTestoPredef;  // TESTOPREDEFP shown, read-only here
  QPushButton* ButtonModificaTesto;  // "Modifica testo"
  void Localize();
  void ModificaTesto();
  void MemorizzaClick();
  // The letter editor: edits the RTF, true when the text was modified. Until
  // the letters' editor is registered it changes nothing.
  std::function<bool(QByteArray& rtf)> EditRichText;

private:
  ds::DataSet* m_contab;
  void showText();
};

class TimptestatahtmDlg : public QDialog {
  Q_OBJECT
public:
  // headings: on the current fiscal heading; the caller posts on OK, cancels otherwise.
  explicit TimptestatahtmDlg(ds::DataSet* headings, QWidget* parent = nullptr);
  QPlainTextEdit* Memo1;   // INTESTAZIONI.TESTATA_HTM
  QLabel* LabelPreview;    // the HTML shown as rich text
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  void UpdatePreview();

protected:
  void showEvent(QShowEvent* e) override;
};
