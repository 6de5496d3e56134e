/*
 * Fills one shared TQsLocale on the first call and returns that same object afterwards.
 */
#include "AgLocale.h"

#include "Folders.h"

TQsLocale& AgLocale() {
  static TQsLocale locale;
  static bool loaded = false;
  if (!loaded) {
    loaded = true;
    locale.LoadDll(settings::programFolder() + QStringLiteral("/LMAg_ita.txt"));
  }
  return locale;
}
