#pragma once
// The data module's mailer and the e-mail to the loaded patient (DMCltEmail.cpp); the
// mailer's making and finding live in mail/ (DMCltMail.h), on the data module seen as a
// TMailContext.
#include <QString>
#include <QStringList>
#include <functional>

class TDMClt;
class TQuorEmail;

// Makes the mailer on the first call (when registered), then reads its settings.
void CreateEmail(TDMClt& dm);
// Frees it before the data module's datasets (a background send is waited for).
void ReleaseEmail(TDMClt& dm);
// The data module's mailer, nullptr when none.
TQuorEmail* QuorEmailOf(const TDMClt& dm);

// The loaded patient's recipient line "surname,name,address": his EMAIL, else the address
// asked ("Invio Email"); empty when none is given.
QString PatientMailRecipient(TDMClt& dm);
// One message to the loaded patient's recipient line ("surname,name,address"), composed
// in the mailer's window with the typical e-mails of typicalGroup, in the background
// (the data module's InviaEmailSingola when there is no mailer). Once it has left, and
// the mail settings ask for diary notes, diaryLine(subject) + " Op. " + the operator goes
// to the clinical diary while the same patient is loaded. With neither sender the send
// is refused as not available ("Invio email").
void SendPatientMail(TDMClt& dm, const QString& recipient, const QString& typicalGroup, const QStringList& attachments,
                     std::function<QString(const QString& subject)> diaryLine);
