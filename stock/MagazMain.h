#pragma once
// TMagazMain: the stock program's one window. A toolbar ("Indietro",
// "Operazioni", "Periodo", "Avvia", "Stampa" with the report menu and
// "Personalizzazione report", "Esporta", "Guida", "Esci"), the home page "Magazzino"
// with its navigation groups, a host area holding one stock screen (a TMagaFrm) at a
// time, and the status bar (operator and connection, or the period while a screen
// with a query is open). The screens come from a table of factories by Tag; a Tag
// without one says that its screen is not available yet.
#include <QMainWindow>
#include <array>
#include <functional>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TNuovoReportDlg;
class TOpenDatabaseDlg;

namespace stock {

class TConfigurazioneDlg;
class TDatiGenForm;
class TLoginOpDlg;
class TMagaFrm;

using StockScreenFactory = std::function<TMagaFrm*(QWidget* parent)>;
// The screen of a window-table Tag (1..18); tests register screens of their own.
void RegisterStockScreen(int tag, StockScreenFactory factory);
StockScreenFactory StockScreenFactoryOf(int tag);

class TMagazMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TMagazMain(QWidget* parent = nullptr);
  ~TMagazMain() override;

  TDatiGenForm* DatiGenForm = nullptr;
  QLabel* StatusOperatore;    // panel 0: CurrentOperator
  QLabel* StatusDatabase;     // panel 1: the stock connection string
  // The action list: ActionDatiGen, the eighteen screens (position = Tag), the others.
  QList<QAction*> ActionList;
  QAction *ActionDatiGen, *ActionAvvia, *ActionPreview, *ActionPrint, *ActionDesign, *ActionReportNuovo, *ActionReportDel,
      *ActionReportRename, *ActionReportExportFile, *ActionReportImport, *ActionExport, *ActioNHelp, *ActionHome,
      *ActionBack, *ActionClose, *ActionConfig, *ActionOpenMagaz, *ActionOpenBreve, *ActionDistinte, *ActionTerapia;
  QMenu* TBXComboReportL;       // the report menu (Tag, title: the chosen template)
  QWidget* HomePage;
  QWidget* HostArea;
  QTreeWidget* dxNavBarRiep;
  std::array<QTreeWidgetItem*, 4> NavGroups{};  // dxNavBarRiepGroup1..3, the fourth not remembered
  int ITag = -1;

  QAction* ScreenAction(int tag) const { return ActionList.value(tag); }
  TMagaFrm* CurrentScreen() const;

  // Replaceable runners of the modal dialogs (tests set the controls and answer).
  std::function<int(TLoginOpDlg&)> RunLoginDialog;
  std::function<int(TConfigurazioneDlg&)> RunConfigDialog;
  std::function<int(TOpenDatabaseDlg&)> RunDatabaseDialog;
  std::function<int(TNuovoReportDlg&)> RunNuovoReport;
  // "Guida": the manual's page (OpenManualPage by default).
  std::function<void(int page)> ManualOpener;

  // After the window is shown: data modules, section password, period text,
  // log-in, status panels. False when the program must end.
  bool Start();
  bool LoginOperator();
  void ConfigurazioneExecute();
  void ApriFileMagazzinoExecute();
  void ApriFileBreveExecute();
  void CloseQuietly();
  void UpdateStatus();

  void OpenWindow(int index);
  void CheckWindowAction(int index);
  // "Principale"/"Indietro": false when the open screen refused to close.
  bool GoHome();
  void UpdateActions();
  void TBXComboReportLChange(QAction* item);

  // Template commands.
  void NuovoReportExecute();
  void EliminaReportExecute();
  void RinominaReportExecute();
  void EsportaReportExecute();
  void ImportaReportExecute();
  // The chosen file replaces the current template (refused before any change when
  // it is not a template of a known kind).
  void ImportReportFromFile(const QString& file);

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  bool closeScreen();
  void showPeriod();
  void saveNavGroups();
  TMagaFrm* m_screen = nullptr;
};

}  // namespace stock
