/*
 * Supplies the history page's fields as plain data and creates no widgets itself.
 */
#include "EsteticaPanels.h"

namespace estetica {

// The four numbers place a field: left, top, width, height. The left column runs from 10 to 310
// and the right from 330 to 630, so a field across both is 620 wide. A field made taller has to
// push down the ones below it.
QList<TFieldSpec> PanelAnamnesi() {
  using K = FieldKind;
  return {
      {K::LabeledEdit, "LabeledEdit1", "Allergie", 10, 20, 300, 21},
      {K::LabeledEdit, "LabeledEdit2", "Alvo", 330, 20, 300, 21},
      {K::LabeledEdit, "LabeledEdit3", "Attività fisica", 10, 65, 300, 21},
      {K::LabeledEdit, "LabeledEdit4", "Ciclo mestruale", 330, 65, 300, 21},
      {K::LabeledEdit, "LabeledEdit5", "Fumo", 10, 110, 300, 21},
      {K::LabeledEdit, "LabeledEdit6", "Diuresi", 330, 110, 300, 21},
      {K::LabeledEdit, "LabeledEdit7", "Terapie in corso", 10, 155, 300, 21},
      {K::LabeledEdit, "LabeledEdit8", "Terapie pregresse", 330, 155, 300, 21},
      {K::LabeledEdit, "LabeledEdit9", "Motivo della visita", 10, 200, 620, 21},
      {K::Memo, "Memo1", "Anamnesi patologica remota", 10, 245, 300, 80},
      {K::Memo, "Memo2", "Anamnesi patologica prossima", 330, 245, 300, 80},
      {K::Memo, "Memo3", "Anamnesi farmacologica", 10, 350, 300, 80},
      {K::Memo, "Memo4", "Esami strumentali e di laboratorio", 330, 350, 300, 80},
      {K::Memo, "Memo5", "Note di valutazione generale", 10, 455, 620, 80},
  };
}

}  // namespace estetica
