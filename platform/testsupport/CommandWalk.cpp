/*
 * Walks the actions and buttons of a window and reports those that nothing listens to, those that
 * answer with the "not yet available" message, and texts that look English or like raw column
 * names. reachable() gathers the actions from menu bars, tool bars, tool buttons and loose menus;
 * the silent checks only inspect connections, while RefusingCommands() really triggers each
 * command. While it does so, a ModalCloser shuts whatever opens, and the messages come from the
 * caller's function, whose list is expected to grow.
 */
#include "CommandWalk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>
#include <functional>

#include "ScriptedPrompter.h"

namespace lmtest {

namespace {

// How many connections of the object's signal were made by someone other than Qt's
// own containers (menus, menu bars and tool buttons connect every action they show
// to a private slot "_q_actionTriggered()", an action group one function).
int ownConnections(QObject* o, const char* signal) {
  // A message handler is a plain function pointer, so its lambda can capture nothing; the static
  // pointer leads it to the local list.
  static QStringList* lines = nullptr;
  QStringList captured;
  lines = &captured;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (lines) lines->append(m);
  });
  // Qt has no public call that lists the receivers of a signal, so the connections are read from
  // the text this prints. The handler applies to the whole process and is put back right after.
  o->dumpObjectInfo();
  qInstallMessageHandler(previous);
  lines = nullptr;
  int n = 0;
  bool inSignal = false;
  for (const QString& l : captured) {
    const QString t = l.trimmed();
    if (t.startsWith(QLatin1String("signal:"))) {
      // The whole signature has to match: "triggered(bool)" finds nothing if only "triggered" is
      // asked for. The lines that follow belong to this signal until the next "signal:" line.
      inSignal = t == QStringLiteral("signal: ") + QLatin1String(signal);
      continue;
    }
    // From here on the dump lists what the object itself listens to, which says nothing about who
    // hears it.
    if (t.startsWith(QLatin1String("SIGNALS IN"))) break;
    if (!inSignal) continue;
    if (t.contains(QLatin1String("_q_actionTriggered")) || t.contains(QLatin1String("<Disconnected receiver>"))) continue;
    ++n;
  }
  auto* a = qobject_cast<QAction*>(o);
  // The group's own connection was counted above and cannot be told from others by its text. An
  // action with only its group comes to 1 - 1 = 0, one with a handler as well to 2 - 1 = 1.
  if (a && QLatin1String(signal) == QLatin1String("triggered(bool)") && a->actionGroup()) --n;
  return n;
}

// QObject::receivers() is protected. A derived struct may take its address, and the resulting
// pointer has the type of a QObject member, so it can be called on any object.
struct Peek : QObject {
  static int receiversOf(const QObject* o, const char* s) { return (o->*(&Peek::receivers))(s); }
};

// Separators, actions that open a menu and widget actions have no command to run and count as
// handled. Otherwise a listener may sit on the action, on its group, or on any menu of the chain
// that holds it, since programs often connect once for a whole menu.
bool handled(QAction* a, const QList<QMenu*>& menusHolding) {
  if (a->isSeparator() || a->menu() || qobject_cast<QWidgetAction*>(a)) return true;
  if (ownConnections(a, "triggered(bool)") > 0 || ownConnections(a, "toggled(bool)") > 0) return true;
  if (a->actionGroup() && Peek::receiversOf(a->actionGroup(), SIGNAL(triggered(QAction*))) > 0) return true;
  for (QMenu* m : menusHolding)
    if (Peek::receiversOf(m, SIGNAL(triggered(QAction*))) > 0) return true;
  return false;
}

// The caption without accelerator marks; the name when there is no text.
QString captionOf(const QString& text, const QString& name) {
  // A single & is dropped and a double one becomes one: "&Salva" gives "Salva", "A && B" gives "A
  // & B".
  QString c;
  for (int i = 0; i < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('&')) c += text.at(i);
    else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) c += text.at(++i);
  }
  c = c.trimmed();
  return c.isEmpty() ? name : c;
}

QString nameOf(const QAction* a) {
  const QString caption = captionOf(a->text(), a->objectName());
  // The object name is added in brackets when it differs from the caption, so that two actions
  // with the same text can be told apart in the report.
  return a->objectName().isEmpty() || caption == a->objectName() ? caption
                                                                  : QStringLiteral("%1 (%2)").arg(caption, a->objectName());
}

// Every action the walk reaches, once, with its place and the menus holding it.
struct Reached {
  QAction* action;
  QString place;
  QList<QMenu*> menus;
};

QList<Reached> reachable(QWidget* root) {
  // An action shown in several places is recorded at the first one, so menu bars, walked first,
  // give the place before tool bars do. The set of walked menus stops repeats, and also an endless
  // descent if a menu leads back to itself.
  QList<Reached> out;
  QSet<QAction*> seen;
  QSet<QMenu*> walked;
  std::function<void(const QList<QAction*>&, const QString&, const QList<QMenu*>&)> walk =
      [&](const QList<QAction*>& actions, const QString& place, const QList<QMenu*>& menus) {
        for (QAction* a : actions) {
          if (a->isSeparator()) continue;
          if (!seen.contains(a)) out.append({a, place + QStringLiteral(" > ") + nameOf(a), menus});
          seen.insert(a);
          if (QMenu* sub = a->menu(); sub && !walked.contains(sub)) {
            walked.insert(sub);
            // The sub-menu is added to the chain, so a listener on an outer menu also counts for
            // actions further down.
            walk(sub->actions(), place + QStringLiteral(" > ") + captionOf(a->text(), a->objectName()),
                 menus + QList<QMenu*>{sub});
          }
        }
      };
  for (QMenuBar* bar : root->findChildren<QMenuBar*>()) walk(bar->actions(), bar->objectName(), {});
  for (QToolBar* bar : root->findChildren<QToolBar*>()) walk(bar->actions(), bar->objectName(), {});
  for (QToolButton* b : root->findChildren<QToolButton*>()) {
    if (b->defaultAction()) walk({b->defaultAction()}, b->objectName(), {});
    if (b->menu() && !walked.contains(b->menu())) {
      walked.insert(b->menu());
      walk(b->menu()->actions(), b->objectName() + QStringLiteral(" > ") + b->menu()->title(), {b->menu()});
    }
  }
  // What is left are menus no bar or button leads to, such as context menus; their place is just
  // the object name.
  for (QMenu* m : root->findChildren<QMenu*>())
    if (!walked.contains(m)) {
      walked.insert(m);
      walk(m->actions(), m->objectName(), {m});
    }
  return out;
}

// English captions a user meets in programs of this kind, compared with a whole text
// (no accelerator, no trailing dots or colon, any letter case).
bool englishCaption(const QString& text) {
  static const QSet<QString> words = [] {
    QSet<QString> s;
    for (const char* w :
         {"Cancel", "Bold", "Italic", "Underline", "Strikeout", "Align Left", "Center", "Align Right", "Justify",
          "Modified", "Nick Name", "Reload", "Refresh", "Rename", "Desktops", "<None>", "None", "Close", "Save", "Save As", "Open", "Delete",
          "New", "Print", "Print Preview", "Preview", "Search", "Find", "Replace", "Filter", "Apply", "Help", "Yes",
          "Exit", "Quit", "Options", "Settings", "Select", "Select All", "Browse", "Add", "Remove", "Insert", "Copy",
          "Paste", "Cut", "Undo", "Redo", "Clear", "Back", "Next", "Previous", "Finish", "Send", "Connect", "Name",
          "Description", "Error", "Warning", "Abort", "Retry", "Ignore", "Load", "Update", "Left", "Right",
          "Color", "Size", "Bullets", "Numbering", "Date", "Time", "Notes", "Address", "Phone", "Close All", "Dialog", "Form",
          "Folder", "Drive", "Unknown", "Picture Preview"})
      s.insert(QString::fromLatin1(w).toLower());
    return s;
  }();
  static const char* phrases[] = {"successful connection", "connection failed", "are you sure", "not found",
                                  "unable to", "line:", "help on line", "undo color"};
  // Trailing dots, colons and the ellipsis character go first, so "Save As..." is compared as
  // "save as".
  QString t = text.trimmed();
  while (t.endsWith(QLatin1Char('.')) || t.endsWith(QLatin1Char(':')) || t.endsWith(QChar(0x2026))) t.chop(1);
  t = t.trimmed().toLower();
  if (words.contains(t)) return true;
  // The words above must be the whole text, but these phrases count anywhere in it, as they occur
  // inside longer messages.
  for (const char* p : phrases)
    if (t.contains(QLatin1String(p))) return true;
  return false;
}

// A grid header that shows a column's name rather than a caption: a name with an
// underscore, a lower-case prefix before a capital (nFile, LkConto), one lower-case
// word (datascad) or capitals ending in a number (FLAG1).
bool columnName(const QString& header) {
  // The four alternatives cover the forms named above. "Data" fits none of them, since it starts
  // with one capital followed by small letters, and neither does a header with a space, because \w
  // does not match one.
  static const QRegularExpression raw(QStringLiteral(
      "^(\\w*_\\w*|(Lk|LK|lk|[a-z]+)[A-Z]\\w*|[a-z]{4,}|[A-Z]{3,}[0-9]+)$"));
  return raw.match(header.trimmed()).hasMatch();
}

// The visible texts of a window: (text, is a grid header).
QList<QPair<QString, bool>> windowTexts(QWidget* window) {
  QList<QPair<QString, bool>> out;
  const auto add = [&out](const QString& t, bool header = false) {
    if (!t.trimmed().isEmpty()) out.append({t, header});
  };
  // "[*]" is Qt's placeholder for the modified mark in a title and is not shown to the user.
  add(QString(window->windowTitle()).remove(QStringLiteral("[*]")));
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    // isVisibleTo() asks whether the widget would show if the window did, so the window itself may
    // still be hidden.
    if (w != window && !w->isVisibleTo(window)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) add(l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) add(captionOf(b->text(), {}));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) add(captionOf(g->title(), {}));
    else if (auto* d = qobject_cast<QDockWidget*>(w)) add(d->windowTitle());
    else if (auto* t = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < t->count(); ++i)
        if (t->isTabVisible(i)) add(captionOf(t->tabText(i), {}));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // All entries are read, not just the current one, as the user sees them on opening the list.
      for (int i = 0; i < c->count(); ++i) add(c->itemText(i));
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
      QHeaderView* h = nullptr;
      if (auto* tv = qobject_cast<QTableView*>(v)) h = tv->horizontalHeader();
      else if (auto* tr = qobject_cast<QTreeView*>(v)) h = tr->header();
      // Lists have no header, and a QHeaderView met as a child is an item view too; both leave h
      // null and are passed over.
      if (!h || h->isHidden() || !h->model()) continue;
      for (int i = 0; i < h->count(); ++i)
        if (!h->isSectionHidden(i) && h->sectionSize(i) > 0)
          add(h->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), true);
    }
  }
  // Menu entries are actions, not child widgets, so the loop above does not meet them.
  for (const Reached& r : reachable(window))
    if (r.action->isVisible()) add(captionOf(r.action->text(), {}));
  return out;
}

// Closes the modal windows and menus a command opens, while it lives, gathering the
// foreign texts of each modal window first.
struct ModalCloser {
  // An interval of zero fires on each pass of whichever event loop is running, including the
  // nested one of a modal exec(). This is what lets a command that opens a dialog return. The
  // timer ends with the struct, and the list passed in must live at least as long.
  QTimer timer;
  explicit ModalCloser(QStringList* foreign) {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [foreign] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      if (QWidget* modal = QApplication::activeModalWidget()) {
        // The texts are read before the window is closed, since a dialog made on the stack is gone
        // once its exec() returns.
        if (foreign) *foreign << ForeignTexts(modal);
        // Rejecting ends the dialog as cancelled, so the command does not carry on as if the user
        // had confirmed.
        if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
        else modal->close();
      }
    });
    timer.start();
  }
};

// Runs one command as the user's click would. A question the test's prompter has no
// answer for ends the command there: it asked, so it is not refusing.
void run(const std::function<void()>& command) {
  // Only the unanswered question is swallowed; any other exception still reaches the test.
  try {
    command();
  } catch (const ui::UnansweredQuestion&) {
  }
}

}  // namespace

// Nothing is triggered here, so the window keeps its state and the check may run before others.
QStringList SilentCommands(QWidget* root) {
  QStringList out;
  for (const Reached& r : reachable(root))
    if (!handled(r.action, r.menus)) out << r.place;
  out.removeDuplicates();
  return out;
}

QStringList ForeignTexts(QWidget* window) {
  QString title = QString(window->windowTitle()).remove(QStringLiteral("[*]")).trimmed();
  // Each text is reported under the window's title, or its object name, or as a last resort its
  // class name, so that the window can be found again.
  if (title.isEmpty()) title = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                              : window->objectName();
  QStringList out;
  // The column-name test applies to grid headers only; elsewhere a single lower-case word can be a
  // normal text.
  for (const auto& [text, header] : windowTexts(window))
    if (englishCaption(text) || (header && columnName(text))) out << title + QStringLiteral(": ") + text;
  out.removeDuplicates();
  return out;
}

QStringList RefusingCommands(QWidget* root, const std::function<QStringList()>& said, const QStringList& skip,
                             QStringList* foreign) {
  static const QString kRefusal = QStringLiteral("non ancora disponibile");
  QStringList out;
  QPointer<QWidget> alive(root);
  const auto refused = [&said](qsizetype before) {
    const QStringList texts = said();
    // Only messages added since the command started are searched: with 3 before and 5 now, entries
    // 3 and 4 are read. An earlier refusal is thus not blamed on a later command.
    for (qsizetype i = before; i < texts.size(); ++i)
      if (texts.at(i).contains(kRefusal)) return true;
    return false;
  };
  // The list is complete before the first command runs, because commands may rebuild menus or
  // delete actions. A QPointer turns null when its object goes, and the loop then passes over it.
  QList<QPair<QPointer<QAction>, QString>> commands;
  for (const Reached& r : reachable(root)) commands.append({r.action, r.place});
  QList<QPointer<QPushButton>> buttons;
  for (QPushButton* b : root->findChildren<QPushButton*>()) buttons.append(b);
  const qsizetype saidBefore = said().size();
  // Has to exist before the first trigger and stay through both loops; without it the first modal
  // dialog would block the walk.
  ModalCloser closer(foreign);
  for (const auto& [a, place] : commands) {
    // A command may have closed and deleted the window itself, and then there is nothing left to
    // try.
    if (!alive) break;
    if (!a || a->menu() || !a->isEnabled() || skip.contains(a->objectName())) continue;
    const qsizetype before = said().size();
    run([&a] { a->trigger(); });
    // Work the command put off into the event loop runs now, so that its messages are counted for
    // this command. It has its own run() so that a question ending the command does not skip it.
    run([] { QCoreApplication::processEvents(); });
    if (refused(before)) out << place;
  }
  for (const QPointer<QPushButton>& b : buttons) {
    if (!alive) break;
    // Buttons with a menu would only open it. Those of a button box are left out as well: they
    // finish the dialog instead of running a command.
    if (!b || !b->isEnabled() || b->menu() || skip.contains(b->objectName()) ||
        qobject_cast<QDialogButtonBox*>(b->parentWidget()))
      continue;
    const qsizetype before = said().size();
    run([&b] { b->click(); });
    run([] { QCoreApplication::processEvents(); });
    if (refused(before)) out << captionOf(b->text(), b->objectName()) + QStringLiteral(" (") + b->objectName() + QLatin1Char(')');
  }
  if (foreign) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !(w->windowFlags() & Qt::Popup) && w != root) *foreign << ForeignTexts(w);
    if (alive) *foreign << ForeignTexts(root);
    // Messages shown since the walk began are checked for English as well, under the heading
    // "Messaggio" because they belong to no window by now.
    const QStringList texts = said();
    for (qsizetype i = saidBefore; i < texts.size(); ++i)
      if (englishCaption(texts.at(i))) *foreign << QStringLiteral("Messaggio: ") + texts.at(i);
    foreign->removeDuplicates();
  }
  out.removeDuplicates();
  return out;
}

QStringList SilentButtons(QWidget* root) {
  QStringList out;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    // A checkable button may be meant to be read later through its state, and the buttons of a
    // button box are heard through the box, so a missing connection proves nothing for either.
    if (b->menu() || b->isCheckable() || qobject_cast<QDialogButtonBox*>(b->parentWidget())) continue;
    bool heard = false;
    // Any one of the four signals is enough. Each must be the full signature, as ownConnections()
    // compares the whole text.
    for (const char* s : {"clicked(bool)", "pressed()", "released()", "toggled(bool)"}) heard = heard || ownConnections(b, s) > 0;
    if (!heard) out << captionOf(b->text(), b->objectName()) + QStringLiteral(" (") + b->objectName() + QLatin1Char(')');
  }
  return out;
}

}  // namespace lmtest
