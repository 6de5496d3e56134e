/*
 * Asks for an account and assigns it to all payments in the open payments dataset.
 * RiassociaContoPagamenti prepares the account list, runs TRelinkContiDlg, writes the change and
 * reopens the dataset. The dialog keeps the choice in a one-row memory table that the combo box is
 * bound to and Conto reads.
 */
#include "RelinkConti.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "money/Money.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "FieldBinder.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RegPagWidgets.h"
#include "SqlDataSet.h"
#include "money/RelinkStatements.h"

TRelinkContiDlg::TRelinkContiDlg(ds::DataSet* accounts, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RelinkContiDlg"));
  setWindowTitle(LoadLocalizedString(47116));
  Sigla = new ds::MemDataSet(this);
  Sigla->setObjectName(QStringLiteral("Sigla"));
  Sigla->addField(QStringLiteral("Sigla"), ds::FieldType::String, 20);
  Sigla->open();
  // Gives the bound combo box a row to write to. It is never posted, so Conto reads the row while
  // it is still being edited.
  Sigla->append();
  Label1 = new QLabel(LoadLocalizedString(47118), this);
  Label1->setWordWrap(true);
  Label2 = new QLabel(LoadLocalizedString(47119), this);
  cxDBLookupComboBox1 = new QComboBox(this);
  cxDBLookupComboBox1->setObjectName(QStringLiteral("cxDBLookupComboBox1"));
  billing::FillCombo(cxDBLookupComboBox1, accounts, QStringLiteral("SIGLA"), QStringLiteral("DESCRIZIONE"), true);
  ds::FieldBinder::bind(cxDBLookupComboBox1, Sigla, QStringLiteral("Sigla"));
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  BtnOk->setText(LoadLocalizedString(47120));
  BtnCancel->setText(LoadLocalizedString(47117));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Label1);
  lay->addWidget(Label2);
  lay->addWidget(cxDBLookupComboBox1);
  lay->addLayout(ui::OkCancelRow(ok));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TRelinkContiDlg::Conto() const { return billing::TextOf(Sigla, QStringLiteral("Sigla")); }

void RiassociaContoPagamenti(QWidget* parent) {
  if (!DMClt) return;
  ds::SqlDataSet* pag = dmshared::Money(*DMClt).IBContabPag;
  // Must run before the dialog is built, because its constructor fills the combo box from this
  // account list.
  dmshared::ContiDelTipo(*DMClt, dmshared::IsContabForn(*DMClt) ? QStringLiteral("C") : QStringLiteral("R"));
  TRelinkContiDlg dlg(dmshared::IBConti(*DMClt), parent);
  if (dlg.exec() != QDialog::Accepted || dlg.Conto().isEmpty() || !pag->active() || !pag->database()) return;
  QList<int> ids;
  const int cId = pag->fieldByName(QStringLiteral("AUTOID")).index();
  // The loop below covers fetched rows only; without this, payments not yet loaded would keep
  // their old account.
  pag->fetchAll();
  for (int i = 0; i < pag->fetchedCount(); ++i) ids << pag->valueAt(i, cId).toInt();
  try {
    // Drops an unsaved edit before the write and the reopening.
    if (pag->isEditing()) pag->cancel();
    money::RiassociaConto(*pag->database(), ids, dlg.Conto());
    // Read before close, so the user returns to the same payment after the reload.
    const int here = billing::IntOf(pag, QStringLiteral("AUTOID"));
    pag->disableControls();
    pag->close();
    pag->open();
    pag->locate(QStringLiteral("AUTOID"), here);
    pag->enableControls();
  } catch (const std::exception& e) {
    // The error may come before or after disableControls, so the state is tested to keep the calls
    // paired.
    if (pag->controlsDisabled()) pag->enableControls();
    ui::error(QStringLiteral("I pagamenti non sono stati modificati: ") + ds::errorText(e));
    return;
  }
  ui::showMessage(LoadLocalizedString(45147));
}
