#include "PatientSearch.h"

#include "FbDatabase.h"
#include "FbCancel.h"
#include "MemDataSet.h"

#include <algorithm>
#include <stdexcept>

QString CareStateCondition(int careState) {
  switch (careState) {
    case csInCura: return QStringLiteral("AND ( (INCURA = '0') or (INCURA Is Null)) ");
    case csNonInCura: return QStringLiteral("AND INCURA = '1' ");
    case csNonPaziente: return QStringLiteral("AND INCURA = '2' ");
    case csPazienti: return QStringLiteral("AND ((INCURA = '1') or (INCURA = '0') or (INCURA Is Null)) ");
    default: return QString();
  }
}

namespace {

const char* const kSearchColumns =
    "select COGNOME,NOME,CF,ANAGRAFICA.CODICE_CLIENTE,FFLAG,DOTTORE,FFLAG1,FFLAG2,FFLAG3,FFLAG4,"
    "DATA_DI_NASCITA,ID_WEB,STATO from ";
const char* const kSearchAccounts =
    " LEFT OUTER JOIN WEBACCOUNT ON ANAGRAFICA.CODICE_CLIENTE=WEBACCOUNT.CODICE_CLIENTE ";

// The filter of the search: a condition on ANAGRAFICA alone ("where ..."), and its parameters.
TSearchStatement searchCondition(const TPatientSearchFilter& f) {
  TSearchStatement s;
  s.sql = QStringLiteral("where CLI_FOR = :TIPO ");
  s.params << qMakePair(QStringLiteral("TIPO"), QVariant(f.Tipo));
  const QString cognome = f.Cognome.trimmed();
  if (cognome.size() == 1) {
    // One letter: surnames beginning with it in either case (STARTING is exact).
    s.sql += QStringLiteral("AND ( COGNOME STARTING :COG_UP OR COGNOME STARTING :COG_LO) ");
    s.params << qMakePair(QStringLiteral("COG_UP"), QVariant(cognome.toUpper()))
             << qMakePair(QStringLiteral("COG_LO"), QVariant(cognome.toLower()));
  } else if (!cognome.isEmpty()) {
    // Users type "damico" or "d amico" for "D'Amico": apostrophes and spaces count on
    // neither side.
    QString bare = cognome;
    bare.remove(QLatin1Char('\'')).remove(QChar(0x2019)).remove(QLatin1Char(' '));
    if (bare.isEmpty()) bare = cognome;
    s.sql += QStringLiteral("AND REPLACE(REPLACE(COGNOME, '''', ''), ' ', '') CONTAINING :COG ");
    s.params << qMakePair(QStringLiteral("COG"), QVariant(bare));
  }
  auto add = [&s](const QString& text, const char* condition, const char* name) {
    if (text.isEmpty()) return;
    s.sql += QString::fromLatin1(condition) + QLatin1Char(' ');
    s.params << qMakePair(QString::fromLatin1(name), QVariant(text));
  };
  add(f.Nome, "AND NOME CONTAINING :NOM", "NOM");
  add(f.CF, "AND CF CONTAINING :CF", "CF");
  add(f.Badge, "AND BADGE = :BADGE", "BADGE");
  add(f.Categoria, "AND FFLAG = :FFLAG", "FFLAG");
  if (f.Tipo == 0) s.sql += CareStateCondition(f.CareState);
  if (f.OwnPatientsOnly) {
    s.sql += QStringLiteral("AND DOTTORE = :DOTTORE ");
    s.params << qMakePair(QStringLiteral("DOTTORE"), QVariant(f.Doctor));
  }
  return s;
}

}  // namespace

TSearchStatement PatientSearchStatement(const TPatientSearchFilter& f) {
  TSearchStatement s = searchCondition(f);
  s.sql = QLatin1String(kSearchColumns) + QLatin1String("anagrafica") + QLatin1String(kSearchAccounts) + s.sql;
  return s;
}

void DefinePatientSearchTable(ds::MemDataSet& t) {
  if (t.active()) t.close();
  t.clearFields();
  t.addField(QStringLiteral("COG"), ds::FieldType::String, 25).setDisplayLabel(QStringLiteral("Cognome"));
  t.addField(QStringLiteral("NOM"), ds::FieldType::String, 25).setDisplayLabel(QStringLiteral("Nome"));
  t.addField(QStringLiteral("CF"), ds::FieldType::String, 16).setDisplayLabel(QStringLiteral("Cod. Fiscale"));
  t.addField(QStringLiteral("CUST_ID"), ds::FieldType::Integer);
  t.addField(QStringLiteral("File"), ds::FieldType::SmallInt);
  t.addField(QStringLiteral("Foto"), ds::FieldType::Blob);
  t.addField(QStringLiteral("Categoria"), ds::FieldType::SmallInt);
  for (int i = 1; i <= 4; ++i) t.addField(QStringLiteral("Categoria%1").arg(i), ds::FieldType::SmallInt);
  t.addField(QStringLiteral("ID"), ds::FieldType::Integer);
  t.addField(QStringLiteral("DATA_DI_NASCITA"), ds::FieldType::Date).setDisplayLabel(QStringLiteral("Nato il"));
  t.addField(QStringLiteral("ID_WEB"), ds::FieldType::String, 20);
  t.addField(QStringLiteral("stato"), ds::FieldType::String, 20);
}

namespace {

// Binds the statement's parameters and runs it on the file.
void executeSearch(db::Query& q, const TSearchStatement& st) {
  q.setSQL(st.sql);
  for (const auto& p : st.params) q.bind(p.first, p.second);
  q.execute();
}

// The current row of a search statement as the result keeps it.
TSearchRow readSearchRow(db::Query& q, const TCategoryIcons& icons, int fileIndex) {
  auto icon = [&icons](const db::Value& v) -> QVariant {
    const QString sigla = v.asString().trimmed();
    if (sigla.isEmpty()) return 0;
    return icons.value(sigla);  // unknown or without a picture: unset
  };
  static const int flagCols[] = {4, 6, 7, 8, 9};  // FFLAG, FFLAG1..4 in the statement
  TSearchRow r;
  r.cog = q.value(0).asString();
  r.nom = q.value(1).asString();
  r.cf = q.value(2).asString();
  r.custId = q.value(3).asInteger();
  for (int k = 0; k < 5; ++k) r.categoria[k] = icon(q.value(flagCols[k]));
  if (const db::Value born = q.value(10); !born.isNull()) r.born = born.asDate();
  if (!q.value(11).asString().trimmed().isEmpty()) r.web = q.value(12).asString();
  r.file = fileIndex + 1;
  return r;
}

}  // namespace

int SearchPatientFile(db::Database& database, db::Transaction& tr, const TPatientSearchFilter& filter,
                      const TCategoryIcons& icons, int fileIndex, std::vector<TSearchRow>& rows, int& cid,
                      const std::function<bool()>& goOn, bool* stopped) {
  if (stopped) *stopped = false;
  if (!database.connected()) database.open();
  tr.startIfNeeded();
  db::Query q(&database, &tr);
  executeSearch(q, PatientSearchStatement(filter));
  int added = 0;
  for (int sinceCheck = 0; q.next();) {
    if (goOn && ++sinceCheck >= SearchCheckRows) {
      sinceCheck = 0;
      if (!goOn()) {
        if (stopped) *stopped = true;
        break;
      }
    }
    rows.push_back(readSearchRow(q, icons, fileIndex));
    rows.back().id = ++cid;
    ++added;
  }
  q.close();
  return added;
}

bool SearchRowBefore(const TSearchRow& a, const TSearchRow& b) {
  if (const int c = QString::compare(a.cog, b.cog, Qt::CaseInsensitive)) return c < 0;
  if (const int c = QString::compare(a.nom, b.nom, Qt::CaseInsensitive)) return c < 0;
  return a.file < b.file;
}

void FillSearchResults(std::vector<TSearchRow>& rows, ds::MemDataSet& out) {
  // Sorted here, once: the table then needs no index that re-sorts it.
  std::stable_sort(rows.begin(), rows.end(), SearchRowBefore);
  out.setIndexFieldNames(QString());
  out.emptyTable();
  enum { COG, NOM, CF, CUST, FILE, CAT, ID = CAT + 5, NATO, WEB };
  int at[WEB + 1];
  const char* names[] = {"COG", "NOM", "CF", "CUST_ID", "File", "Categoria", "Categoria1", "Categoria2",
                         "Categoria3", "Categoria4", "ID", "DATA_DI_NASCITA", "ID_WEB"};
  for (int i = 0; i <= WEB; ++i) at[i] = out.fieldByName(QString::fromLatin1(names[i])).index();
  // Built by position and added at once: a table of 100,000 rows is not appended and
  // posted row by row.
  std::vector<std::vector<QVariant>> cells;
  cells.reserve(rows.size());
  for (const TSearchRow& r : rows) {
    std::vector<QVariant>& v = cells.emplace_back(static_cast<size_t>(out.fieldCount()));
    v[at[COG]] = r.cog;
    v[at[NOM]] = r.nom;
    v[at[CF]] = r.cf;
    v[at[CUST]] = r.custId;
    v[at[FILE]] = r.file;
    for (int k = 0; k < 5; ++k)
      if (r.categoria[k].isValid()) v[at[CAT + k]] = r.categoria[k];
    v[at[ID]] = r.id;
    if (r.born.isValid()) v[at[NATO]] = r.born;
    if (!r.web.isEmpty()) v[at[WEB]] = r.web;
  }
  out.disableControls();
  try {
    out.appendRows(std::move(cells));
  } catch (...) {
    out.enableControls();
    throw;
  }
  out.enableControls();
  out.first();
}

QByteArray ReadPatientPhoto(db::Database& database, db::Transaction& tr, int codiceCliente) {
  if (!database.connected()) database.open();
  tr.startIfNeeded();
  db::Query q(&database, &tr);
  q.setSQL(QStringLiteral("select FOTO from ANAGRAFICA where CODICE_CLIENTE = :ID"));
  q.bind(QStringLiteral("ID"), codiceCliente);
  q.execute();
  QByteArray bytes;
  if (q.next()) bytes = q.value(0).asBytes();
  q.close();
  return bytes;
}

// --- First page

TSearchStatement PatientSearchPageStatement(const TPatientSearchFilter& filter, int rows) {
  TSearchStatement s = searchCondition(filter);
  // The rows are chosen and sorted by their keys alone (a small sort, held in memory),
  // then read by their record keys. The whole search finds rows in the file's natural
  // order (a full scan, or index bitmaps, which are read in record order): equal names
  // follow it here too. The record number is the key's last four bytes, least
  // significant first: reversed, the key sorts in record order (as it stands it would
  // not, byte by byte). A null surname or name sorts as an empty one, as in the result.
  s.sql = QLatin1String(kSearchColumns) +
          QStringLiteral("(select FIRST %1 RDB$DB_KEY AS PAGE_KEY, LOWER(COALESCE(COGNOME, '')) AS PAGE_COG, "
                         "LOWER(COALESCE(NOME, '')) AS PAGE_NOM, REVERSE(RDB$DB_KEY) AS PAGE_REC from anagrafica ")
              .arg(qMax(1, rows)) +
          s.sql +
          QStringLiteral("ORDER BY 2, 3, 4) PAGE JOIN anagrafica ON ANAGRAFICA.RDB$DB_KEY = PAGE.PAGE_KEY") +
          QLatin1String(kSearchAccounts) + QStringLiteral("ORDER BY PAGE.PAGE_COG, PAGE.PAGE_NOM, PAGE.PAGE_REC");
  return s;
}

bool SearchRowPlainLetters(const TSearchRow& row) {
  for (const QString* text : {&row.cog, &row.nom})
    for (const QChar c : *text)
      if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
        return false;
  return true;
}

bool MergeSearchPage(const std::vector<std::vector<TSearchRow>>& perFile, int pageRows, std::vector<TSearchRow>& page,
                     const std::vector<bool>& whole) {
  page.clear();
  std::vector<TSearchRow> all;
  for (size_t i = 0; i < perFile.size(); ++i) {
    const std::vector<TSearchRow>& rows = perFile[i];
    // A file that gave a whole page may hold more rows: the engine sorts them after its
    // last one, and so does the result when that row is of plain letters.
    const bool complete = i < whole.size() && whole[i];
    if (!complete && int(rows.size()) >= pageRows && !rows.empty() && !SearchRowPlainLetters(rows.back()))
      return false;
    all.insert(all.end(), rows.begin(), rows.end());
  }
  std::stable_sort(all.begin(), all.end(), SearchRowBefore);
  if (int(all.size()) > pageRows) all.resize(size_t(pageRows));
  for (const TSearchRow& r : all)
    if (!SearchRowPlainLetters(r)) return false;
  int id = 0;
  for (TSearchRow& r : all) r.id = ++id;
  page = std::move(all);
  return true;
}

namespace {
std::mutex hookLock;
TSearchFirstPage::Hook beforeStatement;  // under hookLock
}  // namespace

void TSearchFirstPage::SetBeforeStatement(Hook hook) {
  std::lock_guard<std::mutex> l(hookLock);
  beforeStatement = std::move(hook);
}

struct TSearchFirstPage::Worker {
  Source source;
  TCategoryIcons icons;  // a copy of its own
  std::mutex lock;       // the attachment's opening and closing against cancel()
  std::unique_ptr<db::Database> own;
  db::Database* database = nullptr;
  std::atomic<bool> stop{false};
  bool read = false;     // the page was read whole (set by the worker before it ends)
  std::vector<TSearchRow> rows;
  std::thread thread;
};

TSearchFirstPage::TSearchFirstPage(std::vector<Source> sources, const TPatientSearchFilter& filter,
                                   const TCategoryIcons& icons, int pageRows)
    : m_filter(filter), m_rows(qMax(1, pageRows)) {
  for (Source& s : sources) {
    auto w = std::make_unique<Worker>();
    w->source = std::move(s);
    w->icons = icons;
    w->icons.detach();
    w->database = w->source.connection;
    if (!w->database) {
      w->own = std::make_unique<db::Database>();
      w->database = w->own.get();
      w->database->setDatabaseName(w->source.name);
      w->database->setParams(w->source.params);
      w->database->setSqlDialect(w->source.dialect);
    }
    m_workers.push_back(std::move(w));
  }
  m_running = int(m_workers.size());
  for (auto& w : m_workers) {
    Worker* worker = w.get();
    worker->thread = std::thread([this, worker] { run(*worker); });
  }
}

TSearchFirstPage::~TSearchFirstPage() {
  cancel();
  wait();
}

void TSearchFirstPage::run(Worker& w) {
  db::Database& database = *w.database;
  bool failed = false;
  try {
    {
      std::lock_guard<std::mutex> l(w.lock);
      if (!w.stop) {
        database.open();
        // A cancellation of an earlier page that came when its statement had ended.
        db::clearCancellation(database);
      }
    }
    if (database.connected()) {
      Hook hook;
      {
        std::lock_guard<std::mutex> l(hookLock);
        hook = beforeStatement;
      }
      if (hook) hook(*this, w.source.fileIndex);
      // From here on a cancel() reaches the engine, which stops the statement while it
      // scans and sorts; before the statement and between rows the worker sees it itself
      // (the engine looks at a cancellation only now and then, a short statement may
      // end without looking).
      if (w.stop) throw std::runtime_error("cancelled");
      db::Transaction tr(&database);
      tr.setParams({QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                    QStringLiteral("nowait")});
      tr.start();
      db::Query q(&database, &tr);
      executeSearch(q, PatientSearchPageStatement(m_filter, m_rows));
      while (!w.stop && q.next()) w.rows.push_back(readSearchRow(q, w.icons, w.source.fileIndex));
      if (w.stop) throw std::runtime_error("cancelled");
      q.close();
      tr.commit();
      w.read = true;
    }
  } catch (...) {
    // Not read (cancelled, or the file cannot be read now): no page; the whole search
    // reports what it meets.
    w.read = false;
    failed = !w.stop;
  }
  {
    std::lock_guard<std::mutex> l(w.lock);
    try {
      // A page's own attachment ends with it; a kept one after a failure (it may be
      // broken: the next page opens it again).
      if (w.own || failed) database.close();
    } catch (...) {
    }
  }
  --m_running;
}

bool TSearchFirstPage::ready() const { return m_running.load() == 0; }

void TSearchFirstPage::cancel() {
  for (auto& w : m_workers) {
    w->stop = true;
    // A worker opening or closing its attachment holds the lock: it sees stop itself
    // before its statement, so cancel() never waits for an attachment.
    std::unique_lock<std::mutex> l(w->lock, std::try_to_lock);
    if (l.owns_lock() && w->database->connected()) db::cancelOperation(*w->database);
  }
  m_cancelled = true;
}

void TSearchFirstPage::wait() {
  for (auto& w : m_workers)
    if (w->thread.joinable()) w->thread.join();
}

int TSearchFirstPage::failedFiles() const {
  int n = 0;
  if (!ready()) return 0;
  for (const auto& w : m_workers) n += w->read ? 0 : 1;
  return n;
}

bool TSearchFirstPage::take(std::vector<TSearchRow>& page, const std::vector<TSearchRow>* wholeFile,
                            size_t wholeFileRows) {
  page.clear();
  if (!ready() || m_cancelled) return false;
  wait();  // every worker has ended: joining is immediate
  std::vector<std::vector<TSearchRow>> perFile;
  std::vector<bool> whole;
  for (const auto& w : m_workers) {
    if (!w->read) return false;
    perFile.push_back(w->rows);
    whole.push_back(false);
  }
  if (wholeFile) {
    // Its first rows in the result's order; equal rows in the order found (ID).
    const size_t n = std::min(wholeFileRows, wholeFile->size());
    std::vector<TSearchRow> first(std::min(n, size_t(m_rows)));
    std::partial_sort_copy(wholeFile->begin(), wholeFile->begin() + std::ptrdiff_t(n), first.begin(), first.end(),
                           [](const TSearchRow& a, const TSearchRow& b) {
                             if (SearchRowBefore(a, b)) return true;
                             return !SearchRowBefore(b, a) && a.id < b.id;
                           });
    perFile.push_back(std::move(first));
    whole.push_back(true);
  }
  return MergeSearchPage(perFile, m_rows, page, whole);
}
