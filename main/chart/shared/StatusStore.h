#pragma once
// The layouts' data rules, free of widgets: the practice's template list in
// IMP_IMMAGINI.STATUS, the patient's instances in IMMAGINI_DET, instance numbers,
// the export's folder and file names and the export itself.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "RenderStatus.h"
#include "StatusItem.h"

class TDMClt;
namespace db {
class Database;
class Transaction;
}
namespace net {
class FtpClient;
}

namespace layouts {

// The template list of the settings row (STATUS); ok false when a stored list
// could not be read (the list is then empty).
std::unique_ptr<TStatusList> LoadTemplateList(ds::DataSet& impImg, bool* ok = nullptr);
// The list stored into STATUS of the settings row; the row is reopened.
void StoreTemplateList(ds::DataSet& impImg, const TStatusList& list);
// Before replacing a stored list that could not be read the user is asked
// ("...Sostituirlo?"); true when it may be replaced.
bool MayReplaceUnreadable(bool readOk);

// An instance of the patient as every list shows it.
struct TStatusEntry {
  QString name;
  int index = 0;
};
// The patient's instances (MODULO 0 or empty), highest number first.
QList<TStatusEntry> PatientStatuses(db::Database* db, db::Transaction* tr, int patient);
// 1 + the highest INDEX_STATUS of the patient (1 when none).
int NextIndexStatus(db::Database* db, db::Transaction* tr, int patient);
// A number for a free set whose first row is being written: 1 + the highest stored
// number, and above every number the lists hold (listed).
int DrawFreeIndex(db::Database* db, db::Transaction* tr, int patient, const QList<int>& listed);
// Appends the template as a new instance row (AUTOID 0) to imgDet and posts it.
void AppendInstance(ds::DataSet& imgDet, const TStatusArray& layout, int indexStatus, const QString& name);

// The printed page of a layout (the report format of platform/report): the practice
// heading, the patient's name and the picture object "Picture1" filling the rest.
QByteArray StatusPageTemplate(bool landscape);

// The source of a picture to export.
TStatusPictureSource PictureSource(TDMClt& dm);

// Export: the patient's folder under base ("/" added): surname then name, joined
// without a blank, trimmed; characters that would lead elsewhere or are not
// allowed in a file name ("/", "\\", ":", "*", "?", "\"", "<", ">", "|", control
// characters, a leading dot) become "_".
QString ExportFolder(const QString& base, const QString& cognome, const QString& nome);
// "%.4d %.2d%.2d%.4d" of counter, day, month and year.
QString ExportFileName(int counter, const QDate& date);

struct TExportRow {
  int autoId = 0;
  QDate date;
  QString extFile;      // as stored
  QByteArray graphics;
};
// Writes the rows into folder, counter from 1; a missing source is skipped but
// counted. localFile resolves EXTFILE (an FTP name: "-" + the path on the server);
// ftpGet downloads a remote name to a local file (false when the server has none).
// Returns how many rows were handled; throws on a transfer error.
struct TExportIo {
  std::function<QString(const QString& extFile)> resolve;
  std::function<bool(const QString& remote, const QString& local)> ftpGet;
};
int ExportImages(const QList<TExportRow>& rows, const QString& folder, const TExportIo& io);

}  // namespace layouts
