// The manual insurer/patient split of an amount.
#include "ConvImpManuale.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogButtons.h"
#include "FieldBinder.h"

// The amounts are not read here, since the caller sets them after construction; showEvent fills
// the boxes.
TconvimpmanualeDlg::TconvimpmanualeDlg(QWidget* parent, ds::DataSet* invoice, const QStringList& fondi)
    : QDialog(parent) {
  setObjectName(QStringLiteral("convimpmanualeDlg"));
  setWindowTitle(QStringLiteral("Importi Convenzionati Inseriti Manualmente"));
  auto* root = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  LabelImportoFt = new QLabel(this);
  LabelImportoFt->setObjectName(QStringLiteral("LabelImportoFt"));
  EditImportoEnte = new QLineEdit(this);
  EditImportoEnte->setObjectName(QStringLiteral("EditImportoEnte"));
  EditImportoPaz = new QLineEdit(this);
  EditImportoPaz->setObjectName(QStringLiteral("EditImportoPaz"));
  ComboFondo = new QComboBox(this);
  ComboFondo->setObjectName(QStringLiteral("ComboFondo"));
  // Editable, so a fund that is not among those offered can still be typed.
  ComboFondo->setEditable(true);
  form->addRow(QStringLiteral("Importo Ft"), LabelImportoFt);
  form->addRow(QStringLiteral("Importo Ente"), EditImportoEnte);
  form->addRow(QStringLiteral("Importo Paziente"), EditImportoPaz);
  form->addRow(QStringLiteral("Fondo"), ComboFondo);
  if (invoice) {
    ComboFondo->addItems(fondi);
    ds::FieldBinder::bind(ComboFondo, invoice, QStringLiteral("CONVENZIONATO"));
  } else {
    // The row is looked up by its widget, so it must already have been added to the form; its
    // label is hidden with it.
    form->setRowVisible(ComboFondo, false);
  }
  root->addLayout(form);
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  ButtonOk = b.ok;
  ButtonCancel = b.cancel;
  root->addLayout(ui::OkCancelRow(b));
  // OK has nothing to collect, because each valid edit has already updated IMPORTOCONV. Cancel
  // does not restore the earlier value.
  connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(EditImportoEnte, &QLineEdit::textEdited, this, &TconvimpmanualeDlg::enteEdited);
  connect(EditImportoPaz, &QLineEdit::textEdited, this, &TconvimpmanualeDlg::pazEdited);
}

// Runs at each show, so the boxes start from the caller's current amounts. The patient's share is
// not stored but derived: 100 in all with 70 for the insurer shows 30.
void TconvimpmanualeDlg::showEvent(QShowEvent* e) {
  LabelImportoFt->setText(IMPORTOFAT.toString(2, true));
  m_setting = true;
  EditImportoEnte->setText(IMPORTOCONV.toString(2));
  EditImportoPaz->setText((IMPORTOFAT - IMPORTOCONV).toString(2));
  m_setting = false;
  QDialog::showEvent(e);
}

// Each edit updates the other box; setText does not emit textEdited, so
// neither triggers the other back.
void TconvimpmanualeDlg::enteEdited(const QString& text) {
  // An empty box counts as zero, giving the patient the whole amount. Text that does not parse,
  // such as a half-typed number, changes neither IMPORTOCONV nor the other box.
  if (m_setting) return;
  bool ok = true;
  const Currency v = text.trimmed().isEmpty() ? Currency() : Currency::fromString(text, &ok);
  if (!ok) return;
  IMPORTOCONV = v;
  EditImportoPaz->setText((IMPORTOFAT - IMPORTOCONV).toString(2));
}

// The mirror of enteEdited: the insurer's share is the remainder, so 25.50 typed for the patient
// out of 100 stores 74.50. The two shares add up to IMPORTOFAT after each valid edit.
void TconvimpmanualeDlg::pazEdited(const QString& text) {
  if (m_setting) return;
  bool ok = true;
  const Currency v = text.trimmed().isEmpty() ? Currency() : Currency::fromString(text, &ok);
  if (!ok) return;
  IMPORTOCONV = IMPORTOFAT - v;
  EditImportoEnte->setText(IMPORTOCONV.toString(2));
}
