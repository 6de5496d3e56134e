#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <algorithm>
#include <functional>

#include "MemDataSet.h"

using namespace ds;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// A small folder-like table: CODICE, NOME, IMPORTO, DATA, ATTIVO.
struct Table {
  MemDataSet t;
  QStringList log;  // events in the order they ran

  Table() {
    t.setName("kbmTest");
    t.addField("CODICE", FieldType::Integer, 0, true);
    t.addField("NOME", FieldType::String, 40);
    t.addField("IMPORTO", FieldType::Currency);
    t.addField("DATA", FieldType::Date);
    t.addField("ATTIVO", FieldType::String, 1);
    t.open();
    add(3, "Rossi", "10,50");
    add(1, "bianchi", "5");
    add(2, "Verdi", "7,25");
    t.first();
    const auto rec = [this](const char* name) { return [this, name](DataSet&) { log << name; }; };
    t.beforeEdit = rec("beforeEdit");
    t.afterEdit = rec("afterEdit");
    t.beforeInsert = rec("beforeInsert");
    t.afterInsert = rec("afterInsert");
    t.onNewRecord = rec("newRecord");
    t.beforePost = rec("beforePost");
    t.afterPost = rec("afterPost");
    t.beforeCancel = rec("beforeCancel");
    t.afterCancel = rec("afterCancel");
    t.beforeDelete = rec("beforeDelete");
    t.afterDelete = rec("afterDelete");
    t.beforeScroll = rec("beforeScroll");
    t.afterScroll = rec("afterScroll");
  }
  void add(int code, const QString& name, const QString& amount) {
    t.append();
    t.fieldByName("codice").setAsInteger(code);
    t.fieldByName("Nome").setAsString(name);
    t.fieldByName("IMPORTO").setAsString(amount);
    t.post();
  }
  QStringList codes() {
    QStringList out;  // read without moving the cursor
    for (int i = 0; i < t.fetchedCount(); ++i) out << t.valueAt(i, 0).toString();
    return out;
  }
};

}  // namespace

TEST(lmdataset_MemDataSet, TypedFieldsConvertAndFormat) {
  Table x;
  Field& imp = x.t.fieldByName("importo");
  EXPECT_EQ(imp.asCurrency(), Currency::fromRaw(105000));
  EXPECT_EQ(imp.asString(), "10,5");
  EXPECT_EQ(imp.displayText(), "10,50");
  EXPECT_TRUE(x.t.fieldByName("DATA").isNull());
  EXPECT_EQ(x.t.fieldByName("DATA").asString(), "");
  x.t.edit();
  x.t.fieldByName("DATA").setAsString("05/03/2024");
  x.t.fieldByName("CODICE").setAsString(" 42 ");
  EXPECT_EQ(x.t.fieldByName("DATA").asDate(), QDate(2024, 3, 5));
  EXPECT_EQ(x.t.fieldByName("CODICE").asInteger(), 42);
  EXPECT_EQ(x.t.fieldByName("CODICE").oldValue().toInt(), 3);
  // An empty text clears a non-text field; bad text is refused with the field named.
  x.t.fieldByName("DATA").setAsString("");
  EXPECT_TRUE(x.t.fieldByName("DATA").isNull());
  try {
    x.t.fieldByName("CODICE").setAsString("12a");
    FAIL() << "accepted a bad integer";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains("CODICE")) << e.message().toStdString();
  }
  EXPECT_EQ(x.t.fieldByName("CODICE").asInteger(), 42);
  EXPECT_THROW(x.t.fieldByName("NONC'E"), Error);
  EXPECT_THROW(x.t.fieldByName("NONC'E"), lm::Error);  // the suite's common base
  EXPECT_EQ(x.t.findField("nonc'e"), nullptr);
}

TEST(lmdataset_MemDataSet, NavigationFlags) {
  Table x;
  EXPECT_EQ(x.t.recordCount(), 3);
  EXPECT_TRUE(x.t.bof());
  EXPECT_FALSE(x.t.eof());
  QStringList seen;
  for (x.t.first(); !x.t.eof(); x.t.next()) seen << x.t.fieldByName("NOME").asString();
  EXPECT_EQ(seen, QStringList({"Rossi", "bianchi", "Verdi"}));
  EXPECT_EQ(x.t.recNo(), 3);  // the cursor stays on the last row
  x.t.prior();
  EXPECT_FALSE(x.t.eof());
  EXPECT_EQ(x.t.recNo(), 2);
  x.t.first();
  x.t.prior();
  EXPECT_TRUE(x.t.bof());
  EXPECT_EQ(x.t.recNo(), 1);

  MemDataSet empty;
  empty.addField("A", FieldType::Integer);
  empty.open();
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_TRUE(empty.bof() && empty.eof());
  EXPECT_TRUE(empty.fieldByName("A").isNull());
  EXPECT_THROW(empty.remove(), Error);
}

TEST(lmdataset_MemDataSet, OperationSequencesRaiseEventsInOrder) {
  struct Case {
    const char* name;
    std::function<void(MemDataSet&)> run;
    QStringList events;
    State state;
    int count;
  };
  const std::vector<Case> cases = {
      {"edit+post", [](MemDataSet& t) { t.edit(); t.fieldByName("NOME").setAsString("X"); t.post(); },
       {"beforeEdit", "afterEdit", "beforePost", "afterPost"}, State::Browse, 3},
      {"edit+cancel", [](MemDataSet& t) { t.edit(); t.fieldByName("NOME").setAsString("X"); t.cancel(); },
       {"beforeEdit", "afterEdit", "beforeCancel", "afterCancel"}, State::Browse, 3},
      {"append", [](MemDataSet& t) { t.append(); },
       {"beforeInsert", "beforeScroll", "newRecord", "afterInsert", "afterScroll"}, State::Insert, 3},
      {"append+post", [](MemDataSet& t) { t.append(); t.fieldByName("CODICE").setAsInteger(9); t.post(); },
       {"beforeInsert", "beforeScroll", "newRecord", "afterInsert", "afterScroll", "beforePost", "afterPost"},
       State::Browse, 4},
      {"delete", [](MemDataSet& t) { t.remove(); },
       {"beforeDelete", "beforeScroll", "afterDelete", "afterScroll"}, State::Browse, 2},
      // Moving with a modified row posts it; with an untouched new row drops it.
      {"scroll posts edit", [](MemDataSet& t) { t.edit(); t.fieldByName("NOME").setAsString("X"); t.next(); },
       {"beforeEdit", "afterEdit", "beforePost", "afterPost", "beforeScroll", "afterScroll"}, State::Browse, 3},
      {"scroll drops untouched insert", [](MemDataSet& t) { t.append(); t.first(); },
       {"beforeInsert", "beforeScroll", "newRecord", "afterInsert", "afterScroll", "beforeCancel",
        "afterCancel", "beforeScroll", "afterScroll"},
       State::Browse, 3},
  };
  for (const Case& c : cases) {
    Table x;
    c.run(x.t);
    EXPECT_EQ(x.log, c.events) << c.name;
    EXPECT_EQ(x.t.state(), c.state) << c.name;
    if (x.t.state() == State::Browse) EXPECT_EQ(x.t.recordCount(), c.count) << c.name;
  }
}

TEST(lmdataset_MemDataSet, ExceptionInBeforeEventLeavesDataSetAsItWas) {
  // Each "before" handler refuses once; the operation must leave rows, state and position alone.
  struct Case {
    const char* name;
    DataSet::Event MemDataSet::*event;
    std::function<void(MemDataSet&)> run;
    State state;
  };
  const std::vector<Case> cases = {
      {"beforePost", &MemDataSet::beforePost,
       [](MemDataSet& t) { t.edit(); t.fieldByName("NOME").setAsString("X"); t.post(); }, State::Edit},
      {"beforeEdit", &MemDataSet::beforeEdit, [](MemDataSet& t) { t.edit(); }, State::Browse},
      {"beforeInsert", &MemDataSet::beforeInsert, [](MemDataSet& t) { t.insert(); }, State::Browse},
      {"onNewRecord", &MemDataSet::onNewRecord, [](MemDataSet& t) { t.append(); }, State::Browse},
      {"beforeDelete", &MemDataSet::beforeDelete, [](MemDataSet& t) { t.remove(); }, State::Browse},
      {"beforeScroll", &MemDataSet::beforeScroll, [](MemDataSet& t) { t.next(); }, State::Browse},
      {"beforeCancel", &MemDataSet::beforeCancel,
       [](MemDataSet& t) { t.edit(); t.fieldByName("NOME").setAsString("X"); t.cancel(); }, State::Edit},
      {"beforeClose", &MemDataSet::beforeClose, [](MemDataSet& t) { t.close(); }, State::Browse},
  };
  for (const Case& c : cases) {
    Table x;
    x.t.next();  // on "bianchi"
    (x.t.*c.event) = [](DataSet&) { throw Abort(); };
    EXPECT_THROW(c.run(x.t), Abort) << c.name;
    (x.t.*c.event) = nullptr;
    EXPECT_EQ(x.t.state(), c.state) << c.name;
    EXPECT_EQ(x.t.recNo(), 2) << c.name;
    EXPECT_EQ(x.codes(), QStringList({"3", "1", "2"})) << c.name;
    if (c.state == State::Edit) {
      EXPECT_EQ(x.t.fieldByName("NOME").asString(), "X") << c.name << ": typed value kept";
      x.t.cancel();
    }
    EXPECT_EQ(x.t.fieldByName("NOME").asString(), "bianchi") << c.name;
  }
}

TEST(lmdataset_MemDataSet, RequiredFieldAndWritesOutsideEdit) {
  Table x;
  EXPECT_THROW(x.t.fieldByName("NOME").setAsString("Z"), Error);  // browse state
  x.t.append();
  x.t.fieldByName("NOME").setAsString("senza codice");
  try {
    x.t.post();
    FAIL() << "posted without the required field";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().contains("CODICE"));
  }
  EXPECT_EQ(x.t.state(), State::Insert);
  EXPECT_EQ(x.t.fieldByName("NOME").asString(), "senza codice");
  x.t.fieldByName("CODICE").setAsInteger(7);
  x.t.post();
  EXPECT_EQ(x.t.recordCount(), 4);
}

TEST(lmdataset_MemDataSet, InsertCancelAndDeletePositions) {
  Table x;
  x.t.next();
  x.t.insert();  // before "bianchi"
  EXPECT_EQ(x.t.recNo(), 2);
  EXPECT_EQ(x.t.fetchedCount(), 4);
  x.t.cancel();
  EXPECT_EQ(x.t.fieldByName("NOME").asString(), "bianchi");
  EXPECT_EQ(x.t.recordCount(), 3);
  x.t.last();
  x.t.remove();  // the last row: the cursor goes to the new last row
  EXPECT_EQ(x.t.fieldByName("NOME").asString(), "bianchi");
  x.t.first();
  x.t.remove();
  EXPECT_EQ(x.t.fieldByName("NOME").asString(), "bianchi");
  x.t.remove();
  EXPECT_TRUE(x.t.isEmpty());
  // Edit on an empty table starts an insert.
  x.t.edit();
  EXPECT_EQ(x.t.state(), State::Insert);
}

TEST(lmdataset_MemDataSet, FieldChangeHandlersAndCalculatedFields) {
  MemDataSet t;
  t.addField("PREZZO", FieldType::Currency);
  t.addField("QTA", FieldType::Integer);
  t.addCalcField("TOTALE", FieldType::Currency);
  int calcRuns = 0;
  t.onCalcFields = [&](DataSet& d) {
    ++calcRuns;
    d.fieldByName("TOTALE").setAsCurrency(d.fieldByName("PREZZO").asCurrency() * qint64(d.fieldByName("QTA").asInteger()));
  };
  QStringList changes;
  t.setFieldChangeHandler("qta", [&](Field& f) { changes << f.asString(); });
  t.open();
  t.append();
  t.fieldByName("PREZZO").setAsString("2,50");
  t.fieldByName("QTA").setAsInteger(3);
  EXPECT_EQ(t.fieldByName("TOTALE").asCurrency(), Currency::fromString("7,50"));  // recalculated while typing
  t.post();
  t.append();
  t.fieldByName("PREZZO").setAsInteger(10);
  t.fieldByName("QTA").setAsInteger(2);
  t.post();
  EXPECT_EQ(changes, QStringList({"3", "2"}));
  // Every row has its own value, also when read without moving (grids).
  EXPECT_EQ(t.valueAt(0, 2).value<Currency>(), Currency::fromString("7,5"));
  EXPECT_EQ(t.valueAt(1, 2).value<Currency>(), Currency::fromInt(20));
  t.first();
  EXPECT_EQ(t.fieldByName("TOTALE").asString(), "7,5");
  EXPECT_THROW(t.fieldByName("TOTALE").setAsInteger(1), Error);  // outside the calc handler
  // A calculated field cannot write data fields.
  t.onCalcFields = [](DataSet& d) { d.fieldByName("QTA").setAsInteger(0); };
  EXPECT_THROW(t.next(), Error);
  EXPECT_GT(calcRuns, 0);
}

TEST(lmdataset_MemDataSet, WithoutAutoCalcFieldsAFilledRowIsCalculatedOnceAtItsPost) {
  MemDataSet t;
  t.addField("PREZZO", FieldType::Currency);
  t.addField("QTA", FieldType::Integer);
  t.addCalcField("TOTALE", FieldType::Currency);
  int calcRuns = 0;
  t.onCalcFields = [&](DataSet& d) {
    ++calcRuns;
    d.fieldByName("TOTALE").setAsCurrency(d.fieldByName("PREZZO").asCurrency() * qint64(d.fieldByName("QTA").asInteger()));
  };
  t.open();
  t.setAutoCalcFields(false);
  for (int i = 1; i <= 3; ++i) {
    calcRuns = 0;
    t.append();
    t.fieldByName("PREZZO").setAsInteger(i);
    t.fieldByName("QTA").setAsInteger(2);
    EXPECT_TRUE(t.fieldByName("TOTALE").isNull());  // not while the program writes
    t.post();
    EXPECT_EQ(calcRuns, 1);
    EXPECT_EQ(t.fieldByName("TOTALE").asCurrency(), Currency::fromInt(2 * i));
  }
  t.setAutoCalcFields(true);
  EXPECT_EQ(t.valueAt(0, 2).value<Currency>(), Currency::fromInt(2));
  t.edit();
  t.fieldByName("QTA").setAsInteger(5);
  EXPECT_EQ(t.fieldByName("TOTALE").asCurrency(), Currency::fromInt(15));  // typed: recalculated again
  t.cancel();
}

// An edited row's calculated values are computed when one is read after a write, not
// at every write, and every way of reading them gives the values of what was written.
TEST(lmdataset_MemDataSet, CalculatedFieldsOfAnEditedRowAreRightWhenReadAndComputedOncePerRead) {
  MemDataSet t;
  t.addField("PREZZO", FieldType::Currency);
  t.addField("QTA", FieldType::Integer);
  t.addCalcField("TOTALE", FieldType::Currency);
  t.addCalcField("DOPPIO", FieldType::Currency);  // reads the calculated field written before it
  int calcRuns = 0;
  t.onCalcFields = [&](DataSet& d) {
    ++calcRuns;
    const Currency total = d.fieldByName("PREZZO").asCurrency() * qint64(d.fieldByName("QTA").asInteger());
    d.fieldByName("TOTALE").setAsCurrency(total);
    d.fieldByName("DOPPIO").setAsCurrency(d.fieldByName("TOTALE").asCurrency() * qint64(2));
  };
  QList<Currency> seenByHandler, seenBeforePost;
  t.setFieldChangeHandler("QTA", [&](Field& f) { seenByHandler << f.dataSet()->fieldByName("TOTALE").asCurrency(); });
  t.beforePost = [&](DataSet& d) { seenBeforePost << d.fieldByName("DOPPIO").asCurrency(); };
  t.onNewRecord = [](DataSet& d) {
    d.fieldByName("PREZZO").setAsInteger(4);
    d.fieldByName("QTA").setAsInteger(1);
  };
  t.open();
  const int totale = t.fieldByName("TOTALE").index(), doppio = t.fieldByName("DOPPIO").index();
  // The reads a screen makes, each after a write of its own.
  const std::vector<std::pair<const char*, std::function<Currency()>>> reads = {
      {"value", [&] { return t.fieldByName("TOTALE").value().value<Currency>(); }},
      {"asCurrency", [&] { return t.fieldByName("TOTALE").asCurrency(); }},
      {"asString", [&] { return Currency::fromString(t.fieldByName("TOTALE").asString()); }},
      {"valueAt", [&] { return t.valueAt(t.recNo() - 1, totale).value<Currency>(); }},
  };
  t.append();
  EXPECT_EQ(t.fieldByName("DOPPIO").asCurrency(), Currency::fromInt(8));  // the new record's own values
  int qta = 1;
  for (const auto& [how, read] : reads) {
    SCOPED_TRACE(how);
    t.fieldByName("PREZZO").setAsInteger(10);
    t.fieldByName("QTA").setAsInteger(++qta);
    calcRuns = 0;
    EXPECT_EQ(read(), Currency::fromInt(10 * qta));
    EXPECT_EQ(read(), Currency::fromInt(10 * qta));
    EXPECT_EQ(t.valueAt(t.recNo() - 1, doppio).value<Currency>(), Currency::fromInt(20 * qta));
    EXPECT_EQ(calcRuns, 1);  // once for the writes before it, not again until the next write
  }
  // A change handler reads the values of the write that called it.
  EXPECT_EQ(seenByHandler.last(), Currency::fromInt(10 * qta));
  calcRuns = 0;
  for (int i = 0; i < 20; ++i) t.fieldByName("QTA").setAsInteger(i);
  t.fieldByName("QTA").setAsInteger(7);
  EXPECT_LE(calcRuns, 21);  // the handler's reads
  t.setFieldChangeHandler("QTA", {});
  calcRuns = 0;
  for (int i = 0; i < 20; ++i) t.fieldByName("PREZZO").setAsInteger(i);
  t.fieldByName("PREZZO").setAsInteger(3);
  EXPECT_EQ(calcRuns, 0);  // nobody read them
  t.post();
  EXPECT_EQ(seenBeforePost, QList<Currency>({Currency::fromInt(42)}));
  EXPECT_EQ(t.fieldByName("TOTALE").asCurrency(), Currency::fromInt(21));
  EXPECT_EQ(t.valueAt(0, doppio).value<Currency>(), Currency::fromInt(42));
  // Editing a stored row: its values stand until a write, the write's values after it.
  t.edit();
  calcRuns = 0;
  EXPECT_EQ(t.fieldByName("TOTALE").asCurrency(), Currency::fromInt(21));
  EXPECT_EQ(calcRuns, 0);
  t.fieldByName("QTA").setAsInteger(2);
  EXPECT_EQ(t.fieldByName("DOPPIO").asCurrency(), Currency::fromInt(12));
  t.cancel();
  EXPECT_EQ(t.fieldByName("TOTALE").asCurrency(), Currency::fromInt(21));  // the stored row again
  EXPECT_EQ(t.valueAt(0, totale).value<Currency>(), Currency::fromInt(21));
}

TEST(lmdataset_MemDataSet, FilterHidesRowsAndFollowsItsInputs) {
  Table x;
  int minCode = 2;
  x.t.onFilterRecord = [&](DataSet& d) { return d.fieldByName("CODICE").asInteger() >= minCode; };
  x.t.setFiltered(true);
  EXPECT_EQ(x.codes(), QStringList({"3", "2"}));
  EXPECT_EQ(x.t.recordCount(), 2);
  EXPECT_FALSE(x.t.locate("NOME", "bianchi"));  // hidden rows are not found
  minCode = 1;
  x.t.refilter();
  EXPECT_EQ(x.t.recordCount(), 3);
  minCode = 9;
  x.t.refilter();
  EXPECT_TRUE(x.t.isEmpty());
  x.t.setFiltered(false);
  EXPECT_EQ(x.codes(), QStringList({"3", "1", "2"}));
}

// A filter sees each row's calculated values when it reads one, and costs no
// calculation per row when it tests stored fields only.
TEST(lmdataset_MemDataSet, FilterCalculatesARowOnlyWhenItReadsACalculatedField) {
  MemDataSet t;
  t.addField("PREZZO", FieldType::Integer);
  t.addField("QTA", FieldType::Integer);
  t.addCalcField("TOTALE", FieldType::Integer);
  int calcRuns = 0;
  t.onCalcFields = [&](DataSet& d) {
    ++calcRuns;
    d.fieldByName("TOTALE").setAsInteger(d.fieldByName("PREZZO").asInteger() * d.fieldByName("QTA").asInteger());
  };
  t.open();
  t.appendRows({{10, 1}, {3, 2}, {4, 5}, {1, 1}});
  t.onFilterRecord = [](DataSet& d) { return d.fieldByName("QTA").asInteger() > 1; };
  calcRuns = 0;
  t.setFiltered(true);
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_LE(calcRuns, 1);  // the current row's own calculation, no more
  EXPECT_EQ(t.valueAt(1, 2).toInt(), 20);
  // Read twice in one test (and mixed with stored fields): calculated once, the right row's value.
  t.onFilterRecord = [](DataSet& d) {
    const int total = d.fieldByName("TOTALE").asInteger();
    return total >= 6 && d.fieldByName("TOTALE").asInteger() == total && d.fieldByName("PREZZO").asInteger() < 10;
  };
  calcRuns = 0;
  t.refilter();
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_LE(calcRuns, 4 + 1);
  QList<int> totals;
  for (t.first(); !t.eof(); t.next()) totals << t.fieldByName("TOTALE").asInteger();
  EXPECT_EQ(totals, QList<int>({6, 20}));
}

TEST(lmdataset_MemDataSet, LocateOptions) {
  Table x;
  struct Case {
    const char* fields;
    QVariantList values;
    int options;
    int found;  // CODICE of the row found, 0 = none
  };
  const std::vector<Case> cases = {
      {"NOME", {"Verdi"}, 0, 2},
      {"nome", {"verdi"}, 0, 0},
      {"NOME", {"verdi"}, LocateCaseInsensitive, 2},
      {"NOME", {"Ver"}, 0, 0},
      {"NOME", {"Ver"}, LocatePartialKey, 2},
      {"NOME", {"BI"}, LocatePartialKey | LocateCaseInsensitive, 1},
      {"CODICE;NOME", {1, "bianchi"}, 0, 1},
      {"CODICE;NOME", {1, "Rossi"}, 0, 0},
      {"CODICE", {"2"}, 0, 2},      // text converted to the field's type
      {"CODICE", {"due"}, 0, 0},    // and not found when it cannot be
      {"IMPORTO", {7.25}, 0, 2},
      {"DATA", {QVariant()}, 0, 3}, // null matches null
  };
  for (const Case& c : cases) {
    x.t.first();
    const bool ok = x.t.locate(c.fields, c.values, c.options);
    EXPECT_EQ(ok, c.found != 0) << c.fields;
    EXPECT_EQ(x.t.fieldByName("CODICE").asInteger(), c.found ? c.found : 3) << c.fields << " position";
  }
}

TEST(lmdataset_MemDataSet, BookmarksSurviveMovesNotDeletion) {
  Table x;
  x.t.next();
  const Bookmark b = x.t.bookmark();
  x.t.last();
  x.t.gotoBookmark(b);
  EXPECT_EQ(x.t.fieldByName("NOME").asString(), "bianchi");
  x.t.remove();
  EXPECT_FALSE(x.t.bookmarkValid(b));
  EXPECT_THROW(x.t.gotoBookmark(b), Error);
}

TEST(lmdataset_MemDataSet, IndexOrdersRowsAndKeepsPostedRowCurrent) {
  Table x;
  x.t.setIndexFieldNames("NOME");  // text ordered without regard to case
  EXPECT_EQ(x.codes(), QStringList({"1", "3", "2"}));
  x.t.append();
  x.t.fieldByName("CODICE").setAsInteger(4);
  x.t.fieldByName("NOME").setAsString("Neri");
  x.t.post();
  EXPECT_EQ(x.codes(), QStringList({"1", "4", "3", "2"}));
  EXPECT_EQ(x.t.fieldByName("NOME").asString(), "Neri");
  EXPECT_EQ(x.t.recNo(), 2);
  x.t.setIndexFieldNames("IMPORTO;CODICE");
  EXPECT_EQ(x.codes().first(), "4");  // null amount first
}

// Text keys sort as QString::compare without case orders them, also where accented
// letters, symbols and prefixes of one another meet (ties keep their first order).
TEST(lmdataset_MemDataSet, TextOrderIsQtsCaseInsensitiveOrder) {
  const QStringList texts = {"movimento 10", "Movimento 9", "MOVIMENTO 1", "movimento", "Èlite", "elite", "éLITE",
                             "zeta", "Z_eta", "z[eta", "àbaco", "Abaco", "ABACO", "", "ß", "SS", "a\u00e0b", "A\u00c0B",
                             "movimento 10", "Ωmega", "ωMEGA", "\U0001F600x", "\U0001F600X", "~", "a~",
                             // long heads alike: the difference past them, in case, accent or length
                             "pagamento fattura n. 12 Èlite", "pagamento fattura n. 12 elite", "PAGAMENTO fattura n. 12 ELITE",
                             "pagamento fattura n. 12", "pagamento fattura n. 12 elitE", "pagamento fattura n. 1\U0001F600"};
  MemDataSet t;
  t.addField("N", FieldType::Integer);
  t.addField("T", FieldType::String, 40);
  t.open();
  std::vector<std::vector<QVariant>> rows;
  for (int i = 0; i < texts.size(); ++i) rows.push_back({i, texts[i]});
  t.appendRows(std::move(rows));
  t.setIndexFieldNames("T");
  std::vector<int> expected(size_t(texts.size()));
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = int(i);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](int a, int b) { return texts[a].compare(texts[b], Qt::CaseInsensitive) < 0; });
  std::vector<int> got;
  for (t.first(); !t.eof(); t.next()) got.push_back(t.fieldByName("N").asInteger());
  EXPECT_EQ(got, expected);
}

// Date and whole-number keys order as their values (dates across years and centuries,
// negative numbers, nulls first ascending and last descending, ties in their first order).
TEST(lmdataset_MemDataSet, DateAndNumberKeysOrderAsTheirValues) {
  struct R {
    int id;
    QDate d;
    QVariant n;
  };
  const std::vector<R> in = {{0, QDate(2026, 3, 1), 5},   {1, QDate(1999, 12, 31), -7}, {2, QDate(2026, 3, 1), -7},
                             {3, QDate(), 0},              {4, QDate(2026, 2, 28), QVariant()}, {5, QDate(1899, 1, 1), 40000},
                             {6, QDate(2026, 3, 1), 5},   {7, QDate(2100, 1, 1), -40000}};
  MemDataSet t;
  t.addField("ID", FieldType::Integer);
  t.addField("D", FieldType::Date);
  t.addField("N", FieldType::Integer);
  t.open();
  std::vector<std::vector<QVariant>> rows;
  for (const R& r : in) rows.push_back({r.id, r.d.isValid() ? QVariant(r.d) : QVariant(), r.n});
  t.appendRows(std::move(rows));
  const auto ids = [&] {
    std::vector<int> got;
    for (t.first(); !t.eof(); t.next()) got.push_back(t.fieldByName("ID").asInteger());
    return got;
  };
  t.setIndexFieldNames("D;N");
  EXPECT_EQ(ids(), (std::vector<int>{3, 5, 1, 4, 2, 0, 6, 7}));
  t.setIndexFieldNames("N DESC;D");
  EXPECT_EQ(ids(), (std::vector<int>{5, 0, 6, 3, 1, 2, 7, 4}));
}

// Rows of many ties over text, local date-times, amounts, real numbers and nulls, ordered
// by several keys (some descending): each order is a stable sort of the rows as they stood,
// by the rules written out here; so is the view of a filter after edits moved rows.
TEST(lmdataset_MemDataSet, IndexOrderIsAStableSortByEachKeysRules) {
  QRandomGenerator rnd(11);
  const QStringList texts = {"alfa", "Alfa", "ALFA", "beta", "\u00c8same", "esame", "Zeta", "", "b"};
  struct R {
    int id;
    QVariant t, d, c, f;
  };
  std::vector<R> in;
  for (int i = 0; i < 300; ++i) {
    R r{i, {}, {}, {}, {}};
    if (rnd.bounded(8)) r.t = texts[rnd.bounded(int(texts.size()))];
    if (rnd.bounded(8))  // few days, few times: ties on the day and on the time
      r.d = QDateTime(QDate(2026, 3, 1 + rnd.bounded(3)), QTime(rnd.bounded(3) * 7, rnd.bounded(2) * 30));
    if (rnd.bounded(8)) r.c = QVariant::fromValue(Currency::fromString(QString::number(rnd.bounded(5) - 2) + ",50"));
    if (rnd.bounded(8)) r.f = double(rnd.bounded(4)) / 4 - 0.5;
    in.push_back(r);
  }
  MemDataSet t;
  t.addField("ID", FieldType::Integer);
  t.addField("T", FieldType::String, 20);
  t.addField("D", FieldType::DateTime);
  t.addField("C", FieldType::Currency);
  t.addField("F", FieldType::Float);
  t.open();
  std::vector<std::vector<QVariant>> rows;
  for (const R& r : in) rows.push_back({r.id, r.t, r.d, r.c, r.f});
  t.appendRows(std::move(rows));

  // nulls first; text without case as Qt compares it; date-times as the clock reads them
  const auto cmp = [](const QVariant& x, const QVariant& y, int field) {
    if (x.isNull() || y.isNull()) return x.isNull() == y.isNull() ? 0 : (x.isNull() ? -1 : 1);
    switch (field) {
      case 1: {
        const int c = x.toString().compare(y.toString(), Qt::CaseInsensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
      case 2: return x.toDateTime() < y.toDateTime() ? -1 : (y.toDateTime() < x.toDateTime() ? 1 : 0);
      case 3: return x.value<Currency>() < y.value<Currency>() ? -1 : (y.value<Currency>() < x.value<Currency>() ? 1 : 0);
      default: return x.toDouble() < y.toDouble() ? -1 : (y.toDouble() < x.toDouble() ? 1 : 0);
    }
  };
  const auto expected = [&](const std::vector<std::pair<int, bool>>& keys, const std::vector<R>& rowsIn) {
    std::vector<R> sorted = rowsIn;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const R& a, const R& b) {
      for (const auto& [field, desc] : keys) {
        const QVariant* va[] = {nullptr, &a.t, &a.d, &a.c, &a.f};
        const QVariant* vb[] = {nullptr, &b.t, &b.d, &b.c, &b.f};
        const int c = cmp(*va[field], *vb[field], field);
        if (c != 0) return desc ? c > 0 : c < 0;
      }
      return false;
    });
    std::vector<int> ids;
    for (const R& r : sorted) ids.push_back(r.id);
    return ids;
  };
  const auto ids = [&] {
    std::vector<int> got;
    for (int i = 0; i < t.fetchedCount(); ++i) got.push_back(t.valueAt(i, 0).toInt());
    return got;
  };
  const struct {
    const char* index;
    std::vector<std::pair<int, bool>> keys;
  } cases[] = {
      {"D;T", {{2, false}, {1, false}}},
      {"T DESC;D", {{1, true}, {2, false}}},
      {"C;F DESC;T", {{3, false}, {4, true}, {1, false}}},
      {"F", {{4, false}}},
      {"D DESC;C DESC", {{2, true}, {3, true}}},
  };
  // The table keeps its rows in the order of its last opening: ties of a new order stand as there.
  std::vector<R> stored = in;
  const auto byId = [&in](const std::vector<int>& order) {
    std::vector<R> out;
    for (int id : order) out.push_back(in[size_t(id)]);
    return out;
  };
  for (const auto& c : cases) {
    t.setIndexFieldNames(c.index);
    const std::vector<int> want = expected(c.keys, stored);
    EXPECT_EQ(ids(), want) << c.index;
    stored = byId(want);
  }
  // Edits move rows out of their place: a filter's view is sorted again from the rows as stored.
  t.setIndexFieldNames("D;T");
  stored = byId(expected({{2, false}, {1, false}}, stored));
  for (int id : {5, 77, 140}) {
    ASSERT_TRUE(t.locate("ID", id));
    t.edit();
    t.fieldByName("T").setAsString("aaa");
    t.fieldByName("D").setAsDateTime(QDateTime(QDate(2026, 3, 2), QTime(7, 0)));
    t.post();
    for (R& r : stored)
      if (r.id == id) r.t = QString("aaa"), r.d = QDateTime(QDate(2026, 3, 2), QTime(7, 0));
  }
  t.onFilterRecord = [](DataSet& d) { return d.fieldByName("ID").asInteger() % 3 != 0; };
  t.setFiltered(true);
  std::vector<R> kept;
  for (const R& r : stored)
    if (r.id % 3 != 0) kept.push_back(r);
  EXPECT_EQ(ids(), expected({{2, false}, {1, false}}, kept));
}

// Appends, inserts at the cursor and edits of a table ordered by a key with many ties:
// after each post the rows stand as a stable sort of the previous order puts them
// (ties keep their order, a posted row its rank among them) and the posted row is current.
TEST(lmdataset_MemDataSet, PostedRowTakesThePlaceAStableSortGivesIt) {
  Table x;
  x.t.setIndexFieldNames("IMPORTO");
  struct Row {
    int code;
    int key;
  };
  std::vector<Row> model;  // the expected order
  for (int i = 0; i < x.t.fetchedCount(); ++i)
    model.push_back({x.t.valueAt(i, 0).toInt(), int(x.t.valueAt(i, 2).value<Currency>().toDouble())});
  QRandomGenerator rnd(7);
  int next = 10;
  for (int step = 0; step < 400; ++step) {
    const int kind = rnd.bounded(3), key = rnd.bounded(6);
    int code = next;
    if (kind == 2 && !model.empty()) {  // edit a row
      const size_t at = rnd.bounded(int(model.size()));
      code = model[at].code;
      ASSERT_TRUE(x.t.locate("CODICE", code));
      x.t.edit();
      model[at].key = key;
    } else {
      if (!model.empty()) x.t.setRecNo(1 + rnd.bounded(int(model.size())));
      const size_t at = kind == 1 && !model.empty() ? size_t(x.t.recNo() - 1) : model.size();
      kind == 1 ? x.t.insert() : x.t.append();
      x.t.fieldByName("CODICE").setAsInteger(next++);
      model.insert(model.begin() + at, {code, key});
    }
    x.t.fieldByName("IMPORTO").setAsInteger(key);
    x.t.post();
    std::stable_sort(model.begin(), model.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    QStringList expected;
    for (const Row& r : model) expected << QString::number(r.code);
    ASSERT_EQ(x.codes(), expected) << "step " << step;
    ASSERT_EQ(x.t.fieldByName("CODICE").asInteger(), code) << "step " << step;
  }
}

TEST(lmdataset_MemDataSet, EmptyTableAndLoadFromDataSet) {
  Table x;
  x.t.last();
  MemDataSet copy;
  copy.loadFromDataSet(x.t, true);
  EXPECT_EQ(copy.recordCount(), 3);
  EXPECT_EQ(copy.fieldNames(), x.t.fieldNames());
  EXPECT_EQ(x.t.recNo(), 3);  // the source keeps its position
  copy.first();
  EXPECT_EQ(copy.fieldByName("IMPORTO").asCurrency(), Currency::fromString("10,50"));
  // Rows are kept while closed; emptyTable drops them.
  copy.close();
  copy.open();
  EXPECT_EQ(copy.recordCount(), 3);
  copy.emptyTable();
  EXPECT_TRUE(copy.active());
  EXPECT_TRUE(copy.isEmpty());

  MemDataSet names;
  names.addField("nome", FieldType::String, 40);
  names.addField("EXTRA", FieldType::Boolean);
  names.loadFromDataSet(x.t);
  EXPECT_EQ(names.recordCount(), 3);
  EXPECT_EQ(names.fieldByName("NOME").asString(), "Rossi");
  EXPECT_TRUE(names.fieldByName("EXTRA").isNull());
}

TEST(lmdataset_MemDataSet, DisabledControlsSilenceObserversNotEvents) {
  Table x;
  int scrolls = 0, resets = 0;
  QObject::connect(&x.t, &DataSet::scrolled, [&] { ++scrolls; });
  QObject::connect(&x.t, &DataSet::dataSetChanged, [&] { ++resets; });
  x.t.disableControls();
  x.t.disableControls();
  for (x.t.first(); !x.t.eof(); x.t.next()) {
  }
  EXPECT_TRUE(x.t.controlsDisabled());
  EXPECT_EQ(scrolls, 0);
  EXPECT_TRUE(x.log.contains("afterScroll"));
  x.t.enableControls();
  EXPECT_EQ(resets, 0);
  x.t.enableControls();
  EXPECT_FALSE(x.t.controlsDisabled());
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(scrolls, 1);
}

// Many rows at once into a sorted table: converted to the fields' types, short rows
// padded with nulls, the view ordered once; a row wider than the table is refused.
TEST(lmdataset_MemDataSet, AppendRowsFillsASortedTableAtOnce) {
  Table tb;
  tb.t.setIndexFieldNames("NOME");
  int changes = 0;
  QObject::connect(&tb.t, &DataSet::dataSetChanged, [&] { ++changes; });
  std::vector<std::vector<QVariant>> rows;
  rows.push_back({QString("7"), QString("alfa"), QString("1,50")});
  rows.push_back({8, QString("Zeta")});
  tb.t.appendRows(std::move(rows));
  EXPECT_EQ(tb.codes(), QStringList({"7", "1", "3", "2", "8"}));  // alfa bianchi Rossi Verdi Zeta
  EXPECT_EQ(changes, 1);
  tb.t.first();
  EXPECT_EQ(tb.t.fieldByName("CODICE").value().typeId(), QMetaType::Int);
  EXPECT_EQ(tb.t.fieldByName("IMPORTO").displayText(), "1,50");
  tb.t.last();
  EXPECT_TRUE(tb.t.fieldByName("IMPORTO").isNull());
  std::vector<std::vector<QVariant>> wide{std::vector<QVariant>(6, 1)};
  EXPECT_THROW(tb.t.appendRows(std::move(wide)), Error);
  EXPECT_EQ(tb.t.recordCount(), 5);
}

// Values of their fields' types are kept as they are; a small whole number out of its
// range is still refused, and the table keeps what it had.
TEST(lmdataset_MemDataSet, AppendRowsTakesTypedValuesAndChecksSmallNumbers) {
  MemDataSet t;
  t.addField("N", FieldType::SmallInt);
  t.addField("D", FieldType::DateTime);
  t.open();
  std::vector<std::vector<QVariant>> rows{{12, QDateTime(QDate(2024, 1, 2), QTime(10, 0))}, {13, QDate(2024, 1, 3)}};
  t.appendRows(std::move(rows));
  ASSERT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.valueAt(0, 1), QVariant(QDateTime(QDate(2024, 1, 2), QTime(10, 0))));
  EXPECT_EQ(t.valueAt(1, 1).typeId(), QMetaType::QDateTime);
  std::vector<std::vector<QVariant>> big{{14}, {40000}};
  EXPECT_THROW(t.appendRows(std::move(big)), Error);
  EXPECT_EQ(t.recordCount(), 2);
}

// The typed getters read a stored row straight from its values; each answers as the
// QVariant route does, nulls and values of every type alike, in browse and in edit.
TEST(lmdataset_MemDataSet, TypedGettersOfStoredRowsMatchTheirValues) {
  MemDataSet t;
  const FieldType types[] = {FieldType::String,  FieldType::SmallInt, FieldType::Integer, FieldType::Int64,
                             FieldType::Currency, FieldType::Date,     FieldType::Boolean, FieldType::Float};
  for (size_t i = 0; i < std::size(types); ++i) t.addField(QString("F%1").arg(i), types[i], 20);
  t.open();
  t.appendRows({{" 7 ", 3, -12, qlonglong(1) << 40, QVariant::fromValue(Currency::fromRaw(-12345)), QDate(2024, 2, 29),
                 true, 2.5},
                {QString(""), 0, 0, 0, QVariant::fromValue(Currency()), QVariant(), false, 0.0},
                {}});
  for (int row = 1; row <= 3; ++row) {
    for (bool editing : {false, true}) {
      t.setRecNo(row);
      if (editing) t.edit();
      for (int i = 0; i < t.fieldCount(); ++i) {
        const Field& f = t.field(i);
        const QVariant v = f.value();
        const QString at = QString("row %1 field %2%3").arg(row).arg(i).arg(editing ? " in edit" : "");
        EXPECT_EQ(f.isNull(), v.isNull()) << at.toStdString();
        if (v.isNull()) {
          EXPECT_EQ(f.asString(), QString()) << at.toStdString();
          EXPECT_EQ(f.asInt64(), 0) << at.toStdString();
          EXPECT_EQ(f.asCurrency(), Currency()) << at.toStdString();
          continue;
        }
        if (types[i] == FieldType::String) EXPECT_EQ(f.asString(), v.toString()) << at.toStdString();
        if (types[i] == FieldType::SmallInt || types[i] == FieldType::Integer || types[i] == FieldType::Int64) {
          EXPECT_EQ(f.asInt64(), v.toLongLong()) << at.toStdString();
          EXPECT_EQ(f.asString(), v.toString()) << at.toStdString();
          EXPECT_EQ(f.asCurrency(), Currency::fromInt(v.toLongLong())) << at.toStdString();
        }
        if (types[i] == FieldType::Currency) {
          EXPECT_EQ(f.asCurrency(), v.value<Currency>()) << at.toStdString();
          EXPECT_EQ(f.asInt64(), qRound64(v.value<Currency>().toDouble())) << at.toStdString();
        }
      }
      if (editing) t.cancel();
    }
  }
  // Text that is a number still reads as one, through the conversion.
  t.first();
  EXPECT_EQ(t.field(0).asInteger(), 7);
}

// A sorted table keeps its order under every filter, also after rows were edited (a new key
// place), added and deleted between two filters: each view is the table's order, filtered.
TEST(lmdataset_MemDataSet, FilteredSortedTableKeepsItsOrderAcrossChanges) {
  Table x;
  x.t.setIndexFieldNames("NOME;CODICE");
  x.add(4, "rossi", "1");  // the same name as 3 but for case: the code decides
  x.add(5, "Azzurri", "2");
  QString part;
  x.t.onFilterRecord = [&](DataSet& d) { return d.fieldByName("NOME").asString().contains(part, Qt::CaseInsensitive); };
  x.t.setFiltered(true);
  const struct {
    const char* step;
    const char* part;
    QStringList codes;
  } cases[] = {
      {"", "", {"5", "1", "3", "4", "2"}},   // Azzurri bianchi Rossi rossi Verdi
      {"", "r", {"5", "3", "4", "2"}},
      {"", "ss", {"3", "4"}},
      {"rename 3 Albi", "", {"3", "5", "1", "4", "2"}},
      {"", "i", {"3", "5", "1", "4", "2"}},
      {"", "zz", {"5"}},
      {"delete 1", "", {"3", "5", "4", "2"}},
      {"add 6 Bruni", "r", {"5", "6", "4", "2"}},
  };
  for (const auto& c : cases) {
    const QString step = c.step;
    x.t.setFiltered(false);
    if (step.startsWith("rename")) {
      ASSERT_TRUE(x.t.locate("CODICE", step.section(' ', 1, 1).toInt()));
      x.t.edit();
      x.t.fieldByName("NOME").setAsString(step.section(' ', 2));
      x.t.post();
    } else if (step.startsWith("delete")) {
      ASSERT_TRUE(x.t.locate("CODICE", step.section(' ', 1, 1).toInt()));
      x.t.remove();
    } else if (step.startsWith("add")) {
      x.add(step.section(' ', 1, 1).toInt(), step.section(' ', 2), "3");
    }
    x.t.setFiltered(true);
    part = c.part;
    x.t.refilter();
    EXPECT_EQ(x.codes(), c.codes) << c.step << " / " << c.part;
  }
}
