/*
 * Serves a folder path from one shared string while that is filled, else computes it anew.
 */
#include "UserDataFolder.h"

#include "Folders.h"

namespace {
QString g_userDataFolder;
}

QString GetUserDataFolder() {
  if (!g_userDataFolder.isEmpty()) return g_userDataFolder;
  return settings::userDataFolder() + QStringLiteral("/Quor Software/Lumetra");
}

void CacheUserDataFolder() {
  // Emptied first, or GetUserDataFolder would return the old value.
  g_userDataFolder.clear();
  g_userDataFolder = GetUserDataFolder();
}

void ForgetUserDataFolder() { g_userDataFolder.clear(); }
