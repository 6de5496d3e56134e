#pragma once
// The unload of a done treatment's materials: handed to the stock library
// (libLMMagazDyn.so beside the program, opened on first use) with the
// configuration connection, the patient's full name, the treatment code, the
// operator and the phase.
#include <QString>
#include <functional>

namespace chartrows {

struct TStockUnloadCalls {
  std::function<void(quintptr config)> ApriConfig;
  std::function<void(const QString& paziente, const QString& terapia, const QString& operatore, int fase)> ScaricoDaTerapia;
};
// The calls through the loader; a missing library or entry throws the loader's error.
TStockUnloadCalls StockLibraryCalls();

// ApriConfig then ScaricoDaTerapia; a missing library or entry is shown (false).
bool ScaricaMagazzinoTerapia(quintptr config, const QString& paziente, const QString& terapia, const QString& operatore,
                             int fase);

}  // namespace chartrows
