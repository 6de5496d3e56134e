/*
 * Asks for the old password, a new one and its confirmation, and allows OK only while the three
 * texts satisfy the rules together. A change in one of the edits runs PasswordChange, which
 * recomputes the verdict and keeps it as the enabled state of BtnOk; the modal dialog and the
 * prompter loop in Execute both rely on that state. The caller sets oldpassword before Execute and
 * takes NewPassword after acceptance, since nothing is stored here.
 */
#include "LoginOpConfermaPassword.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Named.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QtPrompter.h"

namespace {

QLineEdit* passwordEdit(const char* name, QWidget* parent) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  e->setEchoMode(QLineEdit::Password);
  return e;
}

}  // namespace

TOpConfermaPasswordDlg::TOpConfermaPasswordDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OpConfermaPasswordDlg"));
  setWindowTitle(QStringLiteral("Gestione password"));
  // All three masked: the new password is a secret as much as the old one.
  EditOld = passwordEdit("EditOld", this);
  EditNew = passwordEdit("EditNew", this);
  EditConfirm = passwordEdit("EditConfirm", this);
  BtnOk = new QPushButton(QStringLiteral("OK"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnOk->setEnabled(false);
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

  auto* grid = new QGridLayout;
  grid->addWidget(ui::Named<QLabel>("LabelOld", QStringLiteral("Vecchia Password"), this), 0, 0);
  grid->addWidget(EditOld, 0, 1);
  grid->addWidget(ui::Named<QLabel>("LabelNew", QStringLiteral("Nuova Password"), this), 1, 0);
  grid->addWidget(EditNew, 1, 1);
  grid->addWidget(ui::Named<QLabel>("LabelConfirm", QStringLiteral("Conferma Password"), this), 2, 0);
  grid->addWidget(EditConfirm, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  auto* l = new QVBoxLayout(this);
  l->addWidget(ui::Named<QLabel>("LabelScaduta", QStringLiteral("La password è scaduta è deve essere rinnovata"), this));
  l->addLayout(grid);
  l->addWidget(ui::Named<QLabel>("LabelRule1", QStringLiteral("La nuova password deve essere diversa dalla vecchia"), this));
  l->addWidget(ui::Named<QLabel>("LabelRule2", QStringLiteral("e deve essere lunga almeno 8 caratteri"), this));
  l->addWidget(ui::Named<QLabel>("LabelRule3", QStringLiteral("la prossima scadenza sarà a tre mesi da oggi"), this));
  l->addLayout(buttons);

  for (QLineEdit* e : {EditOld, EditNew, EditConfirm})
    connect(e, &QLineEdit::textChanged, this, [this] { PasswordChange(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The outcome is remembered by typed text alone, so oldpassword must not change once a check has
// run. m_checked tells "never checked" from "checked with an empty text": without it an untouched
// EditOld would equal the initial m_checkedOld and return false unverified.
bool TOpConfermaPasswordDlg::oldMatches() {
  const QString typed = EditOld->text();
  if (!m_checked || typed != m_checkedOld) {
    m_checkedOld = typed;
    m_oldOk = PasswordMatches(typed, oldpassword);
    m_checked = true;
  }
  return m_oldOk;
}

void TOpConfermaPasswordDlg::PasswordChange() {
  const QString n = PasswordNormalize(EditNew->text());
  // The cheap comparisons come first, so the slow hash check runs only when the others hold.
  // Length is counted without surrounding blanks: " abcdefg " has 7 characters and fails. Old
  // "Secret12" and new "SECRET12" normalise to the same text and are refused.
  const bool ok = EditNew->text().trimmed().size() >= MinLength &&
                  n == PasswordNormalize(EditConfirm->text()) &&
                  n != PasswordNormalize(EditOld->text()) && oldMatches();
  BtnOk->setEnabled(ok);
}

// The text as typed, with its case and blanks; PasswordHash normalises it when hashing.
QString TOpConfermaPasswordDlg::NewPassword() const { return EditNew->text(); }

int TOpConfermaPasswordDlg::Execute() {
  PasswordChange();
  if (dynamic_cast<ui::QtPrompter*>(&ui::prompter())) return exec();
  const QString caption = windowTitle();
  for (;;) {
    QString o, n, c;
    if (!ui::passwordQuery(caption, QStringLiteral("Vecchia Password"), o) ||
        !ui::passwordQuery(caption, QStringLiteral("Nuova Password"), n) ||
        !ui::passwordQuery(caption, QStringLiteral("Conferma Password"), c))
      return QDialog::Rejected;
    // setText emits textChanged at once, so BtnOk is up to date after the third call. A text equal
    // to the previous round's emits nothing, and the state already computed still holds.
    EditOld->setText(o);
    EditNew->setText(n);
    EditConfirm->setText(c);
    if (BtnOk->isEnabled()) return QDialog::Accepted;
    QApplication::beep();
  }
}
