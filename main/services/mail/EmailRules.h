#pragma once
// The e-mail rules that need neither a database nor a window: recipient lines,
// the address check, the placeholders, the settings XML (IMP_MODULE.STRUCT_1) and
// the typical e-mails XML (STRUCT_2).
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "Smtp.h"

// One recipient, as parsed from a recipient line.
struct TEmailRec {
  QString Email, Cognome, Nome, Data, Ora;
};

// A message text: the typical e-mail's name, subject and body.
struct TEmailString {
  QString strNome, strSoggetto, strBody;
};

// "address" alone, or "surname,name,address[,date[,time]]"; a line with one
// comma gives only the surname.
TEmailRec ParseEmailRec(const QString& line);
// The address-book line of a recipient: "surname,name,address", or the address alone.
QString EmailRecLine(const QString& cognome, const QString& nome, const QString& email);
// True when the address must be refused (address book, composition).
bool EmailNonValida(const QString& address);
// "#Cognome", "#Nome", "#Data", "#Ora" in this order by the recipient's values;
// a placeholder with an empty value stays, unless removeAll (every placeholder
// then goes, whatever the values).
QString ApplicaSegnaposti(QString text, const TEmailRec& r, bool removeAll = false);
// The body as HTML: every CR LF becomes "<br>".
QString EmailHtml(const QString& body);

// The settings of IMP_MODULE.STRUCT_1 (root "smtp").
struct TEmailSettings {
  QString Host, Port = QStringLiteral("25");
  int AuthType = 0;  // 0 none, 1 user and password
  QString Username, Password, Firma, DaNome, DaEmail, ToEmail, EmailBCC;
  bool CBLocalClient = true;
  bool CBNotificaDiario = false;
  bool CBSSL = false;
  QStringList Rubrica;  // the address book, one recipient line each
  // The password is stored sealed (platform/crypto SecretStore.h); an older clear
  // one is read and sealed at the next save. One this user's key cannot open
  // leaves Password empty, its stored text in PasswordStored (written back as it
  // stands while no new password is typed) and the reason in PasswordError.
  QString PasswordStored, PasswordError;

  // Elements that exist replace the defaults; a damaged document leaves them
  // all (ok false). hasRoot: the document had a root element.
  static TEmailSettings FromXml(const QString& xml, bool* ok = nullptr, bool* hasRoot = nullptr);
  QString ToXml() const;  // the elements in their stored order
  // Throws secrets::SecretError when authenticating with a password it could not read.
  net::SmtpServer Server() const;
};

// The nine typical e-mails written when none is stored: name (C0), body (C1), subject (C2).
struct TEmailTipica {
  QString C0, C1, C2;
};
QList<TEmailTipica> EmailTipichePredefinite();
TEmailTipica EmailTipicaNuova();  // a typical e-mail added by the user
// STRUCT_2: "EmailTipiche" with one "Record" per row; each non-empty field an element.
QString EmailTipicheToXml(const QList<TEmailTipica>& rows);
// Every record as its children (name, text), in stored order; ok false on a parse error.
QList<QList<QPair<QString, QString>>> EmailTipicheFromXml(const QString& xml, bool* ok = nullptr);
// Positional reading of a record: first child the name, second the body, third the subject.
TEmailString EmailTipicaPosizionale(const QList<QPair<QString, QString>>& record);
