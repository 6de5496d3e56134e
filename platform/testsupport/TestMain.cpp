// main() of every test program: widgets need a QApplication; tests run offscreen.
// Per-user files (settings store, remembered answers, data folder) go to a
// temporary folder of the run unless the caller chose one, so no test ever
// touches the real home. Child processes inherit the same folder.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home(QDir::tempPath() + "/lmtest-home-XXXXXX");
  if (qEnvironmentVariableIsEmpty("LM_CONFIG_HOME") && home.isValid())
    qputenv("LM_CONFIG_HOME", home.filePath("config").toUtf8());
  if (qEnvironmentVariableIsEmpty("LM_DATA_HOME") && home.isValid())
    qputenv("LM_DATA_HOME", home.filePath("data").toUtf8());
#ifdef LM_SOURCE_TREE
  if (qEnvironmentVariableIsEmpty("LM_SOURCE_DIR"))
    qputenv("LM_SOURCE_DIR", LM_SOURCE_TREE);
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
