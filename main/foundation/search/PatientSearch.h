#pragma once
// The patient search of one data file, apart from any window: the statement
// with the typed texts bound as parameters, and the rows it appends to the
// search dialog's result table. The dialog runs it for each checked file; the
// benchmark and the tests call it directly.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QDate>
#include <QVariant>
#include <functional>
#include <vector>

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class MemDataSet;
}

// Items of the care-state list ("Rapporto") of the search dialog, in order.
enum TCareState { csInCura = 0, csNonInCura = 1, csNonPaziente = 2, csTutti = 3, csPazienti = 4 };

struct TPatientSearchFilter {
  int Tipo = 0;            // 0 patients, 1 suppliers (CLI_FOR)
  QString Cognome;         // one character: surnames starting with it; more: containing it
  QString Nome, CF, Badge; // containing, containing, equal
  QString Categoria;       // SIGLA of CATEGORY_AN; empty = any
  int CareState = csTutti; // patients only
  bool OwnPatientsOnly = false;  // only the rows whose DOTTORE is Doctor (right noSearch)
  QString Doctor;
};

// A statement and its parameters, bound by name.
struct TSearchStatement {
  QString sql;
  QList<QPair<QString, QVariant>> params;
};

// The search statement of one file. Typed texts never enter the text: "'", "%"
// and "_" are searched as they are.
TSearchStatement PatientSearchStatement(const TPatientSearchFilter& filter);

// The condition of a care-state item of the search dialog; empty for "Tutti".
QString CareStateCondition(int careState);

// Defines the result table's fields: COG, NOM, CF, CUST_ID, File (data-file index
// + 1), Foto, Categoria, Categoria1..4 (icon numbers), ID (running number),
// DATA_DI_NASCITA ("Nato il"), ID_WEB, stato. The table is left closed.
void DefinePatientSearchTable(ds::MemDataSet& table);

// CATEGORY_AN: trimmed SIGLA -> ICONA (a null ICONA leaves the icon unset).
using TCategoryIcons = QHash<QString, QVariant>;

// One row found, as the result table keeps it.
struct TSearchRow {
  QString cog, nom, cf, web;
  int custId = 0, file = 0, id = 0;
  QVariant categoria[5];  // Categoria, Categoria1..4: 0, an icon number, or unset
  QDate born;
};

// Runs the search on one file and adds its rows to rows: File = fileIndex + 1,
// ID = ++cid. Uses the transaction given (started when idle); leaves it and the
// connection as they are. Photos are not read here (ReadPatientPhoto, for the
// rows shown). Returns the rows added; database errors reach the caller with
// the rows of this file added so far.
//
// goOn, when given, is asked between rows (at most every SearchCheckRows rows): false
// stops the file's search there (its cursor is closed, the rows read so far stay)
// and sets *stopped. The dialog lets the user type on through it.
constexpr int SearchCheckRows = 256;
int SearchPatientFile(db::Database& database, db::Transaction& transaction, const TPatientSearchFilter& filter,
                      const TCategoryIcons& icons, int fileIndex, std::vector<TSearchRow>& rows, int& cid,
                      const std::function<bool()>& goOn = {}, bool* stopped = nullptr);

// The rows found, sorted by surname, name (letter case aside) and file, into the
// open result table (emptied first), which is left on its first row.
void FillSearchResults(std::vector<TSearchRow>& rows, ds::MemDataSet& table);

// The photo of a patient (ANAGRAFICA.FOTO), empty when none; connects when needed.
QByteArray ReadPatientPhoto(db::Database& database, db::Transaction& transaction, int codiceCliente);
