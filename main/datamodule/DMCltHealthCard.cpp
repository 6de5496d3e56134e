// The health card (or a barcode) read at the reader: handed to the window in front by
// what it is, else the card holder's folder opened (patient/HealthCard.h holds the rules).
#include <QLineEdit>

#include "AlertWindow.h"
#include "Commands.h"
#include "DMClt.h"
#include "FiscalCode.h"
#include "DMCltOperator.h"
#include "FbDatabase.h"
#include "patient/HealthCardWindow.h"
#include "Ipc.h"
#include "LoginOp.h"
#include "Prompter.h"
#include "RecOp.h"
#include "SqlDataSet.h"
#include "patient/HealthCard.h"

namespace {

// Show may give no window back, so the buttons are removed only when there is one.
void notice(TDMClt& dm, const QString& text) {
  if (ui::AlertWindow* w = dm.dxAlertWindowManager1->Show(QStringLiteral("Avviso"), text, 10)) w->RemoveButtons();
}

// The operator whose personal code is the card's logs in through the dialog's own
// accept path; no password is read or typed.
void loginByCard(TDMClt& dm, TLoginOpDlg& dlg, const QString& cf) {
  // Without a personal code or a connected configuration database the login dialog stays as it
  // was, with no message.
  if (cf.isEmpty() || !dm.IBDatabaseConfig->connected()) return;
  db::Transaction tr(dm.IBDatabaseConfig);
  // A read-only transaction of its own that does not wait on locks; it is committed before the
  // dialog's accept runs, so none of it is open during the login.
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.start();
  db::Query q(dm.IBDatabaseConfig, &tr);
  q.setSQL(QStringLiteral("select count(*) from OPERATORI where OP_NO_CLINICO > -1 and CODICE_AUT = :CF"));
  q.bind(QStringLiteral("CF"), cf);
  const bool known = q.scalar().toInt() > 0;
  tr.commit();
  if (!known) return;
  // UseCode is switched on only for this attempt: when accept() does not end in Accepted, the
  // earlier mode comes back and the code is cleared from the login field.
  const bool byCode = dlg.UseCode;
  dlg.UseCode = true;
  dlg.EditLogin->setText(cf);
  dlg.accept();
  if (dlg.result() != QDialog::Accepted) {
    dlg.UseCode = byCode;
    dlg.EditLogin->clear();
  }
}

}  // namespace

// The window in front decides, and the first match ends the call: agenda by class name, then
// invoice or patient record, login dialog, patient search. Any other window leads to the holder's
// folder or to the offer of a new patient.
void TDMClt::RecuperaFromCard(const Pazdata& data) {
  // Somebody is at the reader: the idle log-off starts counting again.
  IdleTimer()->Activity();
  // With OPAv() false nobody has to be logged in. The login dialog branch does not test this, as
  // it serves an operator not yet logged in.
  const bool mayWork = !OPAv() || FRecOp.Logged();
  QWidget* front = card::ForegroundWindow();
  const QString cls = card::ForegroundClass(front);
  const QString cf = data.FCodiceFiscale;

  if (cls == QLatin1String("TQUOR_AGENDA") || cls == QLatin1String("TAppEditDlg")) {
    if (!mayWork) return;
    QString text;
    // A patient found fills the text; otherwise it is built from the card, ending in a comma:
    // ROSSI and MARIO give "ROSSI,MARIO,".
    if (!CercaPazientePerCodiceFiscale(cf, false, &text))
      text = data.FCognome + QLatin1Char(',') + data.FNome + QLatin1Char(',');
    const ipc::HWND to = card::ForegroundHandle(front);
    if (to) ipc::SendCopyData(to, ipc::HWND(MainWindowHandle), 200, card::AgendaReply(text));
    return;
  }
  // With no window in front the cast gives null and the kind stays None, so the later branches
  // need no null test of their own.
  auto* target = dynamic_cast<IHealthCardWindow*>(front);
  const IHealthCardWindow::Kind kind = target ? target->CardKind() : IHealthCardWindow::Kind::None;
  if (kind == IHealthCardWindow::Kind::Invoice) {
    ds::DataSet* d = card::CardDataSet(front);
    if (!d) return;
    // Only a reading with raw text and no fiscal code goes on to the stamp branch.
    if (!cf.isEmpty() || data.FstrOrig.isEmpty()) {
      card::FillHolder(*d, data, card::ComuneOf(*IBDatabaseConfig, data.FCodComune), false);
      notice(*this, QStringLiteral("Cliente letto dalla tessera sanitaria"));
    } else {
      // A barcode without a fiscal code: the revenue stamp.
      if (ds::Field* stamp = d->findField(QStringLiteral("MARCA_BOLLO"))) {
        if (!d->isEditing()) d->edit();
        // A sized column gets only what fits: with size 14, a 20-character barcode keeps its first
        // 14. Size 0 means no cut.
        stamp->setAsString(stamp->size() > 0 ? data.FstrOrig.left(stamp->size()) : data.FstrOrig);
      }
      notice(*this, QStringLiteral("Marca da bollo letta"));
    }
    return;
  }
  if (kind == IHealthCardWindow::Kind::PatientRecord) {
    if (ds::DataSet* d = card::CardDataSet(front))
      card::FillHolder(*d, data, card::ComuneOf(*IBDatabaseConfig, data.FCodComune), true);
    return;
  }
  if (auto* login = qobject_cast<TLoginOpDlg*>(front)) {
    loginByCard(*this, *login, cf);
    return;
  }
  if (kind == IHealthCardWindow::Kind::PatientSearch) {
    // target is not null here, since a kind other than None comes only from it. A result of 0 is
    // reported as a patient not found.
    if (target->SearchFiscalCode(cf) == 0) {
      ui::information(QStringLiteral("L'anagrafica %1 %2, cod fisc. %3, non è presente nei file aperti")
                          .arg(data.FCognome, data.FNome, cf));
    }
    return;
  }
  // Any other window: open the card holder's folder.
  if (!mayWork) return;
  // Only an operator with all four restrictions is stopped; with one of them missing the folder is
  // still looked for.
  if (OPAv() && FRecOp.State.contains(TOpState::noClin) && FRecOp.State.contains(TOpState::noCont) &&
      FRecOp.State.contains(TOpState::noOrto) && FRecOp.State.contains(TOpState::noPerio))
    return;
  if (CercaPazientePerCodiceFiscale(cf, true, nullptr)) return;
  QString text = data.FCognome.isEmpty()
                     ? QStringLiteral("L'anagrafica con cod fisc. %1, non è presente nei file aperti").arg(cf)
                     : QStringLiteral("L'anagrafica %1 %2, cod fisc. %3, non è presente nei file aperti")
                           .arg(data.FCognome, data.FNome, cf);
  text += QStringLiteral("\r\nVuoi inserirlo come nuovo paziente?");
  if (ui::messageDlg(text, ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Ok) !=
      ui::Button::Ok)
    return;
  // Stored before the trigger, because the command runs inside that call and must already find
  // this card's data.
  LastCardData = data;
  Action(cmd::ActionNuovaAn)->trigger();
}
