/*
 * Decides whether a payment may be stored. PaymentCheckOf copies the dataset's current row into
 * plain values, and CheckPayment tests these in a fixed order and stops at the first failure, so
 * the user sees one message at a time.
 */
#include "PaymentCheck.h"

#include "DataSet.h"
#include "QsLocale.h"

namespace money {

QString PastMovementText() { return QStringLiteral("Modifiche non consentite per movimenti contabili passati"); }

CheckFailure CheckPayment(const PaymentCheckInput& in) {
  if (!in.date.isValid()) return {LoadLocalizedString(45128), QStringLiteral("DATA")};
  if (in.amountEmpty) return {LoadLocalizedString(45129), QStringLiteral("IMPORTO")};
  if (in.cassaBanca.trimmed().isEmpty()) return {LoadLocalizedString(45127), QStringLiteral("CASSA_BANCA")};
  if (in.obbligaModPag && in.tipoPag.trimmed().isEmpty())
    return {QStringLiteral("Inserire la modalità di pagamento"), QStringLiteral("TIPOPAG")};
  if (in.noContOld && in.date < in.today) return {PastMovementText(), QStringLiteral("DATA")};
  return {};
}

PaymentCheckInput PaymentCheckOf(const ds::DataSet& payment, bool obbligaModPag, bool noContOld) {
  auto field = [&payment](const char* c) { return payment.findField(QString::fromLatin1(c)); };
  PaymentCheckInput in;
  // A missing or null date stays invalid and fails the first check. The time of day is dropped, so
  // a payment made today is not before today.
  if (const ds::Field* f = field("DATA"); f && !f->isNull())
    in.date = f->dataType() == ds::FieldType::DateTime ? f->asDateTime().date() : f->asDate();
  // Without the column amountEmpty keeps its default of true, and the payment is refused.
  if (const ds::Field* f = field("IMPORTO")) in.amountEmpty = f->isNull() || f->asCurrency().isZero();
  if (const ds::Field* f = field("CASSA_BANCA")) in.cassaBanca = f->asString().trimmed();
  if (const ds::Field* f = field("TIPOPAG")) in.tipoPag = f->asString().trimmed();
  in.obbligaModPag = obbligaModPag;
  in.noContOld = noContOld;
  return in;
}

}  // namespace money
