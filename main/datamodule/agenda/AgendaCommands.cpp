// The agenda commands of the data module and the texts they leave on the
// clipboard for the appointment book.
#include <QAction>

#include "AgendaGateway.h"
#include "DMCltFields.h"
#include "Ipc.h"
#include "RecOp.h"
#include "SqlDataSet.h"

namespace {

// The data module's commands these bind and read.
constexpr char kAgenda[] = "ActionAgenda";
constexpr char kAgendaApp[] = "ActionAgendaApp";
constexpr char kAgendaMedico[] = "ActionAgendaMedico";
constexpr char kAgPrest[] = "ActionAgPrest";

// A missing dataset reads as empty text, so callers can pass on a null pointer unchecked.
QString text(const ds::DataSet* d, const char* column) { return d ? FieldText(d, column) : QString(); }

}  // namespace

bool TAgendaGateway::iconsInAgenda() const { return FieldInt(m_dm.ChartSettings(), "ICONA_AG") == 1; }

// Without an open, non-empty patient row the result keeps its initial values and *agreement is not
// written, so the caller's string stays as it was.
agendatext::TPaziente TAgendaGateway::CurrentPatient(QString* agreement) const {
  agendatext::TPaziente p;
  ds::DataSet* an = m_dm.PatientRow();
  if (!an || !an->active() || an->isEmpty()) return p;
  p.cognome = text(an, "COGNOME");
  p.nome = text(an, "NOME");
  p.badge = text(an, "BADGE");
  p.p = text(an, "P");
  p.icona = FieldInt(an, "Icona");
  if (agreement) *agreement = text(an, "CONVENZIONATO");
  return p;
}

// Leaves the patient part alone on the clipboard, without the agreement; NuovaPazDaAgenda relies
// on it before it answers the book.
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

// Gathers the chart row the cursor stands on into a plain struct and lets agendatext word the
// proposal. Without chart rows the texts are empty and the number is 0, but the clipboard is still
// written.
QString TAgendaGateway::CopiaTestoPrestAgenda(const agendatext::TPaziente& paz) {
  agendatext::TRigaClinica row;
  const ds::DataSet* clin = m_dm.ChartRows();
  row.colore = text(clin, "COLORE");
  row.tempo = text(clin, "TEMPO");
  row.terapia = text(clin, "TERAPIA");
  row.descrizione = text(clin, "DESCRIZIONE");
  row.progressivo = clin ? FieldInt(clin, "PROGRESSIVO") : 0;
  row.dente = text(clin, "DENTE");
  row.note = text(clin, "NOTE");
  // The row holds only the agreement's code; the description comes from the agreements list, and
  // stays unset when that list is closed or lacks the code.
  if (const QString sconv = text(clin, "SCONV"); !sconv.isEmpty()) {
    if (ds::DataSet* conv = m_dm.Agreements(); conv && conv->active()) {
      // locate moves the cursor of a dataset that belongs to the data module, so the position is
      // noted first and put back after the search.
      const int rec = conv->recNo();
      if (conv->locate(QStringLiteral("SIGLA"), sconv)) row.convenzione = FieldText(conv, "DESCRIZIONE");
      if (rec > 0) conv->setRecNo(rec);
    }
  }
  const QString t = agendatext::TreatmentProposal(paz, iconsInAgenda(), row, FieldInt(m_dm.ChartSettings(), "PREST_AGENZA"));
  ipc::SetClipboardText(t);
  return t;
}

// Descriptions and minutes come ready from the caller, but the colour is read from the chart row
// that is current at the time of the call.
QString TAgendaGateway::CopiaTestoPrestazioniAgenda(const agendatext::TPaziente& paz, const QString& descriptions,
                                                    int minutes) {
  const QString t =
      agendatext::TreatmentsProposal(paz, iconsInAgenda(), text(m_dm.ChartRows(), "COLORE"), minutes, descriptions);
  ipc::SetClipboardText(t);
  return t;
}

// --- commands

void TAgendaGateway::BindCommands() {
  // The handlers capture this, so the gateway has to live for as long as the commands can fire.
  m_dm.BindCommand(kAgenda, [this] { ActionAgendaExecute(); });
  m_dm.BindCommand(kAgendaApp, [this] { ActionAgendaAppExecute(); });
  m_dm.BindCommand(kAgendaMedico, [this] { ActionAgendaMedicoExecute(); });
  m_dm.BindCommand(kAgPrest, [this] { ActionAgPrestExecute(); });
  QAction* app = m_dm.Action(kAgendaApp);
  // A shortcut the action already has is kept; these keys only fill an empty one.
  if (app->shortcut().isEmpty()) app->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  QAction* med = m_dm.Action(kAgendaMedico);
  if (med->shortcut().isEmpty()) med->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  QAction* ag = m_dm.Action(kAgenda);
  if (ag->shortcut().isEmpty()) ag->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
  for (auto [name, caption] : {std::pair{kAgendaApp, "Ricerca appuntamenti"},
                               std::pair{kAgendaMedico, "Agenda operatore"},
                               std::pair{kAgPrest, "Prestazione in agenda"}}) {
    QAction* a = m_dm.Action(name);
    // A caption is set only where there is none or the text is still the command's name:
    // "ActionAgendaApp" becomes "Ricerca appuntamenti", any other text stays.
    if (a->text().isEmpty() || a->text() == QLatin1String(name)) a->setText(QString::fromUtf8(caption));
  }
}

void TAgendaGateway::UpdateCommands() {
  // Both commands follow the visibility of ActionAgenda and vanish on the supplier side; a loaded
  // patient is needed only to enable them.
  const bool visible = m_dm.Action(kAgenda)->isVisible() && !m_dm.SupplierSide();
  for (const char* name : {kAgendaApp, kAgendaMedico}) {
    QAction* a = m_dm.Action(name);
    a->setVisible(visible);
    a->setEnabled(m_dm.CurId() > 0);
  }
}

namespace {

// The noAg right counts only while operator log-in is in use (FOPAv).
bool refusedByRights(const TRecOp& op) { return op.FOPAv && op.State.contains(TOpState::noAg); }

}  // namespace

void TAgendaGateway::ActionAgendaExecute() {
  const TRecOp& op = m_dm.RecOpState();
  if (!m_dm.Action(kAgenda)->isVisible()) return;
  if (op.FOPAv && !op.Logged()) return;
  if (refusedByRights(op)) return;
  // The patient's text goes on the clipboard before the book starts. With no patient loaded the
  // clipboard is left alone and the book still opens.
  if (m_dm.CurId() > 0) {
    QString agreement;
    const agendatext::TPaziente paz = CurrentPatient(&agreement);
    CopiaTestoPazAgenda(paz, agreement);
  }
  AvviaAgenda(1);
}

void TAgendaGateway::ActionAgendaAppExecute() {
  if (!m_dm.Action(kAgendaApp)->isVisible() || refusedByRights(m_dm.RecOpState())) return;
  QString agreement;
  const agendatext::TPaziente paz = CurrentPatient(&agreement);
  CopiaTestoPazAgenda(paz, agreement);
  AvviaAgenda(1);
  // The window is looked for only after AvviaAgenda, which may have just created it; when there is
  // none, the message is dropped.
  if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA")))
    ipc::SendMessage(w, m_dm.CercaAppuntPazienteMessage(), 0, 0);
}

QString TAgendaGateway::AgendaOperatorCode() const {
  const TRecOp& op = m_dm.RecOpState();
  if (!op.Sigla.isEmpty()) return op.Sigla;
  if (m_dm.Folder() && m_dm.Folder()->active()) return FieldText(m_dm.Folder(), "DOTTORE");
  return FieldText(m_dm.ChartSettings(), "OP_PRINC");
}

// Packs the first two UTF-16 units into one number, the first in the low 16 bits: "AB" gives 0x41
// | 0x42 << 16 = 0x00420041. A single letter leaves the high half 0, an empty code gives 0, and
// further letters are ignored.
qint64 TAgendaGateway::SelectAgendaParam(const QString& code) {
  const quint32 lo = code.size() > 0 ? code.at(0).unicode() : 0;
  const quint32 hi = code.size() > 1 ? code.at(1).unicode() : 0;
  return qint64(lo | (hi << 16));
}

void TAgendaGateway::ActionAgendaMedicoExecute() {
  if (!m_dm.Action(kAgendaMedico)->isVisible() || refusedByRights(m_dm.RecOpState())) return;
  if (m_dm.PatientRow() && m_dm.PatientRow()->active()) {
    QString agreement;
    const agendatext::TPaziente paz = CurrentPatient(&agreement);
    CopiaTestoPazAgenda(paz, agreement);
  }
  AvviaAgenda(1);
  // Posted, not sent, so the command does not wait for the book. The code travels inside the
  // parameter itself, with no text to keep alive until it is read.
  if (ipc::HWND w = ipc::FindWindow(QStringLiteral("TQUOR_AGENDA")))
    ipc::PostMessage(w, m_dm.SelectAgendaMessage(), 0, SelectAgendaParam(AgendaOperatorCode()));
}

void TAgendaGateway::ActionAgPrestExecute() {
  if (!m_dm.Action(kAgenda)->isVisible()) return;
  const agendatext::TPaziente paz = CurrentPatient();
  const QList<int> selected = m_dm.SelectedChartRows();
  ds::DataSet* clin = m_dm.ChartRows();
  if (selected.isEmpty() || !clin) {
    // One row (or no list open): the current chart row.
    CopiaTestoPrestAgenda(paz);
  } else {
    int minutes = 0;
    QStringList lines;
    for (int id : selected) {
      // Each search moves the chart cursor, and a row no longer in the dataset is skipped. The
      // cursor is not put back, so the colour of the joint proposal is that of the row where it
      // ends.
      if (!clin->locate(QStringLiteral("AUTOID"), id)) continue;
      // Rounded row by row before adding: "12.5" and "20" give 13 + 20 = 33. Text that is no
      // number counts as 0.
      minutes += qRound(FieldText(clin, "TEMPO").toDouble());
      lines << agendatext::SelectedRowLine(FieldText(clin, "DESCRIZIONE"), FieldText(clin, "DENTE"));
    }
    CopiaTestoPrestazioniAgenda(paz, lines.join(QStringLiteral("\r\n")), minutes);
  }
  AvviaAgenda(1);
}
