#pragma once
// TLumetraeWnd: the main program's frame. A multiple-document window with the
// menu bar, the toolbars, the price bar of the current folder, the status bar,
// the status icons of the loaded patient, the floating quick list "Pazienti del
// giorno" and the cloud tool window. It keeps no data of its own: its window
// procedure (ipc class "TLumetraeWnd") is the program's mailbox and turns
// registered messages, private messages and WM_COPYDATA requests into calls of
// the data module.
//
// The methods are spread over files by concern:
//   LumetraeWnd.cpp          creation, showing, painting, closing, destruction
//   LumetraeWndMenus.cpp     menu bar, submenus, toolbars, status bar, tool windows
//   LumetraeWndDispatch.cpp  window procedure, private messages, window kinds
//   LumetraeWndCopyData.cpp  WM_COPYDATA codes, quick list, dropped and acquired files
//   LumetraeWndLog.cpp       the text log writer and the drawing helpers
//   LumetraeWndPower.cpp     suspend and resume
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>

#include "FiscalCode.h"
#include "LumetraeWndTypes.h"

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

class TLumetraeWnd : public QMainWindow {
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

  // --- the image archive window, while it is open (none otherwise)
  void SetImageWindow(TImageWindowTarget* target) { FImageWindow = target; }
  TImageWindowTarget* ImageWindow() const { return FImageWindow; }

  // --- power: called by the login manager's PrepareForSleep and by tests
  void PowerSuspend();
  void PowerResume();
  void ThreadedTimerSuspedResumeTimer();  // the 15 s reconnect timer fired
  bool PowerBusConnected() const { return FPowerBus; }

  // --- start-up timers (enabled by MsgAvvioCompletato)
  bool StartupTimersStarted() const { return FStartupTimers; }
  void TimerMenuVeloceTimer();
  void TimerSibillaTimer();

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
  void UpdateStatusPanels();
  // The loaded patient's status icons: none without a patient row, each lit when
  // its field is set. Follows the patient and folder datasets by itself.
  void UpdateStatusIcons();
  void InsertImageMessage(qint64 lParam);  // MsgInserisciImmagine
  void AcqDenoptix();                      // WM_ACQ_DENOPTIX
  void PromemoriaSms(const ipc::CopyDataRecord& rec);  // code 501
  void StoreAcquiredJpeg(const QByteArray& jpeg);      // acquisition targets of code 510
  bool EnsurePatientForImage();
  void PrivacyClick();
  void ConnectPowerEvents();
  void ShowCalendarConflict();

  ipc::Window* FWindow;
  bool FStartupTimers = false;
  bool FPowerBus = false;
  bool FMenuVeloceLoading = false;
  TImageWindowTarget* FImageWindow = nullptr;
  QSet<qint64> FPendingBlocks;  // memory blocks posted with MsgInserisciImmagine
};

extern TLumetraeWnd* LumetraeWnd;

// --- process-wide values of the window's unit
extern double AcquireDpi;
extern double AcquireDefaultDpi;
extern bool AcquireNoFront;
extern bool AcquireReceiving;
extern Pazdata LastCardData;

// Appends "date time text" to <folder>/<name>.log, where the folder is config.ini
// [Database] pathlog, else the program's folder. A log larger than 2,048,000
// bytes is first moved aside as "<yyyyMMdd-HHmmss>_<name>.log" in the program's
// folder (the per-user data folder when that is not writable). Throws
// std::runtime_error (Italian text) when the line cannot be written anywhere.
void WriteLogFile(const QString& text, const QString& logName);
// The invoice numbering calls it; it accepts and ignores its arguments.
void WriteNumberingLog(const QString& text, const QString& category);
constexpr qint64 LogRotateSize = 2048000;

class QPainter;
// Stripes of colours going linearly from the first to the last colour.
void DrawGradient(QPainter& canvas, const QRect& rect, const QColor& first, bool vertical, int bands,
                  const QColor& last);
// Width of the 52 letters A..Z, a..z in the painter's font divided by 52.
int AverageCharWidth(const QPainter& canvas);
