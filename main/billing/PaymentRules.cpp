/*
 * Works out the checks, queries, splits and due dates of payments from the arguments alone. The
 * functions keep no state between calls and hand back new values, leaving the caller to show or
 * store them. ComputePlan takes an instalment that is already filled in, for example by
 * InstalmentAmount, and steps its dates with NextInstalmentDate.
 */
#include "PaymentRules.h"

#include "PrezziStruct.h"
#include "QsLocale.h"

namespace billing {

// The first failure wins and names the field at fault; an empty result means that all checks
// passed.
CheckFailure CheckDueDate(const DueDateCheckInput& in) {
  if (!in.date.isValid()) return {LoadLocalizedString(45124), QStringLiteral("DATA")};
  if (in.amountEmpty) return {LoadLocalizedString(45125), QStringLiteral("IMPORTO")};
  if (in.descrizione.trimmed().isEmpty()) return {LoadLocalizedString(45126), QStringLiteral("DESCRIZIONE")};
  // Today itself is accepted; only earlier dates fail.
  if (in.noContOld && in.date < in.today) return {PastMovementText(), QStringLiteral("DATA")};
  return {};
}

QStringList TreatmentSelectorItems() {
  return {QStringLiteral("Fatte non pagate"), QStringLiteral("Fatte pagate e non"), QStringLiteral("Tutte, anche non fatte")};
}

// An invoice goes before a payment, and a payment before the selector: with invoice 12 and payment
// 7 only idFatt = 12 is added. Ids of 0 or less count as none.
TreatmentQuery TreatmentListQuery(int patient, int folder, int invoiceId, int paymentId, TreatmentSelector selector) {
  TreatmentQuery q;
  q.sql = QStringLiteral("select * from Clinica where CODICE_CLIENTE = :CODICE_CLIENTE and NUMERO_CARTELLA = :NUMERO_CARTELLA");
  q.params.insert(QStringLiteral("CODICE_CLIENTE"), patient);
  q.params.insert(QStringLiteral("NUMERO_CARTELLA"), folder);
  if (invoiceId > 0) {
    q.sql += QStringLiteral(" and idFatt = :ID");
    q.params.insert(QStringLiteral("ID"), invoiceId);
  } else if (paymentId > 0) {
    q.sql += QStringLiteral(" and idpag = :ID");
    q.params.insert(QStringLiteral("ID"), paymentId);
  } else {
    switch (selector) {
      case TreatmentSelector::DoneNotPaid:
        // Both tests are needed, since in SQL a null idPag does not equal 0.
        q.sql += QStringLiteral(" and Stato = 0 and Prezzo <> 0 and Fatto = '1' and (idPag is null or idPag = 0)");
        break;
      case TreatmentSelector::Done:
        q.sql += QStringLiteral(" and Stato = 0 and Prezzo <> 0 and Fatto = '1'");
        break;
      case TreatmentSelector::All:
        q.sql += QStringLiteral(" and Stato = 0 and Prezzo <> 0");
        break;
      // Selects the same rows as DoneNotPaid.
      case TreatmentSelector::None:
        q.sql += QStringLiteral(" and Stato = 0 and Fatto = '1' and Prezzo <> 0 and (IDPag is null or IDPag = 0)");
        break;
    }
  }
  q.sql += QStringLiteral(" order by VIEWID, AUTOID");
  return q;
}

QString StampDutyAccount() { return QStringLiteral("RBolli"); }

// Example: the payment has row 3 on A with 10, its own account is B, the lines are A 5, B 20 and
// one of 7 without account, the stamp duty is 2. Row 3 becomes 15, new row 4 on B holds 27 and new
// row 5 on RBolli holds 2.
QList<SplitRow> SplitFromLines(const QList<SplitRow>& existing, const QList<SplitLine>& lines,
                               const QString& paymentConto, Currency stampDuty) {
  QList<SplitRow> rows = existing;
  // A row the payment had stays marked as not new even when its amount grows below.
  for (SplitRow& r : rows) r.isNew = false;
  int counter = 0;
  for (const SplitRow& r : rows) counter = std::max(counter, r.progressivo);
  auto add = [&](const QString& conto, Currency prezzo, bool merge) {
    if (merge)
      for (SplitRow& r : rows)
        if (r.conto == conto) {
          r.prezzo += prezzo;
          return;
        }
    rows.append({++counter, conto, prezzo, true});
  };
  for (const SplitLine& l : lines) {
    const QString conto = !l.conto.trimmed().isEmpty() ? l.conto.trimmed() : paymentConto.trimmed();
    if (conto.isEmpty()) continue;
    add(conto, l.prezzo, true);
  }
  // Not merged, so the stamp duty gets its own row even if another row is already on that account.
  if (!stampDuty.isZero()) add(StampDutyAccount(), stampDuty, false);
  return rows;
}

// 100.00 at 22 gives 122.00; the rounding is done once, on the sum.
Currency SplitRowTotal(Currency prezzo, int vatRate) {
  return (prezzo + prezzo.mulDiv(vatRate, 100)).roundedCents();
}

// With total 100, given 60 leaves 40 and the chain goes on; given 120 leaves -20, which closes it
// with remainder 0. With total -100, given -60 leaves -40 and it goes on.
ContinueStep NextDueDateStep(Currency total, Currency given) {
  const Currency left = total - given;
  // Reached or passed in the direction of the total (a credit note's total is negative).
  const bool reached = left.isZero() || (total >= Currency() ? left < Currency() : left > Currency());
  return {reached, reached ? Currency() : left};
}

QStringList PlanFrequencies() {
  return {QStringLiteral("Settimanale"),    QStringLiteral("Bisettimanale"),  QStringLiteral("Trisettimanale"),
          QStringLiteral("Ogni fine mese"), QStringLiteral("Mensile"),        QStringLiteral("Bimestrale"),
          QStringLiteral("Trimestrale"),    QStringLiteral("Quadrimestrale"), QStringLiteral("Quinquemestrale"),
          QStringLiteral("Semestrale")};
}

QDate NextInstalmentDate(const QDate& d, int frequency) {
  if (!d.isValid()) return {};
  // Indexes 0, 1 and 2 add 7, 14 and 21 days.
  if (frequency >= 0 && frequency <= 2) return d.addDays(7 * (frequency + 1));
  if (frequency == 3) {
    // Going through the first of the month avoids a missing day: 31 January gives the last day of
    // February.
    const QDate next = QDate(d.year(), d.month(), 1).addMonths(1);
    return next.isValid() ? QDate(next.year(), next.month(), next.daysInMonth()) : QDate();
  }
  // Indexes 4 to 9 add 1 to 6 months. ComputePlan steps from the previous date, so 31 January 2023
  // is followed by 28 February and 28 March.
  if (frequency >= 4 && frequency <= 9) return d.addMonths(frequency - 3);  // the day cut to the month's length
  return {};
}

// 1000 less an advance of 100 over 7 instalments is 128.571, rounded to 128.57.
Currency InstalmentAmount(Currency amount, Currency advance, int count) {
  if (count <= 0) return {};
  return RoundCents((amount - advance).mulDiv(1, count));
}

PlanResult ComputePlan(const PlanInput& in) {
  PlanResult result;
  const int count = std::max(0, in.count);
  // No advance and no instalment to make (an amount with no instalments counts as none).
  if (in.advance.isZero() && (in.instalment.isZero() || count == 0)) {
    result.message = 45018;
    return result;
  }
  auto label = [&](const QString& text) {
    return in.description.trimmed().isEmpty() ? text : QStringLiteral("%1 - %2").arg(in.description.trimmed(), text);
  };
  auto row = [&](const QDate& date, const QString& text, Currency amount) {
    result.rows.append({date, label(text), amount, in.numero, in.heading});
  };
  if (!in.advance.isZero()) {
    if (!in.advanceDate.isValid()) {
      result.message = 45148;
      // The rows are dropped with the message, so the caller does not get half a plan.
      result.rows.clear();
      return result;
    }
    row(in.advanceDate, QStringLiteral("Acconto"), in.advance);
  }
  if (!in.instalment.isZero()) {
    QDate d = in.first;
    for (int i = 1; i <= count; ++i) {
      // Also catches a date that NextInstalmentDate could not form, as with an unknown frequency.
      if (!d.isValid()) {
        result.message = 45148;
        result.rows.clear();
        return result;
      }
      Currency amount = in.instalment;
      // The computed instalment is rounded: the last one takes what is left.
      if (i == count && in.instalmentComputed) amount = in.amount - in.advance - in.instalment * qint64(count - 1);
      row(d, QStringLiteral("Rata n. %1").arg(i), amount);
      // No date is formed after the last row, so a single instalment does not depend on the
      // frequency.
      if (i < count) d = NextInstalmentDate(d, in.frequency);
    }
  }
  return result;
}

}  // namespace billing
