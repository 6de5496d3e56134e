/*
 * Registers the factories of the three patient-list screens under their tags and holds the helpers
 * those screens share. The grid delegate works in two linked steps: initStyleOption notes the
 * column being painted, then Qt's base version calls displayText, which gets no index and relies
 * on that note. Row colours come from a rule the screen sets, asked by dataset row at paint time.
 */
#include "PatientScreens.h"

#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

#include "CompleanniFrm.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "RiepAnFrm.h"
#include "RichiamiFrm.h"

void RegisterPatientScreens() {
  RegisterRiepScreen(15, [](QWidget* p) -> TRiepForm* { return new TRichiamiFrm(p); });
  RegisterRiepScreen(16, [](QWidget* p) -> TRiepForm* { return new TCompleanniFrm(p); });
  RegisterRiepScreen(17, [](QWidget* p) -> TRiepForm* { return new TRiepAnFrm(p); });
}

void EachConfigQueryRow(TDatiGenForm& form, const QString& sql, const std::function<void(db::Query&)>& fn) {
  // Without a configuration connection the callback is not called. A failure midway ends the loop
  // quietly, so rows already handed over stay with the caller.
  if (!form.IBDatabaseConfig || !form.IBTransactionConfig) return;
  try {
    if (!form.IBDatabaseConfig->connected()) form.IBDatabaseConfig->open();
    form.IBTransactionConfig->startIfNeeded();
    db::Query q(form.IBDatabaseConfig.get(), form.IBTransactionConfig.get());
    q.setSQL(sql);
    q.execute();
    while (q.next()) fn(q);
    q.close();
  } catch (const std::exception&) {
  }
}

// The button starts without a parent; the layout it is added to gives it one, and with it an
// owner.
QToolButton* ListButton(const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

void OpenPatientOfRow(ds::DataSet& t) {
  if (!t.active() || t.isEmpty() || t.eof()) return;
  OpenPatientInMainProgram(t.fieldByName(QStringLiteral("Badge")).asString().trimmed());
}

void HideColumns(ui::TGridView& view, std::initializer_list<const char*> fields, bool hidden) {
  for (const char* f : fields) {
    const int c = view.columnOfField(QString::fromLatin1(f));
    // A field that has no column in this grid is skipped.
    if (c >= 0) view.table()->setColumnHidden(c, hidden);
  }
}

// With no parent given the view owns the delegate; m_view is a plain pointer, so the view must
// outlive it.
TPatientListDelegate::TPatientListDelegate(ui::TGridView* view, QObject* parent)
    : QStyledItemDelegate(parent ? parent : view), m_view(view) {}

QString TPatientListDelegate::displayText(const QVariant& value, const QLocale& locale) const {
  if (m_column >= 0 && m_view->fieldOfColumn(m_column).compare(QLatin1String("Sms"), Qt::CaseInsensitive) == 0) {
    static const QStringList names{QStringLiteral("No"), QStringLiteral("SMS"), QStringLiteral("EMAIL"),
                                   QStringLiteral("SMS e EMAIL")};
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    // "2" shows as EMAIL; text, or a number outside 0 to 3, falls through to the default display.
    if (ok && n >= 0 && n < 4) return names[n];
  }
  return QStyledItemDelegate::displayText(value, locale);
}

void TPatientListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  // Must come before the base call, which runs displayText for this same cell.
  m_column = index.column();
  QStyledItemDelegate::initStyleOption(option, index);
  if (!rowColors) return;
  const int row = m_view->datasetRowOf(index);
  Colors c;
  if (row < 0 || !rowColors(row, option->state & QStyle::State_Selected, c)) return;
  if (c.background.isValid()) option->backgroundBrush = c.background;
  if (c.text.isValid()) {
    option->palette.setColor(QPalette::Text, c.text);
    // Set as well so that the rule's text colour holds on a selected row.
    option->palette.setColor(QPalette::HighlightedText, c.text);
  }
}
