// Custom records and free queries of the registers window.
#include <QDateTime>
#include <QRegularExpression>

#include "Cp1252.h"
#include "AttachedFile.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "RegisterLists.h"
#include "SqlDataSet.h"
#include "StatementKind.h"

namespace registers {

namespace {

// A connection opened for a short piece of work and given back as it was found.

const QStringList kReadOnly = {"read_committed", "rec_version", "nowait", "read"};

// Tries the two-digit pattern first, then the one that takes single digits, so "05/03/2024" and "
// 5/3/2024 " both give 5 March 2024. Text that fits neither gives an invalid date, which the
// caller has to test for.
QDate shortDate(const QString& text) {
  for (const char* f : {"dd/MM/yyyy", "d/M/yyyy"}) {
    const QDate d = QDate::fromString(text.trimmed(), QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  return {};
}

// The index is 0-based and shown from 1, so index 0 named "Rossi" reads "1 - Rossi". The database
// name stands in only when the name is empty and there is a connection, because f.db may be null.
QString fileName(const TDataFile& f, int index) {
  return QString::number(index + 1) + QStringLiteral(" - ") + (f.name.isEmpty() && f.db ? f.db->databaseName() : f.name);
}

}  // namespace

QString ColumnLabel(const QString& name) {
  const QString l = name.toLower();
  return l.isEmpty() ? l : l.left(1).toUpper() + l.mid(1);
}

// The sort uses the field's own spelling, since a free query may return "DATA" or "data". Without
// such a field the rows stay in reading order.
void SortByData(ds::MemDataSet& list) {
  for (int i = 0; i < list.fieldCount(); ++i)
    if (list.field(i).fieldName().compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0) {
      list.setIndexFieldNames(list.field(i).fieldName());
      break;
    }
  if (list.active()) list.first();
}

// --- custom records

QString StructureError() { return QStringLiteral("Errore nella lettura delle impostazioni struttura record"); }

QByteArray ReadRecordStructure(db::Database& config, int id) {
  AttachedFile a(config);
  db::Transaction tr(&config);
  tr.setParams(kReadOnly);
  db::Query q(&config, &tr);
  q.setSQL(QStringLiteral("select STRUCT_2 from IMP_MODULE where ID = :ID"));
  q.bind(QStringLiteral("ID"), id);
  q.execute();
  // The bytes are taken out before the query closes and the transaction ends. No row gives an
  // empty array, which LoadRecordKinds turns into the structure error.
  QByteArray out = q.next() ? q.value(0).asBytes() : QByteArray();
  q.close();
  tr.commit();
  return out;
}

QList<TRecordKind> LoadRecordKinds(const QByteArray& structure, QDomDocument& doc) {
  if (structure.trimmed().isEmpty()) throw lm::Error(StructureError());
  // A document that already has a root is used as it is and the structure text is not parsed
  // again, so a different structure needs a fresh doc.
  if (doc.documentElement().isNull()) {
    doc = QDomDocument();
    if (!doc.setContent(structure) || doc.documentElement().isNull()) throw lm::Error(StructureError());
  }
  QList<TRecordKind> kinds;
  for (QDomElement b = doc.documentElement().firstChildElement(QStringLiteral("Button")); !b.isNull();
       b = b.nextSiblingElement(QStringLiteral("Button"))) {
    TRecordKind k;
    // the element's own text, without the children's
    for (QDomNode n = b.firstChild(); !n.isNull(); n = n.nextSibling())
      if (n.isText()) k.name += n.nodeValue();
    k.name = k.name.trimmed();
    // A "Tag" that is not a number also becomes 0, like a missing one. RecordKindLabels converts
    // it the same way, so the numbers listed here find their button there.
    k.number = b.attribute(QStringLiteral("Tag"), QStringLiteral("0")).toInt();
    kinds << k;
  }
  return kinds;
}

QStringList RecordKindLabels(const QDomDocument& doc, int number) {
  for (QDomElement b = doc.documentElement().firstChildElement(QStringLiteral("Button")); !b.isNull();
       b = b.nextSiblingElement(QStringLiteral("Button"))) {
    if (b.attribute(QStringLiteral("Tag"), QStringLiteral("0")).toInt() != number) continue;
    const QDomElement campi = b.firstChildElement(QStringLiteral("campi"));
    // The first button with this number decides: without "campi" the search ends in the error, and
    // later buttons of the same number are not tried.
    if (campi.isNull()) break;
    const QString text = settings::fromWindows1252(QByteArray::fromBase64(campi.text().trimmed().toLatin1()));
    // "\r\n" comes first in the pattern so that it counts as one break. Empty lines at the end are
    // dropped but inner ones stay, because a label's position is its field number:
    // "Peso\r\n\r\nNote\r\n" gives C0 "Peso", C1 empty and C2 "Note".
    QStringList labels = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    while (!labels.isEmpty() && labels.last().isEmpty()) labels.removeLast();
    return labels;
  }
  throw lm::Error(StructureError());
}

// LeggiRegistrazioni fills these fields by position and counts on three before the C fields and
// two after, so a change here must be made there too. The labels are for display only; the names
// C0, C1 ... follow the numbering of the XML attributes.
void DefineRecordFields(ds::MemDataSet& list, const QStringList& labels) {
  list.close();
  list.clearFields();
  list.addField(QStringLiteral("Data"), ds::FieldType::Date).setDisplayLabel(QStringLiteral("Data"));
  list.addField(QStringLiteral("Cognome"), ds::FieldType::String, 50).setDisplayLabel(QStringLiteral("Cognome"));
  list.addField(QStringLiteral("Nome"), ds::FieldType::String, 50).setDisplayLabel(QStringLiteral("Nome"));
  for (int i = 0; i < labels.size(); ++i)
    list.addField(QStringLiteral("C%1").arg(i), ds::FieldType::String, 50).setDisplayLabel(labels[i]);
  list.addField(QStringLiteral("nFile"), ds::FieldType::SmallInt);
  list.addField(QStringLiteral("recCont"), ds::FieldType::Integer);
}

// Walks the "Record" children of the element "M" plus kind under the root. Text that does not
// parse, or a kind with no such element, gives an empty list rather than an error.
QList<TAestheticRecord> AestheticRecords(const QString& m2, int kind, int fieldCount, const QDate& d1, const QDate& d2) {
  QList<TAestheticRecord> out;
  QDomDocument doc;
  if (!doc.setContent(m2)) return out;
  const QDomElement m = doc.documentElement().firstChildElement(QStringLiteral("M%1").arg(kind));
  for (QDomElement r = m.firstChildElement(QStringLiteral("Record")); !r.isNull();
       r = r.nextSiblingElement(QStringLiteral("Record"))) {
    const QDate d = shortDate(r.attribute(QStringLiteral("CData")));
    // Both ends of the period are included, so a record dated d2 is kept.
    if (!d.isValid() || d < d1 || d > d2) continue;
    TAestheticRecord rec;
    rec.data = d;
    // A missing attribute adds an empty string, so values has fieldCount entries and the caller
    // can index it without a check.
    for (int i = 0; i < fieldCount; ++i) rec.values << r.attribute(QStringLiteral("CC%1").arg(i));
    out << rec;
  }
  return out;
}

TRunResult LeggiRegistrazioni(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                              bool clinical, int kind, const QDate& d1, const QDate& d2) {
  if (!list.active()) list.open();
  // With three labels the list has 8 fields: fields is 3 and width 8.
  const int fields = list.fieldCount() - 5;  // Data, Cognome, Nome ... nFile, recCont
  const int width = list.fieldCount();
  return ReadEachFile(list, files, chosen, [&](db::Database& file, db::Transaction& tr, int, auto& rows) {
    db::Query q(&file, &tr);
    if (clinical) {
      q.setSQL(QStringLiteral("select NOTE.*, ANAGRAFICA.COGNOME, ANAGRAFICA.NOME\n"
                              " from NOTE, ANAGRAFICA\n"
                              "WHERE  NOTE.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE\n"
                              "and  vis_clinica = :vis_clinica\n"
                              "and NOTE.Data >= :D1 and NOTE.Data < :D2"));
      // The stored value is one above the kind number and is bound as text: kind 0 looks for "1".
      q.bind(QStringLiteral("vis_clinica"), QString::number(kind + 1));
      q.bind(QStringLiteral("D1"), QDateTime(d1, QTime(0, 0)));
      q.bind(QStringLiteral("D2"), RegisterEndBound(d2));
    } else {
      // No period appears in this statement because the dates are inside the M2 document. Each
      // non-null M2 is read and AestheticRecords filters it, so one database row can give several
      // list rows or none.
      q.setSQL(QStringLiteral("select CODICE_CLIENTE,  M2, ANAGRAFICA.COGNOME, ANAGRAFICA.NOME\n"
                              "from DIAGNOSI, ANAGRAFICA\n"
                              "where DIAGNOSI.CODICE_CLIENTE = ANAGRAFICA.CODICE_CLIENTE and\n"
                              "M2 is not null"));
    }
    q.execute();
    const int iCog = q.columnIndex(QStringLiteral("COGNOME")), iNome = q.columnIndex(QStringLiteral("NOME"));
    while (q.next()) {
      const QString cognome = q.value(iCog).asString().trimmed(), nome = q.value(iNome).asString().trimmed();
      if (clinical) {
        QDomDocument doc;
        // The parser gets the raw bytes so that it can apply the encoding the XML itself declares.
        // A note that is not valid XML is skipped without failing the file.
        if (!doc.setContent(q.value(QStringLiteral("TESTORTF")).asBytes()) || doc.documentElement().isNull()) continue;
        const QDomElement root = doc.documentElement();
        // The row is created full width with null values; the last two places, nFile and recCont,
        // are left for ReadEachFile.
        std::vector<QVariant> r(static_cast<size_t>(width));
        r[0] = q.value(QStringLiteral("DATA")).asDate();
        r[1] = cognome;
        r[2] = nome;
        for (int i = 0; i < fields; ++i) r[size_t(3 + i)] = root.attribute(QStringLiteral("C%1").arg(i));
        rows.push_back(std::move(r));
      } else {
        for (const TAestheticRecord& a :
             AestheticRecords(q.value(QStringLiteral("M2")).asString(), kind, fields, d1, d2)) {
          std::vector<QVariant> r(static_cast<size_t>(width));
          r[0] = a.data;
          r[1] = cognome;
          r[2] = nome;
          for (int i = 0; i < fields; ++i) r[size_t(3 + i)] = a.values[i];
          rows.push_back(std::move(r));
        }
      }
    }
    q.close();
  });
}

// --- free queries

void CheckSelectText(const QString& text) {
  if (text.trimmed().isEmpty()) throw lm::Error(QStringLiteral("Testo query non introdotto"));
  // The text is tested untrimmed, so a leading space is refused, while "SELECT" in any case
  // passes. This looks at the first letters only; prepareSelect then checks the kind of the
  // prepared statement.
  if (!text.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
    throw lm::Error(QStringLiteral("La query non è una query di selezione perchè non inizia con Select"));
}

namespace {

// The typed text as one prepared SELECT in a read-only transaction.
void prepareSelect(db::Query& q, const QString& text) {
  // Must come before setSQL: with parameter checking off, a colon in the typed text is not taken
  // for a parameter, which nobody would bind.
  q.setParamCheck(false);
  q.setSQL(text);
  if (db::statementKind(q) != db::StatementKind::Select)
    throw lm::Error(QStringLiteral("La query non è una query di selezione"));
}

}  // namespace

void DefineQueryFields(ds::MemDataSet& list, db::Database& first, const QString& text) {
  CheckSelectText(text);
  LearnColumns(list, first, text, [&text](db::Query& q) { prepareSelect(q, text); });
  // The last two fields, nFile and recCont, keep the labels they have.
  for (int i = 0; i < list.fieldCount() - 2; ++i) list.field(i).setDisplayLabel(ColumnLabel(list.field(i).fieldName()));
}

TRunResult LeggiQuery(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                      const QString& text) {
  CheckSelectText(text);
  if (!list.active()) list.open();
  const int width = list.fieldCount();
  const int columns = width - 2;
  return ReadEachFile(list, files, chosen, [&](db::Database& file, db::Transaction& tr, int, auto& rows) {
    db::Query q(&file, &tr);
    prepareSelect(q, text);
    q.execute();
    // The columns were learned on one file, and "select *" may give another number on the next.
    // Values go by position: with 4 columns in the list, a file giving 3 leaves the fourth null,
    // and one giving 5 loses its last.
    const int n = qMin(columns, q.columnCount());
    while (q.next()) {
      std::vector<QVariant> r(static_cast<size_t>(width));
      for (int i = 0; i < n; ++i) r[size_t(i)] = q.variant(i);
      rows.push_back(std::move(r));
    }
    q.close();
  });
}

void EseguiUpdate(const std::vector<TDataFile>& files, const QSet<int>& chosen, const QString& text) {
  if (text.trimmed().isEmpty()) throw lm::Error(QStringLiteral("Testo query non introdotto"));
  QStringList changed;
  for (int i = 0; i < int(files.size()); ++i) {
    // chosen holds 0-based positions in files; an empty set means all of them.
    if (!chosen.isEmpty() && !chosen.contains(i)) continue;
    const TDataFile& f = files[size_t(i)];
    try {
      if (!f.db) throw lm::Error(QStringLiteral("file non collegato"));
      AttachedFile a(*f.db);
      db::Transaction tr(f.db);
      // If anything throws before the commit, the transaction rolls back as it is destroyed, so
      // the failing file keeps none of the changes.
      tr.setDefaultAction(db::TxAction::Rollback);
      tr.start();
      db::Query q(f.db, &tr);
      q.setParamCheck(false);
      q.setSQL(text);
      // The kind is checked on the prepared statement before execute, so a refused statement never
      // runs.
      const db::StatementKind k = db::statementKind(q);
      if (k != db::StatementKind::Update && k != db::StatementKind::Delete)
        throw lm::Error(QStringLiteral("La query non è una query di update o delete"));
      q.execute();
      q.close();
      tr.commit();
    } catch (const std::exception& e) {
      // Files committed earlier stay changed. With three files and the second failing, the message
      // names "2 - ..." as failed and "1 - ..." as already changed, and the third is not touched.
      QString msg = QStringLiteral("File %1: %2").arg(fileName(f, i), QString::fromUtf8(e.what()));
      msg += changed.isEmpty() ? QStringLiteral("\nNessun file è stato modificato.")
                               : QStringLiteral("\nFile già modificati:\n") + changed.join(QLatin1Char('\n'));
      WriteLogLine(QStringLiteral("Query di update: ") + msg, QStringLiteral("messaggi"));
      throw lm::Error(msg);
    }
    // Reached only after the commit, so the error message never lists a file whose changes were
    // rolled back.
    changed << fileName(f, i);
  }
}

}  // namespace registers
