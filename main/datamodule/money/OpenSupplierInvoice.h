#pragma once
// The money gateway's hold on the supplier invoice editor while it is open: the
// document commands ask it before they acquire (canAcquire throws the refusal) and
// tell it of the document they stored in its documents dataset (stored). Empty when
// no editor is open.
#include <functional>

namespace money {
struct TSupplierInvoiceDocHooks {
  std::function<void()> canAcquire;
  std::function<void()> stored;
  explicit operator bool() const { return bool(canAcquire); }
};
const TSupplierInvoiceDocHooks& OpenSupplierInvoiceHooks();
void SetOpenSupplierInvoiceHooks(TSupplierInvoiceDocHooks hooks);
}  // namespace money
