#pragma once
// The summaries program's main window and period form over listed data files, for the
// tests of the summary screens: start(files) lists them in table DB, makes the window
// and the form and sets the period; open<T>(tag) opens a screen as its command does.
#include <memory>

#include "DatiGenForm.h"
#include "LMRiepMain.h"
#include "RiepFixture.h"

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
  void start(const QStringList& paths, const QDate& from, const QDate& to) {
    files = paths;
    int order = 0;
    for (const QString& f : paths) listFile(f, "0", "0", QString(), QString(), ++order);
    w = std::make_unique<TLMRiepMain>(ParseRiepArgs({"1", "0"}));
    form = new TDatiGenForm(ParseRiepArgs({"1", "0"}), nullptr, kStartDay);
    w->SetDatiGenForm(form);
    ASSERT_TRUE(form->FormCreate());
    form->SetPeriod(from, to);
    w->show();
  }
  template <class T>
  T* open(int tag) {
    w->OpenScreen(tag);
    return dynamic_cast<T*>(w->CurrentScreen());
  }
};

}  // namespace rieptest
