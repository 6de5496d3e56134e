#pragma once
// The Win32-like vocabulary of the suite's window messages.
#include <QtGlobal>

#include <functional>

namespace ipc {

// A window handle: the owning process in the high 32 bits, the window's
// number inside that process in the low 32 bits, so a handle passed to
// another program in wParam or lParam routes back to its owner.
using HWND = quint64;
using UINT = quint32;
using WPARAM = quint64;
using LPARAM = qint64;
using LRESULT = qint64;

constexpr UINT WM_CLOSE = 0x0010;
// Asks a program's main window to show itself and come to the front (wParam 1).
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_USER = 0x0400;
// Registered messages take identifiers in this range, as on Windows.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

// The window procedure: called on the main thread for every message.
using WndProc = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

inline quint32 HandleProcess(HWND h) { return quint32(h >> 32); }
inline quint32 HandleSerial(HWND h) { return quint32(h & 0xFFFFFFFFu); }
inline HWND MakeHandle(quint32 pid, quint32 serial) { return (HWND(pid) << 32) | serial; }

inline quint16 LoWord(quint32 v) { return quint16(v & 0xFFFF); }
inline quint16 HiWord(quint32 v) { return quint16(v >> 16); }
inline quint32 MakeLong(quint16 lo, quint16 hi) { return quint32(lo) | (quint32(hi) << 16); }

}  // namespace ipc
