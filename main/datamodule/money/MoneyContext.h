#pragma once
// TMoneyContext: what the money gateway reads and asks of the data module it sits under.
// The data module (TDMClt) implements it; TMoney holds one and never names the facade,
// so the gateway builds and can be driven without the facade's headers. The list is
// what the money code reads today: the current patient and folder, the settings rows
// it consults, the operator's rights, the read-only state, the configuration database
// and the few facade commands a money command ends with.
#include <QString>
#include <array>
#include <functional>

class Currency;
class QAction;
class TPrezziStruct;
class TRecOp;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds
namespace ui {
class AlertWindowManager;
}

class TMoneyContext {
public:
  virtual ~TMoneyContext() = default;

  // --- the current patient, data file and folder
  virtual int CurId() const = 0;      // the current patient, 0 when none
  virtual int CurIdFile() const = 0;  // the current data file's index
  virtual void SetCurIdFile(int index) = 0;
  virtual int PatientFileCount() const = 0;           // the open data files
  virtual db::Database* PatientFile(int index) = 0;   // one of them, nullptr when closed
  virtual db::Database* PatientDatabase() = 0;        // the current data file
  // The patient-file datasets re-pointed when the current file changes; a free (null)
  // place takes a dataset made by a gateway.
  virtual std::array<ds::DataSet*, 32>& PatientFileSets() = 0;
  virtual ds::SqlDataSet* PatientRow() = 0;      // IBAn
  virtual ds::SqlDataSet* Folder() = 0;          // IBCart: the current folder row
  virtual ds::SqlDataSet* ChartRows() = 0;       // IBClin: the folder's chart rows
  virtual ds::SqlDataSet* ChartSummary() = 0;    // IBSClin
  virtual ds::SqlDataSet* Quotes() = 0;          // IBContabPrev
  virtual ds::SqlDataSet* QuoteLines() = 0;      // IBDetPrev
  virtual ds::SqlDataSet* StoredDocuments() = 0;  // IBDoc
  virtual TPrezziStruct& Prices() = 0;           // the folder's price summary
  virtual const Currency& QuoteTotal() const = 0;  // the quote total the quote editor computed last
  virtual void Salva(bool destroying) = 0;       // the patient's pending edits stored
  virtual void ReloadPaziente() = 0;
  virtual void ActionChiudiAnExecute() = 0;      // closes the patient
  virtual bool LoadingData() const = 0;          // a patient or folder is being loaded
  virtual bool MergedFolders() const = 0;        // the folders are shown merged (unione)
  virtual void ProponiChiusuraCartella() = 0;    // the end-of-cycle offer after a payment
  virtual void RebuildChartList() = 0;           // the open chart's therapy list drawn anew

  // --- the configuration database and its settings rows
  virtual db::Database* ConfigurationDatabase() = 0;
  virtual db::Transaction* ConfigurationTransaction() = 0;
  virtual db::Database* PriceListDatabase() = 0;  // the external price lists ("*…")
  virtual db::Transaction* PriceListTransaction() = 0;
  virtual ds::SqlDataSet* Headings() = 0;         // IBIntestazioni: the fiscal headings
  virtual ds::SqlDataSet* AccountSettings() = 0;  // IBImpCont
  virtual ds::SqlDataSet* ChartSettings() = 0;    // IBIMP_CLIN
  virtual ds::SqlDataSet* VatRates() = 0;         // IBIva
  virtual ds::SqlDataSet* PaymentKinds() = 0;     // IBTipoPag
  virtual ds::SqlDataSet* Agreements() = 0;       // IBConv
  virtual ds::SqlDataSet* SectorStudies() = 0;    // IBStudiSettore
  virtual ds::SqlDataSet* Accounts() = 0;         // IBConti
  virtual void ContiDelTipo(const QString& type) = 0;  // Accounts() limited to "R" or "C"
  virtual void SelezionaConti(int tipo) = 0;
  // A dataset of the current data file registered under its component name, as the
  // data module's own are (found by name, owned by the data module).
  virtual ds::SqlDataSet* MakeDataSet(const char* name, const QString& select, db::Database* database) = 0;

  // --- the operator, the read-only state and the section
  virtual TRecOp& RecOpState() = 0;  // the operator's rights
  virtual bool OPAv() const = 0;     // operators are in use (rights apply)
  virtual bool IsOpLoggedIn() = 0;
  virtual bool CanOpenSection(int section) = 0;
  virtual bool ReadOnly() const = 0;
  virtual void SetReadOnlyFlag(bool on) = 0;  // the flag alone, as a list lifts it for a moment
  virtual bool Operating() const = 0;
  virtual void SetOperating(bool value) = 0;
  virtual bool SupplierSide() const = 0;      // the supplier folder is the current one
  virtual bool AccountsSection() const = 0;   // the accounting section is open
  virtual bool WebArea() const = 0;           // the practice's web area is on
  // Set while a payment is made from an invoice (the invoice's "Modifica pag.").
  virtual bool& PaymentFromInvoice() = 0;

  // --- commands, windows and documents of the facade
  virtual QAction* Action(const QString& name) = 0;
  virtual void BindCommand(const char* name, std::function<void()> fn) = 0;
  virtual void UpdateActionStates() = 0;
  virtual void CloseAllChildren(bool clearRights) = 0;
  virtual void ContabWindowCall(const char* method) = 0;  // a method of the open accounting window
  virtual void RicercaScadenze(bool force) = 0;           // the due-date count
  virtual ui::AlertWindowManager* DueDateAlerts() = 0;
  virtual void WireImpostazioniRighe() = 0;
  virtual void SalvaUltimoReport(bool memPos) = 0;
  virtual QString DocumentsFolder() = 0;
  virtual QString& PdfDocName() = 0;  // the name a stored PDF of the running command takes
};
