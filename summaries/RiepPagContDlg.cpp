/*
 * Shows one payment in a two-page dialog, general data and fiscal heading, over a dataset that the
 * caller has opened and positioned. RiepRegPagLookups supplies the lists from the period form. The
 * dialog posts or cancels the current record only; starting, committing and rolling back the
 * transaction is left to the caller.
 */
#include "RiepPagContDlg.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DataSet.h"
#include "DatiGenForm.h"
#include "DialogButtons.h"
#include "FbDatabase.h"
#include "money/MoneyAccounts.h"
#include "RegPagWidgets.h"
#include "SqlDataSet.h"

TRegPagLookups RiepRegPagLookups(TDatiGenForm& form) {
  TRegPagLookups l;
  l.DSCasse = form.IBCassaBanche;
  l.DSConti = form.IBConti;
  l.DSTipoPag = form.IBTipoPag;
  l.DSOp = form.IBDSOperatori;
  l.DSIntest = form.IBIntestazioni;
  l.DSIva = form.IBIva;
  l.DsDetPag = form.IBDetPag;
  // The callback may outlive the form, so it holds a guarded pointer and does nothing once the
  // form is gone.
  QPointer<TDatiGenForm> f = &form;
  l.EnsureAccount = [f](const QString& sigla, const QString& tipo, const QString& descrizione, const QString& escluso) {
    if (!f || !money::EnsureContoIn(*f->IBDatabaseConfig, sigla, tipo, descrizione, escluso)) return;
    // Closed first so that LoadAccounts reads the list again, the ensured account included.
    if (f->IBConti->active()) f->IBConti->close();
    f->LoadAccounts();
  };
  return l;
}

// The dataset isn't owned and must outlive the dialog.
TRiepPagContDlg::TRiepPagContDlg(ds::DataSet* payments, TRegPagLookups lookups, QWidget* parent)
    : QDialog(parent), m_payments(payments) {
  setObjectName(QStringLiteral("RiepPagContDlg"));
  setWindowTitle(QStringLiteral("Pagamento"));
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  FrameRegPag = new TRegPagFrm(payments, std::move(lookups), this);
  FrameRegPag->pform = this;
  FrameRegPag->SetHeadingsVisible(false);
  PageControl1->addTab(FrameRegPag, QStringLiteral("Generale"));
  TabIntestazione = billing::MakeIntestazionePage(this, payments, QStringLiteral("Cod.Fisc/P.Iva"), true);
  PageControl1->addTab(TabIntestazione, QStringLiteral("Intestazione fiscale"));
  const ui::OkCancelButtons buttons = ui::MakeOkCancel(this);
  BtnOk = buttons.ok;
  BtnCancel = buttons.cancel;
  connect(BtnOk, &QPushButton::clicked, this, &TRiepPagContDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1, 1);
  l->addLayout(ui::OkCancelRow(buttons));
}

// The lists are refreshed before the accounts, heading and total that are worked out from the
// current payment.
void TRiepPagContDlg::showEvent(QShowEvent* e) {
  FrameRegPag->RefreshLists();
  FrameRegPag->VerificaConti();
  FrameRegPag->HeadingChanged();
  FrameRegPag->CalcTotale();
  // One fiscal heading: nothing to choose.
  FrameRegPag->SetHeadingsVisible(FrameRegPag->Lookups().ShowHeadingsWhenMany());
  QDialog::showEvent(e);
}

void TRiepPagContDlg::Conferma() {
  // A refused post keeps the dialog open with the edit still pending.
  if (!billing::PostShown(*m_payments)) return;
  accept();
}

// Accept and reject both end here, so the Cancel button, Esc and the window's close box all drop a
// pending edit.
void TRiepPagContDlg::done(int r) {
  if (r != QDialog::Accepted && m_payments->isEditing()) m_payments->cancel();
  QDialog::done(r);
}
