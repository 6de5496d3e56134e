/*
 * Brings the tables of an update file into the database, fetches such a file and writes one from
 * the database. ImportaAggiornamento hands each table element to importTable, which checks it
 * against the section, reads the table's columns and passes the records to ImportaRecord, where
 * each is located and then updated or inserted. All statements share the default transaction and a
 * cache of prepared queries. A refused row is noted and the import goes on, while an error outside
 * the rows ends only that table. ScaricaAggiornamento and EsportaSezione do not depend on this
 * class.
 */
#include "RefTableUpdate.h"

#include <QDomDocument>
#include <QFile>
#include <algorithm>

#include "Cp1252.h"
#include "Http.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "TableName.h"
#include "dbNameUtils.h"

namespace chart {

namespace {

// A name of the file compared with the section's (case and blanks ignored).
bool sameName(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// Normalises a semicolon list for comparison and for statements: "Codice; Descr;" gives CODICE and
// DESCR. Order is kept and counts when two lists are compared.
QStringList splitLocate(const QString& locate) {
  QStringList out;
  for (const QString& p : locate.split(';', Qt::SkipEmptyParts))
    if (!p.trimmed().isEmpty()) out << p.trimmed().toUpper();
  return out;
}

}  // namespace

// The working state of one table during importTable. ImportaRecord reads the checked names and
// columns from it and adds to its counts and notes.
struct TRefTableUpdate::Table {
  QString name;        // checked, upper case: the one put into statements
  QString label;       // as the file writes it, for the notes
  QStringList locate;  // upper case
  QString key;         // upper case, may be empty
  QString generator;
  QHash<QString, db::SqlType> columns;  // upper-case name -> type
  bool priceList = false;
  bool sharedStructures = false;         // IMP_MODULE: only the rows the file brings
  // Filled as main codes are stored and read by the attachments after them, so it depends on the
  // main codes being imported first.
  QHash<qint64, qint64> mainCodes;      // a main code's ID_COD in the file -> here
  QStringList unknownFields;
  QStringList failedRows;
  // Each record handled ends in exactly one of these four counts.
  int updated = 0, added = 0, failed = 0, skipped = 0;
};

TRefTableUpdate::TRefTableUpdate(db::Database& db, const TRefSection& section, bool sostituisci, Notes notes)
    : m_db(db), m_section(section), m_sostituisci(sostituisci), m_notes(std::move(notes)) {}

TRefTableUpdate::~TRefTableUpdate() = default;

// Queries are kept by their SQL text, so rows with the same columns reuse one prepared statement.
// The bindings are cleared on each request so that no value of the previous row remains; a caller
// must therefore be done with a query before asking for the same text again.
db::Query& TRefTableUpdate::statement(const QString& sql) {
  auto& q = m_statements[sql];
  if (!q) {
    q = std::make_shared<db::Query>(&m_db, m_db.defaultTransaction());
    q->setSQL(sql);
  }
  q->clearBindings();
  return *q;
}

// Tables are taken in file order and stand alone: one that is ignored or interrupted does not stop
// the next.
void TRefTableUpdate::ImportaAggiornamento(const QDomElement& root) {
  for (QDomElement t = root.firstChildElement("TableName"); !t.isNull(); t = t.nextSiblingElement("TableName"))
    importTable(t);
}

void TRefTableUpdate::importTable(const QDomElement& te) {
  Table t;
  t.label = TableNameText(te);
  const QString locate = te.attribute("LocateField").trimmed();
  const QString key = te.attribute("KeyField").trimmed();
  const QString gen = te.attribute("GeneratorName").trimmed();

  // Only what the section carries: a name, key or generator of the file goes
  // into statements only when it is the section's own.
  const TRefTableSpec* spec = SectionTable(m_section, t.label);
  // Identifiers cannot be bound as parameters and are joined into the SQL text, so the name must
  // pass this check first; an empty result means refused.
  t.name = db::CheckedTableName(t.label.toUpper());
  if (!spec || t.name.isEmpty()) {
    m_notes(QStringLiteral("la tabella %1 non appartiene alla sezione %2: ignorata").arg(t.label, m_section.name));
    return;
  }
  if (!m_db.tableExists(t.name)) {
    m_notes("la tabella " + t.label + " non esiste. Crearla e ripetere l'operazione");
    return;
  }
  if (locate.isEmpty()) {
    m_notes("la tabella " + t.label + " non ha il campo locate. tabella non aggiornabile");
    return;
  }
  // The file must name the same locate fields in the same order, the same key and the same
  // generator as the section; from here on the section's values are used, not the file's.
  if (splitLocate(locate) != splitLocate(spec->locateField) || !sameName(key, spec->keyField) ||
      !sameName(gen, spec->generatorName)) {
    m_notes(QStringLiteral("la tabella %1 indica campi o generatore non previsti per la sezione %2: ignorata")
                .arg(t.label, m_section.name));
    return;
  }
  t.locate = splitLocate(spec->locateField);
  t.key = spec->keyField.toUpper();
  t.generator = spec->generatorName;
  t.priceList = m_section.priceLists;
  t.sharedStructures = t.name == QLatin1String("IMP_MODULE");

  db::Transaction* tr = m_db.defaultTransaction();
  try {
    {
      db::Query q(&m_db, tr);
      // The false condition returns no rows, only the column names and types that ImportaRecord
      // needs to filter and convert the values.
      q.setSQL("select * from " + t.name + " where 1 = 0");
      q.execute();
      for (const db::ColumnInfo& c : q.columns()) t.columns.insert(c.name.toUpper(), c.type);
      q.close();
    }
    for (const QString& l : t.locate)
      if (!t.columns.contains(l)) {
        m_notes("la tabella " + t.label + " non ha il campo locate. tabella non aggiornabile");
        return;
      }
    // Without a key column, existence is tested through the first locate field and no number is
    // drawn from the generator.
    if (!t.columns.contains(t.key)) t.key.clear();

    QList<QDomElement> records;
    // Collected in a list because price lists are reordered below; the elements are handles, so
    // nothing is copied from the document.
    for (QDomElement r = te.firstChildElement("Record"); !r.isNull(); r = r.nextSiblingElement("Record")) records << r;

    if (m_sostituisci) {
      if (t.sharedStructures) {
        // The shared structure table keeps every row the file does not bring.
        for (const QDomElement& r : records) {
          const QString id = r.firstChildElement("ID").text().trimmed();
          // A record without an ID names no row to delete.
          if (id.isEmpty()) continue;
          db::Query& d = statement("delete from IMP_MODULE where ID = :ID");
          // Deletes every row with this ID, whatever its other columns hold.
          d.bind("ID", id);
          d.execute();
        }
      } else {
        statement("delete from " + t.name).execute();
      }
      if (!t.generator.isEmpty()) db::setGenerator(&m_db, tr, t.generator, 0);
      tr->commitRetaining();
    } else if (!t.generator.isEmpty() && !t.key.isEmpty()) {
      // New rows take the generator's next value: never a key already used.
      FixGenerator(m_db, t.name, t.key, t.generator);
    }

    // Main codes first, so that their attachments find the number they got here.
    if (t.priceList)
      std::stable_partition(records.begin(), records.end(), [](const QDomElement& r) {
        // Missing, blank or non-numeric text converts to 0 and so counts as a main code, the same
        // rule ImportaRecord applies. The partition is stable: file order is kept within both
        // groups.
        return r.firstChildElement("PROGRESSIVO").text().trimmed().toLongLong() == 0;
      });
    int n = 0;
    for (const QDomElement& r : records) ImportaRecord(t, r, ++n);
    tr->commitRetaining();
    // The rows just written may carry keys from the file, so the generator is brought in step with
    // the table again.
    if (!t.generator.isEmpty() && !t.key.isEmpty()) {
      FixGenerator(m_db, t.name, t.key, t.generator);
      tr->commitRetaining();
    }
  } catch (const lm::Error& e) {
    // The rollback can fail too, for instance on a lost connection; that second error is swallowed
    // so that the note reports the first one.
    try {
      tr->rollbackRetaining();
    } catch (const lm::Error&) {
    }
    m_notes(QStringLiteral("tabella %1: aggiornamento interrotto (%2)").arg(t.label, e.message()));
    return;
  }

  // Reached only when the table ran to its end, so an interrupted table adds nothing to the
  // totals.
  m_counts.updated += t.updated;
  m_counts.added += t.added;
  m_counts.failed += t.failed;
  m_counts.skipped += t.skipped;
  QString line = QStringLiteral("tabella %1: %2 righe aggiornate, %3 aggiunte").arg(t.label).arg(t.updated).arg(t.added);
  if (t.failed + t.skipped > 0) line += QStringLiteral(", %1 non registrate").arg(t.failed + t.skipped);
  m_notes(line);
  if (!t.unknownFields.isEmpty())
    m_notes(QStringLiteral("tabella %1: campi non presenti nella tabella, ignorati: %2")
                .arg(t.label, t.unknownFields.join(", ")));
  for (const QString& f : t.failedRows) m_notes(QStringLiteral("tabella %1: %2").arg(t.label, f));
}

// Stores one record in three steps: collect the values of known columns, look for a row with the
// same locate values, then update or insert. False means skipped or refused, with the reason in
// failedRows.
bool TRefTableUpdate::ImportaRecord(Table& t, const QDomElement& record, int number) {
  // The record's values by column, in file order; empty values set nothing.
  QStringList names;
  QHash<QString, QVariant> values;
  for (QDomElement e = record.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    const QString name = e.tagName().trimmed().toUpper();
    if (!t.columns.contains(name)) {
      // Each unknown element name is noted once per table, not once per record.
      if (!t.unknownFields.contains(e.tagName())) t.unknownFields << e.tagName();
      continue;
    }
    // The first non-empty element of a column wins. An empty one is left out of the statement, so
    // an update keeps the stored value.
    if (values.contains(name) || e.text().isEmpty()) continue;
    QVariant v;
    const db::SqlType type = t.columns.value(name);
    // Encoded bytes go unchanged into a binary blob and are decoded as Windows-1252 for other
    // column types; plain text meant for a binary blob is stored as UTF-8.
    if (IsBlobElement(e)) {
      const QByteArray bytes = BlobBytes(e);
      if (type == db::SqlType::BlobBinary)
        v = bytes;
      else
        v = settings::fromWindows1252(bytes);
    } else if (type == db::SqlType::BlobBinary) {
      v = e.text().toUtf8();
    } else {
      v = e.text();
    }
    names << name;
    values.insert(name, v);
  }

  QStringList where;
  for (const QString& l : t.locate) {
    // Without a value for each locate field the row cannot be identified: in SQL a comparison with
    // null matches nothing, so the search would fail and lead to an insert.
    if (!values.contains(l) || values.value(l).toString().trimmed().isEmpty()) {
      ++t.skipped;
      t.failedRows << QStringLiteral("riga %1 senza il campo %2: saltata").arg(number).arg(l);
      return false;
    }
  }

  const bool main = t.priceList && values.value("PROGRESSIVO").toString().trimmed().toLongLong() == 0;
  const qint64 fileKey = t.key.isEmpty() ? 0 : values.value(t.key).toString().trimmed().toLongLong();
  if (t.priceList && !m_sostituisci && !main) {
    // An attachment follows its main code to the number that code has here.
    const qint64 p = values.value("PROGRESSIVO").toString().trimmed().toLongLong();
    // If main code 12 of the file is number 340 here, an attachment with PROGRESSIVO 12 gets 340.
    // This must precede the search, which binds PROGRESSIVO when it is a locate field. A number
    // not in the map stays as written.
    if (t.mainCodes.contains(p)) values.insert("PROGRESSIVO", QString::number(t.mainCodes.value(p)));
  }
  QString rowLabel;
  for (const QString& l : t.locate) rowLabel += (rowLabel.isEmpty() ? "" : " ") + values.value(l).toString();

  try {
    // One column is enough to learn whether the row exists; when there is a key, it also gives the
    // number the row has here.
    QString sql = "select " + (t.key.isEmpty() ? t.locate.first() : t.key) + " from " + t.name + " where ";
    for (int i = 0; i < t.locate.size(); ++i) where << QStringLiteral("%1 = :L%2").arg(t.locate[i]).arg(i);
    sql += where.join(" and ");
    db::Query& find = statement(sql);
    for (int i = 0; i < t.locate.size(); ++i) find.bind(QStringLiteral("L%1").arg(i), values.value(t.locate[i]));
    find.execute();
    const bool found = find.next();
    const QVariant foundKey = found ? find.variant(0) : QVariant();
    // The value is copied out before closing, as the query returns to the cache for the next
    // record.
    find.close();

    // The file's key is taken only with "Sostituisci contenuto".
    QStringList cols;
    for (const QString& c : names)
      if (m_sostituisci || c != t.key) cols << c;

    qint64 hereKey = foundKey.toLongLong();
    if (found) {
      // A record may hold nothing but its key, and an update with no assignments is not valid SQL;
      // the row still counts as updated.
      if (!cols.isEmpty()) {
        QStringList sets;
        for (int i = 0; i < cols.size(); ++i) sets << QStringLiteral("%1 = :V%2").arg(cols[i]).arg(i);
        QString upd = "update " + t.name + " set " + sets.join(", ") + " where " + where.join(" and ");
        // Several rows may share the locate values, so the key found restricts the update to the
        // row that was read. It is not needed when the key is itself a locate field.
        const bool byKey = !t.key.isEmpty() && !t.locate.contains(t.key) && !foundKey.isNull();
        if (byKey) upd += " and " + t.key + " = :K";
        db::Query& u = statement(upd);
        for (int i = 0; i < cols.size(); ++i) u.bind(QStringLiteral("V%1").arg(i), values.value(cols[i]));
        for (int i = 0; i < t.locate.size(); ++i) u.bind(QStringLiteral("L%1").arg(i), values.value(t.locate[i]));
        if (byKey) u.bind("K", foundKey);
        u.execute();
      }
      ++t.updated;
    } else {
      QVariantList binds;
      for (const QString& c : cols) binds << values.value(c);
      if (!t.key.isEmpty() && !t.generator.isEmpty() && !cols.contains(t.key)) {
        // RDB$DATABASE has exactly one row, so the select draws exactly one number.
        db::Query& g = statement("select gen_id(" + t.generator + ", 1) from RDB$DATABASE");
        hereKey = g.scalar().toLongLong();
        // The key is added to both lists together, because column, mark and value are matched by
        // index below.
        cols << t.key;
        binds << hereKey;
      } else if (cols.contains(t.key)) {
        hereKey = values.value(t.key).toString().trimmed().toLongLong();
      }
      QStringList marks;
      for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral(":V%1").arg(i);
      db::Query& ins = statement("insert into " + t.name + " (" + cols.join(", ") + ") values (" + marks.join(", ") + ")");
      for (int i = 0; i < cols.size(); ++i) ins.bind(QStringLiteral("V%1").arg(i), binds[i]);
      ins.execute();
      ++t.added;
    }
    // Recorded only once the row has been stored, for updated and inserted main codes alike.
    if (main && fileKey != 0) t.mainCodes.insert(fileKey, hereKey);
    return true;
  } catch (const lm::Error& e) {
    // Caught here and not in importTable, so one refused row does not end the table.
    ++t.failed;
    t.failedRows << QStringLiteral("riga %1 (%2) non registrata: %3").arg(number).arg(rowLabel, e.message());
    return false;
  }
}

// The prefix covers both http and https, in any case.
bool IsWebAddress(const QString& address) { return address.trimmed().startsWith("http", Qt::CaseInsensitive); }

// A local path comes back as given, without a check that the file exists. For a web address the
// body goes to a temporary file, and downloaded is true only then; after a failure error is set
// and file stays empty.
TAggiornamentoFile ScaricaAggiornamento(const QString& address) {
  TAggiornamentoFile out;
  if (!IsWebAddress(address)) {
    out.file = address.trimmed();
    return out;
  }
  const net::HttpReply r = net::httpGet(address.trimmed());
  if (!r.ok) {
    out.error = r.error;
    return out;
  }
  if (r.status != 200) {
    out.error = QStringLiteral("Il server ha risposto con l'errore HTTP %1 (%2)").arg(r.status).arg(address.trimmed());
    return out;
  }
  const QString temp = TempFileName();
  QFile f(temp);
  // A write shorter than the body, as on a full disk, counts as a failure, and the partial file is
  // removed.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(r.body) != r.body.size()) {
    out.error = QStringLiteral("Impossibile scrivere il file temporaneo %1: %2").arg(temp, f.errorString());
    f.remove();
    return out;
  }
  out.file = temp;
  out.downloaded = true;
  return out;
}

// Writes the form importTable reads: each table carries its locate fields, key and generator from
// the section, which the import compares with its own.
QDomDocument EsportaSezione(db::Database& db, const TRefSection& section, const QString& notes) {
  QDomDocument doc = NewExchangeDocument(section.name, notes);
  QDomElement root = doc.documentElement();
  auto write = [&](const TRefTableSpec& spec, const QString& tableName, const QString& sql) {
    ds::SqlDataSet data(&db, nullptr);
    data.setSelectSQL(sql);
    data.open();
    DoEsporta(doc, root, spec.locateField, spec.keyField, data, spec.generatorName, tableName);
    data.close();
  };
  for (const TRefTableSpec& spec : section.tables) {
    if (section.priceLists) {
      QStringList lists;
      db::Query q(&db, db.defaultTransaction());
      // STARTING matches the prefix, so every relation whose name begins with COD is considered;
      // the system table pads names with blanks, hence the trim.
      q.setSQL("Select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME STARTING 'COD' "
               "order by RDB$RELATION_NAME");
      q.execute();
      while (q.next()) {
        const QString name = db::CheckedTableName(q.value(0).asString().trimmed());
        if (!name.isEmpty()) lists << name;
      }
      q.close();
      // The names were collected first, so the catalogue query is closed before the lists are
      // read. All lists share one specification and differ only in name.
      for (const QString& l : lists) write(spec, l, "select * from " + l + " order by Terapia,Progressivo,Id_cod");
      continue;
    }
    const QString table = db::CheckedTableName(spec.tableName.toUpper());
    // A section's own select replaces the plain one, while the name written to the file stays the
    // one in the specification.
    write(spec, spec.tableName, spec.selectSql.isEmpty() ? "select * from " + table : spec.selectSql);
  }
  return doc;
}

}  // namespace chart
