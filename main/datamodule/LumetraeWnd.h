#pragma once
// The main window's frame: the multiple-document area the start-up needs, and
// the ipc window (class "TLumetraeWnd") other programs and the data module
// send their messages to. Menus, toolbars and the message table come with the
// main window's own rules.
#include <QMainWindow>

class QMdiArea;
namespace ipc {
class Window;
}

class TLumetraeWnd : public QMainWindow {
  Q_OBJECT
public:
  explicit TLumetraeWnd(QWidget* parent = nullptr);
  ~TLumetraeWnd() override;

  QMdiArea* MDIClient;
  quint64 Handle() const;
  // MsgAvvioCompletato has arrived.
  bool StartupTimersStarted() const { return FStartupTimers; }

signals:
  void AvvioCompletato();

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  qint64 WndProc(quint64 hwnd, quint32 msg, quint64 wParam, qint64 lParam);
  ipc::Window* FWindow;
  bool FStartupTimers = false;
};

extern TLumetraeWnd* LumetraeWnd;
