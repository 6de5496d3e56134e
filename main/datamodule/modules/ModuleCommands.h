#pragma once
// The commands that open the chart libraries bound through the delay-load
// tables: the periodontal chart (libLMPerio.so, ShowPerioFrm) and the implant
// chart (libLMImplant.so, ShowImplantFrm); the chart host modules and the drug
// handbook through TModulesGateway (its BindCommands and UpdateCommands, which
// these call on the data module's gateway; DMCltModulesContext.cpp).
class TDMClt;

namespace modules {
void BindModuleCommands(TDMClt& dm);
void UpdateModuleCommands(TDMClt& dm);
}  // namespace modules
