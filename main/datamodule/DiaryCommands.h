#pragma once
// The dated lines of the clinical diary: "Data corrente nel diario clinico"
// (today's date and a tab), "Data corrente + OP nel diario clinico" (date, blank,
// operator code, tab) and "Inserisci Linea" (a typical note of kind 2 after date
// and tab, with the operator's code for an operator with noLimitNote). Each goes at
// the end of the registered diary editor; nothing on a read-only folder.
#include <QString>

class TDMClt;

// The line of a command: tag 0, 100 or 1 (the latter with the picked note); empty: none.
QString DiaryCommandLine(TDMClt& dm, int tag, const QString& note = QString());
void BindDiaryCommands(TDMClt& dm);
