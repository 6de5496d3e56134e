// The rows the configuration upgrade seeds into the tables it creates, and the
// start-up check that gives a file at the current version the seed rows a
// stopped upgrade of an older release left out.
#include <QStringList>

#include "ConfigUpgrader.h"
#include "FbDatabase.h"

namespace dbcheck {

namespace {

// One seed row: its values as SQL constants (or a sub-select of the file's own
// settings), and the condition that tells it is already there.
struct SeedRow {
  const char* columns;
  const char* values;
  const char* presentWhen;
};

struct SeedTable {
  const char* table;
  // Start-up check: true when a row is added wherever its condition finds
  // nothing (rows every module needs); false when the rows are added only to
  // a table left empty (a crash between its creation and its rows), so that
  // rows a user deleted do not come back.
  bool eachRow;
  std::vector<SeedRow> rows;
};

const std::vector<SeedTable>& seedTables() {
  static const std::vector<SeedTable> tables = {
      {"LISTINODEF", true,
       {{"MODULO, DESCR, PREZZIARIO, GRAFICO, DESCRFTACC",
         "1, 'Odontoiatrica', (select CODICIDEF from IMP_CLINICA where ID = 1), "
         "(select SFONDOGRAFICO from IMP_CLINICA where ID = 1), (select DESCRFTACC from IMP_CONTAB where ID = 0)",
         "MODULO = 1"},
        {"MODULO, DESCR, DESCRFTACC", "2, 'Ortodontica', 'Acconto prestazione ortodontica'", "MODULO = 2"},
        {"MODULO, DESCR, DESCRFTACC", "3, 'Gnatologia', 'Acconto prestazione gnatologica'", "MODULO = 3"},
        {"MODULO, DESCR, DESCRFTACC", "4, 'Generica', 'Acconto prestazione sanitaria'", "MODULO = 4"}}},
      // A folder type of the module, or the code, already there: left as it is.
      {"TIPICARTELLE", true,
       {{"SIGLA, DESCRIZIONE, MODULO", "'OR', 'Ortodonzia', 2", "SIGLA = 'OR' or MODULO = 2"},
        {"SIGLA, DESCRIZIONE, MODULO", "'GH', 'Gnatologia', 3", "SIGLA = 'GH' or MODULO = 3"},
        {"SIGLA, DESCRIZIONE, MODULO", "'GE', 'Generica', 4", "SIGLA = 'GE' or MODULO = 4"}}},
      {"SUFFISSIAN", false,
       {{"SIGLA, SUFFISSO", "'01', 'Sig.'", "SIGLA = '01'"},
        {"SIGLA, SUFFISSO", "'02', 'Gentile'", "SIGLA = '02'"},
        {"SIGLA, SUFFISSO", "'03', 'Prof.'", "SIGLA = '03'"}}},
      {"IMP_PARODONTALE", false,
       {{"ID, SFONDO, VALCRITICO, MISTASCREC, MISIPIS, COLORETASC, COLOREREC, COLOREPERDITA, RESERVERD1",
         "0, 0, 4, 1, 2, 255, 65535, 32768, 0", "ID = 0"}}},
      {"ASPETTO", false,
       {{"ID, DESCRIZIONE, COLOREFONDO, BOLD", "'A', 'Evidenzia 1', 65535, '1'", "ID = 'A'"},
        {"ID, DESCRIZIONE, COLOREFONDO, BOLD", "'B', 'Evidenzia 2', 16776960, '1'", "ID = 'B'"},
        {"ID, DESCRIZIONE, COLOREFONDO, BOLD", "'C', 'Evidenzia 3', 4116545, '1'", "ID = 'C'"}}},
      // The ordinary VAT rate since 2013. The older rates stay for old invoices;
      // any row at 22% (a practice's own code for it) counts as the rate.
      {"IVA", true, {{"SIGLA, DESCR, VALORE", "'22', 'Iva 22%', 22", "SIGLA = '22' or VALORE = 22"}}},
      // The implant chart's one settings row: identification in 24 points, white.
      {"IMP_IMPLANT", false, {{"ID, VERSIONE, SIZE_FONT, COL_FONT", "1, 1, 24, 16777215", "ID = 1"}}},
  };
  return tables;
}

// Generators a table needs, created with it by a later script than the table's
// first one: a file that ran the older script lacks them.
struct SeedGenerators {
  const char* table;
  std::vector<const char*> generators;
};

const std::vector<SeedGenerators>& seedGenerators() {
  static const std::vector<SeedGenerators> list = {
      {"IMPIANTI", {"ID_MARCA_GEN", "ID_SERIE_GEN", "ID_IMPL_GEN"}}};
  return list;
}

const SeedTable& seedTable(const QString& table) {
  for (const SeedTable& t : seedTables())
    if (table == QLatin1String(t.table)) return t;
  Q_ASSERT_X(false, "seedTable", "no seed rows for this table");
  return seedTables().front();
}

// The row's insert, taking effect only where the row is missing. The values
// are constants of this file, never text from outside.
QString insertIfMissing(const char* table, const SeedRow& r) {
  return QString("INSERT INTO %1 (%2) SELECT %3 FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %4)")
      .arg(QLatin1String(table), QLatin1String(r.columns), QString::fromUtf8(r.values), QLatin1String(r.presentWhen));
}

}  // namespace

void ConfigUpgrader::seed(const QString& table) {
  const SeedTable& t = seedTable(table);
  for (const SeedRow& r : t.rows) once(insertIfMissing(t.table, r));
}

QStringList ConfigUpgrader::missingGenerators() {
  QStringList missing;
  for (const SeedGenerators& g : seedGenerators()) {
    if (!m_db.tableExists(g.table, m_tr)) continue;
    for (const char* name : g.generators) {
      db::Query q(&m_db, m_tr);
      q.setSQL("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = :N");
      q.bind("N", QString::fromLatin1(name));
      if (q.scalar().toInt() == 0) missing << QString::fromLatin1(name);
    }
  }
  return missing;
}

QStringList ConfigUpgrader::definedRights() {
  QStringList defined;
  db::Query q(&m_db, m_tr);
  q.setSQL("select SIGLA from OP_VAR_DEFINE");
  q.execute();
  while (q.next()) defined << q.value(0).asString().trimmed();
  q.close();
  return defined;
}

bool ConfigUpgrader::seedRowsComplete() {
  try {
    // Which of the tables exist (a file may predate some of them).
    QStringList names{"'OP_VAR_DEFINE'"};
    for (const SeedTable& t : seedTables()) names << QString("'%1'").arg(QLatin1String(t.table));
    QStringList present;
    {
      db::Query q(&m_db, m_tr);
      q.setSQL(QString("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in (%1)")
                   .arg(names.join(", ")));
      q.execute();
      while (q.next()) present << q.value(0).asString().trimmed();
      q.close();
    }
    // Every count the table-by-table check would ask, in one statement. The
    // names and conditions are constants of this file.
    QStringList counts;
    for (const SeedTable& t : seedTables()) {
      if (!present.contains(QLatin1String(t.table))) continue;
      if (!t.eachRow) counts << QString("(select count(*) from %1)").arg(QLatin1String(t.table));
      for (const SeedRow& r : t.rows)
        counts << QString("(select count(*) from %1 where %2)").arg(QLatin1String(t.table), QLatin1String(r.presentWhen));
    }
    if (!counts.isEmpty()) {
      db::Query q(&m_db, m_tr);
      q.setSQL("select " + counts.join(", ") + " from RDB$DATABASE");
      q.execute();
      if (!q.next()) return false;
      int column = 0;
      for (const SeedTable& t : seedTables()) {
        if (!present.contains(QLatin1String(t.table))) continue;
        // A table with rows is left as it is when its rows are added only to an empty table.
        const bool filled = !t.eachRow && q.value(column++).asInteger() > 0;
        for (size_t i = 0; i < t.rows.size(); ++i)
          if (q.value(column++).asInteger() == 0 && !filled) return false;
      }
      q.close();
    }
    if (!missingGenerators().isEmpty()) return false;
    if (!present.contains("OP_VAR_DEFINE")) return false;
    const QStringList defined = definedRights();
    for (const QString& sigla : rightSiglas())
      if (!defined.contains(sigla)) return false;
    return true;
  } catch (const db::Error&) {
    rollback();
    return false;
  }
}

void ConfigUpgrader::widenSealedColumns() {
  try {
    if (WidenTextColumn(m_db, "IMP_IMMAGINI", "PWDFTP", kSealedPasswordLength))
      note(QString(), QString("IMP_IMMAGINI.PWDFTP allargata a %1 caratteri per la password cifrata").arg(kSealedPasswordLength));
  } catch (const db::Error& e) {
    // Another program may hold the table: the next start tries again.
    note(QString(), "allargamento di IMP_IMMAGINI.PWDFTP non eseguito: " + e.message());
  }
}

int ConfigUpgrader::completeSeedRows() {
  m_repeated = false;
  widenSealedColumns();
  // A start of the program asks this of a file that almost always has them all.
  if (seedRowsComplete()) return 0;
  // Programs starting together may all find the same rows missing, and some
  // tables have no key that would refuse a second copy: they take turns on the
  // clinic settings row (held by a transaction of its own, given up by a program
  // that dies) and each looks again once its turn comes. Without that row, no turn.
  db::Transaction turn(&m_db);
  turn.setDefaultAction(db::TxAction::Rollback);
  turn.setParams({"read_committed", "rec_version", "write", "wait", "lock_timeout=300"});
  turn.start();
  try {
    db::Query q(&m_db, &turn);
    q.setSQL("select ID from IMP_CLINICA where ID = 1 with lock");
    q.execute();
    q.next();
    q.close();
  } catch (const db::Error& e) {
    note(QString(), "controllo delle righe senza turno: " + e.message());
  }
  if (seedRowsComplete()) return 0;
  setStepName("controllo");
  int added = 0;
  auto count = [&](const QString& sql) {
    db::Query q(&m_db, m_tr);
    q.setSQL(sql);
    return q.scalar().toInt();
  };
  for (const SeedTable& t : seedTables()) {
    try {
      if (!m_db.tableExists(t.table, m_tr)) continue;
      if (!t.eachRow && count(QString("select count(*) from %1").arg(QLatin1String(t.table))) > 0) continue;
      for (const SeedRow& r : t.rows) {
        if (count(QString("select count(*) from %1 where %2").arg(QLatin1String(t.table), QLatin1String(r.presentWhen))) > 0)
          continue;
        if (exec(insertIfMissing(t.table, r))) {
          ++added;
          note(QString(), QString("riga mancante aggiunta in %1 (%2)").arg(QLatin1String(t.table), QString::fromUtf8(r.values)));
        }
      }
    } catch (const db::Error& e) {
      rollback();
      note(QString(), QString("controllo delle righe di %1 non eseguito: %2").arg(QLatin1String(t.table), e.message()));
    }
  }
  try {
    for (const QString& name : missingGenerators())
      if (exec("CREATE GENERATOR " + name)) {
        ++added;
        note(QString(), QString("generatore mancante aggiunto: %1").arg(name));
      }
  } catch (const db::Error& e) {
    rollback();
    note(QString(), "controllo dei generatori non eseguito: " + e.message());
  }
  // Rights whose column exists but whose definition is missing: an upgrade
  // stopped between the two. Rights already defined are left as they are.
  try {
    const QStringList defined = definedRights();
    for (const QString& sigla : rightSiglas()) {
      if (defined.contains(sigla)) continue;
      // The profile group has no column of its own: it goes with OP_PROFILO.
      const QString column = sigla == "F3" ? QString("OP_PROFILO") : sigla;
      if (!m_db.columnExists("OP_VAR", column, m_tr)) continue;
      if (right(sigla)) {
        ++added;
        note(QString(), QString("diritto mancante aggiunto: %1").arg(sigla));
      }
    }
  } catch (const db::Error& e) {
    rollback();
    note(QString(), "controllo dei diritti non eseguito: " + e.message());
  }
  commitRetaining();
  return added;
}

int CompleteConfigSeedRows(db::Database& db, db::Transaction* tr, const ConfigUpgradeOptions& options) {
  ConfigUpgrader up(db, tr, options);
  return up.completeSeedRows();
}

}  // namespace dbcheck
