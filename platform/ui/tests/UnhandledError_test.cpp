// The one handler of errors nobody caught: logged, shown in Italian through the
// prompter on the main thread (also when thrown on another thread), the silent
// abort of the datasets neither.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <thread>

#include "DataSet.h"
#include "EventWait.h"
#include "LmError.h"
#include "ScriptedPrompter.h"
#include "UnhandledError.h"

namespace {

TEST(UnhandledError, LoggedAndShownInItalianFromAnyThreadTheSilentAbortNeither) {
  ui::ScriptedPrompter prompter;
  prompter.setAcknowledgeBoxes(true);
  QStringList log;
  ui::SetUnhandledErrorLog([&log](const QString& line) { log << line; });

  ui::RunGuarded("avvio", [] { throw lm::Error("violation of PRIMARY or UNIQUE KEY constraint \"PK_X\""); });
  ui::RunGuarded(QString(), [] { throw ds::Abort(); });
  std::thread worker([] { ui::RunGuarded("ricerca", [] { throw std::runtime_error("boom"); }); });
  worker.join();
  lmtest::processEventsUntil([&] { return prompter.texts().size() >= 2; }, 5000);

  ASSERT_EQ(prompter.texts().size(), 2);
  EXPECT_EQ(prompter.texts()[0], "Si è verificato un errore imprevisto (avvio):\nviolation of PRIMARY or UNIQUE KEY "
                                 "constraint \"PK_X\"\n\nL'operazione non è stata completata; il programma continua.");
  EXPECT_TRUE(prompter.texts()[1].startsWith("Si è verificato un errore imprevisto (ricerca):\nboom"));
  EXPECT_EQ(log, QStringList({"Errore non gestito (avvio): violation of PRIMARY or UNIQUE KEY constraint \"PK_X\"",
                              "Errore non gestito (ricerca): boom"}));
  ui::SetUnhandledErrorLog(nullptr);
}

}  // namespace
