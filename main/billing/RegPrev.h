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
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <memory>
#include <QMap>
#include <QVariantList>

#include "Currency.h"
#include "PrintMenu.h"
#include "QuoteRules.h"

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class QFormLayout;
class QChartView;
class QPushButton;
class TRichMainForm;
struct TListedDocRecord;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableView;
class TDMClt;
namespace db {
class Query;
}  // namespace db
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
}  // namespace ui
namespace preventivo {
struct TAnalisi;
struct TCostiPrev;
}  // namespace preventivo
namespace rpt {
class Report;
}  // namespace rpt
namespace ipc {
class Window;
}  // namespace ipc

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
  // The "Avanzamento cure" grids (null until then) are made when the page is first entered.
  QTableView* cxGridFatte = nullptr;
  QTableView* cxGridNoFatte = nullptr;
  QLabel *LabelTot, *LabelTotSC, *LabelDataInizio, *LabelAvanzamento;
  QPushButton *ButtonOk, *ButtonAnnulla, *ButtonPev, *ButtonPianifica, *ButtonImpostazioni, *ButtonSeleziona,
      *ButtonElimina, *ButtonAggiungi, *ButtonInserisci, *ButtonSalvaLinea, *ButtonAnnullaLinea;
  QAction *ActionExportExcel, *ActionPersonalizza;  // pop-up of the lines grid
  QAction* ActionPersonalizzaGriglia;               // pop-up of the header grid: its rows shown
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

  // --- stored quotes (RegPrevStored.cpp)
  QTableView* cxGridPrevMem;  // "Preventivi memorizzati" on IBContabPrev
  QPushButton *ButtonMemorizza, *ButtonTorna;
  QAction *ActionVaiA, *ActionEliminaPrev;  // pop-up of the stored quotes
  bool InPreventivoMemorizzato() const { return m_snapshot; }
  void Memorizza(bool ask = true);       // false: the store after a print, which asked its own question
  void MostraPreventivoMemorizzato();
  void CaricaPreventivoMemorizzato();
  void TornaAlPreventivo(bool reload);   // reload: the header and list come back from the folder
  void EliminaPreventivoMemorizzato();
  // --- printing and signature (RegPrevPrint.cpp)
  rpt::Report* frxReport;
  ds::MemDataSet* TablePrevPrint = nullptr;  // one-record copy of the header made before each print
  QPushButton *ButtonStampa, *ButtonFirma, *ButtonQR, *ButtonGeneraPdf, *ButtonEliminaFirma;
  QMenu *TBXSubmenuStampa, *TBXComboReport;
  QAction *ActionStampaPdf, *ActionConsensi;
  QCheckBox* CBBozza;
  QWidget* PanelFirma;  // "Firma acquisita"
  QLabel *ImageFirma, *ImageFirmaBar, *PanelQR;
  QString reportGroup;
  void CaricaReports(const QString& group);  // the menu of a group ("Preventivi", "Avanzamento_cure")
  void WMPreparaStampa();                    // 1025
  void WMStampaEseguita(bool preview);       // 1028
  void ConsensiAssociati();
  void VerificaFirmaTablet(const QString& strfirma);  // empty: the patient's tablet queue
  void EliminaFirmaTablet();
  void FirmaDevice();  // "Firma" and a click on the bottom-bar picture: the signature on the device
  void GeneraPdfFirmato();
  // --- "Note sul preventivo" (RegPrevNote.cpp)
  QPushButton* ButtonNote;  // bold while the folder has notes
  void NoteSulPreventivo();
  void SalvaNotePrev(const QByteArray& rtf);  // empty: NULL
  void InserisciDocumento(TRichMainForm& editor);             // "Documenti"
  void InserisciDocumentiPrestazioni(TRichMainForm& editor);  // "Note da Clinica"
  // The templates linked (ID_DOC3) to the folder's distinct treatment codes, each once,
  // described by its code.
  QList<TListedDocRecord> DocumentiPrestazioni();
  // --- "Analisi economica" (RegPrevAnalisi.cpp)
  // The page's tables and controls, made when the page is first entered or asked for
  // (AnalisiPage()); until then the analysis is only marked to be computed again.
  struct TAnalisiPage {
    ds::MemDataSet* kbmMemTableCosti;       // the analysis record, while valid
    ds::MemDataSet* kbmMemTableCostiPrest;  // the per-treatment costs ("+")
    QComboBox* CBCostiSostenuti;
    QSlider *TrackBarSconto, *TrackBarMargine;
    QPushButton *ButtonAzzeraSconto, *ButtonMemorizzaAnalisi, *ButtonResetAnalisi, *ButtonCosti;
    QTableView* cxGridCosti;
    QLabel* LabelCostiSostenuti;
    QChartView* ChartAnalisi;
  };
  TAnalisiPage& AnalisiPage();
  bool AnalisiPageBuilt() const { return m_analisiPage != nullptr; }
  const preventivo::TAnalisi& Analisi() const { return *m_analisi; }
  void CalcolaAnalisi();   // only while the record is closed
  void ChiudiAnalisi();    // the next visit recomputes
  void EntraAnalisi();
  void CaricaCostiListino(preventivo::TCostiPrev& tot);
  void MemorizzaAnalisi();
  static void FillTable(ds::MemDataSet* d, const QList<preventivo::TLine>& lines, bool progress);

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
  ds::DataSetModel* m_linesModel;
  QWidget* m_progressPage;  // "Avanzamento cure"
  void creaGriglieAvanzamento();  // its grids, when the page is first entered
  void mostraQuoteAvanzamento();  // their share columns only when a row has an insurer share
  bool m_hasConv = false;         // some row of the quote has an insurer share
  std::unique_ptr<db::Query> m_listQuery;  // CreaElenco's select, prepared once for the window
  QString modSconto() const;
  bool convManuale() const;
  bool totalsChanged() const;
  void showTotals();
  void fillList();
  void fillLines();
  // The progress lists (kbTBFatte, kbTBNoFatte) follow the lines when read: on entering
  // "Avanzamento cure" and before a print; an opening that shows neither fills neither.
  bool m_progressStale = true;
  void fillProgress();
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
  void restoreProgressLayouts();
  QString header(const char* field) const;
  // stored quotes
  bool m_snapshot = false;
  QList<preventivo::TLine> kbmMemTableTmp;  // the current lines while a snapshot shows
  QVariantList MemTablePrevGenOld;          // the current header while a snapshot shows
  QMap<QString, bool> m_rowsReadOnly;       // the header rows' state before the view
  QList<QPair<QWidget*, bool>> m_shown;     // visibility of the hidden controls before the view
  ds::DataSetModel* m_prevMemModel = nullptr;
  bool m_scrollHooked = false;
  ipc::Window* FWindow = nullptr;
  QByteArray m_firma;    // the signature's PNG shown
  std::unique_ptr<TFirmaTabletEditore> m_tablet;  // the tablet signature shown
  void BuildPrint(QBoxLayout* bar);
  void OpenMessageWindow();  // FWindow, once, when the editor is shown
  void BuildNote(QBoxLayout* bar);
  void MarcaNote();
  void MostraFirma(const QByteArray& png, bool decoded);
  std::unique_ptr<preventivo::TAnalisi> m_analisi;
  bool m_analisiValid = false;
  QMap<QString, QLabel*> m_analisiLabels;
  QFormLayout* m_analisiForm = nullptr;
  QWidget* m_analisiTab;                        // the page, empty until first entered
  std::unique_ptr<TAnalisiPage> m_analisiPage;  // its controls, once made
  void creaAnalisi();
  Currency listinoAnalisi() const;
  void mostraAnalisi(bool discountFollows, bool marginFollows);
  void creaPreventiviMemorizzati(QWidget* page, QBoxLayout* left, QBoxLayout* bar);
  void togliAggancioScroll();
};

void RegisterRegPrevDialog();
