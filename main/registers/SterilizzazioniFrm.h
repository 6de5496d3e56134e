#pragma once
#include <memory>
// TSterilizzazioniFrm, the practice registers window: a period, the data files to
// read and the list of the mode (tipo): 0 the sterilisation register, 1 custom
// records, 2 free queries, 3 issued documents, 4 images by tag, 5 the daily cash
// register. Each mode's page lives in a file of its own (SterilizzazioniVarie.cpp,
// SterilizzazioniDoc.cpp, SterilizzazioniTag.cpp, SterilizzazioniIncassi.cpp).
#include <QDate>
#include <QDialog>
#include <QDomDocument>
#include <functional>

#include "registers/RegisterLists.h"
#include "registers/Registers.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QLineEdit;
class TThumbStrip;
namespace imaging {
class ThumbView;
}
namespace ui {
class TGridView;
}
class QDateEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class TDMClt;
namespace ds {
class DataSetModel;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace rpt {
class Report;
struct CrossCells;
}

class TSterilizzazioniFrm : public QDialog {
  Q_OBJECT
public:
  explicit TSterilizzazioniFrm(TDMClt& dm, QWidget* parent = nullptr);
  ~TSterilizzazioniFrm() override;

  int tipo = 0;
  int recCont = 0;
  int cufFileIndex = 0;
  // The day the period is counted from (tests fix it).
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

  void Avvia();                       // "Avvia"
  void SetPeriodo(int index);         // the period combo's choice and its pickers
  void SetFileChecked(int index, bool on);  // a file of the selector (index in the list)
  void NuovaSterilizzazione();        // "&Nuova sterilizzazione"
  void ModificaCiclo();               // message 1176: the selected row's cycle
  bool Esporta(const QString& fileName = QString());  // "Esporta"
  void ReportBind();                  // message 1025: "NomeElenco" and "Periodo"
  QString LastLeftOut() const { return m_lastLeftOut; }

  // The grid and model of the current mode's page.
  QTableView* ActiveGrid() const;
  ds::DataSetModel* ActiveModel() const;

  // --- mode 1: custom records
  QDomDocument ADoc;
  QComboBox* cxComboBoxTipo = nullptr;  // the kinds, number as item data
  void CaricaTipi();                    // the kinds of the structure (window Tag)
  void CostruisciLista();               // the list of the chosen kind
  // --- mode 2: free queries
  QPlainTextEdit* MemoQuery = nullptr;  // "Testo della query"
  QRadioButton* RadioSelezione = nullptr;
  QRadioButton* RadioUpdate = nullptr;
  bool CaricaQuery(const QString& fileName = QString());  // "Carica"
  // --- mode 3: issued documents
  QString astrquery;
  QToolButton* cxCheckComboTipoDoc = nullptr;  // "Tipo documento", "Tutti" when none
  QCheckBox* CheckImmagini = nullptr;
  QLabel* LabelLink = nullptr;
  QPushButton* BtnFirma = nullptr;
  QPushButton* BtnSfoglia = nullptr;
  QPushButton* BtnCopia = nullptr;
  void SetTipoDocChecked(int kind, bool on);  // -1 "Tutti" unticks the others
  QList<int> TipiDocScelti() const;
  void Visualizza();             // the "Visualizza" cell of the current row
  void FirmaDig();               // the "Firma Dig." cell of the current row
  void FirmaTutti();             // "Firma"
  bool CopiaFile(const QString& folder = QString());  // "Copia file"
  QString Sfoglia();             // "Sfoglia....": the archive path shown
  std::function<void(const QString&)> OpenPath;  // shows a path (file manager, viewer)
  // --- mode 4: images by tag
  int NumTagPerPag = 50;
  QLineEdit* EditTag = nullptr;     // "TAG di Ricerca"
  QLineEdit* EditTagOr = nullptr;   // "OR"
  QLineEdit* EditTagNot = nullptr;  // "AND NOT"
  QCheckBox* CheckPeriodoEscluso = nullptr;
  QCheckBox* CheckMostraData = nullptr;
  QComboBox* ComboImgPerPag = nullptr;
  QComboBox* ComboPag = nullptr;
  QLabel* LabelTrovate = nullptr;
  QPlainTextEdit* MemoInfo = nullptr;
  QPlainTextEdit* MemoTag = nullptr;  // "TAG Utilizzati"
  imaging::ThumbView* ThumbView = nullptr;
  ds::MemDataSet* TagTable = nullptr;
  void MostraPagina(int page);
  void SelezionaThumb(int index);
  void ApriThumb(int index);  // double click: full screen
  bool EsportaImmagini(const QString& folder = QString());
  // --- mode 5: daily cash register
  QString siglacurop;
  QComboBox* ComboOperatori = nullptr;
  ds::MemDataSet *TotTipoPag = nullptr, *TotCasseBanche = nullptr, *TotOp = nullptr;
  void SceltaOperatore(int index);
  void ApriPagamento();  // double click on a row
  void PersonalizzaCampi();

  ds::MemDataSet* dxMemData1 = nullptr;
  rpt::Report* frxReport = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableView* cxGrid1DBTableView1 = nullptr;
  QComboBox* cxComboBoxPeriodo = nullptr;
  QDateEdit* DateTimePicker1 = nullptr;
  QDateEdit* DateTimePicker2 = nullptr;
  QToolButton* cxCheckComboBox1 = nullptr;
  QPushButton* BtnAvvia = nullptr;
  QPushButton* BtnNuova = nullptr;
  QPushButton* BtnEsporta = nullptr;
  QMenu* MenuStampa = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  TDMClt& m_dm;
  ds::DataSetModel* m_model = nullptr;
  QTableView* m_grids[6] = {};
  ds::DataSetModel* m_models[6] = {};
  QMenu* m_tipoDocMenu = nullptr;
  std::unique_ptr<TThumbStrip> m_strip;
  QStringList m_captions;  // the thumbnails' texts while "Mostra Data" hides them
  bool m_tagStructure = false;
  QString m_reportGroup;
  ui::TGridView* m_gridIncassi = nullptr;
  ui::TGridView* m_gridTot[3] = {};
  // A page with a grid over the list (built by each mode's page).
  QTableView* makeGrid(int mode, QWidget* page);
  void rebuildColumns(int mode);  // after the list's fields changed
  void rebuildCash();
  QSet<int> chosenFiles() const;
  void creaPaginaVarie();
  void creaPaginaQuery();
  void creaPaginaDoc();
  void creaPaginaTag();
  void creaPaginaIncassi();
  void mostraModo();  // showing a mode other than 0
  void preparaDoc();
  bool contaImmagini();
  void leggiFile();   // the reader of the mode over the chosen files
  registers::TCashLookups cashCodes() const;
  std::vector<registers::TDataFile> m_files;
  QList<QAction*> m_fileItems;
  bool m_shown = false, m_reportsLoaded = false;
  QString m_lastLeftOut;
  // The grid as the report's cross-tables print it: built at the first object
  // of a print, dropped when the rows or the visible columns change.
  std::shared_ptr<const rpt::CrossCells> m_cells;
  void buildFileSelector();
  void updateFileCaption();
  void CaricaReport();
  // Runs the cycle dialog on one cycle of a file; true after OK.
  bool runCycleDialog(int fileIndex, int idSter, int idPaz, int idCart, bool isNew, int* newId);
  void selectCycle(int nFile, int id);
};

// Fills the data module's window table with the registers' windows.
void RegisterRegistersWindows();
// Code and description of each operator, for the cycle dialog's operator list.
QList<QPair<QString, QString>> OperatorChoices(TDMClt& dm);
