#pragma once
// Windows of the suite and the messages between them.
//
// A Window is a QObject with a class name and a window procedure. Every
// message to it is handled on the main thread: SendMessage waits for the
// result (from another thread or another program too), PostMessage queues.
// Windows of the other programs of the session are found by class name and
// reached over one local socket per program; the caller cannot tell them apart
// from its own except that texts by pointer do not cross programs.
#include "CopyData.h"
#include "IpcTypes.h"

#include <QObject>
#include <QString>

namespace ipc {

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

class Window : public QObject {
  Q_OBJECT
public:
  // Create on the main thread. A window without a procedure gets DefWindowProc.
  explicit Window(const QString& className, WndProc proc = {}, QObject* parent = nullptr);
  ~Window() override;

  HWND handle() const { return m_handle; }
  QString className() const { return m_className; }
  void setWndProc(WndProc proc);

signals:
  // DefWindowProc on WM_CLOSE. With nothing connected the window destroys itself.
  void closeRequested();

private:
  friend LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM);
  void defaultClose();

  QString m_className;
  HWND m_handle = 0;
};

// What a window procedure calls for messages it does not handle itself
// (declared above): WM_CLOSE closes the window, anything else answers 0.

// A window of this program or of another program of the session with that
// class (compared without case); this program's windows first, the newest
// first. 0 when there is none.
HWND FindWindow(const QString& className);
bool IsWindow(HWND hwnd);
bool IsLocalWindow(HWND hwnd);
// The object of a window of this program (its parent is the widget that made it);
// nullptr for another program's window or one that no longer exists.
Window* LocalWindow(HWND hwnd);

// Sent: waits for the window procedure's result. 0 when the window does not
// exist, its program has exited or the time-out passed (each logged).
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// As SendMessage with its own time-out; false when no result came.
bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, int timeoutMs,
                        LRESULT* result = nullptr);
// Queued for the window; false when the window does not exist or cannot be reached.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Messages whose lParam is a pointer into this program (records, texts): sent
// or posted by another program they are dropped and logged before any window
// procedure sees them. WM_COPYDATA is always one (it crosses programs only as
// a checked record through SendCopyData).
void RegisterLocalOnlyMessage(UINT msg);
bool IsLocalOnlyMessage(UINT msg);

// Time-out of sent messages to other programs and from other threads, in
// milliseconds (default 60000: handlers may open a dialog first).
void SetSendTimeout(int ms);
int SendTimeout();

// WM_COPYDATA: wParam carries the sender's window `from`, lParam points to the
// decoded record (CopyDataOf). The record is checked before any procedure sees
// it; a refused one is logged and the call returns 0.
LRESULT SendCopyData(HWND to, HWND from, quint32 dwData, const QByteArray& payload = {});
LRESULT SendCopyDataText(HWND to, HWND from, quint32 dwData, const QString& text);
// A record already in wire form (EncodeCopyData...), for the codes whose cbData
// carries a value and for peers that build their own records.
LRESULT SendCopyDataRecord(HWND to, HWND from, const QByteArray& wireRecord);

// A registered message whose lParam is a text (the suite's TMyTextMessage):
// lParam points to a zero-terminated UTF-16 text that lives only while the
// message is handled. Only between windows of one program; to another
// program it is refused with 0.
LRESULT SendTextMessage(HWND hwnd, UINT msg, WPARAM wParam, const QString& text);
// The text a TMyTextMessage carries; a receiver that keeps it keeps this copy.
QString TextOf(LPARAM lParam);

}  // namespace ipc
