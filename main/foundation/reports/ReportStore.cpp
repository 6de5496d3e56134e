/*
 * Keeps one dataset open and filtered on a group, and runs reads and changes of templates through
 * its current row. Open() is the common entry: it installs the handlers once, then opens and
 * refilters, and the methods that look up or add rows call it first. Changes go edit or append,
 * set fields, then post(), which undoes the pending change on failure. CurrentName, Older,
 * Current, SetCurrentDesign and StoreFile work on whatever row is current, so a Locate or Append
 * has to come before them.
 */
#include "ReportStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "FbDatabase.h"
#include "Folders.h"
#include "LmError.h"
#include "Report.h"
#include "SqlDataSet.h"

namespace reports {

namespace {
const QString kNome = QStringLiteral("NOME_REPORT");
const QString kOlder = QStringLiteral("REPORT");
const QString kCurrent = QStringLiteral("REPORT_FR4");
}  // namespace

TReportStore::TReportStore(ds::SqlDataSet& stampe, std::function<void(ds::SqlDataSet&)> prepare)
    : m_stampe(stampe), m_prepare(std::move(prepare)) {}

void TReportStore::Open() {
  // Done once per store, because each pass wraps the dataset's existing handlers and a second one
  // would nest another layer around them. The handlers capture this, so the store must outlive any
  // use of the dataset.
  if (!m_prepared) {
    m_prepared = true;
    // Opened before: its write statements come with the next open.
    if (m_stampe.active()) m_stampe.close();
    if (m_prepare) m_prepare(m_stampe);
    m_stampe.setCommitOnPost(true);
    // m_group is read when the filter runs, not when it is installed, so one handler serves each
    // group set later.
    m_stampe.onFilterRecord = [this](ds::DataSet& d) { return d.fieldByName(QStringLiteral("TIPO")).asString() == m_group; };
    auto ownNew = m_stampe.onNewRecord;
    m_stampe.onNewRecord = [this, ownNew](ds::DataSet& d) {
      if (ownNew) ownNew(d);
      d.fieldByName(QStringLiteral("TIPO")).setAsString(m_group);
    };
    // Without a generator of the dataset's own: the next key (a clash fails the post,
    // nothing is lost).
    auto ownBefore = m_stampe.beforePost;
    m_stampe.beforePost = [this, ownBefore](ds::DataSet& d) {
      if (ownBefore) ownBefore(d);
      ds::Field& id = d.fieldByName(QStringLiteral("ID"));
      if (!id.isNull()) return;
      db::Query q(m_stampe.database(), m_stampe.transaction());
      // The maximum is taken over the whole table, not the group: with IDs 3 and 7 the new row
      // gets 8, and an empty table gives 0 + 1 = 1.
      q.setSQL(QStringLiteral("select coalesce(max(ID), 0) + 1 from STAMPE"));
      id.setAsInteger(q.scalar().toInt());
    };
  }
  if (!m_stampe.active()) m_stampe.open();
  // A dataset that is already filtered is refiltered, since m_group may have changed since the
  // filter last ran.
  if (!m_stampe.filtered())
    m_stampe.setFiltered(true);
  else
    m_stampe.refilter();
}

void TReportStore::SetGroup(const QString& group) {
  m_group = group;
  Open();
}

QStringList TReportStore::Names() {
  Open();
  QStringList names;
  // The walk moves the dataset's cursor to the end, so the row that was current before Names() or
  // Exists() is no longer current.
  for (m_stampe.first(); !m_stampe.eof(); m_stampe.next()) names << m_stampe.fieldByName(kNome).asString();
  return names;
}

bool TReportStore::Locate(const QString& name) {
  Open();
  return m_stampe.locate(kNome, name);
}

// The comparison is exact: "Mensile" and "mensile" are two different names here.
bool TReportStore::Exists(const QString& name) { return Names().contains(name); }

void TReportStore::post() {
  try {
    m_stampe.post();
  } catch (...) {
    // Dropping the failed edit or insert keeps the dataset from staying in edit state with values
    // that were not stored; the caller still gets the original error.
    m_stampe.cancel();
    throw;
  }
}

void TReportStore::Append(const QString& name, const QByteArray& older, const QByteArray& current) {
  Open();
  m_stampe.append();
  m_stampe.fieldByName(kNome).setAsString(name);
  // The test is for null, not for empty: a default QByteArray() is skipped, while a non-null array
  // of length zero is written.
  if (!older.isNull()) m_stampe.fieldByName(kOlder).setAsBytes(older);
  if (!current.isNull()) m_stampe.fieldByName(kCurrent).setAsBytes(current);
  post();
}

bool TReportStore::Rename(const QString& from, const QString& to, bool refuseTaken, QString* why) {
  const QString name = to;
  if (name.trimmed().isEmpty()) {
    if (why) *why = QStringLiteral("Il nome del report non può essere vuoto");
    return false;
  }
  // Keeping the same name is not a clash with itself. This check has to precede Locate(from),
  // because Exists moves the cursor and the edit below applies to the current row.
  if (refuseTaken && name != from && Exists(name)) {
    if (why) *why = QStringLiteral("Esiste già un report di nome %1").arg(name);
    return false;
  }
  if (!Locate(from)) return false;
  m_stampe.edit();
  m_stampe.fieldByName(kNome).setAsString(name);
  post();
  return true;
}

bool TReportStore::Remove(const QString& name) {
  if (!Locate(name)) return false;
  m_stampe.remove();
  return true;
}

bool TReportStore::StoreDesign(const QString& name, const QByteArray& current) {
  if (name.isEmpty() || !Locate(name)) return false;
  SetCurrentDesign(current);
  return true;
}

QString TReportStore::CurrentName() const {
  return m_stampe.active() && !m_stampe.isEmpty() ? m_stampe.fieldByName(kNome).asString() : QString();
}
QByteArray TReportStore::Older() const {
  return m_stampe.active() && !m_stampe.isEmpty() ? m_stampe.fieldByName(kOlder).asBytes() : QByteArray();
}
QByteArray TReportStore::Current() const {
  return m_stampe.active() && !m_stampe.isEmpty() ? m_stampe.fieldByName(kCurrent).asBytes() : QByteArray();
}

void TReportStore::SetCurrentDesign(const QByteArray& current) {
  m_stampe.edit();
  m_stampe.fieldByName(kCurrent).setAsBytes(current);
  post();
}

TReportStore::FileKind TReportStore::KindOf(const QString& file) {
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == QLatin1String("fr3")) return FileKind::Current;
  if (ext == QLatin1String("frf")) return FileKind::Older;
  return FileKind::Other;
}

bool TReportStore::CheckNewFile(const QString& file) {
  if (!QFileInfo::exists(file)) return false;
  if (KindOf(file) == FileKind::Other) throw lm::Error(QStringLiteral("Tipo file non corretto"));
  return true;
}

TReportStore::FileKind TReportStore::StoreFile(const QString& file) {
  const FileKind kind = KindOf(file);
  if (kind == FileKind::Other) {
    // An edit or insert the caller had already begun is abandoned too, so a refused file leaves no
    // half-made row behind.
    if (m_stampe.isEditing()) m_stampe.cancel();
    throw lm::Error(QStringLiteral("Tipo file non corretto"));
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw lm::Error(QStringLiteral("il file non esiste"));
  const QByteArray content = f.readAll();
  // Only the current format gets a trial load, into a throwaway report and before edit(); an older
  // file is stored without being parsed.
  if (kind == FileKind::Current) {
    rpt::Report check;
    check.LoadFromStream(content);  // a file that is not a template of ours changes nothing
  }
  m_stampe.edit();
  m_stampe.fieldByName(kind == FileKind::Older ? kOlder : kCurrent).setAsBytes(content);
  post();
  return kind;
}

TReportStore::FileKind TReportStore::ImportFile(const QString& file, rpt::Report* report,
                                                const std::function<void(int id)>& convert) {
  const FileKind kind = StoreFile(file);
  if (kind == FileKind::Older) {
    // The ID is taken before the dataset is closed, because reopening loses the current row. The
    // reopening is what brings in the design that convert stored outside this dataset.
    const int id = m_stampe.fieldByName(QStringLiteral("ID")).asInteger();
    if (convert) convert(id);
    m_stampe.close();
    Open();
    // A row that is gone from the group after the conversion ends the import with the report left
    // as it was.
    if (!m_stampe.locate(QStringLiteral("ID"), id)) return kind;
    if (report && !Current().isEmpty()) report->LoadFromStream(Current());
  } else if (report) {
    report->Clear();
    report->LoadFromStream(Current());
  }
  if (report) report->FileName = CurrentName();
  return kind;
}

void TReportStore::WriteFile(const QString& file, bool older) const {
  const QByteArray content = older ? Older() : Current();
  QSaveFile out(file);
  // A failed open, a short write or a failed commit throws before the target is replaced, so an
  // existing file keeps its old content.
  if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
    throw lm::Error(QStringLiteral("Impossibile scrivere il file %1: %2").arg(file, out.errorString()));
}

QString TReportStore::GroupFolder(const QString& group) {
  const QString folder = QDir(settings::programFolder()).filePath(QStringLiteral("report/") + group);
  QDir().mkpath(folder);
  return folder;
}

QString TReportStore::StockFile(const QString& group) {
  const QDir program(settings::programFolder());
  const QString beside = program.filePath(group + QStringLiteral(".fr3"));
  if (QFileInfo::exists(beside)) return beside;
  // Both places in the pattern take the group: for "Prima_Nota", Prima_Nota.fr3 beside the program
  // wins, and report/Prima_Nota/Prima_Nota.fr3 is tried next.
  const QString inFolder = program.filePath(QStringLiteral("report/%1/%1.fr3").arg(group));
  if (QFileInfo::exists(inFolder)) return inFolder;
  return {};
}

}  // namespace reports

QString ReportMemoryKey(const QString& group) {
  return QStringLiteral("\\software\\quor software\\lumetra\\Stampe\\") + group;
}
