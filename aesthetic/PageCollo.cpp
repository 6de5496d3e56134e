/*
 * Supplies three full-width memos, 90 high and 115 apart, which leaves 25 between them for the
 * captions.
 */
#include "EsteticaPanels.h"

namespace estetica {

QList<TFieldSpec> PanelCollo() {
  using K = FieldKind;
  return {
      {K::Memo, "Memo7", "Valutazione del collo", 10, 20, 620, 90},
      {K::Memo, "Memo8", "Valutazione del dorso delle mani", 10, 135, 620, 90},
      {K::Memo, "Memo9", "Valutazione del décolleté", 10, 250, 620, 90},
  };
}

}  // namespace estetica
