#pragma once
// TtestMdiFrm: the document window that holds one folder view at a time (the
// chart window of this program, or a module library's form). It passes the main
// window's private messages 1024..2125 (but 1034, which it handles itself) to the
// hosted form, and takes over the hosted form's activation: when its document
// window becomes active or inactive, the hosted form's FormActivate /
// FormDeactivate (invokable) run.
#include <QPointer>
#include <QWidget>

#include "IpcTypes.h"

class QMenu;
class QMdiSubWindow;
class QToolBar;
class QVBoxLayout;
namespace ipc {
class Window;
}

class TtestMdiFrm : public QWidget {
  Q_OBJECT
public:
  explicit TtestMdiFrm(QWidget* parent = nullptr);
  ~TtestMdiFrm() override;

  // Places a form in the host; nullptr empties it. The previous form is closed
  // and freed, the report menu emptied. A client with a Tag other than 0 gives
  // the host its Tag; unless that Tag is 1, 4 or 7 its activation runs at once.
  Q_INVOKABLE void AssegnaClient(QWidget* client);
  QWidget* Client() const { return FcurClient; }
  QMenu* TBXComboReport = nullptr;  // "Report": the hosted view's templates
  QWidget* TBDock1 = nullptr;
  QToolBar *TBMdiClient1 = nullptr, *TBMdiClient2 = nullptr, *TBMdiClient3 = nullptr;
  ipc::HWND Handle() const;
  // Follows the activation of the document window that holds the host.
  void AttachSubWindow(QMdiSubWindow* sub);

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  void ApplyToolbarLabels();
  void RunClientEvent(const char* name);
  QPointer<QWidget> FcurClient;
  ipc::Window* FWindow = nullptr;
  QVBoxLayout* FLayout = nullptr;
  bool FEventsTaken = false;  // the host runs the client's activation events
};

// The one host while it exists (cleared when it goes).
extern TtestMdiFrm* testMdiFrm;

// Makes the host in the main window's document area ("MDIClient"), maximised and shown,
// or gives the one that exists; nullptr without a main window.
TtestMdiFrm* NewChartHost();
