/*
 * Owns the two data modules in function-local statics; DMClt and DMMag only lend pointers, which
 * must not be used after FreeStockDataModules.
 */
#include "StockDataModules.h"

#include <memory>

#include "DMClt.h"
#include "LmError.h"
#include "Prompter.h"

namespace stock {

namespace {
std::unique_ptr<TDMClt>& clt() {
  static std::unique_ptr<TDMClt> m;
  return m;
}
std::unique_ptr<TDMMag>& mag() {
  static std::unique_ptr<TDMMag> m;
  return m;
}
}  // namespace

TDMClt* DMClt() { return clt().get(); }
TDMMag* DMMag() { return mag().get(); }

bool OpenStockDataModules() {
  if (!clt()) clt() = std::make_unique<TDMClt>();
  if (!mag()) {
    mag() = std::make_unique<TDMMag>();
    // The module is already stored, so if this throws DMMag() is still non-null and a later call
    // does not repeat DataModuleCreate.
    try {
      mag()->DataModuleCreate();
    } catch (const std::exception& e) {
      // The stock file can be chosen with "Configurazione".
      ui::error(QString::fromUtf8(e.what()));
    }
  }
  try {
    // On false both modules stay allocated until FreeStockDataModules.
    if (!clt()->ApriConfig()) return false;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  mag()->no_stampefr4 = clt()->no_stampefr4;
  return true;
}

void FreeStockDataModules() {
  mag().reset();
  clt().reset();
}

}  // namespace stock
