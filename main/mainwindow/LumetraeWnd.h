#pragma once
// TLumetraeWnd: the main program's frame. A multiple-document window with the
// menu bar, the toolbars, the price bar of the current folder, the status bar,
// the status icons of the loaded patient, the floating quick list "Pazienti del
// giorno" and the cloud tool window. It keeps no data of its own: its window
// procedure (ipc class "TLumetraeWnd") is the program's mailbox and turns
// registered messages, private messages and WM_COPYDATA requests into calls of
// the data module.
//
// The data module reaches it only through IMainFrame (MainFrame.h), which it
// implements; the windows of the subsystems are opened from here.
//
// The methods are spread over files by concern:
//   LumetraeWnd.cpp          creation, showing, painting, closing, destruction, IMainFrame
//   LumetraeWndMenus.cpp     menu bar, submenus, toolbars, status bar, tool windows
//   LumetraeWndDispatch.cpp  window procedure, private messages, window kinds, start-up timers
//   LumetraeWndCopyData.cpp  WM_COPYDATA codes, quick list, dropped and acquired files
//   LumetraeWndPower.cpp     suspend and resume
//   LumetraeWndSignals.cpp   SIGTERM and SIGINT close the program as File > Esci does
// The text logs and the drawing helpers are the data module's (LogFile.h).
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QHash>
#include <QStringList>
#include <functional>

#include "FiscalCode.h"
#include "LogFile.h"
#include "MainFrame.h"
#include "MainMessages.h"

class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
struct TLMVarCommon;
namespace ipc {
class Window;
struct CopyDataRecord;
}  // namespace ipc

class TLumetraeWnd : public QMainWindow, public IMainFrame {
  Q_OBJECT
public:
  explicit TLumetraeWnd(QWidget* parent = nullptr);  // FormCreate
  ~TLumetraeWnd() override;                          // FormDestroy

  QMdiArea* MDIClient;
  quint64 Handle() const;

  // --- menus (objectName = the component name); their items are the data
  //     module's commands (DMClt->Action("ActionX"))
  QMenuBar* TBToolbarMenu;
  QMenu *TBXSubmenuFile, *TBXSubmenuItemPaz, *TBXSubmenuItemCartelle, *TBXSubmenuItemCartTip,
      *TBXSubmenuItemClinica, *TBXSubmenuItemCont, *TBXSubmenuItemWinContab, *TBXSubmenuImg, *TBXSubmenuModuli,
      *TBXSubmenuRiepiloghi, *TBXSubmenuImpostazioni, *TBXSubmenuFinestre, *TBXSubmenuVaiA, *TBXSubmenuAiuto;
  // "Vai a" entries of the two acquisition devices (shown by CaricaSensori).
  QAction *TBXItemSensore1, *TBXItemSensore2;
  QAction *TBXItemSovrapponi, *TBXItemAffiancaV, *TBXItemAffiancaO, *TBXItemEsci, *TBXItemTeamViewer,
      *TBXItemAmmyy, *TBXItemScadenzeChiudi;
  // --- toolbars
  QToolBar* TBXToolbar1;  // modules (window title "TBXToolbarModuli")
  QToolBar* TBXToolbar2;  // patient
  QToolBar* TBXToolbarStato;  // status icons of the loaded patient
  // --- price bar of the current folder
  QToolBar* PanelPrezzi;
  QLabel *LabelLis, *DBTextLis;
  // The folder's figures: the quote (DBText5, yellow under a quote date), its discounted
  // total (DBText1), the partial balance (DBText4) and the balance net of the deposit
  // (DBText6, only with a deposit); the data module fills them (UpdatePriceBar).
  QLabel *DBText5, *DBText1, *LabelSaldo, *DBText4, *DBText6;
  // --- status icons of the loaded patient (a click runs the command bound to the icon)
  QToolButton *DbImgListImage1, *DbImgListImage2, *DbImgListImage5, *DbImgListImageSms, *DbImgListImageEmail,
      *DbImgListImagePrivacy;
  // --- status bar: panel 1 = logged operator, panel 2 = free width
  QStatusBar* dxStatusBar1;
  QLabel* StatusPanel(int index) const;
  // --- tool windows
  QDockWidget* TBXToolWindowPazg;  // "Pazienti del giorno"
  QToolButton* SpTBXComboMenuVeloce;
  QMenu* SpTBXComboMenuVeloceMenu;
  QActionGroup* MenuVeloceGroup;  // group 100
  QDockWidget* TBXToolWindowCloud;
  QToolBar* SpTBXToolbarCloud;
  // --- timers
  QTimer *TimerSibilla, *TimerMenuVeloce, *ThreadedTimerSuspedResume;
  // The idle log-off timer (ThreadedTimer1, MaxIdleMinutes) lives with the
  // operator log-in rules in the data module; this arms (minutes > 0) or
  // disarms it there.
  void AbilitaLogoutOp(int minutes);
  // "Etichette toolbar": labels on or off on every toolbar, told to every
  // document window (MsgModoEtichette, wParam = the new state) and stored.
  void SetToolbarLabelsMode(bool on);

  // --- background pictures (LMBack.jpg, else LMBack.bmp)
  QImage bmpjpg, bitmap;

  // --- window procedure
  qint64 WndProc(quint64 hwnd, quint32 msg, quint64 wParam, qint64 lParam);
  // WM_COPYDATA: the sender's window and the checked record.
  qint64 WMCopyData(quint64 sender, const ipc::CopyDataRecord& rec);
  // Dropped files (WM_DROPFILES); also called by dropEvent.
  void WMDropFiles(const QStringList& files);
  // Quick list (code 700) and its item click.
  void AggiornaMenuVeloce(const QStringList& lines);
  void MenuVeloceClick(QAction* item);
  // Window kinds.
  void FiglioAttivato(const TLMVarCommon& rec);
  void FiglioDisattivato(const TLMVarCommon& rec);
  // Shows or hides a submenu of the menu bar.
  static void SetSubmenuVisible(QMenu* menu, bool visible);
  static bool SubmenuVisible(const QMenu* menu);

  // --- IMainFrame: what the data module asks of the frame
  QWidget* Component(const char* name) const override;
  void SetSubmenuVisible(const QString& name, bool visible) override;
  QList<QMdiSubWindow*> DocumentWindows() const override;
  QMdiSubWindow* ActiveDocumentWindow() const override;
  void SetOperatorPanel(const QString& code) override;
  void SetSensorItems(const QString& first, const QString& second) override;
  // The image archive window, while it is open (none otherwise).
  void SetImageWindow(TImageWindowTarget* target) override { FImageWindow = target; }
  void SetPatientStatusText(const QString& text) override;
  void SetQuickList(const QStringList& lines, int selected) override;
  bool CloseWithoutQuestions() override;  // the forced close of another workstation
  TImageWindowTarget* ImageWindow() const { return FImageWindow; }

  // --- SIGTERM and SIGINT (LumetraeWndSignals.cpp) close the program the way
  //     File > Esci does. The program calls HoldCloseSignals first thing in main
  //     (before any thread exists), LoadDatabaseEngine before the data module (the
  //     engine puts in handlers of its own when it loads), and CloseOnSignals once
  //     the window exists: a signal held meanwhile is taken then.
  static void HoldCloseSignals();
  static void LoadDatabaseEngine();
  void CloseOnSignals();
  // The close a signal asks for: open dialogs are dismissed, no question is asked.
  void CloseBySignal(int signalNumber);
  void CloseQuietly();  // dialogs dismissed, then closed as File > Esci, no questions

  // --- power: called by the login manager's PrepareForSleep and by tests
  void PowerSuspend();
  void PowerResume();
  void ThreadedTimerSuspedResumeTimer();  // the 15 s reconnect timer fired
  bool PowerBusConnected() const { return FPowerBus; }

  // --- start-up timers (enabled by MsgAvvioCompletato)
  bool StartupTimersStarted() const { return FStartupTimers; }
  void TimerMenuVeloceTimer();
  void TimerSibillaTimer();
  // "LMExtract.New" of the folder replaces "LMExtract.Exe": copied under a
  // temporary name and renamed over it. On failure the old one stays, the new one
  // is kept for the next try and the failure is logged ("lumetra"); false then.
  static bool InstallNewExtractor(const QString& folder);

  // Runs a program of the program's folder without waiting; replaceable in tests.
  static std::function<bool(const QString& program, const QStringList& args)> StartProgram;
  // Brings the program to the front (restoring it when minimised).
  void BringToFront();

signals:
  void AvvioCompletato();

private slots:
  // The login manager's PrepareForSleep(true) before a suspend, (false) after resume.
  void PrepareForSleep(bool start);

protected:
  void closeEvent(QCloseEvent* e) override;  // FormCloseQuery
  void showEvent(QShowEvent* e) override;    // FormShow
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void CreateMenus();
  void CreateToolbars();
  void CreateStatusBar();
  void CreateToolWindows();
  void RestoreToolbars();
  void SaveToolbars();
  void ApplyMenuVeloceSettings();
  void PlaceToolWindows();
  void LoadBackground();
  void PaintBackground();
  // Paints the background once the pending resizes are done (one paint per turn of the loop).
  void SchedulePaintBackground();
  void UpdateStatusPanels();
  // The loaded patient's status icons: none without a patient row, each lit when
  // its field is set. Follows the patient and folder datasets by itself.
  void UpdateStatusIcons();
  void InsertImageMessage(qint64 lParam);  // MsgInserisciImmagine
  void AcqDenoptix();                      // WM_ACQ_DENOPTIX
  void PromemoriaSms(const ipc::CopyDataRecord& rec);  // code 501
  bool StoreAcquiredJpeg(const QByteArray& jpeg);      // acquisition targets of code 510
  // An image can be stored (an image window is open or the archive exists);
  // otherwise the refusal of that request code is logged.
  bool ImageStoreReady(quint32 code) const;
  bool EnsurePatientForImage();
  void PrivacyClick();
  void ConnectPowerEvents();
  void ShowCalendarConflict();

  ipc::Window* FWindow;
  bool FStartupTimers = false;
  bool FPowerBus = false;
  bool FMenuVeloceLoading = false;
  bool FClosingBySignal = false;
  bool FBackgroundPending = false;
  QSize FBackgroundSize;  // of the document area when its background was last painted
  TImageWindowTarget* FImageWindow = nullptr;
  QHash<qint64, bool> FPendingBlocks;  // memory blocks posted with MsgInserisciImmagine, "no front" each
};

extern TLumetraeWnd* LumetraeWnd;

// --- process-wide values of the window's unit
extern bool AcquireNoFront;
extern Pazdata LastCardData;

