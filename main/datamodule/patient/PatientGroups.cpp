// Family and company groups of the current patient: the statements on his data file, the
// patient row's own group fields, and the commands that open the group dialogs.
#include <QAction>

#include "Commands.h"
#include "DMClt.h"
#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "MainMessages.h"
#include "PatientSession.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace {

db::Database* patientFile(TDMClt& dm) {
  db::Database* d = dm.IBAn->database();
  if (!d || !d->connected()) throw lm::Error(QStringLiteral("Nessun archivio pazienti aperto"));
  return d;
}

void runOnPatientFile(TDMClt& dm, const QString& sql, const QVariantMap& params) {
  db::Database* d = patientFile(dm);
  db::Transaction* tr = dm.IBAn->transaction() ? dm.IBAn->transaction() : d->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(d, tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
  tr->commitRetaining();
}

}  // namespace

TPatientSession::TGroupMember TPatientSession::ReadGroupMember(int code) {
  TDMClt& dm = Facade();
  db::Database* d = patientFile(dm);
  db::Transaction* tr = dm.IBAn->transaction() ? dm.IBAn->transaction() : d->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(d, tr);
  q.setSQL(QStringLiteral("select badge, cognome, nome, capofamiglia from anagrafica where codice_cliente = :cod"));
  q.bind(QStringLiteral("cod"), code);
  q.execute();
  if (!q.next()) throw lm::Error(QStringLiteral("Errore nella query, operazione non effettuata."));
  TGroupMember m{q.value(0).asString().trimmed(), q.value(1).asString().trimmed(), q.value(2).asString().trimmed(),
                 q.value(3).asString().trimmed()};
  q.close();
  return m;
}

void TPatientSession::SetFamilyKey(int code, const QString& key) {
  runOnPatientFile(Facade(),
                   QStringLiteral("update ANAGRAFICA set GRUPP_FAM = :GRUPP_FAM where CODICE_CLIENTE = :CODICE_CLIENTE"),
                   {{QStringLiteral("GRUPP_FAM"), key.isEmpty() ? QVariant() : QVariant(key)},
                    {QStringLiteral("CODICE_CLIENTE"), code}});
}

void TPatientSession::SetHeadOfFamily(int code) {
  runOnPatientFile(Facade(),
                   QStringLiteral("update ANAGRAFICA set CAPOFAMIGLIA = '1' where CODICE_CLIENTE = :CODICE_CLIENTE"),
                   {{QStringLiteral("CODICE_CLIENTE"), code}});
}

void TPatientSession::WriteOwnGroupField(const QString& field, const QVariant& value) {
  TDMClt& dm = Facade();
  ds::SqlDataSet* an = dm.IBAn;
  if (an->isEditing()) {
    an->fieldByName(field).setValue(value);
    return;
  }
  an->edit();  // Operating on (the row's BeforeEdit)
  try {
    an->fieldByName(field).setValue(value);
    an->post();  // commits; Operating off
  } catch (...) {
    if (an->isEditing()) an->cancel();
    dm.SetOperating(false);
    throw;
  }
}

void TPatientSession::BindGroupCommands() {
  TDMClt& dm = Facade();
  dm.BindCommand("ActionAnGruppo", [this] { ActionAnGruppoExecute(); });
  dm.BindCommand("ActionAnAzienda", [this] { ActionAnAziendaExecute(); });
  dm.BindCommand("ActionOmonimi", [this] { ActionOmonimiExecute(); });
  dm.BindCommand("ActionSkype", [this] { ActionSkypeExecute(); });
  if (dm.Action(cmd::ActionSkype)->text() == QLatin1String("ActionSkype") || dm.Action(cmd::ActionSkype)->text().isEmpty())
    dm.Action(cmd::ActionSkype)->setText(QStringLiteral("Chiama contatto Skype"));
  dm.Action(cmd::ActionAnGruppo)->setText(QStringLiteral("Famiglia/Gruppo"));
  dm.Action(cmd::ActionAnAzienda)->setText(QStringLiteral("Gruppo Aziendale"));
  if (dm.Action(cmd::ActionOmonimi)->text().isEmpty() || dm.Action(cmd::ActionOmonimi)->text() == QLatin1String("ActionOmonimi"))
    dm.Action(cmd::ActionOmonimi)->setText(QStringLiteral("Omonimi"));
  GroupCommandsUpdate();
}

void TPatientSession::GroupCommandsUpdate() {
  TDMClt& dm = Facade();
  const bool groups = !dm.IsContabForn && !dm.RecOpState().State.contains(TOpState::noGruppoFamAz);
  const bool on = CurId() > 0 && !dm.IsLoadingData;
  for (const char* n : {"ActionAnGruppo", "ActionAnAzienda"}) {
    QAction* a = dm.Action(QString::fromLatin1(n));
    a->setVisible(groups);
    a->setEnabled(on);
  }
}

void TPatientSession::ActionAnGruppoExecute() {
  TDMClt& dm = Facade();
  if (CurId() <= 0) return;
  if (!DMDialogs().GruppoFam) return DialogMissing("TGruppo_FamDlg");
  std::unique_ptr<IGruppoFamDialog> dlg = DMDialogs().GruppoFam();
  if (!dlg->Execute()) return;
  ds::DataSet* m = dlg->Members();
  if (!m || !m->active() || m->isEmpty()) return;
  const int chosen = m->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
  if (chosen != CurId()) {
    dm.SetCurIdFile(CurIdFile());
    CaricaPaziente(chosen);
    return;
  }
  // The same patient: an open family list (the chart's) reads the group again.
  SendToDocumentWindows(MsgRiapriFamiglia, 0, 0);
}

void TPatientSession::ActionAnAziendaExecute() {
  TDMClt& dm = Facade();
  if (CurId() <= 0) return;
  if (!DMDialogs().GruppoAz) return DialogMissing("TGruppo_AzDlg");
  std::unique_ptr<IGruppoAzDialog> dlg = DMDialogs().GruppoAz();
  if (!dlg->Execute()) return;
  ds::DataSet* m = dlg->Members();
  if (!m || !m->active() || m->isEmpty()) return;
  const QString badge = m->fieldByName(QStringLiteral("BADGE")).asString().trimmed();
  if (!badge.isEmpty() && badge != dm.IBAn->fieldByName(QStringLiteral("BADGE")).asString().trimmed())
    dm.CaricaPazientePerCodice(badge, true, nullptr);
}

void TPatientSession::ActionOmonimiExecute() {
  if (CurId() <= 0) return;
  if (!DMDialogs().ShowAnagraf) return DialogMissing("TShowAnagrafDlg");
  DMDialogs().ShowAnagraf();
}
