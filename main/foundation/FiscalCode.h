#pragma once
// Italian VAT numbers (partita IVA) and personal fiscal codes (codice fiscale):
// checks, computation from a person's data, and decoding of the code read from
// the health card together with the holder's full name.
#include <QDate>
#include <QString>

// A fiscal code decoded with the holder's full name.
struct Pazdata {
  QString FNome;
  QString FCognome;
  QString FSesso;           // "M" or "F"
  QString FCodComune;       // municipality code (omocodia letters turned back to digits)
  QString FCodiceFiscale;   // the first 16 characters of the input
  QString FstrOrig;         // the whole input text
  QDate FDataNascita;
};

// Empty text is valid. With show, a refusal is told to the user.
bool CheckVatNumber(const QString& v, bool show);
// Empty text is valid; a code not starting with a letter is a company's VAT number.
// With a label, a refusal is told to the user ("<label>Errato").
// Letter case and surrounding blanks do not matter.
bool CheckFiscalCode(const QString& code, const QString& label);
// What the two checks above would tell the user; empty when the text is valid.
QString VatNumberRefusal(const QString& v);
QString FiscalCodeRefusal(const QString& code, const QString& label);
QString ComputeFiscalCode(const QString& surname, const QString& name, const QString& sex,
                          const QString& codComune, const QDate& birth);
// Never throws: false means the card data are to be ignored.
bool DecodeFiscalCode(const QString& text, Pazdata& rec);

QString FiscalSurnameLetters(const QString& s);
QString FiscalNameLetters(const QString& s);
// Invalid QDate when the digits do not make a date.
QDate FiscalBirthDate(const QString& yy, const QString& mm, const QString& dd);
QString FiscalSex(const QString& dd);
void SplitFiscalFullName(const QString& cogL, const QString& nomL, const QString& full, QString& surname,
                         QString& name);

// Control letter of the first 15 characters; a null QChar when a character is
// outside the tables (only "0"-"9" and "A"-"Z" are).
QChar FiscalControlLetter(const QString& first15);
// Digits replaced by letters for homonyms ("omocodia") turned back into digits
// at the positions that hold digits; other characters are left unchanged.
QString FiscalUndoOmocodia(const QString& code16);
