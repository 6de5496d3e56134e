// The money fixture's making and ending of the data module and its frame, the patient
// load and the new invoice: the parts that need the facade's definition.
#include "MoneyFixture.h"

#include "DMClt.h"

namespace moneytest {

MoneyTest::MoneyTest() = default;
MoneyTest::~MoneyTest() = default;

void MoneyTest::TearDown() {
  patient.close();
  frame.reset();
  dm.reset();
  DataModuleTest::TearDown();
}

void MoneyTest::makeDataModule() {
  patient.close();
  configDb.close();
  dm = std::make_unique<TDMClt>();
}

void MoneyTest::start() {
  makeDataModule();
  frame = std::make_unique<dmtest::TestFrame>(*dm);
  waitForStartup(*dm);
  ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  dm->SetCurIdFile(0);
  frame->AddDocumentWindow(TDocumentWindowKind::ChartHost, 1);
  dm->CaricaPaziente(12);
  ASSERT_TRUE(dm->IBContabFat->active());
}
QString MoneyTest::newInvoice() {
  dm->IBContabFat->append();
  return dm->IBContabFat->fieldByName("NUMERO").asString();
}

}  // namespace moneytest
