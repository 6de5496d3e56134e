// main() of every test program: widgets need a QApplication; tests run offscreen.
// Per-user files (settings store, remembered answers, data folder) go to a
// temporary folder of the run unless the caller chose one, so no test ever
// touches the real home. Child processes inherit the same folder.
//
// With LM_TEST_RESULTS=FOLDER (cmake/lm_test_run.py, which runs the cases of one
// test file in one process) each case's output goes to FOLDER/<case>.log and its
// outcome to FOLDER/<case>.result, so that ctest reports every case under its own
// name (cmake/lm_test_case.sh); a case that runs longer than LM_TEST_CASE_TIMEOUT
// seconds (300) ends the process, as ctest's time-out did when each case had one,
// after writing every thread's stack into the case's log where gdb is installed.
#include "BuildTree.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A case's or suite's name as a file name: '/' (parameterised cases) and '%' escaped.
std::string fileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '/')
      out += "%2F";
    else if (c == '%')
      out += "%25";
    else
      out += c;
  }
  return out;
}

void writeText(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

std::string failures(const testing::TestResult& r) {
  std::string out;
  for (int i = 0; i < r.total_part_count(); ++i) {
    const testing::TestPartResult& p = r.GetTestPartResult(i);
    if (p.failed())
      out += std::string(p.file_name() ? p.file_name() : "") + ":" + std::to_string(p.line_number()) +
             ": " + p.message() + "\n";
  }
  return out;
}

// Wraps GoogleTest's own printer: what it prints about a case, and everything the
// case writes to standard output and error, lands in the case's log as well.
class CaseFiles : public testing::TestEventListener {
public:
  CaseFiles(testing::TestEventListener* printer, std::string dir, int timeoutSeconds)
      : m_printer(printer), m_dir(std::move(dir)), m_timeout(timeoutSeconds) {
    std::thread([this] { watch(); }).detach();
  }

  void OnTestProgramStart(const testing::UnitTest& u) override { m_printer->OnTestProgramStart(u); }
  void OnTestIterationStart(const testing::UnitTest& u, int i) override { m_printer->OnTestIterationStart(u, i); }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override { m_printer->OnEnvironmentsSetUpStart(u); }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { m_printer->OnEnvironmentsSetUpEnd(u); }
  void OnTestSuiteStart(const testing::TestSuite& s) override { m_printer->OnTestSuiteStart(s); }
  void OnTestPartResult(const testing::TestPartResult& r) override { m_printer->OnTestPartResult(r); }
  void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override { m_printer->OnEnvironmentsTearDownStart(u); }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override { m_printer->OnEnvironmentsTearDownEnd(u); }
  void OnTestIterationEnd(const testing::UnitTest& u, int i) override { m_printer->OnTestIterationEnd(u, i); }

  void OnTestStart(const testing::TestInfo& t) override {
    flushAll();
    m_base = m_dir + "/" + fileName(std::string(t.test_suite_name()) + "." + t.name());
    const int log = ::open((m_base + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      m_out = ::dup(1);
      m_err = ::dup(2);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::close(log);
    }
    m_started = now();
    m_printer->OnTestStart(t);
  }

  void OnTestEnd(const testing::TestInfo& t) override {
    m_printer->OnTestEnd(t);
    m_started = 0;
    flushAll();
    if (m_out >= 0) {
      ::dup2(m_out, 1);
      ::dup2(m_err, 2);
      ::close(m_out);
      ::close(m_err);
      m_out = m_err = -1;
    }
    // The runner's own output reads as a run of the whole program.
    if (FILE* f = std::fopen((m_base + ".log").c_str(), "r")) {
      char buf[8192];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        std::fwrite(buf, 1, n, stdout);
      std::fclose(f);
      std::fflush(stdout);
    }
    const testing::TestResult& r = *t.result();
    writeText(m_base + ".result", r.Failed() ? "FAILED\n" : r.Skipped() ? "SKIPPED\n" : "PASSED\n");
  }

  // A failure outside any case (SetUpTestSuite, TearDownTestSuite, an environment)
  // failed every case of the suite or of the program when each ran on its own.
  void OnTestSuiteEnd(const testing::TestSuite& s) override {
    m_printer->OnTestSuiteEnd(s);
    if (s.ad_hoc_test_result().Failed())
      writeText(m_dir + "/_suite_" + fileName(s.name()) + ".fail", failures(s.ad_hoc_test_result()));
  }

  void OnTestProgramEnd(const testing::UnitTest& u) override {
    m_printer->OnTestProgramEnd(u);
    if (u.ad_hoc_test_result().Failed())
      writeText(m_dir + "/_program.fail", failures(u.ad_hoc_test_result()));
  }

private:
  static long long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  static void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
  }
  void watch() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long long started = m_started;
      if (started != 0 && now() - started > m_timeout) {
        const std::string msg = "\nThe case ran longer than " + std::to_string(m_timeout) + " s: stopped.\n";
        (void)!::write(2, msg.data(), msg.size());
        writeStacks();
        ::_exit(124);
      }
    }
  }

  // Where every thread of a case that hangs waits, into the case's log (standard
  // error is the log while a case runs): a hang seen once in many runs can then be
  // read from that run. Needs gdb on the machine; without it only the message above.
  static void writeStacks() {
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // a child may attach to its parent
    const std::string pid = std::to_string(::getpid());
    const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    pid_t child = 0;
    if (posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
      for (int waited = 0; waited < 60; ++waited) {  // at most a minute more
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) != 0)
          break;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      ::kill(child, SIGKILL);
    }
    posix_spawn_file_actions_destroy(&actions);
  }

  std::unique_ptr<testing::TestEventListener> m_printer;
  std::string m_dir;
  int m_timeout;
  std::string m_base;
  int m_out = -1;
  int m_err = -1;
  std::atomic<long long> m_started{0};
};

}  // namespace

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
    qputenv("LM_SOURCE_DIR", lmtest::builtPath(LM_SOURCE_TREE).toUtf8());
#endif
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A case that starts this program again (a child process) runs it as usual.
  const QByteArray results = qgetenv("LM_TEST_RESULTS");
  qunsetenv("LM_TEST_RESULTS");
  if (!results.isEmpty() && !testing::GTEST_FLAG(list_tests)) {
    bool ok = false;
    int timeout = qEnvironmentVariableIntValue("LM_TEST_CASE_TIMEOUT", &ok);
    if (!ok || timeout <= 0)
      timeout = 300;
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    if (testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer()))
      listeners.Append(new CaseFiles(printer, results.toStdString(), timeout));
    RUN_ALL_TESTS();
    // Every failure is reported by the case (or the suite) it belongs to.
    return 0;
  }
  return RUN_ALL_TESTS();
}
