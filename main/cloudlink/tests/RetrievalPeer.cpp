// Another workstation's retrieval of the patients' traffic, for the event tests: the
// cloud library's retrieval in a process of its own, driven line by line on standard
// input, telling on standard output what it did.
//
// Arguments: program folder (its config.ini names the configuration database),
// the HTTPS fake's port (as "localhost") and its CA file.
// Commands: "retrieve", "quit". Output: "ready", "retrieved 1|0", "error TEXT", "bye".
#include <QApplication>
#include <QSocketNotifier>
#include <iostream>
#include <string>

#include "Folders.h"
#include "Http.h"
#include "WebClientRecuperaNotifiche.h"

namespace {

void say(const QString& line) { std::cout << line.toStdString() << std::endl; }

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 4) return 2;
  settings::setProgramFolder(QString::fromLocal8Bit(argv[1]));
  net::setTestRoute("localhost", QString::fromLocal8Bit(argv[2]).toUShort());
  net::setTestCaFile(QString::fromLocal8Bit(argv[3]));
  auto run = [](const QString& line) {
    try {
      if (line == "retrieve") {
        TRecuperaNotifiche r;
        say(QStringLiteral("retrieved %1").arg(r.AvviaRecupero(false) ? 1 : 0));
      } else if (line == "quit") {
        say("bye");
        QCoreApplication::quit();
      }
    } catch (const std::exception& e) {
      say("error " + QString::fromUtf8(e.what()));
    }
  };
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    std::string line;
    if (!std::getline(std::cin, line)) {
      QCoreApplication::quit();
      return;
    }
    run(QString::fromStdString(line).trimmed());
  });
  say("ready");
  return app.exec();
}
