/*
 * Builds the small form over one treatment-time row and ties its three inputs to the row's fields
 * through FieldBinder. The dialog posts and deletes nothing itself: it only ends with a result
 * code, and the caller acts on it.
 */
#include "OrtoTempTx.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "DateEdit.h"
#include "FieldBinder.h"

TOrtoTemptTxDlg::TOrtoTemptTxDlg(ds::DataSet* row, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OrtoTemptTxDlg"));
  setWindowTitle(QStringLiteral("Tempi Trattamento"));
  auto* form = new QFormLayout(this);
  DBDateEdit1 = new ui::DateEdit(this);
  DBDateEdit1->setObjectName(QStringLiteral("DBDateEdit1"));
  DBSpinEdit1 = new QSpinBox(this);
  DBSpinEdit1->setObjectName(QStringLiteral("DBSpinEdit1"));
  // The range is set before the binding below, so the box already spans 1 to 999 when it is tied
  // to X; its lower end keeps a duration of zero months from being entered.
  DBSpinEdit1->setRange(1, 999);
  DBEdit1 = new QLineEdit(this);
  DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
  form->addRow(QStringLiteral("Data Inizio"), DBDateEdit1);
  form->addRow(QStringLiteral("Durata in mesi"), DBSpinEdit1);
  form->addRow(QStringLiteral("Nome (opzionale)"), DBEdit1);
  auto* buttons = new QHBoxLayout;
  BtnElimina = new QPushButton(QStringLiteral("-"), this);
  BtnElimina->setObjectName(QStringLiteral("BtnElimina"));
  BtnElimina->setToolTip(QStringLiteral("Elimina tempi trattamento"));
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  buttons->addWidget(BtnElimina);
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnAnnulla);
  form->addRow(buttons);
  // Without a row the form still opens, with its inputs unbound.
  if (row) {
    ds::FieldBinder::bind(DBDateEdit1, row, QStringLiteral("DATA"));
    ds::FieldBinder::bind(DBSpinEdit1, row, QStringLiteral("X"));
    ds::FieldBinder::bind(DBEdit1, row, QStringLiteral("NOME"));
  }
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // The result 3 differs from QDialog's Rejected (0) and Accepted (1), so the caller can tell a
  // deletion from both.
  connect(BtnElimina, &QPushButton::clicked, this, [this] { done(ResultDelete); });
}
