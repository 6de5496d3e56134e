#include "CopySpostaCommands.h"

#include <QAction>

#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMCltFields.h"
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
  if (!dmshared::IsOpLoggedIn(dm)) return;
  if (dmshared::RecOpState(dm).State.contains(TOpState::noCopiaSposta)) return;
  TCopiaSpostaRequest r;
  r.currentPatient = currentPatient && dmshared::Patient(dm).CurId() > 0;
  if (r.currentPatient) {
    r.idPaz = dmshared::Patient(dm).CurId();
    r.idFile = dmshared::Patient(dm).CurIdFile();
    r.nomePaz = FieldText(dmshared::IBAn(dm), "ALL_COG");
    if (r.nomePaz.isEmpty()) r.nomePaz = FieldText(dmshared::IBAn(dm), "COGNOME") + QLatin1Char(' ') + FieldText(dmshared::IBAn(dm), "NOME");
  }
  // The window works on the files while no patient of them is open here.
  dmshared::Patient(dm).ActionChiudiAnExecute();
  CopySpostaWindow()(dm, r);
}

void BindCopySpostaCommands(TDMClt& dm) {
  // The menus carry one command for the current patient ("... Paziente corrente"):
  // with a patient loaded he is listed at once, else the list starts empty.
  dmshared::BindCommand(dm, cmd::ActionCopiaSposta, [&dm] { ActionCopiaSpostaExecute(dm, true); });
}

void UpdateTransferCommands(TDMClt& dm) {
  const bool patient = dmshared::Patient(dm).CurId() > 0;
  const TOpStateSet& s = dmshared::RecOpState(dm).State;
  if (s.contains(TOpState::noCanc)) dmshared::Command(dm, cmd::ActionCopiaSposta)->setVisible(false);
  // The folder tools want a patient; without operator log-in "Crea Copia" only for dental folders.
  QAction* dup = dmshared::Command(dm, cmd::ActionCartelDuplica);
  dup->setEnabled(patient);
  if (!dmshared::OPAv(dm) && patient && dmshared::IBCart(dm) && dmshared::IBCart(dm)->active() && !dmshared::IBCart(dm)->isEmpty())
    dup->setVisible(FieldInt(dmshared::IBCart(dm), "MODULO") == 1);
  dmshared::Command(dm, cmd::ActionCartUnisci)->setEnabled(patient);
}

}  // namespace transfer
