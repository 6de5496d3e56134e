// The line of an empty list shows while the model has no rows and goes with the first.
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include "EmptyListText.h"

TEST(EmptyListText, ShownOnlyWhileTheListHasNoRows) {
  QTableView view;
  const QString text = "Nessun listino: crearlo in Configurazione generale > Elenco Prestazioni";
  ui::SetEmptyListText(&view, text);  // before the model
  EXPECT_EQ(ui::ShownEmptyListText(&view), text);
  QStandardItemModel model(0, 2);
  view.setModel(&model);
  EXPECT_EQ(ui::ShownEmptyListText(&view), text);
  model.appendRow({new QStandardItem("OTT"), new QStandardItem("Otturazione")});
  EXPECT_EQ(ui::ShownEmptyListText(&view), "");
  model.removeRows(0, 1);
  EXPECT_EQ(ui::ShownEmptyListText(&view), text);
  ui::SetEmptyListText(&view, "");
  EXPECT_EQ(ui::ShownEmptyListText(&view), "");
}
