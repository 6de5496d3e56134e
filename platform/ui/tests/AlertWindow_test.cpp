// Alert windows: placement and stacking, the close timer, pinning, clicks on the
// window and on its buttons, several messages, the program's background.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "AlertWindow.h"
#include "TestSupport.h"

namespace {

// googletest makes a new fixture for each test, so every test starts with its own manager, without
// windows or handlers from another. With SlideTime at 0 a window is already at its final place
// when Show returns, which the position checks rely on.
class AlertWindowTest : public ::testing::Test {
protected:
  ui::AlertWindowManager manager{QStringLiteral("dxAlertWindowManager1")};
  void SetUp() override { manager.SlideTime = 0; }
  static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(AlertWindowTest, NewWindowsStackAtTheBottomRightAndBeforeShowMovesThem) {
  ui::AlertWindow* a = manager.Show("Lock", "Paziente in uso", 2);
  ui::AlertWindow* b = manager.Show("Avviso", "Secondo", 4);
  const QRect area = screenArea();
  EXPECT_EQ(a->pos(), a->Placement());
  // QRect::right() and bottom() are the last pixel inside the rectangle. Both sides of the
  // comparison use them, so 8 is the true margin to the usable screen area.
  EXPECT_EQ(a->geometry().right(), area.right() - 8);
  EXPECT_EQ(a->geometry().bottom(), area.bottom() - 8);
  EXPECT_EQ(b->geometry().right(), a->geometry().right());
  // With a's top at 900, b's bottom is 896, which leaves the three pixel rows 897 to 899 free
  // between the windows.
  EXPECT_EQ(b->geometry().bottom(), a->geometry().top() - 4);  // stacked above the first
  EXPECT_EQ(manager.Windows(), (QList<ui::AlertWindow*>{a, b}));

  manager.OnBeforeShow = [](ui::AlertWindow* w) { w->SetPlacement(QPoint(15, 40)); };
  manager.SlideTime = 40;  // the slide ends where BeforeShow put it
  ui::AlertWindow* c = manager.Show("Scadenze", "x", -1);
  // With a slide time set, Show returns while the window is still away from its placement.
  EXPECT_NE(c->pos(), QPoint(15, 40));
  auto* slide = c->findChild<QPropertyAnimation*>();
  ASSERT_NE(slide, nullptr);
  slide->setCurrentTime(slide->duration());  // the slide's end, without waiting for it
  EXPECT_EQ(c->pos(), QPoint(15, 40));
}

TEST_F(AlertWindowTest, ClosesByItselfAfterTheDisplayTimeUnlessPinned) {
  manager.SetDisplayTime(12000);
  // A QPointer turns null when its window is deleted, so the test can ask about windows that may
  // already be gone.
  QPointer<ui::AlertWindow> w = manager.Show("Avviso", "testo", 4);
  ASSERT_TRUE(w->CloseTimer()->isActive());
  EXPECT_EQ(w->CloseTimer()->interval(), 12000);
  EXPECT_EQ(w->DisplayTime(), 12000);

  // The time is driven by hand: the timer's timeout is what the display time ends with.
  manager.SetDisplayTime(30);
  QPointer<ui::AlertWindow> quick = manager.Show("Avviso", "breve", 4);
  QPointer<ui::AlertWindow> pinned = manager.Show("Nota del 01/02/2024", "resta", 1);
  pinned->SetPinned(true);
  EXPECT_FALSE(pinned->CloseTimer()->isActive());
  ASSERT_TRUE(quick->CloseTimer()->isActive());
  EXPECT_EQ(quick->CloseTimer()->interval(), 30);
  // The spy keeps its count after the window is freed, so it can still be read below.
  QSignalSpy closed(quick.data(), &ui::AlertWindow::Closed);
  // Emits the timer's signal by name, which runs whatever is connected to it without waiting the
  // 30 ms.
  ASSERT_TRUE(QMetaObject::invokeMethod(quick->CloseTimer(), "timeout"));
  // deleteLater only posts an event, and no event loop is running here, so the deletion is
  // delivered by hand before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(quick.isNull());  // closed and freed
  EXPECT_EQ(closed.count(), 1);
  // Pinning stopped the timer, so the end of the time is called directly to show that the pin
  // itself holds the window.
  pinned->DisplayTimeElapsed();  // a pinned window outlives its time
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(pinned.isNull());
  EXPECT_TRUE(pinned->isVisible());
  EXPECT_EQ(manager.Windows(), (QList<ui::AlertWindow*>{w.data(), pinned.data()}));

  pinned->findChild<QToolButton*>("CloseButton")->click();
  // Runs the event loop until the window is freed and returns at once when it is; 2000 ms is only
  // the upper limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pinned.isNull(); }, 2000));
  manager.CloseAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 2000));
  EXPECT_TRUE(manager.Windows().isEmpty());
}

TEST_F(AlertWindowTest, ClicksReachTheHandlersWithTheWindowAndButton) {
  // Set before Show, because the window takes its first button from this list; the one added later
  // gets index 1.
  manager.DefaultButtons = {{QIcon(), "Apri"}};
  QList<ui::AlertWindow*> clicked;
  QList<std::pair<ui::AlertWindow*, int>> buttons;
  manager.OnClick = [&](ui::AlertWindow* w) { clicked << w; };
  manager.OnButtonClick = [&](ui::AlertWindow* w, int i) { buttons.push_back({w, i}); };

  ui::AlertWindow* w = manager.Show("Documenti", "Aggiunto nuovo documento da Emettere", 5);
  ASSERT_EQ(w->ButtonCount(), 1);
  EXPECT_EQ(w->Button(0)->toolTip(), "Apri");
  w->AddButton({QIcon(), "Apri Documenti"});
  // The centre of the window is body, away from the buttons.
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
  w->Button(1)->click();
  // Still one entry after the button was pressed: a button click does not count as a click on the
  // window too.
  EXPECT_EQ(clicked, QList<ui::AlertWindow*>{w});
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0], std::make_pair(w, 1));

  // A window without buttons: only the body click is left.
  ui::AlertWindow* bare = manager.Show("Scadenze", "1 scadenze clienti per oggi", -1);
  bare->RemoveButtons();
  EXPECT_EQ(bare->ButtonCount(), 0);
  // The pattern matches object names that begin with "Button", so CloseButton and NextButton are
  // not counted.
  EXPECT_TRUE(bare->findChildren<QToolButton*>(QRegularExpression("^Button")).isEmpty());
}

TEST_F(AlertWindowTest, SeveralMessagesAreBrowsedAndFoundByCaption) {
  ui::AlertWindow* w = manager.Show("Anagrafica Paziente", "primo", 1);
  auto* nav = w->findChild<QToolButton*>("NextButton")->parentWidget();
  // isHidden() asks for the widget's own state. The browsing controls stay hidden with a single
  // message and appear with the second.
  EXPECT_TRUE(nav->isHidden());
  w->AddMessage({"Scadenze", "secondo", -1});
  EXPECT_FALSE(nav->isHidden());
  EXPECT_TRUE(w->HasCaption("Scadenze"));
  EXPECT_FALSE(w->HasCaption("Documenti"));
  auto* text = w->findChild<QLabel*>("Text");
  // Adding a message does not move the view away from the one being read.
  EXPECT_EQ(text->text(), "primo");
  w->findChild<QToolButton*>("NextButton")->click();
  EXPECT_EQ(w->CurrentMessage(), 1);
  EXPECT_EQ(text->text(), "secondo");
  EXPECT_EQ(w->findChild<QLabel*>("Caption")->text(), "Scadenze");
  w->SetCurrentMessage(5);  // out of range: stays
  EXPECT_EQ(w->CurrentMessage(), 1);
}

TEST_F(AlertWindowTest, BackgroundIsThePrograms) {
  int calls = 0;
  manager.OnCustomDrawBackground = [&](ui::AlertWindow* w, QPainter& p, const QRect& r) {
    ++calls;
    // The 2 given to Show arrives as imageIndex, so red proves that the handler can read the
    // message while it paints; any other index would give blue.
    p.fillRect(r, w->Message(0).imageIndex == 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    return true;
  };
  ui::AlertWindow* w = manager.Show("Lock", "x", 2);
  // grab() paints the window at once, so the handler has run by the next line. How often it runs
  // is not fixed, hence the check for more than zero.
  const QImage img = w->grab().toImage();
  EXPECT_GT(calls, 0);
  EXPECT_EQ(img.pixelColor(3, img.height() - 3), QColor(255, 0, 0));
}

}  // namespace
