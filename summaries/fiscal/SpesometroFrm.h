#pragma once
// TSpesometroFrm "Esportazione per Spesometro" (tag 23): the VAT communication list
// built from the data files' payments, corrected in its editor panel, written as a
// "*.TArt21" file and read back; TSpesometroImportDlg, the selection dialog.
#include <QDialog>
#include <QUrl>
#include <functional>

#include "RiepForm.h"
#include "SpesometroList.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TSpesometroImportDlg : public QDialog {
  Q_OBJECT
public:
  TSpesometroImportDlg(const QStringList& listIntest, const QDate& today, QWidget* parent = nullptr);
  // The choices as a selection (the minimums as typed; empty counts 0).
  fiscal::TSpesometroSelection Selection() const;
  QComboBox *ComboPeriodo, *ComboIntest, *ComboTipo;
  QDateEdit *DateDal, *DateAl;
  QLineEdit *cxImpMin, *cxImpMinFraz, *cxImpMinCorr;
  QPushButton *BtnOk, *BtnCancel;

private:
  QStringList m_intest;
  int m_year;
};

class TSpesometroFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TSpesometroFrm(QWidget* parent = nullptr);
  ~TSpesometroFrm() override;
  // The frame's "Avvia" and the period changes: the selection dialog, a new list.
  void Avvia() override;
  // "Nuova lista da Lumetra" (add false) and "Aggiungi a lista da Lumetra" (add true).
  void Button2Click(bool add);
  // The list built from the dialog's choices (the dialog already accepted).
  void RunSelection(bool add);
  void Button5Click();  // "Salva impostazioni"
  void Button1Click();  // "Salva spesometro"
  void Button3Click();  // "Apri spesometro"
  void Label2Click();   // the information page
  void SalvaSpesometro(const QString& fileName);
  // A refused file throws (the list kept); a line that cannot be read ends the
  // reading: its conversion error is returned, the rows before it are in the list.
  QString ApriSpesometro(const QString& fileName);
  void ComboBox1CloseUp();
  void CheckBox1Click();
  void ApriPagamento();

  fiscal::TSpesometroList list;
  ds::MemDataSet& dxMemData1;
  QStringList listIntest;
  TSpesometroImportDlg* ImportDlg;
  QLineEdit *EditIva, *EditRagSoc, *EditAnno, *EditCF, *EditProv, *EditComune, *EditProgr, *EditTotInvii;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
  QLabel* Label2;
  QComboBox* ComboBox1;
  QCheckBox* CheckBox1;
  ui::TGridView* cxGrid1DBTableView1;
  // The editor panel of the current row and its navigator.
  QComboBox *EdTipo, *EdModalita, *EdTipoOp;
  QLineEdit *EdCF, *EdImporto, *EdImposta, *EdNumero;
  QDateEdit* EdData;
  QToolButton *NavPrior, *NavNext, *NavAppend, *NavDelete, *NavPost, *NavCancel;
  int TipoRecord = 1;  // the kind "Mostra Record di tipo" last filtered (new rows get it)

  static QString InfoAddress();
  // Opens a link; the desktop browser by default (tests replace it).
  static std::function<void(const QUrl&)>& OpenLink();

private:
  void applyKindFilter();
  void enableKindTwo();
  fiscal::TArt21Sender sender() const;
};
