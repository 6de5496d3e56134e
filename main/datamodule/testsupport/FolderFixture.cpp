// The folder fixture's making and ending of the data module and its frame, and the
// patient load: the parts that need the facade's definition.
#include "FolderFixture.h"

#include "DMClt.h"

namespace dmtest {

FolderTest::FolderTest() = default;
FolderTest::~FolderTest() = default;

void FolderTest::TearDown() {
  patient.close();
  frame.reset();
  dm.reset();
  DMDialogs() = TDMDialogs();
  DataModuleTest::TearDown();
}

void FolderTest::makeDataModule() {
  patient.close();
  configDb.close();
  dm = std::make_unique<TDMClt>();
}

void FolderTest::start() {
  makeDataModule();
  frame = std::make_unique<TestFrame>(*dm);
  waitForStartup(*dm);
  ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  dm->SetCurIdFile(0);
}
void FolderTest::load(int folderNumber, int module) {
  frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, module);
  dm->CaricaPaziente(12);
  ASSERT_EQ(dm->IBCart->fieldByName("NUMERO_CARTELLA").asInteger(), folderNumber);
}

}  // namespace dmtest
