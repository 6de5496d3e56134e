/*
 * Replaces one code by another across the configuration database, the patient data files and the
 * accounting archive. RenameCode builds a list of steps, one per database, each with its
 * transaction and its list of columns, and opens all connections before the first update. It then
 * runs the updates of every step and commits only after the last one has succeeded. The
 * configuration database shares its transaction with the caller, so it is handled by savepoint,
 * while the other steps own theirs and can be rolled back whole.
 */
#include "CodeRename.h"

#include <memory>

#include "FbDatabase.h"
#include "FoundationError.h"
#include "dbNameUtils.h"

namespace {

const char* kSavepoint = "LM_RENAME_CODE";

// The codes' table in the configuration database: a new code already there is in use.
const char* codeTable(TCodeKind kind) {
  // A null result for Reparto makes RenameCode leave out the configuration step and its check for
  // a code in use.
  switch (kind) {
    case TCodeKind::Conto: return "CONTI";
    case TCodeKind::Cassa: return "CASSA_BANCHE";
    case TCodeKind::Reparto: break;
  }
  return nullptr;
}

QString whatCode(TCodeKind kind) {
  switch (kind) {
    case TCodeKind::Conto: return QStringLiteral("conto");
    case TCodeKind::Cassa: return QStringLiteral("cassa/banca");
    case TCodeKind::Reparto: break;
  }
  return QStringLiteral("reparto");
}

// The bind flags must agree with the placeholders in the SQL; they are separate from the texts
// because an empty code alone doesn't tell whether its placeholder is there.
void exec(db::Database* d, db::Transaction* tr, const QString& sql, const QString& oldCode = {},
          const QString& newCode = {}, bool bindOld = false, bool bindNew = false) {
  db::Query q(d, tr);
  q.setSQL(sql);
  if (bindNew) q.bind(QStringLiteral("NEW"), newCode);
  if (bindOld) q.bind(QStringLiteral("OLD"), oldCode);
  q.execute();
  q.close();
}

// One database taking part: its own transaction (none for the configuration
// database, which runs under a savepoint of the shared one).
struct Step {
  // These two pointers are what the statements use. They refer to the caller's objects or to ownDb
  // and own below, so a Step must live until its commit or rollback is over.
  db::Database* database = nullptr;
  db::Transaction* tr = nullptr;
  std::unique_ptr<db::Database> ownDb;  // the archive's private connection (outlives own)
  std::unique_ptr<db::Transaction> own;
  QString name;
  const std::vector<TRenameColumn>* columns = nullptr;
};

// Repeats the conditions of RenameStatement to decide what to bind: :OLD is absent for an empty
// old code, and :NEW is absent when a department is set to null. Change both together.
void runColumns(Step& s, TCodeKind kind, const QString& oldCode, const QString& newCode) {
  for (const TRenameColumn& c : *s.columns) {
    const QString sql = RenameStatement(kind, c, oldCode, newCode);
    exec(s.database, s.tr, sql, oldCode, newCode, !oldCode.isEmpty(),
         !(kind == TCodeKind::Reparto && newCode.isEmpty()));
  }
}

}  // namespace

// The lists are function statics, so the references and the pointers kept in Step stay valid after
// the call. Table and column names go into the SQL text unbound and must remain fixed literals.
const std::vector<TRenameColumn>& RenameConfigColumns(TCodeKind kind) {
  static const std::vector<TRenameColumn> conto = {{"CONTI", "SIGLA"}, {"TIPOLOGIE", "CONTO"}};
  static const std::vector<TRenameColumn> cassa = {
      {"CASSA_BANCHE", "SIGLA"}, {"SALDI", "SIGLA"}, {"TIPOPAG", "CASSABANCA"}};
  static const std::vector<TRenameColumn> none;
  return kind == TCodeKind::Conto ? conto : kind == TCodeKind::Cassa ? cassa : none;
}

const std::vector<TRenameColumn>& RenameFileColumns(TCodeKind kind) {
  // DETTAGLIOFAT.SIGLACONV is the insurer's code, never an account.
  static const std::vector<TRenameColumn> conto = {
      {"ANAGRAFICA", "CONTO"}, {"CONTAB", "CONTO"}, {"DETTAGLIOFAT", "CONTO"}};
  // CONTAB is listed twice because a row can hold the code in either column; each gets its own
  // update.
  static const std::vector<TRenameColumn> cassa = {
      {"ANAGRAFICA", "CASSA"}, {"CONTAB", "CASSA_BANCA"}, {"CONTAB", "BANCA_DI_GIRO"}};
  static const std::vector<TRenameColumn> reparto = {{"CARTELLE", "ID_REPARTO"}};
  return kind == TCodeKind::Conto ? conto : kind == TCodeKind::Cassa ? cassa : reparto;
}

const std::vector<TRenameColumn>& RenameArchiveColumns(TCodeKind kind) {
  static const std::vector<TRenameColumn> conto = {{"CONTAB", "CONTO"}, {"DETTAGLIOFAT", "CONTO"}};
  static const std::vector<TRenameColumn> cassa = {{"CONTAB", "CASSA_BANCA"}, {"CONTAB", "BANCA_DI_GIRO"}};
  // Departments have no column in the archive, and the empty list keeps RenameCode from opening it
  // for them.
  static const std::vector<TRenameColumn> none;
  return kind == TCodeKind::Conto ? conto : kind == TCodeKind::Cassa ? cassa : none;
}

// For Reparto, "" to "A" gives "update CARTELLE set ID_REPARTO = :NEW where ID_REPARTO is null or
// ID_REPARTO = ''"; "A" to "" gives "set ID_REPARTO = null where ID_REPARTO = :OLD".
QString RenameStatement(TCodeKind kind, const TRenameColumn& c, const QString& oldCode, const QString& newCode) {
  const QString col = QString::fromLatin1(c.column);
  QString sql = QStringLiteral("update %1 set %2 = ").arg(QString::fromLatin1(c.table), col);
  sql += (kind == TCodeKind::Reparto && newCode.isEmpty()) ? QStringLiteral("null") : QStringLiteral(":NEW");
  // An empty department is null in newer rows and "" in older ones.
  if (oldCode.isEmpty())
    sql += QStringLiteral(" where %1 is null or %1 = ''").arg(col);
  else
    sql += QStringLiteral(" where %1 = :OLD").arg(col);
  return sql;
}

void RenameCode(const TCodeRename& r) {
  const QString oldCode = r.oldCode.trimmed(), newCode = r.newCode.trimmed();
  // Only departments may have an empty code, on either side.
  if (r.kind != TCodeKind::Reparto && (oldCode.isEmpty() || newCode.isEmpty()))
    throw EFoundationError(QStringLiteral("Indicare la sigla da sostituire e la nuova sigla."));
  // Two empty department codes pass this test; the update then turns '' into null.
  if (oldCode == newCode && !oldCode.isEmpty()) throw EFoundationError(QStringLiteral("La nuova sigla è uguale a quella da sostituire."));

  // Steps are held by pointer so that configStep and current stay valid while the vector grows.
  std::vector<std::unique_ptr<Step>> steps;
  Step* configStep = nullptr;
  // 1. Everything reached and the new code free, before anything changes.
  if (const char* table = codeTable(r.kind)) {
    if (!r.config || !r.configTr) throw EFoundationError(QStringLiteral("Database di configurazione non aperto."));
    // The counts run in the shared transaction, so they also see codes the caller has changed but
    // not yet committed.
    r.configTr->startIfNeeded();
    db::Query q(r.config, r.configTr);
    q.setSQL(QStringLiteral("select count(*) from %1 where SIGLA = :C").arg(QString::fromLatin1(table)));
    q.bind(QStringLiteral("C"), newCode);
    const bool newThere = q.scalar().toInt() > 0;
    q.setSQL(QStringLiteral("select count(*) from %1 where SIGLA = :C").arg(QString::fromLatin1(table)));
    q.bind(QStringLiteral("C"), oldCode);
    const bool oldThere = q.scalar().toInt() > 0;
    // The new code alone: an earlier run renamed this database already.
    if (newThere && oldThere)
      throw EFoundationError(
          QStringLiteral("La sigla %1 \"%2\" è già in uso: nessuna sostituzione effettuata.").arg(whatCode(r.kind), newCode));
    auto s = std::make_unique<Step>();
    s->database = r.config;
    s->tr = r.configTr;
    s->name = r.config->databaseName();
    s->columns = &RenameConfigColumns(r.kind);
    configStep = s.get();
    steps.push_back(std::move(s));
  }
  auto unreachable = [](const QString& name, const std::exception& e) {
    return EFoundationError(QStringLiteral("Database %1 non raggiungibile: nessuna sostituzione effettuata.\r%2")
                                .arg(name, QString::fromUtf8(e.what())));
  };
  for (const TRenameFile& f : r.files) {
    // An entry without a connection is passed over without a message.
    if (!f.database) continue;
    try {
      // The owner's connect function takes precedence and is called even if the file is already
      // connected.
      if (f.connect)
        f.connect();
      else if (!f.database->connected())
        f.database->open();
    } catch (const std::exception& e) {
      throw unreachable(f.name.isEmpty() ? f.database->databaseName() : f.name, e);
    }
    auto s = std::make_unique<Step>();
    s->database = f.database;
    s->own = std::make_unique<db::Transaction>(f.database);
    s->tr = s->own.get();
    s->name = f.name.isEmpty() ? f.database->databaseName() : f.name;
    s->columns = &RenameFileColumns(r.kind);
    steps.push_back(std::move(s));
  }
  // This connection belongs to the step and is opened here, still before any update, so an
  // unreachable archive stops the rename with nothing to undo.
  if (!r.archive.trimmed().isEmpty() && !RenameArchiveColumns(r.kind).empty()) {
    auto s = std::make_unique<Step>();
    s->ownDb = std::make_unique<db::Database>();
    SetupDatabaseFromName(*s->ownDb, r.archive.trimmed());
    s->ownDb->setSqlDialect(1);
    s->ownDb->setLoginPrompt(false);
    try {
      s->ownDb->open();
    } catch (const std::exception& e) {
      throw unreachable(r.archive.trimmed(), e);
    }
    s->database = s->ownDb.get();
    s->own = std::make_unique<db::Transaction>(s->database);
    s->tr = s->own.get();
    s->name = r.archive.trimmed();
    s->columns = &RenameArchiveColumns(r.kind);
    steps.push_back(std::move(s));
  }

  // 2. Every database's statements; 3. commit all, or undo all.
  bool savepoint = false, committing = false;
  Step* current = nullptr;
  try {
    // Runs in the order the steps were added: configuration, files, archive.
    for (auto& s : steps) {
      current = s.get();
      s->tr->startIfNeeded();
      if (s.get() == configStep) {
        exec(s->database, s->tr, QStringLiteral("SAVEPOINT %1").arg(QString::fromLatin1(kSavepoint)));
        // Set only once the statement has succeeded, since the handler must not roll back to a
        // savepoint that was never made.
        savepoint = true;
      }
      runColumns(*s, r.kind, oldCode, newCode);
    }
    // From here on an error may find some databases committed, and the message asks for a repeat.
    committing = true;
    for (auto& s : steps) {
      current = s.get();
      if (s.get() == configStep) continue;
      s->tr->commit();
    }
    if (configStep) {
      current = configStep;
      exec(configStep->database, configStep->tr,
           QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(QString::fromLatin1(kSavepoint)));
      // The savepoint is gone once released, so the flag drops before the commit; if the commit
      // throws, the handler doesn't address it again.
      savepoint = false;
      // Commits the shared transaction but keeps it open for its other users.
      configStep->tr->commitRetaining();
    }
  } catch (const std::exception& e) {
    for (auto& s : steps) {
      // Each step has its own try, so one failed rollback doesn't keep the others from being
      // undone.
      try {
        if (s.get() == configStep) {
          // Rolling back to a savepoint undoes the work after it but leaves it defined, so it is
          // released next.
          if (savepoint)
            exec(s->database, s->tr, QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(QString::fromLatin1(kSavepoint)));
          if (savepoint)
            exec(s->database, s->tr, QStringLiteral("RELEASE SAVEPOINT %1 ONLY").arg(QString::fromLatin1(kSavepoint)));
        } else if (s->tr->inTransaction()) {
          s->tr->rollback();
        }
      } catch (const std::exception&) {
        // The first error is the one reported; a rollback that fails leaves nothing committed.
      }
    }
    // A failed commit may leave databases already done: running the rename again completes the rest.
    throw EFoundationError(
        (committing ? QStringLiteral("Sostituzione non completata: errore sul database %1. Ripetere la sostituzione.\r%2")
                    : QStringLiteral("Sostituzione non effettuata: errore sul database %1.\r%2"))
            .arg(current ? current->name : QString(), QString::fromUtf8(e.what())));
  }
}
