/*
 * Asks for an operator code, and for a password when the caller has turned it on, and closes with
 * OK only if they match a row of the operators dataset. CanAccept does the whole check and done
 * calls it before closing, so there is one gate for acceptance. PasswordVisible decides both what
 * is shown and what is checked, so it has to be called before the user confirms. The result is the
 * dataset's current row.
 */
#include "LoginOpDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "DataSet.h"
#include "Prompter.h"
#include "StockPasswords.h"

namespace stock {

TLoginOpDlg::TLoginOpDlg(ds::DataSet& ds, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ds(ds) {
  setObjectName(QStringLiteral("LoginOpDlg"));
  setWindowTitle(QStringLiteral("Login operatore"));
  auto* caption = new QLabel(QStringLiteral("<b>Login operatore</b>"), this);
  LabelSigla = new QLabel(QStringLiteral("Silga operatore"), this);
  EditSigla = new QLineEdit(this);
  EditSigla->setObjectName(QStringLiteral("EditSigla"));
  EditSigla->setMaxLength(2);
  // textEdited comes only from the user's typing, so the setText inside does not call this handler
  // again. setText moves the cursor to the end; putting it back lets a letter be corrected in the
  // middle.
  connect(EditSigla, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int pos = EditSigla->cursorPosition();
    EditSigla->setText(t.toUpper());
    EditSigla->setCursorPosition(pos);
  });
  LabelPwd = new QLabel(QStringLiteral("Password"), this);
  EditPwd = new QLineEdit(this);
  EditPwd->setObjectName(QStringLiteral("EditPwd"));
  EditPwd->setEchoMode(QLineEdit::Password);
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* g = new QGridLayout(this);
  g->addWidget(caption, 0, 0, 1, 2);
  g->addWidget(LabelSigla, 1, 0);
  g->addWidget(EditSigla, 1, 1);
  g->addWidget(LabelPwd, 2, 0);
  g->addWidget(EditPwd, 2, 1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(BtnOk);
  b->addWidget(BtnCancel);
  g->addLayout(b, 3, 0, 1, 2);
  PasswordVisible(false);
  FadeTimer = new QTimer(this);
  FadeTimer->setInterval(50);
  // The opacity is read back as a level out of 255, with 0.5 added to round to the nearest, and
  // raised by one: 150/255 reads as 150 and becomes 151. qMin holds it at 255, where the timer
  // stops.
  connect(FadeTimer, &QTimer::timeout, this, [this] {
    const int level = qMin(255, int(windowOpacity() * 255 + 0.5) + 1);
    setWindowOpacity(level / 255.0);
    if (level >= 255) FadeTimer->stop();
  });
}

// The choice is kept in a flag because a child's isVisible() is false until the dialog itself is
// shown.
void TLoginOpDlg::PasswordVisible(bool on) {
  m_passwordVisible = on;
  LabelPwd->setVisible(on);
  EditPwd->setVisible(on);
}

void TLoginOpDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  setWindowOpacity(150 / 255.0);
  FadeTimer->start();
  // With the code already filled in, only the password is left to type.
  if (!EditSigla->text().isEmpty() && m_passwordVisible) EditPwd->setFocus();
}

bool TLoginOpDlg::CanAccept() {
  const QString code = EditSigla->text();
  if (code.isEmpty()) {
    QApplication::beep();
    ui::showMessage(QStringLiteral("Introdurre la sigla operatore"));
    return false;
  }
  bool found = false;
  if (!m_ds.active()) m_ds.open();
  // Leaving the loop by break keeps the dataset on the matching row, which the password test below
  // and the caller rely on. The comparison is exact, on the upper case text of the editor.
  for (m_ds.first(); !m_ds.eof(); m_ds.next())
    if (m_ds.fieldByName(QStringLiteral("SIGLA")).asString() == code) {
      found = true;
      break;
    }
  if (!found) {
    QApplication::beep();
    ui::showMessage(QStringLiteral("Sigla operatore errata"));
    EditSigla->selectAll();
    return false;
  }
  // PWD is read from the row the search stopped on, so this test must follow it. With the password
  // hidden the code alone is enough.
  if (m_passwordVisible &&
      !OperatorPasswordMatches(EditPwd->text(), m_ds.fieldByName(QStringLiteral("PWD")).asString())) {
    QApplication::beep();
    ui::showMessage(QStringLiteral("Password errata"));
    EditPwd->selectAll();
    return false;
  }
  return true;
}

// A refused OK returns without closing, so the user can correct the entry. Cancelling skips the
// check.
void TLoginOpDlg::done(int r) {
  if (r == QDialog::Accepted && !CanAccept()) return;
  FadeTimer->stop();
  QDialog::done(r);
}

}  // namespace stock
