#pragma once
// Where the suite finds its own files: the program's folder ("beside the
// program") and the user's configuration folder (roaming application data).
#include <QString>

namespace settings {

// Folder of the running executable, without a trailing separator.
// QCoreApplication::applicationDirPath() when an application object exists,
// the folder of /proc/self/exe otherwise. setProgramFolder() overrides it.
QString programFolder();
// Empty text restores the real folder. For tests and tools.
void setProgramFolder(const QString& folder);

// The user's configuration folder (XDG config home), without a trailing separator.
// Overridden by setUserConfigFolder() or, when that was not called, by the
// environment variable LM_CONFIG_HOME; tests set one of them so they never
// touch the real home.
QString userConfigFolder();
void setUserConfigFolder(const QString& folder);

// The user's data folder (XDG data home, the local application-data folder).
// Overridden by setUserDataFolder(), else LM_DATA_HOME; when neither is set but
// the configuration folder is overridden, that folder serves for both, so a
// test that sets one override keeps every per-user file out of the real home.
QString userDataFolder();
void setUserDataFolder(const QString& folder);

// A path built from stored text that may use either separator: "\" become "/".
QString nativePath(const QString& storedPath);

}  // namespace settings
