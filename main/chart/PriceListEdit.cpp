/*
 * Keeps the stored totals of price-list groups in step with their rows, changes all prices by a
 * percentage, and supplies the SQL, new ids and XML import for editing a list. A group here is a
 * main code, with PROGRESSIVO 0, and the rows directly after it whose PROGRESSIVO equals its
 * ID_COD, so the rows must be read in order of therapy and progressive number. The editor
 * functions work through the data set's cursor, while VariaPrezziListino reads the table into
 * memory and applies the same grouping and null rules there.
 */
#include "PriceListEdit.h"

#include "Cp1252.h"
#include "DataSet.h"
#include "FbDatabase.h"
#include "RefTableXml.h"
#include "TableName.h"

namespace chart {

namespace {

const QString kTerapia = QStringLiteral("TERAPIA");
const QString kProgressivo = QStringLiteral("PROGRESSIVO");
const QString kIdCod = QStringLiteral("ID_COD");

int intOf(const ds::DataSet& d, const QString& name) {
  const ds::Field* f = d.findField(name);
  return f ? f->asInteger() : 0;
}
QString textOf(const ds::DataSet& d, const QString& name) {
  const ds::Field* f = d.findField(name);
  return f ? f->asString() : QString();
}
Currency moneyOf(const ds::DataSet& d, const char* name) {
  const ds::Field* f = d.findField(QString::fromLatin1(name));
  return f ? f->asCurrency() : Currency();
}

// Writes PREZZOTOT and TEMPOTOT of the current main code when they differ.
void writeTotals(ds::DataSet& codes, const TGroupTotals& t) {
  // The cursor must be on the main code. A zero price total is stored as null, so a stored zero
  // also counts as different. Minutes follow another rule: null is replaced even when the sum is
  // 0. A row that already agrees is not put into edit mode at all.
  ds::Field& tot = codes.fieldByName(QStringLiteral("PREZZOTOT"));
  ds::Field& minutes = codes.fieldByName(QStringLiteral("TEMPOTOT"));
  const bool priceDiffers = tot.asCurrency() != t.prezzo || (t.prezzo.isZero() && !tot.isNull());
  const bool timeDiffers = minutes.isNull() || minutes.asInteger() != t.minutes;
  if (!priceDiffers && !timeDiffers) return;
  codes.edit();  // one write for both
  if (priceDiffers) {
    if (t.prezzo.isZero())
      tot.clear();
    else
      tot.setAsCurrency(t.prezzo);
  }
  if (timeDiffers) minutes.setAsInteger(t.minutes);
  codes.post();
}

}  // namespace

const QStringList& PriceListColumns() {
  // The update and insert texts are both generated from this list, so a column left out here would
  // never be saved.
  static const QStringList cols{"TERAPIA",  "PROGRESSIVO", "ID_COD",   "DESCRIZIONE", "PREZZO",   "TEMPO",
                                "TIPO",     "CONVENZIONE", "DOTTORE",  "PREZZOTOT",   "ICONA",    "SCONV",
                                "SIGLACONV", "NOTE",       "COSTOLAB", "COSTOMAT",    "TIPOPERCOP", "PERCOP",
                                "TEMPOTOT", "PREZZO1",     "PREZZO2",  "ID_DOC1",     "ID_DOC2",  "ID_SIMB",
                                "PREZZO_CONV", "ID_DOC3",  "FTIVA",    "ID_DOC4"};
  return cols;
}

TPriceListStatements PriceListStatements(const QString& name) {
  TPriceListStatements s;
  const QString checked = db::CheckedTableName(name);
  // A refused name returns with every statement empty, so callers can test any of them.
  if (checked.isEmpty()) return s;
  // A checked name is a plain upper-case word: it needs no quotes (and the
  // configuration database, dialect 1, takes none).
  s.table = checked;
  QStringList params, sets;
  for (const QString& c : PriceListColumns()) {
    params << ':' + c;
    sets << c + " = :" + c;
  }
  // The key is matched on its old values because the update also sets the three key columns; with
  // the new values a renamed code would not find its own row.
  const QString where = QStringLiteral("where TERAPIA = :OLD_TERAPIA and PROGRESSIVO = :OLD_PROGRESSIVO and ID_COD = :OLD_ID_COD");
  s.select = "select * from " + s.table + " order by terapia,progressivo";
  s.modify = "update  " + s.table + "\nset " + sets.join(", ") + '\n' + where;
  s.insert = "insert into " + s.table + "\n(" + PriceListColumns().join(", ") + ")\nvalues (" + params.join(", ") + ')';
  s.remove = "delete from " + s.table + '\n' + where;
  s.refresh = "select * from " + s.table + "\nwhere TERAPIA = :TERAPIA and PROGRESSIVO = :PROGRESSIVO and ID_COD = :ID_COD";
  s.maxId = "Select max(ID_COD) from " + s.table;
  return s;
}

int TempoMinutes(const QString& tempo) {
  bool ok = false;
  // Text that isn't a whole number counts as no time: "45" gives 45, while "" and "1h" give 0.
  const int v = tempo.trimmed().toInt(&ok);
  return ok ? v : 0;
}

TGroupTotals GroupTotals(ds::DataSet& codes) {
  TGroupTotals t;
  if (!codes.active() || codes.isEmpty()) return t;
  const ds::Bookmark main = codes.bookmark();
  // The main code must be current. With ID_COD 120 and price 50, followed by two rows with
  // PROGRESSIVO 120 priced 20 and 30, the total is 100. The first row with another PROGRESSIVO
  // ends the group, and the cursor returns to the main code, where writeTotals expects it.
  const int group = intOf(codes, kIdCod);
  t.prezzo = moneyOf(codes, "PREZZO");
  t.minutes = TempoMinutes(textOf(codes, QStringLiteral("TEMPO")));
  for (codes.next(); !codes.eof() && intOf(codes, kProgressivo) == group; codes.next()) {
    t.prezzo = t.prezzo + moneyOf(codes, "PREZZO");
    t.minutes += TempoMinutes(textOf(codes, QStringLiteral("TEMPO")));
  }
  codes.gotoBookmark(main);
  return t;
}

bool RicalcolaTotali(ds::DataSet& codes, int group, int backTo) {
  // Ids start above 0 here, since 0 in PROGRESSIVO marks a main code and could not identify a
  // group.
  if (group <= 0 || !codes.active()) return false;
  // The scan is skipped when the cursor is already on the wanted main code. If the scan finds
  // nothing, the cursor stays where the scan ended.
  if (intOf(codes, kIdCod) != group || intOf(codes, kProgressivo) != 0) {
    bool found = false;
    for (codes.first(); !codes.eof(); codes.next())
      if (intOf(codes, kIdCod) == group && intOf(codes, kProgressivo) == 0) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  writeTotals(codes, GroupTotals(codes));
  // backTo is the ID_COD of the attachment to return to. It is looked for only inside this group,
  // and if it isn't there the cursor stays on the main code and the result is still true.
  if (backTo > 0 && backTo != group) {
    const ds::Bookmark main = codes.bookmark();
    for (codes.next(); !codes.eof() && intOf(codes, kProgressivo) == group; codes.next())
      if (intOf(codes, kIdCod) == backTo) return true;
    codes.gotoBookmark(main);
  }
  return true;
}

int RicalcolaTuttiTotali(ds::DataSet& codes) {
  int groups = 0;
  if (!codes.active()) return 0;
  for (codes.first(); !codes.eof(); codes.next()) {
    // GroupTotals comes back to the main code, so this loop then meets the attachments one by one
    // and passes over them. The count covers all main codes, including those whose totals were
    // already right.
    if (intOf(codes, kProgressivo) != 0) continue;
    writeTotals(codes, GroupTotals(codes));
    ++groups;
  }
  codes.first();
  return groups;
}

int AggiornaSigleAllegati(ds::DataSet& codes, const std::function<void()>& afterEach) {
  if (!codes.active() || codes.isEmpty() || intOf(codes, kProgressivo) != 0) return 0;
  const ds::Bookmark main = codes.bookmark();
  const QString letters = textOf(codes, kTerapia);
  const int id = intOf(codes, kIdCod);
  int changed = 0;
  // Attachments are recognised by PROGRESSIVO and not by TERAPIA, because after a rename of the
  // main code their letters are exactly what no longer matches. afterEach runs once the row is
  // posted and must leave the cursor on it.
  for (codes.next(); !codes.eof() && intOf(codes, kProgressivo) == id; codes.next()) {
    if (textOf(codes, kTerapia) == letters) continue;
    codes.edit();
    codes.fieldByName(kTerapia).setAsString(letters);
    codes.post();
    ++changed;
    if (afterEach) afterEach();
  }
  codes.gotoBookmark(main);
  return changed;
}

int VariaPrezziListino(db::Database& db, db::Transaction* tr, const QString& table, int percent,
                       const std::function<Currency(Currency)>& roundCents,
                       const std::function<Currency(Currency)>& round) {
  // The name is joined into the SQL text, so an invalid one throws before anything is read. The
  // function neither commits nor rolls back, which leaves that to the owner of tr.
  const QString t = db::CheckedTableName(table);
  if (t.isEmpty()) throw ds::Error(QStringLiteral("Nome del listino non valido: %1").arg(table));
  // The null flags travel beside the values because an update writes all three columns, and a null
  // that didn't change must go back as null.
  struct Row {
    QString terapia;
    int prog = 0, id = 0, minutes = 0;
    Currency prezzo, prezzoTot;
    bool prezzoNull = true, totNull = true, tempoTotNull = true, changed = false;
    int tempoTot = 0;
  };
  std::vector<Row> rows;
  {
    // The inner block closes the reading query before the updates begin.
    db::Query q(&db, tr);
    q.setSQL("select TERAPIA, PROGRESSIVO, ID_COD, PREZZO, TEMPO, PREZZOTOT, TEMPOTOT from " + t +
             " order by terapia,progressivo");
    q.execute();
    while (q.next()) {
      Row r;
      r.terapia = q.value(0).asString();
      r.prog = q.value(1).asInteger();
      r.id = q.value(2).asInteger();
      r.prezzoNull = q.value(3).isNull();
      r.prezzo = q.value(3).asCurrency();
      r.minutes = TempoMinutes(q.value(4).asString());
      r.totNull = q.value(5).isNull();
      r.prezzoTot = q.value(5).asCurrency();
      r.tempoTotNull = q.value(6).isNull();
      r.tempoTot = q.value(6).asInteger();
      rows.push_back(std::move(r));
    }
  }
  for (Row& r : rows) {
    if (r.prezzo.isZero()) continue;
    // The percentage is signed: 50.00 at 10 gives 50.00 * 110 / 100 = 55.00, and at -10 gives
    // 45.00. The result passes through roundCents first and then round. A price that ends at zero
    // is stored as null.
    const Currency changed = round(roundCents(r.prezzo.mulDiv(percent + 100, 100)));
    if (changed == r.prezzo) continue;
    r.prezzo = changed;
    r.prezzoNull = changed.isZero();
    r.changed = true;
  }
  // Groups as the editor walks them: the main code and the rows right after it
  // whose PROGRESSIVO is its ID_COD.
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& m = rows[i];
    if (m.prog != 0) continue;
    Currency total = m.prezzo;
    int minutes = m.minutes;
    for (size_t k = i + 1; k < rows.size() && rows[k].prog == m.id; ++k) {
      total = total + rows[k].prezzo;
      minutes += rows[k].minutes;
    }
    if (m.prezzoTot != total || (total.isZero() && !m.totNull)) {
      m.prezzoTot = total;
      m.totNull = total.isZero();
      m.changed = true;
    }
    if (m.tempoTotNull || m.tempoTot != minutes) {
      m.tempoTot = minutes;
      m.tempoTotNull = false;
      m.changed = true;
    }
  }
  db::Query u(&db, tr);
  u.setSQL("update " + t +
           " set PREZZO = :PREZZO, PREZZOTOT = :PREZZOTOT, TEMPOTOT = :TEMPOTOT "
           "where TERAPIA = :TERAPIA and PROGRESSIVO = :PROGRESSIVO and ID_COD = :ID_COD");
  int written = 0;
  for (const Row& r : rows) {
    // Only rows with a new price or total are written, and the returned count includes main codes
    // whose totals alone changed.
    if (!r.changed) continue;
    u.bind(QStringLiteral("PREZZO"), r.prezzoNull ? QVariant() : QVariant::fromValue(r.prezzo));
    u.bind(QStringLiteral("PREZZOTOT"), r.totNull ? QVariant() : QVariant::fromValue(r.prezzoTot));
    u.bind(QStringLiteral("TEMPOTOT"), r.tempoTotNull ? QVariant() : QVariant(r.tempoTot));
    u.bind(QStringLiteral("TERAPIA"), r.terapia);
    u.bind(QStringLiteral("PROGRESSIVO"), r.prog);
    u.bind(QStringLiteral("ID_COD"), r.id);
    u.execute();
    ++written;
  }
  return written;
}

int NewCodeId(db::Database& db, db::Transaction* tr, const QString& table) {
  db::Query q(&db, tr);
  // The table name is used as given, so the caller must pass a checked one. An empty table has no
  // maximum and counts as 0.
  q.setSQL("select max(ID_COD) from " + table);
  const qint64 highest = q.scalar().toLongLong();
  const QString gen = QStringLiteral("COD_ID_GEN");
  // A step of 0 reads the generator without moving it. At 40 with a highest id of 57, it is raised
  // by 17 and the draw below returns 58; at 60 it is left alone and the draw returns 61.
  const qint64 current = db::generatorValue(&db, tr, gen, 0);
  // Raised by an increment, so that a raise racing a draw elsewhere never gives a
  // number twice.
  if (current < highest) db::generatorValue(&db, tr, gen, highest - current);
  return int(db::generatorValue(&db, tr, gen, 1));
}

bool IsPriceListExchange(const QDomElement& root) {
  // Only the frame of the document is examined: root name, section and the presence of a TableName
  // element. The records themselves are not looked at.
  return !root.isNull() && root.tagName() == QLatin1String(kExchangeRoot) &&
         root.attribute(QStringLiteral("Sezione")) == QLatin1String("Prestazioni") &&
         !root.firstChildElement(QStringLiteral("TableName")).isNull();
}

QString ImportaRecordCodice(ds::DataSet& codes, const QDomElement& record) {
  // The append stands outside the try, so a failure there reaches the caller as an exception,
  // while later ones come back as text. An empty result means the row was posted.
  codes.append();
  try {
    for (QDomElement e = record.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
      ds::Field* f = codes.findField(e.tagName().trimmed());
      // Elements without a writable field, and empty ones, are passed over, so those fields keep
      // whatever the append gave them.
      if (!f || f->isCalculated() || f->isReadOnly() || e.text().isEmpty()) continue;
      if (IsBlobElement(e)) {
        const QByteArray bytes = BlobBytes(e);
        // Encoded bytes go unchanged into a blob field; for any other field they are decoded as
        // Windows-1252 text.
        if (f->dataType() == ds::FieldType::Blob)
          f->setAsBytes(bytes);
        else
          f->setAsString(settings::fromWindows1252(bytes));
        continue;
      }
      QString value = e.text();
      // Only the description is shortened to fit its field; other values are handed over at full
      // length.
      if (f->fieldName().compare(QLatin1String("DESCRIZIONE"), Qt::CaseInsensitive) == 0 && f->size() > 0)
        value = value.left(f->size());
      f->setAsString(value);
    }
    codes.post();
  } catch (const std::exception& ex) {
    // Dropping the half-filled row leaves the data set ready for the next record.
    if (codes.isEditing()) codes.cancel();
    return QString::fromUtf8(ex.what());
  }
  return {};
}

}  // namespace chart
