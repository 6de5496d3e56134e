/*
 * Hands a treatment's stock unload to a library whose entries are looked up by name at each call.
 * ScaricaMagazzinoTerapia takes both calls from StockLibraryCalls, runs ApriConfig before
 * ScaricoDaTerapia, and turns a std::exception from either into a message and false.
 */
#include "StockUnload.h"

#include "LmError.h"
#include "OnDemandLibrary.h"
#include "Prompter.h"

namespace chartrows {

namespace {
loader::OnDemandLibrary& stockLibrary() {
  // Built on the first call and shared by every lookup after it.
  static loader::OnDemandLibrary lib("libLMMagazDyn.so", loader::OnDemandLibrary::Suite);
  return lib;
}
template <class F>
F entry(const char* name) {
  F fn = nullptr;
  if (!stockLibrary().resolve(name, fn)) throw lm::Error(stockLibrary().error());
  return fn;
}
}  // namespace

TStockUnloadCalls StockLibraryCalls() {
  TStockUnloadCalls c;
  c.ApriConfig = [](quintptr h) { entry<void (*)(quintptr)>("ApriConfig")(h); };
  c.ScaricoDaTerapia = [](const QString& paz, const QString& ter, const QString& op, int fase) {
    // Named locals keep the UTF-8 bytes alive until the entry returns; it receives bare pointers
    // into them.
    const QByteArray p = paz.toUtf8(), t = ter.toUtf8(), o = op.toUtf8();
    entry<void (*)(const char*, const char*, const char*, int)>("ScaricoDaTerapia")(p.constData(), t.constData(),
                                                                                      o.constData(), fase);
  };
  return c;
}

bool ScaricaMagazzinoTerapia(quintptr config, const QString& paziente, const QString& terapia, const QString& operatore,
                             int fase) {
  try {
    const TStockUnloadCalls calls = StockLibraryCalls();
    calls.ApriConfig(config);
    calls.ScaricoDaTerapia(paziente, terapia, operatore, fase);
    return true;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

}  // namespace chartrows
