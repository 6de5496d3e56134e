// The appointment-book window and the library's entry.
#include "AgGridPaint.h"
#include "AgMain.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AgAccoppia.h"
#include "AgPeriodo.h"
#include "AgStrumenti.h"
#include "AgLocale.h"
#include "DM1.h"

#include "DateEdit.h"
#include "FbDatabase.h"
#include "FontText.h"
#include "Ipc.h"
#include "LmError.h"
#include "Prompter.h"

#include "UnhandledError.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"


// Kind of the last ShowAgenda call that ran to an end as kind 1, 2 or 3; -1 before the first. A 2
// found here tells the next kind 1 that the hidden window has not been through ShowFirst yet.
int UltimoTipo = -1;
// The view now shown, or null. As a QPointer it becomes null when the view is deleted, whoever
// deletes it, so commands test it each time instead of keeping a copy.
QPointer<TAgAbs> VistaCorrente;
bool IsDrag = true, IsDragMessage = true;
const char* const kAgendaKey = "\\Software\\Quor Software\\Lumetra\\Agenda";

// Recursive, so that a thread already holding the lock can take it again without blocking itself.
// Being a function-local static, it is built on first use.
std::recursive_mutex& ViewLock() {
  static std::recursive_mutex m;
  return m;
}

using ipc::HWND;
using ipc::LPARAM;
using ipc::LRESULT;
using ipc::UINT;
using ipc::WPARAM;

namespace {
QPointer<TQUOR_AGENDA> g_window;


QString sectionAg() { return QStringLiteral("Database Ag"); }
}  // namespace

// Null before the window is created and again once it is deleted, so callers must test the result.
TQUOR_AGENDA* AgendaWindow() { return g_window.data(); }

ipc::HWND AgMainProgramWindow() { return TDM1::FinestraProgramma(); }

// ---------------------------------------------------------------- the entry

extern "C" Q_DECL_EXPORT void ShowAgenda(int kind, bool readOnly, const char16_t* agenda, const char16_t* initials,
                                         bool isAdmin) {
  // Null pointers are accepted and become empty strings.
  const QString agName = agenda ? QString::fromUtf16(agenda) : QString();
  const QString sigla = initials ? QString::fromUtf16(initials) : QString();
  // Kind 3 frees everything: the view goes first, then the window, and DM1 last, so the
  // destructors of the first two still find the data module. With no window there is nothing to
  // free, and the call only records its kind.
  if (kind == 3) {
    if (g_window) {
      if (VistaCorrente) delete VistaCorrente.data();
      delete g_window.data();
      if (DM1) {
        // An error while closing the data is dropped, so that DM1 is still deleted and set to
        // null; a later call can then build both objects afresh.
        try {
          DM1->DataModuleDestroy();
        } catch (...) {
        }
        delete DM1;
        DM1 = nullptr;
      }
    }
    UltimoTipo = 3;
    return;
  }
  bool created = false;
  if (!g_window) {
    g_window = new TQUOR_AGENDA;
    DM1 = new TDM1;
    TQUOR_AGENDA* w = g_window;
    // The hooks let the data module act on the window without knowing its class. They are filled
    // in before DataModuleCreate, so they are already usable while it runs.
    DM1->windowHooks.applySettings = [w](int timerMs, bool modVisible, bool impVisible) {
      w->Timer1.setInterval(timerMs);
      w->Timer1.start();
      w->Action(QStringLiteral("ActionModProtetta"))->setVisible(modVisible);
      w->Action(QStringLiteral("ActionImpModProtetta"))->setVisible(impVisible);
    };
    DM1->windowHooks.showAddDatabase = [w](bool visible) {
      w->Action(QStringLiteral("ActionAddDatabase"))->setVisible(visible);
      w->Action(QStringLiteral("ActionAddDabataseBreve"))->setVisible(visible);
    };
    DM1->windowHooks.creaDatiRec = [](agenda::TAgRec& rec, bool commit) {
      // False without a view or during an edit; CreaDatiRec is not called in either case.
      return VistaCorrente && !VistaCorrente->IsEdit && VistaCorrente->CreaDatiRec(rec, commit);
    };
    DM1->windowHooks.ricaricaAppuntamento = [](ds::DataSet& row, int recCol) {
      if (!VistaCorrente) return;
      VistaCorrente->CaricaAppuntamento(row, recCol, VistaCorrente->IsDayView() || ShowMemo,
                                        !VistaCorrente->IsMonthView(), false);
    };
    try {
      DM1->DataModuleCreate();
    } catch (...) {
      // The error is shown, but the window and DM1 stay. Later calls find g_window set and do not
      // run DataModuleCreate again.
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
    created = true;
    // Kind 2 creates the window and its data without showing anything; a following kind 1
    // completes the work with ShowFirst.
    if (kind == 2) {
      UltimoTipo = 2;
      return;
    }
  } else if (kind == 2) {
    UltimoTipo = 2;
    return;
  }
  if (kind != 1) return;
  TQUOR_AGENDA* w = g_window;
  // The operator's values hold for every show, also after a hidden creation
  // or another operator's log-in.
  DM1->ReadOnly = readOnly;
  DM1->FOpLogged = sigla;
  DM1->FisAdmin = isAdmin;
  w->FreadOnly = readOnly;
  // Example: kind 2 then kind 1 gives created false, window hidden, UltimoTipo 2, so ShowFirst
  // runs. Kind 1, close, kind 1 finds UltimoTipo 1 and only shows the window again with its old
  // view. The show comes first because ShowFirst asks isVisible of the agenda bar, which is false
  // while the window is hidden.
  if (created || (!w->isVisible() && UltimoTipo == 2)) {
    w->show();
    w->ShowFirst(w);
  }
  w->AbilitaAgenda(agName);
  w->show();
  if (w->TrayIcon) w->TrayIcon->hide();
  // Undoes the 1 that TornaAlProgramma leaves in this property.
  w->Timer1.setProperty("Tag", 0);
  // ActionRefreshExecute also starts the timer, so an idle timer means one refresh now and regular
  // ones from here on. A running timer is left to its own rhythm.
  if (!w->Timer1.isActive()) w->ActionRefreshExecute();
  // Without a window manager a maximised window keeps its size: take the screen's.
  if (QScreen* sc = w->screen()) w->setGeometry(sc->availableGeometry());
  w->showMaximized();
  w->raise();
  w->activateWindow();
  UltimoTipo = kind;
}

// ---------------------------------------------------------------- creation

TQUOR_AGENDA::TQUOR_AGENDA(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("QUOR_AGENDA"));
  setWindowTitle(QStringLiteral("Agenda"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  TrayIcon = new QSystemTrayIcon(this);
  TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
  TrayIcon->setIcon(AgColourIcon(0xC08040));
  TrayIcon->setToolTip(QStringLiteral("Agenda"));
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason) { restoreFromTray(); });
  // The window that other processes send messages to; what arrives goes through wndProc. It is
  // owned by this object and goes with it.
  FWindow = new ipc::Window(QStringLiteral("TQUOR_AGENDA"),
                            [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return wndProc(h, m, wp, lp); },
                            this);
  // Five minutes in milliseconds, until the applySettings hook sets another interval. The timer is
  // not started here: that hook or ActionRefreshExecute does it.
  Timer1.setInterval(300000);
  Timer1.setProperty("Tag", 0);
  connect(&Timer1, &QTimer::timeout, this, &TQUOR_AGENDA::Timer1Timer);
  TimerRitardi.setInterval(300000);
  connect(&TimerRitardi, &QTimer::timeout, this, [this] {
    // Caught here because this runs from the event loop, and an exception must not travel through
    // Qt's own code.
    try {
      if (DM1 && IsTimerRitardi) DM1->MettiRitardi();
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  });
  AgLocale();  // the numbered texts "LMAg"
  readRegistry();
  // The actions must exist before the toolbars and the bindings: both look them up by name, and
  // Action throws for a name not yet in ActionList1.
  createActions();
  createToolbars();
  // -1 means that no view has been chosen yet; ShowFirst then offers 0, the weekly view, as the
  // default for the stored value.
  TipoVis = -1;
  VisAcc = 0;
  VistaCorrente = nullptr;
  // The commands that go back to the main program make sense only if its window is found. This is
  // tested once, at creation, so a main program started later does not bring them back by itself.
  const bool main = AgMainProgramWindow() != 0;
  Action(QStringLiteral("ActionTorna"))->setVisible(main);
  Action(QStringLiteral("ActionTornaNoSelct"))->setVisible(main);
  Action(QStringLiteral("ActionInfo"))->setVisible(main);
  Action(QStringLiteral("ActionVerDataLab"))->setVisible(false);
  bindMessageCommands();
  bindViewCommands();
  bindRicercaCommands();
  bindOutsideCommands();
  Action(QStringLiteral("ActionSms"))->setEnabled(main);
}

TQUOR_AGENDA::~TQUOR_AGENDA() {
  // The view is deleted while the window's members still exist. Left to the widget tree, it would
  // go only in the base class destructor, after those members.
  if (VistaCorrente) delete VistaCorrente.data();
}

void TQUOR_AGENDA::readRegistry() {
  // Defaults come first: a missing key ends the method with all of them, a missing value keeps
  // just its own. DM1 is created after the window, so ShowFirst hands the sound and filter values
  // over to it later.
  IsSaveWindow = gridColorize = true;
  fsuoni = 1;
  IsTimerRitardi = false;
  IsDrag = IsDragMessage = true;
  settings::UserRegistry reg;
  if (!reg.OpenKeyReadOnly(QString::fromLatin1(kAgendaKey))) return;
  if (reg.ValueExists("gridColorize")) gridColorize = reg.ReadBool("gridColorize");
  if (reg.ValueExists("fsuoni")) fsuoni = reg.ReadInteger("fsuoni");
  if (reg.ValueExists("fsuonifile")) fsuonifile = reg.ReadString("fsuonifile");
  if (reg.ValueExists("IsTimerRitardi")) IsTimerRitardi = reg.ReadBool("IsTimerRitardi");
  if (reg.ValueExists("IsDrag")) IsDrag = reg.ReadBool("IsDrag");
  if (reg.ValueExists("IsDragMessage")) IsDragMessage = reg.ReadBool("IsDragMessage");
  if (reg.ValueExists("curFiltroAgArrivi")) curFiltroAgArrivi = reg.ReadString("curFiltroAgArrivi");
}

QAction* TQUOR_AGENDA::Action(const QString& name) const {
  // Throws for an unknown name instead of returning null, since callers use the result without a
  // test. A mistyped name therefore shows up at once, mostly while the window is being built.
  QAction* a = ActionList1.value(name);
  if (!a) throw lm::Error(QStringLiteral("Comando sconosciuto: ") + name);
  return a;
}

void TQUOR_AGENDA::bindAction(const char* name, std::function<void()> fn) {
  // On a first binding the map gives an empty connection, and disconnecting that does nothing.
  // Binding the same name twice thus leaves one handler, the later one.
  QAction* a = Action(QString::fromLatin1(name));
  // A new binding replaces this window's earlier one only: the menus' and the action
  // group's own connections stay.
  disconnect(m_bindings.value(a));
  m_bindings[a] = connect(a, &QAction::triggered, this, AgProtetto(std::move(fn)));
}

void TQUOR_AGENDA::createActions() {
  struct Def {
    const char* name;
    const char* caption;
    QKeySequence key;
  };
  // The names are the keys of every lookup, so a spelling such as ActionAddDabataseBreve has to be
  // changed everywhere or nowhere. Captions are read as UTF-8 for their accents; in them "&" marks
  // the access key and "&&" shows one ampersand.
  const Def defs[] = {
      {"ActionVisSett", "Visione Settimanale", Qt::Key_F6},
      {"ActionVisGiorno", "Visione giornaliera", Qt::Key_F7},
      {"ActionVisMese", "Visione mensile", Qt::Key_F8},
      {"ActionVisAccoppia", "Visione accoppiata", Qt::Key_F10},
      {"ActionPrevDate", "Indietro", Qt::Key_PageUp},
      {"ActionToday", "Oggi", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"ActionNextDate", "Avanti", Qt::Key_PageDown},
      {"ActionVaiA", "Vai alla data", QKeySequence(Qt::CTRL | Qt::Key_D)},
      {"ActionOrTutto", "Tutto", QKeySequence(Qt::ALT | Qt::Key_F1)},
      {"ActionOrMattina", "Prima metà", QKeySequence(Qt::ALT | Qt::Key_F2)},
      {"ActionOrPomeriggio", "Seconda Metà", QKeySequence(Qt::ALT | Qt::Key_F3)},
      {"ActionVisNote", "Note giornaliere", Qt::Key_F11},
      {"ActionVisNomi", "Privacy appuntamenti", Qt::Key_F4},
      {"ActionShowmemo", "Memo", {}},
      {"ActionRefresh", "Aggiorna", Qt::Key_F9},
      {"ActionBarraComandi", "Comandi", {}},
      {"ActionBarraAgende", "Agende", {}},
      {"ActionBarraColori", "Colori", {}},
      {"ActionDrag", "Drag&&Drop abilitato", {}},
      {"ActionDragMessage", "Conferma operazione Drag&&Drop", {}},
      {"ActionCopy", "&Copia", QKeySequence(Qt::CTRL | Qt::Key_C)},
      {"ActionCut", "&Taglia", QKeySequence(Qt::CTRL | Qt::Key_X)},
      {"ActionPaste", "&Incolla", QKeySequence(Qt::CTRL | Qt::Key_V)},
      {"ActionDelete", "&Elimina", Qt::Key_Delete},
      {"ActionModifica", "Modifica", {}},
      {"ActionArrivato", "Arrivato", {}},
      {"ActionRitarda", "Ritarda", {}},
      {"ActionArrivoMancato", "Mancato", {}},
      {"ActionRicevuto", "Ricevuto", {}},
      {"ActionArrivoAnulla", "Anulla stato arrivo", {}},
      {"ActionCompletato", "Completato", {}},
      {"ActionArriviSituazione", "Resoconto del paziente", {}},
      {"ActionConfermato", "Confermato", {}},
      {"ActionSmsApp", "Sms appuntamento", {}},
      {"ActionMettiAttesa", "Copia in Lista D'attesa", {}},
      {"ActionMettiAttesaSposta", "Sposta in Lista D'attesa", {}},
      {"ActionAttivitaVaria", "Riprogramma Singola Attività", {}},
      {"ActionAttivitaVariaGlobale", "Lista Attività  Riprogrammate", {}},
      {"ActionCloudInsert", "Su Cloud", {}},
      {"ActionCloudDel", "Togli da Cloud", {}},
      {"ActionCancPeriodo", "Elimina Periodo", {}},
      {"ActionCopiaGiornata", "Copia giornata", {}},
      {"ActionModProtetta", "Modalità Riservata", {}},
      {"ActionImpModProtetta", "Impostazioni modalità riservata",
       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_F12)},
      {"ActionCancProtetti", "Elimina App. Riservati", {}},
      {"ActionAppLiberi", "Primo orario disponibile", QKeySequence(Qt::SHIFT | Qt::Key_F6)},
      {"ActionRicerca", "Trova da apput. corrente", Qt::Key_F5},
      {"ActionRicercaAppOp", "Trova Appuntamenti Operatore...", {}},
      {"ActionRicercaApp", "Trova...", Qt::Key_F3},
      {"ActionPrint", "Stampa", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"ActionExport", "Esporta settima in Excel", {}},
      {"ActionSms", "Invia Sms/Email", {}},
      {"ActionImpAtt", "Impostazioni Attività Periodiche", {}},
      {"ActionLegendaAtt", "Legenda attività", {}},
      {"ActionSincronizza", "Sincronia Outlook", {}},
      {"ActionGoogle", "Sincronia Google", {}},
      {"ActionListaAttesa", "Lista Attesa", QKeySequence(Qt::CTRL | Qt::Key_A)},
      {"ActionFinRitardi", "Finestra arrivi", QKeySequence(Qt::CTRL | Qt::Key_F10)},
      {"ActionGridColorize", "Colora righe arrivi", {}},
      {"ActionSetTimedRitardi", "Ritardi automatici", {}},
      {"ActionRitardoSetArrivato", "Ritardo: arrivato", {}},
      {"ActionArriviFiltroAttiva", "Filtra arrivi per agenda", {}},
      {"ActionArriviFiltroDisattiva", "Togli filtro arrivi", {}},
      {"ActionOpenDatabase", "Apri File", {}},
      {"ActionAddDatabase", "Aggiungi Database", {}},
      {"ActionFileBreve", "Apri File Breve", {}},
      {"ActionAddDabataseBreve", "Aggiungi Database Breve", {}},
      {"ActionFileRipristina", "Apri file default", {}},
      {"ActionImpostaAg", "Configurazione Gruppi", QKeySequence(Qt::CTRL | Qt::Key_F1)},
      {"ActionTorna", "Torna al gestionale/seleziona paziente", QKeySequence(Qt::CTRL | Qt::Key_F3)},
      {"ActionTornaNoSelct", "Torna al gestionale", QKeySequence(Qt::CTRL | Qt::Key_F4)},
      {"ActionInfo", "Informazioni paziente", {}},
      {"ActionVerDataLab", "Date consegna laboratorio paziente", {}},
      {"ActionConsegnelaboratorio", "Consegne Sett. laboratorio totali", QKeySequence(Qt::SHIFT | Qt::Key_F11)},
      {"ActionConsegnelaboratorioPaz", "Consegne Sett. laboratorio paziente", QKeySequence(Qt::SHIFT | Qt::Key_F12)},
      {"ActionNewPaz", "Nuovo Paziente", {}},
      {"ActionEsci", "Esci", {}},
  };
  for (const Def& d : defs) {
    auto* a = new QAction(QString::fromUtf8(d.caption), this);
    a->setObjectName(QString::fromLatin1(d.name));
    if (!d.key.isEmpty()) {
      a->setShortcut(d.key);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    // Added to the window itself, so that the shortcut does not depend on a menu or toolbar also
    // holding the action.
    addAction(a);
    ActionList1.insert(a->objectName(), a);
  }
  const auto bind = [this](const char* name, std::function<void()> fn) { bindAction(name, std::move(fn)); };
  bind("ActionRefresh", [this] { ActionRefreshExecute(); });
  // Moves the view by s and keeps the cursor on the same row. recNo counts from 1 and FocusRow
  // from 0, so record 5 becomes FocusRow(4). If the table now has fewer records than that, no row
  // is focused. Nothing moves during an edit.
  const auto step = [this](int s) {
    if (!VistaCorrente || VistaCorrente->IsEdit) return;
    const int rec = VistaCorrente->kbmMemTable1.recNo();
    VistaCorrente->Avanza(s);
    if (rec > 0 && rec <= VistaCorrente->kbmMemTable1.recordCount()) VistaCorrente->FocusRow(rec - 1);
  };
  bind("ActionPrevDate", [step] { step(-1); });
  bind("ActionToday", [step] { step(0); });
  bind("ActionNextDate", [step] { step(1); });
  bind("ActionVisSett", [this] { VisioneKind(0); });
  bind("ActionVisGiorno", [this] { VisioneKind(1); });
  bind("ActionVisMese", [this] { VisioneKind(2); });
  bind("ActionVaiA", [this] { VaiAData(); });
  bind("ActionCopiaGiornata", [this] { CopiaGiornata(); });
  // Works only in a view that is a TAgSettForm; for other views, or none, the cast gives null and
  // the command does nothing.
  bind("ActionVisNote", [] {
    if (auto* w = qobject_cast<TAgSettForm*>(VistaCorrente.data())) w->MostraNote(!w->NoteVisibili());
  });
  m_viewMenuGroup = new QActionGroup(this);
  for (const char* n : {"ActionVisSett", "ActionVisGiorno", "ActionVisMese"}) {
    Action(QString::fromLatin1(n))->setCheckable(true);
    m_viewMenuGroup->addAction(Action(QString::fromLatin1(n)));
  }
  Action(QStringLiteral("ActionVisNote"))->setCheckable(true);
  bind("ActionVisAccoppia", [this] { VisioneAccoppiata(); });
  bind("ActionOpenDatabase", [this] { ApriFile(false); });
  bind("ActionAddDatabase", [this] { ApriFile(true); });
  bind("ActionFileBreve", [this] { ApriFileBreve(false); });
  bind("ActionAddDabataseBreve", [this] { ApriFileBreve(true); });
  bind("ActionFileRipristina", [this] { ApriFileDefault(); });
  bind("ActionPrint", [this] { Print(); });
  bind("ActionEsci", [this] { close(); });
  // The clipboard commands act on the current view's cell; a read-only operator pastes nothing.
  bind("ActionCopy", [] {
    if (VistaCorrente && !VistaCorrente->IsEdit) VistaCorrente->ToClipboard();
  });
  bind("ActionCut", [] {
    if (!VistaCorrente || VistaCorrente->IsEdit || (DM1 && DM1->ReadOnly)) return;
    // Copied before the deletion, while the appointment is still in the cell.
    VistaCorrente->ToClipboard();
    VistaCorrente->DeleteAppunt(false);
  });
  // The arrival commands of the current cell, and of the board's current row.
  const auto onView = [](void (TAgAbs::*fn)()) {
    // The view is looked up when the command fires, not when it is bound, because ImpostaVista
    // deletes the view and puts another in its place.
    return [fn] {
      if (VistaCorrente && !VistaCorrente->IsEdit) (VistaCorrente->*fn)();
    };
  };
  bind("ActionArrivato", onView(&TAgAbs::SetArrivato));
  bind("ActionRitarda", onView(&TAgAbs::SetRitarda));
  bind("ActionArrivoMancato", onView(&TAgAbs::SetMancato));
  bind("ActionRicevuto", [] { if (DM1) DM1->SetRicevuto(); });
  bind("ActionArrivoAnulla", [] { if (DM1) DM1->AnnullaArrivo(); });
  bind("ActionCompletato", [] { if (DM1) DM1->SetCompletato(); });
  bind("ActionPaste", [] {
    if (VistaCorrente && !VistaCorrente->IsEdit && DM1 && !DM1->ReadOnly) VistaCorrente->FromClipboard(true, nullptr);
  });
  // Bound by the views.
  disconnect(m_bindings.take(Action(QStringLiteral("ActionModifica"))));
}

void TQUOR_AGENDA::createToolbars() {
  auto* menu = menuBar();
  auto* mFile = menu->addMenu(QStringLiteral("&File"));
  for (const char* n : {"ActionOpenDatabase", "ActionAddDatabase", "ActionFileBreve", "ActionAddDabataseBreve",
                        "ActionFileRipristina", "ActionImpostaAg", "ActionPrint", "ActionExport", "ActionTorna",
                        "ActionTornaNoSelct"})
    mFile->addAction(Action(QString::fromLatin1(n)));
  // Created early because createToolMenus needs it together with the File menu, but put on the
  // menu bar after the others so that it stands last. Likewise Esci is added after that call, to
  // stay at the end of File.
  QMenu* mHelp = new QMenu(QStringLiteral("?"), this);
  createToolMenus(mFile, mHelp);
  mFile->addSeparator();
  mFile->addAction(Action(QStringLiteral("ActionEsci")));
  auto* mVis = menu->addMenu(QStringLiteral("&Visualizza"));
  for (const char* n : {"ActionVisSett", "ActionVisGiorno", "ActionVisMese", "ActionVisAccoppia", "ActionPrevDate",
                        "ActionToday", "ActionNextDate", "ActionVaiA", "ActionOrTutto", "ActionOrMattina",
                        "ActionOrPomeriggio", "ActionVisNote", "ActionVisNomi", "ActionShowmemo", "ActionRefresh",
                        "ActionBarraComandi", "ActionBarraAgende", "ActionBarraColori", "ActionDrag",
                        "ActionDragMessage"})
    mVis->addAction(Action(QString::fromLatin1(n)));
  auto* mApp = menu->addMenu(QStringLiteral("&Appuntamenti"));
  for (const char* n : {"ActionModifica", "ActionCopy", "ActionCut", "ActionPaste", "ActionDelete", "ActionArrivato",
                        "ActionRitarda", "ActionArrivoMancato", "ActionRicevuto", "ActionArrivoAnulla",
                        "ActionCompletato", "ActionArriviSituazione", "ActionConfermato", "ActionSmsApp",
                        "ActionMettiAttesa", "ActionMettiAttesaSposta", "ActionAttivitaVaria",
                        "ActionAttivitaVariaGlobale", "ActionCloudInsert", "ActionCloudDel", "ActionCancPeriodo",
                        "ActionCopiaGiornata", "ActionModProtetta", "ActionImpModProtetta", "ActionCancProtetti"})
    mApp->addAction(Action(QString::fromLatin1(n)));
  auto* mStr = menu->addMenu(QStringLiteral("&Strumenti"));
  for (const char* n : {"ActionAppLiberi", "ActionRicerca", "ActionRicercaAppOp", "ActionRicercaApp", "ActionSms",
                        "ActionImpAtt", "ActionLegendaAtt", "ActionSincronizza", "ActionGoogle", "ActionListaAttesa",
                        "ActionFinRitardi", "ActionGridColorize", "ActionSetTimedRitardi", "ActionRitardoSetArrivato",
                        "ActionArriviFiltroAttiva", "ActionArriviFiltroDisattiva", "ActionInfo", "ActionVerDataLab",
                        "ActionConsegnelaboratorio", "ActionConsegnelaboratorioPaz", "ActionNewPaz"})
    mStr->addAction(Action(QString::fromLatin1(n)));
  MenuGruppo = menu->addMenu(QStringLiteral("&Gruppo"));
  MenuGruppo->setObjectName(QStringLiteral("MenuGruppo"));
  MenuAgenda = menu->addMenu(QStringLiteral("A&genda"));
  MenuAgenda->setObjectName(QStringLiteral("MenuAgenda"));
  menu->addMenu(mHelp);
  PopupMenuGridApp = new QMenu(this);
  PopupMenuGridApp->setObjectName(QStringLiteral("PopupMenuGridApp"));
  for (const char* n : {"ActionModifica", "ActionCopy", "ActionCut", "ActionPaste", "ActionDelete", "ActionConfermato"})
    PopupMenuGridApp->addAction(Action(QString::fromLatin1(n)));

  TBXToolbar1 = addToolBar(QStringLiteral("Comandi"));
  // QMainWindow::saveState identifies toolbars by object name. Renaming one of them makes the
  // layout already stored in the registry lose its place for that bar.
  TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
  TBXToolbar1->setFloatable(false);
  TBXComboListGr = new QComboBox;
  TBXComboListGr->setObjectName(QStringLiteral("TBXComboListGr"));
  TBXOp = new QComboBox;
  TBXOp->setObjectName(QStringLiteral("TBXOp"));
  TBXAttivita = new QComboBox;
  TBXAttivita->setObjectName(QStringLiteral("TBXAttivita"));
  TBXToolbar1->addWidget(TBXComboListGr)->setObjectName(QStringLiteral("TBXComboListGrItem"));
  TBXToolbar1->addWidget(TBXOp)->setObjectName(QStringLiteral("TBXOpItem"));
  TBXToolbar1->addWidget(TBXAttivita)->setObjectName(QStringLiteral("TBXAttivitaItem"));
  TBXAttColor = TBXToolbar1->addAction(QStringLiteral("Colore Attività"));
  TBXAttColor->setObjectName(QStringLiteral("TBXAttColor"));
  // currentIndexChanged also fires when code fills or sets the list. m_filling marks those
  // moments, so that only a choice by the user changes the group; the two lists below use the same
  // guard.
  connect(TBXComboListGr, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_filling) CambiaGruppo();
  });
  connect(TBXOp, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_filling) CambiaOperatore();
  });
  connect(TBXAttivita, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (m_filling || !DM1) return;
    QColor c = Qt::white;
    // An entry is text, "=", number: "abc=255" gives 255, and a part that is no number gives 0.
    // Row 0 and an index outside listAtt keep white.
    if (i > 0 && i < DM1->listAtt.size()) c = ColorToQColor(DM1->listAtt[i].section('=', 1).trimmed().toInt());
    QPixmap pm(16, 16);
    pm.fill(c);
    TBXAttColor->setIcon(QIcon(pm));
    TBXAttColor->setToolTip(TBXAttivita->currentText());
    // Set before the refresh, so the new choice already holds while the view reloads.
    AttivitaSelezionata = i;
    ActionRefreshExecute();
  });
  // Going back to row 0 fires the handler above, which whitens the icon and refreshes. If row 0 is
  // already selected the index does not change and nothing happens.
  connect(TBXAttColor, &QAction::triggered, this, [this] { TBXAttivita->setCurrentIndex(0); });
  m_viewGroup = new QActionGroup(this);
  ToolbarButtonSett = TBXToolbar1->addAction(QStringLiteral("Settimana"));
  ToolbarButtonGiorno = TBXToolbar1->addAction(QStringLiteral("Giorno"));
  ToolbarButtonMese = TBXToolbar1->addAction(QStringLiteral("Mese"));
  for (auto [a, n, target] : {std::tuple{ToolbarButtonSett, "ToolbarButtonSett", "ActionVisSett"},
                              std::tuple{ToolbarButtonGiorno, "ToolbarButtonGiorno", "ActionVisGiorno"},
                              std::tuple{ToolbarButtonMese, "ToolbarButtonMese", "ActionVisMese"}}) {
    a->setObjectName(QString::fromLatin1(n));
    a->setCheckable(true);
    m_viewGroup->addAction(a);
    QAction* act = Action(QString::fromLatin1(target));
    // The button only triggers the menu command, so a later bindAction on that command holds for
    // the button too.
    connect(a, &QAction::triggered, act, &QAction::trigger);
  }
  // A null entry stands for a separator.
  for (const char* n : std::initializer_list<const char*>{"ActionPrevDate", "ActionToday", "ActionNextDate", nullptr, "ActionOrMattina",
                        "ActionOrPomeriggio", nullptr, "ActionListaAttesa", "ActionShowmemo", nullptr, "ActionPrint",
                        "ActionRicerca", "ActionRicercaApp", nullptr, "ActionCut", "ActionCopy", "ActionPaste",
                        "ActionDelete", nullptr, "ActionRefresh", "ActionInfo", "ActionSms", "ActionGoogle", nullptr,
                        "ActionTorna", "ActionTornaNoSelct"}) {
    if (n)
      TBXToolbar1->addAction(Action(QString::fromLatin1(n)));
    else
      TBXToolbar1->addSeparator();
  }
  TBXToolbarAg = new QToolBar(QStringLiteral("Agende"), this);
  TBXToolbarAg->setObjectName(QStringLiteral("TBXToolbarAg"));
  TBXToolbarAg->setFloatable(false);
  TBXToolbarAg->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addToolBar(Qt::LeftToolBarArea, TBXToolbarAg);
  TBXColori = new QToolBar(QStringLiteral("Colori"), this);
  TBXColori->setObjectName(QStringLiteral("TBXColori"));
  TBXColori->setFloatable(false);
  addToolBar(Qt::RightToolBarArea, TBXColori);
  m_agGroup = new QActionGroup(this);

  ClientPanel = new QWidget;
  ClientPanel->setObjectName(QStringLiteral("ClientPanel"));
  // ImpostaVista later puts each view into this layout; without margins the view fills the panel
  // to its edges.
  auto* cl = new QVBoxLayout(ClientPanel);
  cl->setContentsMargins(0, 0, 0, 0);
  createPanels(ClientPanel);
  setCentralWidget(Splitter1);
}

// ---------------------------------------------------------------- first show, refresh, hiding

void TQUOR_AGENDA::ShowFirst(QObject* sender) {
  // Prepares the window the first time it is really shown: panels and stored options first, then
  // groups, agenda and view as saveState left them, and last the arrivals. ShowAgenda calls it
  // with the window already visible.
  if (!DM1) return;
  Action(QStringLiteral("ActionAddDatabase"))->setVisible(!DM1->isAgSql);
  if (VistaCorrente) delete VistaCorrente.data();
  VistaCorrente = nullptr;
  CaricaBarraColori();
  CollegaPannelli();
  LeggiPannelli();
  DM1->fsuoni = fsuoni;
  DM1->fsuonifile = fsuonifile;
  DM1->curFiltroAgArrivi = curFiltroAgArrivi;
  // The first run is made at once, since the timer would otherwise bring it only after a whole
  // interval.
  if (IsTimerRitardi) {
    TimerRitardi.start();
    try {
      DM1->MettiRitardi();
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  }
  // Without a connected database or any agenda the window stays empty: no view is created and
  // VistaCorrente stays null. The test for an empty listDB must come first, because front() on an
  // empty list is not allowed.
  if (DM1->listDB.empty() || !DM1->listDB.front()->connected() || DM1->listAg.empty()) {
    TBXToolbarAg->hide();
    Action(QStringLiteral("ActionVisAccoppia"))->setVisible(false);
    return;
  }
  try {
    TBXToolbarAg->show();
    CaricaAgendeGruppo(0);
    MenuGruppo->menuAction()->setVisible(false);
    // The third argument is the value used as default. TipoVis is still -1 on a new window and is
    // offered as 0 instead.
    int ag = DM1->LeggiIntVisione(QStringLiteral("Visione"), QStringLiteral("Agenda"), DM1->indexCurAg);
    TipoVis = DM1->LeggiIntVisione(QStringLiteral("Visione"), QStringLiteral("TipoVis"), TipoVis < 0 ? 0 : TipoVis);
    VisAcc = DM1->LeggiIntVisione(QStringLiteral("Visione"), QStringLiteral("VisAcc"), VisAcc);
    const int n = DM1->listNumAg.value(0).toInt();
    // The stored agenda may no longer exist: with n = 3, a stored 5 becomes 0. One agenda alone
    // cannot be shown side by side, so VisAcc is cleared as well.
    if (ag < 0 || ag >= n) ag = 0;
    DM1->indexCurAg = ag;
    if (n <= 1) VisAcc = 0;
    FillGruppi(sender);
    DM1->dArrivi = QDate::currentDate();
    if (VisAcc == 1) {
      // ImpostaVista(-1) writes -1 into TipoVis. The single-view kind is put back afterwards, so
      // that saveState stores a real kind and VisAcc alone tells that the side-by-side view is on.
      const int keep = TipoVis;
      ImpostaVista(-1, true);
      TipoVis = keep;
      VisAcc = 1;
      if (m_accButton) m_accButton->setChecked(true);
    } else {
      ImpostaVista(TipoVis, true);
    }
    if (ag < m_agButtons.size() && VisAcc == 0) m_agButtons[ag]->setChecked(true);
  } catch (...) {
    // If the stored view cannot be built, the error is shown and the daily view is tried instead,
    // outside the side-by-side mode.
    ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    VisAcc = 0;
    ImpostaVista(1, true);
  }
  // isVisible is true only if the window is shown too, which is why ShowAgenda calls show before
  // this method.
  Action(QStringLiteral("ActionVisAccoppia"))->setVisible(TBXToolbarAg->isVisible() && m_agButtons.size() > 1);
  TBXOp->setVisible(DM1->MostraOp && DM1->listOp.size() > 1);
  TBXAttivita->setVisible(DM1->AttVisible && DM1->listAtt.size() > 1);
  TBXAttColor->setVisible(TBXAttivita->isVisible());
  if (sender) FillOperatori();
  VisibilitaCBAttivita();
  if (VistaCorrente && VistaCorrente->SpeedButtonP) VistaCorrente->SpeedButtonP->setVisible(DM1->ModProtetta);
  MostraData(QDate::currentDate());
  try {
    // isHidden looks at the panel's own setting, whatever its parents do. A failed read is
    // reported, and the date and list below are still brought up to date.
    if (!Panel3->isHidden()) DM1->LeggiArriviSospesi(DM1->dArrivi.isValid() ? DM1->dArrivi : QDate::currentDate());
  } catch (...) {
    ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
  }
  MostraDataArrivi();
  AggiornaArrivi();
}

void TQUOR_AGENDA::Timer1Timer() {
  // No refresh during an edit, which reloading the view would disturb. IsRefreshing stops a second
  // refresh from starting inside the first, for instance when a dialog opened meanwhile runs its
  // own event loop and the timer fires.
  if (!VistaCorrente || VistaCorrente->IsEdit || !DM1 || DM1->IsRefreshing) return;
  DM1->IsRefreshing = true;
  try {
    const int rec = DM1->CurMemTable ? DM1->CurMemTable->recNo() : 0;
    try {
      // Errors from the arrivals or the waiting list are dropped here, so that the appointments
      // below are still reloaded.
      if (DM1->dArrivi.isValid()) DM1->LeggiArriviSospesi(DM1->dArrivi);
      DM1->LeggiAttesa();
    } catch (...) {
    }
    VistaCorrente->Avanza(100);
    // The view is tested again because Avanza has run in between. recNo counts from 1, FocusRow
    // from 0.
    if (rec > 0 && VistaCorrente) VistaCorrente->FocusRow(rec - 1);
  } catch (...) {
    // The flag has to be cleared on the error path too; left set, it would make each later tick
    // return at the first test.
    DM1->IsRefreshing = false;
    throw;
  }
  DM1->IsRefreshing = false;
}

void TQUOR_AGENDA::ActionRefreshExecute() {
  // Stopped first, so that the next automatic refresh comes a full interval after this one. It is
  // started again on failure as well; otherwise one error would end the automatic refreshes.
  Timer1.stop();
  try {
    Timer1Timer();
  } catch (...) {
    if (DM1) DM1->IsRefreshing = false;
    Timer1.start();
    throw;
  }
  Timer1.start();
  if (DM1) DM1->IsRefreshing = false;
}

void TQUOR_AGENDA::RefreshKeepRow() {
  // The row is taken from the view before the refresh and set again on whatever view is current
  // after it; -1 means there is no row to return to.
  const int row = VistaCorrente ? VistaCorrente->CurrentRow() : -1;
  ActionRefreshExecute();
  if (VistaCorrente && row >= 0) VistaCorrente->FocusRow(row);
}

void TQUOR_AGENDA::MostraData(const QDate& date) {
  // Setting the date shown again lays the box out again: only a new date is set, or
  // any date while the box is being typed in (its text goes back to the date).
  if (cxDateGoto && date.isValid() && (cxDateGoto->date() != date || cxDateGoto->hasFocus())) cxDateGoto->setDate(date);
}

void TQUOR_AGENDA::saveState() {
  // A registry error is dropped, so that the view settings below are still written through DM1.
  try {
    SalvaLayoutArrivi();
    settings::UserRegistry reg;
    reg.OpenKey(QString::fromLatin1(kAgendaKey) + QStringLiteral("\\Toolbars"), true);
    // Needs the class name: this class has its own saveState, and the plain name would call the
    // present method again.
    reg.WriteBinaryData(QStringLiteral("State"), QMainWindow::saveState());
  } catch (...) {
  }
  if (DM1) {
    // The same three entries that ShowFirst reads back, where the agenda index is checked against
    // the number of agendas.
    DM1->ScriviIntVisione(QStringLiteral("Visione"), QStringLiteral("TipoVis"), TipoVis);
    DM1->ScriviIntVisione(QStringLiteral("Visione"), QStringLiteral("VisAcc"), VisAcc);
    DM1->ScriviIntVisione(QStringLiteral("Visione"), QStringLiteral("Agenda"), DM1->indexCurAg);
  }
}

void TQUOR_AGENDA::hideToTray() {
  // Once the window is hidden, the tray icon is the user's way back, through restoreFromTray.
  hide();
  if (TrayIcon) TrayIcon->show();
}

void TQUOR_AGENDA::restoreFromTray() {
  if (TrayIcon) TrayIcon->hide();
  showMaximized();
  raise();
  activateWindow();
}

void TQUOR_AGENDA::RiportaInPrimoPiano() {
  // A hidden or minimised window comes back maximised; one already on screen is only raised and
  // keeps its size.
  if (!isVisible() || isMinimized()) {
    restoreFromTray();
    return;
  }
  raise();
  activateWindow();
}

void TQUOR_AGENDA::closeEvent(QCloseEvent* e) {
  // Closing only hides: the window is freed by ShowAgenda kind 3.
  e->ignore();
  // Stored at each close, because ShowAgenda kind 3 does not call saveState before it deletes the
  // window.
  saveState();
  hideToTray();
}

void TQUOR_AGENDA::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && isMinimized()) {
    // Put off to the next turn of the event loop, so that the window is not hidden while Qt is
    // still handling its change to minimised.
    QTimer::singleShot(0, this, [this] { hideToTray(); });
  } else if (e->type() == QEvent::ActivationChange && !isActiveWindow() && VistaCorrente) {
    VistaCorrente->DisattivaTimerHint();
  }
  QMainWindow::changeEvent(e);
}

void TQUOR_AGENDA::TornaAlProgramma() {
  hideToTray();
  // Marks that the user went back to the main program; the next kind 1 call sets the property to 0
  // again.
  Timer1.setProperty("Tag", 1);
}

LRESULT TQUOR_AGENDA::wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Close and copy-data messages are answered here; the rest go to MessaggioProgramma, and those
  // it does not take get the default treatment. An error in MessaggioProgramma is reported in this
  // process, and the sender receives 0.
  if (msg == ipc::WM_CLOSE) {
    close();
    return 0;
  }
  if (msg == ipc::WM_COPYDATA) {
    WMCopyData(ipc::CopyDataOf(lp));
    return 0;
  }
  LRESULT result = 0;
  try {
    if (MessaggioProgramma(msg, wp, lp, result)) return result;
  } catch (...) {
    ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    return 0;
  }
  return ipc::DefWindowProc(h, msg, wp, lp);
}

void TQUOR_AGENDA::WMCopyData(const ipc::CopyDataRecord* r) {
  if (!r) return;
  // A record without decoded text is read from its raw bytes as Latin-1.
  QString text = r->text.isEmpty() ? QString::fromLatin1(r->data) : r->text;
  if (const int z = text.indexOf(QChar(0)); z >= 0) text.truncate(z);  // the text ends at its zero
  switch (r->code()) {
    // Code 201 pastes from the clipboard and needs no text. The other codes carry their content in
    // the text and do nothing when it is empty.
    case 201:
      if (VistaCorrente && !VistaCorrente->IsEdit) VistaCorrente->FromClipboard(true, nullptr);
      return;
    case 100:
      if (!text.isEmpty()) ui::messageDlg(text, ui::Kind::Message, {ui::Button::Ok}, ui::Button::Ok, QString());
      return;
    case 202:
      if (!text.isEmpty()) AggiungiAttesa(text);
      return;
    case 200:
      if (!text.isEmpty()) RicercaPaziente(text);
      return;
    default:
      return;  // unknown codes are ignored
  }
}

void TQUOR_AGENDA::AggiungiAttesa(const QString& text) {
  if (!DM1) return;
  // "APPUNT" alone, or "APPUNT,Badge,..." as the main program's patient search gives it.
  const int c = text.indexOf(QLatin1Char(','));
  const QString appunt = c < 0 ? text : text.left(c);
  const QString rest = c < 0 ? QString() : text.mid(c + 1);
  const int c2 = rest.indexOf(QLatin1Char(','));
  const QString badge = c2 < 0 ? QString() : rest.left(c2);
  ds::DataSet& a = *DM1->DSDataSetAttesa;
  // The waiting list must be open before a row can be appended.
  if (!a.active()) DM1->LeggiAttesa();
  a.append();
  // Cut to 40 characters, and the badge to 15, before the row is posted.
  a.fieldByName(QStringLiteral("appunt")).setAsString(appunt.left(40));
  a.fieldByName(QStringLiteral("badge")).setAsString(badge.left(15));
  try {
    a.post();
  } catch (...) {
    // Takes back the row that could not be stored, so that the list does not stay in the middle of
    // an insertion.
    a.cancel();
    ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
  }
}

// ---------------------------------------------------------------- views

void TQUOR_AGENDA::ImpostaVista(int kind, bool show) {
  // Replaces the current view with one of the given kind: -1 side by side, 0 week, 2 month,
  // anything else day. Without agendas nothing changes, and the old view stays.
  if (!DM1 || DM1->listAg.empty()) return;
  QDate date = QDate::currentDate();
  int rec = 1;
  const bool replaced = VistaCorrente != nullptr;
  if (replaced) {
    // Date and row are taken from the old view before it is deleted, so the new one can open at
    // the same place. CurMemTable is cleared along with it, so later code tests a null and not a
    // table of the former view.
    VistaCorrente->GetEditParam(-1);
    date = VistaCorrente->CurDataEdit;
    rec = DM1->CurMemTable ? DM1->CurMemTable->recNo() : 1;
    delete VistaCorrente.data();
    VistaCorrente = nullptr;
    DM1->CurMemTable = nullptr;
  }
  // Also takes -1; callers that open the side-by-side view put the former kind back afterwards.
  TipoVis = kind;
  TAgAbs* v = nullptr;
  switch (kind) {
    case -1: v = new TAgAccForm(ClientPanel); break;
    case 0: v = new TAgSettForm(ClientPanel); break;
    case 2: v = new TAgMensForm(ClientPanel); break;
    default: v = new TAgGiornForm(ClientPanel); break;
  }
  ClientPanel->layout()->addWidget(v);
  // Set before show, so that whatever runs while the view appears already finds the new one here.
  VistaCorrente = v;
  AggiornaBottoniVista(kind);
  // A view that takes another's place is shown whatever the show argument says; the argument
  // counts only for the first view.
  if (replaced) {
    v->CurData = date;
    v->show();
    if (rec > 0) v->FocusRow(rec - 1);
    // The day columns start at 1: a date two days after lunedi is in column 3. Side by side, the
    // column follows the current agenda in the same way, so index 0 is column 1.
    if (auto* p = qobject_cast<TAgPeriodoForm*>(v))
      v->FocusColumn(int(p->lunedi.daysTo(date)) + 1);
    else
      v->FocusColumn(kind == -1 ? DM1->indexCurAg + 1 : 1);
  } else if (show) {
    v->show();
  }
}

void TQUOR_AGENDA::AggiornaBottoniVista(int kind) {
  // One of the three kinds checked, none in the side-by-side view.
  m_viewGroup->setExclusive(false);
  m_viewMenuGroup->setExclusive(false);
  for (auto [button, action, k] : {std::tuple{ToolbarButtonSett, "ActionVisSett", 0},
                                   std::tuple{ToolbarButtonGiorno, "ActionVisGiorno", 1},
                                   std::tuple{ToolbarButtonMese, "ActionVisMese", 2}}) {
    button->setChecked(kind == k);
    Action(QString::fromLatin1(action))->setChecked(kind == k);
  }
  m_viewGroup->setExclusive(true);
  m_viewMenuGroup->setExclusive(true);
}

void TQUOR_AGENDA::VisioneKind(int kind) {
  // Coming from the side-by-side view, the button of the current agenda is checked again, since a
  // single view shows just that agenda.
  if (VisAcc == 1 && DM1 && DM1->indexCurAg < m_agButtons.size()) m_agButtons[DM1->indexCurAg]->setChecked(true);
  VisAcc = 0;
  ImpostaVista(kind, true);
}

void TQUOR_AGENDA::VisioneAccoppiata() {
  // Needs at least two agendas. As in ShowFirst, TipoVis is kept across ImpostaVista, which sets
  // it to -1, and VisAcc records the mode.
  if (!DM1 || m_agButtons.size() < 2) return;
  const int keep = TipoVis;
  if (m_accButton) m_accButton->setChecked(true);
  ImpostaVista(-1, true);
  TipoVis = keep;
  VisAcc = 1;
}

void TQUOR_AGENDA::SelectDataOra(const QDate& date, const QTime& time) {
  if (!VistaCorrente) return;
  // The day is selected first, then the time is looked for in the current table. If no row has
  // exactly that time, the day stays selected and the row is not moved.
  VistaCorrente->SelectCursoreData(date);
  if (DM1 && DM1->CurMemTable && DM1->CurMemTable->locate(QStringLiteral("Ora"), time))
    VistaCorrente->FocusRow(DM1->CurMemTable->recNo() - 1);
}
