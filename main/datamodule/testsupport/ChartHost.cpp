/*
 * Builds a chart window with named bars and a report menu, and keeps one form at a time.
 */
#include "ChartHost.h"

#include <QMenu>

#include "DocumentWindows.h"

namespace dmtest {

ChartHost::ChartHost() {
  setObjectName("TtestMdiFrm");
  SetDocumentWindowKind(this, TDocumentWindowKind::ChartHost);
  for (const char* bar : {"TBDock1", "TBMdiClient1", "TBMdiClient2"}) (new QWidget(this))->setObjectName(bar);
  (new QMenu(this))->setObjectName("TBXComboReport");
}

void ChartHost::AssegnaClient(QWidget* c) {
  calls << (c ? c->objectName() : "-");
  // The QPointer is null if the form was already destroyed elsewhere, so nothing is deleted twice.
  delete client;
  client = c;
  if (c) c->setParent(this);
}

// Reads the bar's own state, which can be shown while the host is not.
bool ChartHost::barVisible(const char* name) const { return !findChild<QWidget*>(name)->isHidden(); }

}  // namespace dmtest
