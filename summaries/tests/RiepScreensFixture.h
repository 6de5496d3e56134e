#pragma once
// The summaries program's main window and period form over listed data files, for the
// tests of the summary screens: start(files, from, to) lists them in table DB, makes the
// window and the form and sets the period; makeWindow() makes them over files a test
// listed itself; open<T>(tag) opens a screen as its command does.
#include <QDate>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>

#include "DatiGenForm.h"
#include "LMRiepMain.h"
#include "RiepFixture.h"
#include "RiepForm.h"

namespace rieptest {

class RiepScreensTest : public RiepTest {
protected:
  std::unique_ptr<TLMRiepMain> w;
  TDatiGenForm* form = nullptr;
  QStringList files;

  void TearDown() override {
    w.reset();
    RiepTest::TearDown();
  }
  // The window goes first, then the screens a test registered are forgotten.
  void forgetScreens(std::initializer_list<int> tags) {
    w.reset();
    for (int t : tags) RegisterRiepScreen(t, nullptr);
  }
  // args: the program's own ("1", "0": accounts; "0", "1": patients). made runs once the
  // form is made (a file unticked ...); a null period leaves the form's own.
  void start(const QStringList& paths, const QDate& from, const QDate& to, const QStringList& args = {"1", "0"},
             const std::function<void()>& made = {}) {
    files = paths;
    int order = 0;
    for (const QString& f : paths) listFile(f, "0", "0", QString(), QString(), ++order);
    makeWindow(args);
    if (HasFatalFailure()) return;
    if (made) made();
    if (from.isValid()) form->SetPeriod(from, to);
    w->show();
  }
  // The window and its period form over the files listed in table DB, not shown.
  void makeWindow(const QStringList& args = {"1", "0"}) {
    w = std::make_unique<TLMRiepMain>(ParseRiepArgs(args));
    form = new TDatiGenForm(ParseRiepArgs(args), nullptr, kStartDay);
    w->SetDatiGenForm(form);
    ASSERT_TRUE(form->FormCreate());
  }
  // March 2026, the period most screens' tests read.
  void startMarch(const QStringList& paths) { start(paths, QDate(2026, 3, 1), QDate(2026, 3, 31)); }
  template <class T>
  T* open(int tag) {
    w->OpenScreen(tag);
    return dynamic_cast<T*>(w->CurrentScreen());
  }
  // The rows of a query on one of the listed files.
  QStringList dbRows(int file, const QString& sql) {
    auto d = pattest::open(files[file]);
    return pattest::rows(d.get(), sql);
  }
};

}  // namespace rieptest
