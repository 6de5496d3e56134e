/*
 * Keeps the chart's background pictures and their zone texts as rows of SFONDI, looked up by NOME.
 * Zone texts are read from files: a main one for ZONE and an .ncz of the same base name for
 * DIALOGHI. Queries run on the transaction given to the store, and each public change ends in
 * Commit. WriteZones is the exception: it leaves the commit to Replace and ImportZones, so their
 * updates are committed together. Unreadable files and names already in use are reported as
 * std::runtime_error.
 */
#include "BackgroundStore.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#include "FbDatabase.h"

namespace chart {

namespace {

// Only the last extension is replaced and the folder is kept: "dir/a.b.txt" with ".ncz" gives
// "dir/a.b.ncz".
QString sibling(const QString& file, const char* ext) {
  const QFileInfo fi(file);
  return fi.dir().filePath(fi.completeBaseName() + QLatin1String(ext));
}

}  // namespace

QString ReadTextFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("File non leggibile: %1").arg(path).toStdString());
  return QString::fromUtf8(f.readAll());
}

TBackgroundStore::TBackgroundStore(db::Database* database, db::Transaction* transaction) : m_db(database), m_tr(transaction) {}

// Falls back to the database's default transaction when none was given, and does nothing if no
// transaction is active. The retaining commit makes the changes permanent but keeps the
// transaction usable for the next call.
void TBackgroundStore::Commit() {
  db::Transaction* tr = m_tr ? m_tr : m_db->defaultTransaction();
  if (tr && tr->inTransaction()) tr->commitRetaining();
}

// A modulo of 0 means every module. That statement has no MODULO parameter, hence the conditional
// bind.
QList<TBackground> TBackgroundStore::List(int modulo) const {
  QList<TBackground> out;
  db::Query q(m_db, m_tr);
  q.setSQL(modulo != 0 ? QStringLiteral("select NOME, MODULO, GRAFICO_IE, ZONE from SFONDI where MODULO = :MODULO order by NOME")
                       : QStringLiteral("select NOME, MODULO, GRAFICO_IE, ZONE from SFONDI order by NOME"));
  if (modulo != 0) q.bind(QStringLiteral("MODULO"), modulo);
  q.execute();
  while (q.next())
    out.append({q.variant(0).toString().trimmed(), q.variant(1).toInt(), q.variant(2).toByteArray(), q.variant(3).toString()});
  return out;
}

bool TBackgroundStore::Exists(const QString& nome) const {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("select count(*) from SFONDI where NOME = :NOME"));
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
  return q.next() && q.variant(0).toInt() > 0;
}

void TBackgroundStore::Add(const QString& nome, int modulo, const QByteArray& jpeg, const QString& zoneFile) {
  if (nome.trimmed().isEmpty()) throw std::runtime_error("Nome dello sfondo mancante");
  if (Exists(nome)) throw std::runtime_error(QStringLiteral("Nome dello sfondo già usato: %1").arg(nome).toStdString());
  QString zone = QStringLiteral("GL");
  // Stays unset when there is no zone file, so DIALOGHI is then stored as null while ZONE gets
  // "GL".
  QVariant dialoghi;
  if (!zoneFile.isEmpty() && QFileInfo::exists(zoneFile)) {
    zone = ReadTextFile(zoneFile);
    const QString ncz = sibling(zoneFile, ".ncz");
    // Without an .ncz file the default depends on the module: empty text for module 1, "GL" for
    // the others. WriteZones applies the same rule.
    dialoghi = QFileInfo::exists(ncz) ? ReadTextFile(ncz) : (modulo == 1 ? QString() : QStringLiteral("GL"));
  }
  db::Query q(m_db, m_tr);
  // TRANSPARENT and RIEMPIMENTO are small integers in the schema: "not transparent" is 0
  // and the white fill (16777215) does not fit, so the fill stays unset (the chart reads neither).
  q.setSQL(QStringLiteral("insert into SFONDI (NOME, MODULO, TRANSPARENT, DIRECTION, GRAFICO_IE, ZONE, DIALOGHI) "
                          "values (:NOME, :MODULO, 0, 0, :GRAFICO_IE, :ZONE, :DIALOGHI)"));
  q.bind(QStringLiteral("NOME"), nome);
  q.bind(QStringLiteral("MODULO"), modulo);
  q.bind(QStringLiteral("GRAFICO_IE"), jpeg);
  q.bind(QStringLiteral("ZONE"), zone.toUtf8());
  q.bind(QStringLiteral("DIALOGHI"), dialoghi.isNull() ? QVariant() : QVariant(dialoghi.toString().toUtf8()));
  q.execute();  // a statement that fails leaves no row
  Commit();
}

void TBackgroundStore::WriteZones(const QString& nome, int modulo, const QString& zoneFile) {
  // Both files are read before the update runs, so an unreadable one throws with the stored zones
  // still unchanged.
  const QString zone = ReadTextFile(zoneFile);
  const QString ncz = sibling(zoneFile, ".ncz");
  const QString dialoghi = QFileInfo::exists(ncz) ? ReadTextFile(ncz) : (modulo == 1 ? QString() : QStringLiteral("GL"));
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("update SFONDI set ZONE = :ZONE, DIALOGHI = :DIALOGHI where NOME = :NOME"));
  q.bind(QStringLiteral("ZONE"), zone.toUtf8());
  q.bind(QStringLiteral("DIALOGHI"), dialoghi.toUtf8());
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
}

void TBackgroundStore::Replace(const QString& nome, const QByteArray& jpeg, const QString& zoneFile) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("update SFONDI set GRAFICO_IE = :GRAFICO_IE where NOME = :NOME"));
  q.bind(QStringLiteral("GRAFICO_IE"), jpeg);
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
  // Without an existing zone file only the picture changes and the stored zones stay.
  if (!zoneFile.isEmpty() && QFileInfo::exists(zoneFile)) {
    const TBackground b = Find(nome);
    // The row's own module selects the DIALOGHI default; module 1 is assumed when the name is not
    // found.
    WriteZones(nome, b.nome.isEmpty() ? 1 : b.modulo, zoneFile);
  }
  Commit();
}

void TBackgroundStore::Remove(const QString& nome) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("delete from SFONDI where NOME = :NOME"));
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
  Commit();
}

// Returns false, without touching the database, when the trimmed new name is blank or equal to the
// old one: "A" to " A " is no change. A name already taken throws.
bool TBackgroundStore::Rename(const QString& nome, const QString& nuovo) {
  const QString n = nuovo.trimmed();
  if (n.isEmpty() || n == nome) return false;
  if (Exists(n)) throw std::runtime_error(QStringLiteral("Nome dello sfondo già usato: %1").arg(n).toStdString());
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("update SFONDI set NOME = :NUOVO where NOME = :NOME"));
  q.bind(QStringLiteral("NUOVO"), n);
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
  Commit();
  return true;
}

// Unlike Replace, it does not check that the file exists: a missing one throws from ReadTextFile
// before anything is written.
void TBackgroundStore::ImportZones(const QString& nome, const QString& zoneFile) {
  const TBackground b = Find(nome);
  WriteZones(nome, b.nome.isEmpty() ? 1 : b.modulo, zoneFile);
  Commit();
}

// Changes ZONE alone; DIALOGHI keeps its value.
void TBackgroundStore::SetZone(const QString& nome, const QString& zone) {
  db::Query q(m_db, m_tr);
  q.setSQL(QStringLiteral("update SFONDI set ZONE = :ZONE where NOME = :NOME"));
  q.bind(QStringLiteral("ZONE"), zone.toUtf8());
  q.bind(QStringLiteral("NOME"), nome);
  q.execute();
  Commit();
}

// Goes through the full list, pictures included, and compares case-sensitively with the trimmed
// names. An empty nome in the result means not found, which is what the callers test.
TBackground TBackgroundStore::Find(const QString& nome) const {
  for (const TBackground& b : List(0))
    if (b.nome == nome) return b;
  return {};
}

// For "x.jpg" the text goes to "x.txt" in the same folder. An empty zone writes nothing and leaves
// any file already there.
void WriteZoneFileBeside(const QString& pictureFile, const QString& zone) {
  if (zone.isEmpty()) return;
  QSaveFile zones(sibling(pictureFile, ".txt"));
  const QByteArray text = zone.toUtf8();
  // The order matters: commit() is reached only after a complete write. Until then QSaveFile works
  // on a temporary file, so a failure leaves an earlier zone file intact.
  if (!zones.open(QIODevice::WriteOnly) || zones.write(text) != text.size() || !zones.commit())
    throw std::runtime_error(QStringLiteral("File non scrivibile: %1").arg(zones.fileName()).toStdString());
}

}  // namespace chart
