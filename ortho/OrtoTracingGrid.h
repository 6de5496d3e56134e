#pragma once
// The editors of the tracing-value grids (the chart's, the viewer's, the method
// editor's): text under a mask (the validator refuses what does not match) and
// the kinds of measure as a drop-down that stores the code and shows its text.
#include <QStyledItemDelegate>

class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
}  // namespace ds

class TMaskDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TMaskDelegate(const QString& mask, int maxLength, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override;

private:
  QString FMask;
  int FMaxLength;
};

class TTipoDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TTipoDelegate(ds::DataSet* kinds, QObject* parent);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  void setEditorData(QWidget* editor, const QModelIndex& i) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override;
  QString displayText(const QVariant& value, const QLocale& locale) const override;

private:
  ds::DataSet* FKinds;
};

// The grid over a tracing dataset: columns "Dato", "Val.Standard" (mask A),
// "Tipo", "Valore" (mask B), "Note", hidden "Dev +" and "Dev -" (mask B); edits in
// place, Enter moves to the next cell, no sorting. Captions from `labels` when given.
ds::DataSetModel* SetupTracingGrid(QTableView* grid, ds::DataSet* tracing, ds::DataSet* kinds,
                                   const QStringList& labels = {});
