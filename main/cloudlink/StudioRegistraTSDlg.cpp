/*
 * Collects the data of a sign-up, checks it, sends it through the ISistemaTS library and keeps the
 * resulting account in strObj. OKBtnClick calls SendRegistration, which takes the fields from
 * Typed, stops at the first error and otherwise makes a blocking call under a wait cursor. Errors
 * go to a red label that a timer hides again. The combo box decides which of the credential fields
 * are enabled or cleared. A caller should look at strObj after acceptance, because the dialog is
 * also accepted when the library is absent.
 */
#include "StudioRegistraTSDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include "DMCltWeb.h"
#include "DialogButtons.h"
#include "ISistemaTS.h"
#include "Named.h"
#include "Prompter.h"

namespace sistemats {

QLineEdit* MakeTSEdit(const char* name, QWidget* parent, bool upper, bool secret) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  if (secret) e->setEchoMode(QLineEdit::Password);  // secrets are never shown
  if (upper)
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      // textEdited is emitted for the user's edits and not for setText, so writing the upper-case
      // text back does not call this handler again.
      if (t != t.toUpper()) {
        // setText moves the cursor to the end, so the position is kept and put back. Typing x
        // between A and B gives "AxB" with the cursor at 2; the text becomes "AXB" and the cursor
        // stays at 2 instead of jumping to 3.
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
      }
    });
  return e;
}

TStudioRegistraDlg::TStudioRegistraDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("StudioRegistraDlg"));
  setWindowTitle(QStringLiteral("Registrazione Utente"));
  auto* top = new QVBoxLayout(this);
  for (const char* caption : {"Registrazione sul portale Rendivo",
                              "portale della Quor che si interfaccia tra Lumetra e il SistemaTS"}) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    l->setAlignment(Qt::AlignCenter);
    top->addWidget(l);
  }
  auto* form = new QFormLayout;
  // The two flags are upper case, then secret. The numbers in the member names do not follow the
  // order on screen; the addRow calls below tie each edit to its caption.
  LabeledEdit2 = MakeTSEdit("LabeledEdit2", this, false, true);
  LabeledEdit5 = MakeTSEdit("LabeledEdit5", this, false, true);
  LabeledEdit3 = MakeTSEdit("LabeledEdit3", this);
  LabeledEdit4 = MakeTSEdit("LabeledEdit4", this, true);
  LabeledEdit6 = MakeTSEdit("LabeledEdit6", this);
  LabeledEdit7 = MakeTSEdit("LabeledEdit7", this);
  LabeledEdit8 = MakeTSEdit("LabeledEdit8", this, true);
  form->addRow(QStringLiteral("Password (Min 8 Car.)"), LabeledEdit2);
  form->addRow(QStringLiteral("Conferma Password"), LabeledEdit5);
  form->addRow(QStringLiteral("Email"), LabeledEdit3);
  form->addRow(QStringLiteral("Part. Iva"), LabeledEdit4);
  form->addRow(QStringLiteral("Nome Referente"), LabeledEdit6);
  form->addRow(QStringLiteral("Cognome Referente"), LabeledEdit7);
  form->addRow(QStringLiteral("Cod. Fiscale"), LabeledEdit8);
  top->addLayout(form);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Medico o Società privata"), QStringLiteral("Struttura Regionale Accreditata")});
  top->addWidget(ComboBox1);
  auto* group = new QGroupBox(QStringLiteral("Credenziali Sistema TS"), this);
  auto* g = new QFormLayout(group);
  UserTS = MakeTSEdit("UserTS", group, true);
  PwdTS = MakeTSEdit("PwdTS", group, false, true);
  PincodeTS = MakeTSEdit("PincodeTS", group, false, true);
  CFTS = MakeTSEdit("CFTS", group, true);
  codiceregioneTS = MakeTSEdit("codiceregioneTS", group, true);
  codiceaslTS = MakeTSEdit("codiceaslTS", group, true);
  codicessaTS = MakeTSEdit("codicessaTS", group, true);
  // These four labels are members, unlike the captions above, because ComboBox1CloseUp enables and
  // disables them together with their edits.
  LabelCFTS = new QLabel(QStringLiteral("Codice Fiscale"), group);
  LabelRegione = new QLabel(QStringLiteral("Codice Regione*"), group);
  LabelAsl = new QLabel(QStringLiteral("Codice Asl*"), group);
  LabelSsa = new QLabel(QStringLiteral("Codice SSA*"), group);
  g->addRow(QStringLiteral("Codice Identificativo"), UserTS);
  g->addRow(QStringLiteral("Parola Chiave"), PwdTS);
  g->addRow(QStringLiteral("Pin Code"), PincodeTS);
  g->addRow(LabelCFTS, CFTS);
  g->addRow(LabelRegione, codiceregioneTS);
  g->addRow(LabelAsl, codiceaslTS);
  g->addRow(LabelSsa, codicessaTS);
  top->addWidget(group);
  LabelError = new QLabel(this);
  LabelError->setObjectName(QStringLiteral("LabelError"));
  LabelError->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  LabelError->hide();
  top->addWidget(LabelError);
  TimerError = new QTimer(this);
  TimerError->setObjectName(QStringLiteral("TimerError"));
  // The timer repeats, and TimerErrorTimer stops it at its first tick, so a message stays for two
  // seconds.
  TimerError->setInterval(2000);
  connect(TimerError, &QTimer::timeout, this, [this] { TimerErrorTimer(); });
  const ui::OkCancelButtons b = ui::MakeOkCancel(this);
  OKBtn = b.ok;
  CancelBtn = b.cancel;
  top->addLayout(ui::OkCancelRow(b));
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1CloseUp(); });
  // activated is emitted only when the user picks an entry, so the state for the initial index is
  // set by hand. Code that changes the index itself has to make this call too.
  ComboBox1CloseUp();
}

// Applies the rule that OwnerTypeRule gives for the chosen index. Enabling and clearing the three
// codes are separate flags, while one flag both disables and empties the tax code, so text hidden
// behind a disabled CFTS is never sent.
void TStudioRegistraDlg::ComboBox1CloseUp() {
  const TOwnerTypeRule r = OwnerTypeRule(ComboBox1->currentIndex());
  for (QWidget* w : std::initializer_list<QWidget*>{codiceregioneTS, codiceaslTS, codicessaTS, LabelRegione, LabelAsl, LabelSsa})
    w->setEnabled(r.codesEnabled);
  CFTS->setEnabled(!r.clearOwnerCF);
  LabelCFTS->setEnabled(!r.clearOwnerCF);
  if (r.clearOwnerCF) CFTS->clear();
  if (r.clearCodes)
    for (QLineEdit* e : {codiceregioneTS, codiceaslTS, codicessaTS}) e->clear();
}

void TStudioRegistraDlg::TimerErrorTimer() {
  LabelError->hide();
  TimerError->stop();
}

// Gathers the fields without judging them. The passwords and the pin code are taken exactly as
// typed, since a space may belong to a secret; the other texts lose leading and trailing blanks.
// The combo box index itself is the type.
TSignUp TStudioRegistraDlg::Typed() const {
  TSignUp s;
  s.password = LabeledEdit2->text();
  s.conferma = LabeledEdit5->text();
  s.email = LabeledEdit3->text().trimmed();
  s.piva = LabeledEdit4->text().trimmed();
  s.nome = LabeledEdit6->text().trimmed();
  s.cognome = LabeledEdit7->text().trimmed();
  s.cf = LabeledEdit8->text().trimmed();
  s.ts.user = UserTS->text().trimmed();
  s.ts.pwd = PwdTS->text();
  s.ts.pincode = PincodeTS->text();
  s.ts.tipo = ComboBox1->currentIndex();
  s.ts.cf = CFTS->text().trimmed();
  s.ts.codiceRegione = codiceregioneTS->text().trimmed();
  s.ts.codiceAsl = codiceaslTS->text().trimmed();
  s.ts.codiceSsa = codicessaTS->text().trimmed();
  return s;
}

void TStudioRegistraDlg::showError(const QString& text) {
  LabelError->setText(text);
  LabelError->show();
  // Starting a running timer restarts it, so a second error within the two seconds gets its full
  // time on screen.
  TimerError->start();
  QApplication::beep();
}

// The result says whether the dialog may close, not whether a registration took place. After false
// the window stays open with everything typed still in it.
bool TStudioRegistraDlg::SendRegistration() {
  const TSignUp s = Typed();
  if (const QString e = SignUpError(s); !e.isEmpty()) {
    showError(e);
    return false;
  }
  const json::Object request = SignUpRequest(s);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out from here, including the early return and an exception
  // thrown by the library.
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  ISistemaTS* ts = TDMCltWeb::SistemaTS();
  if (!ts) return true;  // no library: the dialog closes and nothing is stored
  json::Object answer;
  ts->RegisterPractice(request, answer);
  if (AnswerOk(answer)) {
    // The only place that sets strObj: the first element of "dati" is combined with what the user
    // typed.
    strObj = SignUpAccount(answer.A(QStringLiteral("dati")).objectAt(0), s);
    ui::information(QStringLiteral("Registrazione avvenuta con successo"));
    return true;
  }
  // A null answer also ends here and is shown with code 500, since there is no "codice" to read.
  showError(QStringLiteral("codice n. %1: %2")
                .arg(answer ? answer.I(QStringLiteral("codice")) : 500)
                .arg(answer.S(QStringLiteral("response_message"))));
  return false;
}

void TStudioRegistraDlg::OKBtnClick() {
  if (SendRegistration()) accept();
}

}  // namespace sistemats
