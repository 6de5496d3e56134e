/*
 * Collects an invoice number, a date and an amount, and hands them out through getters that turn
 * blank or unreadable entries into empty values.
 */
#include "NotaCredito.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogButtons.h"

namespace {
// Stands for "no date". The minimum, the starting value and the test in Data() must all use it,
// because QDateEdit shows its special text only at the minimum.
const QDate NoDate(1900, 1, 1);
}

TnotacreditoDlg::TnotacreditoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("notacreditoDlg"));
  setWindowTitle(QStringLiteral("Nota di credito"));
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  cxDateEdit1 = new QDateEdit(this);
  cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
  cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  cxDateEdit1->setCalendarPopup(true);
  cxDateEdit1->setMinimumDate(NoDate);
  // One blank, because an empty string would switch the special text off.
  cxDateEdit1->setSpecialValueText(QStringLiteral(" "));
  cxDateEdit1->setDate(NoDate);
  cxCalcEdit1 = new QLineEdit(this);
  cxCalcEdit1->setObjectName(QStringLiteral("cxCalcEdit1"));
  form->addRow(QStringLiteral("Fattura numero"), Edit1);
  form->addRow(QStringLiteral("del"), cxDateEdit1);
  form->addRow(QStringLiteral("Importo"), cxCalcEdit1);
  root->addLayout(form);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b));
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TnotacreditoDlg::Numero() const { return Edit1->text().trimmed(); }

QDate TnotacreditoDlg::Data() const { return cxDateEdit1->date() == NoDate ? QDate() : cxDateEdit1->date(); }

// Unreadable text gives 0 just as an empty field does, so the caller cannot tell either from a
// typed 0.
Currency TnotacreditoDlg::Importo() const {
  bool ok = false;
  const Currency v = Currency::fromString(cxCalcEdit1->text().trimmed(), &ok);
  return ok ? v : Currency();
}
