// The operator fixture's making and ending of the data module and its frame, the
// log-in and the command states: the parts that need the facade's definition.
#include "OperatorFixture.h"

#include "DMClt.h"

namespace optest {

OperatorFixture::OperatorFixture() = default;
OperatorFixture::~OperatorFixture() = default;

void OperatorFixture::makeFrame() {
  frame = new dmtest::TestFrame(*dm);
  window.reset(frame);
}

void OperatorFixture::TearDown() {
  window.reset();
  frame = nullptr;
  dm.reset();
  DataModuleTest::TearDown();
}

void OperatorFixture::start(const QString& login) {
  if (!login.isEmpty()) prompter.answerText(login);
  configDb.close();
  dm = std::make_unique<TDMClt>();
  makeFrame();
  waitForStartup(*dm);
  ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
}

void OperatorFixture::login(const QString& login) {
  prompter.answerText(login);
  dm->Action("ActionLoginOp")->trigger();
}
bool OperatorFixture::visible(const char* action) { return dm->Action(QString::fromLatin1(action))->isVisible(); }

}  // namespace optest
