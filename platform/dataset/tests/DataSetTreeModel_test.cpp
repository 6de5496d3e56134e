#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "DataSetTreeModel.h"
#include "MemDataSet.h"

using namespace ds;

namespace {

// Rows (ID, PARENT, ORD, NOME) in dataset order.
struct Tree {
  MemDataSet t;
  DataSetTreeModel m;

  explicit Tree(std::initializer_list<std::tuple<int, int, int, const char*>> rows) {
    t.addField("ID", FieldType::Integer);
    t.addField("PARENT", FieldType::Integer);
    t.addField("ORD", FieldType::SmallInt);
    t.addField("NOME", FieldType::String, 20);
    t.open();
    for (auto [id, parent, ord, name] : rows) add(id, parent, ord, name);
    m.setDataSet(&t);
    m.setTreeFields("ID", "PARENT", "ORD");
    m.setColumns({"NOME", "ORD"});
  }
  void add(int id, int parent, int ord, const char* name) {
    t.append();
    t.fieldByName("ID").setAsInteger(id);
    t.fieldByName("PARENT").setAsInteger(parent);
    t.fieldByName("ORD").setAsInteger(ord);
    t.fieldByName("NOME").setAsString(name);
    t.post();
  }
  // The names as a fully expanded tree shows them, children indented.
  QString shown(const QModelIndex& parent = {}, int depth = 0) const {
    QString out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
      const QModelIndex i = m.index(r, 0, parent);
      out += QString(depth, '.') + i.data().toString() + ' ';
      out += shown(i, depth + 1);
    }
    return out;
  }
};

TEST(DataSetTreeModel, ChildrenUnderTheirParentOrderedTiesInDatasetOrder) {
  Tree tr{{10, 0, 3, "C"}, {11, 20, 2, "b2"}, {20, 0, 1, "B"}, {12, 20, 1, "b1"},
          {30, 0, 3, "D"},  // same order as C: after it, as in the dataset
          {40, 99, 0, "orfano"}, {41, 41, 5, "se stesso"}};
  QAbstractItemModelTester tester(&tr.m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(tr.shown(), "orfano B .b1 .b2 C D se stesso ");
  const QModelIndex b1 = tr.m.indexOfKey(12);
  EXPECT_EQ(tr.m.level(b1), 1);
  EXPECT_EQ(tr.m.keyOf(b1.parent()), 20);
  EXPECT_EQ(tr.m.rowCount(b1.parent()), 2);
  EXPECT_EQ(tr.m.fieldValue(b1, "NOME").toString(), "b1");
  EXPECT_EQ(tr.m.keysInTreeOrder(), (std::vector<qint64>{40, 20, 12, 11, 10, 30, 41}));
  EXPECT_EQ(tr.m.childKeys({}), (std::vector<qint64>{40, 20, 10, 30, 41}));
  EXPECT_FALSE(tr.m.indexOfKey(77).isValid());
}

TEST(DataSetTreeModel, ParentsPointingAtEachOtherStayVisible) {
  Tree tr{{1, 2, 1, "x"}, {2, 1, 2, "y"}, {3, 0, 0, "z"}};
  EXPECT_EQ(tr.m.nodeCount(), 3);
  EXPECT_EQ(tr.m.keysInTreeOrder().size(), 3u);
  EXPECT_EQ(tr.shown(), "z x .y ");
}

TEST(DataSetTreeModel, FollowsPostsInsertsDeletesAndTheCursor) {
  Tree tr{{1, 0, 1, "A"}, {2, 0, 2, "B"}, {3, 1, 1, "a"}};
  QAbstractItemModelTester tester(&tr.m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // A new order re-places the node.
  ASSERT_TRUE(tr.t.locate("ID", 2));
  EXPECT_EQ(tr.m.keyOf(tr.m.currentIndex()), 2);
  tr.t.edit();
  tr.t.fieldByName("ORD").setAsInteger(0);
  tr.t.post();
  EXPECT_EQ(tr.shown(), "B A .a ");
  // A change of another field keeps the tree and refreshes the row.
  int rebuilt = 0, changed = 0;
  QObject::connect(&tr.m, &DataSetTreeModel::rebuilt, [&] { ++rebuilt; });
  QObject::connect(&tr.m, &QAbstractItemModel::dataChanged, [&] { ++changed; });
  tr.t.edit();
  tr.t.fieldByName("NOME").setAsString("B2");
  tr.t.post();
  EXPECT_EQ(rebuilt, 0);
  EXPECT_GE(changed, 1);
  EXPECT_EQ(tr.shown(), "B2 A .a ");
  tr.add(4, 2, 1, "b");
  EXPECT_EQ(tr.shown(), "B2 .b A .a ");
  ASSERT_TRUE(tr.t.locate("ID", 1));
  tr.t.remove();
  EXPECT_EQ(tr.shown(), "B2 .b a ");
  tr.m.setCurrentIndex(tr.m.indexOfKey(4));
  EXPECT_EQ(tr.t.fieldByName("ID").asInteger(), 4);
}

TEST(DataSetTreeModel, UpdatesInABlockRebuildOnceAtTheEnd) {
  Tree tr{{1, 0, 1, "A"}, {2, 0, 2, "B"}, {3, 0, 3, "C"}};
  int rebuilt = 0;
  QObject::connect(&tr.m, &DataSetTreeModel::rebuilt, [&] { ++rebuilt; });
  tr.m.beginUpdate();
  for (int id : {1, 2, 3}) {
    ASSERT_TRUE(tr.t.locate("ID", id));
    tr.t.edit();
    tr.t.fieldByName("ORD").setAsInteger(10 - id);
    tr.t.post();
  }
  EXPECT_EQ(tr.shown(), "A B C ");  // not yet
  tr.m.endUpdate();
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(tr.shown(), "C B A ");
}

// A row written field by field (a new treatment and its linked rows) is placed once, at
// its post; a cancelled one never shows; an edit that moves a row moves it at its post.
TEST(DataSetTreeModel, EditedRowTakesItsPlaceAtItsPost) {
  Tree tr{{1, 0, 1, "A"}, {2, 0, 2, "B"}};
  QAbstractItemModelTester tester(&tr.m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  int rebuilt = 0;
  QObject::connect(&tr.m, &DataSetTreeModel::rebuilt, [&] { ++rebuilt; });
  tr.t.append();
  tr.t.fieldByName("ID").setAsInteger(3);
  tr.t.fieldByName("PARENT").setAsInteger(2);
  tr.t.fieldByName("ORD").setAsInteger(1);
  tr.t.fieldByName("NOME").setAsString("b");
  EXPECT_EQ(tr.shown(), "A B ");
  EXPECT_EQ(rebuilt, 0);
  tr.t.post();
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(tr.shown(), "A B .b ");
  EXPECT_EQ(tr.m.keyOf(tr.m.currentIndex()), 3);

  tr.t.append();
  tr.t.fieldByName("ID").setAsInteger(4);
  tr.t.fieldByName("NOME").setAsString("via");
  tr.t.cancel();
  EXPECT_EQ(tr.shown(), "A B .b ");
  EXPECT_EQ(tr.m.nodeCount(), 3);

  ASSERT_TRUE(tr.t.locate("ID", 3));
  rebuilt = 0;
  tr.t.edit();
  tr.t.fieldByName("PARENT").setAsInteger(1);
  tr.t.fieldByName("NOME").setAsString("a");
  EXPECT_EQ(tr.shown(), "A B .a ");  // the new name at once, the new place at the post
  tr.t.post();
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(tr.shown(), "A .a B ");
  // Cancelled, an edit leaves the row where it was.
  tr.t.edit();
  tr.t.fieldByName("PARENT").setAsInteger(0);
  tr.t.cancel();
  EXPECT_EQ(tr.shown(), "A .a B ");
}

// A posted row takes the place a tree made from nothing gives it: among siblings of the
// same order after them, and as the parent of rows that named its key before it came.
TEST(DataSetTreeModel, PostedRowPlacedAsAFreshTree) {
  Tree tr{{1, 0, 1, "A"}, {2, 0, 2, "B"}, {5, 9, 1, "orfano"}, {6, 1, 1, "a1"}};
  QAbstractItemModelTester tester(&tr.m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(tr.shown(), "A .a1 orfano B ");
  const auto fresh = [&] {
    DataSetTreeModel m(&tr.t);
    m.setTreeFields("ID", "PARENT", "ORD");
    return m.keysInTreeOrder();
  };
  for (auto [id, parent, ord, name] : std::initializer_list<std::tuple<int, int, int, const char*>>{
           {7, 1, 1, "a2"}, {8, 0, 1, "C"}, {9, 0, 0, "N"}, {10, 10, 0, "se stesso"}, {11, 0, 5, ""}}) {
    tr.add(id, parent, ord, name);
    EXPECT_EQ(tr.m.keysInTreeOrder(), fresh()) << name;
  }
  EXPECT_EQ(tr.shown(), "N .orfano se stesso A .a1 .a2 C B  ");
}

TEST(DataSetTreeModel, EmptyOrClosedDatasetHasNoNodes) {
  Tree tr{};
  EXPECT_EQ(tr.m.rowCount(), 0);
  EXPECT_FALSE(tr.m.currentIndex().isValid());
  tr.add(1, 0, 0, "A");
  EXPECT_EQ(tr.m.rowCount(), 1);
  tr.t.close();
  EXPECT_EQ(tr.m.rowCount(), 0);
}

}  // namespace
