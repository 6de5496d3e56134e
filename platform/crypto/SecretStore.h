#pragma once
// The one store of the passwords and tokens the suite keeps for other services
// (database server, FTP, SMTP, cloud, Google): enciphered at rest.
//
// Two keys, chosen by where the secret lives:
// - the installation's key, for every secret kept where all workstations of the
//   practice read it (config.ini and the other files of the program's folder,
//   the configuration database, the data files): programFolder()/secrets.key,
//   beside config.ini, so every program of the suite on every workstation finds it;
// - the user's key, only for secrets kept in the user's own settings (user
//   registry, per-user INI files): userConfigFolder()/Quor Software/secrets.key.
// Each key file holds 64 hex digits and is created at the first Seal that needs
// it, readable and writable by its owner only where the platform allows.
//
// Stored form: a prefix naming the key ("LMS1:" installation, "LMU1:" user) +
// base64 of a TEncryption stream (AES-256-GCM) whose key text is that key. Open
// takes the key the prefix names. A stored text without a prefix is an older
// clear value: Open gives it back as it stands, and the next save seals it.
#include <QString>

#include "LmError.h"

namespace settings {
class IniFile;
}

namespace secrets {

// Why a sealed value could not be read or a value could not be sealed (Italian,
// naming the key file).
class SecretError : public lm::Error {
public:
  using lm::Error::Error;
};

enum class KeyScope {
  Installation,  // shared by every workstation and user of the practice
  User,          // the user's own settings only
};

inline constexpr const char* kPrefix = "LMS1:";      // sealed with the installation's key
inline constexpr const char* kUserPrefix = "LMU1:";  // sealed with the user's key

// Whether a stored text is in a sealed form (either prefix).
bool IsSealed(const QString& stored);

// The stored form of a clear value; an empty value stays empty. Creates the
// scope's key file when there is none. Throws SecretError when the key file is
// unreadable, damaged or cannot be created, or the cipher library cannot be opened.
QString Seal(const QString& clear, KeyScope scope = KeyScope::Installation);

// The clear value of a stored text: a sealed text deciphered with the key its
// prefix names, any other text as it stands. Throws SecretError when a sealed
// text cannot be read (no key file, another key, damage); the stored text is
// never touched and no key file is created.
QString Open(const QString& stored);

// The scope's key file (it may not exist yet).
QString KeyFilePath(KeyScope scope = KeyScope::Installation);

// A secret kept in an INI file: read through Open (the default when the key is
// missing) and written sealed with the scope's key.
QString ReadIni(settings::IniFile& ini, const QString& section, const QString& key, const QString& def = QString());
void WriteIni(settings::IniFile& ini, const QString& section, const QString& key, const QString& clear,
              KeyScope scope = KeyScope::Installation);

}  // namespace secrets
