#pragma once
// The cloud promotion window: two pages (the cloud service with its app, and
// forms filled in on tablets) that swap every 4 s, a 20 s countdown that
// closes the window, and "Non mostrare all'avvio", which keeps it from coming
// back at start-up. Frameless, on top, centred; it frees itself when closed.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

// Per-user key and value that keep the window from showing at start-up: the
// value's existence counts, whatever it holds.
extern const char* const SplashCloudKey;    // "\software\quor software\lumetra"
extern const char* const SplashCloudValue;  // "showclsplahcloud"

class TSplashHttpFrm : public QDialog {
  Q_OBJECT
public:
  explicit TSplashHttpFrm(QWidget* parent = nullptr);
  ~TSplashHttpFrm() override;

  // Countdown length in seconds, and what is left of it.
  int StartTime = 20;
  int Remaining() const { return FTime; }
  // The page on show: 0 the cloud service, 1 the tablets.
  int CurrentPage() const { return FPage; }

  // Page shown first; hides both small pictures until the window is shown.
  void SetInitImage(int page);
  // Ticks the check box from the per-user value, without writing it back.
  void SetCheckAvvio();
  // Countdown and page swapping both on, as at start-up.
  void StartTimers();

  QTimer* Timer1;  // countdown, 1000 ms
  QTimer* Timer2;  // page swap, 4000 ms
  QLabel* LabelTempo;   // seconds left ("20 sec.") / "Timer stop"
  QPushButton* BtnStop; // "Stop" / "Start"
  QToolButton* BtnClose;
  QWidget* Panel1;      // first page
  QWidget* Panel2;      // second page
  QLabel* Image1;       // first page's picture
  QLabel* Image2;       // second page's picture
  QLabel* ImageSmall1;  // small picture leading to the first page
  QLabel* ImageSmall2;  // small picture leading to the second page
  QLabel* LabelSito;        // the cloud service's pages
  QLabel* LabelRegistra;    // cloud registration: the main window's cloud settings
  QLabel* LabelAppStore;
  QLabel* LabelGooglePlay;
  QLabel* LabelModuli;      // the program's page on digital forms
  QCheckBox* CheckBox1;     // "Non mostrare all'avvio"

public slots:
  void Timer1Timer();
  void Timer2Timer();
  void LabelTempoClick();  // stops or restarts the countdown (also "Stop"/"Start")
  void CheckBox1Click(bool checked);
  void ImageSmallClick(int page);
  void LabelRegistraClick();
  void LabelModuliClick();

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void FormShow();
  void ShowPage(int page);
  void ShowCountdown();
  int FPage = 0;
  int FTime = 20;
};

// The program's promotion window while one is open (none once it closed).
TSplashHttpFrm* SplashHttpFrm();
// True when the per-user value says not to show the window at start-up.
bool CloudAdvertSuppressed();
// The start-up showing: unless suppressed, a new window on its first page with
// both timers on, shown without waiting. None when suppressed.
TSplashHttpFrm* ShowCloudAdvertWindow();
// Draws the promotion window's pictures ahead of it (none when it is not to be
// shown): the program calls it while the configuration thread still works.
void PrepareCloudAdvertPictures();
