// Family and company groups of the current patient: the statements on his data file, the
// patient row's own group fields, and the commands that open the group dialogs.
#include <QAction>

#include "DMDialogs.h"
#include "DocumentWindows.h"
#include "MainMessages.h"
#include "PatientContext.h"
#include "PatientSession.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace {

// Throws instead of returning null, so the functions below use the pointer without checking it.
db::Database* patientFile(TPatientContext& ctx) {
  db::Database* d = ctx.IBAn().database();
  if (!d || !d->connected()) throw lm::Error(QStringLiteral("Nessun archivio pazienti aperto"));
  return d;
}

// Runs one statement and commits at once. The commit covers whatever else is pending in the same
// transaction, which is normally the patient row's own; retaining keeps its datasets open.
void runOnPatientFile(TPatientContext& ctx, const QString& sql, const QVariantMap& params) {
  db::Database* d = patientFile(ctx);
  // The patient row's transaction is preferred, so the statement sees the changes made there; the
  // default one serves when none is assigned.
  db::Transaction* tr = ctx.IBAn().transaction() ? ctx.IBAn().transaction() : d->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(d, tr);
  q.setSQL(sql);
  // The map keys are the parameter names without the colon and must match those in the statement.
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
  tr->commitRetaining();
}

}  // namespace

TPatientSession::TGroupMember TPatientSession::ReadGroupMember(int code) {
  TPatientContext& ctx = Context();
  db::Database* d = patientFile(ctx);
  db::Transaction* tr = ctx.IBAn().transaction() ? ctx.IBAn().transaction() : d->defaultTransaction();
  tr->startIfNeeded();
  db::Query q(d, tr);
  q.setSQL(QStringLiteral("select badge, cognome, nome, capofamiglia from anagrafica where codice_cliente = :cod"));
  q.bind(QStringLiteral("cod"), code);
  q.execute();
  // An unknown code is an error, so a returned member always comes from an existing row.
  if (!q.next()) throw lm::Error(QStringLiteral("Errore nella query, operazione non effettuata."));
  // The values are taken by position and must follow the column order of the select.
  TGroupMember m{q.value(0).asString().trimmed(), q.value(1).asString().trimmed(), q.value(2).asString().trimmed(),
                 q.value(3).asString().trimmed()};
  q.close();
  return m;
}

// An empty key takes the patient out of the family: it is written as null, not as an empty string.
void TPatientSession::SetFamilyKey(int code, const QString& key) {
  runOnPatientFile(Context(),
                   QStringLiteral("update ANAGRAFICA set GRUPP_FAM = :GRUPP_FAM where CODICE_CLIENTE = :CODICE_CLIENTE"),
                   {{QStringLiteral("GRUPP_FAM"), key.isEmpty() ? QVariant() : QVariant(key)},
                    {QStringLiteral("CODICE_CLIENTE"), code}});
}

// Writes this one row only; the mark of another member is not touched here.
void TPatientSession::SetHeadOfFamily(int code) {
  runOnPatientFile(Context(),
                   QStringLiteral("update ANAGRAFICA set CAPOFAMIGLIA = '1' where CODICE_CLIENTE = :CODICE_CLIENTE"),
                   {{QStringLiteral("CODICE_CLIENTE"), code}});
}

// Changes the current patient through his dataset and not by a direct update, so the loaded row
// and the stored one stay the same.
void TPatientSession::WriteOwnGroupField(const QString& field, const QVariant& value) {
  TPatientContext& ctx = Context();
  ds::SqlDataSet* an = &ctx.IBAn();
  // During an edit already open the value only joins it, and is stored or dropped together with
  // the user's other changes.
  if (an->isEditing()) {
    an->fieldByName(field).setValue(value);
    return;
  }
  an->edit();  // Operating on (the row's BeforeEdit)
  try {
    an->fieldByName(field).setValue(value);
    an->post();  // commits; Operating off
  } catch (...) {
    // The edit opened here is undone and Operating switched off by hand, since a failed post does
    // not get to the step that does it.
    if (an->isEditing()) an->cancel();
    ctx.SetOperating(false);
    throw;
  }
}

void TPatientSession::BindGroupCommands() {
  TPatientContext& ctx = Context();
  ctx.BindCommand("ActionAnGruppo", [this] { ActionAnGruppoExecute(); });
  ctx.BindCommand("ActionAnAzienda", [this] { ActionAnAziendaExecute(); });
  ctx.BindCommand("ActionOmonimi", [this] { ActionOmonimiExecute(); });
  ctx.BindCommand("ActionSkype", [this] { ActionSkypeExecute(); });
  // The text is set only when it is empty or still equals the action's name, so a caption given
  // elsewhere is kept. The two group commands below always get theirs.
  if (ctx.Action("ActionSkype")->text() == QLatin1String("ActionSkype") || ctx.Action("ActionSkype")->text().isEmpty())
    ctx.Action("ActionSkype")->setText(QStringLiteral("Chiama contatto Skype"));
  ctx.Action("ActionAnGruppo")->setText(QStringLiteral("Famiglia/Gruppo"));
  ctx.Action("ActionAnAzienda")->setText(QStringLiteral("Gruppo Aziendale"));
  if (ctx.Action("ActionOmonimi")->text().isEmpty() || ctx.Action("ActionOmonimi")->text() == QLatin1String("ActionOmonimi"))
    ctx.Action("ActionOmonimi")->setText(QStringLiteral("Omonimi"));
  // Gives the commands their first visible and enabled state.
  GroupCommandsUpdate();
}

// Visibility depends on the kind of archive and the operator's rights, enabling on a patient being
// loaded and not still loading. Both have to be worked out again when one of these changes.
void TPatientSession::GroupCommandsUpdate() {
  TPatientContext& ctx = Context();
  const bool groups = !ctx.IsContabForn() && !ctx.RecOpState().State.contains(TOpState::noGruppoFamAz);
  const bool on = CurId() > 0 && !ctx.IsLoadingData();
  for (const char* n : {"ActionAnGruppo", "ActionAnAzienda"}) {
    QAction* a = ctx.Action(QString::fromLatin1(n));
    a->setVisible(groups);
    a->setEnabled(on);
  }
}

void TPatientSession::ActionAnGruppoExecute() {
  TPatientContext& ctx = Context();
  if (CurId() <= 0) return;
  // The dialog factory can be unset; the missing dialog is then reported instead of calling an
  // empty function.
  if (!DMDialogs().GruppoFam) return DialogMissing("TGruppo_FamDlg");
  std::unique_ptr<IGruppoFamDialog> dlg = DMDialogs().GruppoFam();
  if (!dlg->Execute()) return;
  ds::DataSet* m = dlg->Members();
  if (!m || !m->active() || m->isEmpty()) return;
  // The row on which the member list stands when the dialog closes is the chosen patient. The
  // dialog object is kept until the method ends, as the list is obtained from it.
  const int chosen = m->fieldByName(QStringLiteral("CODICE_CLIENTE")).asInteger();
  if (chosen != CurId()) {
    // A bare patient code does not say which data file it belongs to, so the current file is set
    // before loading: the group is within one file.
    ctx.SetCurIdFile(CurIdFile());
    CaricaPaziente(chosen);
    return;
  }
  // The same patient: an open family list (the chart's) reads the group again.
  SendToDocumentWindows(MsgRiapriFamiglia, 0, 0);
}

void TPatientSession::ActionAnAziendaExecute() {
  TPatientContext& ctx = Context();
  if (CurId() <= 0) return;
  if (!DMDialogs().GruppoAz) return DialogMissing("TGruppo_AzDlg");
  std::unique_ptr<IGruppoAzDialog> dlg = DMDialogs().GruppoAz();
  if (!dlg->Execute()) return;
  ds::DataSet* m = dlg->Members();
  if (!m || !m->active() || m->isEmpty()) return;
  const QString badge = m->fieldByName(QStringLiteral("BADGE")).asString().trimmed();
  // Here the member is identified by badge and not by code. An empty badge or that of the current
  // patient loads nothing; both sides are trimmed so that padding does not make them differ.
  if (!badge.isEmpty() && badge != ctx.IBAn().fieldByName(QStringLiteral("BADGE")).asString().trimmed())
    ctx.CaricaPazientePerCodice(badge, true, nullptr);
}

void TPatientSession::ActionOmonimiExecute() {
  // Without a current patient there is nobody to compare, so the command ends quietly.
  if (CurId() <= 0) return;
  if (!DMDialogs().ShowAnagraf) return DialogMissing("TShowAnagrafDlg");
  DMDialogs().ShowAnagraf();
}
