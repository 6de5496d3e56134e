/*
 * Keeps the synchronisation settings in an XML tree in memory, loaded on construction through
 * TFileCrypt. The typed getters and setters all go through readText and writeText on that tree, so
 * a change reaches the disk only when ScriviFile is called. The lock file and the authorisation
 * text are independent of the tree: they are looked up on disk at each call, the lock in the
 * current folder and the authorisation beside the program.
 */
#include "GoggleSync.h"

#include "FileCrypt.h"
#include "Folders.h"
#include "IniFile.h"
#include "SecretStore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

const QString TGoggleSync::LockFileName = QStringLiteral("GoggleSync.pid");
const QString TGoggleSync::TokenFileName = QStringLiteral("SyncGoogle.ini");

namespace {
const QString Root = QStringLiteral("Sincro");
QString lockPath() { return QDir::current().filePath(TGoggleSync::LockFileName); }
}  // namespace

TGoggleSync::TGoggleSync() : TGoggleSync(settings::programFolder() + QStringLiteral("/GoggleSync.cpd")) {}

TGoggleSync::TGoggleSync(const QString& fileName) : m_fileName(fileName) { load(); }

void TGoggleSync::load() {
  // An empty root goes in first, so reads and writes find a document element even when the file
  // yields nothing usable.
  m_doc = QDomDocument();
  m_doc.appendChild(m_doc.createElement(Root));
  const QByteArray content = TFileCrypt::LeggiFile(m_fileName, &m_damaged);
  if (content.isEmpty())
    return;
  QDomDocument loaded;
  // Content that is not XML, or has another root, is dropped: the empty document stays and the
  // getters return their defaults.
  if (loaded.setContent(content) && loaded.documentElement().tagName() == Root)
    m_doc = loaded;
  else
    m_damaged = true;
}

QString TGoggleSync::readText(const QString& name, const QString& def) const {
  const QDomElement e = m_doc.documentElement().firstChildElement(name);
  return e.isNull() ? def : e.text();
}

int TGoggleSync::readInt(const QString& name, int def) const {
  bool ok = false;
  // A missing element reads as empty text, which toInt refuses, so it gives def just as "abc"
  // does.
  const int v = readText(name, QString()).trimmed().toInt(&ok);
  return ok ? v : def;
}

bool TGoggleSync::readBool(const QString& name, bool def) const {
  const QString t = readText(name, QString()).trimmed();
  if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
    return true;
  if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
    return false;
  return def;
}

void TGoggleSync::writeText(const QString& name, const QString& value) {
  QDomElement root = m_doc.documentElement();
  QDomElement e = root.firstChildElement(name);
  if (e.isNull())
    e = root.appendChild(m_doc.createElement(name)).toElement();
  // The old content must go first, or text() would join both: 15 followed by 30 would read as
  // "1530".
  while (e.hasChildNodes())
    e.removeChild(e.firstChild());
  e.appendChild(m_doc.createTextNode(value));
}

QString TGoggleSync::FileList() const { return readText(QStringLiteral("FileList"), QString()); }
void TGoggleSync::SetFileList(const QString& v) { writeText(QStringLiteral("FileList"), v); }
int TGoggleSync::MetodoSync() const { return readInt(QStringLiteral("MetodoSync"), 0); }
void TGoggleSync::SetMetodoSync(int v) { writeText(QStringLiteral("MetodoSync"), QString::number(v)); }
int TGoggleSync::TimerSync() const { return readInt(QStringLiteral("TimerSync"), 15); }
void TGoggleSync::SetTimerSync(int v) { writeText(QStringLiteral("TimerSync"), QString::number(v)); }
QString TGoggleSync::User() const { return readText(QStringLiteral("User"), QString()); }
void TGoggleSync::SetUser(const QString& v) { writeText(QStringLiteral("User"), v); }
QString TGoggleSync::Password() const { return secrets::Open(readText(QStringLiteral("Password"), QString())); }
// Sealed before it enters the tree, so readText("Password") yields the sealed text and Password()
// is the way to the clear one.
void TGoggleSync::SetPassword(const QString& v) { writeText(QStringLiteral("Password"), secrets::Seal(v)); }
int TGoggleSync::Tempo() const { return readInt(QStringLiteral("Tempo"), 0); }
void TGoggleSync::SetTempo(int v) { writeText(QStringLiteral("Tempo"), QString::number(v)); }
int TGoggleSync::ModCanc() const { return readInt(QStringLiteral("ModCanc"), 1); }
void TGoggleSync::SetModCanc(int v) { writeText(QStringLiteral("ModCanc"), QString::number(v)); }
bool TGoggleSync::OPWhere() const { return readBool(QStringLiteral("OPWhere"), false); }
void TGoggleSync::SetOPWhere(bool v) {
  writeText(QStringLiteral("OPWhere"), v ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TGoggleSync::Lock() const {
  const QFileInfo fi(lockPath());
  if (!fi.exists())
    return false;
  // Only the calendar day counts, not the age: a file written at 23:50 is already stale at 00:10.
  // This query can therefore delete the file.
  if (fi.lastModified().date() < QDate::currentDate()) {
    QFile::remove(fi.filePath());
    return false;
  }
  return true;
}

void TGoggleSync::SetLock(bool on) {
  const QString p = lockPath();
  if (on) {
    // An existing file is left alone and keeps its old date. Call Lock() first, so that a stale
    // file is cleared and a new one gets today's date.
    if (QFile::exists(p))
      return;
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Text))
      f.write("syncing\n");
  } else if (QFile::exists(p)) {
    QFile::remove(p);
  }
}

QString TGoggleSync::FOAth() const {
  const QString ini = QDir(settings::programFolder()).filePath(TokenFileName);
  if (!QFile::exists(ini))
    return {};
  const QString computer = ComputerSection();
  settings::IniFile f(ini);
  if (computer.isEmpty() || !f.SectionExists(computer))
    return {};
  return QStringLiteral("Autorizzazione richiesta per ") + f.ReadString(computer, QStringLiteral("Utente"));
}

QString TGoggleSync::ComputerSection() { return QSysInfo::machineHostName().left(31); }

void TGoggleSync::ScriviFile() {
  TFileCrypt::ScriviFile(m_fileName, m_doc.toByteArray(1));
  // Reached only when the write did not throw, so a failed save keeps the damaged mark.
  m_damaged = false;
}
