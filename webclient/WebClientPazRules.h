#pragma once
// Rules of the management window's patient pages and of the patient's
// registration form, apart from the widgets: user names, capitals, progress of
// a treatment cycle, the next recall, appointment times, document types,
// message senders and the look of promotion rows.
#include <QDate>
#include <QDateTime>
#include <QString>

#include "Json.h"

namespace ds {
class MemDataSet;
}

// The first character and every character after a blank in upper case (a to z
// only); the rest as typed. "maria de rossi" -> "Maria De Rossi".
QString CapitalizeWords(const QString& text);

// A user name without the characters the cloud refuses ("*#%<> []+'"), in
// lower case.
QString CleanUserName(const QString& text);

// The user name proposed for a patient's account: the mobile number when
// there is one, else the surname followed by "." and the name when the name is
// not empty; cleaned. Empty without mobile number and surname.
QString ProposedUserName(const QString& mobile, const QString& surname, const QString& name);

// The user name typed for a new patient of the list page: surname and name run
// together; cleaned.
QString NewPatientUserName(const QString& surname, const QString& name);

// Progress of a cycle in percent: unchanged with a quote of 0, 100 when the
// work done equals the quote, else work done * 100 / quote rounded to the
// nearest whole number, halves to even.
int CycleProgress(double done, double quote, int current);

// The cycle chooser's item: opening date, description, quote and balance.
QString CycleChooserText(const QDate& opened, const QString& description, double quote, double balance);

// The next recall of a series: empty without start; the start with frequency 0
// or a start after today; else the first date of start, start + f months, ...
// (each step from the previous date, a missing day becoming the month's last)
// that is not before today.
QDate NextRecall(const QDate& start, int months, const QDate& today);

// A new appointment starts today at the current hour, at :30 when the minutes
// are 30 or more, else at :00.
QDateTime NewAppointmentStart(const QDateTime& now);
// The end after the start changed: on the start's day at its own time, and
// start + 30 minutes when it would then be before the start.
QDateTime AppointmentEndAfterStart(const QDateTime& start, const QDateTime& end);

// Documents: the largest PDF accepted, and the type a chosen file gets.
constexpr qint64 kPdfMaxBytes = 512000;
bool PdfSizeAccepted(qint64 bytes);
QString DocumentTypeFor(const QString& fileName, const QString& current);

// A text as a whole number (blanks around it allowed); raises EConvertError
// ("'x' non è un numero intero valido") otherwise.
qint64 WholeNumber(const QString& text);

// Practice messages: the reference date of a period choice (0: 7 days, 1: 30,
// 2: 60, 3: all, the zero date 1899-12-30), the list's path, a row's sender.
QDate MessagesReferenceDate(int period, const QDate& today);
QString MessagesPath(bool sent, bool onlyAnonymous);
QString MessageSender(const json::Object& m);
// A message is read unless its "letto" text is "0".
bool MessageRead(const json::Object& m);

// Promotion and news rows: grey when ended before today, else bold when active.
enum class TRowLook { Normal, Grey, Bold };
TRowLook PromoRowLook(const QDate& end, bool active, const QDate& today);

// The cloud patient table (kbmPaz) of the patient page and of the
// registration form, with the calculated NomeCompleto.
void DefinePatientTable(ds::MemDataSet& t);
