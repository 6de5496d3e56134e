#pragma once
// TMagaFrm: the base of every screen the stock program shows inside its main
// window. A screen derives from it and, in its constructor: puts its grids into
// cxGrid, calls InitGridViews (layouts under "…\Magazzino\DBView", the grid menu,
// the row styles), sets frxReport with the datasets it reads (frxDBDS1/2, named in
// the report by their object names) and loads its templates with
// CaricaReportFromTable("<group>"). It overrides Avvia (its query) and, when it
// prints a copy of its grid, PrepareReport calling StartLoadThread.
//
// The print copy: a TLoadThread paces the rows; each slice of rows is copied on the
// main thread, so the program keeps answering and "Annulla" of the wait box stops
// the copy after the current slice (nothing is then previewed or printed).
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>

class QMenu;
class TWaitAnimateDlg;
namespace ds {
class DataSet;
}
namespace rpt {
class Report;
}
namespace reports {
class TReportStore;
}
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;
class TMagaFrm;
class TStampaTable;

// Program-wide state of the stock windows.
TMagaFrm* CurrentStockWindow();
void SetCurrentStockWindow(TMagaFrm* w);
QString& CurrentReportGroup();
// The main window's report menu (Tag: the chosen template's 1-based position, 0 none;
// title: its name).
QMenu* ReportMenu();
void SetReportMenu(QMenu* menu);
int ReportMenuTag();
// The templates of the stock database (STAMPE through IBStampeServer), filtered on
// CurrentReportGroup.
reports::TReportStore& StockTemplates();

extern const char* const MagDBViewKey;  // "\Software\Quor Software\Lumetra\Magazzino\DBView"
QString StampeKey(const QString& group);  // "…\Magazzino\Stampe\<group>"

// The grid styles of the stock data module: even rows, odd rows, and the third
// (tooltip background) for the screens that mark rows.
struct TGridStyles {
  static QColor Style1();
  static QColor Style2();
  static QColor Style3();
};
// The shared grid menu (TBXPopupMenuGrid) on a view: "Personalizza campi",
// "Consenti raggruppamenti", "Filtro per colonna".
void InstallGridMenu(ui::TGridView* view);

class TLoadThread : public QThread {
  Q_OBJECT
public:
  TLoadThread(TMagaFrm* owner, ui::TGridView* view, TStampaTable* mem);
  ui::TGridView* cxTableView;
  TStampaTable* kbmMem;
  std::atomic<int> index{0};
  void Stop() { m_stop = true; }
  bool Stopping() const { return m_stop; }

protected:
  void run() override;

private:
  TMagaFrm* m_owner;
  std::atomic<bool> m_stop{false};
};

class TMagaFrm : public QWidget {
  Q_OBJECT
public:
  explicit TMagaFrm(QWidget* parent = nullptr);
  ~TMagaFrm() override;

  std::array<ui::TGridView*, 3> cxTableViews{};  // cxTableView1..3
  ui::TGridView* cxTableViewPrint = nullptr;
  ds::DataSet* frxDBDS1 = nullptr;
  ds::DataSet* frxDBDS2 = nullptr;
  bool IsThread = false;
  int tipoAction = 0;  // what the copy's end does: 0 preview, 1 print, -1 nothing
  bool IsAvvia = false;
  bool IsExport = false;
  rpt::Report* frxReport = nullptr;
  std::array<ui::TGridView*, 3> cxGrid{};
  std::array<QString, 3> dxDBGridReport;
  TWaitAnimateDlg* WaitDlg() const { return m_dlg; }

  // Whether the screen may close now; a screen with unsaved work may refuse.
  virtual bool CloseQuery() { return true; }
  virtual void PrepareReport() {}
  virtual void Avvia() = 0;
  virtual void Anteprima();
  virtual void Stampa();
  virtual void Design();
  virtual void ExportReport();

  void InitGridViews(ui::TGridView* v1, ui::TGridView* v2 = nullptr, ui::TGridView* v3 = nullptr);
  void ShowReport();
  void PrintReport();
  void StartLoadThread(ui::TGridView* view, TStampaTable* mem);
  // The print copy of a list whose first template is a card: with the group's first
  // template chosen only the view's current row goes into mem (at once), with any
  // other every row shown (StartLoadThread).
  void PrepareCurrentOrAll(ui::TGridView* view, TStampaTable* mem);
  void TerminateThread();
  // Stops a running copy and waits for its end (before the screen is destroyed).
  void StopAndWait();
  void LoadThreadDone();
  // Rows per main-thread slice of the copy: as many as fit in this time (ms).
  static int SliceMilliseconds;
  // Copies the view's rows [from, ...) for at most a slice; the next row to copy, -1
  // when every row is in.
  int CopySlice(int from);

  void CaricaReportFromTable(const QString& group);
  void CaricaReportFromMemo(int index);
  // The main window's menu item of a template (as CaricaReportFromTable adds them).
  void AddReportItem(const QString& name, bool choose);
  // Called before the screen is destroyed: the remembered template, the layouts.
  void SaveState();

  // Tests: the export dialog's runner (sets its controls, answers) and the designer's
  // (gets the report and its save handler).
  static std::function<int(QDialog&)> RunExportDialog;
  static std::function<void(rpt::Report&, const std::function<bool(rpt::Report&, bool)>&)> RunDesigner;

signals:
  void copyFinished();

private:
  QPointer<TLoadThread> m_thread;
  TWaitAnimateDlg* m_dlg = nullptr;
  int m_copyTotal = 0;
  bool m_saved = false;
};

namespace TDMMagReports {
// The older template of the current STAMPE row converted by the conversion library
// into report and stored; nothing (report empty) without the library.
void ConvertiReport(int id, rpt::Report* report);
// The designer's save: plain save stores REPORT_FR4 of the row named like the
// report; save-as asks a new name (refused when the group has it) and adds a row.
bool frxDesigner1SaveReport(rpt::Report& report, bool saveAs);
// A new row of the current group from a template file; false on any failure.
bool AddReportFromFile(const QString& file, const QString& name);
}  // namespace TDMMagReports

}  // namespace stock
