#pragma once
// The cell editors of the diary and plan grids, as the data module offers them to
// every chart grid: the icon picked from the chart icons, the note with "..." for
// the typical notes, the operator (or convention) looked up by its description.
// Each edits the grid's ds::DataSetModel row and posts it as the model does.
#include <QList>
#include <QImage>
#include <QPair>
#include <QStyledItemDelegate>

class TDMClt;
namespace ds {
class DataSet;
}

// "Icona": the chart icon drawn in the cell; the editor lists the data module's
// document icons (cxEditRepository1ImageDocIcona), the first entry none.
class TOrtoIconDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TOrtoIconDelegate(TDMClt& dm, QObject* parent = nullptr);
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  QImage Icon(const QVariant& value) const;  // none for an empty or unknown number

private:
  TDMClt& m_dm;
};

// "Note": a text of at most the field's size with "..." beside it, which opens the
// data module's typical notes on the row (an OK with a text writes and posts it).
class TOrtoNoteDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TOrtoNoteDelegate(TDMClt& dm, QObject* parent = nullptr);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  void TypicalNotes(QWidget* editor, const QModelIndex& index);
  TDMClt& m_dm;
};

// A look-up column: the row's key field (DOTTORE, SCONV) shown by its description
// and chosen from a list of (key, description). The column may be the key itself
// or another one that shows the description (the diary's LKDottore).
class TOrtoLookupDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using Items = QList<QPair<QString, QString>>;  // key, description
  // choices: what the editor offers; names: what the cell shows for a key (choices when empty).
  TOrtoLookupDelegate(const QString& keyField, const Items& choices, const Items& names = {}, QObject* parent = nullptr);
  // The (SIGLA, DESCRIZIONE) rows of a dataset, opened when needed; none when it cannot open.
  static Items ItemsOf(ds::DataSet* d);
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  QString NameOf(const QString& key) const;

private:
  QString m_key;
  Items m_choices, m_names;
};
