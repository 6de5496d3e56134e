#include "CommandWalk.h"

#include <QAction>
#include <QActionGroup>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <functional>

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

}  // namespace

QStringList SilentCommands(QWidget* root) {
  QStringList out;
  QSet<QAction*> seen;
  QSet<QMenu*> walked;
  std::function<void(const QList<QAction*>&, const QString&, const QList<QMenu*>&)> walk =
      [&](const QList<QAction*>& actions, const QString& place, const QList<QMenu*>& menus) {
        for (QAction* a : actions) {
          if (a->isSeparator()) continue;
          if (!handled(a, menus) && !seen.contains(a)) out << place + QStringLiteral(" > ") + nameOf(a);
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
