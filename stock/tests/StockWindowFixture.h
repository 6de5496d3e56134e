#pragma once
// A stock test driven through the stock main window: start() makes TMagazMain and
// runs its start, open<T>(tag) opens a screen by its Tag, scalar() reads the stock
// file through a connection of its own, told() is the last message shown.
#include <QAction>
#include <QDialog>
#include <memory>

#include "../rules/tests/StockFixture.h"
#include "DMMag.h"
#include "MagazMain.h"
#include "StockNavigator.h"

namespace stocktest {

class StockWindowTest : public StockTest {
protected:
  std::unique_ptr<stock::TMagazMain> wnd;

  void TearDown() override {
    wnd.reset();
    stock::RunStockDialog = [](QDialog& d) { return d.exec(); };
    StockTest::TearDown();
  }
  void start() {
    wnd = std::make_unique<stock::TMagazMain>();
    ASSERT_TRUE(wnd->Start());
  }
  stock::TDMMag& dm() { return *stock::DMMag(); }
  template <class T>
  T* open(int tag) {
    wnd->ScreenAction(tag)->trigger();
    return dynamic_cast<T*>(wnd->CurrentScreen());
  }
  QVariant scalar(const QString& sql, const QString& file = QString()) {
    Conn c(file.isEmpty() ? stockFile() : file);
    return c.scalar(sql);
  }
  QString told() { return prompter.texts().isEmpty() ? QString() : prompter.texts().last(); }
};

}  // namespace stocktest
