/*
 * Asks what a deletion should apply to: the constructor lays out three options above OK and
 * Cancel, and after the dialog closes Choice() turns its result and the checked option into one
 * TDelConfirmChoice.
 */
#include "AnagrafDelConfirm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TAnagrafDelConfirmDlg::TAnagrafDelConfirmDlg(const QString& fullName, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AnagrafDelConfirmDlg"));
  setWindowTitle(QStringLiteral("Cancella anagrafica"));
  // The dialog is parent to all three, and Qt keeps radio buttons with one parent mutually
  // exclusive, so no button group is needed.
  auto radio = [this](const char* name, const QString& text) {
    auto* r = new QRadioButton(text, this);
    r->setObjectName(QString::fromLatin1(name));
    return r;
  };
  RadioCorrente = radio("RadioCorrente", QStringLiteral("Cancella il paziente attualmente aperto %1").arg(fullName));
  RadioRicerca = radio("RadioRicerca", QStringLiteral("Apri la finestra di ricerca per cancellare un altra anagrafica"));
  RadioAnnulla = radio("RadioAnnulla", QStringLiteral("Annulla l'operazione di cancellazione"));
  // One option is checked from the start, so Choice() can take "neither of the others" to mean
  // RadioRicerca.
  RadioCorrente->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Annulla"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* l = new QVBoxLayout(this);
  for (QRadioButton* r : {RadioCorrente, RadioRicerca, RadioAnnulla}) l->addWidget(r);
  l->addWidget(buttons);
}

TDelConfirmChoice TAnagrafDelConfirmDlg::Choice() const {
  // Cancel wins whatever option is checked, because result() is tested too.
  if (result() != QDialog::Accepted || RadioAnnulla->isChecked()) return TDelConfirmChoice::Cancel;
  return RadioCorrente->isChecked() ? TDelConfirmChoice::CurrentPatient : TDelConfirmChoice::SearchAnother;
}
