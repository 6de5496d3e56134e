#pragma once
// Patients and folders moved between data files, or within one, as plain
// functions over connections: rows copied by column name, new keys drawn from
// the destination's generators before any row is written, references between
// rows rewritten once from an old-to-new map. Every operation runs in one
// transaction on the file it writes and is rolled back whole on any failure;
// a source is changed only after the destination has committed.
//
// The per-folder and per-patient rows are moved and deleted here, table by
// table, rather than through cascading foreign keys: files in use hold rows
// that such keys would refuse, and an upgrade deleting them would lose data.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace db {
class Database;
class Transaction;
}  // namespace db

namespace transfer {

class TFileCopier;
class TRowValues;

// Thrown when a run is told to stop: what it wrote is rolled back.
struct TStopped : std::exception {
  const char* what() const noexcept override { return "Operazione interrotta dall'utente"; }
};

using TKeyMap = QHash<qint64, qint64>;  // old key -> new key
using TKeyMaps = std::map<QString, TKeyMap>;  // by name: "CONTAB.AUTOID" (entries stay in place)

// One table's rows copied from a source to a destination (the same file may be both).
struct TRowCopy {
  QString table;
  QString where;          // on the source, with bound :parameters
  QVariantMap params;
  QString orderBy;
  QVariantMap set;        // columns given this value in every copied row (upper case)
  // A new key for every row, drawn from the destination's generator before the
  // first row is written; old -> new goes into maps[table.column].
  QString newKey, generator;
  // Columns holding keys of rows copied before (or of this table): rewritten
  // from maps[map]; 0 and NULL stay, a key the map lacks becomes NULL.
  QList<QPair<QString, QString>> references;
  QStringList cleared;    // set to NULL
  // Called for each row before it is written (the files of image and document rows).
  std::function<void(TRowValues&)> transform;
};

// Draws n keys from a generator in one statement: the first of n consecutive values.
qint64 DrawKeys(db::Database& d, db::Transaction& tr, const QString& generator, int n);

// The columns a row can be written to (computed ones left out), in table order; none: no such table.
QStringList WritableColumns(db::Database& d, db::Transaction& tr, const QString& table);
bool TableExists(db::Database& d, db::Transaction& tr, const QString& table);

class TRowCopier {
public:
  TRowCopier(db::Database& src, db::Transaction& srcTr, db::Database& dst, db::Transaction& dstTr);
  // Copies the rows; the count. A table missing in either file copies nothing.
  int Copy(const TRowCopy& c);
  TKeyMaps maps;
  std::function<void(const QString&)> log;  // one line per table ("CLINICA: 12 righe")

private:
  db::Database &m_src, &m_dst;
  db::Transaction &m_srcTr, &m_dstTr;
};

// --- patients between files

struct TCopyOptions {
  bool contab = true, clinica = true, immagini = true, richiami = true;
  bool supplier = false;      // suppliers: registry and accounting only
  QList<int> folders;         // chosen folders; empty: the whole patient
  bool appendFolders = false; // chosen folders added to the destination patient's (else they replace his)
  TFileCopier* files = nullptr;  // the image and document files follow their rows (none: rows only)
  const std::atomic<bool>* stop = nullptr;  // checked between tables: TStopped, nothing written
  // Separate image databases holding the image rows (IMMAGINI) of the source and
  // of the destination; none: the data file's own. The destination's rows are
  // committed with the data file's in one two-phase commit.
  db::Database* srcImages = nullptr;
  db::Database* dstImages = nullptr;
};

struct TCopyResult {
  int codiceDest = 0;
  QString cognome, nome, badge;  // the source patient
  bool replaced = false;       // the patient was already in the destination (same badge)
  QHash<int, int> folders;     // source folder -> destination folder
  QStringList log;
};

// Copies patient `codice` of src into dst in one transaction on dst (committed
// at the end, rolled back on any error, which is thrown again). The patient is
// matched by badge; one without a badge gets makeBadge() in src first (its own
// short transaction). A patient found in dst is replaced under his code, or,
// with chosen folders added, keeps everything and receives the folders under
// free numbers.
TCopyResult CopyPatient(db::Database& src, db::Database& dst, int codice, const TCopyOptions& o,
                        const std::function<QString()>& makeBadge);

// Deletes a patient with every row of his (one transaction of its own).
void DeletePatient(db::Database& d, int codice);
// Deletes the rows of a patient in tr (no commit); without registryRow his
// ANAGRAFICA row stays (the caller deletes it); with keepFiscal his accounting
// rows other than due dates stay (fiscal records are kept).
void DeletePatientRows(db::Database& d, db::Transaction& tr, int codice, bool registryRow = true,
                       bool keepFiscal = false);
// Deletes one folder with its rows (one transaction of its own).
void DeleteFolder(db::Database& d, int codice, int cartella);
void DeleteFolderRows(db::Database& d, db::Transaction& tr, int codice, int cartella, bool folderRow = true);
// Deletes the image rows (IMMAGINI) of a patient, or of one folder of his, in tr:
// for a separate image database, which holds no other row of his.
void DeleteImageRows(db::Database& d, db::Transaction& tr, int codice, int cartella = -1);

// Merges patients of one file into `survivor` in one transaction: their folders
// become his folders after his last, their patient-wide rows his, their
// registry rows are deleted. Suppliers: the accounting rows of every folder go
// into the survivor's last folder. Nothing changes on failure (thrown).
// images: the file's separate image database (its rows follow in the same commit), or null.
void MergePatients(db::Database& d, int survivor, const QList<int>& absorbed, bool supplier,
                   db::Database* images = nullptr);

// --- folders of one patient

struct TDuplicateOptions {
  bool clinica = true, prestazioni = true, simboli = true, contab = false;
};
// Copies a folder into a new one (NEW_PROGR_CART); the new folder's number.
int DuplicateFolder(db::Database& d, int codice, int cartella, const TDuplicateOptions& o);

struct TFolderMergeOptions {
  bool azzeraPrezzi = true, azzeraTotali = true, chiudi = true;
};
// Moves every per-folder row of the other folders into target, joins the notes
// (rich text, each under "------ caption ------"), runs the clean-ups and
// deletes the other folders: one transaction. captions: the list text of each
// folder (for the separators).
void MergeFolders(db::Database& d, int codice, int target, const QList<int>& others, const TFolderMergeOptions& o,
                  const QHash<int, QString>& captions, db::Database* images = nullptr);

// The separate image database a data file names (SAVETO "2" with EXTERNAL_GDB),
// connected with the file's login; null when its image rows are in the file itself.
// Throws when it cannot be reached.
std::unique_ptr<db::Database> OpenImageDatabase(db::Database& file);

// The per-folder tables (rows keyed by patient and folder) in the order rows are written.
QStringList FolderTables();

}  // namespace transfer
