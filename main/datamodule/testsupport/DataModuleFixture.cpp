// The parts of the data-module test kit that need the facade's definition: the
// application-end hook of the start-up and the wait for the configuration thread.
#include "DataModuleFixture.h"

#include "DMClt.h"
#include "EventWait.h"

namespace dmtest {

void DataModuleTest::SetUp() {
  realBin = settings::programFolder();
  bin = tmp.file("bin");
  QDir().mkpath(bin + "/database");
  for (const QFileInfo& f : QDir(realBin).entryInfoList(QDir::Files))
    if (f.suffix() == "txt" || f.fileName() == "libLMFileConvert.so" || f.fileName().startsWith("liblm"))
      QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
  // The stock questionnaire a practice starts with: a copy, as tests export over it.
  QFile::copy(realBin + "/ImpAnamnesi.xml", bin + "/ImpAnamnesi.xml");
  settings::setProgramFolder(bin);
  settings::setUserConfigFolder(tmp.file("home"));
  settings::setUserDataFolder(tmp.file("data"));
  ipc::SetSessionFolder(tmp.file("ipc"));
  prompter.setAcknowledgeBoxes(true);
  TDMClt::ApplicationTerminate = [this] { ++terminated; };
  settings::UserRegistry r;
  if (r.OpenKey(QString::fromLatin1(SplashCloudKey), true)) r.WriteBool(QString::fromLatin1(SplashCloudValue), true);
  // No start window: the chart window it opens by default would open the chart's
  // datasets and ask section passwords before a test sets them up. A test of the
  // start window writes its own code.
  if (r.OpenKey(QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon"), true))
    r.WriteInteger(QStringLiteral("GoTo"), 0);
  UnitStartup();
}

void DataModuleTest::TearDown() {
  configDb.close();
  // A promotion window left open would outlive the test's folders.
  if (TSplashHttpFrm* w = SplashHttpFrm()) delete w;
  UnitShutdown();
  TDMClt::ApplicationTerminate = nullptr;
  settings::setProgramFolder(QString());
  settings::setUserConfigFolder(QString());
  settings::setUserDataFolder(QString());
  ipc::SetSessionFolder(QString());
}

void DataModuleTest::waitForStartup(TDMClt& dm) {
  EXPECT_TRUE(lmtest::processEventsUntil([&] { return !dm.ConfigThreadRunning(); }, 120000));
  QCoreApplication::processEvents();
}

}  // namespace dmtest
