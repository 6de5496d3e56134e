/*
 * Proposes and collects the fee an operator gets out of a patient's payment. SetPagPaz must come
 * before the choice of an operator, because the proposal is worked out from the paid amount at
 * that moment and isn't refreshed later. Choosing an operator, by hand or through SetOperatore,
 * leads to OperatoreScelto, which looks up the percentage in the shared operators dataset, fills
 * the amount box and enables Ok. Conferma parses the box again, so an amount typed by the user
 * wins over the proposal.
 */
#include "CompensoOp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "SqlDataSet.h"
#include "DataSet.h"
#include "DateEdit.h"
#include "DialogButtons.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

using namespace billing;

namespace {

// A zero fraction is dropped with either decimal separator: 40,00 becomes 40%, while 12,50 stays
// 12,50%.
QString percentText(Currency p) {
  QString t = p.toString(2);
  if (t.endsWith(QStringLiteral(",00")) || t.endsWith(QStringLiteral(".00"))) t.chop(3);
  return t + QLatin1Char('%');
}

// Zero stands for every failure here (no data module, closed dataset, no PERCENTUALE column,
// unknown sigla), and the callers read zero as "the whole amount".
Currency percentOf(const QString& sigla) {
  ds::DataSet* ops = DMClt ? dmshared::IBDSOperatoriClin(*DMClt) : nullptr;
  if (!ops || !ops->active() || !ops->findField(QStringLiteral("PERCENTUALE"))) return {};
  const int key = ops->fieldByName(QStringLiteral("SIGLA")).index();
  const int pct = ops->fieldByName(QStringLiteral("PERCENTUALE")).index();
  // The loop runs over the fetched rows, so without this an operator further down could be missed.
  ops->fetchAll();
  for (int i = 0; i < ops->fetchedCount(); ++i)
    if (ops->valueAt(i, key).toString().trimmed() == sigla) return CurrencyOf(ops->valueAt(i, pct));
  return {};
}

}  // namespace

Currency CompensoProposto(Currency paid, Currency percent) {
  // A stored percentage of 0 also ends here and proposes the full amount. Otherwise 33,33% of
  // 100,10 gives 33,36.
  if (percent.isZero()) return paid;
  return paid.mulDiv(percent, Currency::fromInt(100)).roundedCents();
}

TCompensoOpDlg::TCompensoOpDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CompensoOpDlg"));
  setWindowTitle(QStringLiteral("Compenso Operatore su pagamento paziente"));
  cxLookupComboBoxOp = new QComboBox(this);
  cxLookupComboBoxOp->setObjectName(QStringLiteral("cxLookupComboBoxOp"));
  if (DMClt)
    FillCombo(cxLookupComboBoxOp, dmshared::IBDSOperatoriClin(*DMClt), QStringLiteral("SIGLA"),
              QStringLiteral("DESCRIZIONE"), true);
  cxCurrencyEditImporto = MakeLineEdit(this, QStringLiteral("cxCurrencyEditImporto"));
  LabelPerc = new QLabel(this);
  LabelPerc->setObjectName(QStringLiteral("LabelPerc"));
  cxDateEditData = new ui::DateEdit(this, false);
  cxDateEditData->setObjectName(QStringLiteral("cxDateEditData"));
  cxDateEditData->setCalendarPopup(true);
  cxDateEditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  cxDateEditData->setDate(QDate::currentDate());
  EditDescrizione = MakeLineEdit(this, QStringLiteral("EditDescrizione"), 60);
  LabelPagPaz = new QLabel(this);
  LabelPagPaz->setObjectName(QStringLiteral("LabelPagPaz"));
  CheckBoxPagato = new QCheckBox(QStringLiteral("Pagato ad Operatore"), this);
  CheckBoxPagato->setObjectName(QStringLiteral("CheckBoxPagato"));
  auto* form = new QFormLayout;
  form->addRow(LabelPagPaz);
  form->addRow(QStringLiteral("Operatore"), cxLookupComboBoxOp);
  form->addRow(QStringLiteral("Importo"), cxCurrencyEditImporto);
  form->addRow(QString(), LabelPerc);
  form->addRow(QStringLiteral("Data"), cxDateEditData);
  form->addRow(QStringLiteral("Descrizione"), EditDescrizione);
  form->addRow(CheckBoxPagato);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  BtnOk->setEnabled(false);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(ui::OkCancelRow(ok));
  cxCurrencyEditImporto->setText(Currency().toString(2));
  // activated fires on the user's choice but not on setCurrentIndex, which is why SetOperatore
  // calls OperatoreScelto itself.
  connect(cxLookupComboBoxOp, &QComboBox::activated, this, &TCompensoOpDlg::OperatoreScelto);
  connect(BtnOk, &QPushButton::clicked, this, &TCompensoOpDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCompensoOpDlg::SetPagPaz(Currency paid) {
  pagpaz = paid;
  LabelPagPaz->setText(QStringLiteral("Pagato dal paziente  ") + paid.toString(2, true) + QStringLiteral(" €"));
}

void TCompensoOpDlg::SetOperatore(const QString& sigla) {
  const int at = cxLookupComboBoxOp->findData(sigla.trimmed());
  // Both entry 0 and the -1 of an unknown sigla leave the dialog as it was.
  if (at > 0) {
    cxLookupComboBoxOp->setCurrentIndex(at);
    OperatoreScelto();
  }
}

QString TCompensoOpDlg::Operatore() const { return cxLookupComboBoxOp->currentData().toString(); }

void TCompensoOpDlg::OperatoreScelto() {
  const QString sigla = Operatore();
  BtnOk->setEnabled(!sigla.isEmpty());
  // Going back to an empty choice only disables Ok; the percentage and the amount of the previous
  // operator stay on show.
  if (sigla.isEmpty()) return;
  const Currency pct = percentOf(sigla);
  LabelPerc->setText(pct.isZero() ? QStringLiteral("100%") : percentText(pct));
  cxCurrencyEditImporto->setText(CompensoProposto(pagpaz, pct).toString(2));
}

void TCompensoOpDlg::Conferma() {
  Currency fee;
  // Text that can't be read as an amount keeps the dialog open, and m_fee is left untouched
  // because parsing fills a local.
  if (!CentsOf(cxCurrencyEditImporto->text(), fee)) return;
  if (Operatore().isEmpty()) return;
  m_fee = fee;
  accept();
}
