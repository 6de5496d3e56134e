// TQUOR_AGENDA: the main program's registered messages and the commands that
// talk to the main program (patient information, laboratory deliveries, new
// patient, back to the main program), with the update rules of the commands
// on the current cell.
#include <QComboBox>
#include <QLocale>
#include <QWidget>

#include "AgMain.h"
#include "AgAbs.h"
#include "AgPeriodo.h"
#include "DM1.h"

#include "Ipc.h"
#include "Json.h"
#include "Prompter.h"
#include "UnhandledError.h"
#include "UserRegistry.h"
#include "WindowFront.h"

using ipc::HWND;
using ipc::LPARAM;
using ipc::LRESULT;
using ipc::UINT;
using ipc::WPARAM;

namespace {

// The names the main program registers too, in its order.
const char* const kMessaggi[] = {"CERCAPAZIENTENOM",      "CERCAAPPUNTPAZIENTE",       "DATIPAZIENTE",
                                 "SELECTAGENDA",          "DATILABPAZIENTE",           "MsgElencoPrescr",
                                 "MsgElencoPrescrPaz",    "NUOVOPAZIENTEDAAGENDA",     "NUOVOPPRESTAZIONEDAAGENDA",
                                 "EMAILDAAGENDA",         "MsgListaPaz",               "MsgListaAg",
                                 "MsgAgRefreshRest"};

// The number belongs to the name and is known only at run time, so the messages are compared in an
// if chain and not in a switch.
UINT msg(const char* name) { return ipc::RegisterWindowMessage(QString::fromLatin1(name)); }

// Registered when the library is loaded.
const struct Registrazione {
  Registrazione() {
    // An exception leaving the constructor of a static object would end the program during
    // loading. A name left out here is registered when msg() is next called with it.
    try {
      for (const char* n : kMessaggi) msg(n);
    } catch (...) {
    }
  }
} g_registrazione;

// Whole days since 30 December 1899.
qint64 numeroGiorno(const QDate& d) { return QDate(1899, 12, 30).daysTo(d); }

// The main program's window brought forward when it is one of this program's.
void inPrimoPiano(HWND h) {
  // A handle that is not a window of this program gives no local window and nothing happens. The
  // ipc::Window has to be the child of a widget, whose top-level window is the one raised.
  if (ipc::Window* w = ipc::LocalWindow(h))
    if (auto* widget = qobject_cast<QWidget*>(w->parent())) ui::BringToFront(widget->window());
}

// The appointment of the current cell, when the view gives one.
bool appuntamentoCorrente(agenda::TAgRec& rec) {
  // An appointment being edited is not given out. rec may be used only when this returns true.
  return VistaCorrente && !VistaCorrente->IsEdit && VistaCorrente->CreaDatiRec(rec, true);
}

}  // namespace

// Sends each known message to its method. True means the message was recognised, even if the
// method had nothing to do, for example without a data module. result stays 0 except for a search
// with a badge list, which returns the outcome of sending its answer.
bool TQUOR_AGENDA::MessaggioProgramma(UINT m, WPARAM wp, LPARAM lp, LRESULT& result) {
  result = 0;
  if (m == msg("CERCAAPPUNTPAZIENTE")) {
    // With both parameters zero there is no requester and no list, so the search works on the
    // current patient. Otherwise wp is the window that gets the answer and lp refers to the text
    // of the badge list.
    if (wp == 0 && lp == 0)
      CercaAppPazienteCorrente();
    else
      result = CercaAppuntamentiPazienti(HWND(wp), ipc::TextOf(lp));
  } else if (m == msg("EMAILDAAGENDA")) {
    CaricaCompleanni(ipc::TextOf(lp));
  } else if (m == msg("SELECTAGENDA")) {
    SelezionaAgendaOperatore(quint32(lp));
  } else if (m == msg("MsgListaPaz")) {
    ListaPazientiGiorno(int(wp), HWND(lp));
  } else if (m == msg("MsgListaAg")) {
    SelezionaAgendeLista();
  } else if (m == msg("MsgAgRefreshRest")) {
    if (DM1) DM1->ResfrehAppCloud();
  } else {
    return false;
  }
  return true;
}

LRESULT TQUOR_AGENDA::CercaAppuntamentiPazienti(HWND requester, const QString& badgeList) {
  if (!DM1) return 0;
  QStringList badges;
  const json::Array a = json::parse(badgeList).asArray();
  // Text that is not a JSON array gives a null array and so an empty badge list. The search still
  // runs and the requester still gets an answer.
  for (int i = 0; a && i < a.size(); ++i) badges << a.at(i).asString();
  const QString answer = DM1->CercaAppuntamentiPazienti(badges, QDate::currentDate());
  return ipc::SendCopyDataText(requester, FWindow->handle(), 700, answer);
}

void TQUOR_AGENDA::CaricaCompleanni(const QString& jsonText) {
  if (!DM1) return;
  DM1->CaricaCompleanni(jsonText, QDate::currentDate());
  // The panel's grid shows the table while "Compleanni" is selected.
}

// packed holds an operator code of up to two characters, the first in the low word: 0x00420041 is
// "AB" and 0x00000041 is "A". Zero names no operator and only refreshes the book.
void TQUOR_AGENDA::SelezionaAgendaOperatore(quint32 packed) {
  if (!DM1) return;
  if (packed == 0) {
    ActionRefreshExecute();
    return;
  }
  QString code;
  for (quint16 c : {ipc::LoWord(packed), ipc::HiWord(packed)})
    if (c) code += QChar(c);
  ds::MemDataSet& o = DM1->dxOrari;
  // The search moves the cursor of the shared table, so the position is kept and put back when no
  // agenda matches. After a match the cursor stays on the row found.
  const int pos = o.recNo();
  int found = -1;
  QString gruppo;
  for (o.first(); !o.eof(); o.next())
    if (o.fieldByName(QStringLiteral("Op")).asString().trimmed() == code) {
      // Record numbers start at 1 and agenda positions at 0.
      found = o.recNo() - 1;
      gruppo = o.fieldByName(QStringLiteral("Gruppo")).asString();
      break;
    }
  if (found < 0) {
    if (pos > 0) o.setRecNo(pos);
    ui::warning(QStringLiteral("Agenda associata a ") + code + QStringLiteral(" non trovata"));
    return;
  }
  // Groups of one database are chosen in the box by name; a file of agendas is one group.
  int group = 0;
  if (DM1->isAgSql) {
    // A group name that is not in listGr gives -1, which is raised to 0, the first group.
    group = std::max(0, int(DM1->listGr.indexOf(gruppo)));
    if (gruppo != TBXComboListGr->currentText()) {
      const int i = TBXComboListGr->findText(gruppo);
      if (i >= 0) {
        // m_filling is up only while the index is set by code. ComboBoxGrChange is then called
        // directly, after the flag is down, to carry out the change of group.
        m_filling = true;
        TBXComboListGr->setCurrentIndex(i);
        m_filling = false;
        ComboBoxGrChange(TBXComboListGr);
      }
    }
  }
  // SelectAgenda takes a position within the group, while found counts through the whole table.
  // With found 7 and a group starting at 5, agenda 2 is selected.
  SelectAgenda(found - DM1->AgendeGruppo(group).first);
}

// Answers with the day's patients as text, using the choices saved under "MenuVeloce". Each value
// is read only if it exists, so a missing key or value keeps its default: all agendas, and the
// group now shown.
void TQUOR_AGENDA::ListaPazientiGiorno(int mode, HWND requester) {
  if (!DM1) return;
  bool tutte = true;
  int gruppo = -1;
  TDM1::TListaPazOpzioni opt;
  QString agende;
  settings::UserRegistry reg;
  if (reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey) + QStringLiteral("\\MenuVeloce"))) {
    if (reg.ValueExists(QStringLiteral("RadioButton1"))) tutte = reg.ReadBool(QStringLiteral("RadioButton1"));
    if (reg.ValueExists(QStringLiteral("Gruppo"))) gruppo = reg.ReadInteger(QStringLiteral("Gruppo"));
    if (reg.ValueExists(QStringLiteral("Orario"))) opt.orario = reg.ReadBool(QStringLiteral("Orario"));
    if (reg.ValueExists(QStringLiteral("Nome"))) opt.nome = reg.ReadBool(QStringLiteral("Nome"));
    if (reg.ValueExists(QStringLiteral("Memo"))) opt.memo = reg.ReadBool(QStringLiteral("Memo"));
    // One character for each agenda of the group, '1' for a chosen one. With "101" and a group
    // starting at 4, positions 4 and 6 are listed. Agendas beyond the end of the string are left
    // out.
    if (!tutte && reg.ValueExists(QStringLiteral("Agende"))) agende = reg.ReadString(QStringLiteral("Agende"));
  }
  // The group file is opened only if it differs from the one shown and its number is within
  // listFileGr. The requester is then brought forward again if it is a window of this program.
  if (gruppo != -1 && gruppo != TBXComboListGr->currentIndex() && gruppo < DM1->listFileGr.size()) {
    ApriGruppoFile(gruppo);
    inPrimoPiano(requester);
  }
  // Read after the possible change of group, because the positions must belong to the group that
  // is current now.
  const auto [first, count] = DM1->AgendeGruppo(DM1->indexCurGr);
  QList<int> positions;
  for (int i = 0; i < count; ++i)
    if (tutte || (i < agende.size() && agende.at(i) == QLatin1Char('1'))) positions << first + i;
  const QStringList lines =
      DM1->ListaPazientiGiorno(positions, mode, opt, QDate::currentDate(), DM1->oraCorrente());
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  // Sent even when no patient was found, so the requester gets an empty text and not silence. The
  // number 700 is the same as for the answer of CercaAppuntamentiPazienti.
  ipc::SendCopyDataText(requester, FWindow->handle(), 700, text);
}

// ---------------------------------------------------------------- commands

void TQUOR_AGENDA::bindMessageCommands() {
  const auto bind = [this](const char* name, std::function<void()> fn) { bindAction(name, std::move(fn)); };
  bind("ActionInfo", [this] { InfoPaziente(); });
  bind("ActionVerDataLab", [this] { DateLabPaziente(); });
  bind("ActionConsegnelaboratorio", [this] { ConsegneLaboratorio(false); });
  bind("ActionConsegnelaboratorioPaz", [this] { ConsegneLaboratorio(true); });
  bind("ActionNewPaz", [this] { NuovoPaziente(); });
  bind("ActionTorna", [this] { Torna(); });
  bind("ActionTornaNoSelct", [this] { TornaNoSelct(); });
  // The states of the commands are polled twice a second instead of following each change of cell,
  // clipboard or main program. Nothing is evaluated while the window is hidden.
  m_comandi.setInterval(500);
  connect(&m_comandi, &QTimer::timeout, this, [this] {
    if (isVisible()) AggiornaComandi();
  });
  m_comandi.start();
}

// Works from the general to the particular: first what depends on the main program and on
// read-only mode, then the rules of the current cell. Each early return leaves the later commands
// in their last state.
void TQUOR_AGENDA::AggiornaComandi() {
  AggiornaStatiVista();
  AggiornaComandiCloud();
  const HWND main = AgMainProgramWindow();
  const bool ro = DM1 && DM1->ReadOnly;
  Action(QStringLiteral("ActionTorna"))->setVisible(main != 0);
  Action(QStringLiteral("ActionTornaNoSelct"))->setVisible(main != 0);
  Action(QStringLiteral("ActionInfo"))->setVisible(main != 0);
  Action(QStringLiteral("ActionSms"))->setEnabled(main != 0);
  Action(QStringLiteral("ActionNewPaz"))->setEnabled(!ro);
  // Depends on the clipboard and not on a cell, so it is set before the returns below.
  Action(QStringLiteral("ActionPaste"))->setEnabled(!ro && !ipc::ClipboardText().isEmpty());
  TAgAbs* v = VistaCorrente;
  Action(QStringLiteral("ActionConsegnelaboratorio"))->setEnabled(v && !v->IsMonthView());
  if (!v || !v->kbmMemTable1.active() || v->kbmMemTable1.isEmpty()) return;
  const int row = v->CurrentRow();
  const int n = v->FocusedTag();
  // Column numbers above 0 are appointment columns. The test on n comes first, so CellText is not
  // asked about any other column.
  const bool value = n > 0 && !v->CellText(row, n).isEmpty();
  // Rule R: the arrival commands follow the cell.
  for (const char* a : {"ActionArrivato", "ActionRitarda", "ActionArrivoMancato", "ActionArriviSituazione",
                        "ActionConfermato"})
    Action(QString::fromLatin1(a))->setEnabled(value);
  // Rule C: left as it was while the view loads or no appointment column has the focus.
  if (!DM1 || !DM1->CurMemTable || v->loadData || n <= 0) return;
  // ActionInfo is governed twice: shown only with a main program, and enabled only on a filled
  // cell outside read-only mode.
  for (const char* a : {"ActionCopy", "ActionCut", "ActionDelete", "ActionSmsApp", "ActionMettiAttesa",
                        "ActionMettiAttesaSposta", "ActionInfo", "ActionVerDataLab"})
    Action(QString::fromLatin1(a))->setEnabled(value && !ro);
  Action(QStringLiteral("ActionConsegnelaboratorioPaz"))->setEnabled(value && !ro && !v->IsMonthView());
}

void TQUOR_AGENDA::InfoPaziente() {
  const HWND main = AgMainProgramWindow();
  agenda::TAgRec rec;
  if (!main || !appuntamentoCorrente(rec)) return;
  // The badge travels on the clipboard and the message carries only this window's handle. The
  // clipboard must be filled before posting, since the receiver may handle the message at any
  // moment after that.
  ipc::SetClipboardText(rec.Badge);
  ipc::PostMessage(main, msg("DATIPAZIENTE"), 0, LPARAM(FWindow->handle()));
}

void TQUOR_AGENDA::DateLabPaziente() {
  const HWND main = AgMainProgramWindow();
  agenda::TAgRec rec;
  if (!main || !appuntamentoCorrente(rec)) return;
  ipc::SetClipboardText(rec.Badge);
  // The handle goes in the first parameter here, while DATIPAZIENTE carries it in the second.
  ipc::PostMessage(main, msg("DATILABPAZIENTE"), WPARAM(FWindow->handle()), 0);
}

// The main program docks the deliveries list in the panel when it finds it shown and tall enough.
LPARAM TQUOR_AGENDA::PannelloNote() {
  // A view of another type, or none, fails the cast and gives 0, which callers pass on as "no
  // panel".
  auto* sett = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  if (!sett || !sett->Panel3) return 0;
  // The window is created on first use and later found by its object name among the direct
  // children of Panel3, so repeated calls return the same handle.
  auto* w = sett->Panel3->findChild<ipc::Window*>(QStringLiteral("PannelloNote"), Qt::FindDirectChildrenOnly);
  if (!w) {
    w = new ipc::Window(QStringLiteral("TPanel"), {}, sett->Panel3);
    w->setObjectName(QStringLiteral("PannelloNote"));
  }
  return LPARAM(w->handle());
}

void TQUOR_AGENDA::ConsegneLaboratorio(bool paziente) {
  const HWND main = AgMainProgramWindow();
  if (!main || !VistaCorrente || VistaCorrente->IsMonthView()) return;
  // The first day of the view as a day number counted from 30 December 1899, so 1 January 1900 is
  // 2.
  const WPARAM giorno = WPARAM(numeroGiorno(VistaCorrente->paramD1));
  const LPARAM pannello = PannelloNote();
  if (!paziente) {
    // The general list needs no patient, so it leaves before the current cell is examined and the
    // clipboard stays untouched.
    ipc::PostMessage(main, msg("MsgElencoPrescr"), giorno, pannello);
    return;
  }
  agenda::TAgRec rec;
  if (!appuntamentoCorrente(rec)) return;
  if (rec.Badge.isEmpty()) {
    ui::warning(QStringLiteral("L'appuntamento non ha il codice di ricerca del paziente"));
    return;
  }
  // The clipboard is only borrowed for the badge. SendMessage returns after the receiver has
  // handled the message, so the earlier text can be put back. With PostMessage it could be
  // replaced before the badge was read.
  const QString before = ipc::ClipboardText();
  ipc::SetClipboardText(rec.Badge);
  ipc::SendMessage(main, msg("MsgElencoPrescrPaz"), giorno, pannello);
  ipc::SetClipboardText(before);
}

void TQUOR_AGENDA::NuovoPaziente() {
  const HWND main = AgMainProgramWindow();
  if (!main || (DM1 && DM1->ReadOnly)) return;
  ipc::PostMessage(main, msg("NUOVOPAZIENTEDAAGENDA"), WPARAM(FWindow->handle()), 0);
}

void TQUOR_AGENDA::TornaNoSelct() {
  if (const HWND main = AgMainProgramWindow()) inPrimoPiano(main);
  TornaAlProgramma();
}

// Returns to the main program and hands it the current appointment. Without a main program or an
// appointment it does what TornaNoSelct does.
void TQUOR_AGENDA::Torna() {
  if (!VistaCorrente || !DM1) return;
  const HWND main = AgMainProgramWindow();
  agenda::TAgRec rec;
  if (!main || !appuntamentoCorrente(rec)) {
    TornaNoSelct();
    return;
  }
  // The length in minutes: the focused agenda's interval times the slots.
  DM1->dxOrari.setRecNo(VistaCorrente->CurFocusedAbsAg + 1);
  // rec.Tempo counts the slots after the first, hence the + 1 below: an interval of 20 and a Tempo
  // of 2 give 60 minutes. An interval of zero or less counts as 15.
  int interv = DM1->dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger();
  if (interv <= 0) interv = 15;
  // Five fields separated by line feeds, in fixed order: appointment text, minutes, date, time and
  // badge. The receiver tells them apart by position alone.
  const QString text = QStringList{rec.App, QString::number(interv * (rec.Tempo + 1)), rec.Data, rec.Ora, rec.Badge}
                           .join(QLatin1Char('\n'));
  TornaAlProgramma();
  inPrimoPiano(main);
  // The patient text ends with one more zero than a plain text (cbData = characters + 2).
  ipc::SendCopyData(main, FWindow->handle(), 500, ipc::AnsiText(text) + QByteArray(1, '\0'));
}
