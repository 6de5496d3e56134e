#pragma once
// The practice registers' database work, with no window: the sterilisation register
// read over the patient data files, the cycles' dataset and their assignment, the
// autoclaves' receipt counter, the procedures' exchange file, the laboratory week
// and the due recurring reminders. The windows of main/registers bind these.
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "RegisterRules.h"

namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class MemDataSet;
class SqlDataSet;
}  // namespace ds

namespace registers {

// A listed patient data file: its connection and the name shown for it.
struct TDataFile {
  db::Database* db = nullptr;
  QString name;
};

// --- the sterilisation register (mode 0 of TSterilizzazioniFrm)

// The fields of the result list dxMemData1 in mode 0, nFile and recCont last.
void DefineRegisterFields(ds::MemDataSet& list);
// The register statement; D1 the start day, D2 the day after the end day (whole end day).
QString RegisterSql();
// What a run left out: the files that could not be connected or read, by name.
struct TRunResult {
  QStringList leftOut;
  QString LeftOutMessage() const;  // empty when every file was read
};
// Reads the register of each chosen file (none chosen: all) into the list, which it
// opens; rows carry nFile (1-based) and recCont. A file that fails adds no rows and is
// named in the result (logged to "messaggi").
TRunResult LeggiRegistro(ds::MemDataSet& list, const std::vector<TDataFile>& files, const QSet<int>& chosen,
                         const QDate& d1, const QDate& d2);

// --- cycles (patient data file)

// A cycle dataset of one file: "select ... where ID_STERILIZZAZIONE = :ID" (byId) or every
// cycle of a patient ordered by date (":CODICE_CLIENTE"); new rows take their number from
// ID_STERILIZZAZIONE_GEN; updates address the old key, so a new patient or folder moves it.
std::unique_ptr<ds::SqlDataSet> MakeCycleDataSet(db::Database* file, db::Transaction* tr, bool byId);
// Unassigned cycles from d1 to d2 (the assignment dialog: d2 is exclusive by the caller's choice).
std::unique_ptr<ds::SqlDataSet> MakeUnassignedDataSet(db::Database* file, db::Transaction* tr);
// The placeholder patient 0 and its folder 0, which unassigned cycles belong to, made
// when a data file lacks them (committed in a transaction of its own).
void EnsurePlaceholderFolder(db::Database& file);
// A new cycle: now, the patient, folder and operator given.
void AggiungiCiclo(ds::DataSet& cycles, int idPaz, int idCart, const QString& op);
// Moves the current cycle to that patient and folder (0, 0: unassigned) and posts it.
void SpostaCiclo(ds::DataSet& cycles, int idPaz, int idCart);

// --- procedures and autoclaves (configuration database)

std::unique_ptr<ds::SqlDataSet> MakeProceduresDataSet(db::Database* config, db::Transaction* tr);
std::unique_ptr<ds::SqlDataSet> MakeAutoclavesDataSet(db::Database* config, db::Transaction* tr);
// Copies the procedure's values into the cycle (CODICE, FREQUENZA, OGGETTO, ID_AUTOCLAVE,
// LOTTO_CARTINE); false, nothing copied, when the code is empty or no longer exists.
bool CopiaProcedura(db::Database& config, const QString& codice, ds::DataSet& cycle);
// The receipt-number rule: when the cycle has an autoclave and no receipt number, and the
// autoclave counts (PROGRESSIVO not 0), the counter goes up by one in a transaction of its
// own (one statement: two workstations never take one number) and the cycle takes it.
// Returns the number given, nullopt when none.
std::optional<int> AssegnaProgressivo(db::Database& config, ds::DataSet& cycle);
// The counter's step alone: the new PROGRESSIVO, nullopt when the autoclave is missing or
// does not count. Waits for another workstation's step a bounded time.
std::optional<int> TakeReceiptNumber(db::Database& config, const QString& idAutoclave, int waitSeconds = 10);

// The exchange file of the procedures, "Proc_Sterilizzazione.xml" beside the program.
QString ProceduresFileName();
constexpr const char* ProceduresRoot = "IBProcedure";
// Writes every procedure in code order. Throws lm::Error when the file cannot be written.
void SaveProcedures(db::Database& config, const QString& path);
// Replaces the procedures with the file's in one transaction; the file missing, without
// root or of another table ("File ... non trovato", "File xml errato", "File xml relativo
// alla tabella...") or a refused row (named) leaves them as they were. Returns the count.
int LoadProcedures(db::Database& config, const QString& path);

// --- the laboratory week (TConsegnaLaboratorioFrm)

QString LabWeekSql(bool onePatient);
// The week of d over every file, each read in a private transaction; tipoRic 1: only the
// patient of that badge. A file that cannot be read throws (the caller shows it).
TLabWeek CompilaSettimana(const std::vector<TDataFile>& files, const QDate& d, int tipoRic, const QString& badge);

// --- recurring reminders (RICORRENZE of the configuration database)

struct TReminder {
  int id = 0;
  QString descrizione, messaggio;
  int criterio = -1;
  QString sottocriterio, utente, postazione, finactive;
};
// The due list MemTBRicorr: ID, Descrizione, Messaggio, CRITERIO, sottocriterio.
void DefineDueListFields(ds::MemDataSet& dueList);
// The dismissal of a reminder as the "alert" key holds it (the value named by its ID).
using TDismissalOf = std::function<TDismissal(int id)>;
TDismissalOf AlertKeyDismissals();  // reads the per-user settings store, each call anew
// Appends to the due list the reminders that are switched on, due today and meant for
// this operator and workstation; a reminder whose check fails is skipped.
void FillDueList(ds::MemDataSet& dueList, const QList<TReminder>& reminders, const QDate& today,
                 const QString& filterOp, const QString& filterWorkstation, const TDismissalOf& dismissal,
                 const std::function<bool()>& terminated = {});
// Every row of RICORRENZE, read on the connection given.
QList<TReminder> ReadReminders(db::Database& config);

}  // namespace registers
