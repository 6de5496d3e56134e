/*
 * Moves layouts and pictures between the database, the report page and exported files. Templates
 * live together in one STATUS blob, which is loaded and replaced as a whole, whereas each patient
 * instance is a row with its own copy of the layout. A new instance gets its number from
 * NextIndexStatus or DrawFreeIndex before AppendInstance writes it. For an export, ExportFolder
 * and ExportFileName make the names and ExportImages writes the files, taking its access to paths
 * and FTP from the caller.
 */
#include "StatusStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "Alias.h"
#include "DMShared.h"
#include "DMCltFields.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "Ftp.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "documents/FtpStore.h"
#include "patient/PatientSession.h"

namespace layouts {

// No settings row, no STATUS field and a null value all end as empty bytes, which ReadStatusList
// takes as an empty list with ok true.
std::unique_ptr<TStatusList> LoadTemplateList(ds::DataSet& impImg, bool* ok) {
  if (!impImg.active()) impImg.open();
  ds::Field* f = impImg.isEmpty() ? nullptr : impImg.findField(QStringLiteral("STATUS"));
  const QByteArray data = f && !f->isNull() ? f->asBytes() : QByteArray();
  return ReadStatusList(data, ok);
}

// Needs an existing settings row and never appends one. The whole blob is overwritten, so after a
// load that gave ok false MayReplaceUnreadable has to be called first.
void StoreTemplateList(ds::DataSet& impImg, const TStatusList& list) {
  if (!impImg.active()) impImg.open();
  if (impImg.isEmpty()) throw lm::Error(QStringLiteral("Manca la riga delle impostazioni immagini"));
  impImg.edit();
  impImg.fieldByName(QStringLiteral("STATUS")).setAsBytes(list.Stream());
  impImg.post();
  impImg.close();
  impImg.open();
}

bool MayReplaceUnreadable(bool readOk) {
  return readOk || ui::confirm(QStringLiteral("L'elenco degli status memorizzato non è leggibile: salvando lo si "
                                              "sostituisce e i modelli precedenti vanno persi. Sostituirlo?"),
                               ui::Button::No);
}

// Grouping is by number and name together, so an index stored under two names gives two entries.
// The count in the select is not used.
QList<TStatusEntry> PatientStatuses(db::Database* db, db::Transaction* tr, int patient) {
  QList<TStatusEntry> out;
  db::Query q(db, tr);
  q.setSQL(QStringLiteral("select INDEX_STATUS, DESCRIZIONE, count(*) from IMMAGINI_DET where CODICE_CLIENTE = :C "
                          "and (MODULO = 0 or MODULO is null) group by INDEX_STATUS, DESCRIZIONE "
                          "order by INDEX_STATUS desc"));
  q.bind(QStringLiteral("C"), patient);
  q.execute();
  while (q.next()) out << TStatusEntry{q.variant(1).toString().trimmed(), q.variant(0).toInt()};
  return out;
}

int NextIndexStatus(db::Database* db, db::Transaction* tr, int patient) {
  db::Query q(db, tr);
  q.setSQL(QStringLiteral("select max(index_status) from IMMAGINI_DET\nwhere CODICE_CLIENTE = :OLD_CODICE_CLIENTE"));
  q.bind(QStringLiteral("OLD_CODICE_CLIENTE"), patient);
  // With no rows max() is null, which toInt() turns into 0, so the first number is 1. There is no
  // MODULO filter here, unlike in PatientStatuses, so numbers used by other modules are skipped
  // too.
  return q.scalar().toInt() + 1;
}

// With 4 as the highest stored number and 7 and 2 listed, n starts at 5 and ends at 8; an empty
// list leaves 5.
int DrawFreeIndex(db::Database* db, db::Transaction* tr, int patient, const QList<int>& listed) {
  int n = NextIndexStatus(db, tr, patient);
  for (int i : listed) n = std::max(n, i + 1);
  return n;
}

// The row holds its own stream of the layout, so later changes to the template do not reach it.
// The name is cut to 30 characters.
void AppendInstance(ds::DataSet& imgDet, const TStatusArray& layout, int indexStatus, const QString& name) {
  if (!imgDet.active()) imgDet.open();
  imgDet.append();
  SetColumn(imgDet, "STATUS", layout.Stream());
  SetColumn(imgDet, "INDEX_STATUS", indexStatus);
  SetColumn(imgDet, "DESCRIZIONE", name.left(30));
  SetColumn(imgDet, "AUTOID", 0);
  imgDet.post();
}

// Both functions keep a reference to dm, which must outlive the returned source.
TStatusPictureSource PictureSource(TDMClt& dm) {
  TStatusPictureSource s;
  s.LocalFile = [&dm](const QString& ext) -> QString {
    if (ext.isEmpty() || !dmshared::Alias(dm)) return {};
    const QString path = dmshared::Alias(dm)->AliasToPath(ext);
    // A leading "-" marks a path on the FTP server. If connecting or fetching throws, the caller
    // gets an empty name, the same answer as for a picture without a file.
    if (path.startsWith(QLatin1Char('-'))) {
      try {
        return GetFtpCachedFile(dmshared::ConnectedFtpStore(dm), ext, dmshared::FtpCacheFolder(dm));
      } catch (const std::exception&) {
        return {};
      }
    }
    return settings::nativePath(path);
  };
  s.QueryImage = [&dm](int patient, int autoId) {
    TStatusPicture p;
    ds::SqlDataSet* images = dmshared::IBImmagini(dm);
    if (!images || !images->database()) return p;
    db::Query q(images->database(), images->transaction());
    q.setSQL(QStringLiteral("select EXTFILE,GRAPHICS,ZONA,DATA,COMMENTO from immagini where codice_cliente = "
                            ":codice_cliente and autoid = :autoid"));
    // Patient 0 stands for the current one. The values below are read by their position in the
    // select, so the two must change together.
    q.bind(QStringLiteral("codice_cliente"), patient ? patient : dmshared::Patient(dm).CurId());
    q.bind(QStringLiteral("autoid"), autoId);
    q.execute();
    if (!q.next()) return p;
    p.found = true;
    p.extFile = q.variant(0).toString().trimmed();
    p.graphics = q.variant(1).toByteArray();
    p.zona = q.variant(2).toString().trimmed();
    p.date = q.variant(3).toDate();
    p.commento = q.variant(4).toString().trimmed();
    return p;
  };
  return s;
}

// The built-in page of a layout: practice heading, patient, the layout's picture.
QByteArray StatusPageTemplate(bool landscape) {
  // The sheet is given upright; landscape turns it.
  const int w = landscape ? 297 : 210, h = landscape ? 210 : 297;
  // The margins take 10 on each side, and the picture starts 16 below the top of the band.
  // Landscape gives 297 - 20 = 277 wide and 210 - 20 - 16 = 174 high; portrait gives 190 and 261.
  const int inner = w - 20, pic = h - 20 - 16;
  return QStringLiteral("LMREPORT 1\n"
                        "page paper=A4 width=%1 height=%2 orientation=%3 left=10 top=10 right=10 bottom=10 copies=1\n"
                        "band type=ReportTitle name=ReportTitle1 height=%4\n"
                        "object kind=text name=Memo1 left=0 top=0 width=%5 height=6 "
                        "text=\"[DMClt.IBIntestazioni.\\\"LINEASINGOLA\\\"]\" size=9\n"
                        "object kind=text name=Memo2 left=0 top=7 width=%5 height=7 "
                        "text=\"[DMClt.IBAn.\\\"ALL_COG\\\"]\" size=12 bold=1\n"
                        "object kind=picture name=Picture1 left=0 top=16 width=%5 height=%6 keepaspect=1\n"
                        "end\n")
      .arg(210)
      .arg(297)
      .arg(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
      .arg(h - 20)
      .arg(inner)
      .arg(pic)
      .toUtf8();
}

namespace {
// Only the first character is checked for a dot, which is enough to stop ".." from naming the
// parent folder: it becomes "_.".
QString safePart(QString s) {
  s = s.trimmed();
  for (QChar& c : s)
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  while (s.startsWith(QLatin1Char('.'))) s[0] = QLatin1Char('_');
  return s;
}
}  // namespace

QString ExportFolder(const QString& base, const QString& cognome, const QString& nome) {
  QString b = settings::nativePath(base);
  if (!b.endsWith(QLatin1Char('/'))) b += QLatin1Char('/');
  QString name = safePart(cognome.trimmed() + nome.trimmed());
  // Without this a patient with no name would be exported straight into the base folder.
  if (name.isEmpty()) name = QStringLiteral("_");
  return b + name + QLatin1Char('/');
}

QString ExportFileName(int counter, const QDate& d) {
  // Numbers are padded with zeros and longer ones are not cut. Counter 7 with an invalid date,
  // whose parts are all 0, gives "0007 00000000".
  return QString::asprintf("%.4d %.2d%.2d%.4d", counter, d.day(), d.month(), d.year());
}

// folder must end in "/", because the file name is simply added to it. An exception from ftpGet
// ends the run and leaves the files written so far in place.
int ExportImages(const QList<TExportRow>& rows, const QString& folder, const TExportIo& io) {
  int counter = 0;
  for (const TExportRow& r : rows) {
    // Counted before anything is copied, so a skipped row still uses up its number and the later
    // names do not shift.
    ++counter;
    QString target = folder + ExportFileName(counter, r.date);
    if (!r.extFile.isEmpty()) {
      const QString path = io.resolve ? io.resolve(r.extFile) : r.extFile;
      target += QLatin1Char('.') + QFileInfo(settings::nativePath(path)).suffix();
      if (path.startsWith(QLatin1Char('-'))) {
        QString remote = path.mid(1);
        remote.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A target that already exists is not downloaded again, whereas the local branch below
        // replaces it.
        if (io.ftpGet && !QFileInfo::exists(target)) io.ftpGet(remote, target);
      } else {
        const QString src = settings::nativePath(path);
        if (QFileInfo::exists(src)) {
          // QFile::copy refuses to overwrite, so an earlier export has to go first. This happens
          // only once the source is known to exist.
          QFile::remove(target);
          QFile::copy(src, target);
        }
      }
    } else {
      // A row without a stored file name is written from its blob, with the extension .jpg
      // whatever the bytes are.
      QFile f(target + QStringLiteral(".jpg"));
      if (f.open(QIODevice::WriteOnly)) f.write(r.graphics);
    }
  }
  return counter;
}

}  // namespace layouts
