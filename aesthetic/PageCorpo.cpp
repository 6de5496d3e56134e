/*
 * Describes the body page's fields as data: measurements, two kinds of combo with their choices,
 * and notes. The function builds the choice lists first and copies them into the entries, so each
 * call returns a complete, independent list and keeps no state.
 */
#include "EsteticaPanels.h"

namespace estetica {

// The body page's fields; its weight list, weight chart and skin-fold grid are
// placed beside them by the body measures (EsteticaCorpo.cpp).
QList<TFieldSpec> PanelCorpo() {
  using K = FieldKind;
  // The empty first entry stands for no choice. Positions count from there, so 2 is "Ginoide 2°
  // grado" and 4 is "Androide 1° grado"; inserting an entry shifts those after it. The texts go
  // through fromUtf8 because of the degree sign.
  const QStringList habitus{"",
                            QString::fromUtf8("Ginoide 1° grado"),
                            QString::fromUtf8("Ginoide 2° grado"),
                            QString::fromUtf8("Ginoide 3° grado"),
                            QString::fromUtf8("Androide 1° grado"),
                            QString::fromUtf8("Androide 2° grado"),
                            QString::fromUtf8("Androide 3° grado")};
  // Shared by the six joint combos. Thanks to the empty first entry, the position equals the
  // stage: 3 is "3° stadio".
  const QStringList stadi{"", QString::fromUtf8("1° stadio"), QString::fromUtf8("2° stadio"),
                          QString::fromUtf8("3° stadio"), QString::fromUtf8("4° stadio")};
  // Positions are fixed by hand. The six stage combos are 95 wide and start 105 apart, from 10 to
  // 535, so the last ends at 630, level with the full-width memo below.
  return {
      {K::Memo, "Memo16", "Abitudini alimentari", 10, 20, 300, 80},
      {K::Memo, "Memo17", "Storia del peso", 330, 20, 300, 80},
      {K::LabeledEdit, "LabeledPeso", "Peso (Kg)", 10, 125, 140, 21},
      {K::LabeledEdit, "LabeledAltezza", "Altezza (cm)", 160, 125, 140, 21},
      {K::LabeledEdit, "LabeledBMI", "B.M.I.", 310, 125, 250, 21},
      {K::LabeledEdit, "LabeledAurea", "Sezione Aurea", 10, 170, 140, 21},
      {K::LabeledEdit, "LabeledOmbelico", "Altezza Piedi/Ombelico", 160, 170, 140, 21},
      {K::LabeledEdit, "LabeledBiomerale", "Diametro Biomerale", 310, 170, 140, 21},
      {K::LabeledEdit, "LabeledBitrocanterico", "Diametro Bitrocanterico", 460, 170, 140, 21},
      {K::Combo, "ComboHABITUS", "Habitus", 10, 215, 290, 22, habitus, true},
      {K::LabeledEdit, "LabeledABMI", "ABMI", 310, 215, 140, 21},
      {K::LabeledEdit, "LabeledPesoArmonico", "Peso Armonico", 460, 215, 140, 21},
      {K::LabeledEdit, "LabeledVita", "Circonferenza Vita", 10, 260, 140, 21},
      {K::LabeledEdit, "LabeledFianchi", "Circonferenza Fianchi", 160, 260, 140, 21},
      {K::LabeledEdit, "LabeledRVF", "RVF", 310, 260, 250, 21},
      {K::LabeledEdit, "LabeledEditMac", "MAC", 10, 305, 140, 21},
      {K::LabeledEdit, "LabeledEditPB", "Plica Bicipale", 160, 305, 140, 21},
      {K::LabeledEdit, "LabeledEditPT", "Plica Tricipitale", 310, 305, 140, 21},
      {K::LabeledEdit, "LabeledEditAMA", "AMA", 460, 305, 110, 21},
      {K::PlainEdit, "EditImpendenz", "Pdf Impedenziometria", 10, 350, 300, 21},
      {K::Combo, "ComboTrcDX", "Trocantere DX", 10, 395, 95, 22, stadi, false},
      {K::Combo, "ComboTrcSX", "Trocantere SX", 115, 395, 95, 22, stadi, false},
      {K::Combo, "ComboGinDX", "Ginocchio DX", 220, 395, 95, 22, stadi, false},
      {K::Combo, "ComboGinSX", "Ginocchio SX", 325, 395, 95, 22, stadi, false},
      {K::Combo, "ComboMallDX", "Malleolo DX", 430, 395, 95, 22, stadi, false},
      {K::Combo, "ComboMallSX", "Malleolo SX", 535, 395, 95, 22, stadi, false},
      {K::Memo, "Memo19", "Valutazione ecografica per distretto", 10, 440, 620, 90},
  };
}

}  // namespace estetica
