/*
 * Lets the user choose the section to go to at start-up and keeps the choice in the user's
 * registry as a position in the list. The constructor preselects the stored entry, and accept
 * writes the new one or removes it; cancelling leaves the registry untouched.
 */
#include "VaiADlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UserRegistry.h"

namespace {
const QString kAutoLogonKey = QStringLiteral("\\software\\quor software\\lumetra\\AutoLogon");
}

TVaiADlg::TVaiADlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TVaiADlg"));
  setWindowTitle(QStringLiteral("All'avvio vai a"));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The position is what gets stored, so the order must not change: Agenda is 4, and inserting an
  // entry above it would alter the meaning of saved choices. New entries belong at the end.
  ComboBox1->addItems({QString(), QStringLiteral("Cartella Clinica Odontoiatrica"),
                       QStringLiteral("Cartella Amministrativa Clienti"), QStringLiteral("Cartella Immagini"),
                       QStringLiteral("Agenda"), QStringLiteral("Cartella Amministrativa Fornitori"),
                       QStringLiteral("Cartella Clinica Ortodontica"), QStringLiteral("Cartella Clinica Gnatologica"),
                       QStringLiteral("Cartella Clinica Generica"), QStringLiteral("Cartella Medicina Estetica")});
  settings::UserRegistry r;
  if (r.OpenKeyReadOnly(kAutoLogonKey) && r.ValueExists(QStringLiteral("GoTo"))) {
    const int goTo = r.ReadInteger(QStringLiteral("GoTo"));
    // With ten entries, 1 to 9 are accepted; a stored 10 or -1 is ignored and the blank entry
    // stays selected.
    if (goTo >= 1 && goTo < ComboBox1->count()) ComboBox1->setCurrentIndex(goTo);
  }
  auto* buttons = new QDialogButtonBox(this);
  BtnOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TVaiADlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("All'avvio vai a"), this));
  l->addWidget(ComboBox1);
  l->addWidget(buttons);
}

void TVaiADlg::accept() {
  settings::UserRegistry r;
  if (r.OpenKey(kAutoLogonKey, true)) {
    // The blank entry has index 0, and a combo box without a selection gives -1. Both delete the
    // value, so no choice is stored as an absent GoTo and not as 0.
    if (ComboBox1->currentIndex() < 1)
      r.DeleteValue(QStringLiteral("GoTo"));
    else
      r.WriteInteger(QStringLiteral("GoTo"), ComboBox1->currentIndex());
  }
  QDialog::accept();
}
