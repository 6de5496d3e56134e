#pragma once
// Rules of the orthodontic chart that need no window: the value lists of the
// diagnosis record and the texts of its coded answers, the appointment-book
// proposal of a diary row, the treatment-time bar, the date line of the notes
// and the convention-price column rule.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace ds {
class DataSet;
}

// A coded answer of the diagnosis shown as a value list: its column, its label
// and its entries 1, 2, ... (entry 0 is the empty one).
struct TDiagnosisList {
  const char* column;
  const char* label;
  QStringList entries;
};
// Every value list of the diagnosis pages, in page order.
const QList<TDiagnosisList>& DiagnosisValueLists();
const TDiagnosisList* DiagnosisValueList(const QString& column);  // nullptr: not a value list

// The text of a report name the template leaves to the window: a name beginning
// with "B" is the diagnosis row's coded answer of that column as the text of its
// list's entry; empty text for a check-box answer, a null value, a number beyond
// the entries, a value that is no number or a name that is no column. False for
// names that do not begin with "B" (left to the report).
bool DiagnosisVariable(const QString& name, ds::DataSet* diagnosis, QString& text);

// The appointment-book proposal of a diary row. namePart is what goes on the
// clipboard first, line the whole line. Throws lm::Error naming TEMPO when the
// time is not a whole number.
struct TAgendaRow {
  QString cognome, nome, badge;
  int icona = 0, colore = 0;
  QString tempo, terapia, dente, note;
};
struct TAgendaLine {
  QString namePart, line;
};
TAgendaLine AgendaLine(const TAgendaRow& row);

// The treatment-time bar for a start date, a duration in months and a name, at now.
struct TTimeBar {
  int position = 0;
  int maximum = 24;
  QString caption;
};
TTimeBar TreatmentTimeBar(const QDate& start, int months, const QString& nome, const QDateTime& now);
// The clock of the bar (tests fix it).
extern std::function<QDateTime()> OrtoClock;

// What "Data corrente nelle Note" inserts: the date and a tab, after a line break
// unless the caret stands at the start of a line.
QString DateLineText(bool atLineStart, const QDate& day);

// The plan's "Pr Convenz." column is shown for a folder under a convention
// (CONVENZIONATO not empty) or, without one, with a convention quote (PREVCONV not 0).
bool ShowConventionPrice(const QVariant& convenzionato, const QVariant& prevConv);
