#include "EsteticaCorpoWidgets.h"

#include <QPainter>
#include <QSet>

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsItem>
#include <QPainterPath>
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

namespace {

// The bars of the weight chart, one colour each, drawn as one item over the chart's
// plot area: the series beside it holds no set, it only gives the axes their places.
// (A bar set draws at most two colours, so coloured bars in sets of their own would
// take three sets of a bar per measurement each, two of them zeros.)
class BarreColorate : public QGraphicsObject {
public:
  BarreColorate(QChart* chart, QAbstractSeries* series, const QList<TChartPeso::Bar>& bars)
      : QGraphicsObject(chart), m_chart(chart), m_series(series), m_bars(bars) {
    setZValue(5);  // the chart's place for series: above the grid, below the legend
    setFlag(ItemClipsToShape);
    QObject::connect(chart, &QChart::plotAreaChanged, this, [this] { prepareGeometryChange(); });
  }
  QRectF boundingRect() const override { return m_chart->plotArea(); }
  QPainterPath shape() const override {
    QPainterPath p;
    p.addRect(boundingRect());
    return p;
  }
  void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
    p->setRenderHint(QPainter::Antialiasing, false);
    constexpr qreal half = 0.35;  // bar width 0.7 of a category
    for (int i = 0; i < m_bars.size(); ++i) {
      const TChartPeso::Bar& b = m_bars[i];
      const QRectF r = QRectF(m_chart->mapToPosition(QPointF(i - half, b.value), m_series),
                              m_chart->mapToPosition(QPointF(i + half, 0), m_series))
                           .normalized();
      p->setPen(QPen(b.colour.darker(130), 1));
      p->setBrush(b.colour);
      p->drawRect(r);
    }
  }

private:
  QChart* m_chart;
  QAbstractSeries* m_series;
  QList<TChartPeso::Bar> m_bars;
};

}  // namespace

void TChartPeso::Rebuild() {
  FPending = false;
  delete FBarre;
  FBarre = nullptr;
  FChart->removeAllSeries();
  for (QAbstractAxis* a : FChart->axes()) {
    FChart->removeAxis(a);
    delete a;
  }
  if (FBars.isEmpty()) return;
  auto* series = new QStackedBarSeries;
  series->setObjectName(QStringLiteral("Series2"));
  series->setBarWidth(0.7);
  QStringList categories;
  QSet<QString> seen;
  double top = 0;
  for (const Bar& b : FBars) {
    top = std::max(top, b.value);
    // Category names must differ: a repeated weight gets invisible marks.
    QString c = b.label;
    while (seen.contains(c)) c += QChar(0x200B);
    seen.insert(c);
    categories.append(c);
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
  FBarre = new BarreColorate(FChart, series, FBars);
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
