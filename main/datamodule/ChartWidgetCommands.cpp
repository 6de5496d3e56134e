/*
 * Binds three commands whose handlers create a widget through the shared container while a
 * patient's folder is open. The insertion point is read when a command runs, not when it is bound.
 * The handlers keep a reference to the data module, which must outlive them.
 */
#include "ChartWidgetCommands.h"

#include <QApplication>

#include "ChartWidgetsIntf.h"
#include "Commands.h"
#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMDialogs.h"
#include "Prompter.h"
#include "SqlDataSet.h"

namespace {

bool folderOpen(TDMClt& dm) {
  ds::SqlDataSet* folder = dmshared::IBCart(dm);
  return dmshared::Patient(dm).CurId() > 0 && folder->active() && !folder->isEmpty();
}

QPoint insertionPoint(TDMClt& dm) {
  QPoint p = dmshared::PtInsPrest(dm);
  // A zero coordinate counts as not set, each axis by itself: (0, 120) becomes (50, 120).
  if (p.x() == 0) p.setX(50);
  if (p.y() == 0) p.setY(50);
  return p;
}

void addWidget(TDMClt& dm, const QString& dati, int autoId, const QPoint& at) {
  IWidgetContainer* widgets = WidgetContainer();
  if (!folderOpen(dm)) return;
  if (widgets->CreaThumbNail(dati, autoId, dmshared::FormWidgetOwner(dm), at.x(), at.y(), true, 0, 0, 0, false, true, true))
    widgets->SetFocusMemo();
}

}  // namespace

void BindChartWidgetCommands(TDMClt& dm) {
  dmshared::BindCommand(dm, cmd::ActionRxAddTesto, [&dm] { addWidget(dm, QString(), 0, insertionPoint(dm)); });
  // Takes the point as it is, without the default of 50, and marks the widget with -1 where text
  // uses 0 and an image its positive id.
  dmshared::BindCommand(dm, cmd::ActionRxClinAddEndo, [&dm] { addWidget(dm, QString(), -1, dmshared::PtInsPrest(dm)); });
  dmshared::BindCommand(dm, cmd::ActionRxClinAddImg, [&dm] {
    // Checked before the picker opens, so nobody chooses an image that could not be placed.
    if (!folderOpen(dm)) return;
    int autoId = 0;
    if (!DMDialogs().ImgSeleziona(QApplication::activeWindow(), autoId, true, false) || autoId <= 0) return;
    const QString path = dmshared::RecuperaFileImgDoc(dm, autoId, nullptr);
    if (path.isEmpty())
      return ui::error(QStringLiteral("L'immagine selezionata è  memorizzata su database e non su file. Il widegt immagine "
                                      "supporta solo le immagine su file\nIl widget non è stato creato"));
    addWidget(dm, path, autoId, insertionPoint(dm));
  });
}
