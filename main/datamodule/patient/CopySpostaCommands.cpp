#include "CopySpostaCommands.h"

#include <QAction>

#include "patient/PatientSession.h"
#include "DMCltFields.h"
#include "PatientContext.h"
#include "QsLocale.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace transfer {

QString NumberedText(int number, const QString& fallback, const QStringList& args) {
  QString t = LoadLocalizedString(number);
  if (t.trimmed().isEmpty()) t = fallback;
  for (const QString& a : args) {
    const int at = int(t.indexOf(QLatin1String("%s")));
    if (at < 0) break;
    t.replace(at, 2, a);
  }
  return t;
}

std::function<void(TDMClt&, const TCopiaSpostaRequest&)>& CopySpostaWindow() {
  static std::function<void(TDMClt&, const TCopiaSpostaRequest&)> window;
  return window;
}

void ActionCopiaSpostaExecute(TDMClt& dm, bool currentPatient) {
  TPatientContext& ctx = PatientContextOf(dm);
  if (!ctx.IsOpLoggedIn()) return;
  if (ctx.RecOpState().State.contains(TOpState::noCopiaSposta)) return;
  TCopiaSpostaRequest r;
  r.currentPatient = currentPatient && ctx.Patient().CurId() > 0;
  if (r.currentPatient) {
    r.idPaz = ctx.Patient().CurId();
    r.idFile = ctx.Patient().CurIdFile();
    r.nomePaz = FieldText(&ctx.IBAn(), "ALL_COG");
    if (r.nomePaz.isEmpty()) r.nomePaz = FieldText(&ctx.IBAn(), "COGNOME") + QLatin1Char(' ') + FieldText(&ctx.IBAn(), "NOME");
  }
  // The window works on the files while no patient of them is open here.
  ctx.Patient().ActionChiudiAnExecute();
  CopySpostaWindow()(dm, r);
}

void BindCopySpostaCommands(TDMClt& dm) {
  TPatientContext& ctx = PatientContextOf(dm);
  // The menus carry one command for the current patient ("... Paziente corrente"):
  // with a patient loaded he is listed at once, else the list starts empty.
  ctx.BindCommand("ActionCopiaSposta", [&dm] { ActionCopiaSpostaExecute(dm, true); });
}

void UpdateTransferCommands(TDMClt& dm) {
  TPatientContext& ctx = PatientContextOf(dm);
  const bool patient = ctx.Patient().CurId() > 0;
  const TOpStateSet& s = ctx.RecOpState().State;
  if (s.contains(TOpState::noCanc)) ctx.Action("ActionCopiaSposta")->setVisible(false);
  // The folder tools want a patient; without operator log-in "Crea Copia" only for dental folders.
  QAction* dup = ctx.Action("ActionCartelDuplica");
  dup->setEnabled(patient);
  if (!ctx.OPAv() && patient && ctx.IBCart().active() && !ctx.IBCart().isEmpty())
    dup->setVisible(FieldInt(&ctx.IBCart(), "MODULO") == 1);
  ctx.Action("ActionCartUnisci")->setEnabled(patient);
}

}  // namespace transfer
