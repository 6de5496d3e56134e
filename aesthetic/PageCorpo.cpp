#include "EsteticaPanels.h"

namespace estetica {

QList<TFieldSpec> PanelCorpo() {
  using K = FieldKind;
  return {
      {K::Memo, "Memo16", "Abitudini alimentari", 10, 20, 300, 80},
      {K::Memo, "Memo17", "Storia del peso", 330, 20, 300, 80},
      {K::LabeledEdit, "LabeledEdit24", "Altezza (cm)", 10, 125, 140, 21},
      {K::LabeledEdit, "LabeledEdit25", "Peso (kg)", 170, 125, 140, 21},
      {K::LabeledEdit, "LabeledEdit26", "Circonferenza vita (cm)", 330, 125, 140, 21},
      {K::LabeledEdit, "LabeledEdit27", "Circonferenza fianchi (cm)", 490, 125, 140, 21},
      {K::PlainEdit, "EditImpendenz", "Pdf Impedenziometria", 10, 170, 300, 21},
      {K::Memo, "Memo19", "Valutazione ecografica per distretto", 10, 215, 620, 90},
  };
}

}  // namespace estetica
