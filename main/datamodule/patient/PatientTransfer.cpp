/*
 * Copies, merges, duplicates and deletes patients and their folders in Firebird databases, one
 * table at a time. TRowCopier reads a table's rows, draws fresh keys from the destination's
 * generator, records old and new keys in its maps and uses them to rewrite links, so a table that
 * is pointed to must be copied before those pointing to it. Merging instead changes patient code
 * and folder number in place, then deletes what is left. The work runs in a WriteTx that rolls
 * back unless committed; a separate image database gets its own transaction, handed to the same
 * commit call as the main one.
 */
#include "PatientTransfer.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "Currency.h"
#include <optional>

#include "FbDatabase.h"
#include "FbTwoPhase.h"
#include "LmError.h"
#include "LogFile.h"
#include "RichText.h"
#include "TransferFiles.h"

namespace transfer {

namespace {

// Per-folder tables, parents before children (rows are written in this order
// and deleted in the reverse one).
const char* const kFolderTables[] = {"CARTELLE", "CONTAB",      "DETTAGLIOFAT", "CLINICA",        "SCLINICA",
                                     "DIAGNOSI", "ORTO_TRACC", "IMMAGINI",     "STERILIZZAZIONI"};
// Patient-wide tables, parents before children.
const char* const kPatientTables[] = {"WEBACCOUNT", "ANAMNESI",    "DOCUMENTI", "DOCUMENTI_DETT", "NOTE",
                                      "SONDAGGI",   "PRESCRIZIONI", "RICHIAMI",  "IMPLANT",        "IMPLANT_DET",
                                      "IMMAGINI_DET", "PRESCRIZIONE", "PRESCR_DETT"};

// One key column and the generator that feeds it. A table without an entry here keeps its source
// values, apart from the columns the caller sets.
struct TableKey {
  const char* table;
  const char* column;
  const char* generator;
};
// Keys that are unique across the file (or that the programs look up alone):
// every copied row takes a new one from the destination's generator.
const TableKey kNewKeys[] = {
    {"CONTAB", "AUTOID", "COD_CONTAB_GEN"},         {"CLINICA", "AUTOID", "COD_CLIN_GEN"},
    {"SCLINICA", "SIMB_ID", "SIMB_ID_GEN"},         {"ORTO_TRACC", "TRACC_ID", "TRACC_ID_GEN"},
    {"STERILIZZAZIONI", "ID_STERILIZZAZIONE", "ID_STERILIZZAZIONE_GEN"},
    {"DOCUMENTI_DETT", "IDDOC_DETT", "ID_DOCUMENTI_DETT_GEN"},
    {"PRESCRIZIONI", "ID", "PRESCR_ID_GEN"},         {"RICHIAMI", "ID_RICHIAMO", "ID_RICHIAMI_GEN"},
    {"IMPLANT", "ID_IMPLANT", "IMPL_ID_GEN"},        {"IMPLANT_DET", "ID_IMPLANT_DET", "IMPLDET_ID_GEN"},
    {"PRESCRIZIONE", "ID_PRESCRIZIONE", "ID_PRESCRIZIONE"},
    {"PRESCR_DETT", "ID_PRESCR_DETT", "ID_PRESCR_DETT_GEN"},
};

// A column holding another row's key. The map name must be spelled as TRowCopier::Copy builds it,
// table, dot, key column; a name that matches no filled map yields an empty one, and then each
// nonzero link is written as null.
struct Reference {
  const char* table;
  const char* column;
  const char* map;
};
// Links between rows, rewritten from the maps of the keys above.
const Reference kReferences[] = {
    {"DETTAGLIOFAT", "AUTOID", "CONTAB.AUTOID"},  {"CLINICA", "IDFATT", "CONTAB.AUTOID"},
    {"CLINICA", "IDPAG", "CONTAB.AUTOID"},        {"CLINICA", "PROGRESSIVO", "CLINICA.AUTOID"},
    {"IMPLANT_DET", "ID_IMPLANT", "IMPLANT.ID_IMPLANT"},
    {"PRESCR_DETT", "ID_PRESCRIZIONE", "PRESCRIZIONE.ID_PRESCRIZIONE"},
};

// The folder's stored amounts: a folder copied without its chart and accounting carries none.
const char* const kFolderAmounts[] = {"ACCONTI",   "CUREFATTE",     "CUREMATURATE", "FATTURATO",     "PREVCONV",
                                      "PREVENTIVO", "PREVTOTSCONT", "SALDOPARZIALE", "SCONTO",       "SCONTOIMPORTO"};

QString up(const char* s) { return QString::fromLatin1(s); }

// Fills the key and link rules from the two lists, so c.table must be set before the call. For
// CLINICA it sets AUTOID as new key and adds three links: IDFATT, IDPAG and PROGRESSIVO.
void keyRules(TRowCopy& c) {
  for (const TableKey& k : kNewKeys)
    if (c.table == up(k.table)) {
      c.newKey = up(k.column);
      c.generator = up(k.generator);
    }
  for (const Reference& r : kReferences)
    if (c.table == up(r.table)) c.references << qMakePair(up(r.column), up(r.map));
}

// Also false when the table itself does not exist, since its column list is then empty. The delete
// and merge loops rely on this to pass over tables a file does not have. The column name must be
// in upper case.
bool hasColumn(db::Database& d, db::Transaction& tr, const QString& table, const QString& column) {
  return WritableColumns(d, tr, table).contains(column);
}

// A transaction for writing, rolled back unless committed.
struct WriteTx {
  db::Transaction tr;
  explicit WriteTx(db::Database& d) : tr(&d) {
    // With nowait a row locked by another user raises an error at once instead of hanging the
    // program; read_committed with rec_version reads the latest committed version of a row.
    tr.setParams({"read_committed", "rec_version", "nowait"});
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
  }
  ~WriteTx() {
    // After a commit there is nothing left to do here. Errors from the rollback are swallowed
    // because the destructor may run while another exception is unwinding, and a second one would
    // end the program.
    if (tr.inTransaction()) {
      try {
        tr.rollback();
      } catch (...) {
      }
    }
  }
};

struct ReadTx {
  db::Transaction tr;
  explicit ReadTx(db::Database& d) : tr(&d) {
    // Concurrency is Firebird's snapshot mode: the tables are read one after another but all show
    // the state at the start, so rows and the rows they link to match even if someone else is
    // saving.
    tr.setParams({"concurrency", "nowait", "read"});
    tr.setDefaultAction(db::TxAction::Rollback);
    tr.start();
  }
  ~ReadTx() {
    if (tr.inTransaction()) {
      try {
        tr.rollback();
      } catch (...) {
      }
    }
  }
};

// Works in the caller's transaction and does not commit, so several calls stand or fall together.
void run(db::Database& d, db::Transaction& tr, const QString& sql, const QVariantMap& params) {
  db::Query q(&d, &tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
  q.close();
}

// Returns an invalid QVariant when no row comes back. CopyPatientRows uses that to tell a patient
// who is new to the destination from one already there.
QVariant scalar(db::Database& d, db::Transaction& tr, const QString& sql, const QVariantMap& params) {
  db::Query q(&d, &tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
  QVariant v = q.next() ? q.variant(0) : QVariant();
  q.close();
  return v;
}

// Collects the whole result and closes the query, so callers can change or delete the same rows
// while walking the list.
QList<int> ints(db::Database& d, db::Transaction& tr, const QString& sql, const QVariantMap& params) {
  QList<int> out;
  db::Query q(&d, &tr);
  q.setSQL(sql);
  for (auto it = params.begin(); it != params.end(); ++it) q.bind(it.key(), it.value());
  q.execute();
  while (q.next()) out << q.value(0).asInteger();
  q.close();
  return out;
}

void note(const QString& line) { WriteLogLine(line, QStringLiteral("copiasposta")); }

}  // namespace

QStringList FolderTables() {
  QStringList t;
  for (const char* n : kFolderTables) t << up(n);
  return t;
}

// Reserves n consecutive keys in one step and returns the first. Generators stand outside
// transactions, so a later rollback leaves a gap in the numbers but no key is handed out twice.
qint64 DrawKeys(db::Database& d, db::Transaction& tr, const QString& generator, int n) {
  if (n <= 0) return 0;
  // The generator's name is one of ours, never typed text.
  const QVariant last = scalar(d, tr, QStringLiteral("select gen_id(%1, %2) from RDB$DATABASE").arg(generator).arg(n), {});
  // gen_id returns the value after the step, the last key of the block. From 100 with n = 3 it
  // returns 103, and 103 - 3 + 1 = 101 is the first key. Adding 0.5 rounds the double to the
  // nearest whole number.
  return qint64(last.toDouble() + 0.5) - n + 1;
}

// Reads the column names from the system tables in field order. Computed columns are left out
// because Firebird refuses to insert into them. The table name is compared as given, so it must be
// in upper case; an unknown table gives an empty list.
QStringList WritableColumns(db::Database& d, db::Transaction& tr, const QString& table) {
  QStringList cols;
  db::Query q(&d, &tr);
  q.setSQL(QStringLiteral(
      "select trim(RF.RDB$FIELD_NAME) from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
      "where RF.RDB$RELATION_NAME = :T and F.RDB$COMPUTED_BLR is null order by RF.RDB$FIELD_POSITION"));
  q.bind(QStringLiteral("T"), table);
  q.execute();
  while (q.next()) cols << q.value(0).asString().trimmed().toUpper();
  q.close();
  return cols;
}

bool TableExists(db::Database& d, db::Transaction& tr, const QString& table) {
  return !WritableColumns(d, tr, table).isEmpty();
}

// --- rows

TRowCopier::TRowCopier(db::Database& src, db::Transaction& srcTr, db::Database& dst, db::Transaction& dstTr)
    : m_src(src), m_dst(dst), m_srcTr(srcTr), m_dstTr(dstTr) {}

// Copies the rows matching c.where and returns how many were written. Zero means that the table is
// missing on either side or that no row matched. Reading finishes before the first insert, which
// lets DuplicateFolder use one transaction as both source and destination.
int TRowCopier::Copy(const TRowCopy& c) {
  const QStringList dstCols = WritableColumns(m_dst, m_dstTr, c.table);
  if (dstCols.isEmpty() || !TableExists(m_src, m_srcTr, c.table)) return 0;
  db::Query sel(&m_src, &m_srcTr);
  // The select takes every column, so a column that only the destination has causes no SQL error;
  // the names are matched afterwards through columnIndex.
  sel.setSQL(QStringLiteral("select * from %1 where %2%3")
                 .arg(c.table, c.where, c.orderBy.isEmpty() ? QString() : QStringLiteral(" order by ") + c.orderBy));
  for (auto it = c.params.begin(); it != c.params.end(); ++it) sel.bind(it.key(), it.value());
  sel.execute();

  // Columns by name: a destination column takes the source column of its name,
  // or the value set for it; the others keep their defaults.
  struct Col {
    QString name;
    int from = -1;        // source column
    bool exact = false;   // NUMERIC read as Currency
    // Old to new keys of the table this column points to; null for a column that is not a link.
    const TKeyMap* map = nullptr;
    bool isNewKey = false, isCleared = false;
    QVariant fixed;
    bool hasFixed = false;
  };
  std::vector<Col> cols;
  QStringList names, marks;
  for (const QString& n : dstCols) {
    Col col;
    col.name = n;
    col.from = sel.columnIndex(n);
    col.hasFixed = c.set.contains(n);
    if (col.hasFixed) col.fixed = c.set.value(n);
    col.isNewKey = n == c.newKey;
    col.isCleared = c.cleared.contains(n);
    // Leaving the column out of the insert is what lets its database default apply; binding null
    // would override the default.
    if (col.from < 0 && !col.hasFixed && !col.isNewKey) continue;
    if (col.from >= 0) {
      const db::ColumnInfo& info = sel.columns()[size_t(col.from)];
      // Scales from -1 to -4 fit the four decimals of Currency, so amounts avoid floating point. A
      // NUMERIC with two decimals has scale -2 and is read exactly; one with six has scale -6 and
      // goes through the plain variant.
      col.exact = info.scale < 0 && info.scale >= -4;
    }
    cols.push_back(col);
    names << n;
    // Each parameter carries the name of its column, so the values can be bound by column name
    // further down.
    marks << QLatin1Char(':') + n;
  }
  // Every row is read first: the new keys are drawn at once and a row may refer to a later one.
  std::vector<std::vector<QVariant>> rows;
  std::vector<qint64> oldKeys;
  const int keyFrom = c.newKey.isEmpty() ? -1 : sel.columnIndex(c.newKey);
  while (sel.next()) {
    std::vector<QVariant> r(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
      const Col& col = cols[i];
      // These cells stay invalid and are bound as null unless a fixed value or new key replaces
      // them. A transform therefore finds nothing in a fixed column such as CODICE_CLIENTE.
      if (col.from < 0 || col.isCleared || col.hasFixed) continue;
      if (col.exact) {
        const db::Value v = sel.value(col.from);
        if (!v.isNull()) r[i] = QVariant::fromValue(v.asCurrency());
      } else {
        r[i] = sel.variant(col.from);
      }
    }
    if (keyFrom >= 0) oldKeys.push_back(sel.value(keyFrom).asInt64());
    rows.push_back(std::move(r));
  }
  sel.close();
  // Returning here avoids drawing keys for nothing.
  if (rows.empty()) {
    if (log) log(QStringLiteral("%1: 0 righe").arg(c.table));
    return 0;
  }
  if (!c.newKey.isEmpty()) {
    // The column filter above always keeps the key column if the destination has it, so this error
    // means the destination table lacks it.
    if (!names.contains(c.newKey)) throw lm::Error(QStringLiteral("Tabella %1: colonna %2 mancante").arg(c.table, c.newKey));
    // Keys follow the order in which the rows were read. With old keys 7, 9 and 12 and the
    // generator at 40, the block starts at 41 and the map gets 7 to 41, 9 to 42 and 12 to 43. The
    // map is filled before the first insert, so CLINICA.PROGRESSIVO can point to any row of the
    // same batch.
    const qint64 first = DrawKeys(m_dst, m_dstTr, c.generator, int(rows.size()));
    TKeyMap& m = maps[c.table + QLatin1Char('.') + c.newKey];
    for (size_t i = 0; i < oldKeys.size(); ++i) m.insert(oldKeys[i], first + qint64(i));
  }
  // The maps belong to the copier and grow over successive Copy calls, which is how a row copied
  // now finds the new key of a parent copied earlier. Use the same copier for tables that link to
  // each other.
  for (const auto& [column, map] : c.references)
    for (Col& col : cols)
      if (col.name == column) col.map = &maps[map];

  db::Query ins(&m_dst, &m_dstTr);
  ins.setSQL(QStringLiteral("insert into %1 (%2) values (%3)").arg(c.table, names.join(QLatin1Char(',')),
                                                                   marks.join(QLatin1Char(','))));
  // Prepared once, then executed for each row with new values.
  ins.prepare();
  const TKeyMap* own = c.newKey.isEmpty() ? nullptr : &maps[c.table + QLatin1Char('.') + c.newKey];
  for (size_t row = 0; row < rows.size(); ++row) {
    std::vector<QVariant>& r = rows[row];
    // The transform works on the values as read, before new keys and links are put in. Anything it
    // sets in a fixed or new key column is overridden below.
    if (c.transform) {
      TRowValues values(names, r);
      c.transform(values);
    }
    for (size_t i = 0; i < cols.size(); ++i) {
      const Col& col = cols[i];
      QVariant v;
      // The order of these cases decides who wins: a fixed value beats a new key, which beats a
      // rewritten link, which beats the copied value. A column both fixed and cleared thus gets
      // the fixed value.
      if (col.hasFixed) {
        v = col.fixed;
      } else if (col.isNewKey) {
        v = own->value(oldKeys[row]);
      } else if (col.map && !r[i].isNull() && r[i].toLongLong() != 0) {
        // Null and 0 mean no link and are copied as they are. Any other key is looked up: with 9
        // mapped to 42, a 9 becomes 42, while a 15 whose row was not copied becomes null. Keeping
        // the 15 could tie the row to an unrelated one in the destination.
        const auto it = col.map->find(r[i].toLongLong());
        v = it == col.map->end() ? QVariant() : QVariant(*it);
      } else {
        v = std::move(r[i]);
      }
      if (v.isNull())
        ins.bindNull(col.name);
      else
        ins.bind(col.name, v);
    }
    ins.execute();
  }
  ins.close();
  if (log) log(QStringLiteral("%1: %2 righe").arg(c.table).arg(rows.size()));
  return int(rows.size());
}

// --- deleting

void DeleteFolderRows(db::Database& d, db::Transaction& tr, int codice, int cartella, bool folderRow) {
  const QVariantMap p{{QStringLiteral("C"), codice}, {QStringLiteral("N"), cartella}};
  QStringList tables = FolderTables();
  // Without folderRow the folder is emptied but its own record stays.
  if (!folderRow) tables.removeAll(QStringLiteral("CARTELLE"));
  // Walked backwards so that child rows go before the rows they depend on. IMMAGINI is among these
  // tables, but only in the database passed in; rows in a separate image database need
  // DeleteImageRows.
  for (auto t = tables.crbegin(); t != tables.crend(); ++t)
    if (hasColumn(d, tr, *t, QStringLiteral("NUMERO_CARTELLA")))
      run(d, tr, QStringLiteral("delete from %1 where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N").arg(*t), p);
}

// A negative folder number means the images of all the patient's folders; 0 is treated as an
// ordinary number.
void DeleteImageRows(db::Database& d, db::Transaction& tr, int codice, int cartella) {
  if (cartella < 0)
    run(d, tr, QStringLiteral("delete from IMMAGINI where CODICE_CLIENTE = :C"), {{QStringLiteral("C"), codice}});
  else
    run(d, tr, QStringLiteral("delete from IMMAGINI where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"),
        {{QStringLiteral("C"), codice}, {QStringLiteral("N"), cartella}});
}

// Runs in the caller's transaction. Patient-wide tables are appended after the folder tables and
// the list is walked backwards, so they go first, then the folder rows, and the ANAGRAFICA row
// last if registryRow asks for it.
void DeletePatientRows(db::Database& d, db::Transaction& tr, int codice, bool registryRow, bool keepFiscal) {
  const QVariantMap p{{QStringLiteral("C"), codice}};
  QStringList tables = FolderTables();
  if (keepFiscal) {
    // Invoices and payments are kept; the folder's own trigger takes its due dates.
    tables.removeAll(QStringLiteral("CONTAB"));
    tables.removeAll(QStringLiteral("DETTAGLIOFAT"));
  }
  for (const char* t : kPatientTables) tables << up(t);
  for (auto t = tables.crbegin(); t != tables.crend(); ++t)
    if (hasColumn(d, tr, *t, QStringLiteral("CODICE_CLIENTE")))
      run(d, tr, QStringLiteral("delete from %1 where CODICE_CLIENTE = :C").arg(*t), p);
  if (registryRow) run(d, tr, QStringLiteral("delete from ANAGRAFICA where CODICE_CLIENTE = :C"), p);
}

void DeletePatient(db::Database& d, int codice) {
  WriteTx w(d);
  DeletePatientRows(d, w.tr, codice);
  w.tr.commit();
  // Logged after the commit, so a deletion that failed leaves no such line.
  note(QStringLiteral("Eliminato il paziente %1 dal file %2").arg(codice).arg(d.databaseName()));
}

void DeleteFolder(db::Database& d, int codice, int cartella) {
  WriteTx w(d);
  DeleteFolderRows(d, w.tr, codice, cartella);
  w.tr.commit();
}

// --- copying a patient

namespace {
void CopyPatientRows(db::Database& src, db::Database& dst, int codice, const QString& badge, const TCopyOptions& o,
                     TCopyResult& result);
}

// Settles the patient's badge in the source, then has CopyPatientRows do the copy in one go. A
// badge created here is committed on its own and stays even if the copy fails afterwards. The
// result carries names, badge, destination code, folder numbers and the row counts per table.
TCopyResult CopyPatient(db::Database& src, db::Database& dst, int codice, const TCopyOptions& o,
                        const std::function<QString()>& makeBadge) {
  // Replacing deletes the destination's rows before copying, so with one file on both sides the
  // patient would be wiped out by his own copy.
  if (&src == &dst || src.databaseName() == dst.databaseName())
    throw lm::Error(QStringLiteral("Il file di origine e quello di destinazione coincidono"));
  TCopyResult result;
  // A patient without a badge gets one in his own file first: the badge is how files match him.
  QString badge;
  {
    WriteTx w(src);
    db::Query q(&src, &w.tr);
    // The coalesce turns a null badge into an empty string, so one isEmpty test covers null, empty
    // and blank.
    q.setSQL(QStringLiteral("select coalesce(BADGE, ''), COGNOME, NOME from ANAGRAFICA where CODICE_CLIENTE = :C"));
    q.bind(QStringLiteral("C"), codice);
    q.execute();
    if (!q.next()) throw lm::Error(QStringLiteral("Paziente %1 non trovato nel file di origine").arg(codice));
    badge = q.value(0).asString().trimmed();
    result.cognome = q.value(1).asString().trimmed();
    result.nome = q.value(2).asString().trimmed();
    q.close();
    if (badge.isEmpty()) {
      if (!makeBadge) throw lm::Error(QStringLiteral("Il paziente %1 non ha un codice personale").arg(codice));
      badge = makeBadge();
      run(src, w.tr, QStringLiteral("update ANAGRAFICA set BADGE = :B where CODICE_CLIENTE = :C"),
          {{QStringLiteral("B"), badge}, {QStringLiteral("C"), codice}});
      // Reached only after a new badge was written. Otherwise the transaction has done nothing but
      // read, and its destructor rolls it back.
      w.tr.commit();
    }
  }
  result.badge = badge;
  if (o.files) {
    o.files->cognome = result.cognome;
    o.files->nome = result.nome;
    o.files->badge = badge;
  }
  // File copies are outside the database transactions, so they need their own undo. The catch
  // takes any exception, including the TStopped thrown when the user stops the copy, and passes it
  // on afterwards.
  try {
    CopyPatientRows(src, dst, codice, badge, o, result);
  } catch (...) {
    if (o.files) o.files->Undo();
    throw;
  }
  // Comes after the rows are committed; until then Undo may still be needed.
  if (o.files) o.files->Forget();
  note(QStringLiteral("Copiato il paziente %1 di %2 come %3 in %4").arg(codice).arg(src.databaseName()).arg(result.codiceDest).arg(dst.databaseName()));
  return result;
}

namespace {
// Finds the patient in the destination by badge and takes one of three ways: a new patient gets a
// fresh code; a known one is deleted and copied again under his old code; with chosen folders a
// known patient keeps his registry and has his folders replaced or added to. Any exception leaves
// through the transaction destructors, which bring back the deleted rows as well.
void CopyPatientRows(db::Database& src, db::Database& dst, int codice, const QString& badge, const TCopyOptions& o,
                     TCopyResult& result) {
  const QVariantMap me{{QStringLiteral("C"), codice}};
  ReadTx r(src);
  WriteTx w(dst);
  const QVariant found =
      scalar(dst, w.tr, QStringLiteral("select first 1 CODICE_CLIENTE from ANAGRAFICA where BADGE = :B"),
             {{QStringLiteral("B"), badge}});
  result.replaced = found.isValid();
  const bool onlyFolders = !o.folders.isEmpty();
  // Appending counts only for a patient already in the destination and with chosen folders. For a
  // new patient the option changes nothing.
  const bool keepDest = result.replaced && onlyFolders && o.appendFolders;
  result.codiceDest = result.replaced ? found.toInt() : int(DrawKeys(dst, w.tr, QStringLiteral("COD_AN_GEN"), 1));
  const int dest = result.codiceDest;
  TRowCopier copier(src, r.tr, dst, w.tr);
  copier.log = [&](const QString& l) { result.log << l; };
  // Image rows kept in a separate image database are read and written there.
  db::Database& imgSrc = o.srcImages ? *o.srcImages : src;
  db::Database& imgDst = o.dstImages ? *o.dstImages : dst;
  // A second pair of transactions is opened only when the images live in another database;
  // otherwise the image copier shares the main ones.
  std::optional<ReadTx> ri;
  std::optional<WriteTx> wi;
  if (&imgSrc != &src) ri.emplace(imgSrc);
  if (&imgDst != &dst) wi.emplace(imgDst);
  // This copier has maps of its own. That costs nothing, because IMMAGINI has neither a new key
  // nor a link in the lists above.
  TRowCopier images(imgSrc, ri ? ri->tr : r.tr, imgDst, wi ? wi->tr : w.tr);
  images.log = copier.log;
  // Copies one table for this patient, adding the destination code and the key rules and sending
  // IMMAGINI to the image copier.
  auto copy = [&](const QString& table, const QString& where, QVariantMap params, const QString& orderBy = {},
                  const QVariantMap& extra = {}, const QStringList& cleared = {}) {
    TRowCopy c;
    c.table = table;
    c.where = where;
    c.params = std::move(params);
    c.orderBy = orderBy;
    c.set = extra;
    c.set.insert(QStringLiteral("CODICE_CLIENTE"), dest);
    c.cleared = cleared;
    keyRules(c);
    if (o.files && table == QLatin1String("IMMAGINI"))
      c.transform = [&o](TRowValues& v) { o.files->CopyImage(v); };
    if (o.files && table == QLatin1String("DOCUMENTI"))
      c.transform = [&o](TRowValues& v) { o.files->CopyDocument(v); };
    // The stop flag is looked at before each table, so a table already under way is finished
    // first.
    if (o.stop && o.stop->load()) throw TStopped();
    return (table == QLatin1String("IMMAGINI") ? images : copier).Copy(c);
  };
  const QString whole = QStringLiteral("CODICE_CLIENTE = :C");

  // The old rows go in the same transaction that writes the new ones. A separate image database is
  // cleared through its own, since the main deletions do not reach it.
  if (result.replaced && !keepDest) {
    if (onlyFolders) {
      // Chosen folders replacing his: he keeps his registry, loses every folder.
      for (int f : ints(dst, w.tr, QStringLiteral("select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = :C"),
                        {{QStringLiteral("C"), dest}})) {
        DeleteFolderRows(dst, w.tr, dest, f);
        if (wi) DeleteImageRows(imgDst, wi->tr, dest, f);
      }
    } else {
      DeletePatientRows(dst, w.tr, dest);
      if (wi) DeleteImageRows(imgDst, wi->tr, dest);
    }
  }
  // Skipped only when chosen folders go to a patient who is already there. A new patient needs his
  // registry row even if only folders were chosen. For a supplier the patient-wide tables are left
  // out.
  if (!result.replaced || (!onlyFolders)) {
    copy(QStringLiteral("ANAGRAFICA"), whole, me);
    if (!o.supplier) {
      for (const char* t : {"WEBACCOUNT", "ANAMNESI", "DOCUMENTI", "DOCUMENTI_DETT", "NOTE", "SONDAGGI", "PRESCRIZIONI"})
        copy(up(t), whole, me);
    }
  }

  // Folder numbers: each chosen folder keeps its number unless it is added to a
  // patient who has it already.
  QList<int> folders = onlyFolders ? o.folders
                                   : ints(src, r.tr, QStringLiteral("select NUMERO_CARTELLA from CARTELLE where "
                                                                    "CODICE_CLIENTE = :C order by NUMERO_CARTELLA"),
                                          me);
  // No link rule reads this map. The folder number reaches the rows as a fixed NUMERO_CARTELLA
  // value set in the loop below.
  TKeyMap& folderMap = copier.maps[QStringLiteral("CARTELLE.NUMERO_CARTELLA")];
  if (keepDest) {
    const QList<int> taken = ints(dst, w.tr, QStringLiteral("select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = :C"),
                                  {{QStringLiteral("C"), dest}});
    int next = 0;
    for (int t : taken) next = qMax(next, t);
    for (int f : folders) folderMap.insert(f, taken.contains(f) ? ++next : f);
    for (int f : folders) next = qMax<int>(next, int(folderMap.value(f)));
  } else {
    for (int f : folders) folderMap.insert(f, f);
  }
  for (int f : folders) result.folders.insert(f, int(folderMap.value(f)));

  const bool anyFolderContent = o.clinica || o.contab || o.immagini;
  // Chosen folders are copied even with no content option set; with no choice made, folders go
  // along only if chart, accounting or images were asked for.
  if (onlyFolders || anyFolderContent) {
    // True when images are the only content asked for. The amount columns are then inserted as
    // null.
    const bool noAmounts = o.immagini && !o.clinica && !o.contab;
    QStringList cleared;
    if (noAmounts)
      for (const char* a : kFolderAmounts) cleared << up(a);
    for (int f : folders) {
      const QVariantMap one{{QStringLiteral("C"), codice}, {QStringLiteral("N"), f}};
      const QString where = QStringLiteral("CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N");
      const QVariantMap num{{QStringLiteral("NUMERO_CARTELLA"), folderMap.value(f)}};
      copy(QStringLiteral("CARTELLE"), where, one, {}, num, cleared);
      copy(QStringLiteral("STERILIZZAZIONI"), where, one, {}, num);
      if (o.contab) {
        // CONTAB goes before DETTAGLIOFAT and CLINICA, which take their new invoice and payment
        // keys from its map. Without accounting that map stays empty and IDFATT and IDPAG in
        // CLINICA come out null. Sorting by AUTOID keeps the new keys in the old order.
        copy(QStringLiteral("CONTAB"), where, one, QStringLiteral("AUTOID"), num);
        copy(QStringLiteral("DETTAGLIOFAT"), where, one, {}, num);
      }
      if (o.clinica && !o.supplier) {
        // New AUTOID values rise in this sort order, by DENTE, then TERAPIA, then old key.
        copy(QStringLiteral("CLINICA"), where, one, QStringLiteral("DENTE, TERAPIA, AUTOID"), num);
        copy(QStringLiteral("SCLINICA"), where, one, {}, num);
        copy(QStringLiteral("DIAGNOSI"), where, one, {}, num);
        copy(QStringLiteral("ORTO_TRACC"), where, one, {}, num);
      }
      if (o.immagini && !o.supplier) copy(QStringLiteral("IMMAGINI"), where, one, {}, num);
    }
  }
  // These tables belong to the patient and not to a folder, so they go only with a whole copy.
  // IMPLANT must precede IMPLANT_DET, and PRESCRIZIONE must precede PRESCR_DETT, for the links to
  // be found.
  if (!onlyFolders && !o.supplier) {
    if (o.richiami) copy(QStringLiteral("RICHIAMI"), whole, me);
    if (o.clinica) {
      copy(QStringLiteral("IMPLANT"), whole, me);
      copy(QStringLiteral("IMPLANT_DET"), whole, me);
    }
    // Goes through the main copier even when IMMAGINI has a database of its own.
    if (o.immagini) copy(QStringLiteral("IMMAGINI_DET"), whole, me);
    copy(QStringLiteral("PRESCRIZIONE"), whole, me);
    copy(QStringLiteral("PRESCR_DETT"), whole, me);
  }
  // Last chance to stop; past this point the copy is committed.
  if (o.stop && o.stop->load()) throw TStopped();
  db::CommitTogether({&w.tr, wi ? &wi->tr : nullptr});
}
}  // namespace

// --- merging patients

std::unique_ptr<db::Database> OpenImageDatabase(db::Database& file) {
  QString name;
  {
    ReadTx r(file);
    db::Query q(&file, &r.tr);
    // Selecting every column and checking the indexes accepts settings tables that lack one of the
    // two columns.
    q.setSQL(QStringLiteral("select * from IMPOSTAZIONI"));
    q.execute();
    if (q.next()) {
      const int save = q.columnIndex(QStringLiteral("SAVETO")), gdb = q.columnIndex(QStringLiteral("EXTERNAL_GDB"));
      if (save >= 0 && gdb >= 0 && q.value(save).asString().trimmed() == QLatin1String("2"))
        name = q.value(gdb).asString().trimmed();
    }
    q.close();
  }
  // Null tells the caller that images are kept in the main file: no settings row, SAVETO other
  // than 2, or no database name.
  if (name.isEmpty()) return nullptr;
  auto d = std::make_unique<db::Database>();
  d->setDatabaseName(name);
  d->setParams(file.params());
  d->setSqlDialect(file.sqlDialect());
  try {
    d->open();
  } catch (const std::exception& e) {
    // Raised instead of returning null, because null would make the caller treat the images as
    // part of the main file and leave the external rows untouched.
    throw lm::Error(QStringLiteral("Archivio immagini %1 non raggiungibile: %2").arg(name, QString::fromUtf8(e.what())));
  }
  return d;
}

// Moves folders and patient-wide rows of each absorbed patient to the survivor by changing their
// codes, then deletes what still bears the old code. Rows keep their own keys, so links between
// them need no rewriting.
void MergePatients(db::Database& d, int survivor, const QList<int>& absorbed, bool supplier, db::Database* images) {
  WriteTx w(d);
  std::optional<WriteTx> wi;
  if (images) wi.emplace(*images);
  const QVariantMap me{{QStringLiteral("C"), survivor}};
  // Without folders the maximum is null and becomes 0, so the first folder moved in gets number 1.
  int last = scalar(d, w.tr, QStringLiteral("select max(NUMERO_CARTELLA) from CARTELLE where CODICE_CLIENTE = :C"), me).toInt();
  for (int other : absorbed) {
    // The survivor may be in the list; without this test he would be deleted at the end of the
    // loop.
    if (other == survivor) continue;
    const QVariantMap them{{QStringLiteral("C"), other}};
    const QList<int> folders =
        ints(d, w.tr, QStringLiteral("select NUMERO_CARTELLA from CARTELLE where CODICE_CLIENTE = :C order by NUMERO_CARTELLA"), them);
    for (int f : folders) {
      if (supplier) {
        // A supplier's accounting rows go into the survivor's last folder; the folder goes with him.
        for (const char* t : {"CONTAB", "DETTAGLIOFAT"})
          run(d, w.tr,
              QStringLiteral("update %1 set CODICE_CLIENTE = :P, NUMERO_CARTELLA = :A where CODICE_CLIENTE = :D and "
                             "NUMERO_CARTELLA = :F")
                  .arg(up(t)),
              {{QStringLiteral("P"), survivor}, {QStringLiteral("A"), last}, {QStringLiteral("D"), other}, {QStringLiteral("F"), f}});
        continue;
      }
      // Numbers run on across the absorbed patients. If the survivor's highest folder is 3 and the
      // first absorbed has 1 and 2, these become 4 and 5, and the next patient's start at 6.
      ++last;
      // The folder row first under its new key, then its rows, then the old row goes.
      run(d, w.tr,
          QStringLiteral("update CARTELLE set CODICE_CLIENTE = :P, NUMERO_CARTELLA = :A where CODICE_CLIENTE = :D and "
                         "NUMERO_CARTELLA = :F"),
          {{QStringLiteral("P"), survivor}, {QStringLiteral("A"), last}, {QStringLiteral("D"), other}, {QStringLiteral("F"), f}});
      const QVariantMap move{
          {QStringLiteral("P"), survivor}, {QStringLiteral("A"), last}, {QStringLiteral("D"), other}, {QStringLiteral("F"), f}};
      for (const QString& t : FolderTables()) {
        if (t == QLatin1String("CARTELLE") || !hasColumn(d, w.tr, t, QStringLiteral("NUMERO_CARTELLA"))) continue;
        run(d, w.tr,
            QStringLiteral("update %1 set CODICE_CLIENTE = :P, NUMERO_CARTELLA = :A where CODICE_CLIENTE = :D and "
                           "NUMERO_CARTELLA = :F")
                .arg(t),
            move);
      }
      // Image rows in a separate database get the same code and number as the folder they belong
      // to.
      if (wi)
        run(*images, wi->tr,
            QStringLiteral("update IMMAGINI set CODICE_CLIENTE = :P, NUMERO_CARTELLA = :A where CODICE_CLIENTE = :D and "
                           "NUMERO_CARTELLA = :F"),
            move);
    }
    // Rows of patient-wide tables not named here, such as WEBACCOUNT and ANAMNESI, stay under the
    // old code and go with the deletion below.
    if (!supplier)
      for (const char* t : {"NOTE", "PRESCRIZIONI", "IMPLANT", "IMPLANT_DET", "DOCUMENTI", "DOCUMENTI_DETT", "RICHIAMI",
                            "SONDAGGI", "PRESCRIZIONE", "PRESCR_DETT"})
        if (hasColumn(d, w.tr, up(t), QStringLiteral("CODICE_CLIENTE")))
          run(d, w.tr, QStringLiteral("update %1 set CODICE_CLIENTE = :P where CODICE_CLIENTE = :D").arg(up(t)),
              {{QStringLiteral("P"), survivor}, {QStringLiteral("D"), other}});
    // Must follow the moves, since it deletes by patient code and would take the rows meant for
    // the survivor.
    DeletePatientRows(d, w.tr, other);
    if (wi) DeleteImageRows(*images, wi->tr, other);
  }
  db::CommitTogether({&w.tr, wi ? &wi->tr : nullptr});
  note(QStringLiteral("Uniti i pazienti %1 in %2 nel file %3")
           .arg([&] {
             QStringList s;
             for (int a : absorbed) s << QString::number(a);
             return s.join(QLatin1Char(','));
           }())
           .arg(survivor)
           .arg(d.databaseName()));
}

// --- folders of one patient

int DuplicateFolder(db::Database& d, int codice, int cartella, const TDuplicateOptions& o) {
  WriteTx w(d);
  // The number comes from a stored procedure. If it returns no row the value converts to 0, which
  // counts as a failure just like a negative number.
  const int nuova = scalar(d, w.tr, QStringLiteral("select CART_NO from NEW_PROGR_CART(:C)"), {{QStringLiteral("C"), codice}}).toInt();
  if (nuova <= 0) throw lm::Error(QStringLiteral("Numero della nuova cartella non disponibile"));
  // The source rows are read in the writing transaction: the new rows must not be read back.
  TRowCopier copier(d, w.tr, d, w.tr);
  const QVariantMap one{{QStringLiteral("C"), codice}, {QStringLiteral("N"), cartella}};
  const QString where = QStringLiteral("CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N");
  // Only NUMERO_CARTELLA is set, so the copies keep the same CODICE_CLIENTE. The condition still
  // names the old folder, and keys and links are renewed as in a patient copy.
  auto copy = [&](const char* table, const QString& orderBy = {}, const QStringList& cleared = {}) {
    TRowCopy c;
    c.table = up(table);
    c.where = where;
    c.params = one;
    c.orderBy = orderBy;
    c.set.insert(QStringLiteral("NUMERO_CARTELLA"), nuova);
    c.cleared = cleared;
    keyRules(c);
    return copier.Copy(c);
  };
  // The folder row comes first; zero copied rows means there is no such folder, and the throw
  // comes before anything else is written.
  if (copy("CARTELLE") == 0) throw lm::Error(QStringLiteral("Cartella %1 non trovata").arg(cartella));
  if (o.contab) {
    copy("CONTAB", QStringLiteral("AUTOID"));
    copy("DETTAGLIOFAT");
  }
  // Without the accounting rows the invoice and payment links have nothing to point to in the new
  // folder, so both are cleared.
  if (o.clinica && o.prestazioni)
    copy("CLINICA", QStringLiteral("DENTE, TERAPIA, AUTOID"),
         o.contab ? QStringList() : QStringList{QStringLiteral("IDFATT"), QStringLiteral("IDPAG")});
  if (o.clinica && o.simboli) copy("SCLINICA");
  w.tr.commit();
  return nuova;
}

// Joins the clinical notes, moves the rows of the other folders to the target, applies the chosen
// resets and deletes the emptied folders, all in one transaction per database.
void MergeFolders(db::Database& d, int codice, int target, const QList<int>& others, const TFolderMergeOptions& o,
                  const QHash<int, QString>& captions, db::Database* images) {
  if (others.isEmpty()) throw lm::Error(QStringLiteral("Selezionare almeno due cartelle"));
  WriteTx w(d);
  std::optional<WriteTx> wi;
  if (images) wi.emplace(*images);
  // Returns the stored RTF, empty if there is none, and throws if the folder does not exist. As it
  // is called for the target and each of the others first, a wrong number stops the merge before
  // any row is moved.
  auto notes = [&](int f) {
    db::Query q(&d, &w.tr);
    q.setSQL(QStringLiteral("select NOTE_CLINICHE from CARTELLE where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :N"));
    q.bind(QStringLiteral("C"), codice);
    q.bind(QStringLiteral("N"), f);
    q.execute();
    QByteArray b;
    bool exists = false;
    if (q.next()) {
      exists = true;
      b = q.value(0).asBytes();
    }
    q.close();
    if (!exists) throw lm::Error(QStringLiteral("Cartella %1 non trovata").arg(f));
    return b;
  };
  // Notes first: they are read before their folders go.
  QTextDocument doc;
  const QByteArray targetNotes = notes(target);
  if (!targetNotes.isEmpty()) richtext::ReadRtf(targetNotes, &doc);
  // Stays false when no listed folder has notes; the target's notes are then left as stored and
  // not written back through the document.
  bool joined = false;
  for (int f : others) {
    const QByteArray n = notes(f);
    if (n.trimmed().isEmpty()) continue;
    QTextDocument part;
    richtext::ReadRtf(n, &part);
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    // After existing text the two blocks leave an empty line before the caption; in an empty
    // document one block is enough. The two blocks after the caption put an empty line before the
    // notes.
    if (!doc.isEmpty()) c.insertBlock();
    c.insertBlock();
    c.insertText(QStringLiteral("------ %1 ------").arg(captions.value(f)));
    c.insertBlock();
    c.insertBlock();
    c.insertFragment(QTextDocumentFragment(&part));
    joined = true;
  }
  // The order of the list matters for DIAGNOSI. If the target has none and folders 2 and 3 both
  // have one, the diagnosis of 2 moves over, while that of 3 finds the place taken and is deleted
  // with its folder.
  for (int f : others) {
    if (f == target) continue;
    const QVariantMap p{{QStringLiteral("C"), codice}, {QStringLiteral("T"), target}, {QStringLiteral("F"), f}};
    for (const QString& t : FolderTables()) {
      if (t == QLatin1String("CARTELLE") || !hasColumn(d, w.tr, t, QStringLiteral("NUMERO_CARTELLA"))) continue;
      if (t == QLatin1String("DIAGNOSI")) {
        // One diagnosis a folder: the target keeps his; a merged folder's passes only to a target without one.
        run(d, w.tr,
            QStringLiteral("update DIAGNOSI set NUMERO_CARTELLA = :T where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :F "
                           "and not exists (select 1 from DIAGNOSI X where X.CODICE_CLIENTE = :C and X.NUMERO_CARTELLA = :T)"),
            p);
        continue;
      }
      run(d, w.tr,
          QStringLiteral("update %1 set NUMERO_CARTELLA = :T where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :F").arg(t), p);
    }
    if (wi)
      run(*images, wi->tr,
          QStringLiteral("update IMMAGINI set NUMERO_CARTELLA = :T where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :F"), p);
  }
  if (joined) {
    db::Query q(&d, &w.tr);
    q.setSQL(QStringLiteral("update CARTELLE set NOTE_CLINICHE = :R where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :T"));
    q.bind(QStringLiteral("R"), richtext::WriteRtf(&doc));
    q.bind(QStringLiteral("C"), codice);
    q.bind(QStringLiteral("T"), target);
    q.execute();
    q.close();
  }
  // The resets follow the moves, so they cover the rows that came from the other folders as well
  // as the target's own.
  const QVariantMap pt{{QStringLiteral("C"), codice}, {QStringLiteral("T"), target}};
  if (o.azzeraPrezzi)
    run(d, w.tr, QStringLiteral("update CLINICA set PREZZO = 0, PREZZOSC = 0 where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :T"), pt);
  if (o.azzeraTotali)
    run(d, w.tr,
        QStringLiteral("update CARTELLE set PREVENTIVO = 0, ACCONTI = 0, CUREFATTE = 0, SCONTO = 0, SCONTOIMPORTO = 0, "
                       "FATTURATO = 0, SALDOPARZIALE = 0, PREVTOTSCONT = 0, CUREMATURATE = 0 "
                       "where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :T"),
        pt);
  if (o.chiudi)
    run(d, w.tr, QStringLiteral("update CARTELLE set DISATTIVA = '1' where CODICE_CLIENTE = :C and NUMERO_CARTELLA = :T"), pt);
  // By now the other folders hold little more than their own record and any diagnosis that was not
  // passed on. The target must be skipped, or it would be deleted with the rows just moved into
  // it.
  for (int f : others)
    if (f != target) DeleteFolderRows(d, w.tr, codice, f);
  db::CommitTogether({&w.tr, wi ? &wi->tr : nullptr});
}

}  // namespace transfer
