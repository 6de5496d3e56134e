/*
 * Rebuilds a radio sub-menu from a combo box's entries, passing the chosen position to a callback
 * and leaving the combo's own index alone.
 */
#include "EsteticaReportMenu.h"

#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

namespace estetica {

QString TitoloReportCorrente(const QString& nome) { return QStringLiteral("Report Corrente (") + nome + QLatin1Char(')'); }

void RiempiMenuReport(QMenu* menu, QComboBox* templates, const std::function<void(int)>& scelto) {
  // The loop runs over a returned copy of the list, so deleting an action, which also takes it out
  // of the menu, does not disturb it.
  for (QAction* a : menu->actions()) delete a;
  menu->clear();
  auto* group = new QActionGroup(menu);
  menu->setTitle(QStringLiteral("Report Attivo"));
  for (int i = 0; i < templates->count(); ++i) {
    QAction* a = menu->addAction(templates->itemText(i));
    a->setCheckable(true);
    a->setData(i);
    group->addAction(a);
    if (i == templates->currentIndex()) {
      a->setChecked(true);
      menu->setTitle(TitoloReportCorrente(templates->itemText(i)));
    }
    QObject::connect(a, &QAction::triggered, menu, [scelto, i] { scelto(i); });
  }
}

}  // namespace estetica
