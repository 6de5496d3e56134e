// Screen captures on a real X server: the test starts Xvfb on a free display and
// runs its own child case there (xcb platform). The desktop capture has the
// screen's size and shows the window on it; the active window's capture is that
// window's content.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include "ScreenCapture.h"

namespace {

bool isGreen(QRgb p) { return qGreen(p) > 150 && qRed(p) < 80 && qBlue(p) < 80; }

TEST(ScreenCapture, DesktopAndActiveWindowOnXvfb) {
  if (qEnvironmentVariableIsSet("LM_CAPTURE_CHILD")) GTEST_SKIP();
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
  int display = 0;
  for (int n = 140; n < 200 && !display; ++n)
    if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) display = n;
  ASSERT_GT(display, 0);
  QProcess x;
  x.start(xvfb, {QStringLiteral(":%1").arg(display), "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  ASSERT_TRUE(x.waitForStarted(5000));
  for (int i = 0; i < 100 && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display)); ++i) QThread::msleep(50);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LM_CAPTURE_CHILD", "1");
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", QStringLiteral(":%1").arg(display));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ScreenCaptureChild.*"});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(child.readAll());
  x.terminate();
  x.waitForFinished(5000);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(ScreenCaptureChild, Captures) {
  if (!qEnvironmentVariableIsSet("LM_CAPTURE_CHILD")) GTEST_SKIP();
  QWidget w;
  w.setAutoFillBackground(true);
  QPalette pal = w.palette();
  pal.setColor(QPalette::Window, QColor(0, 200, 0));
  w.setPalette(pal);
  w.setGeometry(100, 100, 200, 120);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QTest::qWait(300);
  const QImage desktop = imaging::CaptureDesktop();
  ASSERT_EQ(desktop.size(), QSize(640, 480));
  const QPoint centre = w.mapToGlobal(QPoint(100, 60));
  EXPECT_TRUE(isGreen(desktop.pixel(centre))) << std::hex << desktop.pixel(centre);
  EXPECT_FALSE(isGreen(desktop.pixel(5, 5)));
  QTest::qWaitFor([] { return QApplication::activeWindow() != nullptr; }, 2000);
  if (QApplication::activeWindow()) {  // Xvfb without a window manager may give no focus
    const QImage active = imaging::CaptureActiveWindow();
    EXPECT_EQ(active.size(), QSize(200, 120));
    EXPECT_TRUE(isGreen(active.pixel(100, 60)));
  }
}

}  // namespace
