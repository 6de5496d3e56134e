#pragma once
// TMainClinica "Cartella clinica": the document window of the clinical chart of
// the current patient and folder, hosted by TtestMdiFrm. It keeps no data of its
// own: its dock panels show the data module's datasets, and it registers its chart
// control, treatments list and diary editor with the data module at each
// activation (MsgImpostaControlliClinica 1003, 1004, 1005; 0 at deactivation and close).
#include <QMainWindow>
#include <QColor>
#include <QPointer>
#include <QVariant>
#include <functional>

#include "IpcTypes.h"

class QDockWidget;
class QFrame;
class QMdiSubWindow;
class QLabel;
class QMenu;
class QModelIndex;
class QTabWidget;
class QTableView;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class TClinIEDBTerList;
class TClinList;
class TDentalChartAdapter;
class TLayoutManager;
namespace ds {
class SqlDataSet;
class DataSetModel;
class DataSetTreeModel;
}
namespace ipc {
class Window;
}
namespace rpt {
class Report;
struct ReportObject;
}

class TMainClinica : public QMainWindow {
  Q_OBJECT
public:
  // kind: the clinical module shown (1 dental, 4 general medicine, 6 aesthetic).
  TMainClinica(int kind, QMenu* comboReport, QWidget* parent = nullptr);
  ~TMainClinica() override;

  // Refreshes the window for the data module's current patient and folder.
  Q_INVOKABLE void SetReadOnly();
  // Activation and deactivation (run by the host): the main window learns the
  // window's reports and the data module its three controls.
  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();
  // Chart events: a zone click opens the new-treatment dialog on the zone; a palette
  // symbol dropped on a zone adds its code's row, then the item tied to that row.
  // Errors are logged; a drop that adds no row leaves no item.
  Q_INVOKABLE bool AddTerFromSimbolo(int symbolId, const QString& zone, const QPoint& point);
  // "Ripristina visual. originali": the panel layouts are not stored at close, so the
  // next chart window starts from the designed layout.
  Q_INVOKABLE void UseDefaultLayout() { FUseDefaultLayout = true; }
  // LabelNFile: the number (from 1) of the data file the patient was opened from.
  Q_INVOKABLE void SetFileNumber(int number);
  QLabel* LabelNFile = nullptr;
  // The report group of the window.
  QString ReportName() const;
  bool GeneralMedicine() const;  // the window's or the application's Tag is 4

  // --- treatments list, chart events, printing (MainClinicaList.cpp, MainClinicaChart.cpp,
  //     MainClinicaPrint.cpp)
  // The list's first sorted column's field, empty when the list is not sorted.
  QString SortField() const;
  // The tree over the chart rows, and the list's node (a view index) of a row.
  ds::DataSetTreeModel* TreeModel() const { return FTreeModel; }
  QModelIndex NodeOfKey(int autoId) const;
  // MsgPreparaStampa with wParam 0: the print table holds the folder's rows in the
  // list's order (VIEWID when unsorted), without the rows excluded and not drawn.
  void PreparaStampa();
  // Before each report object prints: "Picture1" gets the chart.
  void ReportBeforePrint(rpt::ReportObject& object);
  // A highlight style (ASPETTO.ID; null clears it) on every selected row.
  void ApplyHighlight(const QVariant& styleId);
  // Colour button of the row: the chooser starts on the row's colour, else the
  // operator's (chart coloured by operator) or the type's; OK writes COLORE.
  void ChooseRowColour();
  QColor InitialRowColour() const;
  // The list's double click on a column (field name).
  void ListDoubleClick(const QString& field);
  // Double click on the chart (a point of the widget): the insertion panel for 3000 ms.
  void ShowInsertionPanel(const QPoint& widgetPoint);
  void InsertionPanelAddTreatment();
  void InsertionPanelWidget(const QString& actionName);
  void SelectAll();
  // Column layouts under "\software\quor software\lumetra\DBView".
  void StoreGridLayouts();
  void ResetGridLayout(bool treatments);
  void FieldChooserClosed();
  // The colour chooser (replaceable by tests): true on OK with the colour chosen.
  static std::function<bool(QColor& colour, QWidget* parent)> ChooseColour;

  rpt::Report* frxReport = nullptr;       // the window's report ("Cartella_clinica" / "Cartella_generale")
  QToolBar* TBXToolbarTer = nullptr;      // the list's toolbar
  QMenu* PopupMenuTer = nullptr;          // the list's context menu
  QMenu* TBXSubmenuEvidenzia = nullptr;   // "Evidenzia" of the context menu
  QMenu* TBXSubmenuEvidenzia2 = nullptr;  // "Evidenzia" of the toolbar
  QMenu* TBXSubmenuStato = nullptr;       // "Stato"
  QMenu* TBXSubmenuGriglia = nullptr;     // "Griglia"
  QMenu* PopupMenuCart = nullptr;         // the folder list's context menu
  QMenu* TBXSubmenuCloud = nullptr;       // its "Cloud" (the cloud link's folder commands)
  QMenu* TBXSubmenuVisualizzazioni = nullptr;  // the stored docking layouts
  QFrame* PanelInsPrest = nullptr;        // insertion panel over the chart
  QTimer* TimerInsPrest = nullptr;        // hides it after 3000 ms
  QMenu* PopupMenuWidget = nullptr;       // the widget menu of the insertion panel
  QToolBar* TBXToolbarSfondo = nullptr;   // the chart panel's background and widget toolbar
  QToolButton* TBXSubmenuSfondo = nullptr;  // its background-picture menu
  QTabWidget* PageControlSimboli = nullptr;  // "Simboli": one page per palette

  bool IsLoading = true;
  bool FUpdating = true;
  QMenu* TBXComboReport = nullptr;
  TLayoutManager* FLayouts = nullptr;

  // Panels and controls, by their component names.
  QDockWidget *DockClin = nullptr, *DockNote = nullptr, *DockTer = nullptr, *DockCart = nullptr,
              *DockAn = nullptr, *DockPalette = nullptr, *DockFoto = nullptr, *DockImmagini = nullptr,
              *DockFamiglia = nullptr;
  TClinIEDBTerList* ClinDBTerList1 = nullptr;
  QTreeView* cxDBTreeListClin = nullptr;  // the treatments list's view
  TClinList* ClinList = nullptr;          // what the data module's commands read of the list
  QTextEdit* EditorClin = nullptr;        // "Diario clinico"
  QTableView* cxGridCartOdonto = nullptr; // "Elenco cartelle"
  QAction* ActionAggiungiLinea = nullptr; // "Aggiungi Linea" (the diary's)
  class TDiaryPanel* Diary = nullptr;     // "Diario clinico" with its toolbar
  class TPatientPanel* PanelAn = nullptr; // "Anagrafica"
  class TFamilyPanel* PanelFamiglia = nullptr;  // "Famiglia"
  class TPhotoPanel* PanelFoto = nullptr;       // "Foto"
  class TImagesPanel* PanelImmagini = nullptr;  // "Immagini"
  class TRegistersPanel* PanelReg = nullptr;    // "Registrazioni varie"
  class TSignaturePanel* PanelFirme = nullptr;  // "Firme"
  QDockWidget *DockReferti = nullptr, *DockReg = nullptr, *DockFirme = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FormCreate();
  void FormShow();
  void BuildChartPanel();
  void DefaultDockLayout();
  void KeepDockTabsWhole();
  void FitDefaultLayout();
  void SetSidesFullHeight(bool full);
  // The default arrangement follows the window's size until the user moves a panel
  // or a separator, or a stored layout comes in.
  bool FDefaultArrangement = false, FUserArranged = false, FFitPending = false;
  QSize FFittedSize;
  void BuildTreatmentsPanel();
  void BuildFolderList();
  QDockWidget* AddDock(const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area);
  void SendActivation(bool active);
  void FolderRowChosen(int row);
  void SyncListFromChart(int autoId, bool add);
  void SyncChartFromList();
  void ZoneClick(const QString& zone);
  void AddTerFromSimb(int symbolId, const QString& zone, const QPoint& point);
  void BuildListMenus();
  void BuildHighlightMenus();
  void StatoMenuAboutToShow();
  void BuildInsertionPanel();
  QWidget* BuildChartToolbar(QWidget* chart);
  void BuildSymbolPalettes();
  void BuildLayoutMenu();
  void BindPanelCommands();  // the data module's panel toggles WinAn ... WinClin
  bool FUseDefaultLayout = false;
  void RebuildLayoutMenu();
  void LayoutApplied();
  void RestoreGridLayouts();
  void ScheduleGridStore();
  void ApplyListRights();
  void OpenFieldChooser(bool treatments);
  void HeaderClicked(int section);
  QModelIndex SourceIndex(const QModelIndex& viewIndex) const;
  QModelIndex ViewIndex(const QModelIndex& sourceIndex) const;
  int CurrentAutoId() const;
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

  ipc::Window* FWindow = nullptr;
  TDentalChartAdapter* FAdapter = nullptr;
  ds::DataSetTreeModel* FTreeModel = nullptr;
  ds::DataSetModel* FFolderModel = nullptr;
  bool FShown = false, FActive = false, FClosed = false, FSyncing = false;
  int FFolderRow = -1;
  bool FDiarioAtStart = false;
  class QSortFilterProxyModel* FTreeProxy = nullptr;
  QPoint FInsPoint;  // the chart point of the insertion panel (of the widget)
  QByteArray FPrintPicture;  // the chart drawn once per print (PNG), empty until needed
  bool FGridStorePending = false, FRestoringGrid = false, FLayoutsLoaded = false;
};

// The chart window of a kind, placed in the host and shown (registered as
// DMDialogs().MainClinica by RegisterClinicaWindows()).
void RegisterClinicaWindows();
