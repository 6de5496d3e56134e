#pragma once
// TMainClinica "Cartella clinica": the document window of the clinical chart of
// the current patient and folder, hosted by TtestMdiFrm. It keeps no data of its
// own: its dock panels show the data module's datasets, and it registers its chart
// control, treatments list and diary editor with the data module at each
// activation (MsgImpostaControlliClinica 1003, 1004, 1005; 0 at deactivation and close).
#include <QMainWindow>
#include <QPointer>

#include "IpcTypes.h"

class QDockWidget;
class QMdiSubWindow;
class QMenu;
class QTableView;
class QTextEdit;
class QTreeView;
class TClinIEDBTerList;
class TClinList;
class TDentalChartAdapter;
class TLayoutManager;
namespace ds {
class DataSetModel;
class DataSetTreeModel;
}
namespace ipc {
class Window;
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
  // The report group of the window.
  QString ReportName() const;

  bool IsLoading = true;
  bool FUpdating = true;
  bool FModalitaCompatta = true;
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
  QAction* ActionAggiungiLinea = nullptr; // "Aggiungi Linea"

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  void FormCreate();
  void FormShow();
  void BuildChartPanel();
  void BuildTreatmentsPanel();
  void BuildFolderList();
  QDockWidget* AddDock(const char* name, const char* caption, QWidget* content, Qt::DockWidgetArea area);
  void SendActivation(bool active);
  void FolderRowChosen(int row);
  void SyncListFromChart(int autoId, bool add);
  void SyncChartFromList();
  void ZoneClick(const QString& zone);
  void AddTerFromSimb(int symbolId, const QString& zone, const QPoint& point);
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

  ipc::Window* FWindow = nullptr;
  TDentalChartAdapter* FAdapter = nullptr;
  ds::DataSetTreeModel* FTreeModel = nullptr;
  ds::DataSetModel* FFolderModel = nullptr;
  bool FShown = false, FActive = false, FClosed = false, FSyncing = false;
  int FFolderRow = -1;
  bool FDiarioAtStart = false;
};

// The chart window of a kind, placed in the host and shown (registered as
// DMDialogs().MainClinica by RegisterClinicaWindows()).
void RegisterClinicaWindows();
