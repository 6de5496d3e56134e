#pragma once
class QMenu;
class QToolBar;
class QToolButton;

namespace ui {

// Puts menu on bar as one button that opens the menu at a click. A menu's own action
// on a tool bar gets a split button whose main part does nothing: that looked like a
// command that did nothing.
QToolButton* AddMenuButton(QToolBar* bar, QMenu* menu);

}  // namespace ui
