#pragma once
// TRegPrevDlg "Preventivo": the quote of the current folder. The folder's chart
// rows form the treatment list (kbmMemTableList), discounted by the rules of
// QuoteRules.h into the printed lines (kbmMemTable1) and the progress lists
// (kbTBFatte, kbTBNoFatte); the header (MemTablePrevGen) holds the folder's quote
// columns. "Ok" writes folder row and chart rows as one unit through the money
// gateway; nothing else writes.
//
// Files: RegPrev.cpp (window, loading, closing), RegPrevCalc.cpp (list, totals,
// discounts, lines), RegPrevTools.cpp (side dialogs, line tools, export, layouts).
#include <QDate>
#include <QDialog>
#include <QList>

#include "Currency.h"
#include "QuoteRules.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableView;
class TDMClt;
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
}  // namespace ui

class TRegPrevDlg : public QDialog {
  Q_OBJECT
public:
  explicit TRegPrevDlg(QWidget* parent = nullptr);
  ~TRegPrevDlg() override;

  // --- state
  bool isAuto = false, isDirty = false, RicalcolaPrev = false, IsChanging = false;
  int tipoTesto = 0;
  QString PRESTNULLEP;
  int PrestConv = 0;
  QString ReportPrev;  // the agreement's own quote report (REPORT_PREV), empty when none
  Currency impTot, impTotSC, impTotSCGen, impTotConv, impTotConvSC;
  int TempoTotale = 0;

  // --- in-memory tables
  ds::MemDataSet* MemTablePrevGen;
  ds::MemDataSet* kbmMemTableList;
  ds::MemDataSet* kbmMemTable1;
  ds::MemDataSet* kbTBFatte;
  ds::MemDataSet* kbTBNoFatte;

  // --- controls
  QTabWidget* cxPageControl1;
  ui::PropertyGrid* cxDBVerticalGrid1;
  QTableView* cxGrid1DBTableView1;  // the lines
  QTableView* cxGridFatte;
  QTableView* cxGridNoFatte;
  QLabel *LabelTot, *LabelTotSC, *LabelDataInizio, *LabelAvanzamento;
  QPushButton *ButtonOk, *ButtonAnnulla, *ButtonPev, *ButtonPianifica, *ButtonImpostazioni, *ButtonSeleziona,
      *ButtonElimina, *ButtonAggiungi, *ButtonInserisci, *ButtonSalvaLinea, *ButtonAnnullaLinea;
  QAction *ActionExportExcel, *ActionPersonalizza;  // pop-up of the lines grid
  QSortFilterProxyModel* LinesProxy;                // header clicks sort the lines as shown
  QComboBox *ComboBoxPrestConv, *ComboBoxImporti;
  QSpinBox *SpinScontoPaz, *SpinScontoEnte;
  QCheckBox *CheckBoxDoppio, *CBLavAsFatte;
  QWidget* PanelOp;

  // --- called from outside
  void LockDiscounts();
  void SetNumeroPrev(const QString& number);
  int exec() override;

  // --- list, totals, lines (RegPrevCalc.cpp)
  void CaricaDatiPreventivo();
  void CreaElenco();
  void CreaLinee();
  void AggiornaAvanzamento();  // progress totals of the header ("Avanzamento cure")
  void ImpostaModoSconto();
  void ScontoPercChanged(const QString& text);
  void ScontoImpChanged(const QString& text);
  void ImportoFinale(Currency desired, int method, bool percentuale);
  void ApriImportoFinale();             // "&Importo finale": the dialog, then ImportoFinale
  void RicalcolaDaData(const QDate& d);  // the start date set (invalid: cleared), the list rebuilt
  void DoppioScontoChanged();
  void DoppioScontoBoxClicked(bool on);
  void PrestConvChanged(int index);
  void ImportiChanged(int index);
  void EliminaLinea();
  QList<preventivo::TRow> Rows() const { return m_rows; }

  // --- side dialogs, line tools, export, layouts (RegPrevTools.cpp)
  void Seleziona();        // "Seleziona": TRegPrevSelectPrestDlg on the treatment list
  void Impostazioni();     // "Impostazioni": TPrevImpDlg, then rebuild or recompose
  void ApriConvManuale();  // ImpConv's "...": TconvimpmanualeDlg
  void AggiungiLinea();
  void InserisciLinea();
  void SalvaLinea();
  void AnnullaLinea();
  bool EsportaExcel(const QString& fileName);
  void PersonalizzaCampi();
  void CartDataChange();   // the folder row changed: CLIN_SCAD follows into the header

  // --- closing (RegPrev.cpp)
  bool Salva();  // false: the save failed, the window stays open
  void Ok();
  void Annulla();
  void Pianifica();

protected:
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  TDMClt* dm;
  bool m_lockDiscounts = false;
  QList<preventivo::TRow> m_rows;
  preventivo::TComposizione m_comp;
  ds::DataSetModel *m_linesModel, *m_fatteModel, *m_noFatteModel;
  QString modSconto() const;
  bool convManuale() const;
  bool totalsChanged() const;
  void showTotals();
  void fillList();
  void fillLines();
  void setHeader(const char* field, const QVariant& value);
  bool m_liveSum = false;  // manual method: the line prices make the discounted total
  QMetaObject::Connection m_cartHook;
  void listBeforePost();
  void listAfterPost();
  void lineAfterPost();
  void sommaLinee();
  void updateLineTools();
  void restoreLayouts();
  void storeLayouts();
  QString header(const char* field) const;
};

void RegisterRegPrevDialog();
