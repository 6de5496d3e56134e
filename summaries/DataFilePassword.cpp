#include "DataFilePassword.h"

#include "FbDatabase.h"
#include "PasswordHash.h"
#include "Prompter.h"

namespace {

// Leaves the file as it was found: committed and disconnected on every way out.
struct Disconnect {
  db::Database& d;
  ~Disconnect() {
    try {
      if (d.connected()) d.close();
    } catch (...) {
    }
  }
};

}  // namespace

bool CheckDataFilePassword(db::Database& database, const QString& known) {
  if (!database.connected()) database.open();
  Disconnect guard{database};
  db::Transaction* tr = database.defaultTransaction();
  tr->startIfNeeded();
  QString stored;
  {
    db::Query q(&database, tr);
    q.setSQL(QStringLiteral("Select PASSWD from impostazioni"));
    q.execute();
    if (q.next()) stored = q.value(0).asString();
  }
  tr->commit();
  if (FilePasswordKnown(known, stored)) return true;
  QString typed;
  if (!ui::passwordQuery(QStringLiteral("Introdurre la password"),
                         QStringLiteral("Password di accesso al file \r\n") + database.databaseName(), typed))
    return false;
  bool rehash = false;
  if (!DataFilePasswordMatches(typed, stored, &rehash)) {
    ui::showMessage(QStringLiteral("Password errata"));
    return false;
  }
  if (rehash) {
    // A clear or case-keeping password of an older file is replaced by today's hash once it matched.
    tr->start();
    db::Query q(&database, tr);
    q.setSQL(QStringLiteral("update IMPOSTAZIONI set PASSWD = :P where PASSWD = :OLD"));
    q.bind(QStringLiteral("P"), DataFilePasswordHash(typed));
    q.bind(QStringLiteral("OLD"), stored);
    q.execute();
    tr->commit();
  }
  return true;
}
