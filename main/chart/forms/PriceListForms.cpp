// The price-list windows in the data module's dialog table.
#include "CodiciListFrm.h"
#include "CostiCalcoloDlg.h"
#include "DMShared.h"
#include "DMDialogs.h"
#include "IconeDlgs.h"
#include "PriceListForms.h"

// Must run before the data module opens one of these windows through the table. Each slot builds
// its window on the stack around the global data module, so `DMClt` must exist when a slot is
// called, not when it is registered.
void RegisterPriceListDialogs() {
  DMDialogs().CodiciList = [](const QString& list, QWidget* parent) {
    TCodiciListFrm w(*DMClt, parent);
    // A list that cannot be set ends the call before any window is shown.
    if (!w.SetListino(list)) return;
    w.exec();
  };
  DMDialogs().IconeImp = [](int mode, QWidget* parent) {
    TIconeImpDlg d(*DMClt, mode, parent);
    d.exec();
  };
  DMDialogs().AspettoPrestazioni = [](QWidget* parent) {
    TAspettoPrestazioniDlg d(*DMClt, parent);
    return d.exec() == QDialog::Accepted;
  };
  DMDialogs().CostiCalcolo = [](QWidget* parent, Currency& costoOrario) {
    TCostiCalcoloDlg d(*DMClt, parent);
    // The hourly cost is written only after acceptance; on cancel the caller's value stays.
    if (d.exec() != QDialog::Accepted) return false;
    costoOrario = d.CostoOrario();
    return true;
  };
}
