#include "EsteticaCorpoWidgets.h"

#include <QPainter>
#include <QSet>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

TChartPeso::TChartPeso(QWidget* parent) : QWidget(parent), FView(new QChartView(this)), FChart(new QChart) {
  setObjectName(QStringLiteral("ChartPeso"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  FChart->legend()->hide();
  FChart->setMargins(QMargins(2, 2, 2, 2));
  FChart->setAnimationOptions(QChart::NoAnimation);
  FView->setChart(FChart);
  FView->setRenderHint(QPainter::Antialiasing, false);
  v->addWidget(FView);
}

void TChartPeso::AddBar(double value, const QString& label, const QColor& colour) {
  FBars.append({value, label, colour});
  Schedule();
}

void TChartPeso::Delete(int index) {
  if (index < 0 || index >= FBars.size()) return;
  FBars.removeAt(index);
  Schedule();
}

void TChartPeso::Clear() {
  FBars.clear();
  Schedule();
}

void TChartPeso::Schedule() {
  if (FPending) return;
  FPending = true;
  // A hidden chart is drawn when it shows.
  if (isVisible())
    QTimer::singleShot(0, this, [this] {
      if (FPending && isVisible()) Rebuild();
    });
}

void TChartPeso::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (FPending) Rebuild();
}

void TChartPeso::Rebuild() {
  FPending = false;
  FChart->removeAllSeries();
  for (QAbstractAxis* a : FChart->axes()) {
    FChart->removeAxis(a);
    delete a;
  }
  if (FBars.isEmpty()) return;
  // One bar per category: a stacked series whose sets hold their bars' values and
  // 0 at the others' places. A set draws two colours (its own and that of its
  // selected bars), so five class colours take three sets.
  auto* series = new QStackedBarSeries;
  series->setObjectName(QStringLiteral("Series2"));
  series->setBarWidth(0.7);
  struct Slot {
    int set;
    bool selected;
  };
  QList<QColor> colours;  // by slot: set = slot / 2, selected = slot % 2
  QList<QList<qreal>> values;
  QList<QList<int>> selected;
  QStringList categories;
  QSet<QString> seen;
  double top = 0;
  for (int i = 0; i < FBars.size(); ++i) {
    const Bar& b = FBars[i];
    int slot = int(colours.indexOf(b.colour));
    if (slot < 0) {
      slot = int(colours.size());
      colours.append(b.colour);
      if (slot % 2 == 0) {
        values.append(QList<qreal>(FBars.size(), 0.0));
        selected.append(QList<int>());
      }
    }
    const Slot at{slot / 2, slot % 2 == 1};
    values[at.set][i] = b.value;
    if (at.selected) selected[at.set].append(i);
    top = std::max(top, b.value);
    // Category names must differ: a repeated weight gets invisible marks.
    QString c = b.label;
    while (seen.contains(c)) c += QChar(0x200B);
    seen.insert(c);
    categories.append(c);
  }
  for (int s = 0; s < values.size(); ++s) {
    auto* set = new QBarSet(QString());
    set->append(values[s]);
    set->setColor(colours[2 * s]);
    set->setBorderColor(colours[2 * s].darker(130));
    if (2 * s + 1 < colours.size()) {
      set->setSelectedColor(colours[2 * s + 1]);
      set->selectBars(selected[s]);
    }
    series->append(set);
  }
  FChart->addSeries(series);
  auto* x = new QBarCategoryAxis;
  x->append(categories);
  auto* y = new QValueAxis;
  y->setRange(0, top > 0 ? top * 1.1 : 1);
  y->setLabelFormat(QStringLiteral("%.0f"));
  FChart->addAxis(x, Qt::AlignBottom);
  FChart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
}

TShape::TShape(QWidget* parent) : QWidget(parent) {}

void TShape::SetFill(bool solid, const QColor& colour) {
  FSolid = solid;
  if (colour.isValid()) FColour = colour;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(FSolid ? QBrush(FColour) : Qt::NoBrush);
  p.drawEllipse(rect().adjusted(1, 1, -2, -2));
}
