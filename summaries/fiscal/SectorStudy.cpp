/*
 * Computes the figures of a sector study by running each code's queries over the data files,
 * adding up the results and storing them as text in the configuration database. Avvia picks or
 * creates the current study, and its id, year and heading then key nearly all other reads and
 * writes. Calcola gathers figures in memory file by file, turns some into percentages and writes
 * them only at the end, so a stop during the gathering leaves the stored study as it was.
 * CaricaDettaglio instead lists the rows behind one code. Configuration work shares one
 * transaction supplied by the caller, while each data file is read in its own.
 */
#include "SectorStudy.h"
#include <algorithm>

#include <QDate>

#include "Cp1252.h"
#include "DMTableSql.h"
#include "FbDatabase.h"

namespace fiscal {

namespace {

// Used for query id 1 in place of the stored text. It and the next one differ only in contab.tipo.
const char* const kBuiltIn1 =
    "select sum(dettagliofat.prezzo) from contab,dettagliofat where dettagliofat.autoid = contab.autoid  and "
    "contab.tipo = 1 and dettagliofat.studisett=:SIGLA and contab.intestazione =:intestazione  and  Extract( year from "
    "(contab.data)) =:ANNO ";
const char* const kBuiltIn2 =
    "select sum(dettagliofat.prezzo) from contab,dettagliofat where dettagliofat.autoid = contab.autoid  and "
    "contab.tipo = 7 and dettagliofat.studisett=:SIGLA and contab.intestazione =:intestazione  and  Extract( year from "
    "(contab.data)) =:ANNO";
// Returns single lines instead of a sum, because each treatment may have its own VAT rate; the
// second column is the key into vatRates.
const char* const kBuiltIn2Iva =
    "select dettagliofat.prezzo, dettagliofat.terapia from contab,dettagliofat where dettagliofat.autoid = contab.autoid  "
    "and contab.tipo = 7 and\r\ndettagliofat.studisett=:SIGLA and contab.intestazione =:intestazione  and  Extract( year "
    "from (contab.data)) =:ANNO";
// Not tied to one code: it gives the denominator for the percentage codes in Calcola.
const char* const kCustomersTotal =
    "select sum(dettagliofat.prezzo) from contab,dettagliofat where dettagliofat.autoid = contab.autoid  and "
    "contab.tipo = 1 and dettagliofat.studisett <> '' and contab.intestazione =:intestazione  and  Extract( year from "
    "(contab.data)) =:ANNO";

// A null blob becomes empty text, so callers need only one test for a query that is not there.
QString blobText(const db::Value& v) { return v.isNull() ? QString() : settings::decodeText(v.asBytes()); }

// Doubles inner apostrophes, so D'A becomes 'D''A'. Serves only the text for the clipboard;
// executed statements bind their parameters.
QString quoted(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// A negative scale marks an integer column that holds a decimal number, as NUMERIC(9,2) is a Long
// with scale -2, so it must be shown as an amount and not as a whole number.
ds::FieldType fieldTypeOf(const db::ColumnInfo& c) {
  switch (c.type) {
    case db::SqlType::Short: return c.scale < 0 ? ds::FieldType::Currency : ds::FieldType::SmallInt;
    case db::SqlType::Long: return c.scale < 0 ? ds::FieldType::Currency : ds::FieldType::Integer;
    case db::SqlType::Int64: return c.scale < 0 ? ds::FieldType::Currency : ds::FieldType::Int64;
    case db::SqlType::Float:
    case db::SqlType::Double: return ds::FieldType::Float;
    case db::SqlType::Date: return ds::FieldType::Date;
    case db::SqlType::Time: return ds::FieldType::Time;
    case db::SqlType::Timestamp: return ds::FieldType::DateTime;
    case db::SqlType::Boolean: return ds::FieldType::Boolean;
    case db::SqlType::BlobText: return ds::FieldType::Memo;
    case db::SqlType::BlobBinary: return ds::FieldType::Blob;
    default: return ds::FieldType::String;
  }
}

}  // namespace

// Writes up to four decimals without trailing zeros: 12,5000 becomes 12,5 and 100,0000 becomes
// 100.
QString FormatStudyValue(Currency v) {
  QString t = v.toString(4);
  // Zeros are cut only after a comma; without this test a whole number such as 100 would shrink to
  // 1.
  if (t.contains(QLatin1Char(','))) {
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char(','))) t.chop(1);
  }
  return t;
}

// Blank and unreadable text both give no value, which callers can tell apart from a typed zero.
std::optional<Currency> ParseStudyValue(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // A point is a decimal point unless a comma follows it (thousands then).
  if (t.contains(QLatin1Char(','))) t.remove(QLatin1Char('.'));
  // The conversion below expects a decimal point. So 1.234,5 is read as 1234.5, while 1.234
  // without a comma stays a little over one.
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return Currency::fromDouble(d);
}

// Keeps plain pointers to the database and transaction, so both must outlive this object. The
// handlers set here capture this object's address.
TSectorStudy::TSectorStudy(db::Database* config, db::Transaction* configTr) : m_config(config), m_configTr(configTr) {
  auto bindTo = [this](ds::SqlDataSet& d, const char* name, const QString& sql, const QString& table) {
    d.setObjectName(QString::fromLatin1(name));
    d.setDatabase(m_config);
    d.setTransaction(m_configTr);
    d.setSelectSQL(sql);
    // A dataset given no table name stays without write statements; this is so for IBStudiSettore,
    // whose value columns are subselects.
    if (!table.isEmpty()) MakeTableWritable(d, table);
  };
  bindTo(IBStudiLista, "IBStudiLista",
         QStringLiteral("select * from STUDISETT_LISTA where INTESTAZIONE = :INTESTAZIONE\norder by ID Descending"),
         QStringLiteral("STUDISETT_LISTA"));
  // Lists every code, with the current study's stored figures beside it; the subselects give null
  // where no detail row exists. The three key parameters are filled in by OpenCodes.
  bindTo(IBStudiSettore, "IBStudiSettore",
         QStringLiteral(
             "select studisett.*, \n"
             "(select valore from studisett_lista_dett where id = :id and intestazione=:intestazione and anno=:anno and "
             "sigla = studisett.sigla) as Valore,\n"
             "(select valore1 from studisett_lista_dett where id = :id and intestazione=:intestazione and anno=:anno and "
             "sigla = studisett.sigla) as Valore1, \n"
             "(select SIGLA_ST from studisett_lista_dett where id = :id and intestazione=:intestazione and anno=:anno and "
             "sigla = studisett.sigla) as CODST\n"
             "from  studisett\norder by studisett.quadro,studisett.sigla"),
         QString());
  bindTo(IBStValore, "IBStValore",
         QStringLiteral("select * from STUDISETT_LISTA_DETT\nwhere id =:id and intestazione=:intestazione and "
                        "sigla=:sigla and anno=:anno"),
         QStringLiteral("STUDISETT_LISTA_DETT"));
  bindTo(IBDataSet1, "IBDataSet1", QStringLiteral("select * from STUDISETT where sigla = :sigla"), QStringLiteral("STUDISETT"));
  bindTo(IBStudiSettQuery, "IBStudiSettQuery", QStringLiteral("select * from STUDISETT_QUERY"), QStringLiteral("STUDISETT_QUERY"));

  // Takes the next number from the highest one in use. The handlers copy this helper by value,
  // because the local one is gone once the constructor returns.
  auto maxPlusOne = [this](const QString& sql) {
    db::Query q(m_config, m_configTr);
    q.setSQL(sql);
    q.execute();
    const int v = q.next() ? q.value(0).asInteger() + 1 : 1;
    q.close();
    return v;
  };
  // Numbers run across all headings. The heading comes from the dataset's own parameter, so Avvia
  // must have set it before a record is appended. The current year is only a default, which
  // NewStudy overwrites.
  IBStudiLista.onNewRecord = [this, maxPlusOne](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID")).setAsInteger(maxPlusOne(QStringLiteral("select max(ID) from STUDISETT_LISTA")));
    d.fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(IBStudiLista.paramByName(QStringLiteral("INTESTAZIONE")).asString());
    d.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("<descrizione>"));
    d.fieldByName(QStringLiteral("ANNO")).setAsInteger(QDate::currentDate().year());
  };
  // The key comes from the current study and the code from the dataset's parameter, so a study
  // must be open and the parameter set before a value is added.
  IBStValore.onNewRecord = [this](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID")).setAsInteger(StudyId());
    d.fieldByName(QStringLiteral("ANNO")).setAsInteger(StudyYear());
    d.fieldByName(QStringLiteral("INTESTAZIONE")).setAsString(StudyHeading());
    const QString sigla = IBStValore.paramByName(QStringLiteral("sigla")).asString();
    d.fieldByName(QStringLiteral("SIGLA")).setAsString(sigla);
    // Copies the code's SIGLA_ST into the new row when both can be found. The locate moves the
    // cursor of IBStudiSettore onto that code.
    if (IBStudiSettore.active() && IBStudiSettore.locate(QStringLiteral("SIGLA"), sigla))
      if (ds::Field* f = d.findField(QStringLiteral("SIGLA_ST")))
        f->setValue(IBStudiSettore.fieldByName(QStringLiteral("SIGLA_ST")).value());
  };
  IBStudiSettQuery.onNewRecord = [maxPlusOne](ds::DataSet& d) {
    d.fieldByName(QStringLiteral("ID_QUERY")).setAsInteger(maxPlusOne(QStringLiteral("select max(ID_QUERY) from STUDISETT_QUERY")));
    d.fieldByName(QStringLiteral("DESCRIZIONE")).setAsString(QStringLiteral("<descrizione>"));
  };
}

// Builds code=description lines, the form that HeadingCode takes apart again.
void TSectorStudy::LoadHeadings() {
  listIntest.clear();
  db::Query q(m_config, m_configTr);
  q.setSQL(QStringLiteral("select sigla,descrizione from intestazioni"));
  q.execute();
  while (q.next()) listIntest << q.value(0).asString().trimmed() + QLatin1Char('=') + q.value(1).asString().trimmed();
  q.close();
}

// Assumes codes of at most two characters: AB=Studio gives AB, and A=Studio is first cut to A= and
// then to A.
QString TSectorStudy::HeadingCode(const QString& line) { return line.left(2).section(QLatin1Char('='), 0, 0).trimmed(); }

// Gives 0 when no study is open, which Calcola uses to refuse to run. The cast is there because
// isEmpty is not const.
int TSectorStudy::StudyId() const { return IBStudiLista.active() && !const_cast<ds::SqlDataSet&>(IBStudiLista).isEmpty() ? IBStudiLista.fieldByName(QStringLiteral("ID")).asInteger() : 0; }
int TSectorStudy::StudyYear() const { return IBStudiLista.active() && !const_cast<ds::SqlDataSet&>(IBStudiLista).isEmpty() ? IBStudiLista.fieldByName(QStringLiteral("ANNO")).asInteger() : 0; }
QString TSectorStudy::StudyHeading() const {
  return IBStudiLista.active() && !const_cast<ds::SqlDataSet&>(IBStudiLista).isEmpty()
             ? IBStudiLista.fieldByName(QStringLiteral("INTESTAZIONE")).asString().trimmed()
             : QString();
}

// Opens the studies of a heading and returns true only if it had to create one. The year matters
// only in that case.
bool TSectorStudy::Avvia(const QString& heading, int year) {
  IBStudiLista.close();
  IBStudiSettore.close();
  IBStudiSettQuery.close();
  IBStudiLista.paramByName(QStringLiteral("INTESTAZIONE")).setValue(heading);
  IBStudiLista.open();
  IBStudiSettQuery.open();
  if (!IBStudiLista.isEmpty()) {
    // The select sorts by ID descending, so the first record is the newest study.
    IBStudiLista.first();
    OpenCodes();
    return false;
  }
  // Must follow the opening above, since the new record takes its heading from the parameter set
  // there. The codes are opened last because they need the id just assigned.
  NewStudy(year);
  OpenCodes();
  return true;
}

// Reopens the codes with the key of the current study. Call it after each change of study and
// after storing figures, or the old values stay on view.
void TSectorStudy::OpenCodes() {
  IBStudiSettore.close();
  for (const char* p : {"id", "intestazione", "anno"}) IBStudiSettore.paramByName(QString::fromLatin1(p)).clear();
  IBStudiSettore.paramByName(QStringLiteral("id")).setValue(StudyId());
  IBStudiSettore.paramByName(QStringLiteral("intestazione")).setValue(StudyHeading());
  IBStudiSettore.paramByName(QStringLiteral("anno")).setValue(StudyYear());
  IBStudiSettore.open();
}

// The append fires onNewRecord, which fills in the id, heading and default year; the wanted year
// must be set after it to prevail.
void TSectorStudy::NewStudy(int year) {
  IBStudiLista.append();
  IBStudiLista.fieldByName(QStringLiteral("ANNO")).setAsInteger(year);
  IBStudiLista.post();
  CommitEdit();
}

void TSectorStudy::CommitEdit() {
  // Retaining keeps the transaction context alive, so the open datasets stay usable after the
  // commit.
  if (m_configTr->inTransaction()) m_configTr->commitRetaining();
}

// Fills the cache on first use. On an unknown id it returns false and leaves the output untouched.
bool TSectorStudy::QueryOf(int id, TStudyQuery& out) {
  if (m_queries.isEmpty()) readQueries();
  const auto it = m_queries.constFind(id);
  if (it == m_queries.constEnd()) return false;
  out = *it;
  return true;
}

void TSectorStudy::readQueries() {
  m_queries.clear();
  db::Query q(m_config, m_configTr);
  q.setSQL(QStringLiteral("select ID_QUERY, QUERY, QUERY1, QUERYSELECT from STUDISETT_QUERY"));
  q.execute();
  while (q.next()) m_queries.insert(q.value(0).asInteger(), {blobText(q.value(1)), blobText(q.value(2)), blobText(q.value(3))});
  q.close();
}

// Trims every code, since the trimmed text is the key of the figures map and is compared as such.
// A query id of 0 means that the column has no query.
std::vector<TSectorStudy::TCode> TSectorStudy::readCodes() {
  std::vector<TCode> codes;
  db::Query q(m_config, m_configTr);
  q.setSQL(QStringLiteral("select SIGLA, SIGLA_ST, CLIFOR, UM, ID_QUERY, ID_QUERY1 from STUDISETT order by QUADRO, SIGLA"));
  q.execute();
  while (q.next())
    codes.push_back({q.value(0).asString().trimmed(), q.value(1).asString().trimmed(), q.value(2).asString().trimmed(),
                     q.value(3).asString().trimmed(), q.value(4).asInteger(), q.value(5).asInteger()});
  q.close();
  return codes;
}

void TSectorStudy::bindStudy(db::Query& q, const QString& sigla) {
  // The search is case-sensitive, which is why texts are upper-cased before they get here. It also
  // matches longer names such as SIGLA_ST; the bind then finds no such parameter, and its error is
  // ignored.
  if (q.sql().contains(QLatin1String("SIGLA"))) {
    try {
      q.bind(QStringLiteral("SIGLA"), sigla);
    } catch (const db::Error&) {
    }
  }
  // These two are required: an error here goes up to CalcolaCodice, which reports the query as
  // wrong.
  q.bind(QStringLiteral("INTESTAZIONE"), StudyHeading());
  q.bind(QStringLiteral("ANNO"), StudyYear());
}

// Computes one figure for one code in one file. An empty optional means no text or a failed query,
// while zero is a real result that will clear the stored value.
std::optional<Currency> TSectorStudy::CalcolaCodice(int n, const TCode& code, db::Query& q1, db::Query& q2) {
  TStudyQuery stored;
  const bool located = QueryOf(n, stored);
  // Ids 1 and 2 ignore the stored main text, but the stored row is still looked up because its
  // second query is added further down.
  QString text = n == 1 ? QString::fromLatin1(kBuiltIn1) : n == 2 ? QString::fromLatin1(kBuiltIn2) : stored.query;
  if (text.trimmed().isEmpty()) return std::nullopt;
  const bool withVat = StudiSettIva && n == 2;
  // Upper-casing also changes literals inside a stored query, so those compare in capitals.
  text = withVat ? QString::fromLatin1(kBuiltIn2Iva) : text.toUpper();
  Currency value;
  try {
    q1.setSQL(text);
    bindStudy(q1, code.sigla);
    q1.execute();
    if (withVat) {
      while (q1.next()) {
        const Currency prezzo = q1.value(0).asCurrency();
        const auto rate = vatRates.constFind(q1.value(1).asString().trimmed());
        // A price of 100 at a rate of 22 adds 122. A treatment without a known rate counts at its
        // plain price.
        value += rate == vatRates.constEnd() ? prezzo : prezzo.mulDiv(100 + *rate, 100);
      }
    } else if (q1.next() && !q1.value(0).isNull()) {
      value = q1.value(0).asCurrency();
    }
    q1.close();
  } catch (const std::exception& e) {
    q1.close();
    // One bad query costs only this code's figure; the caller goes on with the next code.
    if (onQueryError) onQueryError(QStringLiteral("Query errata per Codice: ") + code.sigla + QStringLiteral("\r\n\r") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
  // The second query adds to the first result and does not replace it.
  if (located && !stored.query1.trimmed().isEmpty()) {
    try {
      q2.setSQL(stored.query1.toUpper());
      bindStudy(q2, code.sigla);
      q2.execute();
      if (q2.next() && !q2.value(0).isNull()) value += q2.value(0).asCurrency();
      q2.close();
    } catch (const std::exception& e) {
      q2.close();
      if (onQueryError) onQueryError(QStringLiteral("Query1 errata per Codice: ") + code.sigla + QStringLiteral("\r\n\r") + QString::fromUtf8(e.what()));
      // Drops the first query's result too, so half a figure is never counted.
      return std::nullopt;
    }
  }
  return value;
}

// Adds one file's results to the totals in figures, which the caller keeps across files. The same
// two query objects serve all codes in turn, so CalcolaCodice closes them on every path where it
// has run them.
bool TSectorStudy::CalcolaFile(int file, db::Database* d, const std::vector<TCode>& codes, QHash<QString, TFigure>& figures) {
  const bool ok = InFile(file, d, [&](db::Transaction* tr) {
    db::Query q1(d, tr), q2(d, tr);
    for (const TCode& c : codes) {
      // Leaves partial sums behind; Calcola discards them when it sees the stop.
      if (StopRow(file)) return;
      TFigure& f = figures[c.sigla];
      if (c.idQuery != 0) {
        if (const auto v = CalcolaCodice(c.idQuery, c, q1, q2)) {
          f.v = f.computed ? f.v + *v : *v;
          f.computed = true;
        }
      }
      // When both columns name the same query it runs once here, and Calcola copies the figure
      // afterwards.
      if (c.idQuery1 != 0 && c.idQuery1 != c.idQuery) {
        if (const auto v = CalcolaCodice(c.idQuery1, c, q1, q2)) {
          f.v1 = f.computed1 ? f.v1 + *v : *v;
          f.computed1 = true;
        }
      }
    }
  });
  try {
    // The figures are already gathered, so an error on closing must not change the outcome.
    d->close();
  } catch (const std::exception&) {
  }
  return ok;
}

Currency TSectorStudy::TotaleClientiFile(db::Database* d, db::Transaction* tr) {
  db::Query q(d, tr);
  q.setSQL(QString::fromLatin1(kCustomersTotal));
  q.bind(QStringLiteral("INTESTAZIONE"), StudyHeading());
  q.bind(QStringLiteral("ANNO"), StudyYear());
  q.execute();
  const Currency v = q.next() ? q.value(0).asCurrency() : Currency();
  q.close();
  return v;
}

// Returns false without a study, after a stop, or when a file failed. In the last case the figures
// of the other files are still stored.
bool TSectorStudy::Calcola(const std::vector<db::Database*>& files, bool archive) {
  if (StudyId() == 0 && StudyHeading().isEmpty()) return false;
  // Read again on each run, so queries edited since the last one take effect.
  readQueries();
  const std::vector<TCode> codes = readCodes();
  QHash<QString, TFigure> figures;
  indexFile = 0;
  const bool ok = EachFile(files, archive, [&](int f, db::Database* d) {
    const bool one = CalcolaFile(f, d, codes, figures);
    ++indexFile;
    return one;
  });
  // Nothing has been written up to this point, so stopping here keeps the earlier figures.
  if (stopped) return false;
  // The same query for both columns: the second shows the first's figure.
  for (const TCode& c : codes)
    if (c.idQuery != 0 && c.idQuery1 == c.idQuery && figures[c.sigla].computed) {
      // Done before the percentages below, which change only the first column.
      figures[c.sigla].v1 = figures[c.sigla].v;
      figures[c.sigla].computed1 = true;
    }
  // Percentages of the customers' total, of this run's figures only (a typed value is
  // never divided again).
  saldodeiclienti = Currency();
  // Needs a pass of its own before any division, because the denominator is the total over all
  // files.
  EachFile(files, archive, [&](int f, db::Database* d) {
    return InFile(f, d, [&](db::Transaction* tr) { saldodeiclienti += TotaleClientiFile(d, tr); });
  });
  for (const TCode& c : codes) {
    TFigure& f = figures[c.sigla];
    // For a code in percent, 250 out of a total of 1000 becomes 25. With a zero total the division
    // is skipped and the amount stays as it is.
    if (c.clifor == QLatin1String("0") && c.um == QLatin1String("%") && f.computed && !f.v.isZero() && !saldodeiclienti.isZero())
      f.v = f.v.mulDiv(Currency::fromInt(100), saldodeiclienti).roundedCents();
  }
  store(codes, figures);
  db::Query q(m_config, m_configTr);
  q.setSQL(QStringLiteral("update STUDISETT_LISTA set LASTCALCOLO = :D where ID = :ID and ANNO = :ANNO and INTESTAZIONE = :INTEST"));
  q.bind(QStringLiteral("D"), QDate::currentDate());
  q.bind(QStringLiteral("ID"), StudyId());
  q.bind(QStringLiteral("ANNO"), StudyYear());
  q.bind(QStringLiteral("INTEST"), StudyHeading());
  q.execute();
  CommitEdit();
  // The id is taken before the refresh, so the cursor can be put back on the same study; OpenCodes
  // then reads the new figures for it.
  const QVariant id = StudyId();
  IBStudiLista.refresh();
  IBStudiLista.locate(QStringLiteral("ID"), id);
  OpenCodes();
  return ok;
}

// Writes all codes in one transaction. A column computed in this run replaces the stored one, and
// the other keeps its value.
void TSectorStudy::store(const std::vector<TCode>& codes, const QHash<QString, TFigure>& figures) {
  db::Query sel(m_config, m_configTr), write(m_config, m_configTr);
  sel.setSQL(QStringLiteral("select VALORE, VALORE1 from STUDISETT_LISTA_DETT where ID = :ID and ANNO = :ANNO and "
                            "INTESTAZIONE = :INTEST and SIGLA = :SIGLA"));
  auto keys = [this](db::Query& q, const QString& sigla) {
    q.bind(QStringLiteral("ID"), StudyId());
    q.bind(QStringLiteral("ANNO"), StudyYear());
    q.bind(QStringLiteral("INTEST"), StudyHeading());
    q.bind(QStringLiteral("SIGLA"), sigla);
  };
  // Zero is stored as null, so a row whose two columns are both empty can be removed.
  auto text = [](Currency v) { return v.isZero() ? QVariant() : QVariant(FormatStudyValue(v)); };
  try {
    for (const TCode& c : codes) {
      const auto it = figures.constFind(c.sigla);
      // Codes without a computed figure are skipped, so a value typed by hand survives the run.
      if (it == figures.constEnd() || (!it->computed && !it->computed1)) continue;
      keys(sel, c.sigla);
      sel.execute();
      const bool exists = sel.next();
      // Both old values are copied out before the select is closed, as the update writes both
      // columns even if only one was computed.
      QVariant v = exists && !sel.value(0).isNull() ? QVariant(sel.value(0).asString()) : QVariant();
      QVariant v1 = exists && !sel.value(1).isNull() ? QVariant(sel.value(1).asString()) : QVariant();
      sel.close();
      if (it->computed) v = text(it->v);
      if (it->computed1) v1 = text(it->v1);
      if (exists && v.isNull() && v1.isNull()) {
        write.setSQL(QStringLiteral("delete from STUDISETT_LISTA_DETT where ID = :ID and ANNO = :ANNO and "
                                    "INTESTAZIONE = :INTEST and SIGLA = :SIGLA"));
      } else if (exists) {
        write.setSQL(QStringLiteral("update STUDISETT_LISTA_DETT set VALORE = :V, VALORE1 = :V1 where ID = :ID and "
                                    "ANNO = :ANNO and INTESTAZIONE = :INTEST and SIGLA = :SIGLA"));
      } else if (!v.isNull() || !v1.isNull()) {
        write.setSQL(QStringLiteral("insert into STUDISETT_LISTA_DETT (ID, ANNO, INTESTAZIONE, SIGLA, VALORE, VALORE1, "
                                    "SIGLA_ST) values (:ID, :ANNO, :INTEST, :SIGLA, :V, :V1, :ST)"));
        write.bind(QStringLiteral("ST"), c.siglaSt.isEmpty() ? QVariant() : QVariant(c.siglaSt));
      } else {
        continue;
      }
      keys(write, c.sigla);
      // The delete has no value parameters, so they are bound only where the statement names them.
      if (write.paramNames().contains(QStringLiteral("V"))) {
        write.bind(QStringLiteral("V"), v);
        write.bind(QStringLiteral("V1"), v1);
      }
      write.execute();
    }
    CommitEdit();
  } catch (...) {
    // Takes back every row of this run, along with any other uncommitted work on the shared
    // transaction, and lets the caller see the error.
    if (m_configTr->inTransaction()) m_configTr->rollbackRetaining();
    throw;
  }
}

// Returns false, leaving the view untouched, when the code is unknown, has no query or has no
// detail select. Otherwise it returns true, even if a file fails or no rows are found.
bool TSectorStudy::CaricaDettaglio(const QString& sigla, const std::vector<db::Database*>& files, bool archive,
                                   ds::MemDataSet& view, QString& clipboardText) {
  const std::vector<TCode> codes = readCodes();
  const auto code = std::find_if(codes.begin(), codes.end(), [&sigla](const TCode& c) { return c.sigla == sigla; });
  if (code == codes.end()) return false;
  // The first column's query has precedence; the second is used only when there is none.
  const int id = code->idQuery != 0 ? code->idQuery : code->idQuery1;
  if (id == 0) return false;
  readQueries();
  TStudyQuery stored;
  if (!QueryOf(id, stored) || stored.select.trimmed().isEmpty()) return false;
  contRec = 0;
  view.close();
  view.clearFields();
  const QString text = stored.select.toUpper();
  QString shown = text;
  // Puts the values into a copy of the text so that it can be run by hand. The statement executed
  // below keeps its parameters.
  if (shown.contains(QLatin1String("SIGLA"))) shown.replace(QLatin1String(":SIGLA"), quoted(sigla));
  shown.replace(QLatin1String(":INTESTAZIONE"), quoted(StudyHeading()));
  shown.replace(QLatin1String(":ANNO"), QString::number(StudyYear()));
  clipboardText = shown;
  EachFile(files, archive, [&](int p, db::Database* d) {
    const bool ok = InFile(p, d, [&](db::Transaction* tr) {
      db::Query q(d, tr);
      q.setSQL(text);
      const QStringList names = q.paramNames();
      if (names.contains(QStringLiteral("SIGLA"))) q.bind(QStringLiteral("SIGLA"), sigla);
      if (names.contains(QStringLiteral("INTESTAZIONE"))) q.bind(QStringLiteral("INTESTAZIONE"), StudyHeading());
      if (names.contains(QStringLiteral("ANNO"))) q.bind(QStringLiteral("ANNO"), StudyYear());
      q.execute();
      // The fields are laid out from the first file whose query runs; later files fill the same
      // fields by position.
      if (!view.active()) {
        view.addField(QStringLiteral("Cont"), ds::FieldType::Integer);
        view.addField(QStringLiteral("File"), ds::FieldType::Integer);
        for (const db::ColumnInfo& c : q.columns()) {
          const ds::FieldType t = fieldTypeOf(c);
          // Field names must be unique in the view, so a second PREZZO column becomes PREZZO_.
          QString name = c.name;
          while (view.findField(name)) name += QLatin1Char('_');
          view.addField(name, t, t == ds::FieldType::String ? std::max(1, c.length) : 0);
        }
        view.open();
      }
      std::vector<std::vector<QVariant>> rows;
      const int n = q.columnCount();
      while (q.next() && !StopRow(p)) {
        std::vector<QVariant> v(size_t(n) + 2);
        // The count runs on across files, so each row has its own number in the whole list.
        v[0] = ++contRec;
        v[1] = p;
        for (int i = 0; i < n && i + 2 < view.fieldCount(); ++i) v[size_t(i) + 2] = q.variant(i);
        rows.push_back(std::move(v));
      }
      q.close();
      // Rows are added only once the file has been read through, so an error midway leaves none of
      // that file's rows in the view.
      view.appendRows(std::move(rows));
    });
    try {
      d->close();
    } catch (const std::exception&) {
    }
    return ok;
  });
  if (view.active()) view.first();
  return true;
}

}  // namespace fiscal
