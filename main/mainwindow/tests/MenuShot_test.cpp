// Pictures of the main window and its menus for an operator with few rights,
// for looking at by eye. Runs only with LM_MENU_SHOT set to a folder; the
// README's development notes give the command (Xvfb, xcb platform).
#include "DMClt.h"
#include "OperatorFixture.h"
#include "LoginOp.h"
#include "LumetraeWnd.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace {

// The real main window as the frame of the started data module.
class MenuShot : public optest::OperatorFixture {
protected:
  TLumetraeWnd* wnd = nullptr;
  void makeFrame() override {
    wnd = new TLumetraeWnd;
    window.reset(wnd);
  }
};

TEST_F(MenuShot, OperatorWithoutClinicAccountsAndImages) {
  const QString out = qEnvironmentVariable("LM_MENU_SHOT");
  if (out.isEmpty()) GTEST_SKIP() << "set LM_MENU_SHOT to a folder for the pictures";
  QDir().mkpath(out);
  addOperator("MR", "MARIO", {"OP_NO_CLIN", "OP_NO_CONT", "OP_NO_IMG"});
  start("MARIO");
  wnd->showNormal();
  wnd->resize(1200, 700);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(wnd->grab().save(out + "/main.png"));
  int n = 0;
  for (QAction* top : wnd->TBToolbarMenu->actions()) {
    QMenu* menu = top->menu();
    if (!menu || !top->isVisible()) continue;
    menu->popup(wnd->mapToGlobal(QPoint(10, 30)));
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    menu->grab().save(QStringLiteral("%1/menu%2.png").arg(out).arg(++n, 2, 10, QChar('0')));
    menu->hide();
  }
  EXPECT_GT(n, 0);
}

TEST_F(MenuShot, LoginDialog) {
  const QString out = qEnvironmentVariable("LM_MENU_SHOT");
  if (out.isEmpty()) GTEST_SKIP() << "set LM_MENU_SHOT to a folder for the pictures";
  QDir().mkpath(out);
  addOperator("MR", "MARIO");
  start("MARIO");
  TLoginOpDlg dlg(dm->IBDatabaseConfig, dm->IBTransactionConfig, nullptr, nullptr, wnd);
  dlg.EditLogin->setText("MARIO");
  dlg.EditPassword->setText("segreta");
  dlg.show();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(dlg.grab().save(out + "/login.png"));
  dlg.reject();
}

}  // namespace
