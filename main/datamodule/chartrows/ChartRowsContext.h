#pragma once
// TChartRowsContext: what the chart tools read and ask of the data module they sit under.
// The data module implements it (DMCltChartRowsContext.cpp), so this folder never includes
// the facade's headers. Commands are named as the data module names them
// ("ActionMostraUnione" ...); an unknown name throws there.
#include <QList>
#include <QString>
#include <functional>

class QAction;
class QObject;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class SqlDataSet;
}  // namespace ds

namespace chartrows {

class TChartRowsContext {
public:
  virtual ~TChartRowsContext() = default;

  // The data module as an object: the parent of the clinical cases' datasets.
  virtual QObject& Owner() = 0;

  // --- the loaded patient and his folder
  virtual int CurId() const = 0;                // the loaded patient, 0 when none
  virtual bool ReadOnly() const = 0;            // the folder is read-only
  virtual ds::SqlDataSet* Folder() = 0;         // IBCart: the current folder row
  virtual ds::SqlDataSet* ChartRows() = 0;      // IBClin
  virtual ds::SqlDataSet* ChartSymbols() = 0;   // IBSClin
  // The folder's money rows the combined view opens on every folder: payments, invoices,
  // due dates, deposits.
  virtual QList<ds::SqlDataSet*> MoneyRows() = 0;
  virtual bool& Unione() = 0;                   // every folder shown at once (IsUnione)
  virtual void SalvaPaziente() = 0;             // the patient's pending edits stored
  virtual void RicalcoloTotali(bool folder, bool accounts) = 0;

  // --- the price lists
  virtual QString Prezzario() const = 0;        // the price list in use
  virtual void SetPrezzario(const QString& list) = 0;
  virtual void AssegnaPrezziario() = 0;         // the folder's own price list made the one in use
  virtual ds::SqlDataSet* TreatmentCodes() = 0;  // IBDSCodici: the codes of the list in use
  // The current code of TreatmentCodes() added to the folder on that tooth or zone, no notice shown.
  virtual void AggiungiPrestazione(const QString& zone) = 0;

  // --- the configuration database
  virtual db::Database* ConfigurationDatabase() = 0;
  virtual db::Transaction* ConfigurationTransaction() = 0;

  // --- the operator, commands and windows
  virtual bool OPAv() const = 0;                // operators are in use (rights apply)
  virtual bool SupplierSide() const = 0;        // the supplier folder is the current one
  virtual QAction* Action(const char* name) = 0;
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  // The replacement window (ChartToolWindows().SostituisciPrest); true after OK.
  virtual bool SostituisciPrest() = 0;
  // The chart rows as a table (ChartToolWindows().Tabellare); true after OK.
  virtual bool Tabellare(bool editable) = 0;
};

}  // namespace chartrows
