/*
 * Holds the program's single dialog table, filled at startup and read by the data module, and the
 * open analysis window's pointer.
 */
#include "DMDialogs.h"

#include "LogFile.h"

TDMDialogs& DMDialogs() {
  static TDMDialogs table;
  return table;
}

void DialogMissing(const char* dialog) {
  WriteLogLine(QStringLiteral("%1: finestra non presente in questo programma").arg(QString::fromLatin1(dialog)),
               QStringLiteral("messaggi"));
}

IClinicaAnalisiPrevDialog*& ClinicaAnalisiPrevOpen() {
  static IClinicaAnalisiPrevDialog* open = nullptr;
  return open;
}
