#pragma once
// The screen table of the summaries program: one entry per command tag 1 to 27
// (the command's position in the command list; position 0 is "Periodo"). Group
// 'C' shows only with the accounting summaries, 'A' only with the patient-registry
// summaries. navGroup is the navigation-bar group (1 "Sui dati contabili", 2 "Sui
// dati clinici", 3 "Movimenti generali", 4 "Anagrafiche", 5 "Sistema TS", 0 none).
#include <QString>
#include <vector>

struct TRiepScreenEntry {
  int tag;
  const char* command;  // "ActionPrimaNota"
  QString caption;
  QString hint;
  const char* screenClass;  // empty: the entry opens nothing (11)
  char group;
  int navGroup;
  int navDesc;
};

const std::vector<TRiepScreenEntry>& RiepScreenTable();
// The entry of a tag; nullptr for 0 and tags out of range.
const TRiepScreenEntry* RiepScreenEntry(int tag);
// Whether the command of the tag is shown with these summaries enabled.
bool RiepScreenShown(int tag, bool contab, bool anag);
