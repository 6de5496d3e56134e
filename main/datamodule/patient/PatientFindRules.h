#pragma once
// Texts of the patient searches across data files, without database or window:
// the contact and phone texts the appointment book asks for, the days of the
// birthday list, the lines of the quick list and of the cephalometric command file.
#include <QDate>
#include <QString>
#include <QStringList>

// Every full stop, slash and ASCII letter removed; digits, blanks, "+" and the rest stay.
void PulisciTelefono(QString& text);

// The contact text of a patient by his preference SMS (1 SMS, 2 e-mail, 3 both):
// "SURNAME,NAME,mobile" and/or "SURNAME,NAME,e-mail", CR LF between the two.
QString PatientContactText(const QString& cognome, const QString& nome, const QString& telcell,
                           const QString& email, const QString& sms);
// "SURNAME,NAME,BADGE," (the answer of the fiscal-code search).
QString PatientCodeText(const QString& cognome, const QString& nome, const QString& badge);
// "Ab " home, " uff " office, " cell " mobile, each only when set.
QString PatientPhoneText(const QString& telefono, const QString& ufficio, const QString& cellulare);

// The days of the birthday list: today, tomorrow and the day after.
QList<QDate> BirthdayDays(const QDate& today);
// A date as the appointment book reads it: days since 30 December 1899.
double DelphiDate(const QDate& date);

// --- the quick list ("NAME=CODE" lines)
QString QuickListCode(const QString& line);  // the part after the first "="

// --- the cephalometric program's command file
struct TCephalometryPatient {
  QString badge, nome, cognome, sesso, cf, natoA, indirizzo, telefono;
  QDate nascita;
  QString imageFolder;  // the folder of the patient's new images
};
// The eleven lines of "SibCmd.txt", in their order.
QStringList CephalometryCommandLines(const TCephalometryPatient& p);
