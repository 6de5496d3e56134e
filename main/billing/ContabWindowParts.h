#pragma once
// The frame the two money document windows share (the accounting folder
// TMainContabFrm and the supplier folder TMainContabFornFrm): the window's
// message handle and activation, the print menu of its report group, the
// money grids with their "Griglia" menu and stored layouts, the heading and
// sector-study columns, the toolbar labels and the placing in the main
// window's document area.
#include <QMainWindow>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

#include "IpcTypes.h"

class QAbstractItemModel;
class QMdiSubWindow;
class QMenu;
class QTableView;
class QToolBar;
class QWidget;
namespace ds {
class DataSet;
class DataSetModel;
}
namespace rpt {
class Report;
}
namespace ipc {
class Window;
}

// A money document window: what it shows is views of the data module's
// datasets; what it adds comes from the concrete window.
class TContabDocFrm : public QMainWindow {
  Q_OBJECT
public:
  ~TContabDocFrm() override;
  ipc::HWND Handle() const;
  // Tells the main window of the window's reports and selects its accounts.
  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();

  bool IsSaveWindow = true;  // store the grid layouts at closing
  // The print menu (the data module's print commands) and, inside it, the
  // group's report list, which the data module fills and chooses from.
  QMenu* TBXSubmenuStampa = nullptr;
  QMenu* TBXComboReport = nullptr;
  rpt::Report* frxReport = nullptr;  // the report the print commands run while the window is active

protected:
  // name: the class's name (its window class and, without the leading T, the
  // prefix of its stored layouts); tag: the window's Tag; accounts: the
  // SelezionaConti choice while active.
  TContabDocFrm(const char* name, const QString& title, int tag, const QString& reportGroup, int accounts,
                QWidget* parent);

  // The window's messages; MsgAttivaReport and errors are handled around it.
  virtual ipc::LRESULT Message(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) = 0;
  virtual void Deactivated() {}
  void SendActivation(bool active);
  // The group's reports into this window's print target.
  void ActivateReports();

  // A toolbar of data-module commands, its captions following the labels setting.
  QToolBar* CommandBar(const char* name, const char* caption, std::initializer_list<const char*> commands);
  // frxReport, TBXSubmenuStampa with TBXComboReport, the print commands given
  // and "Personalizzazione report".
  void BuildPrintMenu(std::initializer_list<const char*> printCommands);
  // A read-only grid of whole rows over model; the grid's current row moves the dataset's.
  QTableView* MoneyGrid(const char* name, QAbstractItemModel* shown, ds::DataSetModel* model);
  // The grid's pop-up: the commands ("" a separator), then "Griglia" with
  // "Personalizza campi" and "Ripristina default" (the stored layouts of views).
  QMenu* GridMenu(const char* name, QTableView* grid, std::initializer_list<const char*> commands,
                  const QStringList& views);
  QString LayoutName(const QString& view) const;
  // A stored layout that does not fit its grid, or hides every column, leaves the designed one.
  void RestoreLayouts(std::initializer_list<std::pair<QTableView*, const char*>> views);
  void SaveLayouts(std::initializer_list<std::pair<QTableView*, const char*>> views);
  void RestoreDefault(const QStringList& views);
  // The heading column ("INTESTAZIONE") only with more than one fiscal heading.
  void ShowHeadingColumns(std::initializer_list<std::pair<QTableView*, ds::DataSetModel*>> grids);
  // No sector-study column ("STUDISETT") when the practice switched them off.
  void ShowSectorStudyColumn(QTableView* grid, ds::DataSetModel* model);
  // The invoices' user flag captions from the invoice labels' dialog node; pairs of node and field.
  void InvoiceFlagCaptions(ds::DataSetModel* model, const char* dialog,
                           std::initializer_list<std::pair<const char*, const char*>> flags);

  ipc::Window* FWindow = nullptr;
  bool FShown = false, FActive = false, FClosed = false, FSettingUp = true;

private:
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  QString FReportGroup, FLayoutPrefix;
  int FTag = 0, FAccounts = 0;
};

namespace contab {

// The toolbars' labels setting; a command without a picture keeps its text.
// The style is set directly: the shared ApplyToolbarLabels restores the
// toolbar's update state as it found it, and a toolbar shown while its
// window's updates are held off would stay unpainted.
void ApplyLabels(QToolBar* bar);
// "Personalizza campi": every column of the grid, ticked when shown.
void ChooseColumns(QTableView* grid);
// Opened when closed; a failure is logged under the window's name and leaves it closed.
void OpenIfClosed(ds::DataSet* d, const QString& window);
// A grid column: the field and its caption (empty: the field's own label).
struct TColumn {
  const char* field;
  const char* caption;
};
// The model showing those columns, in that order.
ds::DataSetModel* Columns(ds::DataSetModel* m, std::initializer_list<TColumn> cols);
// The window made by make in the main window's document area, maximised and
// shown, its activation and deactivation calling FormActivate / FormDeactivate;
// nullptr (and nothing made) without a main window.
QWidget* OpenDocumentWindow(const std::function<QWidget*()>& make);

}  // namespace contab
