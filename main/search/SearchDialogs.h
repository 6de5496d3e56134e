#pragma once
// Fills the data module's dialog table (DMDialogs.h) with this folder's
// dialogs: the patient search and the deletion choice. The program calls it
// once at start.
void RegisterSearchDialogs();
