/*
 * Adds the menu's action to the bar, then changes the popup mode of the button Qt made for it.
 */
#include "MenuButton.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace ui {

QToolButton* AddMenuButton(QToolBar* bar, QMenu* menu) {
  bar->addAction(menu->menuAction());
  auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(menu->menuAction()));
  if (button) button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

}  // namespace ui
