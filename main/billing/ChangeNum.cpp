/*
 * Lets the user change an invoice's number and suffix, in two ways that end differently. Ok only
 * checks the typed number and closes, leaving the invoice record as it was, so the caller has to
 * take the values from Numero() and Apice(). NuovoNumero has the money gateway draw a number into
 * the invoice record itself, then copies it back into the fields and sets Drawn. The dialog keeps
 * references to the data module and the invoice, which must both outlive it.
 */
#include "ChangeNum.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DMShared.h"
#include "money/Money.h"
#include "DataSetModel.h"
#include "DMCltFields.h"
#include "DialogButtons.h"
#include "InvoiceStore.h"
#include "Prompter.h"
#include "SqlDataSet.h"

TRegFafChangeNumDlg::TRegFafChangeNumDlg(TDMClt& dm, ds::SqlDataSet& invoice, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_fat(invoice) {
  setObjectName(QStringLiteral("RegFafChangeNumDlg"));
  setWindowTitle(QStringLiteral("Cambia Numero di Fattura"));
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EditNumero = new QSpinBox(this);
  EditNumero->setObjectName(QStringLiteral("EditNumero"));
  EditNumero->setRange(0, 999999999);
  EditApice = new QLineEdit(this);
  EditApice->setObjectName(QStringLiteral("EditApice"));
  // The suffix is limited to the column's size, where the field exists and reports one.
  if (ds::Field* a = invoice.findField(QStringLiteral("APICE")); a && a->size() > 0) EditApice->setMaxLength(a->size());
  form->addRow(QStringLiteral("Numero"), EditNumero);
  form->addRow(QStringLiteral("Apice"), EditApice);
  root->addLayout(form);
  ButtonNuovoNumero = new QPushButton(QStringLiteral("Nuovo Numero"), this);
  ButtonNuovoNumero->setObjectName(QStringLiteral("ButtonNuovoNumero"));
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b, {ButtonNuovoNumero}));
  connect(ButtonNuovoNumero, &QPushButton::clicked, this, &TRegFafChangeNumDlg::NuovoNumero);
  connect(ButtonOk, &QPushButton::clicked, this, &TRegFafChangeNumDlg::Ok);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  const QString numero = FieldText(&invoice, "NUMERO");
  // An empty or non-numeric number becomes 0, the value that stands for no number; the visibility
  // of "Nuovo Numero" below relies on this.
  EditNumero->setValue(numero.toInt());
  EditApice->setText(FieldText(&invoice, "APICE"));
  // Decided once at opening: typing 0 over an existing number does not bring the button up.
  ButtonNuovoNumero->setVisible(EditNumero->value() == 0);
}

int TRegFafChangeNumDlg::Numero() const { return EditNumero->value(); }
QString TRegFafChangeNumDlg::Apice() const { return EditApice->text().trimmed(); }

// The number is drawn for the invoice's heading and closes the dialog at once, without going
// through the duplicate check in Ok.
void TRegFafChangeNumDlg::NuovoNumero() {
  // The gateway is handed the invoice record to fill, so the record must be in edit state; an edit
  // already under way is kept. Nothing is posted here.
  if (!m_fat.isEditing()) m_fat.edit();
  dmshared::Money(m_dm).NuovoNumeroFatt(FieldText(&m_fat, "INTESTAZIONE"), &m_fat);
  EditNumero->setValue(FieldText(&m_fat, "NUMERO").toInt());
  EditApice->setText(FieldText(&m_fat, "APICE"));
  // Stays false when the record still has no number after the draw, although the dialog is
  // accepted all the same.
  Drawn = !FieldText(&m_fat, "NUMERO").isEmpty();
  accept();
}

// The duplicate check only warns: whatever it finds, the dialog is accepted and the typed values
// stand.
void TRegFafChangeNumDlg::Ok() {
  const int n = Numero();
  const QString current = FieldText(&m_fat, "NUMERO");
  // Only a real change of number is looked up. With 15 on the invoice, typing 15 or 0 skips the
  // lookup, while 16 starts it; an invoice without a number is checked for anything but 0.
  if (n != 0 && (current.isEmpty() || current.toInt() != n)) {
    const QDate date = m_fat.fieldByName(QStringLiteral("DATA")).asDate();
    // An invoice without a valid date is looked up in the current year.
    const int year = (date.isValid() ? date : QDate::currentDate()).year();
    try {
      if (TInvoiceStore(m_fat.database(), m_fat.transaction())
              .NumeroEsistente(QString::number(n), FieldText(&m_fat, "INTESTAZIONE"), 1, year, Apice(),
                               FieldInt(&m_fat, "AUTOID")))
        ui::warning(QStringLiteral("Attenzione! La fattura numero ") + QString::number(n) + QStringLiteral(" è già esistente"));
    } catch (const std::exception& e) {
      // A failed lookup is shown but does not keep the user from going on.
      ui::error(ds::errorText(e));
    }
  }
  accept();
}
