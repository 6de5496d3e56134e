/*
 * Moves a deposit balance to another open folder through a small dialog.
 * SpostaDepositoSuAltraCartella checks the current folder, gathers the candidate folders, runs the
 * dialog and passes the accepted amount, folder and payment type to the money gateway. Conferma
 * stores the amount and the folder just before it closes the dialog, so the two are meaningful
 * only after an accepted exec. The payment type is read straight from the combo, and the user's
 * last choice of it is kept in the registry for the next time.
 */
#include "CartellaSelect.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "DMShared.h"
#include "SqlDataSet.h"
#include "DataSetModel.h"
#include "DialogButtons.h"
#include "Prompter.h"
#include "RegPagWidgets.h"
#include "UserRegistry.h"
#include "money/Money.h"

namespace {
const QString contabKey = QStringLiteral("\\software\\quor software\\lumetra\\contab");
}

TCartellaSelectDlg::TCartellaSelectDlg(const QList<Folder>& folders, Currency amount, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CartellaSelectDlg"));
  setWindowTitle(QStringLiteral("Elenco Cartelle Aperte"));
  cxCurrencyEditImporto = billing::MakeLineEdit(this, QStringLiteral("cxCurrencyEditImporto"));
  cxCurrencyEditImporto->setText(amount.toString(2));
  cxLookupComboBoxTipoPag = new QComboBox(this);
  cxLookupComboBoxTipoPag->setObjectName(QStringLiteral("cxLookupComboBoxTipoPag"));
  // Without the data module the combo stays empty and TipoPag() returns an empty string.
  if (DMClt)
    billing::FillCombo(cxLookupComboBoxTipoPag, dmshared::IBTipoPag(*DMClt), QStringLiteral("SIGLA"),
                       QStringLiteral("DESCRIZIONE"), true);
  settings::UserRegistry reg;
  if (reg.OpenKey(contabKey, false) && reg.ValueExists(QStringLiteral("tipopagdep"))) {
    const int at = cxLookupComboBoxTipoPag->findData(reg.ReadString(QStringLiteral("tipopagdep")));
    // A stored code that is no longer in the list gives -1, and the combo keeps its initial entry.
    if (at >= 0) cxLookupComboBoxTipoPag->setCurrentIndex(at);
  }
  // Connected after the stored choice has been restored, so the restore itself does not write to
  // the registry.
  connect(cxLookupComboBoxTipoPag, &QComboBox::currentIndexChanged, this, [this] {
    settings::UserRegistry r;
    if (r.OpenKey(contabKey, true)) r.WriteString(QStringLiteral("tipopagdep"), TipoPag());
  });
  ListBoxCartelle = new QListWidget(this);
  ListBoxCartelle->setObjectName(QStringLiteral("ListBoxCartelle"));
  for (const Folder& f : folders) {
    auto* item = new QListWidgetItem(f.caption, ListBoxCartelle);
    // The folder number travels with the item as user data; Conferma reads it from there and does
    // not depend on the caption's wording.
    item->setData(Qt::UserRole, f.numero);
  }
  // With the first folder preselected, a patient with a single other folder needs no click in the
  // list.
  if (ListBoxCartelle->count() > 0) ListBoxCartelle->setCurrentRow(0);
  connect(ListBoxCartelle, &QListWidget::itemDoubleClicked, this, &TCartellaSelectDlg::Conferma);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Importo da spostare"), cxCurrencyEditImporto);
  form->addRow(QStringLiteral("Ti&po pagamento"), cxLookupComboBoxTipoPag);
  const ui::OkCancelButtons ok = ui::MakeOkCancel(this);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(ListBoxCartelle, 1);
  lay->addLayout(ui::OkCancelRow(ok));
  connect(ok.ok, &QPushButton::clicked, this, &TCartellaSelectDlg::Conferma);
  connect(ok.cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TCartellaSelectDlg::TipoPag() const { return cxLookupComboBoxTipoPag->currentData().toString(); }

// Reached from Ok and from a double click, so both ways pass the same checks. The results are
// stored only when every check has passed; a refused attempt leaves the dialog open with the
// earlier values.
void TCartellaSelectDlg::Conferma() {
  Currency amount;
  // A text that cannot be read as an amount keeps the dialog open, and no message is shown from
  // here.
  if (!billing::CentsOf(cxCurrencyEditImporto->text(), amount)) return;
  if (amount.isZero()) {
    ui::showMessage(QStringLiteral("Indicare l'importo da spostare."));
    return;
  }
  QListWidgetItem* item = ListBoxCartelle->currentItem();
  if (!item) {
    ui::showMessage(QStringLiteral("Selezionare la cartella su cui spostare il deposito."));
    return;
  }
  m_amount = amount;
  m_folder = item->data(Qt::UserRole).toInt();
  accept();
}

// False covers refusal, cancelling and a failed move alike; where there is something to tell, the
// user has already been told here.
bool SpostaDepositoSuAltraCartella(QWidget* parent) {
  // The null test has to come first, because the calls after it dereference the data module.
  if (!DMClt || !dmshared::IBCart(*DMClt)->active() || dmshared::IBCart(*DMClt)->isEmpty()) return false;
  if (dmshared::ReadOnly(*DMClt)) {
    ui::showMessage(QStringLiteral("La cartella è in sola lettura: il deposito non può essere spostato."));
    return false;
  }
  TMoney& money = dmshared::Money(*DMClt);
  QList<TCartellaSelectDlg::Folder> folders;
  for (const TMoney::TOpenFolder& f : money.AltreCartelleAperte()) folders.append({f.numero, f.caption});
  if (folders.isEmpty()) {
    ui::showMessage(QStringLiteral("Il paziente non ha altre cartelle aperte: il deposito non può essere spostato."));
    return false;
  }
  // The amount offered is the folder's current deposit balance; the user may change it before
  // confirming.
  TCartellaSelectDlg dlg(folders, billing::MoneyOf(dmshared::IBCart(*DMClt), QStringLiteral("DEPOSITO_IMPORTO")),
                         parent);
  if (dlg.exec() != QDialog::Accepted) return false;
  // A failed move is reported here and does not reach the caller as an exception.
  try {
    return money.SpostaDeposito(dlg.Importo(), dlg.Cartella(), dlg.TipoPag());
  } catch (const std::exception& e) {
    ui::error(QStringLiteral("Il deposito non è stato spostato: ") + ds::errorText(e));
    return false;
  }
}
