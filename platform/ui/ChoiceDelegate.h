#pragma once
// A grid column whose editor offers only listed values (a drop-down with an empty entry first).
#include <QList>
#include <QPair>
#include <QStyledItemDelegate>
#include <QVariant>

// A grid column that accepts only listed values: (stored value, text shown).
class TFixedChoiceDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TFixedChoiceDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  void SetChoices(const QList<QPair<QVariant, QString>>& choices) { m_choices = choices; }
  const QList<QPair<QVariant, QString>>& Choices() const { return m_choices; }
  QString displayText(const QVariant& value, const QLocale& locale) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  QList<QPair<QVariant, QString>> m_choices;
};
