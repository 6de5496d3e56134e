// The search dialog's first page on two listed data files through the data module:
// it comes before the whole result and is its first rows; typing on stops its
// workers with the whole search.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <atomic>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "DataModuleFixture.h"
#include "DMClt.h"
#include "MemDataSet.h"
#include "PatientSearch.h"
#include "SearchAn.h"
#include "SearchDialogs.h"

namespace {

// File A: enough ROSSETTI (names of letters only, each name ~30 times over
// hundreds of records: equal rows keep the file's order) for the whole search to
// ask between rows several times, and ROSSINI ANNA; file B: ROSSO LUCA and
// ROSSETTI Aaa, who is also in A (code 1000).
const QStringList& searchFiles() {
  static const QStringList files = [] {
    const QString a = pattest::newFileWith(
        {QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) VALUES (1000 + :I, 'ROSSETTI',
      ASCII_CHAR(65 + MOD(:I, 26)) || 'aa', 0);
    I = I + 1;
  END
END)").arg(3 * SearchCheckRows),
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (13, 'ROSSINI', 'ANNA', 0)"});
    const QString b = pattest::newFileWith(
        {"insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (5, 'ROSSO', 'LUCA', 0)",
         "insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (1000, 'ROSSETTI', 'Aaa', 0)"});
    return QStringList{a, b};
  }();
  return files;
}

QStringList tableRows(ds::MemDataSet& t) {
  QStringList out;
  const int n = t.fetchedCount();
  for (int r = 0; r < n; ++r)
    out << QStringList{t.valueAt(r, t.fieldByName("COG").index()).toString(),
                       t.valueAt(r, t.fieldByName("NOM").index()).toString(),
                       t.valueAt(r, t.fieldByName("File").index()).toString(),
                       t.valueAt(r, t.fieldByName("CUST_ID").index()).toString()}
                .join('|');
  return out;
}

class SearchAnPage : public dmtest::DataModuleTest {
protected:
  std::unique_ptr<TDMClt> dm;
  QStringList files;

  void SetUp() override {
    DataModuleTest::SetUp();
    installConfig(cfgtest::newDatabase());
    files = listCopiesOf(searchFiles());
    RegisterSearchDialogs();
    dm = std::make_unique<TDMClt>();
    waitForStartup(*dm);
    ASSERT_TRUE(dm->StartupCompleted()) << promptTexts();
  }
  void TearDown() override {
    TSearchFirstPage::SetBeforeStatement({});
    dm.reset();
    DataModuleTest::TearDown();
  }
  // Today's result: each file searched in turn, then sorted.
  QStringList plainResult(const QString& cognome) {
    TPatientSearchFilter f;
    f.Cognome = cognome;
    std::vector<TSearchRow> rows;
    int cid = 0;
    for (int i = 0; i < files.size(); ++i) {
      auto d = pattest::open(files[i]);
      SearchPatientFile(*d, *d->defaultTransaction(), f, {}, i, rows, cid);
    }
    ds::MemDataSet t;
    DefinePatientSearchTable(t);
    t.open();
    FillSearchResults(rows, t);
    return tableRows(t);
  }
  static void waitUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000) QThread::msleep(2);
  }
};

TEST_F(SearchAnPage, TheFirstPageComesBeforeTheWholeResultAndIsItsFirstRows) {
  TSearchAnDlg d;
  d.show();
  QStringList events, page;
  QObject::connect(&d, &TSearchAnDlg::firstPageShown, [&](int rows) {
    events << QString("page %1").arg(rows);
    page = tableRows(*d.Results);
    EXPECT_TRUE(d.Searching());
    EXPECT_TRUE(d.BtnOk->isEnabled());  // a row of the page can be taken
  });
  // The whole search waits at its checks until the page's workers have read (on a
  // loaded machine the whole search could otherwise end first, and then no page is shown).
  int checks = 0;
  d.OnSearchProgress = [&] {
    ++checks;
    waitUntil([&] { return !d.FirstPage() || d.FirstPage()->ready(); });
  };
  d.Edit1->setText("ross");
  d.BtnSearch->click();
  events << "whole";
  EXPECT_GE(checks, 2);
  ASSERT_EQ(events, (QStringList{QString("page %1").arg(d.PageRows()), "whole"}));
  const QStringList whole = tableRows(*d.Results);
  EXPECT_EQ(whole, plainResult("ross"));  // the rows and order of the search as it was
  EXPECT_EQ(page, whole.mid(0, page.size()));
  EXPECT_TRUE(whole.contains("ROSSETTI|Aaa|1|1000"));  // the patient of both files: a row each
  EXPECT_TRUE(whole.contains("ROSSETTI|Aaa|2|1000"));
  EXPECT_EQ(d.FirstPage(), nullptr);  // its workers have ended with the search
}

TEST_F(SearchAnPage, TypingOnStopsThePageWorkersWithTheWholeSearch) {
  // The page's worker (file B: file A, searched first, gives its rows itself) waits,
  // attached, until it is cancelled.
  std::atomic<int> attached{0}, sawCancel{0};
  TSearchFirstPage::SetBeforeStatement([&](const TSearchFirstPage& p, int) {
    ++attached;
    waitUntil([&p] { return p.cancelled(); });
    if (p.cancelled()) ++sawCancel;
  });
  TSearchAnDlg d;
  d.show();
  int pages = 0;
  QObject::connect(&d, &TSearchAnDlg::firstPageShown, [&pages] { ++pages; });
  bool workersGone = false;
  d.OnSearchProgress = [&] {
    if (d.Edit1->text() != "ross") return;
    waitUntil([&] { return attached == 1; });
    d.Edit1->setText("rossin");  // the user types on
    workersGone = !d.FirstPage();
  };
  d.Edit1->setText("ross");
  d.BtnSearch->click();
  EXPECT_TRUE(workersGone);  // stopped when the text changed
  EXPECT_EQ(pages, 0);
  EXPECT_EQ(d.RowCount(), 0);  // nothing half-found is shown
  EXPECT_FALSE(d.BtnOk->isEnabled());

  TSearchFirstPage::SetBeforeStatement({});
  d.OnSearchProgress = nullptr;
  d.BtnSearch->click();  // the search of what was typed (the stopped worker has ended before it)
  EXPECT_EQ(sawCancel.load(), 1);
  EXPECT_EQ(tableRows(*d.Results), QStringList{"ROSSINI|ANNA|1|13"});
}

}  // namespace
