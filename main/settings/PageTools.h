#pragma once
// What the pages of the registry, folders, documents, e-mail, agreements,
// departments and price lists share: grids whose columns offer a closed list of
// values, controls bound to a settings row, a guard for handlers, and buttons of
// services that are not available yet.
#include <QStyledItemDelegate>
#include <functional>
#include <map>

#include "DataSetModel.h"

struct TDatabaseDlgData;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;
class QWidget;

namespace settingsdlg {

// A grid model where some columns take only values of a list (an empty value is
// allowed: none). Each value may have a text shown instead of it.
class TPickListModel : public ds::DataSetModel {
  Q_OBJECT
public:
  using ds::DataSetModel::DataSetModel;
  // values and texts of the same length, or texts empty (the values are shown).
  void setPickList(const QString& field, const QStringList& values, const QStringList& texts = {});
  bool hasPickList(int column) const;
  QStringList pickValues(int column) const;
  QStringList pickTexts(int column) const;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // A value outside the column's list is refused (false, errorOccurred, nothing written).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
  struct List {
    QStringList values, texts;
  };
  std::map<QString, List> m_lists;  // by upper-case field name
  const List* listOf(int column) const;
};

// The editor of a pick-list column: a closed combo of the list.
class TPickListDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// Runs a handler: a refusal that was already told (ds::Abort) stays silent, any
// other failure is shown; the dialog stays open.
void Guarded(const std::function<void()>& fn);

// Controls bound to a field of a settings row.
QCheckBox* BoundCheck(const QString& name, const QString& text, ds::DataSet* row, const QString& field, QWidget* parent);
// Items are (stored value, text) in order.
QComboBox* BoundChoice(const QString& name, const std::vector<std::pair<QString, QString>>& items, ds::DataSet* row,
                       const QString& field, QWidget* parent);
QSpinBox* BoundSpin(const QString& name, int max, ds::DataSet* row, const QString& field, QWidget* parent);
// After the user changes the control the row is posted at once (into the dialog's
// transaction, committed at OK).
void PostOnChange(QCheckBox* box, ds::DataSet* row);
void PostOnChange(QComboBox* box, ds::DataSet* row);

// The button opens the per-data-file storage settings (TImgImpFileDlg through the
// dialog table): images true for the image settings, false for the documents'.
void OpenImgImpFile(QPushButton* button, bool images);

// The data module's database dialog on data: false when the user cancelled it,
// or when no dialog is registered (logged as missing).
bool AskDatabase(TDatabaseDlgData& data);

}  // namespace settingsdlg
