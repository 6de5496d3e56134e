#pragma once
// Rules of the payment, due-date and instalment-plan windows, kept apart from the
// widgets so that they can be tested without a window: the checks made at "OK",
// the query of the treatments a payment covers, the split of a payment over the
// accounts of invoice lines, the "Salva e Continua" chain of due dates and the
// instalment plan.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "Currency.h"
#include "PaymentCheck.h"

namespace billing {

// --- checks at "OK"

// The payment's checks are the data module's, so that a payment stored without
// its dialog passes the same ones (PaymentCheck.h).
using money::CheckFailure;
using money::CheckPayment;
using money::PastMovementText;
using money::PaymentCheckOf;
using money::PaymentCheckInput;

// What the due-date dialog checks: date, amount, description, and the past date
// for an operator with noContOld (patient side only: the caller passes false for
// suppliers).
struct DueDateCheckInput {
  QDate date;
  bool amountEmpty = true;
  QString descrizione;
  bool noContOld = false;
  QDate today = QDate::currentDate();
};
CheckFailure CheckDueDate(const DueDateCheckInput& in);


// --- treatments a payment covers

// Entries of the selector "Fatte non pagate", "Fatte pagate e non", "Tutte, anche non fatte".
enum class TreatmentSelector { None = -1, DoneNotPaid = 0, Done = 1, All = 2 };
QStringList TreatmentSelectorItems();

// The chart rows of one folder listed by the payment dialog: those of an invoice,
// those of a payment, those of a selector entry, or (by default) the done, priced,
// included rows without a payment. Every value is a bound parameter.
struct TreatmentQuery {
  QString sql;
  QVariantMap params;
};
TreatmentQuery TreatmentListQuery(int patient, int folder, int invoiceId, int paymentId, TreatmentSelector selector);

// --- split of a payment over accounts

struct SplitLine {       // an invoice line
  QString conto;
  Currency prezzo;
};
struct SplitRow {        // a split row of the payment (SIGLACONV "-1")
  int progressivo = 0;
  QString conto;
  Currency prezzo;
  bool isNew = true;     // false: a row the payment had already
};
// The split that follows the accounts of the lines: a line without an account takes
// the payment's, a line with neither is skipped; lines of one account add up in one
// row; a stamp duty adds a row on "RBolli". Rows the payment had are kept and
// added to; new rows are numbered after the highest number already used.
QList<SplitRow> SplitFromLines(const QList<SplitRow>& existing, const QList<SplitLine>& lines,
                               const QString& paymentConto, Currency stampDuty);
// The stamp-duty account of the split.
QString StampDutyAccount();

// "Totale" of a split row: the amount plus its VAT, rounded to cents.
Currency SplitRowTotal(Currency prezzo, int vatRate);

// --- due dates entered one after another for one document ("&Salva e Continua")

struct ContinueStep {
  bool close = false;     // the amounts entered cover the total: the dialog closes as "OK"
  Currency remainder;     // what is left for the next due date
};
// total: the document's total; given: the amounts of the due dates entered so far
// (the one just saved included). The chain ends as soon as they reach the total, so
// no due date of the opposite sign is ever proposed.
ContinueStep NextDueDateStep(Currency total, Currency given);

// --- instalment plans

// The ten frequencies of the plan, by index.
QStringList PlanFrequencies();
// The date of the instalment after d at that frequency; an invalid date when it
// cannot be formed (an invalid d or an unknown index).
QDate NextInstalmentDate(const QDate& d, int frequency);
// (amount - advance) / count rounded to cents (RoundCents); 0 with no instalments.
Currency InstalmentAmount(Currency amount, Currency advance, int count);

struct PlanInput {
  Currency amount;              // "Importo da rateizzare"
  Currency advance;             // "Acconto"
  QDate advanceDate;            // "Il giorno"
  int count = 0;                // "Numero rate"
  int frequency = 4;            // "Frequenza rate"
  Currency instalment;          // "Importo rata"
  bool instalmentComputed = true;  // the instalment is the computed one, not typed
  QDate first;                  // "a partire dal"
  QString description;          // "Descrizione"
  QString numero;               // invoice number put in every row
  QString heading;              // SIGLA of the fiscal heading
};
struct PlanRow {
  QDate data;
  QString descrizione;
  Currency importo;
  QString numero;
  QString intestazione;
};
struct PlanResult {
  QList<PlanRow> rows;
  int message = 0;  // a numbered text when no plan could be made (45018, 45148)
};
// The advance row, then one row per instalment. With the computed instalment the
// last one takes what is left of the amount, so the rows add up to it; a typed
// instalment stays as typed.
PlanResult ComputePlan(const PlanInput& in);

}  // namespace billing
