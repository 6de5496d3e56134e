/*
 * Turns labels and numbers into a bar chart and puts it in place of the one on view. ShowTable
 * reads two columns and passes them to ShowValues, which extends the labels as the style asks and
 * leaves the drawing to buildChart; ShowGroups builds its own series, and ShowBars serves a plain
 * QChartView. Nothing is updated in place: each of these calls makes a new QChart, and because
 * setChart hands the old one back to the caller, it is deleted right after.
 */
#include "RiepBarChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QLocale>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <cmath>

#include "Currency.h"
#include "DataSet.h"

namespace {

// A fixed palette, so that a chart looks the same on every run.
const QColor kPalette[] = {QColor(0x4f, 0x81, 0xbd), QColor(0xc0, 0x50, 0x4d), QColor(0x9b, 0xbb, 0x59),
                           QColor(0x80, 0x64, 0xa2), QColor(0x4b, 0xac, 0xc6), QColor(0xf7, 0x96, 0x46),
                           QColor(0x2c, 0x4d, 0x75), QColor(0x77, 0x2c, 0x2a), QColor(0x5f, 0x75, 0x30)};

// The category axis along the bars and a whole-number value axis across them.
void attachAxes(QChart* chart, QAbstractBarSeries* series, QBarCategoryAxis* axis, const TRiepBarChart::Style& style) {
  // The series must already be in the chart, and each axis is added to the chart before the series
  // is attached to it; Qt refuses to attach otherwise.
  chart->addAxis(axis, style.sideways ? Qt::AlignLeft : Qt::AlignBottom);
  series->attachAxis(axis);
  auto* valueAxis = new QValueAxis;
  valueAxis->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(valueAxis, style.sideways ? Qt::AlignBottom : Qt::AlignLeft);
  series->attachAxis(valueAxis);
}

QChart* buildChart(const TRiepBarChart::Style& style, const QStringList& labels, const QList<double>& values) {
  auto* chart = new QChart;
  chart->legend()->hide();
  auto* axis = new QBarCategoryAxis;
  axis->append(labels);
  if (!style.colourPerBar) {
    auto* set = new QBarSet(QString());
    for (double v : values) *set << v;
    QAbstractBarSeries* series = style.sideways ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                                                : new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    chart->addAxis(axis, style.sideways ? Qt::AlignLeft : Qt::AlignBottom);
    series->attachAxis(axis);
    return chart;
  }
  // one set per bar, each holding its value at its own category: one colour per bar
  // (stacked upright when marked with values, so each bar keeps its category's width)
  QAbstractBarSeries* series = style.sideways     ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries)
                               : style.valueMarks ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                                  : new QBarSeries;
  const int n = int(values.size());
  for (int i = 0; i < n; ++i) {
    auto* set = new QBarSet(labels.value(i));
    // Values 5, 3 and 2 give the sets 5 0 0, 0 3 0 and 0 0 2; when stacked, the zeros add nothing
    // to a bar's length.
    for (int j = 0; j < n; ++j) *set << (i == j ? values[i] : 0.0);
    // The nine colours repeat, so bar 9, counted from 0, has the colour of bar 0.
    set->setColor(kPalette[i % int(std::size(kPalette))]);
    set->setBorderColor(set->color());
    series->append(set);
  }
  chart->addSeries(series);
  attachAxes(chart, series, axis, style);
  return chart;
}

}  // namespace

TRiepBarChart::TRiepBarChart(QWidget* parent) : TRiepBarChart(Style{}, parent) {}

TRiepBarChart::TRiepBarChart(const Style& s, QWidget* parent) : QChartView(parent), style(s) {
  setChart(new QChart);
  setRenderHint(QPainter::Antialiasing, false);
}

void TRiepBarChart::ShowTable(ds::DataSet& table, const QString& labelField, const QString& valueField) {
  QStringList labels;
  QList<double> values;
  const int cl = table.fieldByName(labelField).index(), cv = table.fieldByName(valueField).index();
  for (int i = 0; i < table.recordCount(); ++i) {
    labels << table.valueAt(i, cl).toString();
    const QVariant v = table.valueAt(i, cv);
    values << (v.canConvert<Currency>() && v.userType() == qMetaTypeId<Currency>() ? v.value<Currency>().toDouble()
                                                                                    : v.toDouble());
  }
  ShowValues(labels, values);
}

void TRiepBarChart::ShowValues(const QStringList& labels, const QList<double>& values) {
  m_labels = labels;
  if (style.shareInLabels) {
    // Each share is rounded to one decimal by itself: 1 of 3 gives round(333.3) / 10 = 33.3 and 2
    // of 3 gives 66.7, while three equal values add up to 99.9. A total of 0 gives 0.0 and avoids
    // the division.
    double total = 0;
    for (double v : values) total += v;
    for (int i = 0; i < m_labels.size() && i < values.size(); ++i)
      m_labels[i] += QStringLiteral("  %1%").arg(
          QLocale().toString(total == 0 ? 0.0 : std::round(values[i] * 1000.0 / total) / 10.0, 'f', 1));
  }
  if (style.valueMarks)
    for (int i = 0; i < m_labels.size() && i < values.size(); ++i)
      m_labels[i] += QLatin1Char('\n') + QLocale().toString(values[i], 'f', 2);
  QChart* old = chart();
  setChart(buildChart(style, m_labels, values));
  delete old;
}

// The labels stay as given: shareInLabels and colourPerBar play no part here, and valueMarks
// prints the numbers on the bars. Values pair with labels by position.
void TRiepBarChart::ShowGroups(const QStringList& labels, const QList<Group>& groups) {
  m_labels = labels;
  auto* chart = new QChart;
  QAbstractBarSeries* series = style.sideways ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
  for (const Group& g : groups) {
    auto* set = new QBarSet(g.name);
    for (double v : g.values) *set << v;
    set->setColor(g.colour);
    set->setBorderColor(g.colour);
    series->append(set);
  }
  if (style.valueMarks) {
    series->setLabelsVisible(true);
    series->setLabelsFormat(QStringLiteral("@value"));
  }
  chart->addSeries(series);
  auto* axis = new QBarCategoryAxis;
  axis->append(labels);
  attachAxes(chart, series, axis, style);
  chart->legend()->setVisible(true);
  QChart* old = this->chart();
  setChart(chart);
  delete old;
}

// Resizes the widget itself and leaves it at that size. The image is filled first, since a new
// QImage holds undefined pixels.
QImage TRiepBarChart::Render(const QSize& size) {
  resize(size);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  render(&p);
  return image;
}

void ShowBars(QChartView* view, const QStringList& labels, const QList<double>& values) {
  QChart* old = view->chart();
  view->setChart(buildChart(TRiepBarChart::Style{}, labels, values));
  delete old;
}
