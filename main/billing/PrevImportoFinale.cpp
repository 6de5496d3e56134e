// The final-amount dialog of the quote editor.
#include "PrevImportoFinale.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Prompter.h"

TprevimportofinaleDlg::TprevimportofinaleDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("previmportofinaleDlg"));
  setWindowTitle(QStringLiteral("Importo preventivo"));
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  EditImporto = new QLineEdit(this);
  EditImporto->setObjectName(QStringLiteral("EditImporto"));
  LabelListino = new QLabel(this);
  LabelListino->setObjectName(QStringLiteral("LabelListino"));
  ComboMetodo = new QComboBox(this);
  ComboMetodo->setObjectName(QStringLiteral("ComboMetodo"));
  // The positions are fixed: Metodo returns the index to the caller, and index 2, the manual
  // discount, is tested by number in this class.
  ComboMetodo->addItems({QStringLiteral("Sconto automatico con ripartizione per prestazione"),
                         QStringLiteral("Sconto automatico applicato a fine cure"),
                         QStringLiteral("Sconto gestito manualmente per prestazione")});
  form->addRow(QStringLiteral("Importo desiderato"), EditImporto);
  form->addRow(QStringLiteral("Importo di listino"), LabelListino);
  form->addRow(QStringLiteral("Metodo di applicazione dello sconto"), ComboMetodo);
  root->addLayout(form);
  RBForfettario = new QRadioButton(QStringLiteral("Calcolo lo sconto come &forfettario"), this);
  RBForfettario->setObjectName(QStringLiteral("RBForfettario"));
  RBPercentuale = new QRadioButton(QStringLiteral("Calcola lo sconto come &percentuale"), this);
  RBPercentuale->setObjectName(QStringLiteral("RBPercentuale"));
  RBPercentuale->setChecked(true);
  root->addWidget(RBForfettario);
  root->addWidget(RBPercentuale);
  auto* date = new QHBoxLayout;
  EditData = new QLineEdit(this);
  EditData->setObjectName(QStringLiteral("EditData"));
  EditData->setPlaceholderText(QStringLiteral("gg/mm/aaaa"));
  ButtonReset = new QPushButton(QStringLiteral("Reset"), this);
  ButtonReset->setToolTip(QStringLiteral("Svuota data prendendo tutte le prestazioni"));
  ButtonCalcola = new QPushButton(QStringLiteral("Calcola"), this);
  // Otherwise Enter in a field could press one of these two instead of OK.
  for (QPushButton* b : {ButtonReset, ButtonCalcola}) b->setAutoDefault(false);
  date->addWidget(new QLabel(QStringLiteral("Data di inizio delle cure da preventivare"), this));
  date->addWidget(EditData);
  date->addWidget(ButtonReset);
  date->addWidget(ButtonCalcola);
  root->addLayout(date);
  auto* bar = new QHBoxLayout;
  ButtonOk = new QPushButton(QStringLiteral("OK"), this);
  ButtonCancel = new QPushButton(QStringLiteral("Annulla"), this);
  bar->addStretch();
  bar->addWidget(ButtonOk);
  bar->addWidget(ButtonCancel);
  root->addLayout(bar);
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  // clear does not emit editingFinished, so the recalculation is started by hand; the callback
  // then finds an empty box and Data returns an invalid date.
  connect(ButtonReset, &QPushButton::clicked, this, [this] {
    EditData->clear();
    ButtonCalcola->click();
  });
  connect(ButtonCalcola, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so the button does nothing until the editor has set
    // its callback.
    if (onCalcola) onCalcola();
  });
  connect(EditData, &QLineEdit::editingFinished, this, [this] { ButtonCalcola->click(); });
  // Connected after the entries were added: filling the empty combo moves its index from -1 to 0,
  // which would otherwise run metodoChanged during construction.
  connect(ComboMetodo, &QComboBox::currentIndexChanged, this, &TprevimportofinaleDlg::metodoChanged);
}

void TprevimportofinaleDlg::SetListino(Currency c) { LabelListino->setText(c.toString(2, true)); }
void TprevimportofinaleDlg::SetImporto(Currency c) { EditImporto->setText(c.toString(2)); }
Currency TprevimportofinaleDlg::Importo() const { return Currency::fromString(EditImporto->text()); }
int TprevimportofinaleDlg::Metodo() const { return ComboMetodo->currentIndex(); }

// Selects a method from code. m_setting silences metodoChanged, so no balance warning appears, and
// the lock for method 2 is applied here instead. For 0 or 1 the amount and the radios stay as they
// are.
void TprevimportofinaleDlg::SetMetodo(int index) {
  m_setting = true;
  ComboMetodo->setCurrentIndex(index);
  m_setting = false;
  if (index == 2) {
    EditImporto->setEnabled(false);
    setRadios(false, false);
  }
}

// An invalid date empties the box, which Data reads back as invalid; 5 March 2024 becomes
// 05/03/2024 and comes back as the same date.
void TprevimportofinaleDlg::SetData(const QDate& d) {
  const QSignalBlocker b(EditData);
  EditData->setText(d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

QDate TprevimportofinaleDlg::Data() const {
  return QDate::fromString(EditData->text().trimmed(), QStringLiteral("dd/MM/yyyy"));
}

void TprevimportofinaleDlg::LockAmount() {
  EditImporto->setEnabled(false);
  RBForfettario->setEnabled(false);
  RBPercentuale->setEnabled(false);
}

// An auto-exclusive group does not let its checked button be unchecked, so exclusivity is lifted
// while both are cleared and then restored. With percentuale false neither is left chosen, the
// state that belongs to method 2.
void TprevimportofinaleDlg::setRadios(bool enabled, bool percentuale) {
  for (QRadioButton* r : {RBForfettario, RBPercentuale}) {
    r->setAutoExclusive(false);
    r->setChecked(false);
    r->setEnabled(enabled);
    r->setAutoExclusive(true);
  }
  if (percentuale) RBPercentuale->setChecked(true);
}

void TprevimportofinaleDlg::metodoChanged(int index) {
  // Set while SetMetodo moves the index, so the rules below apply to the user's choice only.
  if (m_setting) return;
  if (index == 2) {
    EditImporto->setEnabled(false);
    setRadios(false, false);
    return;
  }
  // A disabled amount box is taken as the sign of coming from method 2. Going from 2 to 0 enables
  // the fields and picks percentuale; going from 0 to 1 skips this block and keeps the radio
  // already chosen.
  if (!EditImporto->isEnabled()) {
    EditImporto->setEnabled(true);
    setRadios(true, true);
  }
  // Reached for methods 0 and 1 only, since 2 has returned above. The message just informs; the
  // new method stays selected.
  if (saldo)
    ui::information(QStringLiteral("Attenzione!\nIl cambio della modalità di applicazione dello sconto\na cure "
                                   "iniziate comporterà la variazione del saldo."),
                    QStringLiteral("Variazione applicazione sconto"));
}

// QDialog's accept and reject both end in done, so with method 0 or 1 and no radio chosen either
// one leaves the dialog open. Method 2 has no radio chosen by design and passes.
void TprevimportofinaleDlg::done(int r) {
  if (ComboMetodo->currentIndex() != 2 && !RBForfettario->isChecked() && !RBPercentuale->isChecked()) return;
  QDialog::done(r);
}
