#pragma once
// The money rules of the cash screens without windows or databases: which movements
// a filter selects, on which side a movement counts, the opening and carried-forward
// sums, the giro's proposal and the archive's type conditions.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <vector>

#include "Currency.h"

namespace cash {

// Money-record kinds (CONTAB.TIPO).
enum Kind { Payment = 0, Invoice = 1, Expense = 3, Income = 4, Giro = 5, SupplierInvoice = 7, SupplierPayment = 8,
            NoCash = 11, Deposit = 12 };

// IMPORTO + IMPORTO_TASSE + IMPORTOIVA + IMPORTORA.
Currency MovementAmount(Currency importo, Currency tasse, Currency iva, Currency ra);

// The cash book's filter controls.
struct TMovementFilter {
  bool clienti = true, fornitori = true, movGenerali = true, depositi = false, escludiGiroconti = false;
  QString cassa;       // empty: every cash desk
  QString operatore;   // empty: every operator
  QString intestazione;  // empty: every heading
};
// The condition and its values: codes are bound (:CB, :BG, :OP, :INTEST), never pasted.
struct TMovementCondition {
  QString sql;  // "(CONTAB.tipo = 0 or ...) and (...)"
  QVariantMap params;
  bool selectsNothing = false;  // no kind at all: nothing is read
};
TMovementCondition BuildMovementFilter(const TMovementFilter& f);

// The side of an amount: receipt (entrata) or payment (uscita); zero leaves both empty.
struct TSides {
  Currency entrata, uscita;
};
// Cash book and register: kinds 0, 4 and 12 (and 11 in the register) take a positive
// amount as a receipt, the others as a payment.
TSides BookSides(int tipo, Currency amount);
// The register: a giro in both columns; kinds 4 and 11 receipts, kind 3 payments.
TSides RegisterSides(int tipo, Currency amount);
// The statement of one cash desk: a giro leaving it is a debit, one reaching it a credit.
TSides StatementSides(int tipo, Currency amount, bool fromChosenDesk);
// The account detail: a giro is not listed (false); 0 and 4 credit the account.
bool DetailSides(int tipo, Currency amount, TSides& out);

// Opening sums: the signed effect of one group (kind, amount) on its cash desk. Deposits
// count as receipts, as they do in the period's rows. Giros are handled by the caller
// (minus on the source, plus on the destination).
Currency OpeningEffect(int tipo, Currency sum);

// The running balance: the first row's balance, then +entrata or -uscita per row.
std::vector<Currency> RunningBalance(Currency start, const std::vector<TSides>& rows);

// Giro proposal: the cash desk after code in the list (the first after the last).
QString NextCashDesk(const QStringList& codes, const QString& code);
// "G/C " + the first 56 characters of the references; empty when there are none.
QString GiroReferenceDescription(const QString& references);

// A VAT text of a detail line: "22.5" or "22,5" read with either separator; ok false
// for anything that is not a number (an empty text is 0 and ok).
Currency VatTextValue(const QString& text, bool* ok);

// The archive's choices and the type conditions of its statements ("select * from
// contab where " + condition): one for all three kinds, otherwise one per ticked kind
// in the order Prima Nota, Fatture, Movimenti generali. Empty with why set when
// "Prima Nota" or "Fatture" is ticked without "Clienti" or "Fornitori".
struct TArchiveKinds {
  bool primaNota = true, fatture = true, movGenerali = true, clienti = true, fornitori = true;
};
QStringList ArchiveConditions(const TArchiveKinds& k, QString* why = nullptr);

// The cash book's label of a payment type not configured.
QString UnconfiguredPaymentText(const QString& code, bool deskHasRows);

// Patient lists: a row of the list as the actions read it.
struct TListRow {
  QString badge, cognome, nome, telCell, sms, email;
};
// SMS lines "Cognome,Nome,TelCell" of modes 1 and 3 with a number, without repeats.
QStringList SmsLines(const std::vector<TListRow>& rows);
// E-mail entries: addresses with an at sign, not repeated; only modes 2 and 3 when
// onlyEmailMode; "Cognome,Nome,email" when withNames (then repeats are kept).
QStringList EmailEntries(const std::vector<TListRow>& rows, bool onlyEmailMode, bool withNames);

}  // namespace cash
