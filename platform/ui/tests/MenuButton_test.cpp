#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "MenuButton.h"

// A menu on a tool bar opens at a click on any part of its button.
TEST(MenuButton, AClickOpensTheMenu) {
  QMainWindow w;
  QToolBar* bar = w.addToolBar("Comandi");
  QMenu menu("Stampa");
  QAction* preview = menu.addAction("Anteprima");
  QToolButton* button = ui::AddMenuButton(bar, &menu);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Stampa");
  w.show();
  bool opened = false;
  QTimer::singleShot(0, &menu, [&] {
    opened = menu.isVisible();
    preview->trigger();
    menu.close();
  });
  button->click();
  EXPECT_TRUE(opened);
}
