#pragma once
// The "Finestre" toggles of the document windows, as two action lists of the
// data module: ActionListWinCont (the accounting folder window TMainContabFrm:
// WinPag, WinFat, WinScad, WinContInfo, TBAnCont, TBCont) and ActionListWinClin
// (the chart window TMainClinica: WinFamiglia, WinToolClin). Each command shows or
// hides one part of its window, found by component name; its check mark follows
// that part while the window is open. With the accounting window closed its
// commands do nothing and keep their last check mark; the chart's two are shown
// only while a chart window exists.
#include <QStringList>

namespace menus {

class TMenusContext;

extern const QStringList ActionListWinCont;
extern const QStringList ActionListWinClin;

// Binds the commands (captions, checkable); called once by the data module's creation.
void WireWindowToggles(TMenusContext& dm);
// The update handlers of both lists (run with the other command states).
void WindowTogglesUpdate(TMenusContext& dm);

}  // namespace menus
