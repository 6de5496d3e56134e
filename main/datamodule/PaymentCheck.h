#pragma once
// The checks a payment passes before it is stored, whether the payment dialog
// stores it ("OK") or the data module does without a dialog (the automatic payment
// of an invoice): date, amount, cash desk or bank, the payment type when the
// practice requires one, and a past date for an operator who may not touch past
// movements (noContOld).
#include <QDate>
#include <QString>

namespace ds {
class DataSet;
}  // namespace ds

namespace money {

// The first failed check: the message to show and the column whose editor takes
// the focus; an empty message when the row may be stored.
struct CheckFailure {
  QString message;
  QString field;
  bool failed() const { return !message.isEmpty(); }
};

struct PaymentCheckInput {
  QDate date;
  bool amountEmpty = true;  // null or zero
  QString cassaBanca;
  QString tipoPag;
  bool obbligaModPag = false;
  bool noContOld = false;
  QDate today = QDate::currentDate();
};
CheckFailure CheckPayment(const PaymentCheckInput& in);

// The input of the current row of a payments dataset.
PaymentCheckInput PaymentCheckOf(const ds::DataSet& payment, bool obbligaModPag, bool noContOld);

// The refusal of a past movement for an operator with noContOld.
QString PastMovementText();

}  // namespace money
