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
  QTimer::singleShot(0, this, [this] {
    if (FPending) Rebuild();
  });
}

void TChartPeso::Rebuild() {
  FPending = false;
  FChart->removeAllSeries();
  for (QAbstractAxis* a : FChart->axes()) {
    FChart->removeAxis(a);
    delete a;
  }
  if (FBars.isEmpty()) return;
  // One bar per category: a stacked series with one set per colour, each set
  // holding its bars' values and 0 at the others' places.
  auto* series = new QStackedBarSeries;
  series->setObjectName(QStringLiteral("Series2"));
  series->setBarWidth(0.7);
  QList<QColor> colours;
  QList<QList<qreal>> values;
  QStringList categories;
  QSet<QString> seen;
  double top = 0;
  for (int i = 0; i < FBars.size(); ++i) {
    const Bar& b = FBars[i];
    int set = colours.indexOf(b.colour);
    if (set < 0) {
      set = int(colours.size());
      colours.append(b.colour);
      values.append(QList<qreal>(FBars.size(), 0.0));
    }
    values[set][i] = b.value;
    top = std::max(top, b.value);
    // Category names must differ: a repeated weight gets invisible marks.
    QString c = b.label;
    while (seen.contains(c)) c += QChar(0x200B);
    seen.insert(c);
    categories.append(c);
  }
  for (int s = 0; s < colours.size(); ++s) {
    auto* set = new QBarSet(QString());
    set->append(values[s]);
    set->setColor(colours[s]);
    set->setBorderColor(colours[s].darker(130));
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
