#pragma once
// TMainContabFornFrm "Fornitori": the document window of the suppliers'
// accounts. Like the accounting folder it keeps no data of its own: its grids
// are views of the data module's datasets (the supplier's folder, invoices with
// their lines, payments, due dates), its commands are the data module's
// actions. It adds the supplier filters (period, invoices to pay), the yearly
// chart, the new-invoice defaults and "Reg Movimenti". While it lives the data
// module is in supplier mode (IsContabForn).
#include <QMainWindow>
#include <functional>

#include "IpcTypes.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QRadioButton;
class QTableView;
class QTextEdit;
class QToolBar;
class QAction;
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}
namespace rpt {
class Report;
}
namespace ipc {
class Window;
}
class QChartView;

class TMainContabFornFrm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainContabFornFrm(QWidget* parent = nullptr);
  ~TMainContabFornFrm() override;

  Q_INVOKABLE void SetReadOnly();
  Q_INVOKABLE void FormActivate();
  Q_INVOKABLE void FormDeactivate();
  ipc::HWND Handle() const;

  // Applies the filters of the check boxes and the period date to the invoices and payments.
  void ApplicaFiltri();
  // Shows or hides the yearly chart ("Mostra grafico totale fatturato/pagato negli ultimi 5 anni").
  void MostraGrafico(bool on);
  void CopiaGrafico();  // "Copia il grafico come bitamp negli appunti"
  void RegMovimenti();  // "Reg Movimenti"
  void ModificaNote();  // the notes' "Modifica"

  bool IsSaveWindow = true;
  QTableView *cxGrid1DBViewPagF = nullptr, *cxGrid2DBTableFatF = nullptr, *cxGrid2DBTableDetFatF = nullptr,
             *cxGrid3DBTableViewScadF = nullptr, *cxGridGrafico = nullptr;
  QCheckBox *CBMostraTutto = nullptr, *CBFatDaPagare = nullptr, *CBCalcoloAuto = nullptr;
  QRadioButton *RBPeriodo = nullptr, *RBTutto = nullptr, *RBFatture = nullptr, *RBPagamenti = nullptr;
  QDateEdit* EditPeriodo = nullptr;
  QWidget *PanelSummary = nullptr, *PanelGrafico = nullptr;
  QTextEdit* RichEditNote = nullptr;
  QAction *ActionGrafico = nullptr, *ActionCopiaGrafico = nullptr, *ActionRegMov = nullptr, *ActionNoteModifica = nullptr;
  QChartView* ChartView = nullptr;
  ds::SqlDataSet* IBQueryGrafico = nullptr;
  QMenu *TBXSubmenuStampa = nullptr, *TBXComboReport = nullptr;
  rpt::Report* frxReport = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void BuildSummary();
  void BuildGrids();
  void BuildToolbars();
  void BuildChart();
  void ShowSummary();
  void RefreshChart();
  void OpenRecord(int gridCode);
  void RestoreDefault(const char* view);
  void SaveState();
  void SendActivation(bool active);
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

  ipc::Window* FWindow = nullptr;
  ds::DataSetModel *FPagModel = nullptr, *FFatModel = nullptr, *FDetModel = nullptr, *FScadModel = nullptr,
                   *FGraficoModel = nullptr;
  std::function<bool(ds::DataSet&)> FOldFatFilter, FOldPagFilter;
  bool FOldFatFiltered = false, FOldPagFiltered = false;
  bool FShown = false, FActive = false, FClosed = false, FSettingUp = true;
};

// Registers the window as DMDialogs().MainContabForn (made in the main window's
// document area, maximised and shown).
void RegisterContabFornWindow();
