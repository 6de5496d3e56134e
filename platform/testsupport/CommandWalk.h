#pragma once
// Every command a user can reach in a window does something. SilentCommands walks a
// window's menu bars, tool bars, tool buttons, menus (context menus and tool-button
// menus among them) and their submenus, and names each action with no handler of its
// own (no slot or function on its triggered or toggled signal, its group's or the menu
// holding it), with the place it was found: "bar > Menu > Caption (ActionName)".
// Separators, submenus and widget actions count as handled.
// SilentButtons names the push buttons of a window that nothing listens to (no
// connection on clicked, pressed, released or toggled, no menu, not in a dialog's button
// box and not checkable: a check button may be read when the window closes).
#include <QStringList>

class QWidget;

namespace lmtest {

QStringList SilentCommands(QWidget* root);
QStringList SilentButtons(QWidget* root);

}  // namespace lmtest
