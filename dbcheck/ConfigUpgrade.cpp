// Version bookkeeping of the configuration database and the statement protocol
// of its upgrade; the steps themselves are in ConfigUpgradeSteps*.cpp.
#include "ConfigUpgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <memory>

#include "ConfigUpgrader.h"
#include "FbDatabase.h"
#include "TableName.h"
#include "Folders.h"

namespace dbcheck {

// The text comes back exactly as the catalogue holds it, so readers go through ReadConfigVersion,
// which trims it. A DB relation without a row gives an empty version, and run() treats that as the
// oldest form of the file.
const char* const ConfigVersionSql =
    "select RDB$DESCRIPTION from RDB$RELATIONS where RDB$RELATION_NAME = 'DB'";

namespace {

// A right hangs under the heading whose root equals its parent: F3 is written with root -3, and
// OP_PROFILO names -3 as its parent, so it appears below "Profilo". Entries that leave root at 0
// are written by right() without a ROOT value.
struct RightDef {
  int parent;
  const char* description;
  int root = 0;  // non-zero for a group heading
};

// The rights the upgrade defines, with their place in the tree.
const std::map<QString, RightDef>& rightDefs() {
  // The keys do more than feed the upgrade steps: seedRowsComplete expects a definition for each
  // of them, and completeSeedRows adds a missing one if OP_VAR has a column of the same name. A
  // new key without such a column needs a mapping there, as F3 has to OP_PROFILO.
  static const std::map<QString, RightDef> defs = {
      {"OP_NO_SEARCH", {-1, "Abilita ricerca sui propri pazienti"}},
      {"OP_NO_STAMP", {-1, "Disabilita stampe"}},
      {"OP_NO_MAG", {-1, "Disabilita magazzino"}},
      {"OP_NO_ORTO", {-1, "Disabilita cartella ortodontica"}},
      {"OP_NO_PERIO", {-1, "Disabilita cartella parodontale"}},
      {"OP_NO_IMG", {-1, "Disabilita immagini"}},
      {"OP_NO_DATA", {-1, "Disabilita modifica date contabili"}},
      {"OP_NO_LIM_NOTE", {-2, "Limita diario clinico ad inserire solo nuove linee"}},
      {"OP_NO_FATTO", {-2, "Impedisci togli \"Fatto\""}},
      {"OP_NO_MOD_CONT", {-1, "Impedisci modifiche contabili"}},
      {"OP_NO_AN_EXTEND", {-1, "Impedisci ricerca paziente estesa"}},
      {"OP_NO_RUBRICA", {-1, "Impedisci rubrica"}},
      {"OP_NO_PREVMOD", {-1, "Impedisci sconto preventivo"}},
      {"OP_NO_MODPRES", {-1, "Impedisci la modifica delle prestazioni fatte non proprie"}},
      {"OP_NO_MODAGENDA", {-1, "Agenda in sola lettura"}},
      {"OP_NO_MODLETTER", {-1, "Impedisci modifica \"Lettere e Ricette\""}},
      {"OP_NO_FIRMADIG", {-1, "Impedisci firma digitale"}},
      {"OP_CLIN_BLOCCA", {-2, "Blocca campi clinica prestazioni da fare non proprie"}},
      {"OP_CLIN_NODATE", {-2, "Impedisci modifica dei dampi Data"}},
      {"F3", {-1, "Profilo", -3}},
      {"OP_PROFILO", {-3, "Assegna Profilo"}},
      {"OP_NO_CONFIG", {-1, "Disabilita configurazioni"}},
      {"OP_NO_STERILIZ", {-1, "Disabilita registro sterilizzazioni"}},
      {"OP_NO_GRUPPIFAM", {-1, "Disabilita Gruppo Famiglia e Azienda"}},
      {"OP_NO_NUMFTMOD", {-1, "Impedisci modifica numero fattura"}},
      {"OP_NOCONTOLD", {-1, "Impedisci modifiche contabili inferiori ad oggi"}},
      {"OP_NOPAGSCAD", {-1, "Disabilita nuovi pagamenti e scadenze"}},
      {"OP_ANAM_MSG", {-2, "Disabilita messaggi anamnesi"}},
      {"OP_CLOUD_MSG", {-1, "Disabilita notifiche messaggi da cloud"}},
      {"OP_PNLCLOUD", {-1, "Disabilita pannello Curanimbus"}},
      {"NO_CARTCHIUSE", {-1, "Non accedere a cartelle chiuse"}},
      {"CART_READONLY", {-1, "Cartelle in sola lettura"}},
  };
  return defs;
}

bool isWholeNumber(const QString& text, int* value) {
  // Nine digits at most keep the number inside an int, since 999999999 is below 2147483647. Signs,
  // inner blanks and empty text are refused and leave *value untouched. Leading zeros pass, so
  // "0102" gives 102; run() rejects that spelling separately.
  static const QRegularExpression re("^[0-9]{1,9}$");
  if (!re.match(text).hasMatch()) return false;
  *value = text.toInt();
  return true;
}

// The result can still be null when the database has no default transaction; TxFor and the
// ConfigUpgrader constructor then create their own.
db::Transaction* transactionOf(db::Database& db, db::Transaction* tr) {
  return tr ? tr : db.defaultTransaction();
}

// The given transaction, the database's default one, or a short one of our own.
class TxFor {
public:
  // Declare a TxFor before the query that uses it: locals are destroyed in reverse order, so the
  // query is gone by the time the destructor ends a transaction of its own.
  TxFor(db::Database& db, db::Transaction* tr) : m_tr(transactionOf(db, tr)) {
    if (!m_tr) {
      m_own = std::make_unique<db::Transaction>(&db);
      m_tr = m_own.get();
    }
  }
  // Only a transaction created here is ended; a borrowed one stays as the caller had it. The
  // database error is swallowed because an exception leaving a destructor, perhaps while another
  // is in flight, would end the program.
  ~TxFor() {
    try {
      if (m_own && m_own->inTransaction()) m_own->commit();
    } catch (const db::Error&) {
    }
  }
  db::Transaction* get() const { return m_tr; }

private:
  db::Transaction* m_tr;
  std::unique_ptr<db::Transaction> m_own;
};

}  // namespace

// ---------------------------------------------------------------------------

QString ConfigUpgradeNote::text() const {
  // The two-argument arg() fills both places in one pass, so a "%2" inside a file name or a
  // Firebird message is not mistaken for a placeholder. simplified() folds a multi-line statement
  // into a single log line.
  QString line = QString("Aggiornamento configurazione %1, passo %2: ").arg(file, step);
  if (statement.isEmpty()) return line + message;
  return line + QString("istruzione saltata (%1): %2").arg(message, statement.simplified());
}

ConfigUpgradeError::ConfigUpgradeError(const QString& message) : lm::Error(message) {}

QString ReadConfigVersion(db::Database& db, db::Transaction* tr) {
  TxFor t(db, tr);
  db::Query q(&db, t.get());
  q.setSQL(ConfigVersionSql);
  q.execute();
  QString v;
  if (q.next()) v = q.value(0).asString().trimmed();
  q.close();
  return v;
}

// The check comes before any database work, so an invalid version changes nothing. The retaining
// commit covers whatever else is pending in the given transaction, not just the version, so
// callers must be ready to have that work made permanent too.
void WriteConfigVersion(db::Database& db, db::Transaction* tr, const QString& version) {
  static const QRegularExpression digits("^[0-9]{1,9}$");
  if (!digits.match(version).hasMatch())
    throw ConfigUpgradeError(QString("Versione non valida per il database di configurazione: \"%1\"").arg(version));
  // Firebird 3 refuses direct writes to RDB$RELATIONS; COMMENT ON stores the
  // same description. The text is digits only, so it is safe in the statement.
  TxFor t(db, tr);
  db::Query q(&db, t.get());
  q.setSQL("COMMENT ON TABLE DB IS '" + version + "'");
  q.execute();
  q.close();
  t.get()->commitRetaining();
}

// The catalogue has one row per column of a relation, hence the DISTINCT. The name is trimmed
// before comparing because Firebird pads catalogue names with blanks.
bool IsConfigDatabase(db::Database& db, db::Transaction* tr) {
  TxFor t(db, tr);
  db::Query q(&db, t.get());
  q.setSQL("SELECT DISTINCT RDB$RELATION_NAME FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG=0 and "
           "RDB$RELATION_NAME = 'CASSA_BANCHE'");
  q.execute();
  const bool found = q.next() && q.value(0).asString().trimmed() == "CASSA_BANCHE";
  q.close();
  return found;
}

ConfigUpgradeResult UpgradeConfigDatabase(db::Database& db, db::Transaction* tr, const QString& startVersion,
                                          const ConfigUpgradeOptions& options) {
  ConfigUpgrader up(db, tr, options);
  return up.run(startVersion);
}

// The query only lends its connection and transaction, and its cursor is closed before any step
// runs. A query without a database throws; one without a transaction falls back to the database's
// default one.
ConfigUpgradeResult UpgradeConfigDatabase(db::Query& versionQuery, const QString& startVersion,
                                          const ConfigUpgradeOptions& options) {
  db::Database* db = versionQuery.database();
  if (!db) throw ConfigUpgradeError("Aggiornamento configurazione: nessun database collegato");
  versionQuery.close();
  return UpgradeConfigDatabase(*db, versionQuery.transaction(), startVersion, options);
}

// ---------------------------------------------------------------------------

ConfigUpgrader::ConfigUpgrader(db::Database& db, db::Transaction* tr, const ConfigUpgradeOptions& options)
    : m_db(db), m_tr(transactionOf(db, tr)), m_options(options) {
  // Neither the caller nor the database supplied a transaction, so this object creates one and
  // deletes it in its destructor. m_ownTr is what marks that ownership.
  if (!m_tr) {
    m_ownTr = new db::Transaction(&db);
    m_tr = m_ownTr;
  }
  if (m_options.programFolder.isEmpty()) m_options.programFolder = settings::programFolder();
  m_file = db.databaseName();
  // The runner calls this back for a statement it had to skip. The count ends up in the result's
  // skippedStatements, even when no log sink is set and note() drops the text.
  m_runner = std::make_unique<UpgradeStatementRunner>(db, *m_tr, "config", [this](const QString& sql, const QString& msg) {
    ++m_skipped;
    note(sql, msg);
  });
  // Quoted identifiers exist only in dialect 3; in dialect 1 the checked name
  // ([A-Z0-9_], never a keyword since it starts with COD) goes in bare.
  m_quoteNames = db.sqlDialect() == 3 && db.info().sqlDialect == 3;
}

ConfigUpgrader::~ConfigUpgrader() { delete m_ownTr; }

// The stored version decides the path: empty text runs pre102 and then the steps, a number above
// the current version or text that is no number leaves the file alone, and otherwise the steps run
// from the stored version or from an earlier start that was asked for. A step n takes the file
// from version n to n + 1.
ConfigUpgradeResult ConfigUpgrader::run(const QString& startVersion) {
  ConfigUpgradeResult r;
  r.storedVersion = ReadConfigVersion(m_db, m_tr);
  const QString f = r.storedVersion;
  const QString s = startVersion.trimmed();
  int fNum = 0;
  const bool fIsNumber = isWholeNumber(f, &fNum);
  // last is the version to reach, not the last step to run: with a target of 120 and a stored 110,
  // steps 110 to 119 run and the file ends at 120. Targets outside 102 to 157 are pulled to the
  // nearer end.
  const int last = qBound(102, m_options.targetVersion, ConfigCurrentVersion);

  auto finish = [&](ConfigUpgradeResult::Outcome o) {
    commitRetaining();
    r.outcome = o;
    // The version is read back from the file instead of being computed, because some steps may
    // fail to record theirs without stopping the upgrade.
    r.finalVersion = ReadConfigVersion(m_db, m_tr);
    r.skippedStatements = m_skipped;
    return r;
  };

  // Every statement is committed at once, and with forced writes each commit
  // waits for its pages to reach the disk. The file is the program's alone
  // while it is upgraded, so they are off for the steps; they are back on, and
  // the file synced, before the upgrade returns or throws (a process that dies
  // meanwhile leaves them to the file's next opening).
  auto upgraded = [&](const std::function<void()>& steps) {
    // finish() comes before restore() so that the last commit is already made when the file is
    // synced. If a step throws, restore() is not reached and the object's destruction has to put
    // the setting back.
    db::ForcedWritesOff fast(m_db);
    steps();
    ConfigUpgradeResult done = finish(ConfigUpgradeResult::Outcome::Upgraded);
    fast.restore();
    return done;
  };

  if (f.isEmpty()) {
    // The oldest files: the chosen start version plays no part.
    return upgraded([&] {
      pre102();
      for (int n = 102; n < last; ++n) runStep(n, false);
    });
  }
  if (fIsNumber && fNum > ConfigCurrentVersion) {
    // Steps from a chosen start would end by writing the current version over a newer one.
    r.message = QString("Il database di configurazione è aggiornato alla versione n. %1, più recente di questa "
                        "installazione (%2): non viene modificato. Si può continuare a lavorare, ma è consigliabile "
                        "aggiornare anche questa installazione di Lumetra")
                    .arg(f)
                    .arg(ConfigCurrentVersion);
    return finish(ConfigUpgradeResult::Outcome::Newer);
  }
  if (!fIsNumber) {
    r.message = QString("La versione del database di configurazione \"%1\" non è un numero: nessun aggiornamento "
                        "eseguito (%2)")
                    .arg(f, m_file);
    // With a chosen start version the refusal is thrown; without one the caller gets the same text
    // in the result's message and outcome NotANumber.
    if (!s.isEmpty()) {
      rollback();
      throw ConfigUpgradeError(r.message);
    }
    return finish(ConfigUpgradeResult::Outcome::NotANumber);
  }

  QString start = f;
  if (!s.isEmpty()) {
    int sNum = 0;
    if (!isWholeNumber(s, &sNum)) {
      rollback();
      throw ConfigUpgradeError(QString("Versione di partenza non valida: \"%1\"").arg(s));
    }
    // A chosen start counts only when it lies before the stored version. With 150 stored, a start
    // of 130 goes back to 130, while 155 is ignored and work begins at 150, so no step can be
    // jumped over.
    if (fNum > sNum) start = s;
  }
  int first = 0;
  // Comparing with the printed number rejects spellings such as "0130". A file already at 157 also
  // ends here, since the last step is 156.
  if (!isWholeNumber(start, &first) || first < 102 || first > ConfigCurrentVersion - 1 ||
      start != QString::number(first))
    return finish(ConfigUpgradeResult::Outcome::Unchanged);

  return upgraded([&] {
    // Steps below the stored version have run before and are marked as repeated. With 150 stored
    // and a start of 130, steps 130 to 149 are repeats and 150 to 156 run for the first time.
    for (int n = first; n < last; ++n) runStep(n, n < fNum);
  });
}

// n must lie between 102 and 156, because it indexes the step table without a check. The repeated
// flag set here stays in force for the whole step: exec() and eachPriceList() read it to leave out
// first-run work.
void ConfigUpgrader::runStep(int n, bool repeated) {
  m_repeated = repeated;
  setStepName(QString::number(n));
  // Steps 124 and 125 move the costs into the price lists once; a second run
  // would find their work undone by the other.
  if (repeated && (n == 124 || n == 125)) {
    writeVersion(n + 1, true);
    commitRetaining();
    return;
  }
  using Fn = void (ConfigUpgrader::*)();
  static const Fn steps[] = {
      &ConfigUpgrader::step102, &ConfigUpgrader::step103, &ConfigUpgrader::step104, &ConfigUpgrader::step105,
      &ConfigUpgrader::step106, &ConfigUpgrader::step107, &ConfigUpgrader::step108, &ConfigUpgrader::step109,
      &ConfigUpgrader::step110, &ConfigUpgrader::step111, &ConfigUpgrader::step112, &ConfigUpgrader::step113,
      &ConfigUpgrader::step114, &ConfigUpgrader::step115, &ConfigUpgrader::step116, &ConfigUpgrader::step117,
      &ConfigUpgrader::step118, &ConfigUpgrader::step119, &ConfigUpgrader::step120, &ConfigUpgrader::step121,
      &ConfigUpgrader::step122, &ConfigUpgrader::step123, &ConfigUpgrader::step124, &ConfigUpgrader::step125,
      &ConfigUpgrader::step126, &ConfigUpgrader::step127, &ConfigUpgrader::step128, &ConfigUpgrader::step129,
      &ConfigUpgrader::step130, &ConfigUpgrader::step131, &ConfigUpgrader::step132, &ConfigUpgrader::step133,
      &ConfigUpgrader::step134, &ConfigUpgrader::step135, &ConfigUpgrader::step136, &ConfigUpgrader::step137,
      &ConfigUpgrader::step138, &ConfigUpgrader::step139, &ConfigUpgrader::step140, &ConfigUpgrader::step141,
      &ConfigUpgrader::step142, &ConfigUpgrader::step143, &ConfigUpgrader::step144, &ConfigUpgrader::step145,
      &ConfigUpgrader::step146, &ConfigUpgrader::step147, &ConfigUpgrader::step148, &ConfigUpgrader::step149,
      &ConfigUpgrader::step150, &ConfigUpgrader::step151, &ConfigUpgrader::step152, &ConfigUpgrader::step153,
      &ConfigUpgrader::step154, &ConfigUpgrader::step155, &ConfigUpgrader::step156,
  };
  // The table is indexed by n - 102, so its order matters as much as its length: 55 entries for
  // steps 102 to 156. Raising ConfigCurrentVersion without adding a step does not compile.
  static_assert(sizeof(steps) / sizeof(steps[0]) == ConfigCurrentVersion - 102);
  (this->*steps[n - 102])();
  // After these steps the upgrade may not go on with an unrecorded version. After the others a
  // failure is only noted: if 111 cannot be written after step 110, step 111 still runs and then
  // tries to record 112.
  const bool stops = n == 119 || (n >= 121 && n <= 128);
  if (n == 130) {
    // Step 130 commits even when its version cannot be written.
    try {
      // Passing false already keeps a database error from stopping the upgrade; the catch-all
      // covers any other exception, so the commit below is reached.
      writeVersion(n + 1, false);
    } catch (...) {
    }
  } else {
    writeVersion(n + 1, stops);
  }
  commitRetaining();
}

// ---------------------------------------------------------------------------

bool ConfigUpgrader::exec(const QString& sql, Kind kind, const Params& params) {
  // A first-run statement in a repeated step is left out silently, neither noted nor counted as
  // skipped. The result is true when the statement ran, which is how completeSeedRows knows that a
  // row was added; run() reports the opposite, hence the negation.
  if (kind == Kind::FirstRun && m_repeated) return false;
  // Every statement is committed by itself; a failure is rolled back and
  // skipped. Plain additions share a commit with the ones right after them:
  // about a third of the upgrade's time went to committing them one by one.
  return !m_runner->run(sql, CommitRule{true, true, true}, params);
}

void ConfigUpgrader::setStepName(const QString& name) {
  m_stepName = name;
  m_runner->setStep(name);
}

// sigla must be a key of rightDefs, which the assertion checks in debug builds only. MATCHING
// (SIGLA) makes a second call update the existing row, overwriting its description and parent, so
// completeSeedRows skips rights already defined before calling this.
bool ConfigUpgrader::right(const QString& sigla) {
  const auto it = rightDefs().find(sigla);
  Q_ASSERT(it != rightDefs().end());
  const RightDef& d = it->second;
  if (d.root != 0)
    return exec("UPDATE OR INSERT INTO OP_VAR_DEFINE (DESCRIZIONE, PARENT, ROOT, SIGLA) "
                "VALUES (:DESCRIZIONE, :PARENT, :ROOT, :SIGLA) MATCHING (SIGLA)",
                Kind::Adding,
                {{"DESCRIZIONE", QString::fromUtf8(d.description)},
                 {"PARENT", d.parent},
                 {"ROOT", d.root},
                 {"SIGLA", sigla}});
  return exec("UPDATE OR INSERT INTO OP_VAR_DEFINE (DESCRIZIONE, PARENT, SIGLA) "
              "VALUES (:DESCRIZIONE, :PARENT, :SIGLA) MATCHING (SIGLA)",
              Kind::Adding, {{"DESCRIZIONE", QString::fromUtf8(d.description)}, {"PARENT", d.parent}, {"SIGLA", sigla}});
}

// Tells whether an earlier attempt at the current step got as far as adding this column before it
// stopped. In a repeated step the column's presence proves nothing, so the answer is false.
// Pending additions are flushed first so the lookup can see them; a failed lookup is noted and
// counts as not there.
bool ConfigUpgrader::resumedWith(const QString& table, const QString& column) {
  if (m_repeated) return false;
  m_runner->flush();
  try {
    return m_db.columnExists(table, column);
  } catch (const db::Error& e) {
    note(QString(), QString("colonna %1.%2 non verificabile: %3").arg(table, column, e.message()));
    return false;
  }
}

QStringList ConfigUpgrader::rightSiglas() {
  QStringList out;
  for (const auto& [sigla, def] : rightDefs()) out << sigla;
  return out;
}

// The names are gathered completely and the cursor closed before eachPriceList changes any of the
// tables. They are returned ready to be placed in a statement. If reading fails midway, the names
// found so far are still returned.
QStringList ConfigUpgrader::priceLists() {
  QStringList names;
  m_runner->flush();
  try {
    db::Query q(&m_db, m_tr);
    q.setSQL("Select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME STARTING 'COD'");
    q.execute();
    while (q.next()) {
      const QString raw = q.value(0).asString().trimmed();
      const QString name = db::CheckedTableName(raw);
      if (name.isEmpty()) {
        note(QString(), QString("listino \"%1\" ignorato: nome di tabella non valido").arg(raw));
        continue;
      }
      names << (m_quoteNames ? "\"" + name + "\"" : name);
    }
    q.close();
  } catch (const db::Error& e) {
    rollback();
    note(QString(), "elenco dei listini non leggibile: " + e.message());
  }
  return names;
}

void ConfigUpgrader::eachPriceList(const std::function<QString(const QString&)>& build, Kind kind) {
  // exec() would refuse each statement anyway; leaving here also saves reading the list of tables.
  if (kind == Kind::FirstRun && m_repeated) return;
  for (const QString& t : priceLists()) exec(build(t), kind);
}

QString ConfigUpgrader::primaryKeyName(const QString& table) {
  static const QRegularExpression re("^[A-Z0-9_$]{1,31}$");
  m_runner->flush();
  try {
    db::Query q(&m_db, m_tr);
    q.setSQL("select RDB$CONSTRAINT_NAME from RDB$RELATION_CONSTRAINTS "
             "where RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and RDB$RELATION_NAME = :R");
    q.bind("R", table);
    q.execute();
    QString name;
    if (q.next()) name = q.value(0).asString().trimmed();
    q.close();
    // The name is meant to go unquoted into a statement, so one with other characters is dropped.
    // An empty result therefore means no primary key, an unusable name or a failed read; only the
    // last leaves a note.
    return re.match(name).hasMatch() ? name : QString();
  } catch (const db::Error& e) {
    rollback();
    note(QString(), "chiave primaria di " + table + " non leggibile: " + e.message());
    return QString();
  }
}

void ConfigUpgrader::writeVersion(int version, bool mustSucceed) {
  // The step's pending additions must be committed before the version that vouches for them. In
  // the other order, a stop in between would leave a file claiming a step whose changes are
  // absent, and the next upgrade would start past it.
  m_runner->flush();
  try {
    WriteConfigVersion(m_db, m_tr, QString::number(version));
    m_runner->ran(QString("COMMENT ON TABLE DB IS '%1'").arg(version));
  } catch (const db::Error& e) {
    rollback();
    note(QString("COMMENT ON TABLE DB IS '%1'").arg(version), e.message());
    if (mustSucceed)
      throw ConfigUpgradeError(QString("Aggiornamento del database di configurazione %1 interrotto: impossibile "
                                       "registrare la versione %2 (%3)")
                                   .arg(m_file)
                                   .arg(version)
                                   .arg(e.message()));
  }
}

// A failed commit is rolled back and noted but not thrown, so callers go on without knowing; what
// was pending is then lost.
void ConfigUpgrader::commitRetaining() {
  m_runner->flush();
  try {
    if (m_tr->inTransaction()) m_tr->commitRetaining();
  } catch (const db::Error& e) {
    rollback();
    note(QString(), "conferma della transazione non riuscita: " + e.message());
  }
}

// Going through the runner instead of m_tr matters because the runner is what holds additions
// still waiting for their shared commit.
void ConfigUpgrader::rollback() { m_runner->rollBack(); }

void ConfigUpgrader::note(const QString& statement, const QString& message) {
  if (!m_options.log) return;
  ConfigUpgradeNote n;
  n.file = m_file;
  n.step = m_stepName;
  n.statement = statement;
  n.message = message;
  m_options.log(n);
}

QString ConfigUpgrader::programFile(const QString& name) const {
  return QDir(m_options.programFolder).filePath(name);
}

bool ConfigUpgrader::runScriptFile(const QString& name) {
  const QString path = programFile(name);
  // A missing file is noted but not added to the skipped count, unlike a script that fails while
  // running.
  if (!QFileInfo::exists(path)) {
    note(QString(), QString("file %1 non trovato: script non eseguito").arg(QDir::toNativeSeparators(path)));
    return false;
  }
  // Earlier work is committed first, so that the rollback after a failing script cannot take it
  // away.
  commitRetaining();
  try {
    db::ScriptRunner runner(&m_db, m_tr);
    runner.loadFromFile(path);
    runner.execute();
    m_tr->commitRetaining();
    m_runner->ran(name);
    return true;
  } catch (const db::Error& e) {
    rollback();
    // The whole script counts as one skipped statement, whichever of its statements failed.
    ++m_skipped;
    note(QDir::toNativeSeparators(path), e.message());
    return false;
  }
}

}  // namespace dbcheck
