// The zone labels: building, the states by tag and colour, the filter's reset,
// and a control image of the panel.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "ZonePanel.h"

namespace {

const QColor kSilver(192, 192, 192), kRed(255, 0, 0);

struct Panel {
  QWidget host;
  TZonePanel z;
  QList<QLabel*> clicked;
  explicit Panel(bool filter = true) {
    host.resize(340, 40);
    z.CreaZonePanel(&host, filter, [this](QLabel* l) { clicked << l; });
  }
  QStringList withTag(int tag) const {
    QStringList out;
    for (QLabel* l : z.flist)
      if (l != z.Lreset && TZonePanel::LabelTag(l) == tag) out << l->text();
    return out;
  }
};

}  // namespace

TEST(ZonePanel, BuildsThe34LabelsInOrder) {
  Panel p;
  ASSERT_EQ(p.z.flist.size(), 34);
  EXPECT_EQ(p.z.flist.first()->text(), "GL");
  EXPECT_EQ(p.z.flist[1]->text(), "18");
  EXPECT_EQ(p.z.flist[8]->text(), "11");
  EXPECT_EQ(p.z.flist[9]->text(), "21");
  EXPECT_EQ(p.z.flist[17]->text(), "48");
  EXPECT_EQ(p.z.flist[25]->text(), "31");
  EXPECT_EQ(p.z.flist[32]->text(), "38");
  EXPECT_EQ(p.z.flist.last(), p.z.Lreset);
  EXPECT_EQ(p.z.Lreset->toolTip(), "Reset filtro");
  // Upper row above the lower one, "18" and "48" in one column.
  EXPECT_LT(p.z.Label("18")->y(), p.z.Label("48")->y());
  EXPECT_EQ(p.z.Label("18")->x(), p.z.Label("48")->x());
  EXPECT_LT(p.z.Label("11")->x(), p.z.Label("21")->x());
  EXPECT_EQ(p.withTag(0).size(), 33);
  EXPECT_EQ(TZonePanel::LabelTag(p.z.Lreset), 3);
  Panel hidden(false);
  EXPECT_EQ(hidden.z.flist.size(), 34);
  EXPECT_FALSE(hidden.z.Lreset->isVisibleTo(&hidden.host));
}

TEST(ZonePanel, States) {
  Panel p;
  p.z.AbilitaZona("11 21 48", 1);
  EXPECT_EQ(p.withTag(1), (QStringList{"11", "21", "48"}));
  EXPECT_NE(TZonePanel::LabelColor(p.z.Label("11")), kSilver);
  // Codes without a label change nothing.
  p.z.AbilitaZona("55 85 AS AI", 1);
  EXPECT_EQ(p.withTag(1).size(), 3);
  // "GL" with state 2: only GL red, the reset label active.
  p.z.AbilitaZona("GL", 2);
  EXPECT_EQ(p.withTag(2), QStringList{"GL"});
  EXPECT_EQ(TZonePanel::LabelColor(p.z.Label("GL")), kRed);
  EXPECT_EQ(TZonePanel::LabelTag(p.z.Lreset), 4);
  // ResetFiltro: red labels shown enabled, their tag kept.
  p.z.ResetFiltro();
  EXPECT_NE(TZonePanel::LabelColor(p.z.Label("GL")), kRed);
  EXPECT_EQ(TZonePanel::LabelTag(p.z.Label("GL")), 2);
  EXPECT_EQ(TZonePanel::LabelTag(p.z.Lreset), 3);
  EXPECT_EQ(TZonePanel::LabelColor(p.z.Lreset), kSilver);
  p.z.Reset();
  EXPECT_EQ(p.withTag(0).size(), 33);
  // Nothing for an empty zone text.
  p.z.AbilitaZona("", 2);
  EXPECT_TRUE(p.withTag(2).isEmpty());
}

TEST(ZonePanel, ControlImage) {
  Panel p;
  p.z.AbilitaZona("11 21 48", 1);
  p.z.AbilitaZona("36", 2);
  const QImage shot = p.host.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Red pixels exist only where "36" stands.
  const QRect red = p.z.Label("36")->geometry();
  int inside = 0, outside = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++(red.contains(x, y) ? inside : outside);
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);
}

TEST(ZonePanel, ClicksGoToTheOwner) {
  Panel p;
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(p.z.Label("24"), &press);
  ASSERT_EQ(p.clicked.size(), 1);
  EXPECT_EQ(p.clicked.first()->text(), "24");
}
