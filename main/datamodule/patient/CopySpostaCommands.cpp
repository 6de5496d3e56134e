#include "CopySpostaCommands.h"

#include <QAction>

#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "NotAvailable.h"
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
  if (!dm.IsOpLoggedIn()) return;
  if (dm.RecOpState().State.contains(TOpState::noCopiaSposta)) return;
  if (!CopySpostaWindow()) {
    RefuseNotAvailable(QStringLiteral("Copia/Sposta/Cancella"));
    return;
  }
  TCopiaSpostaRequest r;
  r.currentPatient = currentPatient && dm.CurId() > 0;
  if (r.currentPatient) {
    r.idPaz = dm.CurId();
    r.idFile = dm.CurIdFile();
    r.nomePaz = FieldText(dm.IBAn, "ALL_COG");
    if (r.nomePaz.isEmpty()) r.nomePaz = FieldText(dm.IBAn, "COGNOME") + QLatin1Char(' ') + FieldText(dm.IBAn, "NOME");
  }
  // The window works on the files while no patient of them is open here.
  dm.ActionChiudiAnExecute();
  CopySpostaWindow()(dm, r);
}

void BindCopySpostaCommands(TDMClt& dm) {
  // The menus carry one command for the current patient ("... Paziente corrente"):
  // with a patient loaded he is listed at once, else the list starts empty.
  dm.BindCommand(cmd::ActionCopiaSposta, [&dm] { ActionCopiaSpostaExecute(dm, true); });
}

void UpdateTransferCommands(TDMClt& dm) {
  const bool patient = dm.CurId() > 0;
  const TOpStateSet& s = dm.RecOpState().State;
  if (s.contains(TOpState::noCanc)) dm.Action(cmd::ActionCopiaSposta)->setVisible(false);
  // The folder tools want a patient; without operator log-in "Crea Copia" only for dental folders.
  QAction* dup = dm.Action(cmd::ActionCartelDuplica);
  dup->setEnabled(patient);
  if (!dm.OPAv() && patient && dm.IBCart && dm.IBCart->active() && !dm.IBCart->isEmpty())
    dup->setVisible(FieldInt(dm.IBCart, "MODULO") == 1);
  dm.Action(cmd::ActionCartUnisci)->setEnabled(patient);
}

}  // namespace transfer
