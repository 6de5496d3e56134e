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
// RefusingCommands runs them: it triggers every enabled command the walk reaches and
// clicks every enabled push button (those whose object name is in skip excepted),
// closing at once the modal windows and menus they open, and names those after which
// the test's prompter (said: the texts shown so far) told "non ancora disponibile". A
// question the prompter has no answer for ends that command (it asked: it works) and the
// walk goes on; any other error a command throws fails the test. A command that closes
// root ends the walk. Given foreign, it gathers there ForeignTexts of every window the
// walk opens (read just before it is closed) and of root at the end.
// ForeignTexts names the visible texts of a window that a user would not read as
// Italian: its title, labels, buttons, group boxes, tabs, combo-box items, the captions
// of its commands and the headers of its grids' shown columns, each as "Title: text".
// A text is foreign when it is an English caption ("Cancel", "Reload", "<None>", ...)
// or, in a grid's header, a column's own name (ID_WEB, LkConto, nFile, datascad, FLAG1).
#include <QStringList>
#include <functional>

class QWidget;

namespace lmtest {

QStringList SilentCommands(QWidget* root);
QStringList SilentButtons(QWidget* root);
QStringList RefusingCommands(QWidget* root, const std::function<QStringList()>& said, const QStringList& skip = {},
                             QStringList* foreign = nullptr);
QStringList ForeignTexts(QWidget* window);

}  // namespace lmtest
