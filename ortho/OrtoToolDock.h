#pragma once
// The toolbar docks of the orthodontic window's panels: each panel that carries
// toolbars holds them in a TOrtoToolDock, where the user moves them between rows
// and sides or floats them. The window stores where its toolbars stand under
// "\software\quor software\lumetra" (one value per dock, "OrtoMainFrm.<dock>"),
// read at creation and written at destruction; a damaged value is ignored.
#include <QMainWindow>

class QToolBar;

class TOrtoToolDock : public QMainWindow {
  Q_OBJECT
public:
  // central fills the dock between its toolbars; the dock is a plain child widget.
  TOrtoToolDock(const QString& name, QWidget* central, QWidget* parent = nullptr);
  // Adds bar (named, movable) to area; newRow starts a row of its own.
  void AddBar(QToolBar* bar, Qt::ToolBarArea area = Qt::TopToolBarArea, bool newRow = false);
};

// The value name of a dock's positions in the window's key.
QString ToolbarPositionsValue(const QWidget* window, const QWidget* dock);
// Stores the positions of every toolbar dock inside window under key (created if needed).
void SaveToolbarPositions(const QWidget* window, const QString& key);
// Restores them; a dock without a value keeps its design, a damaged value is logged and
// ignored. The key is not created. Returns the number of docks restored.
int LoadToolbarPositions(QWidget* window, const QString& key);
