/*
 * Builds the main window around a document area and an ipc window whose messages all go to
 * WndProc, then publishes the window and its handle in two globals that the destructor clears
 * again.
 */
#include "LumetraeWnd.h"

#include <QCloseEvent>
#include <QMdiArea>

#include "DMClt.h"
#include "DMMain.h"
#include "Ipc.h"

TLumetraeWnd* LumetraeWnd = nullptr;

TLumetraeWnd::TLumetraeWnd(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("LumetraeWnd"));
  setWindowTitle(QStringLiteral("Lumetra Zirc"));
  MDIClient = new QMdiArea(this);
  MDIClient->setObjectName(QStringLiteral("MDIClient"));
  setCentralWidget(MDIClient);
  resize(1024, 720);
  FWindow = new ipc::Window(QStringLiteral("TLumetraeWnd"),
                            [this](ipc::HWND h, ipc::UINT m, ipc::WPARAM w, ipc::LPARAM l) { return WndProc(h, m, w, l); },
                            this);
  LumetraeWnd = this;
  TDMClt::MainWindowHandle = FWindow->handle();
}

TLumetraeWnd::~TLumetraeWnd() {
  // Each global is cleared only while it still refers to this window, so destroying an older
  // window leaves a newer one's entries alone.
  if (TDMClt::MainWindowHandle == FWindow->handle()) TDMClt::MainWindowHandle = 0;
  if (LumetraeWnd == this) LumetraeWnd = nullptr;
}

quint64 TLumetraeWnd::Handle() const { return FWindow->handle(); }

qint64 TLumetraeWnd::WndProc(quint64 hwnd, quint32 msg, quint64 wParam, qint64 lParam) {
  switch (msg) {
    case MsgAvvioCompletato:
      // The two start-up timers (due dates, update check) come with their features.
      FStartupTimers = true;
      // The flag is set first, so a directly connected slot already finds StartupTimersStarted()
      // true.
      emit AvvioCompletato();
      return 0;
    case ipc::WM_CLOSE:
      close();
      return 0;
    default:
      return ipc::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Also reached from WM_CLOSE, through close().
void TLumetraeWnd::closeEvent(QCloseEvent* e) {
  // Pending edits are posted by the data module as it goes.
  e->accept();
}
