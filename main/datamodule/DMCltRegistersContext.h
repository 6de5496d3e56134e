#pragma once
// The data module's side of registers::TRegistersContext (registers/RegistersContext.h):
// one per data module, made on first use as its child and freed with it.
class TDMClt;
namespace registers {
class TRegistersContext;
}

registers::TRegistersContext& RegistersContextOf(TDMClt& dm);
