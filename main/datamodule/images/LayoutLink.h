#pragma once
// The data module's way to the layout windows (main/images/layouts), reached
// without their headers: RegisterLayoutCommands() fills the calls when the program
// starts; until then the commands refuse as not available yet.
#include <functional>

class TDMClt;

struct TLayoutLink {
  std::function<void(TDMClt&)> ImpStatus;             // "Impostazioni status"
  std::function<void(TDMClt&, int tag)> StatusAdd;    // "Nuovo status" (tag 0: the free board offered)
  std::function<void(TDMClt&)> Export;                // "Esporta immagini"
};
TLayoutLink& LayoutLink();
