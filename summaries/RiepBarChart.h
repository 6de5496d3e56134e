#pragma once
// TRiepBarChart: the summary screens' one bar chart (Qt Charts) over a memory table: one
// bar per row, labelled by one field and as long as another. Upright with one colour
// (the cash screens) or sideways with one colour per bar, each label followed by the
// bar's share of the total (the income, the operators' totals).
#include <QChartView>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace ds {
class DataSet;
}

class TRiepBarChart : public QChartView {
  Q_OBJECT
public:
  struct Style {
    bool sideways = false;
    bool colourPerBar = false;
    bool shareInLabels = false;  // "label  12,5%" of the sum of the values
    bool valueMarks = false;     // each label followed by its value (ShowGroups: on the bars)
  };
  // One series of a grouped chart: its name (legend), colour and one value per label.
  struct Group {
    QString name;
    QColor colour;
    QList<double> values;
  };
  explicit TRiepBarChart(QWidget* parent = nullptr);
  explicit TRiepBarChart(const Style& style, QWidget* parent = nullptr);
  Style style;
  // The rows of table (from its first row; the cursor is left on the first row).
  void ShowTable(ds::DataSet& table, const QString& labelField, const QString& valueField);
  void ShowValues(const QStringList& labels, const QList<double>& values);
  // Several series side by side at each label, with a legend (the monthly charts).
  void ShowGroups(const QStringList& labels, const QList<Group>& groups);
  // The labels on show (after ShowTable or ShowValues).
  QStringList Labels() const { return m_labels; }
  // The chart drawn at this size, for printing and control images.
  QImage Render(const QSize& size);

private:
  QStringList m_labels;
};

// Replaces the chart of view with upright bars of one colour.
void ShowBars(QChartView* view, const QStringList& labels, const QList<double>& values);
