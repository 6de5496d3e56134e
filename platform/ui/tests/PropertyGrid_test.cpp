// The vertical property grid: editors write their fields, rows are found by name,
// hidden, made read-only (and stay so while the dataset moves), categories fold.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "MemDataSet.h"
#include "PropertyGrid.h"

namespace {

struct Rows {
  ds::MemDataSet t;
  Rows() {
    t.addField("DESCRIZIONE", ds::FieldType::String, 10);
    t.addField("PREZZO", ds::FieldType::Currency);
    t.addField("STATO", ds::FieldType::String, 1);
    t.addField("DOTTORE", ds::FieldType::String, 2);
    t.addField("DATA", ds::FieldType::Date);
    t.open();
    for (const char* d : {"Otturaz.", "Corona"}) {
      t.append();
      t.fieldByName("DESCRIZIONE").setAsString(d);
      t.fieldByName("STATO").setAsString("0");
      t.post();
    }
    t.first();
  }
};

struct Grid {
  Rows rows;
  ui::PropertyGrid grid{&rows.t};
  Grid() {
    grid.addCategory("CatPrest", "Prestazione");
    grid.addRow("DESCRIZIONE", "Descrizione", ui::PropertyEditor::Text, {.category = "CatPrest"});
    grid.addRow("PREZZO", "Prezzo", ui::PropertyEditor::Currency, {.category = "CatPrest"});
    grid.addCategory("CatAltro", "Altro");
    grid.addRow("STATO", "Esclusa", ui::PropertyEditor::Check, {.category = "CatAltro", .checkValues = {"1", "0"}});
    grid.addRow("DOTTORE", "Operatore", ui::PropertyEditor::PickList,
                {.name = "cxDBVerticalGrid1LKDottore", .category = "CatAltro",
                 .items = {{"AB - Bianchi", "AB"}, {"CD - Rossi", "CD"}}, .tag = 3});
    grid.addRow("DATA", "Data", ui::PropertyEditor::Date);
    grid.resize(300, 400);
    grid.show();
  }
  template <class T>
  T* at(const char* name) {
    return qobject_cast<T*>(grid.editor(name));
  }
};

}  // namespace

TEST(lmui_PropertyGrid, EditorsAreNamedAfterTheirFieldsAndWriteThemIntoTheRow) {
  Grid g;
  EXPECT_EQ(g.grid.rowNames(), (QStringList{"cxDBVerticalGrid1DESCRIZIONE1", "cxDBVerticalGrid1PREZZO1",
                                            "cxDBVerticalGrid1STATO1", "cxDBVerticalGrid1LKDottore",
                                            "cxDBVerticalGrid1DATA1"}));
  // Found by objectName as well, and without regard to case.
  EXPECT_EQ(g.grid.findChild<QLineEdit*>("cxDBVerticalGrid1DESCRIZIONE1"), g.grid.editor("CXDBVERTICALGRID1descrizione1"));
  EXPECT_EQ(g.grid.tag("cxDBVerticalGrid1LKDottore"), 3);
  EXPECT_EQ(g.grid.tag("nessuna"), -1);
  EXPECT_EQ(g.at<QLineEdit>("cxDBVerticalGrid1DESCRIZIONE1")->text(), "Otturaz.");
  EXPECT_EQ(g.at<QLineEdit>("cxDBVerticalGrid1DESCRIZIONE1")->maxLength(), 10);

  QTest::keyClicks(g.at<QLineEdit>("cxDBVerticalGrid1DESCRIZIONE1"), "2");
  g.at<QDoubleSpinBox>("cxDBVerticalGrid1PREZZO1")->setValue(80.5);
  g.at<QCheckBox>("cxDBVerticalGrid1STATO1")->click();
  g.at<QComboBox>("cxDBVerticalGrid1LKDottore")->setCurrentIndex(1);
  g.at<QDateEdit>("cxDBVerticalGrid1DATA1")->setDate(QDate(2026, 3, 4));
  EXPECT_EQ(g.rows.t.state(), ds::State::Edit);
  g.rows.t.post();
  EXPECT_EQ(g.rows.t.fieldByName("DESCRIZIONE").asString(), "Otturaz.2");
  EXPECT_EQ(g.rows.t.fieldByName("PREZZO").asCurrency(), Currency::fromString("80,5"));
  EXPECT_EQ(g.rows.t.fieldByName("STATO").asString(), "1");
  EXPECT_EQ(g.rows.t.fieldByName("DOTTORE").asString(), "CD");
  EXPECT_EQ(g.rows.t.fieldByName("DATA").asDate(), QDate(2026, 3, 4));

  // The editors follow the dataset; an empty date shows blank.
  g.rows.t.next();
  EXPECT_EQ(g.at<QLineEdit>("cxDBVerticalGrid1DESCRIZIONE1")->text(), "Corona");
  EXPECT_FALSE(g.at<QCheckBox>("cxDBVerticalGrid1STATO1")->isChecked());
  EXPECT_EQ(g.at<QComboBox>("cxDBVerticalGrid1LKDottore")->currentIndex(), -1);
  EXPECT_EQ(g.at<QDateEdit>("cxDBVerticalGrid1DATA1")->text().trimmed(), "");
}

TEST(lmui_PropertyGrid, HiddenAndReadOnlyRowsStaySoWhileTheDataSetMoves) {
  Grid g;
  g.grid.setRowVisible("cxDBVerticalGrid1PREZZO1", false);
  g.grid.setRowVisible("sconosciuta", false);  // ignored
  EXPECT_FALSE(g.grid.rowVisible("cxDBVerticalGrid1PREZZO1"));
  EXPECT_FALSE(g.grid.rowShown("cxDBVerticalGrid1PREZZO1"));
  EXPECT_TRUE(g.grid.rowShown("cxDBVerticalGrid1DESCRIZIONE1"));

  g.grid.setRowReadOnly("cxDBVerticalGrid1DESCRIZIONE1", true);
  g.grid.setRowReadOnly("cxDBVerticalGrid1STATO1", true);
  // The binder shows each row again after a move, an edit and a cancel: the owner's
  // read-only state must survive them.
  g.rows.t.next();
  g.rows.t.edit();
  g.rows.t.cancel();
  auto* descr = g.at<QLineEdit>("cxDBVerticalGrid1DESCRIZIONE1");
  EXPECT_TRUE(descr->isReadOnly());
  QTest::keyClicks(descr, "X");
  g.at<QCheckBox>("cxDBVerticalGrid1STATO1")->setFocus();
  QTest::mouseClick(g.at<QCheckBox>("cxDBVerticalGrid1STATO1"), Qt::LeftButton);
  EXPECT_EQ(g.rows.t.state(), ds::State::Browse);
  EXPECT_EQ(g.rows.t.fieldByName("DESCRIZIONE").asString(), "Corona");

  g.grid.setRowReadOnly("cxDBVerticalGrid1DESCRIZIONE1", false);
  QTest::keyClicks(descr, "X");
  EXPECT_EQ(g.rows.t.fieldByName("DESCRIZIONE").asString(), "CoronaX");
}

TEST(lmui_PropertyGrid, AFoldedCategoryHidesItsRows) {
  Grid g;
  EXPECT_TRUE(g.grid.categoryExpanded("CatAltro"));
  g.grid.setCategoryExpanded("CatAltro", false);
  QCoreApplication::processEvents();
  EXPECT_FALSE(g.grid.categoryExpanded("CatAltro"));
  EXPECT_FALSE(g.grid.rowShown("cxDBVerticalGrid1STATO1"));
  EXPECT_TRUE(g.grid.rowVisible("cxDBVerticalGrid1STATO1"));  // its own state is kept
  EXPECT_FALSE(g.grid.editor("cxDBVerticalGrid1STATO1")->isVisible());
  EXPECT_TRUE(g.grid.rowShown("cxDBVerticalGrid1PREZZO1"));
  EXPECT_TRUE(g.grid.rowShown("cxDBVerticalGrid1DATA1"));  // top level
  // A click on the category's title folds and unfolds it the way the user does.
  QTreeWidget* tree = g.grid.tree();
  QTreeWidgetItem* cat = tree->topLevelItem(1);
  ASSERT_EQ(cat->text(0), "Altro");
  tree->expandItem(cat);
  EXPECT_TRUE(g.grid.rowShown("cxDBVerticalGrid1LKDottore"));
}

// A category's title spans the caption and the editor column, nested ones and those
// added to a grid already shown too; editor rows keep their two columns.
TEST(lmui_PropertyGrid, CategoryTitlesSpanBothColumns) {
  Grid g;
  g.grid.addCategory("Sotto", "Sotto Categorie", "CatAltro");
  g.grid.addRow("DESCRIZIONE", "Altra", ui::PropertyEditor::Text, {.name = "Altra", .category = "Sotto"});
  QCoreApplication::processEvents();
  QTreeWidget* tree = g.grid.tree();
  QAbstractItemModel* m = tree->model();
  const QModelIndex altro = m->index(1, 0);
  ASSERT_EQ(m->index(2, 0, altro).data().toString(), "Sotto Categorie");
  // The caption cell of a title reaches the end of the editor column.
  for (const QModelIndex& title : {m->index(0, 0), altro, m->index(2, 0, altro)}) {
    EXPECT_TRUE(tree->isFirstColumnSpanned(title.row(), title.parent())) << title.data().toString().toStdString();
    EXPECT_EQ(tree->visualRect(title).right() + 1, tree->header()->length()) << title.data().toString().toStdString();
  }
  const QModelIndex row = m->index(0, 0, altro);
  EXPECT_FALSE(tree->isFirstColumnSpanned(row.row(), altro));
  EXPECT_EQ(tree->visualRect(row).right() + 1, tree->columnWidth(0));
  EXPECT_LT(tree->columnWidth(0), tree->header()->length());
  EXPECT_TRUE(g.grid.rowShown("Altra"));
}

// A category nested in another sits among the outer one's rows where it was added, folds
// on its own, is hidden by the outer fold, and its fold is kept in the layout.
TEST(lmui_PropertyGrid, NestedCategoryFoldsWithinItsParent) {
  QByteArray saved;
  {
    Rows rows;
    ui::PropertyGrid grid(&rows.t);
    grid.addCategory("Generali", "Dati generali");
    grid.addRow("DESCRIZIONE", "Descrizione", ui::PropertyEditor::Text, {.category = "Generali"});
    grid.addCategory("Sotto", "Sotto Categorie", "Generali");
    grid.addRow("STATO", "1", ui::PropertyEditor::Text, {.category = "Sotto"});
    grid.addRow("DOTTORE", "Dottore", ui::PropertyEditor::Text, {.category = "Generali"});
    grid.addCategory("Stray", "Senza padre", "NonEsiste");  // an unknown parent: top level
    grid.show();
    QTreeWidget* tree = grid.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* outer = tree->topLevelItem(0);
    ASSERT_EQ(outer->childCount(), 3);
    EXPECT_EQ(outer->child(1)->text(0), "Sotto Categorie");
    EXPECT_EQ(outer->child(1)->child(0)->text(0), "1");
    EXPECT_EQ(outer->child(2)->text(0), "Dottore");
    EXPECT_TRUE(grid.rowShown("cxDBVerticalGrid1STATO1"));
    grid.setCategoryExpanded("Generali", false);
    EXPECT_FALSE(grid.rowShown("cxDBVerticalGrid1STATO1"));
    grid.setCategoryExpanded("Generali", true);
    grid.setCategoryExpanded("Sotto", false);
    EXPECT_FALSE(grid.rowShown("cxDBVerticalGrid1STATO1"));
    EXPECT_TRUE(grid.rowShown("cxDBVerticalGrid1DOTTORE1"));
    saved = grid.layout();
  }
  Rows rows;
  ui::PropertyGrid grid(&rows.t);
  grid.addCategory("Generali", "Dati generali");
  grid.addCategory("Sotto", "Sotto Categorie", "Generali");
  grid.addRow("STATO", "1", ui::PropertyEditor::Text, {.category = "Sotto"});
  grid.restoreLayout(saved);
  EXPECT_FALSE(grid.categoryExpanded("Sotto"));
  EXPECT_TRUE(grid.categoryExpanded("Generali"));
}

namespace {

// A grid that writes on leaving: keys leave the field alone until the row is left; the
// validator's value is stored and shown; a "..." button tells its row; commitPending
// writes the text being typed.
TEST(PropertyGrid, WriteOnLeaveValidatorAndButton) {
  Rows rows;
  ui::PropertyGrid grid(&rows.t);
  grid.setWriteOnLeave(true);
  int validated = 0;
  ui::PropertyRowOptions o;
  o.ellipsis = true;
  o.validate = [&validated](const QVariant& v) {
    ++validated;
    return QVariant(v.toString().toUpper());
  };
  grid.addRow("DESCRIZIONE", "Descrizione", ui::PropertyEditor::Text, o);
  grid.show();
  auto* e = qobject_cast<QLineEdit*>(grid.editor("cxDBVerticalGrid1DESCRIZIONE1"));
  ASSERT_NE(e, nullptr);
  e->selectAll();
  QTest::keyClicks(e, "ponte");
  EXPECT_EQ(rows.t.fieldByName("DESCRIZIONE").asString(), "Otturaz.");
  EXPECT_EQ(validated, 0);
  emit e->editingFinished();
  EXPECT_EQ(rows.t.fieldByName("DESCRIZIONE").asString(), "PONTE");
  EXPECT_EQ(e->text(), "PONTE");
  EXPECT_EQ(validated, 1);
  emit e->editingFinished();  // nothing typed since: nothing written again
  EXPECT_EQ(validated, 1);
  QTest::keyClicks(e, "x");
  grid.commitPending();
  EXPECT_EQ(rows.t.fieldByName("DESCRIZIONE").asString(), "PONTEX");
  QString clicked;
  QObject::connect(&grid, &ui::PropertyGrid::ellipsisClicked, [&clicked](const QString& n) { clicked = n; });
  auto* b = qobject_cast<QAbstractButton*>(grid.button("cxDBVerticalGrid1DESCRIZIONE1"));
  ASSERT_NE(b, nullptr);
  b->click();
  EXPECT_EQ(clicked, "cxDBVerticalGrid1DESCRIZIONE1");
  rows.t.cancel();
}

// The user's layout (hidden rows, folded categories) comes back on another grid.
TEST(PropertyGrid, LayoutRoundTrip) {
  QByteArray saved;
  {
    Grid g;
    int changes = 0;
    QObject::connect(&g.grid, &ui::PropertyGrid::layoutChanged, [&changes] { ++changes; });
    g.grid.setCategoryExpanded("CatAltro", false);
    EXPECT_EQ(changes, 1);
    g.grid.setRowVisible("cxDBVerticalGrid1DATA1", false);
    saved = g.grid.layout();
  }
  Grid g;
  int changes = 0;
  QObject::connect(&g.grid, &ui::PropertyGrid::layoutChanged, [&changes] { ++changes; });
  g.grid.restoreLayout(saved);
  EXPECT_EQ(changes, 0);  // restoring is not the user's change
  EXPECT_FALSE(g.grid.categoryExpanded("CatAltro"));
  EXPECT_FALSE(g.grid.rowVisible("cxDBVerticalGrid1DATA1"));
  EXPECT_TRUE(g.grid.rowVisible("cxDBVerticalGrid1PREZZO1"));
}

}  // namespace
