#pragma once
// The one store of the passwords and tokens the suite keeps for other services
// (database server, FTP, SMTP, cloud, Google): enciphered at rest with a key of
// the user's own, never in the program's folder.
//
// Stored form: "LMS1:" + base64 of a TEncryption stream (AES-256-GCM) whose key
// text is the user's key. The key file is userConfigFolder()/Quor Software/secrets.key
// (64 hex digits), created at the first Seal with mode 0600.
// A stored text without the prefix is an older clear value: Open gives it back
// as it stands, and the next save stores it sealed.
#include <QString>

#include "LmError.h"

namespace settings {
class IniFile;
}

namespace secrets {

// Why a sealed value could not be read or a value could not be sealed (Italian).
class SecretError : public lm::Error {
public:
  using lm::Error::Error;
};

inline constexpr const char* kPrefix = "LMS1:";

// Whether a stored text is in the sealed form (prefix).
bool IsSealed(const QString& stored);

// The stored form of a clear value; an empty value stays empty. Creates the key
// file when there is none. Throws SecretError when the key file is unreadable,
// damaged or cannot be created, or the cipher library cannot be opened.
QString Seal(const QString& clear);

// The clear value of a stored text: a sealed text deciphered, any other text as
// it stands. Throws SecretError when a sealed text cannot be read (no key file,
// another key, damage); the stored text is never touched.
QString Open(const QString& stored);

// The key file's path (it may not exist yet).
QString KeyFilePath();

// A secret kept in an INI file: read through Open (the default when the key is
// missing) and written sealed.
QString ReadIni(settings::IniFile& ini, const QString& section, const QString& key, const QString& def = QString());
void WriteIni(settings::IniFile& ini, const QString& section, const QString& key, const QString& clear);

}  // namespace secrets
