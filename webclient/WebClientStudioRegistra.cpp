/*
 * Builds the sign-up form for a new practice account and carries the sign-up through. The
 * constructor creates and wires the controls; OKBtnClick checks the typed values, posts them and
 * reads the answer code. A rejected entry and a refusal by the server both end in showError and
 * leave the dialog open with what was typed. After a success Tag decides whether the account is
 * stored here or only left readable in the edits. The web link is the other way out and ends like
 * a cancel.
 */
#include "WebClientStudioRegistra.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "Named.h"
#include "Prompter.h"
#include "WebClientModule.h"
#include "WebClientRegistraRules.h"
#include "WebClientRest.h"

// Its host becomes part of the caption of Label1, and Label1Click appends a path that begins with
// a slash, so the value must not end in one.
const char* const kCuranimbusSite = "https://www.curanimbus.it";

namespace {
}  // namespace

TStudioRegistraDlg::TStudioRegistraDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StudioRegistraDlg"));
  setWindowTitle(QStringLiteral("Registrazione su Area Cloud"));
  LabeledEdit1 = ui::Named<QLineEdit>("LabeledEdit1", this);
  LabeledEdit2 = ui::Named<QLineEdit>("LabeledEdit2", this);
  LabeledEdit2->setEchoMode(QLineEdit::Password);
  LabeledEdit5 = ui::Named<QLineEdit>("LabeledEdit5", this);
  LabeledEdit5->setEchoMode(QLineEdit::Password);
  LabeledEdit3 = ui::Named<QLineEdit>("LabeledEdit3", this);
  LabeledEdit4 = ui::Named<QLineEdit>("LabeledEdit4", this);
  // textEdited fires for the user's edits but not for setText, so rewriting the text here does not
  // call this handler again. setText puts the cursor at the end; without restoring the position,
  // typing in the middle would jump to the end after each key.
  connect(LabeledEdit4, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = LabeledEdit4->cursorPosition();
    LabeledEdit4->setText(t.toUpper());
    LabeledEdit4->setCursorPosition(pos);
  });
  LabeledEdit6 = ui::Named<QLineEdit>("LabeledEdit6", this);
  LabeledEdit7 = ui::Named<QLineEdit>("LabeledEdit7", this);
  LabelError = new QLabel(this);
  LabelError->setObjectName(QStringLiteral("LabelError"));
  LabelError->setWordWrap(true);
  QFont bold = LabelError->font();
  bold.setBold(true);
  LabelError->setFont(bold);
  LabelError->hide();
  TimerError = new QTimer(this);
  TimerError->setObjectName(QStringLiteral("TimerError"));
  // The message stays for 2000 ms. A QTimer repeats unless told otherwise, hence the stop in its
  // handler.
  TimerError->setInterval(2000);
  connect(TimerError, &QTimer::timeout, this, [this] {
    TimerError->stop();
    LabelError->hide();
  });
  const QString site = QString::fromLatin1(kCuranimbusSite);
  Label1 = new QPushButton(QStringLiteral("Registrati via Web sul sito ") + QUrl(site).host(), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFlat(true);
  Label1->setCursor(Qt::PointingHandCursor);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  connect(OKBtn, &QPushButton::clicked, this, &TStudioRegistraDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Label1, &QPushButton::clicked, this, &TStudioRegistraDlg::Label1Click);

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Username"), LabeledEdit1);
  f->addRow(QStringLiteral("Password (Min 8 Car.)"), LabeledEdit2);
  f->addRow(QStringLiteral("Conferma Password"), LabeledEdit5);
  f->addRow(QStringLiteral("Email"), LabeledEdit3);
  f->addRow(QStringLiteral("Partita Iva o CF"), LabeledEdit4);
  f->addRow(QStringLiteral("Nome Referente"), LabeledEdit6);
  f->addRow(QStringLiteral("Cognome Referente"), LabeledEdit7);
  auto* b = new QHBoxLayout;
  b->addWidget(Label1);
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  auto* l = new QVBoxLayout(this);
  l->addLayout(f);
  l->addWidget(LabelError);
  l->addLayout(b);
}

// Starting a running timer begins its interval anew: an error shown 1.5 seconds after another one
// still gets its full 2 seconds.
void TStudioRegistraDlg::showError(const QString& text) {
  LabelError->setText(text);
  LabelError->show();
  TimerError->start();
  QApplication::beep();
}

void TStudioRegistraDlg::OKBtnClick() {
  // The values are matched to the members by position, and since they are all strings, swapping
  // two would still compile. Check, request and stored account all use this one copy.
  const TStudioSignUp typed{LabeledEdit1->text(), LabeledEdit2->text(), LabeledEdit3->text(), LabeledEdit4->text(),
                            LabeledEdit6->text(), LabeledEdit7->text(), LabeledEdit5->text()};
  const QString error = StudioSignUpError(typed);
  if (!error.isEmpty()) {
    showError(error);
    return;
  }
  json::Object body = json::Object::New();
  body.set(QStringLiteral("user_studio"), typed.user);
  body.set(QStringLiteral("pwd_studio"), typed.pwd);
  body.set(QStringLiteral("piva"), typed.piva);
  body.set(QStringLiteral("email"), typed.email);
  body.set(QStringLiteral("nome"), typed.nome);
  body.set(QStringLiteral("cognome"), typed.cognome);
  json::Object reply;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard puts the cursor back when the block ends, even if PostJson throws, and before a
    // message can appear.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = PostJson(QStringLiteral("/studios/registra.json"), body);
  }
  // Codes up to 10 count as accepted: 10 goes on, while 11 shows the server's text and returns
  // with the dialog still open.
  const qint64 code = reply.I(QStringLiteral("codice"));
  if (code > 10) {
    showError(QStringLiteral("codice n. %1: %2").arg(code).arg(reply.S(QStringLiteral("response_message"))));
    return;
  }
  if (Tag == 0) {
    json::Object account = json::Object::New();
    account.set(QStringLiteral("usr"), typed.user);
    account.set(QStringLiteral("pwd"), typed.pwd);
    // On success the reply's "message" field carries the id of the new account; the text of a
    // refusal comes in "response_message".
    account.set(QStringLiteral("id"), reply.S(QStringLiteral("message")));
    account.set(QStringLiteral("email"), typed.email);
    account.set(QStringLiteral("iva"), typed.piva);
    DMWClient().ScriviDBAccount(account);
    ui::showMessage(QStringLiteral("Registrazione avvenuta con successo"));
  }
  accept();
}

// The sign-up goes on in the browser, so the dialog closes as rejected and nothing typed here is
// sent or stored.
void TStudioRegistraDlg::Label1Click() {
  QDesktopServices::openUrl(QUrl(QString::fromLatin1(kCuranimbusSite) + QStringLiteral("/studios/registrazione_studio")));
  reject();
}
