/*
 * Asks for the user name, password and activation code of an existing account, and can have them
 * mailed again from a VAT number. The two halves are independent: the mail request posts to the
 * cloud at once and leaves the dialog open, while OK merely closes it. Callers read Edit1, Edit2
 * and Edit3 after an accepted exec; nothing typed there is sent from here.
 */
#include "WebClientRecupera.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "Prompter.h"
#include "WebClientRest.h"
#include "Named.h"

TWebClientRecuperaDlg::TWebClientRecuperaDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WebClientRecuperaDlg"));
  setWindowTitle(QStringLiteral("Recupera dati"));
  Label4 = new QLabel(QStringLiteral("Inseriri i dati ricevuti in fase di registrazione dell'Account"), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Edit1 = ui::Named<QLineEdit>("Edit1", this);
  Edit2 = ui::Named<QLineEdit>("Edit2", this);
  Edit2->setEchoMode(QLineEdit::Password);
  Edit3 = ui::Named<QLineEdit>("Edit3", this);
  Label5 = new QLabel(QStringLiteral("Reinvia i dati in email recuperandoli dalla partita Iva o Cod.Fiscale"), this);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label6 = new QLabel(QStringLiteral("Partita Iva"), this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Edit4 = ui::Named<QLineEdit>("Edit4", this);
  Button1 = new QPushButton(QStringLiteral("Reinvia Email"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setEnabled(false);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // The text is turned to capitals while typing. setText would put the cursor at the end, so its
  // position is saved and restored to allow edits in the middle. setText does not emit textEdited,
  // hence no recursion.
  connect(Edit4, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = Edit4->cursorPosition();
    Edit4->setText(t.toUpper());
    Edit4->setCursorPosition(pos);
  });
  // textChanged, unlike textEdited, also fires for the setText above and for text set by code, so
  // the button follows the field however it is filled.
  connect(Edit4, &QLineEdit::textChanged, this, [this](const QString& t) { Button1->setEnabled(!t.isEmpty()); });
  connect(Button1, &QPushButton::clicked, this, &TWebClientRecuperaDlg::Button1Click);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Username"), Edit1);
  f->addRow(QStringLiteral("Password"), Edit2);
  f->addRow(QStringLiteral("Codice di attivazione"), Edit3);
  auto* mail = new QHBoxLayout;
  mail->addWidget(Label6);
  mail->addWidget(Edit4);
  mail->addWidget(Button1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* l = new QVBoxLayout(this);
  l->addWidget(Label4);
  l->addLayout(f);
  l->addWidget(Label5);
  l->addLayout(mail);
  l->addLayout(b);
}

void TWebClientRecuperaDlg::HideEmailRequest() {
  for (QWidget* w : {static_cast<QWidget*>(Label5), static_cast<QWidget*>(Label6), static_cast<QWidget*>(Edit4),
                     static_cast<QWidget*>(Button1)})
    w->hide();
}

void TWebClientRecuperaDlg::Button1Click() {
  json::Object body = json::Object::New();
  body.set(QStringLiteral("piva"), Edit4->text());
  json::Object reply;
  {
    // The inner block ends the wait cursor before a message box opens, also when PostJson throws.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(QStringLiteral("/studios/recupera_dati.json"), body);
  }
  // Codes below 10 count as sent; from 10 on the number is shown with the cloud's text, as in
  // "codice n. 12: ...".
  const qint64 code = reply.I(QStringLiteral("codice"));
  if (code < 10)
    ui::showMessage(QStringLiteral("Email con i dati inviata correttamente. Controlla che la mail non sia finita in spamming"));
  else
    ui::showMessage(QStringLiteral("codice n. %1: %2").arg(code).arg(reply.S(QStringLiteral("response_message"))));
}

bool TWebClientRecuperaDlg::FormCloseQuery(int result) const {
  if (result != QDialog::Accepted) return true;
  return !Edit1->text().isEmpty() && !Edit2->text().isEmpty() && !Edit3->text().isEmpty();
}

// OK, Annulla and Escape pass through done, so returning early here keeps the dialog open, with
// what was typed, when OK is pressed with a field empty.
void TWebClientRecuperaDlg::done(int r) {
  if (!FormCloseQuery(r)) return;
  QDialog::done(r);
}
