#pragma once
// Small pieces the stock cards share: a dataset navigator of buttons with the
// card's own hints, and drop-downs filled from a list dataset (key, text).
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QDialog;

class QComboBox;
class QPushButton;
class QToolButton;
namespace ds {
class DataSet;
}

namespace stock {

// How the stock windows run a modal dialog: exec() by default; tests set the
// dialog's controls and answer.
extern std::function<int(QDialog&)> RunStockDialog;

class TStockNavigator : public QWidget {
  Q_OBJECT
public:
  enum Button { First, Prior, Next, Last, Insert, Delete, Post, Cancel };
  // The buttons in order, each with its hint; named "Btn" + First.. ("BtnInsert").
  TStockNavigator(ds::DataSet* dataSet, const QList<QPair<Button, QString>>& buttons, QWidget* parent = nullptr);
  QToolButton* button(Button b) const;
  void UpdateButtons();
  // A refused post or delete has been told; false then.
  static bool Run(ds::DataSet* d, Button b);

signals:
  void clicked(int button);  // after the dataset acted

private:
  QPointer<ds::DataSet> m_ds;
  QList<QPair<Button, QToolButton*>> m_buttons;
};

// A grid column on a key shown and chosen by its text (the drop-downs of the
// stock grids): items are (text, key) pairs.
class TLookupDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  TLookupDelegate(const QList<QPair<QString, QVariant>>& items, QObject* parent);
  void setItems(const QList<QPair<QString, QVariant>>& items) { m_items = items; }
  QString displayText(const QVariant& value, const QLocale& locale) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
  QList<QPair<QString, QVariant>> m_items;
};

// A push button of a stock dialog: its text (UTF-8) and object name.
QPushButton* StockButton(QWidget* parent, const char* text, const char* name);

// Posts a pending change of d; false when a rule refused it (told) or the post
// failed (shown). Nothing pending: true.
bool PostPending(ds::DataSet& d);

// Fills a drop-down with (text, key) of every row of list, without moving its
// cursor; the current choice follows value. Signals are blocked meanwhile.
void FillLookupCombo(QComboBox* combo, ds::DataSet& list, const QString& keyField, const QString& textField);
// The (text, key) pairs of every row of list.
QList<QPair<QString, QVariant>> LookupItems(ds::DataSet& list, const QString& keyField, const QString& textField);

}  // namespace stock
