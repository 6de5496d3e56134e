#pragma once
// The library of chart backgrounds (table SFONDI of the configuration database) as the
// background dialog keeps it: list by module, add, replace the picture, delete, rename,
// zone import from a ".txt" file (and its ".ncz" dialogue file), export. Every change is
// committed at once; a failed one leaves nothing behind and throws with the database's
// message.
#include <QByteArray>
#include <QList>
#include <QString>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace chart {

struct TBackground {
  QString nome;
  int modulo = 0;
  QByteArray picture;  // GRAFICO_IE
  QString zone;
};

class TBackgroundStore {
public:
  TBackgroundStore(db::Database* database, db::Transaction* transaction);
  // The backgrounds of a module by name (0: every module).
  QList<TBackground> List(int modulo) const;
  bool Exists(const QString& nome) const;
  // A new background: the JPEG, zones from zoneFile when it exists, else "GL".
  // Throws "Nome dello sfondo già usato: " when the name is taken.
  void Add(const QString& nome, int modulo, const QByteArray& jpeg, const QString& zoneFile);
  // A new picture; zones imported when zoneFile exists.
  void Replace(const QString& nome, const QByteArray& jpeg, const QString& zoneFile);
  void Remove(const QString& nome);
  // False (nothing changed) for an empty or unchanged name; throws when taken.
  bool Rename(const QString& nome, const QString& nuovo);
  // ZONE := the zone file's text; DIALOGHI := the ".ncz" beside it, else empty for
  // module 1 and "GL" for other modules. Throws when the zone file cannot be read.
  void ImportZones(const QString& nome, const QString& zoneFile);
  // The zones typed in place (DIALOGHI stays).
  void SetZone(const QString& nome, const QString& zone);
  // One background; nome empty when there is none of that name.
  TBackground Find(const QString& nome) const;

private:
  void WriteZones(const QString& nome, int modulo, const QString& zoneFile);
  void Commit();
  db::Database* m_db;
  db::Transaction* m_tr;
};

// A text file as stored (UTF-8); throws when it cannot be read.
QString ReadTextFile(const QString& path);
// The zones of an exported picture: nothing when empty, else a ".txt" of the picture's
// name beside it. Throws when it cannot be written.
void WriteZoneFileBeside(const QString& pictureFile, const QString& zone);

}  // namespace chart
