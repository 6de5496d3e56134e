#pragma once
// The economic charts of LMRiep: treatment sums by type, code or operator (tag 12),
// month-by-year turnover (25) and treatments (26), a year's invoices or cash by month
// (10), and what they share of the period form and the main window.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QWidget;
class TDatiGenForm;

void RegisterChartScreens();

// The name of month m (1..12) from the main window's month table (texts 52154..).
QString MonthNameOf(const QWidget* screen, int m);
QStringList MonthNamesOf(const QWidget* screen);
// The period form's treatment types and operators (code, description), in dataset order;
// operators whose code begins with "-" are left out when asked.
std::vector<std::pair<QString, QString>> TreatmentTypes(TDatiGenForm& form);
std::vector<std::pair<QString, QString>> Operators(TDatiGenForm& form, bool skipDashed);
// The heading choice: "<Tutte le intestazioni>" then each heading's description; the
// lines "code=description" into listIntest; the choice and its label hidden with at most
// one heading.
void FillHeadings(TDatiGenForm* form, QComboBox* combo, QLabel* label, QStringList& listIntest);
// The heading code of the choice (empty: every heading, or the choice hidden).
QString ChosenHeading(const QComboBox* combo, const QStringList& listIntest);
// The current year and the five before it, newest first.
void AddYears(QComboBox* combo, int currentYear);
