#pragma once
// TMainContabFrm "Cartella contabile": the document window of the money side of
// the current patient. It keeps no data of its own: its grids are views of the
// data module's datasets (folders, payments with their stamp-duty compensations,
// deposits, invoices with their lines, due dates), its commands are the data
// module's actions, and it supplies the summary arithmetic, the drawing rules
// (ContabRules.h), the routing of double-clicks (message 1186), the notes editor
// and the stored grid layouts.
#include <QPointer>

#include "ContabWindowParts.h"

class QCheckBox;
class QLabel;
class QMenu;
class QSplitter;
class QSortFilterProxyModel;
class QTableView;
class QTextEdit;
class QToolBar;
class QFontComboBox;
class QComboBox;
namespace ds {
class DataSetModel;
}

class TMainContabFrm : public TContabDocFrm {
  Q_OBJECT
public:
  explicit TMainContabFrm(QWidget* parent = nullptr);
  ~TMainContabFrm() override;

  // Total balance, rounding, agreement-body link, net-of-deposit line and the
  // agreement-body summary row (kbmQuadroPaz).
  Q_INVOKABLE void CalcolaSaldoTot();
  // Follows the data module's current patient, folder and read-only state.
  Q_INVOKABLE void SetReadOnly();
  // The notes editor's typing font: the stored per-user font, else Tahoma 10.
  Q_INVOKABLE void SetEditorFont();

  // Whether a grid deletes rows (the Delete key runs the data module's delete command).
  static bool GridDeleting(const QTableView* grid);

  bool FUpdating = true;  // the notes editor is being set up

  // Grids by their component names.
  QTableView *cxGridCartContab1 = nullptr, *cxGrid1DBViewPag = nullptr, *cxGrid1DBViewPagDet = nullptr,
             *cxGrid1DBViewDep = nullptr, *cxGrid2DBTableFat = nullptr, *cxGrid2DBTableDetFat = nullptr,
             *cxGrid3DBTableScad = nullptr;
  // Summary panel.
  QLabel *LabelTot = nullptr, *TBXLabelArrot = nullptr, *TBXLabel10 = nullptr, *LabelSaldoParz = nullptr,
         *LabelSaldoParzDep = nullptr, *LabelSaldoParzDepCaption = nullptr, *LabelTipoSaldo = nullptr;
  QCheckBox *CBAvvisi = nullptr, *CBCompensiOp = nullptr;
  QTextEdit* RichEditNote = nullptr;
  QFontComboBox* cxFontNameComboBox1 = nullptr;
  QComboBox* cxFontSizeComboBox1 = nullptr;
  QToolBar *TBToolbar1AnCont = nullptr, *TBXToolbarCont = nullptr, *TBXToolbarCart = nullptr, *TBXToolbarNote = nullptr;
  QWidget *PanelDep = nullptr, *PanelFat = nullptr, *PanelScad = nullptr;
  void SyncDepositsCommand();  // the check mark of "Finestra depositi" follows the deposits panel

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  ipc::LRESULT Message(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l) override;
  void Deactivated() override;

private:
  void FormCreate();
  void FormShow();
  QTableView* MakeGrid(const char* name, ds::DataSetModel* model, QSortFilterProxyModel* proxy = nullptr);
  void BuildFolderGrid();
  void BuildSummary();
  void BuildNotes();
  void BuildGrids();
  void BuildToolbars();
  QWidget* MoneyPanel(const char* name, const char* caption, QWidget* content, bool closable, QMenu* menu);
  void ShowFolderFields();
  void ApplyDeleting();
  void CBAvvisiClick(bool on);
  void PostDoubleClick(int gridCode, qint64 lParam = 0);
  void OpenRecord(int gridCode, qint64 autoId);
  // Prints the group's receipt at once (message 1190): wParam 3 "Riep_Ente_Paziente",
  // 2 "Pagamento", else "Deposito"; imports a missing one from the program's folder.
  void PrintOne(int what);
  void SaveGrids();
  void ClosePanel(QWidget* panel);
  void PostNotes();

  ds::DataSetModel *FCartModel = nullptr, *FPagModel = nullptr, *FCompModel = nullptr, *FDepModel = nullptr,
                   *FFatModel = nullptr, *FDetFatModel = nullptr, *FScadModel = nullptr;
  QSortFilterProxyModel *FCompProxy = nullptr, *FPagProxy = nullptr;
  QSplitter* FGrids = nullptr;
};

// Registers the window as DMDialogs().MainContab (made in the main window's
// document area, maximised and shown).
void RegisterContabWindow();
