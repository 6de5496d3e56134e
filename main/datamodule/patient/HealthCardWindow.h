#pragma once
// A window that takes the health card (or barcode) read while it is in front, by what
// it is (RecuperaFromCard asks the window in front for this interface): the registry's
// record dialog and the invoice editor take the card holder's data into their row, the
// patient search searches the card's fiscal code. A window without it, or of kind None,
// opens the card holder's folder as any other window does.
#include <QString>

namespace ds {
class DataSet;
}

class IHealthCardWindow {
public:
  enum class Kind { None, PatientRecord, Invoice, PatientSearch };
  virtual ~IHealthCardWindow() = default;
  virtual Kind CardKind() const = 0;
  // PatientRecord, Invoice: the row the card holder's data go to; nullptr when none.
  virtual ds::DataSet* CardDataSet() const { return nullptr; }
  // PatientSearch: searches the fiscal code and, when one row is found, chooses it (OK);
  // the rows found, -1 when the search cannot run.
  virtual int SearchFiscalCode(const QString& /*code*/) { return -1; }
};
