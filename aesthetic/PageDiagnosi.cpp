/*
 * Describes the diagnosis panel as data, with a single memo field.
 */
#include "EsteticaPanels.h"

namespace estetica {

QList<TFieldSpec> PanelDiagnosi() { return {{FieldKind::Memo, "Memo20", "Diagnosi", 10, 20, 640, 300}}; }

}  // namespace estetica
