#pragma once
// "Report Attivo": the sub-menu of a window's report group, one radio item per
// template of the window's hidden template list, the current one ticked and named
// in the caption "Report Corrente (<name>)". Shared by the chart and the
// prescription dialog.
#include <functional>

class QComboBox;
class QMenu;
class QString;

namespace estetica {

// Rebuilds `menu` from `templates`; choosing an item calls `scelto` with its position.
void RiempiMenuReport(QMenu* menu, QComboBox* templates, const std::function<void(int)>& scelto);
// The caption of the sub-menu for the template named `nome`.
QString TitoloReportCorrente(const QString& nome);

}  // namespace estetica
