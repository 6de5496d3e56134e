#pragma once
// Widgets of the body page. ChartPeso: the weight chart of the body page, one bar per weight measurement
// with its own colour and label, drawn with Qt Charts (series "Series2"). The
// bars are kept here; the drawn chart is rebuilt once per event-loop turn, and
// only while it shows, so a folder load that adds hundreds of bars draws them once.
#include <QColor>
#include <QList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QGraphicsItem;
QT_END_NAMESPACE

class TChartPeso : public QWidget {
  Q_OBJECT
public:
  struct Bar {
    double value;
    QString label;
    QColor colour;
  };
  explicit TChartPeso(QWidget* parent);

  void AddBar(double value, const QString& label, const QColor& colour);
  void Delete(int index);  // out of range: nothing
  void Clear();
  const QList<Bar>& Bars() const { return FBars; }
  // Draws the pending bars now (normally done by the event loop).
  void Rebuild();
  QChartView* View() const { return FView; }

protected:
  void showEvent(QShowEvent* e) override;

private:
  void Schedule();
  QList<Bar> FBars;
  QChartView* FView;
  QChart* FChart;
  QGraphicsItem* FBarre = nullptr;  // the drawn bars, owned by the chart
  bool FPending = false;
};

// A round marker: no fill, or a solid fill of a colour (the colour stays when
// the fill is taken away).
class TShape : public QWidget {
  Q_OBJECT
public:
  explicit TShape(QWidget* parent);
  void SetFill(bool solid, const QColor& colour = QColor());
  bool Solid() const { return FSolid; }
  QColor Colour() const { return FColour; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  bool FSolid = false;
  QColor FColour = Qt::white;
};
