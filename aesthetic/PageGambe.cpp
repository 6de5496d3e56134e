/*
 * Lists the fields of a circulatory assessment of the legs: three labelled edits in one row, and a
 * memo below them for the written evaluation.
 */
#include "EsteticaPanels.h"

namespace estetica {

QList<TFieldSpec> PanelGambe() {
  using K = FieldKind;
  return {
      {K::LabeledEdit, "LabeledEditPATib", "PA tibiale posteriore", 10, 20, 200, 21},
      {K::LabeledEdit, "LabeledEditPAOm", "PA omerale", 230, 20, 200, 21},
      {K::LabeledEdit, "LabeledEditIndiceWindsor", "Indice di Windsor", 450, 20, 200, 21},
      {K::Memo, "Memo10", "Valutazione flebo-linfologica", 10, 65, 640, 120},
  };
}

}  // namespace estetica
