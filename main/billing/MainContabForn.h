#pragma once
// TMainContabFornFrm "Fornitori": the document window of the suppliers'
// accounts. Like the accounting folder it keeps no data of its own: its grids
// are views of the data module's datasets (the supplier's folder, invoices with
// their lines, payments, due dates), its commands are the data module's
// actions. It adds the supplier filters (period, invoices to pay), the yearly
// chart, the new-invoice defaults and "Reg Movimenti". While it lives the data
// module is in supplier mode (IsContabForn).
#include <functional>

#include "ContabWindowParts.h"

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
class QChartView;

class TMainContabFornFrm : public TContabDocFrm {
  Q_OBJECT
public:
  explicit TMainContabFornFrm(QWidget* parent = nullptr);
  ~TMainContabFornFrm() override;

  Q_INVOKABLE void SetReadOnly();

  // Applies the filters of the check boxes and the period date to the invoices and payments.
  void ApplicaFiltri();
  // Shows or hides the yearly chart ("Mostra grafico totale fatturato/pagato negli ultimi 5 anni").
  void MostraGrafico(bool on);
  void CopiaGrafico();  // "Copia il grafico come bitamp negli appunti"
  void RegMovimenti();  // "Reg Movimenti"
  void ModificaNote();  // the notes' "Modifica"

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

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  ipc::LRESULT Message(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) override;

private:
  void BuildSummary();
  void BuildGrids();
  void BuildToolbars();
  void BuildChart();
  void ShowSummary();
  void RefreshChart();
  void OpenRecord(int gridCode);
  void SaveState();

  ds::DataSetModel *FPagModel = nullptr, *FFatModel = nullptr, *FDetModel = nullptr, *FScadModel = nullptr,
                   *FGraficoModel = nullptr;
  std::function<bool(ds::DataSet&)> FOldFatFilter, FOldPagFilter;
  bool FOldFatFiltered = false, FOldPagFiltered = false;
};

// Registers the window as DMDialogs().MainContabForn (made in the main window's
// document area, maximised and shown).
void RegisterContabFornWindow();
