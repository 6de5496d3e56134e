// TQUOR_AGENDA: reserved mode — the switch with its passwords, the settings
// dialog and the deletion of the reserved appointments.
#include "AgProtetta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "AgAbs.h"
#include "AgMain.h"
#include "AgStrumenti.h"
#include "DM1.h"
#include "Prompter.h"

// Switches the appointment book between normal and reserved mode and edits the settings of that
// mode. ModalitaRiservata changes DM1->ModProtetta, after a password query where one is needed;
// AggiornaRiservata then brings the menu and the view's button into line, and the agenda is
// reloaded. The settings dialog holds plain widgets: ImpostazioniRiservata fills them from
// LeggiImpProtetta and hands a new record to ScriviImpProtetta on OK. The marker defined here lets
// it tell an untouched password field from an edited one.
const QString TImpProtectDlg::kInvariata = QStringLiteral("\x01\x02\x03\x04\x05\x06");

TImpProtectDlg::TImpProtectDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImpProtectDlg"));
  setWindowTitle(QStringLiteral("Configurazione modalità riservata"));
  auto* form = new QFormLayout(this);
  CheckBox1 = new QCheckBox(QStringLiteral("Avvia l'agenda con la modalità riservata abilitata"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  QFont bold = CheckBox1->font();
  bold.setBold(true);
  CheckBox1->setFont(bold);
  form->addRow(CheckBox1);
  Edit1 = new QLineEdit;
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Password d'accesso"), Edit1);
  Edit2 = new QLineEdit;
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setEchoMode(QLineEdit::Password);
  Label2 = new QLabel(QStringLiteral("Password di sicurezza"));
  form->addRow(Label2, Edit2);
  ComboBoxIcona = new QComboBox;
  ComboBoxIcona->setObjectName(QStringLiteral("ComboBoxIcona"));
  ComboBoxIcona->addItems({QStringLiteral("Nessuna icona"), QStringLiteral("Lucchetto")});
  form->addRow(QStringLiteral("Icona appuntamenti riservati"), ComboBoxIcona);
  Edit3 = new QLineEdit;
  Edit3->setObjectName(QStringLiteral("Edit3"));
  form->addRow(QStringLiteral("Testo segnaposto in modalità non riservata"), Edit3);
  CheckBox2 = new QCheckBox(QStringLiteral("Bottone di impostazioni visibile"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox3 = new QCheckBox(QStringLiteral("Menù di visione riservata visibile"));
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  form->addRow(CheckBox2);
  form->addRow(CheckBox3);
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton* guida = bb->addButton(QStringLiteral("Guida on line"), QDialogButtonBox::HelpRole);
  guida->setObjectName(QStringLiteral("ButtonGuida"));
  connect(guida, &QPushButton::clicked, this, [] { ApriIndirizzo(QString::fromLatin1(kGuidaAgendaUrl)); });
  form->addRow(bb);
  connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Code that sets Edit1 passes through here as well as typing, because textChanged covers both.
  connect(Edit1, &QLineEdit::textChanged, this, &TImpProtectDlg::AggiornaSicurezza);
  // Typing over the marker starts a new password.
  for (QLineEdit* e : {Edit1, Edit2})
    connect(e, &QLineEdit::textEdited, this, [e](const QString& text) {
      // Characters 1 to 6 belong to the marker. Typing "a" after it leaves "a", and deleting one
      // marker character removes the others too, so part of a marker is not taken for a password.
      // setText does not emit textEdited, so the handler does not call itself.
      QString t = text;
      t.remove(QRegularExpression(QStringLiteral("[\\x01-\\x06]")));
      if (t != text) e->setText(t);
    });
}

// Ties the safety password to the access password: with Edit1 empty, Edit2 is emptied and
// disabled. ImpostazioniRiservata also calls it directly, since setting an empty text on an empty
// field emits no textChanged and Edit2 would stay enabled.
void TImpProtectDlg::AggiornaSicurezza() {
  const bool on = !Edit1->text().isEmpty();
  if (!on) Edit2->clear();
  Edit2->setEnabled(on);
  Label2->setEnabled(on);
}

// ---------------------------------------------------------------- the window's commands

void TQUOR_AGENDA::ModalitaRiservata() {
  if (!DM1) return;
  // A password is asked when the mode is being switched on and at least one of the two is set. A
  // cancelled query or a wrong password leaves the mode as it was.
  if (!DM1->ModProtetta && !(DM1->Pwd1.isEmpty() && DM1->Pwd2.isEmpty())) {
    QString typed;
    if (!ui::passwordQuery(QStringLiteral("Introdurre la password"), QStringLiteral("Password modalità riservata"), typed)) return;
    const TDM1::TPwdProtetta p = DM1->VerificaPwdProtetta(typed);
    if (p == TDM1::TPwdProtetta::Errata) return;
    // The safety password deletes the reserved appointments before the mode goes on, so the reload
    // below already shows the agenda without them.
    if (p == TDM1::TPwdProtetta::Sicurezza) DM1->CancellaProtetti();
    DM1->ModProtetta = true;
  } else {
    // Reached when leaving the mode, or when entering it with both passwords empty.
    DM1->ModProtetta = !DM1->ModProtetta;
  }
  AggiornaRiservata();
  ActionRefreshExecute();
}

void TQUOR_AGENDA::AggiornaRiservata() {
  // Without DM1 this is false, which also keeps the next lines from reading
  // DM1->ModProtettaVisible through a null pointer.
  const bool on = DM1 && DM1->ModProtetta;
  Action(QStringLiteral("ActionModProtetta"))->setChecked(on);
  Action(QStringLiteral("ActionCancProtetti"))->setVisible(on && DM1->ModProtettaVisible);
  if (VistaCorrente && VistaCorrente->SpeedButtonP) VistaCorrente->SpeedButtonP->setVisible(on);
}

void TQUOR_AGENDA::ImpostazioniRiservata() {
  if (!DM1 || !DM1->EseguiConfig()) return;
  const TDM1::TImpProtetta imp = DM1->LeggiImpProtetta();
  TImpProtectDlg dlg(this);
  dlg.CheckBox1->setChecked(imp.modalita);
  dlg.Edit1->setText(imp.pwd1.value_or(QString()).isEmpty() ? QString() : TImpProtectDlg::kInvariata);
  dlg.Edit2->setText(imp.pwd2.value_or(QString()).isEmpty() ? QString() : TImpProtectDlg::kInvariata);
  dlg.AggiornaSicurezza();
  // A stored icon other than 0 selects "Lucchetto", so confirming the dialog writes it back as 1.
  dlg.ComboBoxIcona->setCurrentIndex(imp.icona == 0 ? 0 : 1);
  dlg.Edit3->setText(imp.testo);
  dlg.CheckBox2->setChecked(imp.bottoneVisibile);
  dlg.CheckBox3->setChecked(imp.menuVisibile);
  if (EseguiDialogo(dlg) != QDialog::Accepted) return;
  TDM1::TImpProtetta out;
  out.modalita = dlg.CheckBox1->isChecked();
  // No value means the field still holds the marker; an emptied field gives an empty string, which
  // is a change.
  const auto pwd = [](const QLineEdit* e) -> std::optional<QString> {
    if (e->text() == TImpProtectDlg::kInvariata) return std::nullopt;
    return e->text();
  };
  out.pwd1 = pwd(dlg.Edit1);
  out.pwd2 = pwd(dlg.Edit2);
  out.icona = dlg.ComboBoxIcona->currentIndex();
  out.testo = dlg.Edit3->text();
  out.bottoneVisibile = dlg.CheckBox2->isChecked();
  out.menuVisibile = dlg.CheckBox3->isChecked();
  DM1->ScriviImpProtetta(out);
  ui::information(QStringLiteral("Le modifiche saranno attive al prossimo riavvio"));
}

void TQUOR_AGENDA::CancellaRiservati() {
  if (!DM1 || !ui::confirm(QStringLiteral("Eliminare gli appuntamenti riservati?"))) return;
  DM1->CancellaProtetti();
  ActionRefreshExecute();
}
