#pragma once
// The one Qt application a fuzz target of this folder makes, on its first input:
// QCoreApplication for texts and XML, QGuiApplication or QApplication where fonts
// or a grid are needed (on the offscreen platform: no display).
#include <QByteArray>
#include <QtGlobal>

template <class App>
App* fuzzApplication(const char* name) {
  static int argc = 1;
  static QByteArray program(name);
  static char* argv[] = {program.data(), nullptr};
  static App* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new App(argc, argv);
  }();
  return app;
}
