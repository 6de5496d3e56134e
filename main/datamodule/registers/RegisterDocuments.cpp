// Issued documents, images found by tag and the daily cash register of the registers window.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "AttachedFile.h"
#include "FbDatabase.h"
#include "LmError.h"
#include "MemDataSet.h"
#include "RegisterLists.h"
#include "SqlDataSet.h"

namespace registers {

namespace {


// The period is half open: D1 is midnight of the first day and D2 the excluded end that the
// statements compare with "<". A statement passed here must contain both parameters.
void bindPeriod(db::Query& q, const QDate& d1, const QDate& d2) {
  q.bind(QStringLiteral("D1"), QDateTime(d1, QTime(0, 0)));
  q.bind(QStringLiteral("D2"), RegisterEndBound(d2));
}

// The list's field index of each column of the statement (-1: none of that name).
std::vector<int> columnTargets(const db::Query& q, const ds::DataSet& list) {
  std::vector<int> to;
  for (const db::ColumnInfo& c : q.columns()) {
    ds::Field* f = list.findField(c.name);
    // Two columns of the same name get the same target, so copyByName keeps the value of the later
    // one.
    to.push_back(f ? f->index() : -1);
  }
  return to;
}

// Every row of the statement, each column into the list's field of its name.
void copyByName(db::Query& q, const ds::DataSet& list, std::vector<std::vector<QVariant>>& rows) {
  // The names are matched once per statement, not per row. Fields that the statement does not
  // return, such as nFile and recCont, stay empty in the rows built here.
  const std::vector<int> to = columnTargets(q, list);
  const size_t width = size_t(list.fieldCount());
  while (q.next()) {
    std::vector<QVariant> r(width);
    for (size_t c = 0; c < to.size(); ++c)
      if (to[c] >= 0) r[size_t(to[c])] = q.variant(int(c));
    rows.push_back(std::move(r));
  }
}

void nFileAndRecCont(ds::MemDataSet& list) {
  list.addField(QStringLiteral("nFile"), ds::FieldType::SmallInt);
  list.addField(QStringLiteral("recCont"), ds::FieldType::Integer);
}

}  // namespace

// Takes the list's fields from the statement itself, so the columns follow the data file's real
// tables. The list is touched only after the statement has been read: if the connection, the check
// or the opening throws, its old fields remain.
void LearnColumns(ds::MemDataSet& list, db::Database& first, const QString& sql, const std::function<void(db::Query&)>& check) {
  AttachedFile a(first);
  db::Transaction tr(&first);
  // A read-only transaction that sees the latest committed rows and does not wait on other users'
  // locks.
  tr.setParams({"read_committed", "rec_version", "nowait", "read"});
  tr.setDefaultAction(db::TxAction::Rollback);
  tr.start();
  if (check) {
    // The caller's check runs in the same transaction and before the statement, so by throwing it
    // can stop the learning early.
    db::Query q(&first, &tr);
    check(q);
  }
  // Both bounds are the same midnight. For a statement with "Data >= :D1 and Data < :D2" this
  // period is empty, so the columns are described without any row being fetched.
  const QDateTime today(QDate::currentDate(), QTime(0, 0));
  ds::SqlDataSet learn;
  learn.setDatabase(&first);
  learn.setTransaction(&tr);
  learn.setSelectSQL(sql);
  learn.setParam(QStringLiteral("D1"), today);
  learn.setParam(QStringLiteral("D2"), today);
  learn.open();
  // Copied out before the data set closes, because the list is built from them afterwards.
  const std::vector<ds::FieldDef> defs = learn.fieldDefs();
  learn.close();
  tr.rollback();
  list.close();
  list.clearFields();
  for (ds::FieldDef f : defs) {
    // The table's restrictions are lifted, since the rows in memory are filled by code and may
    // lack values that the table demands.
    f.readOnly = false;
    f.required = false;
    list.addFieldDef(f);
  }
  nFileAndRecCont(list);
}


// --- issued documents

QString DocumentSql() {
  // A document needs a LINK and an existing patient to be listed. ICONA may be null, 0 or more, or
  // -2; values such as -1 and -4 are left out. The text ends inside the WHERE clause so that
  // callers can append further "and" lines.
  return QStringLiteral(
      "select  DOCUMENTI.*, ANAGRAFICA.COGNOME, ANAGRAFICA.NOME, ANAGRAFICA.CF\n"
      "from DOCUMENTI, ANAGRAFICA\n"
      "WHERE  DOCUMENTI.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE\n"
      "and LINK is not null and ((icona > -1)  or (icona is null) or (icona =-2))\n"
      "and DOCUMENTI.Data >= :D1 and DOCUMENTI.Data < :D2");
}

// Kinds 1 and 2 give "\nand idtipo in (1,2)". Negative kinds are skipped, so the list {-1} (the
// "Tutti" item) gives no line at all, and so does an empty list.
QString DocumentKindLine(const QList<int>& kinds) {
  QStringList n;
  for (int k : kinds)
    if (k >= 0) n << QString::number(k);
  return n.isEmpty() ? QString() : QStringLiteral("\nand idtipo in (") + n.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString ImageDocumentSql() {
  // Images without an EXTFILE are not listed. The column names here are the ones LeggiDocumenti
  // maps onto the document fields, so the two must change together.
  return QStringLiteral(
      "SELECT\nIMMAGINI.CODICE_CLIENTE,\nIMMAGINI.AUTOID,\nIMMAGINI.ZONA,\nIMMAGINI.DATA,\nIMMAGINI.EXTFILE,\n"
      "IMMAGINI.SIGNED,\nIMMAGINI.HASH,\nIMMAGINI.COMMENTO,\nANAGRAFICA.COGNOME,\nANAGRAFICA.NOME,\nANAGRAFICA.CF\n"
      "from IMMAGINI, ANAGRAFICA\nWHERE  IMMAGINI.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE\n"
      "and EXTFILE is not null\nand IMMAGINI.Data >= :D1 and IMMAGINI.Data < :D2");
}

QList<QPair<QString, int>> DocumentKindItems() {
  // The -1 of "Tutti" is the value DocumentKindLine drops; the others are compared with the IDTIPO
  // column.
  return {{QStringLiteral("Tutti"), -1},          {QStringLiteral("Lettere/documenti"), 0},
          {QStringLiteral("Fatture Clienti"), 1}, {QStringLiteral("Preventivi"), 2},
          {QStringLiteral("Anamnesi"), 3},        {QStringLiteral("Altro"), 4},
          {QStringLiteral("Fatture Fornitori"), 5}, {QStringLiteral("Movimenti generali"), 6},
          {QStringLiteral("Referti"), 7}};
}

void DefineDocumentFields(ds::MemDataSet& list, db::Database& first) {
  // The extra condition is appended to the open WHERE clause; the statement serves only to learn
  // the columns.
  LearnColumns(list, first, DocumentSql() + QStringLiteral("\nand idtipo = -2"), {});
  // image rows carry kind 10 and a stored path up to 255 characters
  std::vector<ds::FieldDef> defs = list.fieldDefs();
  // The fields are rebuilt from the copy because a field has to be inserted in the middle of the
  // list, not only widened.
  list.clearFields();
  for (ds::FieldDef f : defs) {
    if (f.name == QLatin1String("IDTIPO") || f.name == QLatin1String("LINK") || f.name == QLatin1String("TIPO"))
      f.size = qMax(f.size, 255);
    // Placed just before nFile, so the order is the statement's columns, Visualizza, nFile,
    // recCont.
    if (f.name == QLatin1String("nFile")) list.addField(QStringLiteral("Visualizza"), ds::FieldType::String, 30);
    list.addFieldDef(f);
  }
}

// Fills the list from the chosen files, either with documents of the given kinds or with images
// shaped like documents; with images set, kinds is not used. The fields must have been defined
// already, as every value is placed by field index.
TRunResult LeggiDocumenti(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                          const QList<int>& kinds, bool images, const QDate& d1, const QDate& d2) {
  if (!list.active()) list.open();
  const size_t width = size_t(list.fieldCount());
  const QString sql = images ? ImageDocumentSql() : DocumentSql() + DocumentKindLine(kinds);
  // -1 marks a field the list lacks; the steps that use it are then skipped.
  const int iVis = list.findField(QStringLiteral("Visualizza")) ? list.findField(QStringLiteral("Visualizza"))->index() : -1;
  const int iLink = list.findField(QStringLiteral("LINK")) ? list.findField(QStringLiteral("LINK"))->index() : -1;
  const int iScan = list.findField(QStringLiteral("SCANDOC")) ? list.findField(QStringLiteral("SCANDOC"))->index() : -1;
  const int iRtf = list.findField(QStringLiteral("RTF")) ? list.findField(QStringLiteral("RTF"))->index() : -1;
  auto idx = [&](const char* n) {
    ds::Field* f = list.findField(QString::fromLatin1(n));
    return f ? f->index() : -1;
  };
  return ReadEachFile(list, files, chosen, [&](db::Database& file, db::Transaction& tr, int, auto& rows) {
    db::Query q(&file, &tr);
    q.setSQL(sql);
    bindPeriod(q, d1, d2);
    q.execute();
    if (!images) {
      copyByName(q, list, rows);
    } else {
      // Target field on the left, image column on the right: EXTFILE lands in LINK and ZONA in
      // TITOLO, so image rows can be read like document rows.
      const std::pair<const char*, const char*> map[] = {
          {"CODICE_CLIENTE", "CODICE_CLIENTE"}, {"IDDOC", "AUTOID"}, {"DATA", "DATA"},  {"LINK", "EXTFILE"},
          {"SIGNED", "SIGNED"},  {"COGNOME", "COGNOME"}, {"NOME", "NOME"},  {"TITOLO", "ZONA"},
          {"NOTE", "COMMENTO"},  {"CF", "CF"},           {"HASH", "HASH"}};
      std::vector<std::pair<int, int>> pairs;
      for (const auto& [to, from] : map)
        if (idx(to) >= 0) pairs.emplace_back(idx(to), q.columnIndex(QString::fromLatin1(from)));
      const int iTipo = idx("IDTIPO"), iTesto = idx("TIPO");
      while (q.next()) {
        std::vector<QVariant> r(width);
        for (const auto& [to, from] : pairs) r[size_t(to)] = q.variant(from);
        // Written as text. 10 lies outside the kinds 0 to 7 offered by DocumentKindItems, so image
        // rows can be told from documents.
        if (iTipo >= 0) r[size_t(iTipo)] = QStringLiteral("10");
        if (iTesto >= 0) r[size_t(iTesto)] = QStringLiteral("Immagini");
        rows.push_back(std::move(r));
      }
    }
    q.close();
    // Runs after either branch because it reads the LINK, SCANDOC and RTF values already placed in
    // the rows. Working on a row twice would give the same text.
    if (iVis >= 0)
      for (auto& r : rows)
        r[size_t(iVis)] = VisualizzaText(iLink >= 0 ? r[size_t(iLink)] : QVariant(),
                                         iScan >= 0 ? r[size_t(iScan)] : QVariant(), iRtf >= 0 ? r[size_t(iRtf)] : QVariant());
  });
}

// The first value present wins: a row with both a link and an RTF text says "Visualizza File".
// Only null counts as absent; with all three null the text is empty.
QString VisualizzaText(const QVariant& link, const QVariant& scandoc, const QVariant& rtf) {
  if (!link.isNull()) return QStringLiteral("Visualizza File");
  if (!scandoc.isNull()) return QStringLiteral("Visualizza Scansione");
  if (!rtf.isNull()) return QStringLiteral("Visualizza Rtf");
  return {};
}

// A setting that is not blank is returned trimmed, with nothing added to it; otherwise the path is
// archiviazione/index.xml under the program's folder.
QString ArchivePath(const QString& signedFolder, const QString& programFolder) {
  if (!signedFolder.trimmed().isEmpty()) return signedFolder.trimmed();
  return QDir(programFolder).filePath(QStringLiteral("archiviazione/index.xml"));
}

// Gives each call a name not yet handed out by this object, ignoring case. "a.pdf", "A.PDF" and
// "a.pdf" become "a.pdf", "A_2.PDF" and "a_3.pdf". The folder on disk is not consulted, so a file
// left there by an earlier run does not cause a number.
QString TCopyNames::Target(const QString& fileName) {
  const QFileInfo fi(fileName);
  const QString base = fi.completeBaseName(), suffix = fi.suffix();
  QString name = fi.fileName();
  for (int n = 2; m_used.contains(name.toLower()); ++n)
    name = base + QStringLiteral("_%1").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
  // The name is reserved at once, before anything is copied.
  m_used.insert(name.toLower());
  return QDir(m_folder).filePath(name);
}

bool TCopyNames::Copy(const QString& source) {
  // Tested before Target(), so a missing source does not use up a name.
  if (source.isEmpty() || !QFileInfo::exists(source)) return false;
  const QString target = Target(QFileInfo(source).fileName());
  // written aside, then put in place of an older file of that name
  const QString part = target + QStringLiteral(".part");
  // A remainder of an interrupted copy must go first, because QFile::copy refuses to overwrite.
  QFile::remove(part);
  if (!QFile::copy(source, part)) return false;
  // QFile::rename does not overwrite either. The older file is removed only now, when the new copy
  // is complete, so a failed copy leaves it in place.
  QFile::remove(target);
  if (!QFile::rename(part, target)) {
    QFile::remove(part);
    return false;
  }
  return true;
}

// --- images by tag

QString TagLines(const TTagFilter& f) {
  // Only the texts that are filled in add a condition, and each condition brings its own
  // parameter. With notText alone the result is "\nand not TAG containing :TAG_NOT". Firebird's
  // "containing" ignores case.
  QString s;
  QStringList any;
  if (!f.andText.isEmpty()) any << QStringLiteral("TAG containing :TAG_AND");
  if (!f.orText.isEmpty()) any << QStringLiteral("TAG containing :TAG_OR");
  if (!any.isEmpty()) s += QStringLiteral("\nand (") + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
  if (!f.notText.isEmpty()) s += QStringLiteral("\nand not TAG containing :TAG_NOT");
  return s;
}

namespace {
// Ends inside the WHERE clause so that TagLines can follow directly; whoever uses it must bind D1
// and D2.
const char* const kTagJoin =
    "from IMMAGINI, ANAGRAFICA WHERE  IMMAGINI.CODICE_CLIENTE=ANAGRAFICA.CODICE_CLIENTE and IMMAGINI.Data >= :D1 and "
    "IMMAGINI.Data < :D2";

// Repeats the emptiness tests of TagLines, so exactly the parameters present in the statement are
// bound. A change to one needs the same change in the other.
void bindTags(db::Query& q, const TTagFilter& f) {
  if (!f.andText.isEmpty()) q.bind(QStringLiteral("TAG_AND"), f.andText);
  if (!f.orText.isEmpty()) q.bind(QStringLiteral("TAG_OR"), f.orText);
  if (!f.notText.isEmpty()) q.bind(QStringLiteral("TAG_NOT"), f.notText);
}
}  // namespace

// The count goes over the same join as the list, so the two always agree.
QString TagCountSql(const TTagFilter& f) {
  return QStringLiteral("SELECT count(*) ") + QLatin1String(kTagJoin) + TagLines(f);
}

// The stored picture (GRAPHICS) is read only for the thumbnails shown.
QString TagImageSql(const TTagFilter& f) {
  return QStringLiteral("SELECT AUTOID,ZONA, DATA, EXTFILE, COMMENTO, TAG, ANAGRAFICA.COGNOME, ANAGRAFICA.NOME,\n"
                        "IMMAGINI.CODICE_CLIENTE, IMMAGINI.NUMERO_CARTELLA\n") +
         QLatin1String(kTagJoin) + TagLines(f);
}

TPeriod TagPeriod(bool excluded, const QDate& d1, const QDate& d2, const QDate& today) {
  // With the period excluded, d1 and d2 are ignored and a very wide range is used, up to 365 days
  // after today. The statements keep their two date parameters in both cases.
  if (excluded) return {QDate(1000, 1, 1), today.addDays(365)};
  return {d1, d2};
}

// Adds up the count of every file that has a database; unlike LeggiImmagini it takes no set of
// chosen files.
int ContaImmagini(const std::vector<TDataFile>& files, const TTagFilter& f, const QDate& d1, const QDate& d2) {
  int total = 0;
  const QString sql = TagCountSql(f);
  for (const TDataFile& file : files) {
    if (!file.db) continue;
    try {
      // Declared before the transaction and the query, so it is destroyed after them and the
      // connection closes last.
      AttachedFile a(*file.db);
      db::Transaction tr(file.db);
      tr.setParams({"read_committed", "rec_version", "nowait", "read"});
      db::Query q(file.db, &tr);
      q.setSQL(sql);
      bindPeriod(q, d1, d2);
      bindTags(q, f);
      total += q.scalar().toInt();
      tr.commit();
    } catch (const std::exception&) {
      // a file that cannot be read counts nothing; the reading names it
    }
  }
  return total;
}

// The fields are matched by name with the columns of TagImageSql, so a field renamed here would
// stay empty. The list is closed first and has to be opened again before it is filled.
void DefineTagFields(ds::MemDataSet& list) {
  list.close();
  list.clearFields();
  list.addField(QStringLiteral("AUTOID"), ds::FieldType::Integer);
  list.addField(QStringLiteral("ZONA"), ds::FieldType::String, 23);
  list.addField(QStringLiteral("DATA"), ds::FieldType::Date);
  list.addField(QStringLiteral("EXTFILE"), ds::FieldType::String, 255);
  list.addField(QStringLiteral("COMMENTO"), ds::FieldType::String, 60);
  list.addField(QStringLiteral("TAG"), ds::FieldType::String, 100);
  // TagImageSql does not select this column, so LeggiImmagini leaves it empty.
  list.addField(QStringLiteral("GRAPHICS"), ds::FieldType::Blob);
  list.addField(QStringLiteral("COGNOME"), ds::FieldType::String, 50);
  list.addField(QStringLiteral("NOME"), ds::FieldType::String, 50);
  list.addField(QStringLiteral("CODICE_CLIENTE"), ds::FieldType::Integer);
  list.addField(QStringLiteral("NUMERO_CARTELLA"), ds::FieldType::Integer);
  nFileAndRecCont(list);
}

// The fields must come from DefineTagFields beforehand. Each file is read with the same statement,
// period and tag texts, and the columns find their fields by name.
TRunResult LeggiImmagini(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                         const TTagFilter& f, const QDate& d1, const QDate& d2) {
  if (!list.active()) list.open();
  const QString sql = TagImageSql(f);
  return ReadEachFile(list, files, chosen, [&](db::Database& file, db::Transaction& tr, int, auto& rows) {
    db::Query q(&file, &tr);
    q.setSQL(sql);
    bindPeriod(q, d1, d2);
    bindTags(q, f);
    q.execute();
    copyByName(q, list, rows);
    q.close();
  });
}

QStringList PageItems(int total, int perPage) {
  if (perPage < 0) return {QStringLiteral("1")};
  // Rounds up: 25 images at 10 a page give (25 + 9) / 10 = 3 and the items "1/3", "2/3", "3/3". No
  // images still give "1/1", and so does perPage 0, which means one page; a negative perPage has
  // returned a plain "1" above.
  const int pages = perPage == 0 ? 1 : qMax(1, (total + perPage - 1) / perPage);
  QStringList out;
  for (int p = 1; p <= pages; ++p) out << QStringLiteral("%1/%2").arg(p).arg(pages);
  return out;
}

// Lists each different TAG text once, in order of first appearance. The text is taken whole, not
// split into words, and differences in case make separate entries.
QStringList UsedTags(ds::DataSet& list) {
  QStringList out;
  QSet<QString> seen;
  ds::Field& tag = list.fieldByName(QStringLiteral("TAG"));
  for (list.first(); !list.eof(); list.next()) {
    const QString t = tag.asString();
    if (!t.isEmpty() && !seen.contains(t)) {
      seen.insert(t);
      out << t;
    }
  }
  // The loop has moved the list's cursor to the end; it is left on the first row, not where the
  // caller had it.
  list.first();
  return out;
}

// --- the daily cash register

QString CashSql() {
  // The types named here are the ones LeggiIncassi divides into income (0, 4, 12) and expense (3,
  // 8, 10). A type added here would land among the expenses unless that test changes too.
  return QStringLiteral(
      "SELECT * FROM contab_an\n"
      "where Data >= :D1 and Data < :D2 and\n"
      "(tipo = 0 or tipo = 3 or tipo = 4 or tipo = 8 or tipo = 10 or tipo = 12)");
}

void DefineCashFields(ds::MemDataSet& list) {
  list.close();
  list.clearFields();
  // Each field also gets its column heading, looked up from the field's name.
  const auto add = [&](const char* n, ds::FieldType t, int size = 0) {
    list.addField(QString::fromLatin1(n), t, size).setDisplayLabel(ColumnLabel(QString::fromLatin1(n)));
  };
  add("Data", ds::FieldType::Date);
  add("Descrizione", ds::FieldType::String, 60);
  add("Entrata", ds::FieldType::Currency);
  add("Uscita", ds::FieldType::Currency);
  add("Conto", ds::FieldType::String, 6);
  add("Dottore", ds::FieldType::String, 6);
  add("Cassa_Banca", ds::FieldType::String, 8);
  add("Tipopag", ds::FieldType::String, 8);
  add("Descrpag", ds::FieldType::String, 30);
  add("Cognome", ds::FieldType::String, 30);
  add("Nome", ds::FieldType::String, 30);
  add("DescrCassa_Banca", ds::FieldType::String, 30);
  add("DescrTipopag", ds::FieldType::String, 30);
  for (const char* n : {"Tipo", "Codice_Cliente", "Numero_Cartella", "AUTOID"}) add(n, ds::FieldType::Integer);
  nFileAndRecCont(list);
}

// The order of the fields matters: CalcolaTotali appends its rows by position, with the date third
// when withData is set.
void DefineTotalFields(ds::MemDataSet& tot, bool withData) {
  tot.close();
  tot.clearFields();
  tot.addField(withData ? QStringLiteral("Sigla") : QStringLiteral("SIGLA"), ds::FieldType::String, 8);
  tot.addField(QStringLiteral("Descrizione"), ds::FieldType::String, 60);
  if (withData) tot.addField(QStringLiteral("Data"), ds::FieldType::Date);
  tot.addField(QStringLiteral("Entrata"), ds::FieldType::Currency);
  tot.addField(QStringLiteral("Uscita"), ds::FieldType::Currency);
  tot.open();
}

// Of the types that CashSql reads, 0, 8, 10 and 12 give true, 3 and 4 false.
bool CashRowOpens(int tipo) { return tipo != 3 && tipo != 4 && tipo != 5 && tipo != 11; }

TRunResult LeggiIncassi(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                        const QDate& d1, const QDate& d2, const QString& siglacurop, const TCashLookups& codes) {
  if (!list.active()) list.open();
  const size_t width = size_t(list.fieldCount());
  // The index in this array ties the list's fields (to) to the statement's columns (from); both
  // are built by walking it in the same order.
  const char* const copy[] = {"Data",     "Cognome", "Nome", "Conto",          "Descrizione",     "Descrpag", "Dottore",
                              "Tipo", "Codice_Cliente", "Numero_Cartella", "AUTOID", "Cassa_Banca", "Tipopag"};
  std::vector<int> to;
  for (const char* n : copy) to.push_back(list.fieldByName(QString::fromLatin1(n)).index());
  const int toEntrata = list.fieldByName(QStringLiteral("Entrata")).index(),
            toUscita = list.fieldByName(QStringLiteral("Uscita")).index(),
            toDescCassa = list.fieldByName(QStringLiteral("DescrCassa_Banca")).index(),
            toDescTipo = list.fieldByName(QStringLiteral("DescrTipopag")).index();
  // An empty operator code lets every row through; otherwise only rows whose DOTTORE is equal
  // after trimming are kept.
  const QString op = siglacurop.trimmed();
  return ReadEachFile(list, files, chosen, [&](db::Database& file, db::Transaction& tr, int, auto& rows) {
    db::Query q(&file, &tr);
    q.setSQL(CashSql());
    bindPeriod(q, d1, d2);
    q.execute();
    // Looked up again for each file, because "SELECT *" returns the columns in the order of that
    // file's own table.
    std::vector<int> from;
    for (const char* n : copy) from.push_back(q.columnIndex(QString::fromLatin1(n).toUpper()));
    const int iDottore = q.columnIndex(QStringLiteral("DOTTORE")), iTipo = q.columnIndex(QStringLiteral("TIPO")),
              iCassa = q.columnIndex(QStringLiteral("CASSA_BANCA")), iTipoPag = q.columnIndex(QStringLiteral("TIPOPAG"));
    const int amounts[] = {q.columnIndex(QStringLiteral("IMPORTO")), q.columnIndex(QStringLiteral("IMPORTO_TASSE")),
                           q.columnIndex(QStringLiteral("IMPORTOIVA")), q.columnIndex(QStringLiteral("IMPORTORA"))};
    while (q.next()) {
      if (!op.isEmpty() && q.value(iDottore).asString().trimmed() != op) continue;
      std::vector<QVariant> r(width);
      for (size_t c = 0; c < to.size(); ++c) {
        QVariant v = q.variant(from[c]);
        // Fixed-length columns arrive padded with blanks, which would keep equal codes from
        // matching later.
        if (v.typeId() == QMetaType::QString) v = v.toString().trimmed();
        r[size_t(to[c])] = v;
      }
      const QString cassa = q.value(iCassa).asString().trimmed();
      const QString tipoPag = q.value(iTipoPag).asString().trimmed();
      // A code without an entry in the lookup leaves its description empty; the row itself is
      // kept.
      if (auto it = codes.casse.constFind(cassa); it != codes.casse.constEnd()) r[size_t(toDescCassa)] = *it;
      if (auto it = codes.tipiPag.constFind(tipoPag); it != codes.tipiPag.constEnd()) r[size_t(toDescTipo)] = *it;
      Currency amount;
      // The four amounts make one figure: 100 in IMPORTO and 22 in IMPORTOIVA give 122. A column
      // the table lacks has index -1 and is skipped.
      for (int i : amounts)
        if (i >= 0) amount += q.value(i).asCurrency();
      const int tipo = q.value(iTipo).asInteger();
      // One of the two fields gets the whole sum and the other stays empty: type 4 goes to
      // Entrata, type 8 to Uscita.
      r[size_t(tipo == 0 || tipo == 4 || tipo == 12 ? toEntrata : toUscita)] = QVariant::fromValue(amount);
      rows.push_back(std::move(r));
    }
    q.close();
  });
}

// Sums the listed rows by payment type, by cash desk or bank and by operator. The three tables
// need the fields of DefineTotalFields, with the date only in totOp.
void CalcolaTotali(ds::DataSet& list, ds::MemDataSet& totTipoPag, ds::MemDataSet& totCasse, ds::MemDataSet& totOp,
                   const TCashLookups& codes, const QDate& d1) {
  for (ds::MemDataSet* t : {&totTipoPag, &totCasse, &totOp}) {
    if (!t->active()) t->open();
    // Emptied first, so calculating again replaces the old totals instead of adding to them.
    t->emptyTable();
  }
  struct Acc {
    QString code, descr;
    Currency in, out;
  };
  using Table = std::vector<Acc>;
  Table tipi, casse, ops;
  const auto add = [](Table& t, const QString& code, const TCodes& names, Currency in, Currency out) {
    // A linear search keeps the codes in order of first appearance. Two rows of code "A" with 50
    // and 30 in give one line of 80; an empty code gets a line of its own, and an unknown one an
    // empty description.
    for (Acc& a : t)
      if (a.code == code) {
        a.in += in;
        a.out += out;
        return;
      }
    t.push_back({code, names.value(code), in, out});
  };
  ds::Field &fTipo = list.fieldByName(QStringLiteral("Tipopag")), &fCassa = list.fieldByName(QStringLiteral("Cassa_Banca")),
            &fOp = list.fieldByName(QStringLiteral("Dottore")), &fIn = list.fieldByName(QStringLiteral("Entrata")),
            &fOut = list.fieldByName(QStringLiteral("Uscita"));
  for (list.first(); !list.eof(); list.next()) {
    const Currency in = fIn.asCurrency(), out = fOut.asCurrency();
    // Each row enters all three groupings once, so their overall income and expense agree.
    add(tipi, fTipo.asString().trimmed(), codes.tipiPag, in, out);
    add(casse, fCassa.asString().trimmed(), codes.casse, in, out);
    add(ops, fOp.asString().trimmed(), codes.operatori, in, out);
  }
  // Leaves the list on its first row after the pass.
  list.first();
  const auto fill = [&](ds::MemDataSet& t, const Table& rows, bool withData) {
    std::vector<std::vector<QVariant>> out;
    for (const Acc& a : rows) {
      // The values follow the field order of DefineTotalFields: code, description, date if wanted,
      // income, expense.
      std::vector<QVariant> r{a.code, a.descr};
      // The operators' lines carry d1 as their date, whatever the dates of the rows summed.
      if (withData) r.push_back(d1);
      r.push_back(QVariant::fromValue(a.in));
      r.push_back(QVariant::fromValue(a.out));
      out.push_back(std::move(r));
    }
    t.appendRows(std::move(out));
  };
  fill(totTipoPag, tipi, false);
  fill(totCasse, casse, false);
  fill(totOp, ops, true);
}

}  // namespace registers
