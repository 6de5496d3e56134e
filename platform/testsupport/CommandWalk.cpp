#include "CommandWalk.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <functional>

#include "ScriptedPrompter.h"

namespace lmtest {

namespace {

// How many connections of the object's signal were made by someone other than Qt's
// own containers (menus, menu bars and tool buttons connect every action they show
// to a private slot "_q_actionTriggered()", an action group one function).
int ownConnections(QObject* o, const char* signal) {
  static QStringList* lines = nullptr;
  QStringList captured;
  lines = &captured;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (lines) lines->append(m);
  });
  o->dumpObjectInfo();
  qInstallMessageHandler(previous);
  lines = nullptr;
  int n = 0;
  bool inSignal = false;
  for (const QString& l : captured) {
    const QString t = l.trimmed();
    if (t.startsWith(QLatin1String("signal:"))) {
      inSignal = t == QStringLiteral("signal: ") + QLatin1String(signal);
      continue;
    }
    if (t.startsWith(QLatin1String("SIGNALS IN"))) break;
    if (!inSignal) continue;
    if (t.contains(QLatin1String("_q_actionTriggered")) || t.contains(QLatin1String("<Disconnected receiver>"))) continue;
    ++n;
  }
  auto* a = qobject_cast<QAction*>(o);
  if (a && QLatin1String(signal) == QLatin1String("triggered(bool)") && a->actionGroup()) --n;
  return n;
}

struct Peek : QObject {
  static int receiversOf(const QObject* o, const char* s) { return (o->*(&Peek::receivers))(s); }
};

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
  for (QMenu* m : root->findChildren<QMenu*>())
    if (!walked.contains(m)) {
      walked.insert(m);
      walk(m->actions(), m->objectName(), {m});
    }
  return out;
}

// Closes the modal windows and menus a command opens, while it lives.
struct ModalCloser {
  QTimer timer;
  ModalCloser() {
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      if (QWidget* modal = QApplication::activeModalWidget()) {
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
  try {
    command();
  } catch (const ui::UnansweredQuestion&) {
  }
}

}  // namespace

QStringList SilentCommands(QWidget* root) {
  QStringList out;
  for (const Reached& r : reachable(root))
    if (!handled(r.action, r.menus)) out << r.place;
  out.removeDuplicates();
  return out;
}

QStringList RefusingCommands(QWidget* root, const std::function<QStringList()>& said, const QStringList& skip) {
  static const QString kRefusal = QStringLiteral("non ancora disponibile");
  QStringList out;
  QPointer<QWidget> alive(root);
  const auto refused = [&said](qsizetype before) {
    const QStringList texts = said();
    for (qsizetype i = before; i < texts.size(); ++i)
      if (texts.at(i).contains(kRefusal)) return true;
    return false;
  };
  QList<QPair<QPointer<QAction>, QString>> commands;
  for (const Reached& r : reachable(root)) commands.append({r.action, r.place});
  QList<QPointer<QPushButton>> buttons;
  for (QPushButton* b : root->findChildren<QPushButton*>()) buttons.append(b);
  ModalCloser closer;
  for (const auto& [a, place] : commands) {
    if (!alive) break;
    if (!a || a->menu() || !a->isEnabled() || skip.contains(a->objectName())) continue;
    const qsizetype before = said().size();
    run([&a] { a->trigger(); });
    run([] { QCoreApplication::processEvents(); });
    if (refused(before)) out << place;
  }
  for (const QPointer<QPushButton>& b : buttons) {
    if (!alive) break;
    if (!b || !b->isEnabled() || b->menu() || skip.contains(b->objectName()) ||
        qobject_cast<QDialogButtonBox*>(b->parentWidget()))
      continue;
    const qsizetype before = said().size();
    run([&b] { b->click(); });
    run([] { QCoreApplication::processEvents(); });
    if (refused(before)) out << captionOf(b->text(), b->objectName()) + QStringLiteral(" (") + b->objectName() + QLatin1Char(')');
  }
  out.removeDuplicates();
  return out;
}

QStringList SilentButtons(QWidget* root) {
  QStringList out;
  for (QPushButton* b : root->findChildren<QPushButton*>()) {
    if (b->menu() || b->isCheckable() || qobject_cast<QDialogButtonBox*>(b->parentWidget())) continue;
    bool heard = false;
    for (const char* s : {"clicked(bool)", "pressed()", "released()", "toggled(bool)"}) heard = heard || ownConnections(b, s) > 0;
    if (!heard) out << captionOf(b->text(), b->objectName()) + QStringLiteral(" (") + b->objectName() + QLatin1Char(')');
  }
  return out;
}

}  // namespace lmtest
