// The grid view's grouping: group rows and their footers, nesting, folding, the
// filter and the dataset's changes regrouping, the dataset rows behind the rows
// shown (current row, selection, deletion, print order), the group-by box and the
// header's pop-up, the grouping kept with the layout; an ungrouped grid unchanged.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "FormSaver.h"
#include "GridExport.h"
#include "GridView.h"
#include "MemDataSet.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

namespace {

using Kind = ui::TGridGroupModel::RowKind;

class GridGroups : public ::testing::Test {
protected:
  ds::MemDataSet mem;
  ui::TGridView grid;

  void SetUp() override {
    mem.addField("CF", ds::FieldType::String, 16).setDisplayLabel("CF");
    mem.addField("ANNO", ds::FieldType::Integer).setDisplayLabel("Anno");
    mem.addField("NOME", ds::FieldType::String, 30).setDisplayLabel("Nome");
    mem.addField("IMPORTO", ds::FieldType::Integer).setDisplayLabel("Importo");
    mem.open();
    // dataset rows 0..5; one without a tax code
    const struct {
      const char* cf;
      int anno;
      const char* nome;
      int importo;
    } rows[] = {{"B", 2024, "Bianchi", 5},  {"A", 2025, "Rossi", 10}, {"", 2024, "Neri", 7},
                {"A", 2024, "Rossi", 20}, {"B", 2024, "Bianchi", 1}, {"A", 2025, "Rossi", 3}};
    for (const auto& r : rows) {
      mem.append();
      if (*r.cf) mem.fieldByName("CF").setAsString(r.cf);
      mem.fieldByName("ANNO").setAsInteger(r.anno);
      mem.fieldByName("NOME").setAsString(r.nome);
      mem.fieldByName("IMPORTO").setAsInteger(r.importo);
      mem.post();
    }
    grid.setDataSet(&mem);
    grid.setFooterSummary("IMPORTO", ui::TGridView::Summary::Sum);
    grid.setFooterSummary("NOME", ui::TGridView::Summary::Count);
  }

  QAbstractItemModel* shown() const { return grid.table()->model(); }
  // Each row the table shows: "G0 text", "F0 sum/count", or the data row's name and amount.
  QStringList rows() const {
    QStringList out;
    const ui::TGridGroupModel* g = grid.groupModel();
    const int nome = grid.columnOfField("NOME"), imp = grid.columnOfField("IMPORTO");
    for (int r = 0; r < shown()->rowCount(); ++r) {
      switch (g->rowKind(r)) {
        case Kind::Group: out << QString("G%1 %2").arg(g->groupLevel(r)).arg(g->groupText(r)); break;
        case Kind::Footer:
          out << QString("F%1 %2/%3")
                     .arg(g->groupLevel(r))
                     .arg(shown()->index(r, imp).data().toString(), shown()->index(r, nome).data().toString());
          break;
        default:
          out << shown()->index(r, nome).data().toString() + " " + shown()->index(r, imp).data().toString();
      }
    }
    return out;
  }
  QList<int> order() const {
    QList<int> out;
    for (int i = 0; i < grid.visibleRowCount(); ++i) out << grid.datasetRow(i);
    return out;
  }
  int rowOfText(const QString& start) const {
    const QStringList r = rows();
    for (int i = 0; i < r.size(); ++i)
      if (r[i].startsWith(start)) return i;
    return -1;
  }
};

TEST_F(GridGroups, GroupRowsFoldAndCloseWithTheirSums) {
  grid.setGroupFields({"cf"});
  EXPECT_EQ(grid.groupFields(), QStringList{"CF"});
  // new groups start folded; the empty value first, then the values' order
  EXPECT_EQ(rows(), (QStringList{"G0 CF:  (1)", "G0 CF: A (3)", "G0 CF: B (2)"}));
  grid.groupModel()->setExpanded(1, true);
  EXPECT_EQ(rows(), (QStringList{"G0 CF:  (1)", "G0 CF: A (3)", "Rossi 10", "Rossi 20", "Rossi 3", "F0 33/3",
                                 "G0 CF: B (2)"}));
  // the grid's footer still sums every row
  EXPECT_EQ(grid.footerText("IMPORTO"), "46");
  // the print order walks the groups, rows in the dataset's order within a group
  EXPECT_EQ(order(), (QList<int>{2, 1, 3, 5, 0, 4}));
  // exports write the rows as shown, group rows and footers included
  lmtest::TempDir tmp;
  ASSERT_TRUE(ui::ExportGridToHtml(grid, tmp.file("g.html")));
  QFile html(tmp.file("g.html"));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(html.readAll());
  EXPECT_TRUE(text.contains("<td>CF: A (3)</td>")) << text.toStdString();
  EXPECT_TRUE(text.contains("<td>33</td>"));
  grid.expandAll(false);
  EXPECT_EQ(shown()->rowCount(), 3);
  // nested: a group per year inside each tax code, each with its own footer
  grid.setGroupFields({"CF", "ANNO"});
  grid.expandAll();
  EXPECT_EQ(rows(), (QStringList{"G0 CF:  (1)",   "G1 Anno: 2024 (1)", "Neri 7",     "F1 7/1",   "F0 7/1",
                                 "G0 CF: A (3)",  "G1 Anno: 2024 (1)", "Rossi 20",   "F1 20/1",  "G1 Anno: 2025 (2)",
                                 "Rossi 10",      "Rossi 3",           "F1 13/2",    "F0 33/3",  "G0 CF: B (2)",
                                 "G1 Anno: 2024 (2)", "Bianchi 5",     "Bianchi 1",  "F1 6/2",   "F0 6/2"}));
  // folding an outer group hides its inner groups and footers, and comes back the same
  const QStringList open = rows();
  const int a = rowOfText("G0 CF: A");
  grid.groupModel()->setExpanded(a, false);
  EXPECT_EQ(rows().size(), open.size() - 8);
  grid.groupModel()->setExpanded(a, true);
  EXPECT_EQ(rows(), open);
  // without summaries there are no footer rows
  grid.setFooterSummary("IMPORTO", ui::TGridView::Summary::None);
  grid.setFooterSummary("NOME", ui::TGridView::Summary::None);
  EXPECT_FALSE(rows().join('|').contains("F0"));
  // ungrouped: the rows one to one again
  grid.setGroupFields({});
  EXPECT_EQ(shown()->rowCount(), 6);
  EXPECT_EQ(order(), (QList<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(shown()->index(2, grid.columnOfField("NOME")).data().toString(), "Neri");
}

TEST(GridSectionedFormat, SectionsPatternsAndSigns) {
  const struct {
    double value;
    const char* format;
    const char* text;
  } cases[] = {
      {1234.4, "Entrate #,##;;Entrate 0", "Entrate 1.234"},
      {1234.6, "Entrate #,##;;Entrate 0", "Entrate 1.235"},
      {0, "Entrate #,##;;Entrate 0", "Entrate 0"},
      {-50, "Uscite #,##;;Uscite 0", "-Uscite 50"},      // empty negative section: the positive one, signed
      {-50, "#,##0.00;(#,##0.00)", "(50,00)"},          // a negative section of its own
      {0, "#,##0.00 euro", "0,00 euro"},                // no zero section: the positive one
      {1234567.891, "Totale #,##0.00", "Totale 1.234.567,89"},
      {12, "nessun numero", "nessun numero"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::FormatSectioned(c.value, c.format), c.text) << c.format << " " << c.value;
}

TEST_F(GridGroups, GroupFootersTakeTheirSectionedFormat) {
  grid.setGroupSummaryFormat("importo", "Entrate #,##;;Entrate 0");
  grid.setGroupFields({"CF"});
  grid.groupModel()->setExpanded(1, true);
  EXPECT_EQ(rows()[rowOfText("F0")], "F0 Entrate 33/3");
  EXPECT_EQ(grid.footerText("IMPORTO"), "46");  // the grid's own footer keeps the cells' format
}

TEST_F(GridGroups, FilterAndDataChangesRegroup) {
  grid.setGroupFields({"CF"});
  grid.expandAll();
  grid.setColumnFilterText("IMPORTO", ">4");
  EXPECT_EQ(grid.visibleRowCount(), 4);
  EXPECT_EQ(rows(), (QStringList{"G0 CF:  (1)", "Neri 7", "F0 7/1", "G0 CF: A (2)", "Rossi 10", "Rossi 20", "F0 30/2",
                                 "G0 CF: B (1)", "Bianchi 5", "F0 5/1"}));
  EXPECT_EQ(order(), (QList<int>{2, 1, 3, 0}));
  grid.clearFilter();
  EXPECT_EQ(grid.visibleRowCount(), 6);
  // an edited amount changes its group's footer; an edited tax code moves the row,
  // and the open groups stay open
  mem.setRecNo(6);  // Rossi 3
  mem.edit();
  mem.fieldByName("IMPORTO").setAsInteger(30);
  mem.post();
  EXPECT_TRUE(rows().contains("F0 60/3"));
  mem.setRecNo(4);  // Rossi 20
  mem.edit();
  mem.fieldByName("CF").setAsString("B");
  mem.post();
  EXPECT_TRUE(rows().contains("G0 CF: A (2)"));
  EXPECT_TRUE(rows().contains("G0 CF: B (3)"));
  EXPECT_TRUE(rows().contains("F0 26/3"));
  // a row appended and one removed
  mem.append();
  mem.fieldByName("CF").setAsString("C");
  mem.fieldByName("NOME").setAsString("Verdi");
  mem.fieldByName("IMPORTO").setAsInteger(2);
  mem.post();
  EXPECT_EQ(rows().last(), "G0 CF: C (1)");  // a new group starts folded
  mem.setRecNo(3);  // Neri
  mem.remove();
  EXPECT_FALSE(rows().join('|').contains("Neri"));
  EXPECT_EQ(grid.visibleRowCount(), 6);
}

TEST_F(GridGroups, GroupRowsAreNotDataSetRows) {
  ui::ScriptedPrompter prompter;
  grid.setGroupFields({"CF"});
  grid.expandAll();
  grid.setMultiSelect(true);
  grid.setDeletingAllowed(true);
  QTableView* t = grid.table();
  // the row the user makes current is the dataset's current row; a group row moves nothing
  const int bianchi1 = rowOfText("Bianchi 1");
  t->setCurrentIndex(shown()->index(bianchi1, 0));
  EXPECT_EQ(mem.recNo(), 5);
  EXPECT_EQ(grid.datasetRowOf(t->currentIndex()), 4);
  t->setCurrentIndex(shown()->index(rowOfText("G0 CF: A"), 0));
  EXPECT_EQ(mem.recNo(), 5);
  EXPECT_EQ(grid.datasetRowOf(t->currentIndex()), -1);
  // group and footer rows are neither edited nor counted in the selection
  const QModelIndex footer = shown()->index(rowOfText("F0 33/3"), grid.columnOfField("IMPORTO"));
  EXPECT_FALSE(shown()->setData(footer, 99));
  EXPECT_FALSE(shown()->flags(footer) & Qt::ItemIsSelectable);
  // an edit in the grid goes to the dataset row behind it
  const QModelIndex rossi20 = shown()->index(rowOfText("Rossi 20"), grid.columnOfField("IMPORTO"));
  EXPECT_TRUE(shown()->setData(rossi20, 21));
  mem.setRecNo(4);
  EXPECT_EQ(mem.fieldByName("IMPORTO").asInteger(), 21);
  t->selectionModel()->clearSelection();
  for (const char* r : {"G0 CF: A", "Rossi 10", "Rossi 3"})
    t->selectionModel()->select(shown()->index(rowOfText(r), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(grid.selectedRows(), (QList<int>{1, 5}));
  prompter.answer(ui::Button::Yes);
  EXPECT_EQ(grid.deleteSelectedRows(), 2);
  EXPECT_EQ(mem.recordCount(), 4);
  EXPECT_TRUE(rows().contains("G0 CF: A (1)"));
  // after a regrouping the dataset's row is still the grid's current row
  t->setCurrentIndex(shown()->index(rowOfText("Bianchi 1"), 0));
  EXPECT_EQ(mem.recNo(), 4);
  grid.setColumnFilterText("NOME", "Bianchi");
  EXPECT_EQ(grid.datasetRowOf(t->currentIndex()), 3);
}

TEST_F(GridGroups, TheBoxAndTheHeaderPopupGroup) {
  EXPECT_FALSE(grid.groupingAllowed());
  grid.setGroupingAllowed(true);
  EXPECT_TRUE(grid.groupingAllowed());
  EXPECT_TRUE(grid.groupByBox()->findChild<QWidget*>("GroupByHint"));
  QMenu* menu = grid.headerPopupMenu(grid.columnOfField("ANNO"));
  QAction* a = menu->findChild<QAction*>("RaggruppaColonna");
  if (!a) a = menu->actions().value(0);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->isChecked());
  a->trigger();
  grid.headerPopupMenu(grid.columnOfField("CF"))->actions().value(0)->trigger();
  EXPECT_EQ(grid.groupFields(), (QStringList{"ANNO", "CF"}));
  EXPECT_TRUE(grid.headerPopupMenu(grid.columnOfField("ANNO"))->actions().value(0)->isChecked());
  // a click on a box entry ungroups that field only
  auto* anno = grid.groupByBox()->findChild<QToolButton*>("Gruppo_ANNO");
  ASSERT_TRUE(anno);
  EXPECT_EQ(anno->text(), "Anno");
  anno->click();
  EXPECT_EQ(grid.groupFields(), QStringList{"CF"});
  // hiding the box keeps the grouping
  grid.setGroupingAllowed(false);
  EXPECT_EQ(grid.groupFields(), QStringList{"CF"});
  EXPECT_TRUE(grid.headerPopupMenu(grid.columnOfField("CF"))->actions().value(0)->isEnabled());  // to ungroup
  EXPECT_FALSE(grid.headerPopupMenu(grid.columnOfField("NOME"))->actions().value(0)->isEnabled());
  // a field the grid does not show is no group
  grid.setGroupFields({"MANCA"});
  EXPECT_TRUE(grid.groupFields().isEmpty());
}

TEST_F(GridGroups, AColumnDraggedIntoTheBoxGroupsAndKeepsItsPlace) {
  grid.setGroupingAllowed(true);
  grid.resize(800, 400);
  grid.show();
  QHeaderView* h = grid.header();
  QWidget* hv = h->viewport();
  const int nome = grid.columnOfField("NOME");
  const QPoint from(h->sectionViewportPosition(nome) + h->sectionSize(nome) / 2, h->height() / 2);
  const QPoint overBox = hv->mapFromGlobal(grid.groupByBox()->mapToGlobal(grid.groupByBox()->rect().center()));
  QTest::mousePress(hv, Qt::LeftButton, {}, from);
  QTest::mouseMove(hv, from + QPoint(-40, 0));  // the header starts moving the column
  QTest::mouseMove(hv, overBox);
  QTest::mouseRelease(hv, Qt::LeftButton, {}, overBox);
  QTRY_COMPARE(grid.groupFields(), QStringList{"NOME"});
  EXPECT_EQ(h->visualIndex(nome), 2);  // not moved by the drag
  EXPECT_TRUE(grid.groupByBox()->findChild<QToolButton*>("Gruppo_NOME"));
  // a drag that ends elsewhere groups nothing
  grid.setGroupFields({});
  QTest::mousePress(hv, Qt::LeftButton, {}, from);
  QTest::mouseMove(hv, from + QPoint(0, 200));
  QTest::mouseRelease(hv, Qt::LeftButton, {}, from + QPoint(0, 200));
  QCoreApplication::processEvents();
  EXPECT_TRUE(grid.groupFields().isEmpty());
}

TEST_F(GridGroups, TheLayoutKeepsTheGrouping) {
  const QString name = "GridGroups.cxGrid1";
  grid.header()->moveSection(grid.header()->visualIndex(grid.columnOfField("NOME")), 0);
  grid.setGroupFields({"ANNO", "CF"});
  grid.saveLayout(name);
  {
    ui::TGridView other;
    other.setDataSet(&mem);
    other.restoreLayout(name);
    EXPECT_EQ(other.groupFields(), (QStringList{"ANNO", "CF"}));
    EXPECT_EQ(other.header()->logicalIndex(0), other.columnOfField("NOME"));
    // the group rows' text goes to the first column shown (exports read it there)
    EXPECT_EQ(other.table()->model()->index(0, other.columnOfField("NOME")).data().toString(), "Anno: 2024 (4)");
    other.setGroupFields({});
    other.saveLayout(name);  // an ungrouping is remembered
  }
  ui::TGridView third;
  third.setDataSet(&mem);
  grid.restoreLayout(name);
  EXPECT_TRUE(grid.groupFields().isEmpty());
  // "Ripristina default" removes the grouping with the layout
  grid.setGroupFields({"CF"});
  grid.saveLayout(name);
  EXPECT_TRUE(ui::DeleteGridLayout(name));
  third.restoreLayout(name);
  EXPECT_TRUE(third.groupFields().isEmpty());
}

TEST_F(GridGroups, UngroupedRowsPassOneToOne) {
  // appending and removing keep the selection where it was, as before grouping existed
  QTableView* t = grid.table();
  t->setCurrentIndex(shown()->index(2, 0));
  mem.append();
  mem.fieldByName("NOME").setAsString("Gialli");
  mem.post();
  EXPECT_EQ(shown()->rowCount(), 7);
  EXPECT_EQ(t->currentIndex().row(), 2);
  EXPECT_EQ(shown()->index(6, grid.columnOfField("NOME")).data().toString(), "Gialli");
  EXPECT_FALSE(grid.groupModel()->grouped());
  EXPECT_EQ(shown()->headerData(grid.columnOfField("IMPORTO"), Qt::Horizontal).toString(), "Importo");
}

}  // namespace
