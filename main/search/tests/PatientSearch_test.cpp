// The search of one data file: every filter of the dialog bound as a
// parameter (quotes and wildcards are searched as typed), care states,
// suppliers, the operator's own patients, category icons and the cloud column.
#include <gtest/gtest.h>

#include <QThread>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>

#include "../../../dbcheck/tests/PatientTestFixtures.h"
#include "MemDataSet.h"
#include "PatientSearch.h"

namespace {

// Made once per test program: patients with the names the cases look for.
const QString& searchFile() {
  static const QString path = [] {
    const QString p = pattest::newFile();
    auto d = pattest::open(p);
    struct Row {
      int code;
      const char *cognome, *nome, *cf, *badge, *incura, *dottore, *fflag;
      int cliFor;
    } rows[] = {
        {1, "Rossi", "Mario", "RSSMRA70A01L219X", "B1", "0", "AA", "VI", 0},
        {2, "rosa", "Anna", "RSOANN80A41L219Y", "B2", "1", "BB", "", 0},
        {3, "Ferro", "Carla", "FRRCRL", "B3", nullptr, "AA", "XX", 0},
        {4, "D'Angelo", "Luca", "DNGLCU", "B4", "2", "AA", "", 0},
        {5, "Perc%ento", "Ugo", "PRC", "B5", "0", "BB", "", 0},
        {6, "Forniture Rossi", "", "01234567890", "F6", "0", "", "", 1},
        {7, "Roberti", "Mario_x", "RBR", "B7", "0", "AA", "", 0},
    };
    for (const Row& r : rows) {
      db::Query q(d.get(), d->defaultTransaction());
      q.setSQL("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CF, BADGE, INCURA, DOTTORE, FFLAG, CLI_FOR, "
               "DATA_DI_NASCITA) values (:C, :COG, :NOM, :CF, :B, :I, :D, :F, :CLI, :NATO)");
      q.bind("C", r.code);
      q.bind("COG", QString(r.cognome));
      q.bind("NOM", QString(r.nome));
      q.bind("CF", QString(r.cf));
      q.bind("B", QString(r.badge));
      q.bind("I", r.incura ? QVariant(QString(r.incura)) : QVariant());
      q.bind("D", QString(r.dottore));
      q.bind("F", QString(r.fflag));
      q.bind("CLI", r.cliFor);
      q.bind("NATO", r.code == 1 ? QVariant(QDate(1970, 1, 1)) : QVariant());
      q.execute();
    }
    // A cloud account with an identity shows its state; one without shows nothing.
    pattest::exec(d.get(), "insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, ID_WEB, STATO) values (1, 'u1', 'W1', 3)");
    pattest::exec(d.get(), "insert into WEBACCOUNT (CODICE_CLIENTE, USERNAME, STATO) values (2, 'u2', 1)");
    d->defaultTransaction()->commit();
    d->close();
    return p;
  }();
  return path;
}

class FileSearch : public ::testing::Test {
protected:
  std::unique_ptr<db::Database> d = pattest::open(searchFile());
  ds::MemDataSet t;
  int cid = 0;

  void SetUp() override {
    DefinePatientSearchTable(t);
    t.open();
  }
  // The codes found, in file order of rows.
  QList<int> codes(const TPatientSearchFilter& f, int fileIndex = 0) {
    cid = 0;
    std::vector<TSearchRow> rows;
    SearchPatientFile(*d, *d->defaultTransaction(), f, {{"VI", 3}, {"XX", QVariant()}}, fileIndex, rows, cid);
    FillSearchResults(rows, t);
    QList<int> out;
    for (t.first(); !t.eof(); t.next()) out << t.fieldByName("CUST_ID").asInteger();
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FileSearch, FiltersAreBoundAndFindWhatTheTextSays) {
  struct Case {
    const char* what;
    TPatientSearchFilter f;
    QList<int> found;
  };
  auto F = [](auto&& set) {
    TPatientSearchFilter f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"one letter: surnames starting with it, either case", F([](auto& f) { f.Cognome = "r"; }), {1, 2, 7}},
      {"two letters: containing, any case", F([](auto& f) { f.Cognome = "ro"; }), {1, 2, 3, 7}},
      {"an apostrophe is searched as typed", F([](auto& f) { f.Cognome = "d'an"; }), {4}},
      {"a percent sign is no wildcard", F([](auto& f) { f.Cognome = "c%e"; }), {5}},
      {"a lone percent sign finds only itself", F([](auto& f) { f.Cognome = "%"; }), {}},
      {"an underscore is no wildcard", F([](auto& f) { f.Nome = "o_x"; }), {7}},
      {"name containing", F([](auto& f) { f.Nome = "mar"; }), {1, 7}},
      {"fiscal code containing", F([](auto& f) { f.CF = "L219"; }), {1, 2}},
      {"personal code equal", F([](auto& f) { f.Badge = "B3"; }), {3}},
      {"personal code with a quote", F([](auto& f) { f.Badge = "B3' or '1'='1"; }), {}},
      {"category", F([](auto& f) { f.Categoria = "VI"; }), {1}},
      {"in care, or unset", F([](auto& f) { f.CareState = csInCura; }), {1, 3, 5, 7}},
      {"not in care", F([](auto& f) { f.CareState = csNonInCura; }), {2}},
      {"not a patient", F([](auto& f) { f.CareState = csNonPaziente; }), {4}},
      {"patients: in care and not, no non-patients", F([](auto& f) { f.CareState = csPazienti; }), {1, 2, 3, 5, 7}},
      {"suppliers only, care state ignored", F([](auto& f) { f.Tipo = 1; f.CareState = csNonPaziente; }), {6}},
      {"own patients only", F([](auto& f) { f.OwnPatientsOnly = true; f.Doctor = "BB"; }), {2, 5}},
      {"own patients of an operator with a quote", F([](auto& f) { f.OwnPatientsOnly = true; f.Doctor = "A'"; }), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(codes(c.f), c.found) << c.what;
}

TEST_F(FileSearch, RowsCarryFileNumberIconsBirthDateAndCloudState) {
  TPatientSearchFilter f;
  f.Cognome = "r";
  codes(f, 2);
  ASSERT_TRUE(t.locate("CUST_ID", 1));
  EXPECT_EQ(t.fieldByName("File").asInteger(), 3);
  EXPECT_EQ(t.fieldByName("COG").asString(), "Rossi");
  EXPECT_EQ(t.fieldByName("Categoria").asInteger(), 3);
  EXPECT_EQ(t.fieldByName("Categoria1").asInteger(), 0);  // empty code: 0
  EXPECT_EQ(t.fieldByName("DATA_DI_NASCITA").asDate(), QDate(1970, 1, 1));
  EXPECT_EQ(t.fieldByName("ID_WEB").asString(), "3");
  EXPECT_TRUE(t.fieldByName("Foto").isNull());  // photos are read for the rows shown only
  ASSERT_TRUE(t.locate("CUST_ID", 2));
  EXPECT_TRUE(t.fieldByName("ID_WEB").isNull());
  EXPECT_TRUE(t.fieldByName("DATA_DI_NASCITA").isNull());
  f.Cognome = "Ferro";
  codes(f);
  EXPECT_TRUE(t.fieldByName("Categoria").isNull());  // a category without a picture: unset
  // The running number goes on across files, as the dialog searches them one by one.
  EXPECT_EQ(cid, 1);
}

// A file with more matches than one check of a running search reads.
TEST(lmsearch_FileSearchStop, ASearchAskedToStopEndsThereAndOneLetThroughReadsAsBefore) {
  const int many = 3 * SearchCheckRows;
  const QString file = pattest::newFileWith({QString(R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 0;
BEGIN
  WHILE (I < %1) DO
  BEGIN
    INSERT INTO ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) VALUES (:I + 1, 'ROSSI', 'N' || (:I * 7919 - (:I * 7919 / 1000) * 1000), 0);
    I = I + 1;
  END
END)").arg(many)});
  auto d = pattest::open(file);
  TPatientSearchFilter f;
  f.Cognome = "ss";
  auto search = [&](const std::function<bool()>& goOn, bool* stopped) {
    std::vector<TSearchRow> rows;
    int cid = 0;
    SearchPatientFile(*d, *d->defaultTransaction(), f, {}, 0, rows, cid, goOn, stopped);
    return rows;
  };
  const std::vector<TSearchRow> plain = search({}, nullptr);
  ASSERT_EQ(int(plain.size()), many);

  // Let through: the same rows in the same order, asked once per check.
  int asked = 0;
  bool stopped = true;
  std::vector<TSearchRow> through = search([&] { return ++asked > 0; }, &stopped);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(asked, many / SearchCheckRows);
  ASSERT_EQ(through.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(through[i].custId, plain[i].custId);
    EXPECT_EQ(through[i].id, plain[i].id);
  }
  // Stopped at the second check: the rows read before it stay, the rest is not read.
  asked = 0;
  const std::vector<TSearchRow> part = search([&] { return ++asked < 2; }, &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(int(part.size()), 2 * SearchCheckRows - 1);
  // The file stays usable: its transaction goes on and a new search reads everything.
  EXPECT_EQ(search({}, nullptr).size(), plain.size());
}

// --- The first page: each file's first rows, merged, against the whole result.

// Two files; the surnames mix letter cases, accents and an apostrophe, and the
// same patient (Rossi Mario, code 1) is in both.
const QStringList& pageFiles() {
  static const QStringList files = [] {
    auto insert = [](int code, const char* cognome, const char* nome) {
      return QString("insert into ANAGRAFICA (CODICE_CLIENTE, COGNOME, NOME, CLI_FOR) values (%1, '%2', '%3', 0)")
          .arg(code)
          .arg(QString::fromUtf8(cognome).replace("'", "''"), QString::fromUtf8(nome));
    };
    const QString a = pattest::newFileWith({insert(1, "Rossi", "Mario"), insert(2, "rossi", "anna"),
                                            insert(3, "ROSSINI", "Luca"), insert(4, "Òrsola", "Maria"),
                                            insert(5, "d'Amico", "Pia"), insert(6, "Rosa", "Bianca"),
                                            insert(7, "Amico", "Dario"), insert(8, "Zanò", "Elia"),
                                            insert(9, "ROSSI", "MARIO"), insert(10, "Zanon", "Ivo")});
    const QString b = pattest::newFileWith({insert(1, "Rossi", "Mario"), insert(20, "Rossetti", "Elena"),
                                            insert(22, "Amicone", "Carlo"), insert(23, "Òrsola", "Anna")});
    return QStringList{a, b};
  }();
  return files;
}

QStringList shown(const std::vector<TSearchRow>& rows, size_t count) {
  QStringList out;
  for (size_t i = 0; i < rows.size() && i < count; ++i)
    out << QString("%1 %2|%3|%4").arg(rows[i].cog, rows[i].nom).arg(rows[i].file).arg(rows[i].custId);
  return out;
}

TEST(lmsearch_FirstPage, ThePageIsTheResultsFirstRowsOrNoneWhenThatCannotBeKnown) {
  std::vector<TSearchFirstPage::Source> sources;
  std::vector<std::unique_ptr<db::Database>> dbs;
  for (int i = 0; i < 2; ++i) {
    dbs.push_back(pattest::open(pageFiles()[i]));
    sources.push_back({i, dbs.back()->databaseName(), dbs.back()->params(), dbs.back()->sqlDialect()});
  }
  struct Case {
    const char* cognome;
    int pageRows;
    bool page;           // both files' pages read by the workers
    bool pageFirstWhole; // the first file's rows from the whole search (read to its end)
    QStringList whole;   // the whole result's first rows (all of them when fewer)
  };
  const Case cases[] = {
      // Equal names in one file keep the order the whole search finds them in; the
      // patient of both files gives a row of each.
      {"rossi", 3, true, true, {"rossi anna|1|2", "Rossi Mario|1|1", "ROSSI MARIO|1|9", "Rossi Mario|2|1", "ROSSINI Luca|1|3"}},
      {"ro", 2, true, true, {"Rosa Bianca|1|6", "Rossetti Elena|2|20", "rossi anna|1|2"}},
      {"r", 30, true, true, {"Rosa Bianca|1|6", "Rossetti Elena|2|20", "rossi anna|1|2"}},
      // An accented surname after the page: the engine and the result agree on it.
      {"zan", 1, true, true, {"Zanon Ivo|1|10", "Zanò Elia|1|8"}},
      // Accents or an apostrophe where the page or a file's last row read is: no page
      // (a file read to its end has no row left unread).
      {"sol", 5, false, false, {"Òrsola Anna|2|23", "Òrsola Maria|1|4"}},
      {"amic", 2, false, true, {"Amico Dario|1|7", "Amicone Carlo|2|22", "d'Amico Pia|1|5"}},
      // Typed without the apostrophe, with a space, or with it.
      {"damico", 2, false, false, {"d'Amico Pia|1|5"}},
      {"d amico", 2, false, false, {"d'Amico Pia|1|5"}},
      {"D'AMICO", 2, false, false, {"d'Amico Pia|1|5"}},
      {"nessuno", 30, true, true, {}},
  };
  for (const Case& c : cases) {
    TPatientSearchFilter f;
    f.Cognome = c.cognome;
    std::vector<TSearchRow> whole;
    int cid = 0;
    for (int i = 0; i < 2; ++i) SearchPatientFile(*dbs[size_t(i)], *dbs[size_t(i)]->defaultTransaction(), f, {}, i, whole, cid);
    const std::vector<TSearchRow> firstFile(whole.begin(), whole.begin() + std::count_if(whole.begin(), whole.end(), [](const TSearchRow& r) {
                                              return r.file == 1;
                                            }));
    ds::MemDataSet t;
    DefinePatientSearchTable(t);
    t.open();
    FillSearchResults(whole, t);
    EXPECT_EQ(shown(whole, size_t(c.whole.size())), c.whole) << c.cognome;

    for (const bool firstWhole : {false, true}) {
      const std::vector<TSearchFirstPage::Source> workers(sources.begin() + (firstWhole ? 1 : 0), sources.end());
      TSearchFirstPage first(workers, f, {}, c.pageRows);
      first.wait();
      ASSERT_TRUE(first.ready());
      EXPECT_EQ(first.failedFiles(), 0) << c.cognome;
      std::vector<TSearchRow> page;
      const bool exact = firstWhole ? first.take(page, &firstFile, firstFile.size()) : first.take(page);
      ASSERT_EQ(exact, firstWhole ? c.pageFirstWhole : c.page) << c.cognome << firstWhole;
      if (!exact) continue;
      EXPECT_EQ(int(page.size()), std::min(c.pageRows, int(whole.size()))) << c.cognome;
      EXPECT_EQ(shown(page, page.size()), shown(whole, page.size())) << c.cognome << firstWhole;
    }
  }
}

TEST(lmsearch_FirstPage, CancelStopsTheWorkersAndLeavesTheFilesFree) {
  // Attachments kept from one page to the next, as the dialog keeps them.
  std::vector<std::unique_ptr<db::Database>> kept;
  std::vector<TSearchFirstPage::Source> sources;
  for (int i = 0; i < 2; ++i) {
    kept.push_back(pattest::open(pageFiles()[i]));
    sources.push_back({i, pageFiles()[i], kept.back()->params(), 1, kept.back().get()});
  }
  // Each worker waits, attached, until cancel() has asked the engine to stop it: no row
  // is read then.
  std::atomic<int> attached{0};
  TSearchFirstPage::SetBeforeStatement([&attached](const TSearchFirstPage& page, int) {
    ++attached;
    QElapsedTimer t;
    t.start();
    while (!page.cancelled() && t.elapsed() < 20000) QThread::msleep(1);
  });
  const auto reset = qScopeGuard([] { TSearchFirstPage::SetBeforeStatement({}); });
  TPatientSearchFilter f;
  f.Cognome = "ro";
  TSearchFirstPage first(sources, f, {});
  QElapsedTimer t;
  t.start();
  while (attached < 2 && t.elapsed() < 20000) QThread::msleep(1);
  ASSERT_EQ(attached.load(), 2);
  first.cancel();
  first.wait();
  EXPECT_TRUE(first.ready());
  EXPECT_EQ(first.failedFiles(), 2);
  std::vector<TSearchRow> page;
  EXPECT_FALSE(first.take(page));
  EXPECT_TRUE(page.empty());

  // The attachments stay usable (the cancellation asked of them does not stop the next
  // statement): a new page reads them.
  TSearchFirstPage::SetBeforeStatement({});
  TSearchFirstPage again(sources, f, {});
  again.wait();
  EXPECT_TRUE(again.take(page));
  EXPECT_EQ(page.size(), 7u);  // every "ro" of both files
  EXPECT_TRUE(kept[0]->connected() && kept[1]->connected());
}

}  // namespace
