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
  // A chart window's layout renderer (1045, 102): the store's pictures through the
  // FTP client, its cache folder and the path aliases.
  std::function<void(TDMClt&, void* renderer)> RegisterRenderer;
  // A file dropped on a chart window's layout (1045, 104): the renderer's DraggedFile
  // stored as an image of the folder; false when it was not.
  std::function<bool(TDMClt&, void* renderer)> StoreDraggedFile;
};
TLayoutLink& LayoutLink();
