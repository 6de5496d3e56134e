/*
 * Brings a database file to the shape the programs expect: the lock procedure, wider password
 * columns, text instead of numeric or short columns, added columns and a unique key on invoice
 * numbers. EnsureFileForUse runs these steps one after another while it holds a lock on one row,
 * so that two stations do not alter the same file together. The steps look at the metadata first
 * and alter only what differs, which lets them run again on a finished file. FreeStaleLocks stands
 * apart and is not part of that sequence.
 */
#include <QScopeGuard>
#include "PatientFileUse.h"

#include <QDir>
#include <QRegularExpression>

#include "FbCancel.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "FbWriteOnce.h"
#include "LmError.h"
#include "UpgradeStatements.h"

namespace dbcheck {

namespace {

// Collapses runs of white space, so a procedure stored with other line breaks or indents still
// compares equal to the script's.
QString simplified(const QString& text) { return text.simplified(); }

// The body (from the line "AS" to the end) of a procedure statement.
QString bodyOf(const QString& statement) {
  // AS must stand alone on its line; an alias such as "X AS Y" inside a query is not taken for the
  // start of the body.
  static const QRegularExpression as(QStringLiteral("^\\s*AS\\s*$"), QRegularExpression::MultilineOption |
                                                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = as.match(statement);
  // The text starts after AS because RDB$PROCEDURE_SOURCE keeps the body without that word.
  return m.hasMatch() ? statement.mid(m.capturedEnd()) : QString();
}

}  // namespace

// The runner serves only to split the script into statements; its database is never opened and
// nothing is executed. An unreadable script and a procedure the script lacks both give an empty
// string.
QString ProcedureStatement(const QString& name, const QString& scriptFolder) {
  const QString folder = scriptFolder.isEmpty() ? settings::programFolder() : scriptFolder;
  db::Database none;
  db::ScriptRunner runner(&none, nullptr);
  try {
    runner.loadFromFile(QDir(folder).filePath(QStringLiteral("newgdbfile.txt")));
  } catch (const db::Error&) {
    return {};
  }
  // The name goes into the pattern unescaped, so it must be a plain identifier. The closing \b
  // keeps PR_LOCKREC from matching PR_LOCKREC_STALE, since the underscore counts as a word
  // character.
  const QRegularExpression head(QStringLiteral("\\bCREATE\\s+PROCEDURE\\s+%1\\b").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
  for (const QString& s : runner.statements()) {
    const QRegularExpressionMatch m = head.match(s);
    // Only the head is replaced: "CREATE PROCEDURE X (A ..." becomes "CREATE OR ALTER PROCEDURE X
    // (A ...", which works whether or not the procedure exists.
    if (m.hasMatch()) return QStringLiteral("CREATE OR ALTER PROCEDURE ") + name + s.mid(m.capturedEnd());
  }
  return {};
}

QString LockProcedureStatement(const QString& scriptFolder) {
  return ProcedureStatement(QStringLiteral("PR_LOCKREC"), scriptFolder);
}

// Returns the PC names the procedure reports, without CHAR padding. A database that was closed is
// closed again on every way out.
QStringList FreeStaleLocks(db::Database& database, const QString& identifier, int patientCode) {
  QStringList freed;
  const bool wasConnected = database.connected();
  database.open();
  // Declared before the transaction, so it runs after the transaction is destroyed and the
  // connection does not close under it.
  const auto restore = qScopeGuard([&] {
    if (!wasConnected) database.close();
  });
  db::Transaction tr(&database);
  tr.setParams({"read_committed", "rec_version", "nowait"});
  tr.start();
  bool stopped = false;
  try {
    db::Query q(&database, &tr);
    q.setSQL(QStringLiteral("select PC from PR_LOCKREC_STALE(:IDENTIFIER, :ID_AN)"));
    q.bind(QStringLiteral("IDENTIFIER"), identifier);
    q.bind(QStringLiteral("ID_AN"), patientCode);
    {
      // The procedure reads the monitoring tables, which asks every program on
      // the file for its state: one that does not answer must not hold this one
      // for ever.
      db::OperationWatch watch(database, kStaleLockCheckMs);
      try {
        q.execute();
        while (q.next()) freed << q.value(0).asString().trimmed();
      } catch (...) {
        // Must be read here: the watch is gone by the time the outer handlers run.
        stopped = watch.fired();
        throw;
      }
    }
    q.close();
    tr.commit();
  } catch (const db::Error& e) {
    if (tr.inTransaction()) tr.rollback();
    // A cancelled query arrives as an ordinary db::Error; the flag turns it into a message that
    // names the wait, with the original codes kept for the caller.
    if (stopped)
      throw db::Error(QStringLiteral("Controllo dei lock interrotto dopo %1 secondi: un altro programma sul file "
                                     "non risponde (%2)")
                          .arg(kStaleLockCheckMs / 1000)
                          .arg(e.message()),
                      e.sqlcode(), e.gdscode());
    throw;
  } catch (...) {
    if (tr.inTransaction()) tr.rollback();
    throw;
  }
  return freed;
}

// True only when the procedure was written; false covers both a body that already matches and a
// script without the statement.
bool EnsureLockProcedure(db::Database& database, const QString& scriptFolder) {
  const QString statement = LockProcedureStatement(scriptFolder);
  if (statement.isEmpty()) return false;
  const bool wasConnected = database.connected();
  database.open();
  bool altered = false;
  {
    db::Transaction tr(&database);
    tr.setParams({"read_committed", "rec_version", "nowait"});
    tr.start();
    db::Query q(&database, &tr);
    q.setSQL(QStringLiteral("select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'PR_LOCKREC'"));
    q.execute();
    // A missing procedure gives an empty text, which differs from the script's body and so leads
    // to its creation.
    const QString current = q.next() ? q.value(0).asString() : QString();
    q.close();
    tr.commit();
    if (simplified(current) != simplified(bodyOf(statement))) {
      // Other programs keep the procedure they ran in their caches; a waiting
      // transaction lets them give it up instead of failing at once.
      db::Transaction ddl(&database);
      ddl.setParams({"concurrency", "wait"});
      ddl.start();
      db::Query alter(&database, &ddl);
      alter.setSQL(statement);
      alter.execute();
      ddl.commit();
      altered = true;
    }
  }
  if (!wasConnected) database.close();
  return altered;
}

bool EnsureFilePasswordColumn(db::Database& database) {
  const bool wasConnected = database.connected();
  database.open();
  bool widened = WidenTextColumn(database, "IMPOSTAZIONI", "PASSWD", 128);
  // The call stands left of ||, so it runs even when PASSWD was widened; the other way round,
  // short-circuiting would skip PWDFTP.
  widened = WidenTextColumn(database, "IMPOSTAZIONI", "PWDFTP", kSealedPasswordLength) || widened;
  if (!wasConnected) database.close();
  return widened;
}

// Returns the columns turned into text; the list is empty when the table is missing or nothing was
// numeric.
QStringList EnsureTracingTextColumns(db::Database& database) {
  QStringList changed;
  const bool wasConnected = database.connected();
  database.open();
  if (database.tableExists(QStringLiteral("ORTO_TRACC"))) {
    QStringList numeric;
    {
      db::Transaction tr(&database);
      tr.start();
      db::Query q(&database, &tr);
      // Field type 37 is VARCHAR, 14 CHAR: anything else is still a number.
      q.setSQL(QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
                              "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'ORTO_TRACC'"));
      q.execute();
      while (q.next()) {
        const QString name = q.variant(0).toString().trimmed();
        const int type = q.variant(1).toInt();
        if (QStringList{"TIPOMISURA", "VAL_NORM", "DEVPOS", "DEVNEG", "VALORE"}.contains(name) && type != 37 && type != 14)
          numeric << name;
      }
      tr.commit();
    }
    if (!numeric.isEmpty()) {
      db::Transaction ddl(&database);
      ddl.setParams({"concurrency", "wait"});
      ddl.start();
      db::Query alter(&database, &ddl);
      QStringList parts;
      // All columns go into one statement, so they change together or not at all. With TIPOMISURA
      // and VALORE numeric it reads ALTER TABLE ORTO_TRACC ALTER TIPOMISURA TYPE VARCHAR(10),
      // ALTER VALORE TYPE VARCHAR(30).
      for (const QString& c : numeric)
        parts << QStringLiteral("ALTER %1 TYPE VARCHAR(%2)").arg(c).arg(c == QLatin1String("TIPOMISURA") ? 10 : 30);
      alter.setSQL(QStringLiteral("ALTER TABLE ORTO_TRACC ") + parts.join(QStringLiteral(", ")));
      alter.execute();
      ddl.commit();
      changed = numeric;
    }
  }
  if (!wasConnected) database.close();
  return changed;
}

QStringList EnsurePrescriptionTextColumns(db::Database& database) {
  QStringList changed;
  const bool wasConnected = database.connected();
  database.open();
  if (database.tableExists(QStringLiteral("PRESCRIZIONI"))) {
    QList<QPair<QString, int>> narrow;  // column, position
    bool leftover = false;
    {
      db::Transaction tr(&database);
      tr.start();
      db::Query q(&database, &tr);
      // Field type 261 is a blob.
      q.setSQL(QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, rf.RDB$FIELD_POSITION from "
                              "RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where "
                              "rf.RDB$RELATION_NAME = 'PRESCRIZIONI'"));
      q.execute();
      while (q.next()) {
        const QString name = q.variant(0).toString().trimmed();
        // RDB$FIELD_POSITION counts from 0 but ALTER ... POSITION from 1, hence the + 1: a column
        // stored at 4 is later put back with POSITION 5.
        if ((name == QLatin1String("DESCRIZIONE") || name == QLatin1String("DIAGNOSI")) && q.variant(1).toInt() != 261)
          narrow.append({name, q.variant(2).toInt() + 1});
        // A column with this ending remains from a run stopped halfway. The flag only saves the
        // later lookups when there is none.
        if (name.endsWith(QLatin1String("_TESTO_NEW"))) leftover = true;
      }
      tr.commit();
    }
    if (!narrow.isEmpty()) {
      auto run = [&database](const QString& sql, bool ddl) {
        // Each statement commits by itself, because the UPDATE can use the new column only after
        // the ALTER that adds it is committed.
        db::Transaction t(&database);
        if (ddl) t.setParams({"concurrency", "wait"});
        t.start();
        db::Query q(&database, &t);
        q.setSQL(sql);
        q.execute();
        t.commit();
      };
      // A text column in place of each: added, filled, then the old one dropped and
      // the new one renamed in one transaction, so the values are never lost.
      // A table another program holds in use ("object in use") is left for a later start:
      // the file opens all the same and the half-made column is taken up again then.
      try {
        for (const auto& [column, position] : narrow) {
          const QString temp = column + QStringLiteral("_TESTO_NEW");
          if (!leftover || !database.columnExists(QStringLiteral("PRESCRIZIONI"), temp))
            run(QStringLiteral("ALTER TABLE PRESCRIZIONI ADD %1 BLOB SUB_TYPE 1 SEGMENT SIZE 80").arg(temp), true);
          // Runs for a leftover column too, so text entered in the old column since the stopped
          // run is carried over.
          run(QStringLiteral("UPDATE PRESCRIZIONI SET %1 = %2").arg(temp, column), false);
          run(QStringLiteral("ALTER TABLE PRESCRIZIONI DROP %1, ALTER %2 TO %1").arg(column, temp), true);
          // An added column lands at the end of the table; this returns it to the old one's place.
          run(QStringLiteral("ALTER TABLE PRESCRIZIONI ALTER %1 POSITION %2").arg(column).arg(position), true);
          // Reached after all the statements for the column, so after an error the list names only
          // finished columns.
          changed << column;
        }
      } catch (const db::Error&) {
      }
    }
  }
  if (!wasConnected) database.close();
  return changed;
}

// Only looks and changes nothing. A missing table gives an empty list, as there is nothing to add
// columns to.
QStringList AnamnesisBaseColumnsToAdd(db::Database& database) {
  QStringList missing;
  if (!database.tableExists(QStringLiteral("ANAMNESI"))) return missing;
  for (const char* c : {"EVIDENZIA", "CURA_IGIENE", "ANTICOAGULANTI"})
    if (!database.columnExists(QStringLiteral("ANAMNESI"), QString::fromLatin1(c))) missing << QString::fromLatin1(c);
  return missing;
}

QStringList EnsureAnamnesisBaseColumns(db::Database& database) {
  const bool wasConnected = database.connected();
  database.open();
  const QStringList missing = AnamnesisBaseColumnsToAdd(database);
  if (!missing.isEmpty()) {
    QStringList adds;
    // With EVIDENZIA and ANTICOAGULANTI missing, the statement becomes ALTER TABLE ANAMNESI ADD
    // EVIDENZIA SMALLINT, ADD ANTICOAGULANTI SMALLINT. Existing rows hold null in them.
    for (const QString& c : missing) adds << "ADD " + c + " SMALLINT";
    db::Transaction ddl(&database);
    ddl.setParams({"concurrency", "wait"});
    ddl.start();
    db::Query alter(&database, &ddl);
    alter.setSQL("ALTER TABLE ANAMNESI " + adds.join(QStringLiteral(", ")));
    alter.execute();
    ddl.commit();
  }
  if (!wasConnected) database.close();
  return missing;
}

namespace {
// The key's expression: numbered invoices and pro-formas only (payments carry
// their invoice's number; supplier invoices the supplier's).
const char* const InvoiceKeyExpression =
    "CASE WHEN TIPO IN (1, 6) AND NUMERO > '' AND DATA IS NOT NULL THEN "
    "COALESCE(INTESTAZIONE, '') || '|' || EXTRACT(YEAR FROM DATA) || '|' || TIPO || '|' || COALESCE(APICE, '') || "
    "'|' || NUMERO END";

bool indexExists(db::Database& database, const QString& name) {
  db::Transaction tr(&database);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  db::Query q(&database, &tr);
  q.setSQL(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = :N"));
  q.bind(QStringLiteral("N"), name);
  return q.scalar().toInt() > 0;
}
}  // namespace

// Filter and grouping mirror InvoiceKeyExpression and must change with it, or the index could fail
// on rows this list does not show. Two rows of TIPO 1 dated 2023 with INTESTAZIONE A, no APICE and
// NUMERO 12 share the key A|2023|1||12 and come out as one line with "2 documenti".
QStringList InvoiceNumberTwins(db::Database& database) {
  db::Transaction tr(&database);
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Commit);
  db::Query q(&database, &tr);
  q.setSQL(QStringLiteral("select COALESCE(INTESTAZIONE, ''), EXTRACT(YEAR FROM DATA), TIPO, COALESCE(APICE, ''), NUMERO, "
                          "count(*) from CONTAB where TIPO in (1, 6) and NUMERO > '' and DATA is not null "
                          "group by 1, 2, 3, 4, 5 having count(*) > 1 order by 1, 2, 3, 4, 5"));
  q.execute();
  QStringList out;
  while (q.next()) {
    const QString kind = q.value(2).asInteger() == 6 ? QStringLiteral("proforma") : QStringLiteral("fattura");
    out << QStringLiteral("intestazione %1, anno %2, %3 numero %4%5: %6 documenti")
               .arg(q.value(0).asString())
               .arg(q.value(1).asInteger())
               .arg(kind, q.value(4).asString(),
                    q.value(3).asString().isEmpty() ? QString() : QStringLiteral("/") + q.value(3).asString())
               .arg(q.value(5).asInteger());
  }
  q.close();
  return out;
}

// An empty result means the key is there or was just made; otherwise the duplicates that stand in
// its way are returned, not thrown.
QStringList EnsureInvoiceNumberKey(db::Database& database) {
  const QString name = QString::fromLatin1(InvoiceNumberKey);
  if (indexExists(database, name)) return {};
  const QStringList twins = InvoiceNumberTwins(database);
  if (!twins.isEmpty()) return twins;
  try {
    // Rows outside the CASE get a null key, and a unique index in Firebird accepts many nulls, so
    // payments and supplier invoices do not collide.
    database.executeImmediate(QStringLiteral("CREATE UNIQUE INDEX %1 ON CONTAB COMPUTED BY (%2)")
                                  .arg(name, QString::fromLatin1(InvoiceKeyExpression)));
  } catch (const db::Error&) {
    // Made meanwhile by another program, or a twin stored meanwhile: told next time.
    if (!indexExists(database, name)) return InvoiceNumberTwins(database);
  }
  return {};
}

QStringList EnsureFileForUse(db::Database& database, const QString& scriptFolder, int waitSeconds) {
  const bool wasConnected = database.connected();
  database.open();
  QStringList twins;
  {
    db::Transaction turn(&database);
    // This transaction writes nothing; it exists for its lock, which the rollback releases.
    turn.setDefaultAction(db::TxAction::Rollback);
    // A wait of zero or less becomes one second.
    turn.setParams({"read_committed", "rec_version", "write", "wait", QStringLiteral("lock_timeout=%1").arg(qMax(1, waitSeconds))});
    turn.start();
    try {
      db::Query q(&database, &turn);
      q.setSQL(QStringLiteral("select ID from IMPOSTAZIONI where ID = 0 with lock"));
      q.execute();
      // WITH LOCK takes the lock as the row is fetched, so this call is needed although the value
      // is not used.
      q.next();
      q.close();
    } catch (const db::Error& e) {
      // Only a lock conflict becomes the "try later" message; other errors pass unchanged.
      if (!db::isRowConflict(e)) throw;
      throw lm::Error(QStringLiteral("Il file %1 è in preparazione su un'altra postazione da più di %2 secondi: "
                                     "riprovare più tardi.")
                          .arg(database.databaseName())
                          .arg(waitSeconds));
    }
    // The steps commit in transactions of their own, so the rollback below does not undo them.
    // They find the connection open and leave it so.
    EnsureLockProcedure(database, scriptFolder);
    EnsureFilePasswordColumn(database);
    EnsureAnamnesisBaseColumns(database);
    EnsureTracingTextColumns(database);
    EnsurePrescriptionTextColumns(database);
    twins = EnsureInvoiceNumberKey(database);
    turn.rollback();
  }
  if (!wasConnected) database.close();
  return twins;
}

}  // namespace dbcheck
