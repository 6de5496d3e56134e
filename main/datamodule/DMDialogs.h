#pragma once
// The dialogs the data module opens, reached without their headers. Each
// subsystem that builds one of these windows fills its entry when the program
// starts (RegisterSearchDialogs() of main/search, RegisterRegistryDialogs()
// of main/registry, ...); the data module only calls the entry. Every entry is
// filled before the data module is made (main/main.cpp).
//
// Each factory makes a new dialog and hands out the small interface the data
// module drives, so the data module keeps its own steps (what it sets before
// showing, what it reads after). The dialog is freed with the interface.
#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "Currency.h"

namespace ds {
class DataSet;
}
namespace db {
class Database;
}
namespace chart {
class TPatologie;
}
class QWidget;

// TSearchAnDlg "Ricerca anagrafica".
class ISearchAnDialog {
public:
  virtual ~ISearchAnDialog() = default;
  virtual void HideApplica() = 0;                               // "A&pplica"
  virtual void AppendCaption(const QString& text) = 0;
  virtual void SetVisual(bool visual) = 0;                      // false: the caller only wants the answer
  virtual void ShowTutti() = 0;                                 // "Tutti" shown and enabled
  virtual bool Execute() = 0;                                   // modal; true on OK
  virtual int ID() const = 0;                                   // -1 when none
  virtual int IDFile() const = 0;                               // index in listDB, -1 when none
  virtual QString CurNom() const = 0;
  // "A&pplica" and "Tutti" handled by the caller, rows handed over as (code, index
  // in listDB, name): "A&pplica" the selected row, then the next row is selected;
  // "Tutti" every row, then the dialog closes as cancelled.
  using TRowTaken = std::function<void(int id, int idFile, const QString& nom)>;
  virtual void HandleApplica(TRowTaken) {}
  virtual void HandleTutti(TRowTaken) {}
};

// TAnagrafDelConfirmDlg "Cancella anagrafica": the three choices in their order.
enum class TDelConfirmChoice { CurrentPatient = 0, SearchAnother = 1, Cancel = 2 };

// TAnagrafDlg (patient) and TAnagrafFornDlg (supplier) "Anagrafica".
class IRecordDialog {
public:
  virtual ~IRecordDialog() = default;
  virtual void SetNuova(int fileIndex, bool isNew) = 0;
  // Shows or hides a row of the dialog by its name ("cxDBVerticalGrid1COLPROTESI1")
  // or a field by its column name ("GRUPP_FAM"); unknown names are ignored.
  virtual void SetItemVisible(const QString& name, bool visible) = 0;
  // The dialog's new-record rule of the agreements dataset (IBConvAnEnteNewRecord);
  // empty for a dialog without one.
  virtual std::function<void(ds::DataSet&)> ConvAnEnteNewRecord() = 0;
  virtual bool Execute() = 0;                                   // modal; true on OK
  // The cloud-registration JSON after OK (objPaz); empty when none.
  virtual QString CloudRegistration() const = 0;
};

// TNuovoReportDlg "Nuovo report": a name, a template to copy or a file.
class INuovoReportDialog {
public:
  virtual ~INuovoReportDialog() = default;
  // The templates to copy from: an empty first entry, then these; the empty one chosen.
  virtual void SetReports(const QStringList& names) = 0;
  virtual bool Execute() = 0;            // modal; true on OK (never with an empty name)
  virtual QString Name() const = 0;      // "Nome da dare al report"
  virtual QString CopyName() const = 0;  // the template to copy; empty for the empty entry
  virtual QString FileName() const = 0;  // "Crea da file"
};

// --- interfaces of the money and deposit dialogs

// TDepositoDatiDlg "Deposito": edits the current row of the deposit dataset in
// place; OK posts the row (a failing post keeps the dialog open), Cancel leaves
// the row as the caller had it.
class IDepositoDialog {
public:
  virtual ~IDepositoDialog() = default;
  virtual void SetImpPag(Currency amount) = 0;  // the amount the dialog starts from
  virtual void SetReadOnly(bool readOnly) = 0;  // OK disabled
  virtual void SetDateEnabled(bool enabled) = 0;
  virtual bool Execute() = 0;                   // modal; true when the row was posted
  // Read after Execute (defaults for windows that lack them: not asked, not ticked).
  virtual bool StampaDeposito() const { return false; }  // a receipt was asked
  virtual bool TotVers() const { return false; }         // CBTotVers: separate payments for deposit and rest
  virtual void SetNumDepEnabled(bool) {}                  // BtnNumDep "Richiesta Progressivo"
  virtual void SetOperatorLocked(bool) {}                 // DBLookupComboBoxOp, DBEdit3
};

// TRegPagDlg "Pagamento" on the current row of the payments dataset. The dialog
// posts or cancels the payment itself; the data module reads back what it chose.
class IRegPagDialog {
public:
  virtual ~IRegPagDialog() = default;
  virtual void SetReadOnly(bool readOnly) = 0;        // OK and "Ricalcola" disabled
  virtual void SetNavigatorVisible(bool visible) = 0; // DBNavigator1
  virtual void SetObbligaModPag(bool required) = 0;   // the payment type is required
  virtual void SetLabelDepositoVisible(bool visible) = 0;
  virtual void SetDateEnabled(bool enabled) = 0;
  virtual void SetIsCliente(bool patient) = 0;        // rounding field and second image combo shown
  virtual void SetOperatorLocked(bool locked) = 0;    // DBLookupComboBoxOp, DBEdit3
  virtual void SetStampaVisible(bool visible) = 0;    // Button1 "Stampa"
  // The services tab: its Tag; "Non associare il pagamento alle prestazioni" ticked and
  // "&Prestazioni" (BtnPrest) shown or hidden.
  virtual void SetServicesTag(int tag) = 0;
  virtual void SetNonAssociare(bool ticked) = 0;
  virtual void SetPrestazioniVisible(bool visible) = 0;
  // Fills MemClin with the folder's chart rows (of that invoice when invoiceId > 0).
  virtual void VericaPrestazioni(bool supplier, int invoiceId) = 0;
  // Splits the payment over the revenue accounts of these invoice lines.
  virtual void SuddividiConti(ds::DataSet& invoiceLines) = 0;
  virtual bool Execute() = 0;                  // modal; true on OK
  virtual bool StampaDeposito() const = 0;     // a receipt was asked
  virtual bool NonAssociare() const = 0;       // CheckBox1 ticked
  virtual ds::DataSet* MemClin() = 0;          // AutoId, Includi; nullptr when none
};

// TRegFatDlg "Fattura", the invoice editor, on the current row of the invoices dataset.
// Callers that prepare it (from a payment, from a due date) make it first; the invoice
// routine then uses that one. The editor posts or cancels the invoice itself.
class IRegFatDialog {
public:
  virtual ~IRegFatDialog() = default;
  virtual void SetCopyFromId(int id) = 0;      // -1 plain, -2 credit note, > 0 credit note of that invoice
  virtual void SetReadOnly(bool readOnly) = 0; // OK and "Impostazioni" disabled
  // noModCont on an existing invoice: OK disabled, PanelOp hidden, lines neither
  // editable nor deletable, the heading grid not editable.
  virtual void SetNoModCont() = 0;
  virtual void CreaDaPagamento() = 0;          // fills the new invoice from the current payment
  // A line of kbmMemTable1 (Descrizione, Prezzo and PrInternal).
  virtual void AddLine(const QString& descrizione, Currency prezzo) = 0;
  virtual void HideEditor() = 0;               // hidden while the payment dialog is up
  virtual bool Execute() = 0;                  // modal; true on OK
  virtual bool ForceReloadClin() const = 0;
  virtual bool ModificaPag() const = 0;        // CheckBoxPagMod ticked and visible
  // A tablet signature for the open invoice: the JSON text the tablet server sent, or
  // empty to read the patient's queue (WEBLOG).
  virtual void VerificaFirmaTablet(const QString& strfirma) = 0;
};

// TFatFornDlg "Fattura fornitore" on the current supplier invoice; it posts it itself.
struct TFatFornDefaults {
  Currency percRa;        // withholding per cent (the folder's SCONTO)
  bool calcIva = false;   // the folder's SC_COMPLESSO = "1"
  QString stSettore;      // the folder's GRAFICO
  Currency percIva;       // VALORE of the folder's VAT code
  int codIva = 0;         // the folder's MODULO, 0 none
};
class IFatFornDialog {
public:
  virtual ~IFatFornDialog() = default;
  virtual void SetDefaults(const TFatFornDefaults& defaults) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;  // OK and the scan buttons disabled
  virtual bool Execute() = 0;                   // modal; true on OK
};

// TScadNewDlg "Scadenza di pagamento" on the current due date; OK posts it.
class IScadNewDialog {
public:
  virtual ~IScadNewDialog() = default;
  virtual void SetConvenzioniVisible(bool visible) = 0;  // cxDBComboBoxConv with the convention list
  virtual void HideReminder() = 0;                       // supplier accounting: 70 pixels shorter
  virtual void SetNuovaVisible(bool visible) = 0;        // ButtonNuova "&Salva e Continua"
  virtual void SetTotImporto(Currency total) = 0;
  virtual bool Execute() = 0;                            // modal; true on OK
};

// TRegPagCompensazioneDlg "Compensazione cartella contabile" on a payments dataset;
// OK posts, anything else cancels.
class ICompensazioneDialog {
public:
  virtual ~ICompensazioneDialog() = default;
  virtual void SetDateEnabled(bool enabled) = 0;
  virtual bool Execute() = 0;
};

// TPianoScadDlg "Impostazione scadenze": its frame stores a planned series through
// TDMClt::MemorizzaScadenze.
class IPianoScadDialog {
public:
  virtual ~IPianoScadDialog() = default;
  virtual void SetImporto(Currency amount) = 0;  // FramePianScad1.dxEditImporto
  virtual bool Execute() = 0;
};

// TCompensoOpDlg "Compenso Operatore su pagamento paziente".
class ICompensoOpDialog {
public:
  virtual ~ICompensoOpDialog() = default;
  virtual void SetPagPaz(Currency paid) = 0;            // "Pagato dal paziente  " + amount
  virtual void SetDescrizione(const QString& text) = 0;
  virtual void SetOperatore(const QString& sigla) = 0;  // the active clinical operators, this one chosen
  virtual bool Execute() = 0;                           // modal; true on OK
  virtual QString Descrizione() const = 0;
  virtual QDate Data() const = 0;
  virtual Currency Importo() const = 0;
  virtual QString Operatore() const = 0;
  virtual bool PagatoOperatore() const = 0;             // "Pagato ad Operatore"
};

// TCostiCartellaClinicaDlg "Costi sostenuti per il paziente" with its cost rows (TIPO 11).
class ICostiCartellaDialog {
public:
  virtual ~ICostiCartellaDialog() = default;
  virtual ds::DataSet& IBContabCosti() = 0;  // open on the current folder
  virtual bool Execute() = 0;                // modal
};

// TStornoOpDlg "Cambio Operatore" on a one-row memory copy of the chart row.
class IStornoOpDialog {
public:
  virtual ~IStornoOpDialog() = default;
  virtual void SetDataConsolid(const QDate& date) = 0;
  // The reversal panel: shown (its box ticked) or hidden (the dialog shrinks); its box locked.
  virtual void SetStorno(bool shown, bool locked) = 0;
  virtual bool Execute() = 0;                 // modal; true on OK
  virtual bool Storno() const = 0;            // the reversal box ticked
  virtual QDate DataCambio() const = 0;       // the change date (starts at today)
};

// --- interfaces of the chart-row and therapy dialogs

// TTerapieFrm "Nuova prestazione": codes of the price list in use for a zone; each
// confirmed code adds its chart rows through TDMClt::AggiungiPrestazione.
class ITerapieForm {
public:
  virtual ~ITerapieForm() = default;
  virtual void SetZona(const QString& zone) = 0;  // the zone box, its button pressed
  virtual void HidePriceRow() = 0;                // "cxDBVerticalGrid1PREZZO1"
  virtual bool Execute() = 0;                     // modal
};

// TModTerapieDlg "Modifica prestazione" on the current IBClin row; its grid rows are
// named "cxDBVerticalGrid1" + field name. OK posts the row, Cancel cancels it.
class IModTerapieDialog {
public:
  virtual ~IModTerapieDialog() = default;
  virtual QStringList RowNames() const = 0;
  virtual int RowTag(const QString& row) const = 0;  // -1 for a row the grid lacks
  virtual void SetRowEditable(const QString& row, bool editable) = 0;  // unknown rows ignored
  virtual bool RowEditable(const QString& row) const = 0;
  virtual bool Execute() = 0;  // modal; true on OK
};

// TTerAllegateDlg "Prestazioni allegate" on IBClinAll.
class ITerAllegateDialog {
public:
  virtual ~ITerAllegateDialog() = default;
  virtual void SetDeleteEnabled(bool enabled) = 0;  // "&Elimina" (Button2)
  virtual void SetFattoEnabled(bool enabled) = 0;   // "&Fatto/Da fare" (ButtonF)
  virtual bool Execute() = 0;
};

// TCambiaPrezzoDlg: the prices of the folder's chart rows; page 0 "Cambia Prezzo",
// page 1 "Prezzi Convenzione".
class ICambiaPrezzoDialog {
public:
  virtual ~ICambiaPrezzoDialog() = default;
  virtual void SetPage(int page) = 0;
  virtual void SetCaption(const QString& caption) = 0;
  virtual void SetNota(const QString& text) = 0;  // Label4
  virtual bool Execute() = 0;                     // modal
  virtual bool ForceReload() const = 0;           // the folder totals must be computed again
};

// TRegPrevDlg: the folder's quote.
class IRegPrevDialog {
public:
  virtual ~IRegPrevDialog() = default;
  // An operator who may not discount: PanelOp and ButtonPev hidden, the discount
  // percentage and amount rows read-only.
  virtual void LockDiscounts() = 0;
  virtual bool Execute() = 0;  // modal; true on OK
  // A quote number issued while the dialog is open: MemTablePrevGen.NUMERO_PREV, posted.
  virtual void SetNumeroPrev(const QString& number) = 0;
  // A tablet signature for the open quote: the JSON text the tablet server sent, or
  // empty to read the patient's queue (WEBLOG).
  virtual void VerificaFirmaTablet(const QString& strfirma) = 0;
};

// TclinicaAnalisiPrevFrm "Analisi Preventivo" on the folder's chart rows.
class IClinicaAnalisiPrevDialog {
public:
  virtual ~IClinicaAnalisiPrevDialog() = default;
  virtual void SetLabelPrevScont(bool shown) = 0;  // the warning on a discounted quote
  virtual void Aggiungi() = 0;                     // the current chart row joins the list
  virtual bool Execute() = 0;                      // modal; true on OK
};
// The analysis window while it is shown (the data module adds new chart rows to it), else nullptr.
IClinicaAnalisiPrevDialog*& ClinicaAnalisiPrevOpen();

// TCartMettiStoricoDlg "Metti in storico": what to do at the end of a treatment cycle.
struct TMettiStoricoChoice {
  bool chiudiCartella = false;  // the folder is closed
  bool nonInCura = false;       // the patient is no longer in care
  bool richiamo = false;        // the recalls dialog opens
};

// --- interfaces of the folder dialogs

// --- interfaces of the chart core dialogs

// TConvenzioniANDlg "Anagrafiche Enti Convenzionanti": the agreement bodies (page 0)
// and the agreements (page 1) on the data module's IBConvAnEnte and IBConv. The
// chosen agreement is IBConv's current row after OK.
class IConvenzioniANDialog {
public:
  virtual ~IConvenzioniANDialog() = default;
  virtual void SetPage(int page) = 0;          // 0 "Dati Anagrafici Enti/Medici Base", 1 "Elenco Convenzioni"
  // Pick mode: grids and editor read-only, "Nuova" hidden; "Paziente non piu
  // convenzionato" shown when a patient with an agreement is loaded.
  virtual void DisabilitaModifiche() = 0;
  virtual bool Execute() = 0;                  // modal; true on OK
  virtual bool NonPiuConvenzionato() const = 0;  // "Paziente non piu convenzionato" ticked
};

// (end of chart core dialog interfaces)

// --- interfaces of the archive-file dialogs

// What the caller fills in TOpenDatabaseDlg / TCreaDatabaseDlg and reads back on OK.
struct TDatabaseDlgData {
  int tipo = 0;                 // TCreaDatabaseDlg: what to create
  QString host, file, user, pwd, role, pwdfile;
  int protocol = -1;            // 0 TCP/IP, 1 NetBeuie, 2 IPX/SPX, -1 none
  bool remote = false;          // "Remoto" rather than "Locale"
  bool login = false, loginfile = false;
  bool hideLoginBoxes = false;  // "Richiedi il login al database" and the file-login box hidden
};

// TImpostazioniDlg "Configurazione": what the general-settings command drives.
class IImpostazioniDialog {
public:
  virtual ~IImpostazioniDialog() = default;
  // General-medicine edition: no folder-type module column, no pathologies page.
  virtual void SetGeneralMedicine() = 0;
  virtual void OpenOnPage(int page) = 0;         // the page shown first (12 the cloud, 10 the fiscal headings)
  virtual bool Execute() = 0;                    // modal; true on OK
  virtual bool reOpenconfig() const = 0;         // reopen the configuration database
  virtual bool reOpendataset() const = 0;        // rebuild the data-file list of view "0"
  virtual bool ImgAprClinica() const = 0;        // the chart's image settings command enabled
};

// (end of archive-file dialog interfaces)

// --- interfaces of the therapy-list, note, recall and chart-graphics dialogs

// TAltezzaCelleDlg "Altezza Celle": a spin box on the therapy list's row height;
// every change is reported at once.
class IAltezzaCelleDialog {
public:
  virtual ~IAltezzaCelleDialog() = default;
  virtual void SetAltezza(int height) = 0;
  virtual void SetOnChange(std::function<void(int)> changed) = 0;
  virtual bool Execute() = 0;  // modal; true on OK
};

// TRichiamiDlg "Richiami": the recalls of the patient on a recalls dataset.
class IRichiamiDialog {
public:
  virtual ~IRichiamiDialog() = default;
  virtual void SetDataSet(ds::DataSet* recalls) = 0;
  virtual void SetCloudColumn(bool shown) = 0;  // the cloud state of each recall
  virtual void SetCanDelete(bool allowed) = 0;
  virtual void SetCurIdPaz(int patientCode) = 0;
  virtual void Execute() = 0;                   // modal
};

// TGruppo_FamDlg "Famiglia/Gruppo d'appartenenza": the current patient's family.
class IGruppoFamDialog {
public:
  virtual ~IGruppoFamDialog() = default;
  virtual void ShowInvoiceHolderChoice() = 0;      // "Seleziona anagrafica di Fatt." shown and ticked
  virtual bool Execute() = 0;                      // modal; true on OK
  virtual bool InvoiceHolderChosen() const = 0;    // the box still ticked at OK
  virtual ds::DataSet* Members() = 0;              // the member row it stands on
};

// TGruppo_AzDlg "Azienda": the current patient's company group.
class IGruppoAzDialog {
public:
  virtual ~IGruppoAzDialog() = default;
  virtual bool Execute() = 0;                 // modal; true on OK
  virtual QString Key() const = 0;            // strRic: the chosen company's key, empty for none
  virtual QString CompanyName() const = 0;    // the company row's COGNOME
  virtual ds::DataSet* Members() = 0;         // the member row it stands on
};

// TSelGrafClinDlg: the chart backgrounds; in choose mode it returns the chosen name.
class ISelGrafClinDialog {
public:
  virtual ~ISelGrafClinDialog() = default;
  virtual void NascondiBtnEdit(bool hide) = 0;  // false: choose mode
  virtual void SetModulo(int module) = 0;
  virtual void SetGrafico(const QString& current) = 0;
  virtual void ShowPanel3() = 0;                // the management panel
  virtual bool Execute() = 0;                   // modal; true on OK
  virtual QString Nome() const = 0;             // the chosen background
};

// TSearchFromFileDlg "Cerca tra i file aperti" and TEsteticaTagSearchDlg "Ricerche per TAG":
// a patient of a listed data file.
class IPatientChoiceDialog {
public:
  virtual ~IPatientChoiceDialog() = default;
  virtual bool Execute() = 0;      // modal; true on OK
  virtual int ID() const = 0;      // patient code, -1 when none was chosen
  virtual int IDFile() const = 0;  // index in listDB, -1 when none was chosen
};

// TApriListPazDlg "Apri da pazienti recenti" on the quick list (listLastPaz), which
// it extends with the appointment book's answers.
class IApriListPazDialog {
public:
  virtual ~IApriListPazDialog() = default;
  virtual bool Execute() = 0;           // modal; true on OK
  virtual int Count() const = 0;        // names in the list box when it closed
  virtual int Chosen() const = 0;       // the chosen name's row, -1 none
  virtual bool ShowWindow() const = 0;  // both boxes ticked: the tool window is shown
};

// TImpFileCentralizzatiDlg "Gestione Centralizzata File" over table DBT.
class ICentralFilesDialog {
public:
  virtual ~ICentralFilesDialog() = default;
  virtual bool Execute() = 0;      // modal; true on OK
  virtual void Button1Click() = 0; // "Svuota Elenco": empties DBT at once
};

// TFatAddPrestDlg "Prestazioni" with its "Tempo" column: OK leaves the chosen
// treatment current in the price list in use (IBDSCodici).
class IFatAddPrestDialog {
public:
  virtual ~IFatAddPrestDialog() = default;
  virtual bool Execute() = 0;  // modal; true on OK
};

struct TDMDialogs {
  std::function<std::unique_ptr<ISearchAnDialog>()> SearchAn;
  std::function<std::unique_ptr<IFatAddPrestDialog>()> FatAddPrest;
  std::function<TDelConfirmChoice(const QString& fullName)> AnagrafDelConfirm;
  std::function<std::unique_ptr<IRecordDialog>()> Anagraf;
  std::function<std::unique_ptr<IRecordDialog>()> AnagrafForn;
  // Report dialogs (main/reports): RegisterReportDialogs().
  std::function<std::unique_ptr<INuovoReportDialog>()> NuovoReport;
  // TImpStampeMemDlg "Impostazioni Salvataggi Stampe", modal, on the templates of the group.
  std::function<void(ds::DataSet* stampe)> ImpStampeMem;
  // TChiudiDatabaseDlg "Selezionare il file": the chosen file's index in listDB, -1 when none.
  std::function<int()> ChiudiDatabase;

  // Money and deposit dialogs (registered by main/billing).
  std::function<std::unique_ptr<IDepositoDialog>(ds::DataSet* deposits)> DepositoDati;
  std::function<std::unique_ptr<IRegPagDialog>(ds::DataSet* payments)> RegPag;
  std::function<std::unique_ptr<IRegFatDialog>(ds::DataSet* invoices)> RegFat;
  std::function<std::unique_ptr<IFatFornDialog>(ds::DataSet* invoices)> FatForn;
  std::function<std::unique_ptr<IScadNewDialog>(ds::DataSet* dueDates, ds::DataSet* accounts)> ScadNew;
  std::function<std::unique_ptr<ICompensazioneDialog>(ds::DataSet* payments)> RegPagCompensazione;
  std::function<std::unique_ptr<IPianoScadDialog>()> PianoScad;
  // TElencoPagamentiDlg "Selezionare il pagamento di Saldo" on the patient's payments:
  // true on OK with the chosen row current.
  std::function<bool(ds::DataSet& payments)> ElencoPagamenti;
  std::function<std::unique_ptr<ICompensoOpDialog>()> CompensoOp;
  std::function<std::unique_ptr<ICostiCartellaDialog>()> CostiCartella;
  std::function<std::unique_ptr<IStornoOpDialog>(ds::DataSet& chartRow)> StornoOp;
  // TRelinkClinContFrm "Associazione Clinica/Contabilità" for patient CodClie, folder
  // NCart (its dataset made with CreaDataset); true on OK.
  std::function<bool(int codClie, int nCart, bool readOnly)> RelinkClinCont;
  std::function<void()> RelinkConti;  // TRelinkContiDlg "Riassocia conto ai pagamenti", modal

  // (end of money and deposit dialogs)


  // Chart-row and therapy dialogs (registered by main/chart/forms).
  std::function<std::unique_ptr<ITerapieForm>()> TerapieFrm;
  std::function<std::unique_ptr<IModTerapieDialog>()> ModTerapie;
  std::function<std::unique_ptr<ITerAllegateDialog>()> TerAllegate;
  // Repricing (registered by main/billing, RegisterBillingDialogs).
  std::function<std::unique_ptr<ICambiaPrezzoDialog>()> CambiaPrezzo;
  // The quote editor (registered by main/billing, RegisterBillingDialogs).
  std::function<std::unique_ptr<IRegPrevDialog>()> RegPrev;
  // TclinicaAnalisiPrevFrm "Analisi Preventivo": the quick quote analysis, modal.
  std::function<std::unique_ptr<IClinicaAnalisiPrevDialog>()> ClinicaAnalisiPrev;
  // TCartMettiStoricoDlg: true on OK with the choices made.
  std::function<bool(TMettiStoricoChoice& choice)> CartMettiStorico;
  // TElencoCartelleDlg "Elenco Cartelle": the patient's folders, modal.
  std::function<void()> ElencoCartelle;
  // TZoneMancantiDlg "Denti mancanti": the zones offered, the missing ones in and
  // out (blank-separated codes); true on OK.
  std::function<bool(const QStringList& zones, QString& mancanti)> ZoneMancanti;

  // (end of chart-row and therapy dialogs)


  // Folder dialogs (registered by main/chart/forms).
  // TCartelleDlg "Dati cartella", modal on the folder row being inserted or edited,
  // with the folder types offered (TIPICARTELLE): true when it posted the row,
  // false when it cancelled.
  std::function<bool(ds::DataSet& folder, const QStringList& types)> Cartelle;

  // (end of folder dialogs)


  // Chart core dialogs (registered by main/chart/forms).
  std::function<std::unique_ptr<IConvenzioniANDialog>()> ConvenzioniAN;
  // TCodiciListFrm "Elenco prestazioni" on a price list (a name of MemDBCod), modal.
  std::function<void(const QString& list, QWidget* parent)> CodiciList;
  // TIconeImpDlg "Personalizzione Icone": 0 treatment icons, 1 patient category icons; modal.
  std::function<void(int mode, QWidget* parent)> IconeImp;
  // TAspettoPrestazioniDlg "Stili di evidenziazione delle prestazioni" on IBAspetto and the
  // settings row IBIMP_CLIN; true on OK.
  std::function<bool(QWidget* parent)> AspettoPrestazioni;
  // TCostiCalcoloDlg "Calcolo Costo Orario" on IBImpCont: true on OK, after storing the
  // history; costoOrario is the hourly cost of the row chosen.
  std::function<bool(QWidget* parent, Currency& costoOrario)> CostiCalcolo;

  // (end of chart core dialogs)


  // Archive-file dialogs (registered by main/admin).
  std::function<bool(TDatabaseDlgData&)> OpenDatabase;   // TOpenDatabaseDlg "Database"
  std::function<bool(TDatabaseDlgData&)> CreaDatabase;   // TCreaDatabaseDlg "Crea Database"
  // "Apri Breve": the command (trimmed) and the two boxes; true on OK with a command.
  std::function<bool(QString& command, bool& closeAuto, bool& closeOthers)> AskShortCommand;
  // TClinCancParzDlg "Cancellazioni parziale": the numbers of the checked boxes; true on OK.
  std::function<bool(QSet<int>& boxes)> ClinCancParz;
  // TImpostazioniDlg "Configurazione" (the settings dialog's own subsystem).
  std::function<std::unique_ptr<IImpostazioniDialog>()> Impostazioni;

  // (end of archive-file dialogs)

  // Therapy-list, note, recall and chart-graphics dialogs (registered by main/chart/forms
  // and main/registry).
  std::function<std::unique_ptr<IAltezzaCelleDialog>()> AltezzaCelle;
  // TMemoTipiciClinDlg "Note Tipiche": tipo, the field's size (0: any), the caption
  // (empty: "Note Tipiche"), the text in and out; true on OK.
  std::function<bool(int tipo, int maxLength, const QString& caption, QString& text)> MemoTipiciClin;
  std::function<std::unique_ptr<IRichiamiDialog>()> Richiami;
  std::function<std::unique_ptr<IGruppoFamDialog>()> GruppoFam;
  std::function<std::unique_ptr<IGruppoAzDialog>()> GruppoAz;
  std::function<void()> ShowAnagraf;  // TShowAnagrafDlg "Omonimi" of the current patient, modal
  // TAnagrafDlg on a row of another file, read-only ("Ok" and "Omonimi" disabled), modal.
  std::function<void(ds::DataSet& row)> AnagrafReadOnly;
  std::function<std::unique_ptr<IPatientChoiceDialog>()> SearchFromFile;
  std::function<std::unique_ptr<IPatientChoiceDialog>()> EsteticaTagSearch;
  // startAgenda makes the appointment book when its window is missing (AvviaAgenda(2)).
  std::function<std::unique_ptr<IApriListPazDialog>(QStringList& lastPaz, std::function<void()> startAgenda)>
      ApriListPaz;
  std::function<void()> Note;          // TNoteDlg "Note": the entry notes of the patient, modal
  std::function<void()> NoteClinica;   // TNoteClinicaDlg "Note cliniche generali", modal
  std::function<std::unique_ptr<ISelGrafClinDialog>()> SelGrafClin;

  // (end of therapy-list, note, recall and chart-graphics dialogs)

  // The chart window (registered by main/chart/forms: RegisterClinicaWindows()).
  // TtestMdiFrm "Clinica Odontoiatrica": the host document window, made in the main
  // window's document area and shown; nullptr when there is no main window. Its
  // hosted form is placed with the invokable AssegnaClient(QWidget*) (nullptr empties it).
  std::function<QWidget*()> ChartHost;
  // TMainClinica of a module kind (1, 4, 6), placed in the host and shown; it offers
  // the invokable SetReadOnly().
  std::function<QWidget*(QWidget* host, int kind)> MainClinica;

  // (end of the chart window)

  // --- the accounting folder window (registered by main/billing: RegisterBillingDialogs()).
  // TMainContabFrm "Cartella contabile": made in the main window's document area and
  // shown; nullptr without a main window. It offers the invokable FormActivate(),
  // CalcolaSaldoTot() and SetReadOnly().
  std::function<QWidget*()> MainContab;

  // (end of the accounting folder window)

  // --- the supplier side (registered by main/billing: RegisterFornDialogs()).
  // TMainContabFornFrm "Fornitori": made in the main window's document area and
  // shown; nullptr without a main window. It offers the invokable SetReadOnly().
  std::function<QWidget*()> MainContabForn;
  // TFornDelPeriodoDlg "Eliminazione contabilità fornitori" over every open data file, modal.
  std::function<void()> FornDelPeriodo;
  // TGeneraScadenzeDlg "Genera Scadenze" on the current row of IBContabFat: its due
  // dates appended to IBContabScad; true on OK (the supplier invoice dialog then
  // marks the invoice INSCADENZA '1').
  std::function<bool()> GeneraScadenze;

  // (end of the supplier side)

  // --- pathologies and the reference-table update (registered by main/chart/forms:
  //     RegisterRefTableDialogs()).
  // TImpPatologieEditDlg on the pathology table; mode: chart::TPatologie::DlgMode
  // (0 edit, 1 pick, 2 show). True on OK.
  std::function<bool(chart::TPatologie& pathologies, QWidget* parent, int mode)> ImpPatologieEdit;
  // TImpPatologieSelCodDlg "SelezionaPrestazioni": the chosen codes joined by ", "; true on OK.
  std::function<bool(ds::DataSet& priceLists, QWidget* parent, QString& codes)> ImpPatologieSelCod;
  // TXmlDaUrlDlg "Aggiorna Da Web" on the configuration database, modal.
  std::function<void(db::Database& config, QWidget* parent)> XmlDaUrl;

  // (end of pathologies and the reference-table update)

  // --- small registry dialogs (registered by main/registry: RegisterSmallRegistryDialogs()).
  // TVaiADlg "All'avvio vai a": writes or deletes "AutoLogon"/"GoTo"; true on OK.
  std::function<bool()> VaiA;
  std::function<std::unique_ptr<ICentralFilesDialog>()> ImpFileCentralizzati;
  // TStRegCloudDlg "Stampa Registrazione Curanimbus", modal: the registration's
  // "usr", "pwd", "url_studio", "nome", "cognome"; sample: no patient loaded.
  std::function<void(const QMap<QString, QString>& obj, bool sample)> StRegCloud;
  // Tclient_closeFrm "Chiusura Lumetra": made with its tag (1 the workstation that
  // asked, 0 the others), not shown yet; it frees itself when it closes.
  std::function<QWidget*(int tag)> ClientClose;

  // (end of small registry dialogs)

  // --- image store dialogs (registered by main/images/forms: RegisterImageDialogs()).
  // TImgImpFileDlg "Salvataggio immagini per singolo file" (images true) or
  // "Salvataggio documenti per singolo file", modal, on the active data files.
  std::function<void(QWidget* parent, bool images)> ImgImpFile;

  // --- the image archive (registered by main/images/archive: RegisterImageArchive()).
  // TMainImgFrm "Immagini": made in the main window's document area and shown;
  // nullptr without a main window. Invokable FormActivate().
  std::function<QWidget*()> MainImg;
  // TImgSelezionaDlg "Seleziona immagine": the current patient's images; autoId in:
  // the linked image (0 none), out: the chosen one, 0 to drop the link; true on OK.
  std::function<bool(QWidget* parent, int& autoId, bool onlyFileImg, bool canUnlink)> ImgSeleziona;

  // --- letters (registered by main/images/letters: RegisterLetterWindows()).
  // Tstampalettera1collegaDlg with the given caption over every template ("Tutti") of the
  // configuration database (the data module's when null): the chosen template's text in
  // rtf; false when none was chosen.
  std::function<bool(QWidget* parent, db::Database* config, const QString& caption, QString& rtf)> SceltaDocumento;
};

// The table of the program's dialogs (empty entries until registered).
TDMDialogs& DMDialogs();
// Logs that a dialog is not part of this program (log "messaggi"): the command does nothing.
void DialogMissing(const char* dialog);
