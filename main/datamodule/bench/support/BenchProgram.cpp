// The parts of the benchmarks' shared program that need the facade's definition: the
// started data module of a Program and the patient loaded on heading H1. Built into
// lmdatamodule_testsupport, which every benchmark of the data module's users links.
#include "../BenchProgram.h"

#include "DMClt.h"
#include "EventWait.h"

namespace bench {

void loadPatientOnH1(TDMClt& dm, const QString& impContab) {
  dm.IBDatabaseConfig->executeImmediate("insert into INTESTAZIONI (SIGLA, PROGRESSIVO, PROGRESSIVOV) values ('H1', 0, 0)");
  dm.IBDatabaseConfig->executeImmediate(impContab);
  for (ds::SqlDataSet* d : {dm.IBIntestazioni, dm.IBImpCont}) {
    d->close();
    d->open();
  }
  dm.CaricaPaziente(1);
}

Program::Program(const QString& patientFixture, int files) {
  // The build's folder, taken once: every Program points the settings at a folder of its
  // own, removed with it, so a second Program must not link from the first one's.
  static const QString real = settings::programFolder();
  const QString bin = tmp.filePath("bin");
  QDir().mkpath(bin + "/database");
  for (const QFileInfo& f : QDir(real).entryInfoList(QDir::Files))
    if (f.suffix() == "txt" || f.fileName() == "libLMFileConvert.so" || f.fileName().startsWith("liblm"))
      QFile::link(f.absoluteFilePath(), bin + "/" + f.fileName());
  QFile::copy(configFile(), bin + "/database/CONFIG.GDB");
  patient = tmp.filePath("paz.gdb");
  QStringList listed{patient};
  for (int i = 2; i <= files; ++i) listed << tmp.filePath(QString("paz%1.gdb").arg(i));
  for (const QString& f : listed) {
    QFile::copy(patientFixture, f);
    QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
  }
  QFile::setPermissions(bin + "/database/CONFIG.GDB", QFile::ReadOwner | QFile::WriteOwner);
  {
    db::Database c;
    c.setDatabaseName(bin + "/database/CONFIG.GDB");
    c.setParams({"user_name=SYSDBA", "password=masterkey"});
    c.setSqlDialect(1);
    c.open();
    c.executeImmediate("delete from DB");
    for (int i = 0; i < listed.size(); ++i)
      c.executeImmediate(QString("insert into DB (HOST, PROTOCOLLO, FILEDB, UID, PWD, VISTA, IDORDER, FINACTIVE) "
                                 "values ('', 0, '%1', 'SYSDBA', 'masterkey', '0', %2, '0')")
                             .arg(listed[i])
                             .arg(i + 1));
  }
  settings::setProgramFolder(bin);
  settings::setUserConfigFolder(tmp.filePath("home"));
  settings::setUserDataFolder(tmp.filePath("data"));
  ipc::SetSessionFolder(tmp.filePath("ipc"));
  prompter = std::make_unique<ui::ScriptedPrompter>();
  prompter->setAcknowledgeBoxes(true);
  UnitStartup();
  dm = std::make_unique<TDMClt>();
  lmtest::processEventsUntil([&] { return !dm->ConfigThreadRunning(); }, 120000);
  QCoreApplication::processEvents();
  dm->dxAlertWindowManager1->SlideTime = 0;
  dm->SetCurIdFile(0);
}

Program::~Program() = default;

}  // namespace bench
