#pragma once
// The dialogs the data module opens, reached without their headers. Each
// subsystem that builds one of these windows fills its entry when the program
// starts (RegisterSearchDialogs() of main/foundation/search, RegisterRegistryDialogs()
// of main/registry, ...); the data module only calls the entry. An entry not
// filled yet is a service not built yet: the data module refuses the command and
// logs "servizio non ancora disponibile" (DialogMissing), it never pretends the
// dialog was confirmed.
//
// Each factory makes a new dialog and hands out the small interface the data
// module drives, so the data module keeps its own steps (what it sets before
// showing, what it reads after). The dialog is freed with the interface.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "Currency.h"

namespace ds {
class DataSet;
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

// --- interfaces of the folder dialogs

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
  virtual void OpenOnCloudPage() = 0;            // page 12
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

struct TDMDialogs {
  std::function<std::unique_ptr<ISearchAnDialog>()> SearchAn;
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

  // (end of money and deposit dialogs)


  // Chart-row and therapy dialogs (registered by main/chart/forms).
  std::function<std::unique_ptr<ITerapieForm>()> TerapieFrm;
  std::function<std::unique_ptr<IModTerapieDialog>()> ModTerapie;
  std::function<std::unique_ptr<ITerAllegateDialog>()> TerAllegate;

  // (end of chart-row and therapy dialogs)


  // Folder dialogs (registered by main/chart/forms).
  // TCartelleDlg "Dati cartella", modal on the folder row being inserted or edited:
  // true when it posted the row, false when it cancelled.
  std::function<bool(ds::DataSet& folder)> Cartelle;

  // (end of folder dialogs)


  // Archive-file dialogs (registered by main/foundation/admin).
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
  // TMemoTipiciClinDlg "Note Tipiche": tipo, the field's size (0: any), the text in and
  // out; true on OK.
  std::function<bool(int tipo, int maxLength, QString& text)> MemoTipiciClin;
  std::function<std::unique_ptr<IRichiamiDialog>()> Richiami;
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
};

// The table of the program's dialogs (empty entries until registered).
TDMDialogs& DMDialogs();
// Logs that a dialog is not available yet (log "messaggi").
void DialogMissing(const char* dialog);
