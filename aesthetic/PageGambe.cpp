#include "EsteticaPanels.h"

namespace estetica {

QList<TFieldSpec> PanelGambe() {
  using K = FieldKind;
  return {
      {K::LabeledEdit, "LabeledEdit21", "Pressione arteriosa omerale", 10, 20, 200, 21},
      {K::LabeledEdit, "LabeledEdit22", "Pressione arteriosa alla caviglia", 230, 20, 200, 21},
      {K::LabeledEdit, "LabeledEdit23", "Indice di Windsor", 450, 20, 200, 21},
      {K::Memo, "Memo10", "Valutazione flebo-linfologica", 10, 65, 640, 120},
  };
}

}  // namespace estetica
