/*
 * Edits the DATASCAD date of the invoice dataset's current row in a small modal dialog, by hand or
 * copied from DATA. The date editor is bound to the caller's dataset, so changes land in that row,
 * and postOnOk decides whether confirming posts it or leaves it in edit for the caller.
 */
#include "RegFatDataSaldo.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "RegPagWidgets.h"

using namespace billing;

TRegFatDataSaldoDlg::TRegFatDataSaldoDlg(ds::DataSet* invoice, QWidget* parent) : QDialog(parent), m_invoice(invoice) {
  setObjectName(QStringLiteral("RegFatDataSaldoDlg"));
  setWindowTitle(QStringLiteral("Data Saldo"));
  cxDBDateEdit1 = MakeDateEdit(this, QStringLiteral("cxDBDateEdit1"));
  ds::FieldBinder::bind(cxDBDateEdit1, invoice, QStringLiteral("DATASCAD"));
  BtnDataFattura = new QPushButton(QStringLiteral("Data Fattura"), this);
  BtnDataFattura->setObjectName(QStringLiteral("BtnDataFattura"));
  BtnDataFattura->setToolTip(QStringLiteral("Imposta il saldo uguale alla data fattura"));
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  BtnCancel->setText(QStringLiteral("Annulla"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Impostare la data di saldo della fattura"), this));
  lay->addWidget(cxDBDateEdit1);
  lay->addWidget(BtnDataFattura);
  lay->addLayout(ui::OkCancelRow(ok));
  connect(BtnDataFattura, &QPushButton::clicked, this, &TRegFatDataSaldoDlg::DataFattura);
  connect(BtnOk, &QPushButton::clicked, this, &TRegFatDataSaldoDlg::Conferma);
  // Read before the dialog runs, so "Annulla" can put back the date found at opening.
  const QVariant before = invoice->fieldByName(QStringLiteral("DATASCAD")).value();
  // With postOnOk the whole pending edit is dropped; without it the caller's other unsaved columns
  // must survive.
  connect(BtnCancel, &QPushButton::clicked, this, [this, before] {
    // The invoice editor's row stays in its edit: only the date goes back.
    if (!postOnOk && m_invoice->isEditing()) m_invoice->fieldByName(QStringLiteral("DATASCAD")).setValue(before);
    else if (m_invoice->isEditing()) m_invoice->cancel();
    reject();
  });
}

void TRegFatDataSaldoDlg::DataFattura() {
  if (!m_invoice->isEditing()) m_invoice->edit();
  m_invoice->fieldByName(QStringLiteral("DATASCAD")).setValue(m_invoice->fieldByName(QStringLiteral("DATA")).value());
  Conferma();
}

// A false PostShown keeps the dialog open; without postOnOk it closes with nothing posted.
void TRegFatDataSaldoDlg::Conferma() {
  if (!postOnOk || PostShown(*m_invoice)) accept();
}

// False means either refused or not confirmed. An empty dataset is still accepted while a new row
// is being edited.
bool ApriDataSaldo(ds::DataSet* invoice, QWidget* parent, bool post) {
  if (!invoice || !invoice->active() || (invoice->isEmpty() && !invoice->isEditing())) return false;
  TRegFatDataSaldoDlg dlg(invoice, parent);
  dlg.postOnOk = post;
  return dlg.exec() == QDialog::Accepted;
}
