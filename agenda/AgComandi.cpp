// TQUOR_AGENDA: the view commands of the command set — time range, privacy,
// memo, toolbars, drag and drop, delete, confirmation, start and end of the day.
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "AgAbs.h"
#include "AgMain.h"
#include "AgPeriodo.h"
#include "DM1.h"

#include "UnhandledError.h"
#include "UserRegistry.h"

namespace {
void salvaBool(const QString& key, const QString& name, bool value) {
  settings::UserRegistry reg;
  // If the key cannot be opened the setting is not stored, yet the caller's new value stays in
  // force for this session.
  if (reg.OpenKey(key, true)) reg.WriteBool(name, value);
}
}  // namespace

// Connects the view commands to their actions. The toolbars and the menu bar must exist before
// this runs: the toolbar pointers are copied into the handlers, and the menu is searched at the
// end.
void TQUOR_AGENDA::bindViewCommands() {
  const auto bind = [this](const char* name, std::function<void()> fn) { bindAction(name, std::move(fn)); };
  // Time range: choosing the range already shown returns to the whole day.
  auto* orari = new QActionGroup(this);
  const char* const range[] = {"ActionOrTutto", "ActionOrMattina", "ActionOrPomeriggio"};
  // The position in the array is the tag given to OrariVisibili, which converts it to TShowOrary,
  // so the order of names must match that type. The group keeps one of the three checked at a
  // time.
  for (int tag = 0; tag < 3; ++tag) {
    QAction* a = Action(QString::fromLatin1(range[tag]));
    a->setCheckable(true);
    orari->addAction(a);
    bind(range[tag], [this, tag] { OrariVisibili(tag); });
  }
  Action(QStringLiteral("ActionOrTutto"))->setChecked(true);
  for (const char* n : {"ActionVisNomi", "ActionShowmemo", "ActionBarraComandi", "ActionBarraAgende",
                        "ActionBarraColori", "ActionDrag", "ActionDragMessage"})
    Action(QString::fromLatin1(n))->setCheckable(true);
  bind("ActionVisNomi", [this] {
    if (!DM1) return;
    DM1->VisNomi = !DM1->VisNomi;
    ActionRefreshExecute();
  });
  bind("ActionShowmemo", [this] {
    // Stored under a different registry key from the drag settings below; both locations matter to
    // whoever reads them at start.
    ShowMemo = !ShowMemo;
    salvaBool(QStringLiteral("\\Software\\quor software\\Vudive Zir\\Setup\\"), QStringLiteral("ShowMemo"), ShowMemo);
    ActionRefreshExecute();
  });
  // Builds one handler per toolbar. AggiornaComandi follows the change so that the check marks
  // match what is visible.
  const auto toolbar = [this](QToolBar* t) {
    return [this, t] {
      t->setVisible(!t->isVisible());
      AggiornaComandi();
    };
  };
  bind("ActionBarraComandi", toolbar(TBXToolbar1));
  bind("ActionBarraAgende", toolbar(TBXToolbarAg));
  bind("ActionBarraColori", toolbar(TBXColori));
  bind("ActionDrag", [] {
    // Not tied to a window object: the handler captures nothing, so this flag and the next are
    // shared by whatever uses them.
    IsDrag = !IsDrag;
    salvaBool(QString::fromLatin1(kAgendaKey), QStringLiteral("IsDrag"), IsDrag);
  });
  bind("ActionDragMessage", [] {
    IsDragMessage = !IsDragMessage;
    salvaBool(QString::fromLatin1(kAgendaKey), QStringLiteral("IsDragMessage"), IsDragMessage);
  });
  // Delete asks first; the refresh timer waits meanwhile.
  bind("ActionDelete", [this] {
    // Ignored while an appointment is being edited or when the agenda is read-only.
    if (!VistaCorrente || VistaCorrente->IsEdit || (DM1 && DM1->ReadOnly)) return;
    Timer1.stop();
    try {
      VistaCorrente->DeleteAppunt(true);
    } catch (...) {
      // Restarted here as well, since an exception from the deletion would otherwise leave the
      // agenda without its periodic refresh.
      Timer1.start();
      throw;
    }
    Timer1.start();
  });
  bind("ActionConfermato", [] {
    if (VistaCorrente && !VistaCorrente->IsEdit) VistaCorrente->ConfermaOra();
  });
  // Menu items of their own: the first and the last row of the day.
  const auto riga = [this](bool last) {
    if (!VistaCorrente || !VistaCorrente->kbmMemTable1.active()) return;
    VistaCorrente->FocusRow(last ? VistaCorrente->kbmMemTable1.recordCount() - 1 : 0);
  };
  for (auto [caption, key, last] : {std::tuple{"Vai a inizio giornata", Qt::Key_Home, false},
                                    std::tuple{"Vai a fine giornata", Qt::Key_End, true}}) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // Added to the window itself, so the Home and End shortcuts work even if the menu below is not
    // found.
    addAction(a);
    connect(a, &QAction::triggered, this, [riga, last] { riga(last); });
    m_vaiGiornata << a;
  }
  // The menu is recognised by its exact caption, ampersand included; changing that text elsewhere
  // would drop the two items from the menu without an error.
  for (QAction* m : menuBar()->actions())
    if (m->menu() && m->text() == QLatin1String("&Visualizza")) m->menu()->addActions(m_vaiGiornata);
}

// Switches the visible time range. Choosing the morning once gives tag 1 and shows the morning;
// choosing it again finds the same value and goes back to the whole day.
void TQUOR_AGENDA::OrariVisibili(int tag) {
  if (!DM1) return;
  if (int(DM1->FShowOrary) == tag) {
    DM1->FShowOrary = dsAll;
    // The check mark is moved by hand because an exclusive group leaves an action checked when it
    // is clicked a second time.
    Action(QStringLiteral("ActionOrTutto"))->setChecked(true);
  } else {
    DM1->FShowOrary = TShowOrary(tag);
    Action(QString::fromLatin1(tag == 0 ? "ActionOrTutto" : tag == 1 ? "ActionOrMattina" : "ActionOrPomeriggio"))
        ->setChecked(true);
  }
  if (VistaCorrente) VistaCorrente->Avanza(100);
}

// Brings check marks and availability in line with the current state. Setting a check mark in code
// does not count as a click, so the commands themselves are not run from here.
void TQUOR_AGENDA::AggiornaStatiVista() {
  const bool ro = DM1 && DM1->ReadOnly;
  Action(QStringLiteral("ActionVisNomi"))->setChecked(DM1 && DM1->VisNomi);
  Action(QStringLiteral("ActionShowmemo"))->setChecked(ShowMemo);
  Action(QStringLiteral("ActionBarraComandi"))->setChecked(TBXToolbar1->isVisible());
  Action(QStringLiteral("ActionBarraAgende"))->setChecked(TBXToolbarAg->isVisible());
  Action(QStringLiteral("ActionBarraColori"))->setChecked(TBXColori->isVisible());
  // A read-only agenda shows dragging as off, but IsDrag keeps its value and the mark returns when
  // writing is allowed again.
  Action(QStringLiteral("ActionDrag"))->setChecked(IsDrag && !ro);
  Action(QStringLiteral("ActionDragMessage"))->setChecked(IsDragMessage && !ro);
  // Null for a view that is not the weekly one, and also when no view is open; the notes and
  // export commands depend on it.
  auto* week = qobject_cast<TAgSettForm*>(VistaCorrente.data());
  Action(QStringLiteral("ActionVisNote"))->setEnabled(week != nullptr);
  Action(QStringLiteral("ActionVisNote"))->setChecked(week && week->NoteVisibili());
  Action(QStringLiteral("ActionExport"))->setVisible(week != nullptr);
  Action(QStringLiteral("ActionPrint"))->setEnabled(VistaCorrente != nullptr);
  Action(QStringLiteral("ActionAppLiberi"))->setEnabled(VistaCorrente && !VistaCorrente->IsSideBySide());
  AggiornaRiservata();
  AggiornaArrivi();
}
