#pragma once
// The image store's windows: the record dialog the store shows, the per-file
// storage settings of the dialog table, and the store itself, registered with
// the data module. Called once by the program at start.
void RegisterImageDialogs();
