#pragma once
// The patient-list screens of LMRiep: recalls (tag 15), birthdays (16), registry
// (17), and what they share: the SMS-preference column, row colours by a rule, the
// configuration rows they read and the columns they hide.
#include <QColor>
#include <QString>
#include <QStyledItemDelegate>
#include <functional>
#include <initializer_list>

class QToolButton;
class TDatiGenForm;
namespace db {
class Query;
}
namespace ds {
class DataSet;
}
namespace ui {
class TGridView;
}

void RegisterPatientScreens();

// Each row of a statement on the configuration database (none when it fails).
void EachConfigQueryRow(TDatiGenForm& form, const QString& sql, const std::function<void(db::Query&)>& fn);
// A text button of the screens' button row.
QToolButton* ListButton(const char* name, const QString& text, const QString& hint);
// "Apri Anagrafica": the current row's patient in the main program (an empty list: nothing).
void OpenPatientOfRow(ds::DataSet& list);
void HideColumns(ui::TGridView& view, std::initializer_list<const char*> fields, bool hidden = true);

// The grid's cells: the SMS preference by name ("No", "SMS", "EMAIL", "SMS e EMAIL")
// and, when rowColors is set, a row's background and text colours by its dataset row.
class TPatientListDelegate : public QStyledItemDelegate {
public:
  TPatientListDelegate(ui::TGridView* view, QObject* parent = nullptr);
  struct Colors {
    QColor background, text;
  };
  std::function<bool(int datasetRow, bool selected, Colors& colors)> rowColors;
  QString displayText(const QVariant& value, const QLocale& locale) const override;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
  ui::TGridView* m_view;
  mutable int m_column = -1;
};
