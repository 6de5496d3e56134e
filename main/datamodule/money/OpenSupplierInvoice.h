#pragma once
// The money gateway's hold on the dialog that takes an attached document while it is
// open (the supplier invoice editor, the general movements dialog): the document
// commands ask it before they acquire (canAcquire throws the refusal) and tell it of
// the document they stored (stored). Empty when no such dialog is open.
#include <QString>
#include <functional>

namespace ds {
class SqlDataSet;
}

namespace money {
struct TSupplierInvoiceDocHooks {
  std::function<void()> canAcquire;
  std::function<void()> stored;
  QString idtipo;                       // the stored row's IDTIPO: "5" supplier invoice, "6" movement
  ds::SqlDataSet* documents = nullptr;  // the dialog's own documents (owner 0); nullptr: the patient's
  QString badge;                        // the owner's badge for the automatic name when documents is set
  std::function<bool()> signBox;        // its "Firma" box ticked (unset: the practice's scan setting)
  explicit operator bool() const { return bool(canAcquire); }
};
const TSupplierInvoiceDocHooks& OpenSupplierInvoiceHooks();
void SetOpenSupplierInvoiceHooks(TSupplierInvoiceDocHooks hooks);
}  // namespace money
