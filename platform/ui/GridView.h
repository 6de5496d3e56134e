#pragma once
// TGridView: the grid the summary screens and the stock program show over a
// dataset. A table over ds::DataSetModel with a filter row (one typed condition
// per column, see ds::ParseFilterText), a footer of sums and counts, header
// clicks for the owner to sort by, multi-row selection and row deletion, the
// column chooser "Personalizza campi" and the layout kept under "…\DBView".
// The filter row hides rows in the grid only; the dataset keeps them all.
// Grouping: the group-by box above the grid (a column dragged from the header,
// or the header's pop-up, groups; a click on a box entry ungroups), rows under
// folding group rows, each open group closed by a footer of the grid's sums.
#include <QHash>
#include <QList>
#include <QWidget>

#include "FilterCondition.h"
#include "GridGroups.h"

class QFrame;
class QHBoxLayout;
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
  using Summary = GridSummary;

  explicit TGridView(QWidget* parent = nullptr);
  ~TGridView() override;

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
  int visibleRowCount() const;  // dataset rows the grid shows (group rows are not counted)
  // The dataset row (0-based position) of the grid's visible row: the rows in the
  // grid's order, group by group when grouped (folded groups included).
  int datasetRow(int visibleRow) const;
  // The dataset row of a table() index; -1 for a group or group-footer row.
  int datasetRowOf(const QModelIndex& tableIndex) const;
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
  // The group footers show this field's sum with a sectioned format (ui::FormatSectioned),
  // e.g. "Entrate #,##;;Entrate 0"; the grid's own footer keeps the cells' format.
  void setGroupSummaryFormat(const QString& field, const QString& format);
  QString footerText(const QString& field) const;

  // --- selection and deletion
  void setMultiSelect(bool on);
  void setDeletingAllowed(bool on) { m_deleting = on; }
  QList<int> selectedRows() const;  // dataset rows (0-based view positions), ascending
  // Deletes the selected rows from the dataset after the confirmation; the count deleted.
  int deleteSelectedRows(bool confirm = true);

  // --- grouping
  // The group-by box shown above the grid; hiding it keeps the grouping.
  void setGroupingAllowed(bool on);
  bool groupingAllowed() const;
  // Fields of shown columns, outermost first (empty: no grouping); new groups start folded.
  void setGroupFields(const QStringList& fields);
  QStringList groupFields() const { return m_groups->groupFields(); }
  void expandAll(bool on = true) { m_groups->expandAll(on); }
  TGridGroupModel* groupModel() const { return m_groups; }
  QFrame* groupByBox() const { return m_groupBox; }
  // The header's pop-up for a column: "Raggruppa per questa colonna" (ticked when grouped).
  QMenu* headerPopupMenu(int column);

  // --- look and layout
  void setRowColors(const QColor& even, const QColor& odd);
  // The header (order, widths, hidden columns, sort) and the grouping.
  bool restoreLayout(const QString& name);
  void saveLayout(const QString& name) const;
  // The popup of the grid: "Personalizza campi" (a menu of the columns to show).
  QMenu* popupMenu() const { return m_popup; }
  void showColumnChooser(const QPoint& globalPos);

signals:
  void headerClicked(int column);
  void filterChanged();
  void groupingChanged();

protected:
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void rebuildStrips();
  void placeStrips();
  void applyFilter();
  void updateFooter();
  void onFilterEdited(int column);
  void rebuildGroupBox();
  void followDataSetRow();
  int firstShownColumn() const;
  bool overGroupBox(const QPoint& globalPos) const;

  QTableView* m_table;
  ds::DataSetModel* m_model;
  QSortFilterProxyModel* m_proxy;
  TGridGroupModel* m_groups;
  QFrame* m_groupBox;
  QHBoxLayout* m_groupBoxLayout;
  QMenu* m_headerPopup = nullptr;
  int m_dragSection = -1;
  int m_dragVisual = -1;
  QWidget* m_filterRow;
  QWidget* m_footer;
  QList<QLineEdit*> m_filterEdits;
  QList<QLabel*> m_footerLabels;
  QMenu* m_popup;
  QList<ds::FilterCondition> m_conditions;
  QHash<QString, QString> m_lookupKeys;
  QHash<QString, Summary> m_summaries;
  QHash<QString, QString> m_groupFormats;
  int m_sortColumn = -1;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  bool m_deleting = false;
  bool m_settingFilter = false;
};

}  // namespace ui
