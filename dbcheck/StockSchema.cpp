/*
 * Creates the stock database file, builds its schema from a script, and raises an existing file to
 * a later version one step at a time. Each step function gets the same StockUpgrader, which runs
 * the statements on the caller's connection and transaction, answers questions about the present
 * schema and keeps the last error text. A step's version number is written only after its
 * statements succeed, so a step that broke off is started again from its beginning on the next
 * run. For that reason most statements come with a test that skips them when their change is
 * already in the file.
 */
#include "StockSchema.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

#include "ConfigSchema.h"
#include "ConfigUpgrade.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "UpgradeStatements.h"

namespace dbcheck {

QStringList StockNewDatabaseScripts() { return {QStringLiteral("newMagazzino.txt")}; }

// Closes an open connection first, because the name, parameters and dialect set here are meant for
// the new file. The file gets no tables here; BuildStockSchema adds them.
void CreateStockDatabaseFile(db::Database& db, const QString& path) {
  if (db.connected()) db.close();
  db.setDatabaseName(path);
  db.setParams({QStringLiteral("USER \"SYSDBA\" PASSWORD \"\" PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8")});
  db.setSqlDialect(3);
  db.createDatabase();
}

void BuildStockSchema(db::Database& db, const QString& folder) {
  RunSchemaScripts(db, StockNewDatabaseScripts(), folder,
                   QStringLiteral("File script mancante per il database del magazzino: %1"));
}

// Gives an empty string when IMP has no row, which UpgradeStockDatabase then rejects as not a
// number. With several rows the one with the lowest ID decides.
QString ReadStockVersion(db::Database& db, db::Transaction& tr) {
  db::Query q(&db, &tr);
  q.setSQL(QStringLiteral("select first 1 VERSIONE from IMP order by ID"));
  q.execute();
  const QString v = q.next() ? q.value(0).asString().trimmed() : QString();
  q.close();
  return v;
}

namespace {

// One pass of the upgrade on the stock connection and its transaction.
class StockUpgrader {
public:
  // The callback captures this, so the object must stay where it was built; the steps therefore
  // take it by reference. simplified() puts a multi-line statement on one line, so the error text
  // is the statement, a line break, then the database's message.
  StockUpgrader(db::Database& db, db::Transaction& tr)
      : m_db(db), m_tr(tr), m_runner(db, tr, QStringLiteral("stock"), [this](const QString& sql, const QString& msg) {
          m_error = QStringLiteral("%1\n%2").arg(sql.simplified(), msg);
        }) {}

  QString error() const { return m_error; }
  void clearError() { m_error.clear(); }

  // Runs one statement unless its change is already there; false on a failure.
  bool run(const QString& sql, bool alreadyThere = false) {
    if (alreadyThere) return true;
    // The runner hands back a value only on failure, so an empty result means success.
    return !m_runner.run(sql, CommitRule{}).has_value();
  }
  bool column(const QString& table, const QString& name) { return m_db.columnExists(table, name, &m_tr); }
  bool relation(const QString& name) { return m_db.tableExists(name, &m_tr); }
  // An active index of the table whose first column is `column` (whatever its name:
  // a foreign key's serves as well).
  bool indexLeadingWith(const QString& table, const QString& column) {
    // Position 0 is the first column of an index: one on (ID_PROD, X) counts, one on (X, ID_PROD)
    // does not. A null inactive flag is read as active.
    db::Query q(&m_db, &m_tr);
    q.setSQL(QStringLiteral("select count(*) from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = "
                            "i.RDB$INDEX_NAME where i.RDB$RELATION_NAME = :T and s.RDB$FIELD_NAME = :C and "
                            "s.RDB$FIELD_POSITION = 0 and coalesce(i.RDB$INDEX_INACTIVE, 0) = 0"));
    q.bind(QStringLiteral("T"), table);
    q.bind(QStringLiteral("C"), column);
    return q.scalar().toInt() > 0;
  }
  // Number of columns in the table's primary key, 0 when it has none. The steps use it to tell an
  // old key, a dropped key and a finished two-column key apart.
  int keyColumns(const QString& table) {
    int n = 0;
    for (const auto& c : m_db.tableColumns(table, &m_tr))
      if (c.keyPosition >= 0) ++n;
    return n;
  }
  bool ivaRow(const QString& sigla) {
    db::Query q(&m_db, &m_tr);
    q.setSQL(QStringLiteral("select count(*) from IVA where SIGLA = :S"));
    q.bind(QStringLiteral("S"), sigla);
    return q.scalar().toInt() > 0;
  }
  // The step's definitions must be on the disk before the next statement uses them.
  void fullCommit() {
    if (m_tr.inTransaction()) m_tr.commit();
    m_tr.start();
  }
  // Has no WHERE, so every row of IMP gets the number. The retaining commit makes the step's work
  // permanent together with its version and leaves the transaction open for the next step. A
  // failure is rolled back and reported as false.
  bool writeVersion(int version) {
    try {
      db::Query q(&m_db, &m_tr);
      q.setSQL(QStringLiteral("update IMP set VERSIONE = :V"));
      q.bind(QStringLiteral("V"), QString::number(version));
      q.execute();
      m_tr.commitRetaining();
      m_runner.ran(q.sql());
      return true;
    } catch (const db::Error& e) {
      m_runner.rollBack();
      m_error = e.message();
      return false;
    }
  }
  void setStep(int v) { m_runner.setStep(QString::number(v)); }

private:
  db::Database& m_db;
  db::Transaction& m_tr;
  UpgradeStatementRunner m_runner;
  QString m_error;
};

bool UpgradeTo101(StockUpgrader& u) {
  if (!u.run(QStringLiteral("CREATE TABLE IVA(\nSIGLA CHAR(2) NOT NULL,\nDESCR Varchar(30),\nVALORE SmallInt,\n"
                            "PRIMARY KEY (SIGLA));"),
             u.relation(QStringLiteral("IVA"))))
    return false;
  const struct {
    const char* sigla;
    const char* sql;
  } rows[] = {{"00", "INSERT INTO IVA (SIGLA,DESCR,VALORE) VALUES ('00','Esente',0)"},
              {"04", "INSERT INTO IVA (SIGLA,DESCR,VALORE) VALUES ('04','Iva 4%',4)"},
              {"20", "INSERT INTO IVA (SIGLA,DESCR,VALORE) VALUES ('20','Iva 20%',20)"}};
  // Each row is looked up by its own key, so a partly filled table is completed and a rate already
  // present keeps its values.
  for (const auto& r : rows)
    if (!u.run(QString::fromLatin1(r.sql), u.ivaRow(QString::fromLatin1(r.sigla)))) return false;
  return u.run(QStringLiteral("ALTER TABLE PRODOTTI ADD ID_IVA CHAR(2)"),
               u.column(QStringLiteral("PRODOTTI"), QStringLiteral("ID_IVA")));
}

QString valueViewSql(const char* view, const char* price) {
  // This fragment closes one parenthesis more than it opens; each place that uses %2 in the view
  // text opens the extra one, so change both together. It takes the tax out of a price: 120 with
  // VALORE 20 gives 120*100/120 = 100. A product whose ID_IVA has no match in IVA does not appear
  // in the view.
  const QString p = QStringLiteral("(PRODOTTI.%1)*100)/(100+IVA.VALORE)").arg(QLatin1String(price));
  return QStringLiteral("CREATE VIEW %1(ID_PROD,ID_CAT,ID_FORN,ID_RAPP,PR_CARICHI,PR_SCARICHI,PR_PERDITE,PR_GIACENZE) "
                        "AS SELECT ID_PROD,ID_CAT,ID_FORN,ID_RAPP,((QCARICO+QCARICO_INIZ) * (%2),(QSCARICO * (%2),"
                        "(QPERDITA * (%2),((QCARICO_INIZ+QCARICO - QSCARICO - QPERDITA)*(%2) FROM  PRODOTTI, IVA "
                        "WHERE  PRODOTTI.ID_IVA=IVA.SIGLA")
      .arg(QLatin1String(view), p);
}

bool UpgradeTo102(StockUpgrader& u) {
  return u.run(valueViewSql("VALORE_PRODOTTI1_NI", "PREZZO_UACQ"), u.relation(QStringLiteral("VALORE_PRODOTTI1_NI"))) &&
         u.run(valueViewSql("VALORE_PRODOTTI_NI", "PREZZO_MEDIO"), u.relation(QStringLiteral("VALORE_PRODOTTI_NI")));
}

bool UpgradeTo103(StockUpgrader& u) {
  const bool done = u.column(QStringLiteral("TERAPIA"), QStringLiteral("FASE")) && u.keyColumns(QStringLiteral("TERAPIA")) == 2;
  if (done) return true;
  // No key columns means an earlier run dropped the key and then stopped, so the drop is skipped.
  if (!u.run(QStringLiteral("ALTER TABLE TERAPIA DROP CONSTRAINT TERAPIA_PK"), u.keyColumns(QStringLiteral("TERAPIA")) == 0))
    return false;
  u.fullCommit();
  // Asked before the column is added and kept, because afterwards the answer would be yes and the
  // UPDATE would be skipped.
  const bool hadPhase = u.column(QStringLiteral("TERAPIA"), QStringLiteral("FASE"));
  // With a default: the engine refuses a NOT NULL column without one on a table with rows.
  if (!u.run(QStringLiteral("ALTER TABLE TERAPIA ADD FASE INTEGER DEFAULT 0 NOT NULL"), hadPhase)) return false;
  if (!u.run(QStringLiteral("UPDATE TERAPIA SET FASE = 0"), hadPhase)) return false;
  u.fullCommit();
  return u.run(QStringLiteral("ALTER TABLE TERAPIA ADD CONSTRAINT TERAPIA_PK PRIMARY KEY (TERAPIA,FASE)"));
}

bool UpgradeTo104(StockUpgrader& u) {
  if (!u.run(QStringLiteral("ALTER TABLE DET_DISTINTA ALTER QUANTITA TYPE DOUBLE PRECISION"))) return false;
  u.fullCommit();
  if (!u.run(QStringLiteral("ALTER TABLE TERAPIA ALTER PROD_Q TYPE DOUBLE PRECISION"))) return false;
  u.fullCommit();
  return true;
}

bool UpgradeTo105(StockUpgrader& u) {
  return u.run(QStringLiteral(" ALTER TABLE STAMPE add REPORT_FR4 IMGBLOB"),
               u.column(QStringLiteral("STAMPE"), QStringLiteral("REPORT_FR4")));
}

bool UpgradeTo106(StockUpgrader& u) {
  // Needs no test for the second statement: it touches only null values, so repeating it changes
  // nothing.
  return u.run(QStringLiteral("ALTER TABLE PRODOTTI add SCARICO_MAN SMALLINT"),
               u.column(QStringLiteral("PRODOTTI"), QStringLiteral("SCARICO_MAN"))) &&
         u.run(QStringLiteral("UPDATE PRODOTTI SET SCARICO_MAN = 0 where SCARICO_MAN is Null"));
}

// Adds the columns of one statement; when some are there already, the others
// one by one (the whole statement would fail and add none).
bool addColumns(StockUpgrader& u, const QString& table, const QStringList& defs) {
  QStringList missing;
  // The column name is the text before the first space and must be in capitals, as the database
  // stores unquoted names.
  for (const QString& d : defs)
    if (!u.column(table, d.section(QLatin1Char(' '), 0, 0))) missing << d;
  if (missing.isEmpty()) return true;
  // For CARICO this gives "ALTER TABLE CARICO add SEDE_STOCC Varchar(6), add STUDI_SETT
  // Varchar(10)".
  if (missing.size() == defs.size())
    return u.run(QStringLiteral("ALTER TABLE %1 add %2").arg(table, defs.join(QStringLiteral(", add "))));
  for (const QString& d : missing)
    if (!u.run(QStringLiteral("ALTER TABLE %1 add %2").arg(table, d))) return false;
  return true;
}

bool UpgradeTo107(StockUpgrader& u) {
  if (!addColumns(u, QStringLiteral("PRODOTTI"),
                  {QStringLiteral("CODICE_FORN  Varchar(30)"), QStringLiteral("STUDI_SETT Varchar(10)"),
                   QStringLiteral("SEDE_STOCC Varchar(6)")}) ||
      !addColumns(u, QStringLiteral("CARICO"), {QStringLiteral("SEDE_STOCC Varchar(6)"), QStringLiteral("STUDI_SETT Varchar(10)")}))
    return false;
  // Only a column added now is filled: an existing one already tells the lists apart.
  const bool hadKind = u.column(QStringLiteral("DESTINATARI"), QStringLiteral("TIPO"));
  if (!u.run(QStringLiteral("ALTER TABLE DESTINATARI add tipo SMALLINT DEFAULT 0 NOT NULL"), hadKind) ||
      !u.run(QStringLiteral("UPDATE DESTINATARI set tipo = 0"), hadKind))
    return false;
  // Read once, before the drop, and used for both statements. Two key columns skip both, one runs
  // both, and none skips the drop and only adds the key.
  const bool keyed = u.keyColumns(QStringLiteral("DESTINATARI")) == 2;
  return u.run(QStringLiteral("ALTER TABLE DESTINATARI DROP CONSTRAINT INTEG_13"),
               keyed || u.keyColumns(QStringLiteral("DESTINATARI")) == 0) &&
         u.run(QStringLiteral("ALTER TABLE DESTINATARI ADD CONSTRAINT INTEG_13 PRIMARY KEY(SIGLA,TIPO);"), keyed);
}

// Indexes the base schema gained without a version of their own: made where
// missing, whatever version the file is at (the stored version stays).
bool EnsureStockIndexes(StockUpgrader& u) {
  const QString table = QStringLiteral("CARICO"), column = QStringLiteral("ID_PROD");
  if (!u.relation(table) || u.indexLeadingWith(table, column)) return true;
  if (u.run(QStringLiteral("CREATE INDEX CARICO_ID_PROD ON CARICO (ID_PROD)"))) return true;
  // Made meanwhile by another program: done.
  if (!u.indexLeadingWith(table, column)) return false;
  // The failed run left its message behind, although the index now exists.
  u.clearError();
  return true;
}

}  // namespace

StockUpgradeResult UpgradeStockDatabase(db::Database& db, db::Transaction& tr, int targetVersion) {
  StockUpgradeResult r;
  tr.startIfNeeded();
  r.from = ReadStockVersion(db, tr);
  r.reached = r.from;
  bool isNumber = false;
  const int from = r.from.toInt(&isNumber);
  // Converting back to text refuses forms such as "0107", which reads as 107 but is written
  // differently. A refused version returns with an empty error and no steps, so the caller must
  // look at from and reached.
  if (!isNumber || QString::number(from) != r.from || from < StockBaseVersion || from > StockCurrentVersion)
    return r;
  using Step = bool (*)(StockUpgrader&);
  // Must stay in version order without gaps: the first entry leads from StockBaseVersion to the
  // version after it. A new step needs an entry here as well as a higher StockCurrentVersion.
  const Step steps[] = {UpgradeTo101, UpgradeTo102, UpgradeTo103, UpgradeTo104,
                        UpgradeTo105, UpgradeTo106, UpgradeTo107};
  StockUpgrader u(db, tr);
  // A target above the current version is capped, and one at or below the file's version runs no
  // step. On failure, reached keeps the last version written.
  for (int v = from + 1; v <= std::min(targetVersion, StockCurrentVersion); ++v) {
    u.setStep(v);
    if (!steps[v - StockBaseVersion - 1](u) || !u.writeVersion(v)) {
      r.error = QStringLiteral("Aggiornamento del database del magazzino alla versione %1 non riuscito: %2")
                    .arg(v)
                    .arg(u.error());
      return r;
    }
    r.reached = QString::number(v);
    r.steps << r.reached;
  }
  // Also reached when no step ran, so a file already up to date still gets a missing index. A
  // failure here sets error but leaves reached and steps as they are.
  u.setStep(r.reached.toInt());
  if (!EnsureStockIndexes(u))
    r.error = QStringLiteral("Creazione dell'indice dei carichi per prodotto nel database del magazzino non riuscita: %1")
                  .arg(u.error());
  return r;
}

}  // namespace dbcheck
