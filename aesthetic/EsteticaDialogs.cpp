#include "EsteticaDialogs.h"

#include "LogFile.h"
#include "Prompter.h"

std::map<QString, TEsteticaDialog>& EsteticaDialogs() {
  static std::map<QString, TEsteticaDialog> table;
  return table;
}

bool ApriDialogoEstetica(const QString& className, TCartelleEstetica& chart) {
  const auto it = EsteticaDialogs().find(className);
  if (it == EsteticaDialogs().end() || !it->second) {
    WriteLogLine(QStringLiteral("Medicina Estetica, %1: servizio non ancora disponibile").arg(className),
                 QStringLiteral("messaggi"));
    ui::showMessage(QStringLiteral("Funzione non ancora disponibile in questa versione"));
    return false;
  }
  return it->second(chart);
}
