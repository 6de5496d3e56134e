#include "EsteticaPanels.h"
#include "EsteticaRecord.h"

namespace estetica {

// Six memos rebuilt from the prescription lines at every folder load.
QList<TFieldSpec> PanelPrescrizioni() {
  QList<TFieldSpec> out;
  int i = 0;
  for (const TPrescrSection& s : PrescrSections()) {
    out.append({FieldKind::Memo, s.memo, s.caption, 10 + (i % 2) * 320, 20 + (i / 2) * 125, 300, 90});
    ++i;
  }
  return out;
}

}  // namespace estetica
