/*
 * Holds the dialogs in one function-local static table; at() throws for an unknown name.
 */
#include "EsteticaDialogs.h"


std::map<QString, TEsteticaDialog>& EsteticaDialogs() {
  static std::map<QString, TEsteticaDialog> table;
  return table;
}

bool ApriDialogoEstetica(const QString& className, TCartelleEstetica& chart) {
  return EsteticaDialogs().at(className)(chart);
}
