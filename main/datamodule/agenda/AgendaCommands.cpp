// The agenda commands of the data module and the texts they leave on the
// clipboard for the appointment book.
#include <QAction>

#include "AgendaGateway.h"
#include "Commands.h"
#include "DMClt.h"
#include "DMCltFields.h"
#include "DMCltMenu.h"
#include "DMMain.h"
#include "Ipc.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace {

QString text(const ds::DataSet* d, const char* column) { return d ? FieldText(d, column) : QString(); }

}  // namespace

bool TAgendaGateway::iconsInAgenda() const { return FieldInt(m_dm.IBIMP_CLIN, "ICONA_AG") == 1; }

agendatext::TPaziente TAgendaGateway::CurrentPatient(QString* agreement) const {
  agendatext::TPaziente p;
  ds::DataSet* an = m_dm.IBAn;
  if (!an || !an->active() || an->isEmpty()) return p;
  p.cognome = text(an, "COGNOME");
  p.nome = text(an, "NOME");
  p.badge = text(an, "BADGE");
  p.p = text(an, "P");
  p.icona = FieldInt(an, "Icona");
  if (agreement) *agreement = text(an, "CONVENZIONATO");
  return p;
}

QString TAgendaGateway::TestoPazAgenda(const agendatext::TPaziente& paz) {
  const QString t = agendatext::PatientPart(paz, iconsInAgenda());
  ipc::SetClipboardText(t);
  return t;
}

QString TAgendaGateway::CopiaTestoPazAgenda(const agendatext::TPaziente& paz, const QString& agreement) {
  const QString t = agendatext::PatientWithAgreement(paz, iconsInAgenda(), agreement);
  ipc::SetClipboardText(t);
  return t;
}

QString TAgendaGateway::CopiaTestoPrestAgenda(const agendatext::TPaziente& paz) {
  agendatext::TRigaClinica row;
  const ds::DataSet* clin = m_dm.IBClin;
  row.colore = text(clin, "COLORE");
  row.tempo = text(clin, "TEMPO");
  row.terapia = text(clin, "TERAPIA");
  row.descrizione = text(clin, "DESCRIZIONE");
  row.progressivo = clin ? FieldInt(clin, "PROGRESSIVO") : 0;
  row.dente = text(clin, "DENTE");
  row.note = text(clin, "NOTE");
  if (const QString sconv = text(clin, "SCONV"); !sconv.isEmpty()) {
    if (ds::DataSet* conv = m_dm.IBConv; conv && conv->active()) {
      const int rec = conv->recNo();
      if (conv->locate(QStringLiteral("SIGLA"), sconv)) row.convenzione = FieldText(conv, "DESCRIZIONE");
      if (rec > 0) conv->setRecNo(rec);
    }
  }
  const QString t = agendatext::TreatmentProposal(paz, iconsInAgenda(), row, FieldInt(m_dm.IBIMP_CLIN, "PREST_AGENZA"));
  ipc::SetClipboardText(t);
  return t;
}

QString TAgendaGateway::CopiaTestoPrestazioniAgenda(const agendatext::TPaziente& paz, const QString& descriptions,
                                                    int minutes) {
  const QString t =
      agendatext::TreatmentsProposal(paz, iconsInAgenda(), text(m_dm.IBClin, "COLORE"), minutes, descriptions);
  ipc::SetClipboardText(t);
  return t;
}

// --- commands

void TAgendaGateway::BindCommands() {
  m_dm.BindCommand(cmd::ActionAgenda, [this] { ActionAgendaExecute(); });
  m_dm.BindCommand(cmd::ActionAgendaApp, [this] { ActionAgendaAppExecute(); });
  m_dm.BindCommand(cmd::ActionAgendaMedico, [this] { ActionAgendaMedicoExecute(); });
  m_dm.BindCommand(cmd::ActionAgPrest, [this] { ActionAgPrestExecute(); });
  QAction* app = m_dm.Action(cmd::ActionAgendaApp);
  if (app->shortcut().isEmpty()) app->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  QAction* med = m_dm.Action(cmd::ActionAgendaMedico);
  if (med->shortcut().isEmpty()) med->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  QAction* ag = m_dm.Action(cmd::ActionAgenda);
  if (ag->shortcut().isEmpty()) ag->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
  for (auto [name, caption] : {std::pair{cmd::ActionAgendaApp, "Ricerca appuntamenti"},
                               std::pair{cmd::ActionAgendaMedico, "Agenda operatore"},
                               std::pair{cmd::ActionAgPrest, "Prestazione in agenda"}}) {
    QAction* a = m_dm.Action(name);
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
  }
}

void TAgendaGateway::UpdateCommands() {
  const bool visible = m_dm.Action(cmd::ActionAgenda)->isVisible() && !m_dm.IsContabForn;
  for (const char* name : {cmd::ActionAgendaApp, cmd::ActionAgendaMedico}) {
    QAction* a = m_dm.Action(name);
    a->setVisible(visible);
    a->setEnabled(m_dm.CurId() > 0);
  }
}

namespace {

bool refusedByRights(const TRecOp& op) { return op.FOPAv && op.State.contains(TOpState::noAg); }

}  // namespace

void TAgendaGateway::ActionAgendaExecute() {
  const TRecOp& op = m_dm.RecOpState();
  if (!m_dm.Action(cmd::ActionAgenda)->isVisible()) return;
  if (op.FOPAv && !op.Logged()) return;
  if (refusedByRights(op)) return;
  if (m_dm.CurId() > 0) {
    QString agreement;
    const agendatext::TPaziente paz = CurrentPatient(&agreement);
    CopiaTestoPazAgenda(paz, agreement);
  }
  AvviaAgenda(1);
}

void TAgendaGateway::ActionAgendaAppExecute() {
  if (!m_dm.Action(cmd::ActionAgendaApp)->isVisible() || refusedByRights(m_dm.RecOpState())) return;
  QString agreement;
  const agendatext::TPaziente paz = CurrentPatient(&agreement);
  CopiaTestoPazAgenda(paz, agreement);
  AvviaAgenda(1);
  if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA")))
    ipc::SendMessage(w, MsgCercaAppuntPazienteId, 0, 0);
}

QString TAgendaGateway::AgendaOperatorCode() const {
  const TRecOp& op = m_dm.RecOpState();
  if (!op.Sigla.isEmpty()) return op.Sigla;
  if (m_dm.IBCart && m_dm.IBCart->active()) return FieldText(m_dm.IBCart, "DOTTORE");
  return FieldText(m_dm.IBIMP_CLIN, "OP_PRINC");
}

qint64 TAgendaGateway::SelectAgendaParam(const QString& code) {
  const quint32 lo = code.size() > 0 ? code.at(0).unicode() : 0;
  const quint32 hi = code.size() > 1 ? code.at(1).unicode() : 0;
  return qint64(lo | (hi << 16));
}

void TAgendaGateway::ActionAgendaMedicoExecute() {
  if (!m_dm.Action(cmd::ActionAgendaMedico)->isVisible() || refusedByRights(m_dm.RecOpState())) return;
  if (m_dm.IBAn && m_dm.IBAn->active()) {
    QString agreement;
    const agendatext::TPaziente paz = CurrentPatient(&agreement);
    CopiaTestoPazAgenda(paz, agreement);
  }
  AvviaAgenda(1);
  if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA")))
    ipc::PostMessage(w, MsgSelectAgendaId, 0, SelectAgendaParam(AgendaOperatorCode()));
}

void TAgendaGateway::ActionAgPrestExecute() {
  if (!m_dm.Action(cmd::ActionAgenda)->isVisible()) return;
  const agendatext::TPaziente paz = CurrentPatient();
  TClinList* list = m_dm.cxDBTreeListClin;
  ds::DataSet* clin = m_dm.IBClin;
  if (!list || list->SelectionCount() <= 1 || !clin) {
    // One row (or no list open): the current chart row.
    CopiaTestoPrestAgenda(paz);
  } else {
    int minutes = 0;
    QStringList lines;
    for (int id : list->SelectedIds) {
      if (!clin->locate(QStringLiteral("AUTOID"), id)) continue;
      minutes += qRound(FieldText(clin, "TEMPO").toDouble());
      lines << agendatext::SelectedRowLine(FieldText(clin, "DESCRIZIONE"), FieldText(clin, "DENTE"));
    }
    CopiaTestoPrestazioniAgenda(paz, lines.join(QStringLiteral("\r\n")), minutes);
  }
  AvviaAgenda(1);
}
