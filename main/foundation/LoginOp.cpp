/*
 * Asks an operator to identify himself and lets the dialog close as accepted only after the checks
 * have passed. OK leads through accept() to done(), which runs FormCloseQuery: it finds the row in
 * the dialog's own dataset, checks the account, then compares the password if one is shown. The
 * dataset's current row is shared state, since the account check, the password writing and the
 * final SIGLA all read the row findOperator stopped on. Outcomes go to the LOG table, and
 * LoggedSigla is filled only on success.
 */
#include "LoginOp.h"
#include "Splash.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtDebug>

#include "FbDatabase.h"
#include "LoginOpConfermaPassword.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "QtPrompter.h"
#include "SqlDataSet.h"

namespace {

constexpr int kLogDescrLength = 50;  // LOG.DESCR
constexpr int kDefaultMinutes = 30;


// A column absent from the dataset reads as empty text, the same as a blank one, so callers need
// no separate test.
QString fieldText(const ds::DataSet& d, const char* name) {
  const ds::Field* f = d.findField(QLatin1String(name));
  return f ? f->asString().trimmed() : QString();
}

}  // namespace

// An invalid date means the password does not expire. Kind "0" gives three months, "2" one day,
// and other values than these, empty and "1" give one month. addMonths falls back to the last day
// of a shorter month, so a 31st can become a 30th.
QDate NextPasswordExpiry(const QString& noscadpass, const QDate& today) {
  const QString k = noscadpass.trimmed();
  if (k.isEmpty() || k == QLatin1String("1")) return QDate();
  if (k == QLatin1String("0")) return today.addMonths(3);
  if (k == QLatin1String("2")) return today.addDays(1);
  return today.addMonths(1);
}

TLoginOpDlg::TLoginOpDlg(db::Database* database, db::Transaction* transaction, ds::DataSet* operatori,
                         ds::DataSet* clinica, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_db(database),
      m_tr(transaction),
      m_operatori(operatori),
      m_clinica(clinica) {
  setObjectName(QStringLiteral("LoginOpDlg"));
  setWindowTitle(QStringLiteral("Login operatore"));
  CloseSplashWindow();

  ds = new ds::SqlDataSet(database, transaction, this);
  ds->setName(QStringLiteral("ds"));
  ds->setSelectSQL(QStringLiteral("select * from OPERATORI"));
  // The only columns a post can change are the password and its expiry; the row is found by the
  // SIGLA it had when it was read.
  ds->setModifySQL(QStringLiteral(
      "update OPERATORI set PWD = :PWD, DATASCADPASS = :DATASCADPASS where SIGLA = :OLD_SIGLA"));

  LabelLogin = new QLabel(QStringLiteral("Login operatore"), this);
  LabelLogin->setObjectName(QStringLiteral("LabelLogin"));
  EditLogin = new QLineEdit(this);
  EditLogin->setObjectName(QStringLiteral("EditLogin"));
  EditLogin->setMaxLength(16);  // the longest of LOGIN and CODICE_AUT
  // Upper case however the text arrives (typed, pasted, set by the caller).
  connect(EditLogin, &QLineEdit::textChanged, this, [this](const QString& t) {
    const QString upper = t.toUpper();
    if (upper == t) return;
    const int pos = EditLogin->cursorPosition();
    EditLogin->setText(upper);
    EditLogin->setCursorPosition(pos);
  });
  LabelPassword = new QLabel(QStringLiteral("Password"), this);
  LabelPassword->setObjectName(QStringLiteral("LabelPassword"));
  EditPassword = new QLineEdit(this);
  EditPassword->setObjectName(QStringLiteral("EditPassword"));
  EditPassword->setEchoMode(QLineEdit::Password);
  LabelMinuti = new QLabel(QStringLiteral("Disconnetti dopo un inattività di minuti"), this);
  LabelMinuti->setObjectName(QStringLiteral("LabelMinuti"));
  SpinMinuti = new QSpinBox(this);
  SpinMinuti->setObjectName(QStringLiteral("SpinMinuti"));
  SpinMinuti->setRange(0, 999);
  SpinMinuti->setValue(kDefaultMinutes);
  SpinMinuti->setToolTip(QStringLiteral("Introdurre 0 per non effettuare la disconnessione automatica"));
  BtnOk = new QPushButton(QStringLiteral("Ok"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setDefault(true);
  BtnCancel = new QPushButton(QStringLiteral("Annulla"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* title = new QLabel(QStringLiteral("<b>Login operatore</b>"), this);
  title->setObjectName(QStringLiteral("LabelTitolo"));
  auto* grid = new QGridLayout;
  grid->addWidget(LabelLogin, 0, 0);
  grid->addWidget(EditLogin, 0, 1);
  grid->addWidget(LabelPassword, 1, 0);
  grid->addWidget(EditPassword, 1, 1);
  grid->addWidget(LabelMinuti, 2, 0);
  grid->addWidget(SpinMinuti, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  // A window without border: the panel's frame marks its edge.
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Pannello"));
  panel->setFrameShape(QFrame::Box);
  auto* l = new QVBoxLayout(panel);
  l->addWidget(title);
  l->addLayout(grid);
  l->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel);
  EditLogin->setMinimumWidth(180);
}

TLoginOpDlg::~TLoginOpDlg() = default;

// UseCode must be set before this call, because it overrides the argument: a log-in by code has no
// password row. The choice is kept in m_passwordShown because isVisible() is false for as long as
// the dialog itself is not on screen.
void TLoginOpDlg::PassWordVisible(bool visible) {
  if (UseCode) {
    visible = false;
    LabelLogin->setText(QStringLiteral("Code N."));
  }
  m_passwordShown = visible;
  EditPassword->setVisible(visible);
  LabelPassword->setVisible(visible);
}

// A number outside 0 to 999 becomes 30. Left to the spin box, -1 would be clamped to 0, which
// means no automatic disconnection at all.
void TLoginOpDlg::SetIdleMinutes(int minutes) {
  SpinMinuti->setValue(minutes >= SpinMinuti->minimum() && minutes <= SpinMinuti->maximum() ? minutes
                                                                                            : kDefaultMinutes);
}

void TLoginOpDlg::openOperators() {
  if (!ds->active()) ds->open();
}

void TLoginOpDlg::showEvent(QShowEvent* e) {
  openOperators();
  QDialog::showEvent(e);
  // With the login already filled in by the caller, the password is the next thing to type.
  if (!EditLogin->text().isEmpty() && m_passwordShown) EditPassword->setFocus();
}

QString TLoginOpDlg::logCode() const { return EditLogin->text().trimmed(); }

// Login names and personal codes are typed in upper case, so they match without
// regard to case; profile rows (OP_NO_CLINICO = -1) are not operators and never match.
bool TLoginOpDlg::findOperator(const char* column, const QString& value) {
  // On success the dataset stays on the matching row, and the callers read its other fields from
  // there, so do not move it before LoggedSigla is set. When several rows match, the first one
  // wins. The value must not be empty, or a row with a blank column would match; FormCloseQuery
  // refuses empty input beforehand.
  ds->disableControls();
  bool found = false;
  for (ds->first(); !ds->eof(); ds->next()) {
    const ds::Field* kind = ds->findField(QStringLiteral("OP_NO_CLINICO"));
    if (kind && !kind->isNull() && kind->asInteger() == -1) continue;
    if (fieldText(*ds, column).compare(value, Qt::CaseInsensitive) == 0) {
      found = true;
      break;
    }
  }
  ds->enableControls();
  return found;
}

void TLoginOpDlg::refuse(const QString& text) {
  QApplication::beep();
  ui::showMessage(text);
}

// Writes one line to LOG and commits at once, so a refused attempt is recorded even though the
// log-in goes no further. The commit covers the whole transaction, including other work pending on
// it.
void TLoginOpDlg::WriteLoginLog(const QString& text, bool outcome) {
  db::Transaction* tr = m_tr ? m_tr : m_db->defaultTransaction();
  QString off;
  if (m_clinica) {
    if (!m_clinica->active()) m_clinica->open();
    off = fieldText(*m_clinica, "ABILITA_LOG");
  } else {
    db::Query q(m_db, tr);
    q.setSQL(QStringLiteral("select first 1 ABILITA_LOG from IMP_CLINICA"));
    off = q.scalar().toString().trimmed();
  }
  // Despite the column's name, "1" switches the log off; empty or another value leaves it on.
  if (off == QLatin1String("1")) return;
  db::Query q(m_db, tr);
  q.setSQL(QStringLiteral(
      "insert into LOG (ID, DATA, DESCR, ESITO) values (gen_id(ID_LOG_GEN, 1), :DATA, :DESCR, :ESITO)"));
  q.bind(QStringLiteral("DATA"), QDateTime::currentDateTime());
  // Cut to the column's length. The longest text built here, a 16-character login with " account
  // disabilitato", takes 5 + 16 + 21 = 42 characters.
  q.bind(QStringLiteral("DESCR"), text.left(kLogDescrLength));
  q.bind(QStringLiteral("ESITO"), outcome ? QStringLiteral("1") : QStringLiteral("0"));
  q.execute();
  tr->commitRetaining();
}

// Stores the hash in the dataset's current row. With setExpiry the expiry is written as well, and
// an invalid date clears the column; without it the stored expiry is left as it is.
void TLoginOpDlg::writePassword(const QString& password, const QDate& expiry, bool setExpiry) {
  const QString hash = PasswordHash(password);
  try {
    ds->edit();
    ds->fieldByName(QStringLiteral("PWD")).setAsString(hash);
    if (setExpiry) {
      if (expiry.isValid())
        ds->fieldByName(QStringLiteral("DATASCADPASS")).setAsDate(expiry);
      else
        ds->fieldByName(QStringLiteral("DATASCADPASS")).clear();
    }
    ds->post();  // committed retaining
  } catch (...) {
    // Leaves edit mode before passing the error on, so that the next attempt can move through the
    // dataset again.
    if (ds->isEditing()) ds->cancel();
    throw;
  }
  // Tells FormCloseQuery that the caller's operator dataset, if already open, holds old data and
  // needs a refresh.
  m_wrote = true;
}

bool TLoginOpDlg::changeExpiredPassword() {
  TOpConfermaPasswordDlg dlg(this);
  dlg.oldpassword = fieldText(*ds, "PWD");
  if (dlg.Execute() != QDialog::Accepted) {
    QApplication::beep();
    WriteLoginLog(QStringLiteral("In - %1 account scaduto").arg(logCode()), false);
    ui::showMessage(QStringLiteral("Account scaduto"));
    return false;
  }
  const QString np = dlg.NewPassword();
  // The new expiry is counted from today, not from the old expiry date.
  writePassword(np, NextPasswordExpiry(fieldText(*ds, "NOSCADPASS"), QDate::currentDate()), true);
  // FormCloseQuery goes on to compare this field with the hash just stored; with the old text
  // still in it, the renewed log-in would be refused.
  EditPassword->setText(np);
  m_renewed = true;
  WriteLoginLog(QStringLiteral("In - %1 rinnovo password").arg(logCode()), true);
  ui::showMessage(QStringLiteral("La password è stata rinnovata"));
  return true;
}

// Needs the dataset on the operator's row. A disabled account is refused before expiry is looked
// at, so it cannot be revived by renewing its password.
bool TLoginOpDlg::CheckAccount() {
  if (fieldText(*ds, "DISATTIVO") == QLatin1String("1")) {
    WriteLoginLog(QStringLiteral("In - %1 account disabilitato").arg(logCode()), false);
    refuse(QStringLiteral("Account disabilitato"));
    return false;
  }
  const QString kind = fieldText(*ds, "NOSCADPASS");
  if (kind.isEmpty() || kind == QLatin1String("1")) return true;
  const ds::Field& expiry = ds->fieldByName(QStringLiteral("DATASCADPASS"));
  // The expiry day itself already counts as expired: kind "2" renewed today passes today and asks
  // again tomorrow. A kind that expires but has no date stored is due at once.
  if (!expiry.isNull() && QDate::currentDate() < expiry.asDate()) return true;
  if (!m_passwordShown) return true;
  return changeExpiredPassword();
}

// A stored clear password that has just matched is replaced by its hash. Failing that
// costs nothing but a later retry, so it never stops the log-in.
void TLoginOpDlg::rehashIfNeeded(const QString& typed) {
  if (!PasswordNeedsRehash(fieldText(*ds, "PWD"))) return;
  try {
    // The invalid date is only a filler here: false keeps writePassword away from the expiry
    // column.
    writePassword(typed, QDate(), false);
  } catch (const std::exception& e) {
    qWarning("Password dell'operatore non cifrata: %s", e.what());
  }
}

bool TLoginOpDlg::FormCloseQuery() {
  openOperators();
  // Results of an earlier attempt in the same dialog are cleared first, so a refusal leaves
  // LoggedSigla empty and a past renewal does not suppress this attempt's log line.
  m_renewed = false;
  LoggedSigla.clear();
  const QString code = logCode();
  if (code.isEmpty()) {
    refuse(LoadLocalizedString(45118));
    return false;
  }
  if (UseCode) {
    if (!findOperator("CODICE_AUT", code)) {
      WriteLoginLog(QStringLiteral("In - %1 non trovato").arg(code), false);
      refuse(LoadLocalizedString(45055));
      return false;
    }
    if (!CheckAccount()) return false;
  } else {
    if (!findOperator("LOGIN", code)) {
      WriteLoginLog(QStringLiteral("In - %1 non trovato").arg(code), false);
      refuse(QStringLiteral("Login errato"));
      return false;
    }
    // Must come before the password comparison, because a renewal changes both the typed text and
    // the stored hash.
    if (!CheckAccount()) return false;
    if (m_passwordShown) {
      if (!PasswordMatches(EditPassword->text(), fieldText(*ds, "PWD"))) {
        // Never the typed text: it may be the password of another account.
        WriteLoginLog(QStringLiteral("In - %1 pwd errata").arg(code), false);
        refuse(LoadLocalizedString(45119));
        return false;
      }
      // Only after the match: what gets hashed and stored is the typed text, so it has to be the
      // right password.
      rehashIfNeeded(EditPassword->text());
    }
  }
  // The accepted line only once every check has passed (a renewal wrote its own).
  if (!m_renewed) WriteLoginLog(QStringLiteral("In - %1").arg(code), true);

  const QString sigla = fieldText(*ds, "SIGLA");
  // Brings the caller's dataset to the same operator. Opening it reads fresh rows anyway; one
  // already open is refreshed only if this dialog wrote a password.
  if (m_operatori) {
    if (!m_operatori->active())
      m_operatori->open();
    else if (m_wrote)
      m_operatori->refresh();
    m_operatori->locate(QStringLiteral("SIGLA"), sigla);
  }
  LoggedSigla = sigla;
  return true;
}

// Both OK and the loop in Execute end up here. When a check refuses or throws a standard
// exception, the base method is not called and the dialog stays open for another try; cancelling
// skips the checks.
void TLoginOpDlg::done(int r) {
  if (r == QDialog::Accepted) {
    bool ok = false;
    try {
      ok = FormCloseQuery();
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
    }
    if (!ok) return;
  }
  QDialog::done(r);
}

int TLoginOpDlg::Execute() {
  // With the Qt prompter the dialog is shown as usual. With another one it never appears: its
  // questions go through the prompter, and the fields only carry the answers to the same checks.
  if (dynamic_cast<ui::QtPrompter*>(&ui::prompter())) return exec();
  // showEvent does not run on this path, so the dataset is opened here.
  openOperators();
  for (;;) {
    QString name = EditLogin->text();
    if (!ui::inputQuery(windowTitle(), LabelLogin->text(), name)) return QDialog::Rejected;
    EditLogin->setText(name.toUpper());
    if (m_passwordShown) {
      QString p;
      if (!ui::passwordQuery(windowTitle(), LabelPassword->text(), p)) return QDialog::Rejected;
      EditPassword->setText(p);
    }
    done(QDialog::Accepted);
    // The result turns to Accepted only if done() let the base method run; otherwise the questions
    // are asked again until the user cancels one.
    if (result() == QDialog::Accepted) return QDialog::Accepted;
  }
}
