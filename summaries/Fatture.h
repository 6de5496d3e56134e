#pragma once
// TFattureForm "Elenco Fatture": the period's customer and supplier invoices over the
// ticked data files, totals and chart, VAT breakdown, open items (TPartiteAperteFrm),
// withholding taxables and treatments by year; the numbering check (TNumFattureDlg)
// and the row actions: the invoice behind a row, paying a supplier invoice, the zip
// of the scanned invoices, the patient in the main program and his billing names.
#include <QDialog>
#include <QStringList>

#include "InvoiceList.h"
#include "Report.h"
#include "RiepMovements.h"
#include "RiepForm.h"

class QButtonGroup;
class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QToolButton;
class QWidget;
class TFattureForm;
namespace ds {
class SqlDataSet;
}

// "Gestione Partite": how paid and open amounts are computed and which rows stay.
class TPartiteAperteFrm : public QDialog {
  Q_OBJECT
public:
  explicit TPartiteAperteFrm(TFattureForm* screen);
  QButtonGroup* RadioGroup1;  // 0 payments within the period's end, 1 due dates within it
  QButtonGroup* RadioGroup2;  // 0 all, 1 open only, 2 closed only
  QCheckBox* CBSoloPag;
  void FormShow();
  void CBSoloPagClick();
  static const char* const RegistryKey;  // "Software\Quor Software\Lumetra\Partite"

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  TFattureForm* m_screen;
  bool m_busy = false;
};

// "Numerazione fatture errata": the lines of the numbering check.
class TNumFattureDlg : public QDialog {
  Q_OBJECT
public:
  explicit TNumFattureDlg(const QStringList& lines, QWidget* parent = nullptr);
  QListWidget* ListBox1;
};

class TFattureForm : public TRiepForm {
  Q_OBJECT
public:
  explicit TFattureForm(QWidget* parent = nullptr);
  ~TFattureForm() override;

  void Avvia() override;
  void PrepareReport() override;

  // numbering check; false when the customer table is not open
  void SpeedButton1Click();
  QStringList NumberingLines() const;
  // row actions
  void ActionPagaExecute();
  bool ActionPagaUpdate() const;
  void SPZIPClick();
  QString ZipPath() const;  // "fatture.zip" on the desktop
  void SpeedButton2Click();  // "Apri Paziente"
  void DatiPaziente1Click();
  void PopupMenuFattPopup();
  void cxGrid1DBTableFatClieCellDblClick();
  void cxGrid2DBTableFatFornCellDblClick();
  // options
  void CheckBoxFClick();
  void CBApertePagClick();
  void PartiteClosed();
  TPartiteAperteFrm* PartiteAperteFrm() const { return m_partite; }
  // The supplier invoice (AUTOID id, CODICE_CLIENTE codice) of a file in TFatFornDlg.
  EditOutcome EditSupplierInvoice(int file, int id, int codice);
  ds::SqlDataSet* IBDetFat;        // the lines of the invoice IBContabMov stands on

  TInvoiceList list;
  QStringList listIntest;
  QButtonGroup* RadioGroupStato;
  QCheckBox *CheckBoxF, *CheckBoxFDett, *CBRiporti, *CBApertePag, *CBImpRa, *CBPrestAnno, *CheckBox1;
  QComboBox* ComboIntest;
  QLabel *LbIntest, *LabelTotali;
  QToolButton *SpeedButton1, *SpeedButton2, *SPZIP, *BtnPaga;
  QWidget* PanelFornitori;
  ui::TGridView *cxGrid1DBTableFatClie, *cxGrid2DBTableFatForn, *cxGrid3DBTableView1, *cxGridIva;
  QMenu *PopupMenuFatt, *PopupMenuForn;
  QAction *DatiPaziente1, *ActionPaga;
  QChartView* DBChart1;
  rpt::Report frxReport1;

private:
  void FillLookups();
  void LoadLabels();
  void ShowOptionalColumns();
  void RefreshChart();
  void GotoRow(ds::DataSet& table, int id, int codice);
  int CurrentFile(ds::DataSet& table) const;
  TPartiteAperteFrm* m_partite = nullptr;
  bool m_busy = false;
};

// Registers "Elenco Fatture" (tag 2) with the main window.
void RegisterInvoiceScreens();
