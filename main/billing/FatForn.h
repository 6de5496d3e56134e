#pragma once
// TFatFornDlg "Fattura fornitore": one supplier invoice (CONTAB kind 7) with its
// amounts, dates, number, heading, payment type, marks and billing data, its lines
// (DETTAGLIOFAT: VAT code in TERAPIA, sector study, account), the document attached
// to it, the captions of its four flag boxes and the hand-over to the stock library.
// Both programs open it: the opener binds the data sources and public fields, shows
// it modally and commits or rolls back; the dialog only posts.
#include <QDialog>
#include <functional>

#include "Currency.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QTabWidget;
class QToolButton;
namespace ds {
class DataSet;
}
namespace ui {
class TGridView;
}

// The stock library's calls (libLMMagazDyn.so, opened on the first call): loading from a
// supplier invoice here, unloading per listed treatment in the clinical statistics.
struct TMagazzinoCalls {
  std::function<void(quintptr handle)> ApriConfig;
  std::function<void(const QString& numero, const QString& allCog, int autoid, const QDateTime& data)> CaricoDaFattura;
  // patient ("Cognome Nome"), treatment code as listed, operator (none: null), phase (the
  // clinical statistics: the main row's AUTOID, 0 for none) — the library's one signature
  std::function<void(const QString& paziente, const QString& terapia, const QString& operatore, int fase)>
      ScaricoDaTerapia;
  std::function<void()> ChiudiConfig;
};
// The calls through the loader; a missing library or entry throws the loader's error.
TMagazzinoCalls MagazzinoLibraryCalls();
// The same calls over the library at path (tests: a stock library of their own).
TMagazzinoCalls MagazzinoLibraryCalls(const QString& path);

class TFatFornDlg : public QDialog {
  Q_OBJECT
public:
  explicit TFatFornDlg(QWidget* parent = nullptr);
  ~TFatFornDlg() override;

  // --- data sources bound by the opener (nullptr: the feature is off)
  ds::DataSet* DataSource1 = nullptr;     // the invoice row
  ds::DataSet* DsDetFat = nullptr;        // its lines
  ds::DataSet* DSIntest = nullptr;        // INTESTAZIONI
  ds::DataSet* DSIva = nullptr;           // IVA
  ds::DataSet* DSConti = nullptr;         // CONTI
  ds::DataSet* DSStudiSettore = nullptr;  // STUDISETT
  ds::DataSet* DSPag = nullptr;           // TIPOPAG
  ds::DataSet* DSImpClin = nullptr;       // IMP_CLINICA (LABEL_FATTURE)
  ds::DataSet* DSDoc = nullptr;           // DOCUMENTI (optional)
  ds::DataSet* DSIbAN = nullptr;          // the supplier's ANAGRAFICA row (optional)

  // --- public fields set by the opener
  quintptr HandleConfig = 0;  // 0 hides "&Magazzino"
  QString AnALL_COG;
  int percRa = 0;
  int PercIva = 0;
  bool calcIva = false;
  QString codIva;
  QString stSettore;
  // The main program's document commands ("&Scansione", "Collega file", "Firma") and
  // whether signing is available; unset in the summaries program.
  std::function<void()> onScansione, onCollegaFile, onFirma;
  std::function<bool()> canMeFirm;
  // "Genera Scadenze": the due-date generator on the invoice; true when it generated.
  std::function<bool()> onGeneraScadenze;
  // The stock library; the loader's by default.
  TMagazzinoCalls magazzino;
  // The documents folder (config.ini [Documenti] Path, default "Documenti" beside the program).
  QString DocumentsFolder() const;

  int exec() override;  // FormShow, then modal
  void FormShow();
  bool FormCloseQuery(bool ok);
  void DataSource1DataChange();
  void DBEditImp1Exit();
  void ActionAddDettaglioExecute();
  bool ActionAddDettaglioUpdate() const;
  void DBLookupIntestCloseUp();
  void LabelFileClick();
  void Zoom1Click();
  void ScollegaFile1Click();
  void CanAcquireDoc();  // throws lm::Error with the refusal
  void AggiornaStatoDoc();
  bool ActionFirmaUpdate();
  void Button1Click();  // "&Magazzino"
  void Button2Click();  // "Genera Scadenze"
  void PersonalizzaEtichetta1Click(QCheckBox* box);
  // The drawn cells of a line: VAT and amount with VAT.
  static Currency LineVat(Currency prezzo, int rate);

  QTabWidget* PageControl1;
  QDateEdit *DBDateData, *DBDateReg;
  QLineEdit *DBEditDescr, *DBEditNumero, *DBEditImp1, *DBEditIva, *DBEditBollo, *DBEditRA, *DBEditDescrPag;
  QComboBox *DBLookupIntest, *DBLookupTipoPag;
  QLabel *LabelIntest, *LabelTotale, *LabelFile, *ImageSigned;
  QCheckBox *DBCheckPagato, *DBCheckInScad, *FLAG1, *FLAG2, *FLAG3, *FLAG4, *CheckBoxFirma;
  QPushButton *BtnScansione, *BtnCollegaFile, *BtnFirma, *BtnVisualizza, *BtnScollega, *Button1, *Button2, *BtnAddDett,
      *BtnOk, *BtnCancel;
  ui::TGridView* cxGrid1DBTableView1;
  int LabelFileTag = 0;

protected:
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void bindInvoice();
  void bindLines();
  void showDocState();
  void setDocButtons();
  QString ivaRateText(const QString& code) const;
  bool headingSplitsVat() const;
  class LinesModel;
  bool m_bound = false;
  bool m_inDone = false;
};

// Fills DMDialogs().FatForn: the supplier folder's "Nuova Fattura" and "Modifica" (called
// by RegisterBillingDialogs).
void RegisterFatFornDialog();
