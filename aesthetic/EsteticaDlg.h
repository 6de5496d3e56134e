#pragma once
// TCartelleEstetica: the aesthetic-medicine chart, the form of libLMMedEstetica.so
// that fills the main program's chart host. It takes the main data module
// ("DMClt") by component name, keeps the chart record of the current folder
// (DIAGNOSI.M1) and speaks to the main window only by messages.
#include <QDateTime>
#include <QDomDocument>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "EsteticaAlimenti.h"
#include "EsteticaDietaGriglia.h"
#include "EsteticaLayoutRules.h"
#include "EsteticaMarkup.h"
#include "IpcTypes.h"

class QAction;
class QComboBox;
class QDialog;
class QDateEdit;
class QLabel;
class QListWidget;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTableView;
class QTableWidget;
class TChartPeso;
class TShape;
class QTextEdit;
class QToolButton;
class QTreeView;
class TClinList;
class TRenderStatus;
class TMyPositionedLayer;
class TThumbStrip;
class QDockWidget;
namespace imaging {
class Layer;
class LayerView;
class ThumbView;
}  // namespace imaging
namespace estetica {
class TDropFiles;
struct TEsteticaRecord;
}
class TClinIEDBTerList;
class TClinTreeModel;
class TDRLabel;
class TDentalChartAdapter;
class QFrame;
class QTimer;
struct TLMVarCommon;
class TDMClt;
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace ipc {
class Window;
}
namespace db {
class Database;
}
namespace rpt {
class Report;
struct ReportObject;
}

// A line edit with its own caption above it.
class TLabeledEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TLabeledEdit(QWidget* parent);
  QLabel* EditLabel;
  void PlaceAt(int left, int top, int width);
};

// One clinical panel of the chart.
struct FieldChild {
  QScrollArea* parent = nullptr;  // the scroll box; its content widget holds the fields
  QString reportname;
  QWidget* tab = nullptr;       // the page that shows the panel
  QList<QWidget*> listchild;    // the panel's controls in tab order
  QWidget* box() const;         // the scroll box's content widget
};

class TCartelleEstetica : public QWidget {
  Q_OBJECT
public:
  // Throws lm::Error when the data module or its patient and folder datasets cannot be found.
  TCartelleEstetica(QWidget* owner, const QString& op);
  ~TCartelleEstetica() override;

  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();
  ipc::HWND Handle() const;

  // --- the record and the folder's life cycle (EsteticaFolder.cpp)
  void CampoModificato(QWidget* control);
  void CaricaScheda();
  void SalvaScheda();
  void PulisciScheda();
  void AggiornaRiepilogo();
  // The loaded values of panel i put in its widgets, when they still wait (a panel is
  // filled when its page first shows, or before code reads or writes its widgets).
  void RiempiPannello(size_t i);
  void RiempiPannelli();
  bool PannelloInAttesa(size_t i) const { return FPannelloInAttesa[i]; }
  void CaricaPrescrizioni();
  void EvidenziaMacchinari();
  // --- the clinical diary (EsteticaDiarioGrid.cpp)
  void BuildDiario();  // the grid, its actions and menu
  void CaricaDiarioClinico();
  void AggiungiRigaDiario();
  void SalvaLineaDiario(bool nuova);
  void SelezionaLineaDiario(int row);  // -1: the last row
  static int RiallineaGeneratoreNote(db::Database* database);
  void LineaDiarioAdd();
  void LineaDiarioEdit();
  void LineaDiarioDel();
  void LineaDiarioDelFormat(bool single);
  void FattoCambiato(ipc::WPARAM w, ipc::LPARAM l);
  void AggiornaAzioniDiario();
  int DiarioIdNote(int row) const;
  bool DiarioModificata(int row) const;
  // Stores a precompiled diet's rich text in PRESCRIZIONI (IDTIPO 2, TIPO "Precomp"); the row's ID.
  static int SalvaDietaPrecompilata(QTextEdit* memo, int id, int codiceCliente, ds::SqlDataSet& dataset);
  void StatoPaziente(ipc::WPARAM w, ipc::LPARAM l);

  // --- body measures (EsteticaCorpo.cpp). The handlers take the field left (or chosen).
  void LabeledEditPATibExit(QWidget* sender);
  void LabeledBMIExit(QWidget* sender);
  void LabeledPesoEnter(QWidget* sender);
  void calcoloHabitusExit(QWidget* sender);
  void CalcoloABMI(QWidget* sender);
  void calcoloRVFExit(QWidget* sender);
  int CalcolaEta() const;
  void AggiungiRilevazionePeso(const QString& peso, const QString& bmi);
  void AggiungiBarraPeso(const QString& misura);
  void CalcolaMetabolismo(bool segnala = true);
  void CalcolaAMA();
  void Button1Click();
  void AdvSmoothImageFototipoItemDblClick(int index);
  void SpeedButton1Click(QObject* sender);
  void PopupMenuPesiPopup();
  void ActionAddPesoExecute();
  void ActionDelPesoExecute();
  void ActionPlicheEdit(int tag);  // 0 new, 1 modify
  void ActionPlicheDelExecute();
  void AggiornaAzioniCorpo();
  // Test seam: the clock of the weight measurements, ages and fold rows.
  static QDateTime (*Adesso)();

  // --- layouts and styles (EsteticaLayout.cpp)
  void CaricaLayout();
  void SalvaLayout();
  void CaricaStili();
  void StileClick(int index);
  void SalvaFinestre();
  void SalvaGriglia();  // the tree's column layout
  void RipristinaFinestre();
  void RipristinaGriglia();
  void PannelloMacchine();
  int LayoutCode() const;
  void SetLayoutCode(int code);
  void NomiPagine();

  // --- treatments: graphic, tree, insertion panel, highlights, prescriptions (EsteticaTerapie.cpp)
  QWidget* BuildGrafico();
  QWidget* BuildAlberoTerapie();
  QAction* DmCommand(const char* name) const;  // a command of the data module, nullptr when none
  bool PazienteAperto() const;
  void Esegui(const char* dmAction);            // runs the data module's command when enabled
  void SelezionaDaGrafico(int autoId, bool add);
  void SelezionaDaAlbero();
  void ZonaClick();
  void MostraPanelInsPrest(const QPoint& point);  // in the graphic's coordinates
  void PanelInsPrestClick(int tag);
  void CaricaMenuEvidenzia();
  void EvidenziaClick(int tag);  // the appearance's record number, -1 none
  void ColoreTerapia();
  void PrescriviExecute(QAction* action);

  // --- photo sets, dropped files and the image strip (EsteticaFotoSet.cpp, PageImmagini.cpp)
  void CreaRenderStatus();  // the renderer on Image32, registered with the main window
  void CaricaSetFoto();
  void AdvPanelSetFotoAnchorClick(const QString& index);
  void LabelSetFotoSelClick();  // rename the shown set
  void ActionImgAddSetFotoExecute();
  void ActionImgDelSetExecute();
  void SetSelection(imaging::Layer* l);
  TMyPositionedLayer* RiquadroSuccessivo() const;
  void AggiungiFoto(int tag);  // "Aggiungi File", "Collega al set", "Aggiungi Scansione", "Firma immagine"
  void Image32DblClick();
  void MostraPanelInsImg(const QPoint& viewPt);
  void PanelInsImgClick(int tag);
  void ActionImgDelExecute();
  void ActionImgStampaExecute();
  void ImmagineAggiornata(ipc::WPARAM w, ipc::LPARAM l);  // 2124
  ipc::LRESULT ImmagineSelezione(ipc::WPARAM w, ipc::LPARAM l);  // 2125
  void DropFiles(const estetica::TDropFiles& drop);
  void AccettaFile(bool on);  // drops taken while a folder is loaded
  void AggiornaAzioniFoto();
  int SetMostrato() const;  // the shown set's number, 0 none
  void SvuotaSetFoto();     // selection cleared, layout removed
  // The image strip of "Diario Clinico" (1045, 1006).
  void RichiestaStrip(int mode);
  void RiempiStrip();  // when empty, a patient open and the panel visible
  void SvuotaMiniature();
  void SendMainMessage(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) { SendMain(msg, w, l); }
  std::unique_ptr<TRenderStatus> RenderStatus;
  imaging::LayerView* Image32 = nullptr;
  imaging::Layer* FSelection = nullptr;
  QLabel *AdvPanelSetFoto = nullptr, *LabelSetFotoSel = nullptr;
  QFrame* PanelInsImg = nullptr;
  QMenu* PopupMenuImg = nullptr;
  QAction *ActionImgAddSetFoto = nullptr, *ActionImgDelSet = nullptr, *ActionImgAddFile = nullptr,
          *ActionImgSelect = nullptr, *ActionImgAddScan = nullptr, *ActionImgDel = nullptr, *ActionImgSigla = nullptr,
          *ActionImgZoom = nullptr, *ActionImgStampa = nullptr;
  bool FDropAccettati = false, FDropInCorso = false;
  imaging::ThumbView* ImageEnMView = nullptr;
  std::unique_ptr<TThumbStrip> FStrip;
  QDockWidget* DockImmagini = nullptr;
  QAction *ActionAddThumImg = nullptr, *ActionDelThumbImg = nullptr;
  // Test seam: how the event loop runs between dropped files.
  static void (*ProcessaEventi)();

  // --- the practice's field captions (EsteticaEtichette.cpp)
  void ApplicaEtichette(bool inModifica);
  void PersLabelExecute();  // "Etichette campi": the editing mode
  void EtichettaMouseDown(QWidget* sender);
  void MostraValoreOriginale();
  void EtichettaOriginale();   // "R..."
  void SalvaEtichette();       // "Salva"
  void RipristinaEtichette();  // "Ripristina"
  bool ChiudiEtichette();      // "Chiudi": false when the user keeps the mode open
  void EditCtrlChange();
  QDomDocument ADocLabelBack;  // the captions of the form, before any personalisation
  QFrame* PanelPers = nullptr;
  QLineEdit* EditCtrl = nullptr;
  QLabel* LabelValOrig = nullptr;
  QPointer<QWidget> curCtrl;

  // --- printing the chart (EsteticaStampa.cpp)
  int PrimaStampa();  // 1025: 0 prints, -1 stops a print of a record that could not be saved
  void SezioniInStampa();
  void ChiudiSezioniStampa();
  void OggettoStampa(rpt::ReportObject& object);
  QWidget* PrintButton = nullptr;

  // --- the PDF check-ups on "Viso" and "Corpo" (EsteticaCheckUp.cpp); tag 0 skin, 1 bioimpedance
  void BuildCheckUp();
  void CheckUpClick(int tag);         // opens the attached PDF, or imports one (805)
  void CheckUpImportato(int iddoc);   // 804: the stored document, 0 when the import failed
  void EliminaPdf(int tag);
  void IconaCheckUp(int tag, bool pulita);  // image 19 or 20 and the hint; pulita: as the chart is cleared
  void AggiornaAzioniCheckUp();
  void LeggiDocumentiCheckUp(const estetica::TEsteticaRecord& rec);
  void ScriviDocumentiCheckUp(estetica::TEsteticaRecord& rec) const;
  void PulisciCheckUp();
  bool PosizionaDocumentoCheckUp(int tag);  // the documents' current row on the check-up's document
  QLineEdit* EditCheckUp(int tag) const;
  QLineEdit* EditCheckUpVista(int tag) const;
  std::array<QAction*, 2> ActionPdf{};  // ActionPdfChCute, ActionPdfImpenzionemetria

  // --- machine buttons and their logs (EsteticaMacchine.cpp)
  void CreaPannelloMacchine();           // creation: the panel from IMP_MODULE row 12
  void MacchinaClick(QPushButton* b);    // a machine button: its log in the folder
  void BottoniMacchinari();              // "Bottoni Macchinari": the designer, then the panel again
  QPointer<QDialog> MacchinariIntro;     // the log dialog, made at the first click
  ds::DataSet* ApriTipiCartella() const; // IBTIPI_CART open on the folder's module; null when unreachable
  QStringList TipiCartella() const;      // the folder types of the module (TIPICARTELLE)
  void SfondoDaTipoCartella(const QString& tipo);  // the type's background given to the folder
  QTimer* TimerResize = nullptr;

  // --- the food catalogue of the diets (EsteticaCatalogo.cpp)
  void CaricaAlimenti();   // into kbmMemAlimenti, only when the table is closed
  void SalvaAlimenti();    // when the table was changed: the whole catalogue, every list
  void AlimentiExecute();  // "Alimenti": the food editor
  void EsportaAlimenti();  // "Esporta Alimenti su file"
  void ImportaAlimenti();  // "Importa Alimenti da file"
  void SetListaAlimenti(int lista);  // the current food list (the table shows its foods)
  QList<estetica::TVoceLista> cxEditRepImageCatAlimenti, cxEditRepImageListeAlimenti;
  int ListaAlimentiCorrente = 0;
  int UltimaCategoriaAlimenti = -1;  // the food editor's last category while it is open
  bool AlimentiModificati = false, AlimentiInCaricamento = false;
  // The foods' nutrients by ID over every list (balances look foods up here), kept by the
  // table's events; the highest ID given, new foods take the next.
  estetica::TValoriCatalogo ValoriAlimenti;
  int UltimoIdAlimento = 0;
  const estetica::TValoriCatalogo& CatalogoValori() {
    CaricaAlimenti();
    return ValoriAlimenti;
  }
  // The category filter: the empty entry, then the categories used by the current list.
  QList<estetica::TVoceLista> cxEditRepImageCatListaAlimenti;
  void AggiornaCategorieLista();
  void EsportaListaAlimenti(const QString& file);      // the current list as a single-list file
  void ImportaListaAlimenti(const QString& testo);     // a single-list file replaces the current list
  void AdvGlowButton32Click() { AlimentiExecute(); }  // "Personalizza Alimenti" of the diet form

  // --- the diet pages, their printing and print log (PageDietologia.cpp, EsteticaDiete.cpp)
  // What the diet editor ("TEsteticaDieteFrm") is given and gives back.
  struct TEditorDieta {
    int idDieta = 0;  // the diet being modified, 0 for a new one
    int tipo = 0;     // the type combo: 0 "Diario", 1 "Piano"
    QDate data;
    QString descrizione, operatore;
    QTableWidget* asg = nullptr;  // the editor's grid and notes while it is open
    QTextEdit* note = nullptr;
    QLineEdit* descrizioneBox = nullptr;  // the editor's description while it is open
    bool noteModificate = false;
    bool aperto = false;
  } EditorDieta;
  // What the diet selection ("TEsteticaDieteSelDlg") is given and gives back.
  struct TSelezioneDieta {
    int tipo = 0;                      // 0 a patient's diet, 1 manage the models, 2 pick a model
    QList<QPair<QString, int>> voci;   // text shown, ID (diet) or PROGRESSIVO (model)
    int scelta = 0;                    // the chosen item's ID or PROGRESSIVO
  } SelezioneDieta;
  void AggiornaDiete(int a);  // 0 full refresh, else the ID of a diet just saved
  void MostraDieta(int id);
  void PulisciDieta(int pagina);  // 0, 1, 2 or -1 for all
  void AggiornaAzioniDiete();
  void DietaNuovaModifica(bool nuova);
  void ActionDieteDelExecute();
  void DietaPrecClick(int tag);
  void CaricaDieta(int id, QTableWidget* asg, QTextEdit* MemoDiete, TEditorDieta& d, bool soloBlob, bool isModello);
  void ActionDieteStampaExecute();
  void StampaDietaEseguita();    // 1028
  void StampaDietaArchiviata();  // 1026
  void MostraDocDiete();         // "Diete precompilate" shown, or its template scrolled
  QLabel *AdvPanelDiete = nullptr, *LabelDieteDiarioSel = nullptr, *LabelDietePianoSel = nullptr, *HTMLabelDocSel = nullptr;
  QTabWidget* AdvOfficePagerDiete = nullptr;
  QWidget *PanelDieteDiario = nullptr, *PanelDietePiano = nullptr, *PageDietePrecomp = nullptr;
  QTableWidget *asgDiario = nullptr, *asgPiano = nullptr;
  QTextEdit *MemoDiario = nullptr, *MemoPiano = nullptr, *MemoDietaPrecomp = nullptr;
  QTableView* cxGridDocDiete = nullptr;
  QComboBox* cxExtLookupComboBoxOp = nullptr;
  QAction *ActionDieteAdd = nullptr, *ActionDieteDel = nullptr, *ActionDieteMod = nullptr, *ActionDieteStampa = nullptr;
  bool StampaDietaAperta = false;  // the diet print dialog is open
  int StampaDietaPagina = 0;       // the sub-page printed from
  int StampaDietaTipo = 0;         // 0 a diet, n > 0 a pre-written document on template n - 1

  // --- reports and small commands (EsteticaToolbar.cpp)
  void AttivaFinestra();
  TLMVarCommon ReportRecord() const;  // the report set announced to the main window
  void CaricaMenuReport();
  void ReportMenuClick(int index);
  void Firma();
  void SearchAn();

  // Window fields.
  std::array<FieldChild, 7> listPanelClinica;
  QString FcurOp;
  bool isOperating = true, IsModified = false, IsModSection = false, isClosed = false, IsRestoringDefault = false;
  QStringList listModifiche, listPesi;
  QString StrEnter;
  QString StrStilePref;
  // The folder's record could not be read whole: its M1 is kept as it is.
  bool RecordDamaged = false;
  // The loaded record's field values (first of each name) and the names it holds, kept
  // for the panels still waiting to be filled.
  QHash<QString, QString> FValoriCaricati;
  QSet<QString> FCampiPresenti;
  std::array<bool, 7> FPannelloInAttesa{};
  // The weight list of a load scrolls to its last line when it shows (a hidden list
  // would lay out every line for a position nobody sees yet).
  bool FPesiInFondo = false;

  // Pages.
  QTabWidget* AdvOfficePager = nullptr;
  QList<QWidget*> Pages;  // 0..12
  // Summary page.
  QDateEdit* cxDBDateEditData = nullptr;
  QComboBox* cxDBExtLookupComboBoxOp = nullptr;
  QLineEdit *cxDBTextEditDescrizione = nullptr, *cxDBTextEditTag = nullptr;
  QListWidget* ListBoxModifiche = nullptr;
  QLabel *HTMLModifiche = nullptr, *LabelSezione = nullptr, *LabelPrescrizioni = nullptr;
  QPushButton* BtnFirma = nullptr;
  QLabel* Image321 = nullptr;
  QTextEdit* DBRichEdit1 = nullptr;  // patient notes, read only
  QLabel* cxDBImage1 = nullptr;      // patient photo
  QWidget* PanelDatiPaz = nullptr;
  QSplitter *cxSplitter1 = nullptr, *cxSplitter2 = nullptr, *Splitter5 = nullptr;
  // Print sections, weights, machines, therapy page.
  QListWidget* CheckListBoxStampa = nullptr;
  QFrame* PanelStampa = nullptr;  // "Sezioni da stampare", parked on the hidden page
  // Body measures: weight list and chart, markers, skin folds, phototype picker, metabolic kcal.
  QListWidget* HTMListboxPeso = nullptr;
  TChartPeso* ChartPeso = nullptr;
  TShape *MShapeBMI = nullptr, *ShapeAMA = nullptr;
  QMenu* PopupMenuPesi = nullptr;
  QTableView* cxGridPliche = nullptr;
  QAction *ActionAddPeso = nullptr, *ActionDelPeso = nullptr, *ActionPlicheAdd = nullptr, *ActionPlicheMod = nullptr,
          *ActionPlicheDel = nullptr;
  QListWidget* AdvSmoothImageFototipo = nullptr;
  QPushButton *Button1 = nullptr, *SpeedButton1 = nullptr;
  TLabeledEdit *LabelMetBasale = nullptr, *LabelMetKCalAgg = nullptr, *LabelMetKCalNec = nullptr;
  QWidget* AdvPanelElettro = nullptr;
  QMainWindow* DockTerapie = nullptr;  // the docking area of "Diario Clinico"
  QTreeView* cxDBTreeListClin = nullptr;
  QTextEdit* MemoPrecomp = nullptr;
  // The clinical diary: row 0 never holds a line.
  QTableWidget* AdvGridDiario = nullptr;
  qint16 idxLineaDiario = -1;
  // While the diary is filled: the hidden row header's height hint, the same for every
  // row (one line of its number), asked once; 0 until the first row, -1 outside a fill.
  int FAltezzaNumeroDiario = -1;
  bool FCartellaCaricata = false;  // a folder's record is shown
  QDomDocument ADocDiario;
  // What the line editor (dialog "THtmlEditFrm") is given and gives back.
  struct TEditorLinea {
    QString stilePref;  // in and out: the default style tag
    QString stile;      // in and out: the line's style tag (empty: the default)
    QString testo;      // in and out
    bool modificata = false;
  } EditorLinea;
  QMenu* PopupMenuDiario = nullptr;
  QAction *ActionLineaDiarioAdd = nullptr, *ActionLineaDiarioEdit = nullptr, *ActionLineaDiarioDel = nullptr,
          *ActionLineaDiarioDelFormatSingle = nullptr, *ActionLineaDiarioDelFormat = nullptr;
  // The therapy graphic and the clinical-items list, registered with the data
  // module at activation.
  TClinIEDBTerList* ClinDBTerList1 = nullptr;
  TDRLabel* DRLabel1 = nullptr;
  TClinList* ClinicalTree = nullptr;
  TClinTreeModel* FTreeModel = nullptr;
  QFrame* PanelInsPrest = nullptr;
  QTimer* TimerInsPrest = nullptr;
  QMenu *PopupMenuWidget = nullptr, *PopupMenuTer = nullptr, *MenuEvidenzia = nullptr, *MenuGrigliaTer = nullptr;
  bool EsteticaPrescrNuova = false;  // the prescription dialog opens on a new prescription
  // Test seams: the insertion panel's time (ms) and the colour chooser.
  static int InsPrestInterval;
  static std::function<bool(QColor&, QWidget*)> ChooseColour;
  // Toolbar, menus, reports.
  QWidget* AdvPanel1 = nullptr;
  QMenu *PopupMenuConf = nullptr, *PopupMenuPrint = nullptr, *PopupMenuFin = nullptr, *ReportElenco = nullptr,
        *MenuStili = nullptr;
  QComboBox* ComboBoxReport = nullptr;
  rpt::Report* frxReport1 = nullptr;
  QAction *ActionSearchAn = nullptr, *ActionPrescrivi = nullptr, *ActionInci = nullptr;

  // Datasets of the window.
  ds::SqlDataSet *IBVisite, *IBMacchinari, *IBNoteClinGen, *IBPrescrAllDett, *IBDiete, *IBSQLCountDiete, *IBSQLCount,
      *IBImpModule, *IBImpDieteElettro, *IBDocDiete;
  ds::MemDataSet *IBVisiteMem, *kbmMemPliche, *kbmMemAlimenti;
  // The data sources bound to the data module's datasets (none when not found).
  ds::SqlDataSet *DSAN = nullptr, *DSCart = nullptr, *DSClin = nullptr;
  ds::DataSet* Source(const QString& name) const;  // "DSDoc", "DSOperatori" ...
  TDMClt* DataModule() const { return FDM; }

  // Test seams: the screen the sizes are chosen from.
  static QSize (*ScreenSize)();

protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void FormCreate();
  void BindDataModule();
  void CreateDatasets();
  void BindPatientFile();
  void BuildPages();
  void BuildToolbar();
  void BuildWindowMenu();
  void BuildMisure();
  QString DiarioLogOperatore(const QString& sigla) const;
  // The field named name, its panel filled first; CercaCampo leaves the panel as it is
  // and TestoCampo reads the value the field holds or will hold once filled.
  QLineEdit* Campo(const char* name) const;
  QLineEdit* CercaCampo(const char* name) const;
  QString TestoCampo(const QLineEdit* e) const;
  int PannelloDi(const QWidget* c) const;  // -1 outside the clinical panels
  QString ValoreCampo(size_t panel, QWidget* c, estetica::FieldKind k) const;
  bool Femmina() const;
  void CollegaEventiCampi();
  void FolderLoad();
  void RefreshHeader();
  void HeaderToEditors();
  void ApplyReadOnly();
  bool SaveAndClear();
  void SalvaPrecompilata();
  void SendMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

  TDMClt* FDM = nullptr;
  ipc::Window* FWindow = nullptr;
  QHash<QString, ds::DataSet*> FSources;
  estetica::TEsteticaLayout FLayoutAtStart;
  int FLayoutCode = 0;
  bool FHeaderFilling = false;
  bool FSyncing = false;
  std::array<QIcon, 2> FIconePdf;  // the check-up commands' images, without and with a PDF: loaded once
  // Fields found by name, kept: a search of the whole window walks every widget it holds.
  mutable QHash<QString, QPointer<QLineEdit>> FCampiPerNome;
  QPoint FInsPoint;
  TDentalChartAdapter* FAdapter = nullptr;
  QObject* FFiltroEtichette = nullptr;  // the editing mode's press handler
  void BuildPanelPers();
};

// The chart window of the library while it exists.
TCartelleEstetica* CartelleEstetica();
