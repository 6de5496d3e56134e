// The search of one data file: every filter of the dialog bound as a
// parameter (quotes and wildcards are searched as typed), care states,
// suppliers, the operator's own patients, category icons and the cloud column.
#include <gtest/gtest.h>

#include "../../../../dbcheck/tests/PatientTestFixtures.h"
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

}  // namespace
