/*
 * Turns passwords into prefixed base64 text and back, using a key file chosen by scope. Seal reads
 * the key, creates it only when the file is absent, enciphers and adds the prefix; Open goes the
 * other way and picks the scope from the prefix. The INI helpers pass their values through these
 * two. No key is kept in memory between calls: the file is read again each time, so a replaced key
 * file or a changed folder takes effect at once.
 */
#include "SecretStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Encryption.h"
#include "Folders.h"
#include "IniFile.h"

namespace secrets {

namespace {

constexpr int kKeyBytes = 32;
// One block holds any secret we keep; the stream's own header carries the size.
constexpr int kBlock = 4096;

QString keyFileError(const QString& what, KeyScope scope) {
  // The two-argument arg replaces both markers in one pass, so a percent sign in the path is not
  // taken for a marker.
  return QStringLiteral("%1 (file %2). Le password salvate con questa chiave vanno digitate di nuovo nelle impostazioni.")
      .arg(what, QDir::toNativeSeparators(KeyFilePath(scope)));
}

const char* prefixOf(KeyScope scope) { return scope == KeyScope::User ? kUserPrefix : kPrefix; }

// The key text of the file, or empty when there is no file; throws when the file
// is there but cannot be read or is not a key.
QString readKey(KeyScope scope) {
  QFile f(KeyFilePath(scope));
  if (!f.exists()) return {};
  if (!f.open(QIODevice::ReadOnly))
    throw SecretError(keyFileError(QStringLiteral("Impossibile leggere il file della chiave delle password"), scope));
  // Reads at most 128 bytes, enough for the 64 digits and some surrounding white space, however
  // large the file is.
  const QByteArray text = f.read(4 * kKeyBytes).trimmed();
  const QByteArray raw = QByteArray::fromHex(text);
  // fromHex skips characters that are not hex digits, so the length alone proves little; encoding
  // the bytes again and comparing catches those. An existing but empty file also fails here, so it
  // is reported rather than replaced by a new key.
  if (text.size() != 2 * kKeyBytes || raw.size() != kKeyBytes || raw.toHex() != text.toLower())
    throw SecretError(keyFileError(QStringLiteral("Il file della chiave delle password è danneggiato"), scope));
  // The cipher takes this text itself as its key, not the decoded bytes, so the letters' case must
  // be made uniform or the same key would decipher nothing.
  return QString::fromLatin1(text.toLower());
}

// A new key, written to a private temporary file and linked to its name, so a
// reader never sees half a key and two programs starting together agree on one.
QString createKey(KeyScope scope) {
  const QString path = KeyFilePath(scope);
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder))
    throw SecretError(keyFileError(QStringLiteral("Impossibile creare la cartella della chiave delle password"), scope));
  QByteArray raw(kKeyBytes, '\0');
  // Fills the 32 bytes as eight 32-bit words from the system's generator.
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                       reinterpret_cast<quint32*>(raw.data() + raw.size()));
  const QByteArray text = raw.toHex();
  const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".%1.tmp").arg(::getpid()));
  const QByteArray dest = QFile::encodeName(path);
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  bool ok = fd >= 0;
  if (ok) {
    // fchmod sets the mode even when a leftover temporary file was reopened, where the mode given
    // to open has no effect. A short write counts as failure, and fsync comes before the link
    // gives the file its final name.
    ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size() &&
         ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
  }
  // link, unlike rename, does not replace an existing file. EEXIST means another program's key is
  // already there, and that key must win because values may already be sealed with it.
  if (ok && ::link(tmp.constData(), dest.constData()) != 0 && errno != EEXIST) ok = false;
  ::unlink(tmp.constData());
  if (!ok)
    throw SecretError(keyFileError(QStringLiteral("Impossibile creare il file della chiave delle password"), scope));
  return readKey(scope);  // ours, or the one another program linked first
}

}  // namespace

QString KeyFilePath(KeyScope scope) {
  if (scope == KeyScope::User) return settings::userConfigFolder() + QStringLiteral("/Quor Software/secrets.key");
  return settings::programFolder() + QStringLiteral("/secrets.key");
}

bool IsSealed(const QString& stored) {
  return stored.startsWith(QLatin1String(kPrefix)) || stored.startsWith(QLatin1String(kUserPrefix));
}

QString Seal(const QString& clear, KeyScope scope) {
  if (clear.isEmpty()) return {};
  QString key = readKey(scope);
  // Reached only when there is no file: a damaged or unreadable one has already thrown, so it is
  // never overwritten.
  if (key.isEmpty()) key = createKey(scope);
  TEncryption cipher(key, kBlock);
  const QByteArray out = cipher.Encrypt(clear.toUtf8());
  if (out.isEmpty())
    throw SecretError(QStringLiteral("Impossibile cifrare la password: %1").arg(cipher.ErrorText()));
  return QLatin1String(prefixOf(scope)) + QString::fromLatin1(out.toBase64());
}

QString Open(const QString& stored) {
  if (!IsSealed(stored)) return stored;
  const KeyScope scope = stored.startsWith(QLatin1String(kUserPrefix)) ? KeyScope::User : KeyScope::Installation;
  const QString key = readKey(scope);
  if (key.isEmpty())
    throw SecretError(keyFileError(QStringLiteral("Manca il file della chiave con cui sono state cifrate le password"), scope));
  // Text that is not valid base64 decodes to an empty array and is reported below as damage.
  const QByteArray raw = QByteArray::fromBase64(stored.mid(int(qstrlen(prefixOf(scope)))).trimmed().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  TEncryption cipher(key, kBlock);
  QByteArray plain;
  if (raw.isEmpty() || !cipher.Decrypt(raw, plain)) {
    // A non-empty text here means the library could not be opened, so the user is not told to type
    // the password again.
    if (!cipher.ErrorText().isEmpty())
      throw SecretError(QStringLiteral("Impossibile decifrare la password: %1").arg(cipher.ErrorText()));
    throw SecretError(keyFileError(
        QStringLiteral("La password salvata non si può decifrare: è danneggiata o cifrata con un'altra chiave"), scope));
  }
  return QString::fromUtf8(plain);
}

QString ReadIni(settings::IniFile& ini, const QString& section, const QString& key, const QString& def) {
  return Open(ini.ReadString(section, key, def));
}

void WriteIni(settings::IniFile& ini, const QString& section, const QString& key, const QString& clear,
              KeyScope scope) {
  // Seal runs before WriteString, so when it throws the old value stays in the file.
  ini.WriteString(section, key, Seal(clear, scope));
}

}  // namespace secrets
