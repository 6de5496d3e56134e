#pragma once
// TMoney: the money gateway of the data module. Payments, invoices and their numbering,
// due dates, deposits, operator fees and the folder's stored totals: their datasets,
// the datasets' handlers, the commands and the SQL. The data module (TDMClt) holds one
// and forwards the names its callers use; code written from now on takes TMoney&.
// What the gateway needs of the data module comes through TMoneyContext (MoneyContext.h).
//
//   MoneyTotals.cpp       folder totals, the price bar, the money rows' handlers
//   MoneyNumbering.cpp    invoice numbers (TNumberDraw): draw, checks, give-back, hold
//   MoneyInvoices.cpp     invoice commands, paying an invoice
//   MoneyPayments.cpp     payment commands, the payment dialog, links to chart rows
//   MoneyDueDates.cpp     due dates, instalment plans, accounts made on first use
//   MoneyDeposits.cpp     deposits, the withholding-tax due date
//   MoneyOperatorFees.cpp operator fees, operator change, relinking
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

#include "Currency.h"

class TMoneyContext;
class TNumberDraw;
class IRegFatDialog;
class ICostiCartellaDialog;
enum class TOpState : quint8;
namespace db {
class Database;
}
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

// The quote columns of a folder row as the quote editor writes them on "Ok".
struct TQuoteFolder {
  int Cliente = 0, Cartella = 0;
  Currency Preventivo, PrevTotScont;         // always written
  int Sconto = 0, ScontoConv = 0;            // NULL when 0
  Currency ScontoImporto, PrevConv, PrevConvScont;  // NULL when 0
  QString ModSconto, ClinScad, DescrPrev, Dottore, Intestazione;  // always written
  Currency FidoPaz;                          // always written
  bool ScComplesso = false;                  // "1" or NULL
  QDateTime DataStPreventivo, DataPreventivo;  // NULL when invalid
  QString TempoPrev, GradoDiff, PrezzoConvManuale, NumeroPrev;  // NULL when empty
};

// A chart row of the quote: an included row takes its list and discounted prices
// (STATO "0"), an excluded one its list price twice (STATO "1").
struct TQuoteRowPrice {
  int AutoId = 0;
  Currency Prezzo, PrezzoSC;
  bool Inclusa = true;
};

class TMoney {
public:
  explicit TMoney(TMoneyContext& dm);  // keeps dm only: the datasets are made by CreateDataSets
  ~TMoney();
  TMoney(const TMoney&) = delete;
  TMoney& operator=(const TMoney&) = delete;

  // --- datasets of the current data file (made by the data module with the others)
  ds::SqlDataSet *IBContabPag = nullptr, *IBContabDep = nullptr, *IBContabFat = nullptr, *IBDetFat = nullptr,
                 *IBContabScad = nullptr, *IBDetPag = nullptr;
  // The folder's stamp-duty compensation payments (TIPO 102), on IBContabPag's file.
  ds::SqlDataSet* IBDetPagCompensati = nullptr;

  // Makes the datasets above on the current data file (registered under their names),
  // from the data module's creation, with the other patient datasets.
  void CreateDataSets(db::Database* patientFile);

  // --- dataset handlers and commands, set once by the data module's creation in this
  //     order: totals (with the money flows), then numbering
  void WireTotali();
  void WireNumerazione();

  // --- folder totals (MoneyTotals.cpp)
  // Recomputes the stored totals of the current folder: the chart side and/or the
  // money side; nothing while the folder is read-only.
  void RicalcoloTotali(bool chart = true, bool account = true);
  // The three recalculations of the folder's stored totals; columns are written
  // only when their value changes, a read-only folder keeps its own.
  void RecalcChartTotals();
  void RecalcAccountTotals();
  void RecalcDepositTotals();
  // At a folder load or change: the summary read, then the totals of the folder's side.
  void CaricaTotaliCartella();
  void UpdatePriceBar();
  // Money records: defaults and the after-post/after-delete rules (deposits apart).
  void IBContabPagNewRecord(ds::DataSet& d);
  void IBContabPagCalcFields(ds::DataSet& d);
  void IBContabPagBeforePost(ds::DataSet& d);
  void IBDetFatNewRecord(ds::DataSet& d);
  void IBDetPagBeforePost(ds::DataSet& d);
  // A money row's after-post: CommitMoneyRow, MoneyRowFollowUps, RecalcAccountTotals
  // (none for tag -100). The follow-ups (cloud link, health-expense send) run after the
  // commit and never throw.
  void IBContabPagAfterPost(ds::DataSet& d);
  void CommitMoneyRow(ds::DataSet& d);
  void MoneyRowFollowUps(ds::DataSet& d);
  void IBContabPagAfterDelete(ds::DataSet& d);
  void IBContabDepAfterPost(ds::DataSet& d);
  void IBContabDepAfterDelete(ds::DataSet& d);

  // --- invoice numbering (MoneyNumbering.cpp)
  // Numbers the record Dataset stands on for that heading (NUMERO, APICE), with the
  // duplicate and gap checks. Throws when the counter cannot be drawn: the record
  // stays unnumbered. With NUMFATT_BEFOREPOST "1" the number stays held (no other
  // workstation draws on the heading) until the invoice row is stored.
  void NuovoNumeroFatt(const QString& siglaIntest, ds::DataSet* Dataset);
  // The heading and number of a new invoice row, from its new-record handler
  // (heading: the practice's default).
  void NumeraNuovaRiga(ds::DataSet& d, const QString& heading);
  // Gives num back while it is still the last number issued; otherwise, with
  // showmsg, tells that it is not.
  void AnnullaNuovoNumeroFatt(ds::DataSet* Dataset, const QString& siglaIntest, bool showmsg, int num,
                              const QString& curIntestDescr = QString());
  void ResetNumeroFatt(const QString& siglaIntest, int num);
  void ActionFatCambiaNumeroExecute();
  void IBIntestazioniAfterPost(ds::DataSet& d);
  void ConfermaNumeroFatt();  // the held number's invoice is stored: the number is final
  void RilasciaNumeroFatt();  // the held number's invoice was abandoned: the number goes back
  // The invoice row's after-post runs, in order: NumeroTenuto (asked first),
  // ConfermaNumeroFatt, IBContabPagAfterPost (commit, follow-ups, totals),
  // RilasciaRiservaNumero. The invoice save of the editor (main/billing/InvoiceSave.h)
  // posts with the handler off and runs the same steps itself.
  bool NumeroTenuto() const;  // a number is held from its draw (not yet final)
  // The committed invoice's number reservation goes (none for tag -100).
  void RilasciaRiservaNumero(ds::DataSet& invoice);
  // What keeps an invoice of heading sigla from being numbered, told to the user:
  // the fiscal heading (none set, unknown, none configured) or the number itself.
  QString NumeroFattMancante(const QString& sigla);
  bool IntestazioneEsiste(const QString& sigla);  // a row of INTESTAZIONI has that SIGLA
  void ReopenIntestazioni(const QString& sigla);
  void ReleaseHeldNumber();  // a number still held goes back (the data module's end)

  // --- payments (MoneyPayments.cpp). tag: the sender's Tag (0, 101, 102; 1000 for the
  //     compensation rows' grid; for deletion the AUTOID of a compensation row).
  void WireMoneyFlows();
  void ActionPagNewExecute(int tag = 0);
  void ActionPagModExecute(int tag = 0);
  void ActionPagDelExecute(int tag = 0);
  bool EditPayment(bool show, int fromInvoice);
  bool EditCompensation(ds::DataSet* dataset);
  bool PagamentoDaIncassi(int autoid, int idpaz, int idfile, int idTipo, int numCart);
  // Takes back a new payment stored before its dialog was accepted (the split over
  // the invoice's accounts stores it first): row and split rows, as one.
  void WithdrawNewPayment(int id);
  // The AutoId of each listed row it could not write (that row keeps its old link).
  QList<int> MettiPagatoClin(int idPag, ds::DataSet* Source, const QDate& date);
  // Tells the user which rows of the list (AutoId, Dente, Descrizione) stay unlinked.
  void TellUnlinkedTreatments(ds::DataSet& list, const QList<int>& autoIds);
  void IBContabPagBeforeDelete(ds::DataSet& d);
  void IBContabPagAfterOpen(ds::DataSet& d);
  void ActionPagNewUpdate();
  void UpdateMoneyCommands();  // every update handler of the money commands
  // The invoice of the folder a payment or due date belongs to: same number, heading
  // and suffix, an invoice (not a pro-forma) of the record's year, else the latest one
  // dated before it. Its AUTOID, 0 when none.
  int FolderInvoiceOf(const QString& numero, const QString& heading, const QString& apice, const QDate& date);
  // The money rows of a dataset (payments, due dates) that carry the invoice's number,
  // heading and suffix: their AUTOIDs in dataset order.
  QList<int> RowsOfInvoice(ds::SqlDataSet* rows, ds::DataSet& invoice);
  // Set by the invoice editor's "Modifica pag.": the next payment made from that invoice
  // opens in the payment dialog after its post; cleared when that dialog closes.
  static bool EditNextInvoicePayment;

  // --- invoices and paying them (MoneyInvoices.cpp). kind: 0 "Nuova Fattura",
  //     1 "Nuova Ft ProForma", 2 "Nuova Nota di Credito", 3 "Nuova Nota di Credito da Fattura".
  void ActionFatNewExecute(int kind = 0);
  void ActionFatModExecute();
  void ActionFatDelExecute();
  void ActionFatElencoPagExecute();
  void ActionFatturaPagamentoExecute();
  void ActionFatturaPagamentoUpdate();
  void ActionFatturaScadenzaExecute();
  bool EditInvoice(int copyfromid);
  void IBContabFatBeforeDelete(ds::DataSet& d);
  void IBContabFatBeforeInsert(ds::DataSet& d);
  bool IBContabFatFilterRecord(ds::DataSet& d);
  void ActionPagaFatturaExecute();
  void ActionPagaFatturaImmediataExecute();
  void ActionPagaFatturaParziale(Currency amount);
  void ActionPagaFatturaUpdate();

  // --- due dates (MoneyDueDates.cpp)
  bool EditDueDate(bool withNewButton);
  void ActionScadNewExecute();
  void ActionScadNewUpdate();
  void ActionScadModExecute();
  void ActionScadDelExecute();
  void ActionScadFatExecute();
  void ActionScadFatUpdate();
  void DueDateFromInvoice();
  void ActionPagaScadenzaExecute();
  void ActionPagaScadenzaUpdate();
  void ActionScadenzaParziale(bool isEnte, Currency amount);
  void ActionScadPianificaExecute();
  bool MemorizzaScadenze(ds::DataSet& Dataset, bool cli_scad);  // false: nothing stored (Cancel, no folder)
  void IBContabScadBeforeDelete(ds::DataSet& d);
  void ActionScadenzeAvvioExecute();
  void ActionScadenzeRicordaExecute();
  // An account the payment split needs ("RBolli"), made on first use.
  void EnsureConto(const QString& sigla, const QString& tipo, const QString& descrizione, const QString& escluso);

  // --- deposits and the withholding-tax due date (MoneyDeposits.cpp)
  void ActionDepNewExecute(bool isNew);  // "Nuovo Deposito" / "Modifica Deposito"
  void ActionDepDelExecute();
  void ActionDepositoDaNotaCredito(Currency amount);
  // The deposit dialog on the current deposit row, starting from amount; true when posted.
  bool EditDepositRow(Currency amount = Currency());
  void ActionContabDepositoExecute();
  void IBContabDepBeforeDelete(ds::DataSet& d);
  static QDate ScadenzaRA(const QDate& paymentDate);  // the 15th of the next month, off the weekend
  // Supplier payments with withholding tax: offers its due date (from the payment's before-post).
  void RegistraScadenzaRA();
  void BindTotaliCommands();  // safe to call more than once

  // --- deposit receipts and moving a deposit (MoneyDepositReceipts.cpp)
  // Numbers the deposit row d stands on (NUMERO) from its heading's receipt counter,
  // then the duplicate check and, unless NOCHECKNUMFATT is 1, the gap check. A free
  // number right below is recovered only inside the held draw while no other program
  // is attached to the configuration database; else it is told missing. Returns the
  // counter value drawn, -1 when the heading does not exist. Throws lm::Error when
  // NUMERO is set already (nothing changes).
  int NuovoNumeroDeposito(ds::DataSet& d);
  // "Annulla" of the deposit dialog: the drawn receipt number goes back while it is
  // still the counter's value.
  void AnnullaNumeroDeposito(const QString& sigla, int drawn);
  struct TOpenFolder {
    int numero = 0;
    QString caption;  // DATA_APERTURA, a blank and TIPO
  };
  // The patient's open folders other than the current one, latest opened first.
  QList<TOpenFolder> AltreCartelleAperte();
  // Moves amount of the current folder's deposit to folder target: a deposit of
  // -amount here ("Deposito spostato") and one of +amount there ("Deposito derivato"),
  // written as one unit. False (nothing booked) when target is not another open
  // folder of the patient or the amount is 0.
  bool SpostaDeposito(Currency amount, int target, const QString& tipoPag);

  // --- operator fees, operator change, relinking (MoneyOperatorFees.cpp)
  void ActionContabCompensiOpExecute();
  void ActionContCostiClinicaExecute();
  void ActionStornoOpExecute();
  void ActionContRelinkExecute();
  void ActionContRelinkUpdate();
  void ActionContRelinkContoExecute();

  // --- the quote of a folder (MoneyQuotes.cpp)
  // Writes the folder row and, when given, the chart rows' prices and states as
  // one unit in a transaction of its own on the current patient file; on any
  // failure nothing is written and the error propagates.
  void SalvaPreventivo(const TQuoteFolder& folder, const QList<TQuoteRowPrice>& rows);

  // The logged operator may not touch movements dated before today.
  bool NoContOld();
  // The data module as the gateway sees it; the money statements (QuoteCosts.h) take it too.
  TMoneyContext& Context() { return dm; }
  // The invoice editor while one is prepared or open; nullptr when none.
  IRegFatDialog* OpenInvoiceDialog() const { return FRegFat.get(); }

private:
  TMoneyContext& dm;  // the data module, seen through what money needs of it
  bool FTotalsBound = false, FDepositTotalsRunning = false;
  std::unique_ptr<TNumberDraw> FNumberHold;
  std::shared_ptr<IRegFatDialog> FRegFat;  // the invoice editor while one is prepared or open
  ICostiCartellaDialog* FCostiOpen = nullptr;  // the cost dialog while it is open
  bool FMoneyFlowsBound = false;
  int FDeletingInvoice = 0;  // the invoice whose deletion is running

  bool NumberingLogOn() const;
  void ControllaNumeroFatt(const QString& sigla, ds::DataSet* Dataset, TNumberDraw& draw);
  bool NumeroInAltriFile(const QString& numero, const QString& sigla, int year, const QString& apice);
  // An invoice of the record's heading, year, suffix and number is stored already.
  bool FatturaEsistente(const QString& sigla, ds::DataSet* Dataset);
  static QString FatturaEsistenteText(const QString& numero);
  // Before a new invoice is stored: a number stored already is told and drawn anew.
  void VerificaNumeroNuovaFattura(ds::DataSet* Dataset);
  void RecuperaNumeroFatt(const QString& sigla, ds::DataSet* Dataset, TNumberDraw& draw, int N, int p);
  bool folderOpenForMoney();                // a folder current with its invoices open
  bool HasPaymentOf(ds::DataSet& invoice);  // a payment with its number and amount
  // The new payment from the current invoice: 0 "Paga Fattura", 1 automatic, 2 partial.
  void FillPaymentFromInvoice(int how, Currency amount);
  void DueDateFromInvoiceRow(bool supplier, bool withNewButton);
  void SplitPaymentOnDeposit();
  // The money refusals shared by the commands: said when refused.
  bool MoneyReadOnlyRefused(int text = 45015);
  bool MoneyRightRefused(TOpState right);
  bool PastMovementRefused(ds::DataSet& d);  // noContOld on an existing row dated before today
  void MoneyTotals();                        // the folder's money totals (CalcolaTotaliContab)
};
