/*
 * Copies the date, amount and description of one record into plain widgets and writes them back
 * only on confirmation, so typing leaves the dataset untouched. Conferma parses the amount, fills
 * the three fields and posts, and closes the dialog only when the post succeeds. Annulla drops
 * whatever edit is still open on the row, whether it was open beforehand or left by a failed
 * Conferma.
 */
#include "RegPagCompensazione.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMDialogs.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "DialogButtons.h"
#include "Prompter.h"
#include "RegPagWidgets.h"

using namespace billing;

TRegPagCompensazioneDlg::TRegPagCompensazioneDlg(ds::DataSet* record, QWidget* parent) : QDialog(parent), m_record(record) {
  setObjectName(QStringLiteral("RegPagCompensazioneDlg"));
  setWindowTitle(QStringLiteral("Compensazione cartella contabile"));
  cxDBDateEditData = new ui::DateEdit(this, false);
  cxDBDateEditData->setObjectName(QStringLiteral("cxDBDateEditData"));
  cxDBDateEditData->setCalendarPopup(true);
  cxDBDateEditData->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  cxDBCurrencyEditImporto = MakeLineEdit(this, QStringLiteral("cxDBCurrencyEditImporto"));
  DBEditDescrizione = MakeLineEdit(this, QStringLiteral("DBEditDescrizione"), 60);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Data"), cxDBDateEditData);
  form->addRow(QStringLiteral("Im&porto"), cxDBCurrencyEditImporto);
  form->addRow(QStringLiteral("&Descrizione"), DBEditDescrizione);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  BtnOk = ok.ok;
  BtnCancel = ok.cancel;
  BtnCancel->setText(QStringLiteral("Annulla"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(ui::OkCancelRow(ok));
  const QDate date = DateOfField(record, QStringLiteral("DATA"));
  // A row whose DATA holds no valid date is offered today's.
  cxDBDateEditData->setDate(date.isValid() ? date : QDate::currentDate());
  cxDBCurrencyEditImporto->setText(MoneyOf(record, QStringLiteral("IMPORTO")).toString(2));
  DBEditDescrizione->setText(TextOf(record, QStringLiteral("DESCRIZIONE")));
  connect(BtnOk, &QPushButton::clicked, this, &TRegPagCompensazioneDlg::Conferma);
  connect(BtnCancel, &QPushButton::clicked, this, &TRegPagCompensazioneDlg::Annulla);
}

void TRegPagCompensazioneDlg::Conferma() {
  Currency amount;
  // An amount that cannot be read stops here, before the row is touched; the focus returns to the
  // field.
  if (!CentsOf(cxDBCurrencyEditImporto->text(), amount)) {
    cxDBCurrencyEditImporto->setFocus();
    return;
  }
  try {
    // A row already being inserted or edited keeps that state; edit() is needed only for a browsed
    // one.
    if (!m_record->isEditing()) m_record->edit();
    m_record->fieldByName(QStringLiteral("DATA")).setAsDate(cxDBDateEditData->date());
    m_record->fieldByName(QStringLiteral("IMPORTO")).setAsCurrency(amount);
    m_record->fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(DBEditDescrizione->text().trimmed());
  } catch (const std::exception& e) {
    ui::error(ds::errorText(e));
    return;
  }
  // A refused post leaves the dialog open with the typed values still in the widgets.
  if (PostShown(*m_record)) accept();
}

void TRegPagCompensazioneDlg::Annulla() {
  // Cancelling before reject() means the dataset is out of edit when the caller regains control.
  if (m_record->isEditing()) m_record->cancel();
  reject();
}
