#pragma once
// TLMRiepMain: the main window of the summaries program LMRiep. A start page with
// the navigation bar, one summary screen at a time in the client panel, the
// command list ActionList1 (position = tag: 0 "Periodo", 1 to 27 the screens, then
// the others), the status bar with the period, and the window "TLMRiepMain" the
// main program brings forward.
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "RiepArgs.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDatiGenForm;
class TNuovoReportDlg;
class TRiepForm;
namespace ipc {
class Window;
}

class TLMRiepMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TLMRiepMain(const TRiepArgs& args, QWidget* parent = nullptr);
  ~TLMRiepMain() override;

  // The period form, made right after this window; freed with it.
  void SetDatiGenForm(TDatiGenForm* form);
  TDatiGenForm* DatiGenForm() const { return m_datiGen; }

  // Shown: Localize, the period in the status bar, "/scad" opens the due-date schedule.
  void Start();
  void Localize();
  void OpenScreen(int tag);
  void SelectScreenAction(int tag);
  // "Principale": the screen closes (when it agrees) and the start page shows.
  void ActionHomeExecute();
  void ActionLumetraExecute();
  void ShowStatusText(const QString& text);
  // The close a signal asks for: open dialogs dismissed, closed as "Esci".
  void CloseQuietly();
  void UpdateActions();

  bool Contab() const { return m_args.contab; }
  bool Anag() const { return m_args.anag; }
  QString OperatorCode() const { return m_args.operatorCode; }
  TRiepForm* CurrentScreen() const { return m_screen; }

  int ITag = -1;
  QList<QAction*> ActionList1;  // position = tag for 0 to 27
  QAction* ActionDatiGen;
  QAction* ActionAvvia;
  QAction* ActionPreview;
  QAction* ActionPrint;
  QAction* ActionPdf;
  QAction* ActionPdfEmal;
  QAction* ActionDesign;
  QAction* ActionExport;
  QAction* ActionHome;
  QAction* ActioNHelp;
  QAction* ActionLumetra;
  QAction* ActionArchivia;
  QAction* ActionClose;
  QAction* ScreenAction(int tag) const;
  // The templates of the current screen: the submenu "Report" (TBXComboReportL, its
  // Tag the selected position) and "Personalizzazione report".
  QMenu* TBXComboReportL;
  QAction* ActionNuovoReport;
  QAction* ActionEliminaReport;
  QAction* ActionRinominaReport;
  QAction* ActionEsportaReport;
  QAction* ActionImportaReport;
  void NuovoReportExecute();
  void EliminaReportExecute();
  void RinominaReportExecute();
  void EsportaReportExecute();
  void ImportaReportExecute();
  // Runs the "Nuovo report" dialog; exec by default (tests set its controls and accept).
  std::function<int(TNuovoReportDlg&)> RunNuovoReport;

  QTreeWidget* dxNavBarRiep;  // groups dxNavBarRiepGroup1 to 5
  QLabel* LabelTitolo;
  QLabel* LabelDescrizione;
  QLabel* StatusPanel;
  QStringList MonthNames;      // 19 texts, the first twelve the months
  QStringList GroupTitles;     // 4
  QStringList ItemDescriptions;  // 22

  // Settings key of the groups' expanded state.
  static const char* const NavBarKey;

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  QAction* addCommand(const QString& name, const QString& caption, const QString& hint = {});
  void buildScreenCommands();
  void buildMenus();
  void buildStartPage();
  void restoreGroups();
  void saveGroups();

  TRiepArgs m_args;
  QPointer<TDatiGenForm> m_datiGen;
  TRiepForm* m_screen = nullptr;
  QStackedWidget* m_pages;
  QWidget* m_client;
  ipc::Window* m_window;
};
