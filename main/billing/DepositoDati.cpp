#include "DepositoDati.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DateEdit.h"
#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "Prompter.h"

TDepositoDatiDlg::TDepositoDatiDlg(ds::DataSet* deposits, QWidget* parent) : QDialog(parent), m_deposits(deposits) {
  setObjectName(QStringLiteral("DepositoDatiDlg"));
  setWindowTitle(QStringLiteral("Deposito"));
  auto* form = new QFormLayout;
  cxDBDateEditData = new ui::DateEdit(this, false);
  cxDBDateEditData->setObjectName(QStringLiteral("cxDBDateEditData"));
  cxDBDateEditData->setCalendarPopup(true);
  cxDBDateEditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  cxDBCurrencyEditImporto = new QLineEdit(this);
  cxDBCurrencyEditImporto->setObjectName(QStringLiteral("cxDBCurrencyEditImporto"));
  DBEditDescrizione = new QLineEdit(this);
  DBEditDescrizione->setObjectName(QStringLiteral("DBEditDescrizione"));
  DBEditDescrizione->setMaxLength(60);
  form->addRow(QStringLiteral("Data"), cxDBDateEditData);
  form->addRow(QStringLiteral("Importo"), cxDBCurrencyEditImporto);
  form->addRow(QStringLiteral("Descrizione"), DBEditDescrizione);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(ui::OkCancelRow(ok));
  connect(BtnOk, &QPushButton::clicked, this, &TDepositoDatiDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDepositoDatiDlg::SetReadOnly(bool readOnly) { BtnOk->setEnabled(!readOnly); }

void TDepositoDatiDlg::SetDateEnabled(bool enabled) { cxDBDateEditData->setEnabled(enabled); }

int TDepositoDatiDlg::exec() {
  ds::Field* date = m_deposits->findField(QStringLiteral("DATA"));
  cxDBDateEditData->setDate(date && !date->isNull() ? date->asDate() : QDate::currentDate());
  cxDBCurrencyEditImporto->setText(m_deposits->fieldByName(QStringLiteral("IMPORTO")).asCurrency().toString(2));
  DBEditDescrizione->setText(m_deposits->fieldByName(QStringLiteral("DESCRIZIONE")).asString());
  return QDialog::exec();
}

void TDepositoDatiDlg::Conferma() {
  bool ok = false;
  const Currency amount = Currency::fromString(cxDBCurrencyEditImporto->text(), &ok);
  if (!ok || amount != amount.roundedCents()) {
    ui::showMessage(QStringLiteral("Importo non valido: indicare un importo in euro con al massimo due decimali."));
    cxDBCurrencyEditImporto->setFocus();
    return;
  }
  try {
    if (!m_deposits->isEditing()) m_deposits->edit();
    m_deposits->fieldByName(QStringLiteral("DATA")).setAsDate(cxDBDateEditData->date());
    m_deposits->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
    m_deposits->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(DBEditDescrizione->text().trimmed());
    m_deposits->post();
  } catch (const ds::Abort&) {
    return;
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  accept();
}

namespace {

class DepositoDialog : public IDepositoDialog {
public:
  explicit DepositoDialog(ds::DataSet* deposits) : dlg(deposits) {}
  TDepositoDatiDlg dlg;
  void SetImpPag(Currency amount) override { dlg.impPag = amount; }
  void SetReadOnly(bool readOnly) override { dlg.SetReadOnly(readOnly); }
  void SetDateEnabled(bool enabled) override { dlg.SetDateEnabled(enabled); }
  bool Execute() override { return dlg.exec() == QDialog::Accepted; }
};

}  // namespace

void RegisterDepositDialogs() {
  DMDialogs().DepositoDati = [](ds::DataSet* deposits) { return std::make_unique<DepositoDialog>(deposits); };
}
