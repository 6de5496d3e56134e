#pragma once
// TGridView: the grid the summary screens and the stock program show over a
// dataset. A table over ds::DataSetModel with a filter row (one typed condition
// per column, see ds::ParseFilterText), a footer of sums and counts, header
// clicks for the owner to sort by, multi-row selection and row deletion, the
// column chooser "Personalizza campi" and the layout kept under "…\DBView".
// The filter row hides rows in the grid only; the dataset keeps them all.
#include <QHash>
#include <QList>
#include <QWidget>

#include "FilterCondition.h"

class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QSortFilterProxyModel;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
}

namespace ui {

class TGridView : public QWidget {
  Q_OBJECT
public:
  enum class Summary { None, Sum, Count };

  explicit TGridView(QWidget* parent = nullptr);

  // The dataset and the fields shown (empty: every field); captions from the fields.
  void setDataSet(ds::DataSet* dataSet, const QStringList& columns = {});
  ds::DataSet* dataSet() const;
  ds::DataSetModel* model() const { return m_model; }
  QTableView* table() const { return m_table; }
  QHeaderView* header() const;
  QString fieldOfColumn(int column) const;
  int columnOfField(const QString& field) const;

  // --- filter row: the root conditions in the order they were typed
  QList<ds::FilterCondition> filterConditions() const { return m_conditions; }
  void setFilterConditions(const QList<ds::FilterCondition>& conditions);
  void setColumnFilterText(const QString& field, const QString& text);  // as typed in the row
  void clearFilter() { setFilterConditions({}); }
  int visibleRowCount() const;  // rows the grid shows
  // The dataset row (0-based position) of the grid's visible row.
  int datasetRow(int visibleRow) const;
  // The filter row shown or hidden ("Filtro per colonna"); hiding it clears the filter.
  void setFilterRowVisible(bool on);
  bool filterRowVisible() const;

  // --- sort: the owner sorts the dataset on a header click and shows the order
  void setSortIndicator(int column, Qt::SortOrder order);
  void clearSortIndicator();
  int sortColumn() const { return m_sortColumn; }
  Qt::SortOrder sortOrder() const { return m_sortOrder; }
  // A lookup column sorts on its key fields ("IDCASSA", "A;B").
  void setLookupKeyFields(const QString& field, const QString& keyFields) { m_lookupKeys.insert(field.toUpper(), keyFields); }
  QString sortFieldsOf(const QString& field) const;

  // --- footer
  void setFooterSummary(const QString& field, Summary s);
  QString footerText(const QString& field) const;

  // --- selection and deletion
  void setMultiSelect(bool on);
  void setDeletingAllowed(bool on) { m_deleting = on; }
  QList<int> selectedRows() const;  // dataset rows (0-based view positions), ascending
  // Deletes the selected rows from the dataset after the confirmation; the count deleted.
  int deleteSelectedRows(bool confirm = true);

  // --- look and layout
  void setRowColors(const QColor& even, const QColor& odd);
  bool restoreLayout(const QString& name);
  void saveLayout(const QString& name) const;
  // The popup of the grid: "Personalizza campi" (a menu of the columns to show).
  QMenu* popupMenu() const { return m_popup; }
  void showColumnChooser(const QPoint& globalPos);

signals:
  void headerClicked(int column);
  void filterChanged();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void rebuildStrips();
  void placeStrips();
  void applyFilter();
  void updateFooter();
  void onFilterEdited(int column);

  QTableView* m_table;
  ds::DataSetModel* m_model;
  QSortFilterProxyModel* m_proxy;
  QWidget* m_filterRow;
  QWidget* m_footer;
  QList<QLineEdit*> m_filterEdits;
  QList<QLabel*> m_footerLabels;
  QMenu* m_popup;
  QList<ds::FilterCondition> m_conditions;
  QHash<QString, QString> m_lookupKeys;
  QHash<QString, Summary> m_summaries;
  int m_sortColumn = -1;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  bool m_deleting = false;
  bool m_settingFilter = false;
};

}  // namespace ui
