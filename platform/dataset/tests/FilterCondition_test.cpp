/*
 * Checks that filter text typed by a user is parsed into a condition that keeps the right rows,
 * and that LIKE patterns match as expected. Each condition runs as the record filter of a small
 * in-memory table, and the names of the rows left are joined with commas and compared. The same
 * rows also serve to check descending index order.
 */
#include <gtest/gtest.h>

#include "FilterCondition.h"
#include "MemDataSet.h"

using namespace ds;

// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in QString's own
// namespace, which these macros open when Qt is built inside one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

struct Rows {
  MemDataSet t;
  Rows() {
    t.addField("NOME", FieldType::String, 40);
    t.addField("IMPORTO", FieldType::Currency);
    t.addField("DATA", FieldType::Date);
    t.open();
    const struct {
      const char* nome;
      const char* importo;
      const char* data;
    } rows[] = {{"Rossi", "100", "05/03/2024"}, {"Bianchi", "100,01", "06/03/2024"}, {"verdi", "99,99", ""},
                {"", "250", "01/01/2023"}};
    // Values go in as text: amounts use a decimal comma, dates are day/month/year, and the empty
    // date leaves verdi's DATA null.
    for (const auto& r : rows) {
      t.append();
      t.fieldByName("NOME").setAsString(r.nome);
      t.fieldByName("IMPORTO").setAsString(r.importo);
      t.fieldByName("DATA").setAsString(r.data);
      t.post();
    }
  }
  // The names of the rows a condition keeps, through the table's record filter.
  QString kept(const FilterCondition& c) {
    // The condition is captured by value because the handler stays assigned to the table after
    // this call returns.
    t.onFilterRecord = [c](DataSet& d) { return FilterMatches(d, c); };
    t.setFiltered(true);
    QStringList out;
    // The unnamed row adds an empty entry, so "Bianchi," means Bianchi and the 250 row.
    for (t.first(); !t.eof(); t.next()) out << t.fieldByName("NOME").asString();
    t.setFiltered(false);
    return out.join(',');
  }
};

TEST(FilterCondition, OperatorsOnTextAmountsAndDates) {
  Rows r;
  const struct {
    const char* field;
    const char* text;
    const char* kept;
  } cases[] = {
      {"IMPORTO", ">100", "Bianchi,"},          // greater keeps more than the equal row
      {"IMPORTO", ">=100", "Rossi,Bianchi,"},
      {"IMPORTO", "<100", "verdi"},
      {"IMPORTO", "100", "Rossi"},
      {"IMPORTO", "<>100", "Bianchi,verdi,"},
      {"IMPORTO", "=abc", ""},                  // not an amount: no row
      {"NOME", "ross", "Rossi"},                // bare text on a text field: contains
      {"NOME", "=VERDI", "verdi"},
      {"NOME", "vuoto", ""},
      {"NOME", "non vuoto", "Rossi,Bianchi,verdi"},
      {"DATA", "<06/03/2024", "Rossi,"},
      {"DATA", "vuoto", "verdi"},
  };
  for (const auto& c : cases) {
    const FilterCondition cond = ParseFilterText(c.field, c.text, QString(c.field) == "NOME");
    EXPECT_EQ(r.kept(cond), c.kept) << c.field << " " << c.text;
    // Round trip: the text written back from a condition must parse to the same operator.
    EXPECT_EQ(ParseFilterText(c.field, FilterText(cond), QString(c.field) == "NOME").op, cond.op) << c.text;
  }
}

TEST(FilterCondition, ListsEmptyAndUnknownFields) {
  Rows r;
  FilterCondition list;
  // The first condition keeps Rossi, Bianchi and the unnamed row, the second Rossi, Bianchi and
  // verdi; only the first two names are in both.
  list.list = {ParseFilterText("IMPORTO", ">=100", false), ParseFilterText("NOME", "i", true)};
  EXPECT_EQ(r.kept(list), "Rossi,Bianchi");  // both must hold: the unnamed 250 has no "i"
  // Blank text yields a condition without a field, and such a condition keeps every row, while an
  // unknown field keeps none.
  EXPECT_TRUE(ParseFilterText("NOME", "  ", true).field.isEmpty());
  EXPECT_EQ(r.kept(FilterCondition{}), "Rossi,Bianchi,verdi,");
  EXPECT_EQ(r.kept(ParseFilterText("NOTHERE", "1", false)), "");
}

TEST(MemDataSetOrder, DescendingReversesTheOrder) {
  Rows r;
  // Amounts fall 250, 100,01, 100, 99,99, so the unnamed row leads and the joined names start with
  // a comma.
  r.t.setIndexFieldNames("IMPORTO desc");
  QStringList names;
  for (r.t.first(); !r.t.eof(); r.t.next()) names << r.t.fieldByName("NOME").asString();
  EXPECT_EQ(names.join(','), ",Bianchi,Rossi,verdi");
  r.t.setIndexFieldNames("DATA DESC;NOME");
  r.t.last();
  EXPECT_EQ(r.t.fieldByName("NOME").asString(), "verdi");  // blanks last when descending
}

}  // namespace

// "%abd" on "abcabd" needs a retry after the first "ab" fails at "c"; four "a" in a pattern cannot
// match three.
TEST(FilterCondition, LikePatternIsSqlLikeWithoutCase) {
  const struct {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"Guanti nitrile", "%nitr%", true},   {"Guanti nitrile", "%NITR%", true},
      {"Guanti", "gu%", true},              {"Guanti", "%anti", true},
      {"Guanti", "anti", false},            // no wildcard: the whole text
      {"Guanti", "G_anti", true},           {"Guanti", "G_nti", false},
      {"10% sconto", "%10%%", true},        // a typed "%" stays a wildcard
      {"100 sconto", "%10%%", true},        {"a_b", "%a_b%", true},
      {"axb", "%a_b%", true},               {"", "%%", true},
      {"", "_", false},                     {"abcabd", "%abd", true},
      {"aaa", "%a%a%a%a%", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ds::LikeMatches(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}
