// The labelled edit: where its label goes, and the label following the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "LabeledDBEdit.h"

TEST(LabeledDBEdit, LabelPlaceByPositionAndSpacing) {
  struct Case {
    TLabelPosition pos;
    int spacing;
    QPoint at;
  } cases[] = {
      {TLabelPosition::lpAbove, 3, {100, 200 - 13 - 3}},
      {TLabelPosition::lpBelow, 3, {100, 200 + 21 + 3}},
      {TLabelPosition::lpLeft, 3, {100 - 40 - 3, 204}},  // 21 high box, 13 high label: 4 below the top
      {TLabelPosition::lpRight, 5, {100 + 80 + 5, 204}},
      {TLabelPosition::lpLeft, 0, {60, 204}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TLabeledDBEdit::LabelPlace(c.pos, c.spacing, QRect(100, 200, 80, 21), QSize(40, 13)), c.at)
        << int(c.pos);
  // Rounding toward zero when the label is the taller one.
  EXPECT_EQ(TLabeledDBEdit::LabelPlace(TLabelPosition::lpRight, 3, QRect(0, 10, 10, 10), QSize(5, 13)).y(), 9);
}

TEST(LabeledDBEdit, LabelFollowsTheBox) {
  QWidget page;
  auto* e = new TLabeledDBEdit(&page);
  e->EditLabel()->setText("Allergie");
  e->EditLabel()->resize(40, 13);
  e->SetBounds(100, 200, 80, 21);
  EXPECT_EQ(e->EditLabel()->parentWidget(), &page);
  EXPECT_EQ(e->EditLabel()->pos(), QPoint(100, 184));
  e->SetLabelPosition(TLabelPosition::lpLeft);
  EXPECT_EQ(e->EditLabel()->pos(), QPoint(57, 204));
  page.show();
  EXPECT_TRUE(e->EditLabel()->isVisible());
  e->move(10, 10);  // shown: the move itself carries the label
  EXPECT_EQ(e->EditLabel()->pos(), QPoint(-33, 14));

  e->hide();
  EXPECT_FALSE(e->EditLabel()->isVisible());
  e->show();
  e->setEnabled(false);
  EXPECT_FALSE(e->EditLabel()->isEnabled());
  e->setLayoutDirection(Qt::RightToLeft);
  EXPECT_EQ(e->EditLabel()->layoutDirection(), Qt::RightToLeft);

  // Freed on its own: the box goes on without it.
  delete e->EditLabel();
  EXPECT_EQ(e->EditLabel(), nullptr);
  e->move(20, 20);
  e->SetLabelSpacing(8);
}

TEST(LabeledDBEdit, RenameInDesignState) {
  QWidget page;
  auto* e = new TLabeledDBEdit(&page);
  e->setObjectName("Edit1");
  e->EditLabel()->setText("EDIT1");
  e->setText("x");
  e->SetName("Allergie", true);
  EXPECT_EQ(e->EditLabel()->text(), "Allergie");
  EXPECT_TRUE(e->text().isEmpty());

  e->EditLabel()->setText("Domanda");
  e->SetName("Farmaci", true);
  EXPECT_EQ(e->EditLabel()->text(), "Domanda");
  e->setText("y");
  e->SetName("Altro", false);
  EXPECT_EQ(e->objectName(), "Altro");
  EXPECT_EQ(e->text(), "y");
}

