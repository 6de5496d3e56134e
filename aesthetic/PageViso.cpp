/*
 * Describes the fields of one panel as plain data, in the order they are listed; no widget is
 * created here.
 */
#include "EsteticaPanels.h"

namespace estetica {

QList<TFieldSpec> PanelViso() {
  using K = FieldKind;
  // The four numbers are left, top, width and height. Fields sit in columns at 10, 230 and 450,
  // with rows 45 apart from 20 to 245; the closing memo runs from 10 to 650, the right edge of the
  // third column. A new field has to keep clear of its neighbours by hand.
  return {
      {K::Combo, "ComboBiotipo", "Biotipo cutaneo", 10, 20, 200, 22,
       {"Normale", "Secca", "Grassa", "Mista", "Sensibile", "Asfittica"}, true},
      {K::Combo, "ComboRamette", "Test di Ramette", 230, 20, 200, 22, {"Negativo", "Positivo"}, false},
      {K::LabeledEdit, "LabeledEdit10", "Luce di Wood", 450, 20, 200, 21},
      {K::LabeledEdit, "LabeledEdit11", "Rughe", 10, 65, 200, 21},
      {K::LabeledEdit, "LabeledEdit12", "Macchie", 230, 65, 200, 21},
      {K::LabeledEdit, "LabeledEdit13", "Texture", 450, 65, 200, 21},
      {K::LabeledEdit, "LabeledEdit14", "Cheratosi solari", 10, 110, 200, 21},
      {K::LabeledEdit, "LabeledEdit15", "Teleangectasie", 230, 110, 200, 21},
      {K::LabeledEdit, "LabeledEdit16", "Couperose", 450, 110, 200, 21},
      {K::LabeledEdit, "LabeledFotoTipo", "Fototipo", 10, 155, 170, 21},
      {K::LabeledEdit, "LabeledEdit17", "Corneometria", 230, 155, 200, 21},
      {K::LabeledEdit, "LabeledEdit18", "Sebometria", 450, 155, 200, 21},
      {K::LabeledEdit, "LabeledEdit19", "pH-metria", 10, 200, 200, 21},
      {K::LabeledEdit, "LabeledEdit20", "Elastometria", 230, 200, 200, 21},
      {K::PlainEdit, "EditFCute", "Pdf Checkup Cutaneo", 450, 200, 200, 21},
      {K::Memo, "Memo6", "Note", 10, 245, 640, 90},
  };
}

}  // namespace estetica
