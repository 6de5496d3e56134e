/*
 * Reads, deletes and copies the rows of contab whose Codice_Cliente is 0, and lays them out as
 * register rows in an in-memory table. DefineRegisterFields has to run on that table first,
 * because the row filling looks its fields up by name. Database work goes through each database's
 * default transaction, which is opened on demand, committed at the end and rolled back before an
 * exception is passed on. A transaction the caller already had running is therefore joined, and
 * ended, by these calls.
 */
#include "GeneralMovements.h"

#include "CashBook.h"
#include "CashRules.h"
#include "FbDatabase.h"
#include "MemDataSet.h"

namespace genmov {

namespace {

void ensureStarted(db::Database& d) {
  if (!d.connected()) d.open();
  d.defaultTransaction()->startIfNeeded();
}

// Writes into the record that is current in row and neither appends nor posts, so the caller must
// have it in an insert or edit state. ContRec, Banca1, Banca2, LKConto and LKMedico are left
// untouched here.
void fillRow(ds::DataSet& row, int file, const TRecordReader& r) {
  auto set = [&row](const char* f, const QVariant& v) { row.fieldByName(QString::fromLatin1(f)).setValue(v); };
  set("Data", r.get(QStringLiteral("DATA")));
  set("Conto", r.text(QStringLiteral("CONTO")));
  set("Descrizione", r.text(QStringLiteral("DESCRIZIONE")));
  set("Intestazione", r.text(QStringLiteral("INTESTAZIONE")));
  set("ID", r.get(QStringLiteral("AUTOID")));
  set("nFile", file + 1);
  const int tipo = r.integer(QStringLiteral("TIPO"));
  set("Tipo", tipo);
  set("Medico", r.text(QStringLiteral("DOTTORE")));
  set("STUDISETT", r.text(QStringLiteral("STUDISETT")));
  set("ScanDoc", r.text(QStringLiteral("SCANDOC")));
  set("Entrata", QVariant());
  set("Uscita", QVariant());
  // The single amount is split into two sides according to the type. Both fields were set to null
  // just above, and a zero side stays null unless the type is Giro: sides of 50 and 0 give Entrata
  // 50 and an empty Uscita, while for Giro the Uscita would hold 0.
  const cash::TSides s = cash::RegisterSides(tipo, r.amount());
  if (!s.entrata.isZero() || tipo == cash::Giro) set("Entrata", QVariant::fromValue(s.entrata));
  if (!s.uscita.isZero() || tipo == cash::Giro) set("Uscita", QVariant::fromValue(s.uscita));
  set("CB", tipo == cash::NoCash ? QString() : r.text(QStringLiteral("CASSA_BANCA")));
  set("BancaGiro", tipo == cash::Giro ? r.text(QStringLiteral("BANCA_DI_GIRO")) : QString());
}

}  // namespace

void DefineRegisterFields(ds::MemDataSet& rows) {
  using ds::FieldType;
  // These names must match those used in fillRow and LoadFileMovements. Strings get a size of 200,
  // the other types 0.
  const std::pair<const char*, FieldType> f[] = {
      {"Data", FieldType::DateTime},  {"Descrizione", FieldType::String}, {"Entrata", FieldType::Currency},
      {"Uscita", FieldType::Currency}, {"CB", FieldType::String},          {"Banca1", FieldType::String},
      {"BancaGiro", FieldType::String}, {"Banca2", FieldType::String},     {"Conto", FieldType::String},
      {"LKConto", FieldType::String},  {"Medico", FieldType::String},      {"LKMedico", FieldType::String},
      {"STUDISETT", FieldType::String}, {"Intestazione", FieldType::String}, {"nFile", FieldType::SmallInt},
      {"ID", FieldType::Integer},      {"Tipo", FieldType::Integer},       {"ScanDoc", FieldType::String},
      {"ContRec", FieldType::Integer}};
  for (const auto& [n, t] : f) rows.addField(QString::fromLatin1(n), t, t == FieldType::String ? 200 : 0);
}

// Gives a record of an open dataset the same mapping as the rows loaded by query, so both look
// alike in the register.
void FillRowFromDataSet(ds::DataSet& row, int file, ds::DataSet& mov) { fillRow(row, file, ReaderOf(mov)); }

// Appends to rows without clearing them, so several files can be loaded one after another. contRec
// is raised before use and handed back: starting at 0, a file with three movements gets 1 to 3,
// and the next call with the same variable goes on from 4. Rows posted before a failure stay in
// the table, since the rollback concerns the database alone.
void LoadFileMovements(ds::MemDataSet& rows, int file, db::Database& database, const QDate& d1, const QDate& d2,
                       const QString& heading, int& contRec) {
  db::Transaction* tr = database.defaultTransaction();
  try {
    ensureStarted(database);
    db::Query q(&database, tr);
    QString sql = QStringLiteral("SELECT * FROM contab\nwhere Codice_Cliente = 0 and Data between :D1 and :D2 and \n"
                                 "Tipo in (3,4,5,11) \n");
    if (!heading.isEmpty()) sql += QStringLiteral("and (Intestazione = :INTEST)\n");
    q.setSQL(sql + QStringLiteral("order by Data"));
    q.bind(QStringLiteral("D1"), d1);
    q.bind(QStringLiteral("D2"), d2);
    // INTEST exists in the SQL only when a heading was given, so the bind needs the same condition
    // as the clause above.
    if (!heading.isEmpty()) q.bind(QStringLiteral("INTEST"), heading);
    q.execute();
    const TRecordReader r = ReaderOf(q);
    while (q.next()) {
      rows.append();
      rows.fieldByName(QStringLiteral("ContRec")).setAsInteger(++contRec);
      fillRow(rows, file, r);
      rows.post();
    }
    q.close();
    tr->commit();
  } catch (...) {
    if (tr->inTransaction()) tr->rollback();
    throw;
  }
}

void DeleteMovement(db::Database& database, int id, const QString& scanDoc,
                    const std::function<void(const QString&)>& notify) {
  db::Transaction* tr = database.defaultTransaction();
  try {
    ensureStarted(database);
    db::Query del(&database, tr);
    del.setSQL(QStringLiteral("delete from contab where autoid = :ID"));
    del.bind(QStringLiteral("ID"), id);
    del.execute();
    if (!scanDoc.isEmpty()) {
      db::Query link(&database, tr);
      link.setSQL(QStringLiteral("select link \nFROM documenti where tipo = :tipo and idtipo=6 and codice_cliente=0"));
      link.bind(QStringLiteral("tipo"), scanDoc);
      link.execute();
      // The link has to be read before the delete below removes the row that holds it.
      const QString l = link.next() ? link.value(0).asString().trimmed() : QString();
      link.close();
      // Runs before the commit, so an exception thrown by notify also undoes the deletion of the
      // movement.
      if (!l.isEmpty() && notify) notify(l);
      db::Query docs(&database, tr);
      docs.setSQL(QStringLiteral("delete FROM documenti where tipo = :tipo and idtipo=6 and codice_cliente=0"));
      docs.bind(QStringLiteral("tipo"), scanDoc);
      docs.execute();
    }
    tr->commit();
  } catch (...) {
    if (tr->inTransaction()) tr->rollback();
    throw;
  }
}

// Takes every type of movement in the period, with the same conditions as the read in
// CopyMovements, which relies on it for a move.
void DeletePeriodInFile(db::Database& database, const QDate& d1, const QDate& d2) {
  db::Transaction* tr = database.defaultTransaction();
  try {
    ensureStarted(database);
    db::Query q(&database, tr);
    q.setSQL(QStringLiteral("DELETE FROM contab where Data between :D1 and :D2 and Codice_Cliente = 0"));
    q.bind(QStringLiteral("D1"), d1);
    q.bind(QStringLiteral("D2"), d2);
    q.execute();
    tr->commit();
  } catch (...) {
    if (tr->inTransaction()) tr->rollback();
    throw;
  }
}

int CopyMovements(db::Database& source, db::Database& destination, const QDate& d1, const QDate& d2, bool move) {
  // Values are read by position and bound by name, so this order must be that of the select list:
  // index 5 is CONTO in both. A new column has to go into this array, the select and the insert.
  static const char* const kColumns[] = {"CODICE_CLIENTE", "NUMERO_CARTELLA", "BANCA_DI_GIRO", "CASSA_BANCA", "COGNOME",
                                         "CONTO", "DATA", "DESCRIZIONE", "DESCRMOV", "DESCRPAG", "DOTTORE", "IMPORTO",
                                         "IMPORTO_TASSE", "IMPORTOIVA", "IMPORTORA", "TIPO", "TIPOPAG", "SCANDOC"};
  db::Transaction* src = source.defaultTransaction();
  db::Transaction* dst = destination.defaultTransaction();
  int copied = 0;
  try {
    ensureStarted(source);
    ensureStarted(destination);
    db::Query read(&source, src);
    read.setSQL(QStringLiteral("select  CODICE_CLIENTE, NUMERO_CARTELLA, BANCA_DI_GIRO, CASSA_BANCA, COGNOME, CONTO, DATA, "
                               "DESCRIZIONE, DESCRMOV, DESCRPAG, DOTTORE, IMPORTO, IMPORTO_TASSE, IMPORTOIVA, IMPORTORA, "
                               "TIPO, TIPOPAG,SCANDOC from CONTAB\nwhere codice_cliente = 0 and \nData between :D1 and :D2"));
    read.bind(QStringLiteral("D1"), d1);
    read.bind(QStringLiteral("D2"), d2);
    db::Query ins(&destination, dst);
    ins.setSQL(QStringLiteral("insert into CONTAB\n  (CODICE_CLIENTE,NUMERO_CARTELLA,  BANCA_DI_GIRO, CASSA_BANCA,  COGNOME, "
                              "CONTO, \nDATA, DESCRIZIONE, DESCRMOV, DESCRPAG, DOTTORE, IMPORTO, \nIMPORTO_TASSE, IMPORTOIVA, "
                              "IMPORTORA, TIPO, TIPOPAG,SCANDOC,AUTOID)\nvalues\n  (:CODICE_CLIENTE,:NUMERO_CARTELLA,:BANCA_DI_GIRO, "
                              ":CASSA_BANCA, :COGNOME, :CONTO, \n:DATA, :DESCRIZIONE, :DESCRMOV, :DESCRPAG, :DOTTORE, :IMPORTO, "
                              "\n:IMPORTO_TASSE,  :IMPORTOIVA, :IMPORTORA,  :TIPO, :TIPOPAG,:SCANDOC,:AUTOID)"));
    read.execute();
    while (read.next()) {
      for (int i = 0; i < int(std::size(kColumns)); ++i) {
        const QVariant v = read.variant(i);
        // Nulls are bound explicitly because the same insert is reused, and each parameter must be
        // set again for every row.
        if (v.isNull())
          ins.bindNull(QString::fromLatin1(kColumns[i]));
        else
          ins.bind(QString::fromLatin1(kColumns[i]), v);
      }
      // the destination's own key: the files have no trigger that would give one
      ins.bind(QStringLiteral("AUTOID"), db::generatorValue(&destination, dst, QStringLiteral("COD_CONTAB_GEN"), 1));
      ins.execute();
      ++copied;
    }
    read.close();
    // every copy or none: a retry after a failure never doubles a movement
    dst->commit();
  } catch (...) {
    // Both sides are undone, as either transaction may still be active depending on where the
    // failure came.
    if (dst->inTransaction()) dst->rollback();
    if (src->inTransaction()) src->rollback();
    throw;
  }
  // The source rows go only after the destination has committed, so a failed copy leaves them in
  // place. The delete has its own rollback, and its exception reaches the caller instead of the
  // count.
  if (move) DeletePeriodInFile(source, d1, d2);
  else if (src->inTransaction()) src->commit();
  return copied;
}

}  // namespace genmov
