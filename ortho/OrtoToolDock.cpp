/*
 * Embeds a QMainWindow as a child widget to get its movable toolbars, and keeps their layout in
 * the user registry. Saving and loading walk the docks found inside a window and use one binary
 * value per dock, so the object names of window, docks and bars must stay the same between runs.
 */
#include "OrtoToolDock.h"

#include <QToolBar>

#include "LogFile.h"
#include "UserRegistry.h"

namespace {
// restoreState refuses a state saved under another number, so raising this discards the layouts
// stored so far.
constexpr int kVersion = 1;  // of the stored toolbar state
}

TOrtoToolDock::TOrtoToolDock(const QString& name, QWidget* central, QWidget* parent) : QMainWindow(parent) {
  setObjectName(name);
  // QMainWindow makes itself a top-level window by default; this flag turns it back into an
  // embedded widget.
  setWindowFlags(Qt::Widget);
  setCentralWidget(central);
  setContextMenuPolicy(Qt::NoContextMenu);  // the bars' own menus stay the window's
}

void TOrtoToolDock::AddBar(QToolBar* bar, Qt::ToolBarArea area, bool newRow) {
  bar->setMovable(true);
  bar->setFloatable(true);
  // A break is added only if another bar already stands in the area, and before the new bar is
  // placed, so that the bar lands after it.
  if (newRow)
    for (QToolBar* other : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
      if (other != bar && toolBarArea(other) == area) {
        addToolBarBreak(area);
        break;
      }
  addToolBar(area, bar);
}

QString ToolbarPositionsValue(const QWidget* window, const QWidget* dock) {
  return window->objectName() + QLatin1Char('.') + dock->objectName();
}

void SaveToolbarPositions(const QWidget* window, const QString& key) {
  try {
    settings::UserRegistry reg;
    if (!reg.OpenKey(key, true)) return;
    for (const TOrtoToolDock* d : window->findChildren<TOrtoToolDock*>())
      reg.WriteBinaryData(ToolbarPositionsValue(window, d), d->saveState(kVersion));
  } catch (const std::exception& e) {
    WriteLogLine(QStringLiteral("Posizione toolbar non salvata: %1").arg(QString::fromUtf8(e.what())),
                 QStringLiteral("messaggi"));
  }
}

int LoadToolbarPositions(QWidget* window, const QString& key) {
  settings::UserRegistry reg;
  if (!reg.OpenKeyReadOnly(key)) return 0;
  int restored = 0;
  for (TOrtoToolDock* d : window->findChildren<TOrtoToolDock*>()) {
    const QString name = ToolbarPositionsValue(window, d);
    if (!reg.ValueExists(name)) continue;
    // Qt matches bars by object name, so they must have been added before this call.
    if (d->restoreState(reg.ReadBinaryData(name), kVersion))
      ++restored;
    else
      WriteLogLine(QStringLiteral("Posizione toolbar \"%1\" non leggibile: ignorata").arg(name), QStringLiteral("messaggi"));
  }
  return restored;
}
