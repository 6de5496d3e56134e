#pragma once
// TRegFatDlg "Fattura": the invoice editor on the current row of the data module's
// invoices dataset (IBContabFat). A new invoice gathers the folder's done, not yet
// invoiced treatments (kbmMemTableList), composes its lines (kbmMemTable1) and its
// totals with the rules of InvoiceRules.h; "Ok" saves row, lines and chart links as
// one unit and registers the payment or due dates asked for; "Annulla" withdraws a
// new invoice and gives its number back. An existing invoice shows its stored lines.
//
// Files: RegFat.cpp (window, opening, heading and kind), RegFatLines.cpp (treatment
// list, lines, totals), RegFatSave.cpp (Ok, Annulla, saving, "Riemetti",
// "Modifica Manuale").
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "Currency.h"
#include "InvoiceRules.h"
#include "PrintMenu.h"
#include "patient/HealthCardWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class TDMClt;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ui {
class PropertyGrid;
}  // namespace ui
namespace ipc {
class Window;
}  // namespace ipc
namespace rpt {
class Report;
}  // namespace rpt
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TRegFatDlg : public QDialog, public IHealthCardWindow {
  Q_OBJECT
public:
  explicit TRegFatDlg(ds::SqlDataSet* invoices, QWidget* parent = nullptr);
  ~TRegFatDlg() override;

  // A health card read in front: the holder's data (or a barcode's revenue stamp) go to the invoice row.
  Kind CardKind() const override { return Kind::Invoice; }
  ds::DataSet* CardDataSet() const override;

  // --- state: the editor's fields
  bool isNuova = false, fisnuova = false, isAvviso = false;
  int copyfromid = -1;
  int AssignedNumFat = -1;
  QString curIntest, curIntestDescr, FirstIntest, OpIntest;
  Currency opPerc;
  int suddivisiPerc = 0;
  bool isscorporoiva = false;
  // Reads the folder's payments on account (opening, heading change).
  void LeggiPagamentiInConto();
  int tipoTesto = 0;
  QString PRESTNULLE;
  bool isStudiSett = false, isSuddConti = false;
  int showAllPrest = 0, showCurCiclo = 0, PrestConv = 0;
  bool foundSaldo = false;
  QDate dataLastSaldo;
  bool isAuto = false, isOperating = false, isOpening = false;
  bool ApriMulti = false, ForceReloadClin = false, IsSaveWindow = true;
  QString reportGroup;  // "Fatturazione" or "FatturazionePF"
  // Advance invoices: the amount typed, the deducted advances, the codes of the line.
  Currency impTempManuale, ImpFtAcc;
  QString codiceSettoreAcconto, codiceContoAcconto;

  // --- in-memory tables
  ds::MemDataSet* kbmMemTableList;
  ds::MemDataSet* kbmMemTable1;
  ds::MemDataSet* MemTablePrevGen;
  ds::MemDataSet* kbmOpImporti;
  ds::MemDataSet* kbmMemTableIntest;

  // --- controls (objectName = the name given here)
  QTabWidget* PageControl1;
  ui::PropertyGrid* cxDBVerticalGrid1;  // the invoice row's editors (rows named by field)
  QComboBox* cxDBLookupComboBox1;    // "Intestazione fiscale"
  QComboBox* dxDBImageTipoFat;       // "Tipo di fattura"
  QComboBox* cxDBLookupComboBoxConto;
  QTableView* cxGrid1DBRegFat;
  QLabel* LabelTot;
  QCheckBox* CheckBoxConIva;         // "con Iva", three states
  QCheckBox* CheckBoxConRa;          // "con R.A."
  QCheckBox* CheckBoxBollo;          // "Applica il bollo"
  QCheckBox* CheckBoxScontaBollo;    // "Sconta Bollo"
  QCheckBox* CheckBoxPag;            // "Registra pag."
  QCheckBox* CheckBoxPagMod;         // "Modifica pag."
  QLabel* LabelInConto;              // the money on account a new invoice takes
  QComboBox* ComboBoxPrestConv;      // "Tutte le prest." / "Prest. non conv." / "Prest. conv."
  QComboBox* ComboBoxImporti;        // "Tuti gli importi" / "Importi Ente" / "Importi Paziente"
  QComboBox* ComboBoxScadConv;       // the insurer share: "Metti in scadenza la quota ente" ...
  QComboBox* cxDBConvManuale;
  QWidget* PanelOp;                  // the line commands
  QPushButton *ButtonOk, *ButtonAnnulla, *ButtonImpostazioni, *ButtonSeleziona, *ButtonListino, *ButtonAggiungi,
      *ButtonInserisci, *ButtonElimina, *ButtonSalvaLinea, *ButtonAnnullaLinea, *ButtonRiemetti,
      *ButtonModificaManuale, *ButtonPercOp, *ButtonImportiOp, *ButtonImpConv, *ButtonImportoDaFatturare,
      *ButtonMarcaBollo, *ButtonSelIntest, *ButtonNoteTipiche;
  QCheckBox* CheckBoxDisabilitaAcconti;  // "Disabilita acconti"
  // Printing: the report the data module's print commands run while the editor is up.
  rpt::Report* frxReport;
  QMenu* TBXSubmenuStampa;  // the print menu
  QMenu* TBXComboReport;    // the group's templates
  QPushButton* ButtonStampa;
  QLabel* LabelPdf;           // "Apri Pdf Fattura"
  QLabel* ImageSigillo;       // the seal of a signed PDF
  QPushButton* ButtonCartellaPdf;  // ".."
  QPushButton* ButtonScollegaPdf;  // "-"
  QPushButton* ButtonEliminaMarca; // "Elimina Marca"
  // Page "Intestazione cliente": its editors are made when it is first entered.
  QWidget* PageIntestazione;
  // Page "Firma paziente".
  QWidget* PageFirma;
  QLabel *ImageFirma, *PanelQR;
  QPushButton *ButtonFirma, *ButtonQR, *ButtonGeneraPdf, *ButtonEliminaFirma;
  // Page "Sistema TS": its controls (null until then) are made when it is first entered.
  QWidget* PageSistemaTS;
  QWidget* PanelTS = nullptr;
  ui::PropertyGrid* cxDBVerticalGridTS = nullptr;
  QLabel *LabelTSStato = nullptr, *LabelImpSpesa = nullptr, *LabelDocNum = nullptr, *LabelServer = nullptr,
         *LabelRisposta = nullptr;
  QPushButton *ButtonTSInserisci = nullptr, *ButtonTSVaria = nullptr, *ButtonTSCancella = nullptr,
              *ButtonTSLog = nullptr, *ButtonTSEsito = nullptr, *ButtonTSHelp = nullptr;

  // The editor of one invoice column (cxDBVerticalGrid1's row, or the holder page's).
  QWidget* RowEditor(const QString& column) const;

  // --- called from outside
  void SetReadOnlyFolder(bool readOnly);  // "Ok" and "Impostazioni" disabled
  void SetNoModCont();
  void CreaDaPagamento();
  void AddLine(const QString& descrizione, Currency prezzo);
  int exec() override;  // the steps of showing the window, then modal

  // --- the treatment list and the lines (RegFatLines.cpp)
  void CreaElenco();
  void CreaLinee();
  void DBSumListEx1SumListChanged();  // the totals
  QList<fattura::TListRow> ListRows() const;
  QList<fattura::TLine> Lines() const;
  void SetLines(const QList<fattura::TLine>& lines);
  static QList<fattura::TLine> Written(QList<fattura::TLine> lines);  // as SetLines stores them
  void PrestConvChanged(int index);
  void ImportiChanged(int index);
  void ConIvaChanged(const QString& value);
  void ConRaChanged(bool on);
  void BolloClicked();
  void ScontaBolloClicked();
  void AggiungiLinea(bool insertHere);
  void EliminaLinea();

  // --- heading and kind (RegFat.cpp)
  void CambiaIntestazione(const QString& sigla);
  void CambiaTipoFat(const QString& kind);

  // --- variants (RegFatVariants.cpp)
  void CreaDaFattura();       // a credit note from the invoice copyfromid
  void NotaCreditoLibera();   // "Nota di credito": number, date, amount
  void ImportoDaFatturare();  // the advance amount
  void NoteTipiche();         // "Note" ellipsis: "Dati fattura"
  void ImportoConvenzionato();  // "Imp. Conven.": the insurer share typed
  void CambiaNumero();          // the number's "...": "Cambia Numero di Fattura"
  void Impostazioni();          // "Impostazioni di fatturazione"
  void Seleziona();             // "Seleziona le prestazioni da fatturare"
  void Listino();               // a line from the price list ("Prestazioni")

  // --- page "Firma paziente" (RegFatFirma.cpp)
  // The tablet signature: the JSON handed in, or (empty) the patient's queued one.
  void VerificaFirmaTablet(const QString& strfirma);
  void EliminaFirmaTablet();  // "Elimina informazioni firma"
  void FirmaDevice();         // "Firma": the patient's signature on the device
  void GeneraPdfFirmato();    // "Genera Pdf"

  // --- page "Sistema TS" (RegFatTS.cpp)
  void EntraPaginaTS();
  void InviaTS(const QString& op);  // "I", "V", "C", "L"
  void EsitoTS();

  // --- multiple invoicing (RegFatMulti.cpp, with TregfattpercentualiFrm)
  void PercentualiOperatori();  // "Percent. Op.": the tool window
  bool SalvaMulti(bool stampa); // stores (and prints) the current invoice, then its payment
  bool NuovaFatturaIntestazione(const QString& sigla);  // the next invoice, of that heading
  void ChiudiDopoMulti();       // the editor closes with OK
  ds::DataSet* dmInvoices() const;

  // --- printing (RegFatPrint.cpp)
  qint64 PrimaDiStampa(bool preview);  // 1025: -1 cancels the print
  void DocumentoEmesso();             // 1026
  void FineStampa(bool preview);      // 1028
  bool MarcaBollo();                  // "ID &Marca bollo": true when the value changed
  void EliminaMarca();
  void MostraLinkPdf();
  void ApriPdf();
  void FirmaPdf();  // the seal's click: the stored PDF signed (the Wacom application)
  void CartellaPdf();
  void ScollegaPdf();
  // The pro-forma group's template, made once: the stock "ProForma" file, else a copy
  // of the invoice template.
  void PreparaReportProForma();

  // --- closing (RegFatSave.cpp)
  bool SalvaFattura();  // false: refused or failed, the window stays open
  void Ok();
  void Annulla();
  void Riemetti();
  void ModificaManuale();
  void SelezionaIntestatario();  // holder "Seleziona": the holder taken from another patient
  void ImportiPerOperatore();    // "Importi per Op.": the dialog "Importi per operatore" on kbmOpImporti
  // Treatments that could not be linked at the last save (invoiced elsewhere meanwhile).
  QStringList NonCollegate;

protected:
  void closeEvent(class QCloseEvent* e) override;
  void reject() override;  // Esc: as "Annulla"
  void done(int r) override;  // the grid layouts stored while IsSaveWindow

private:
  TDMClt* dm;
  ds::SqlDataSet* m_fat;
  ds::DataSetModel* m_linesModel;
  QHash<QString, QWidget*> m_rows;
  std::optional<Currency> m_lordo;  // VAT-inclusive: the gross the program split
  bool m_readOnly = false, m_noModCont = false, m_manuale = false;
  bool m_riemetti = false, m_riemettiDelPag = false;  // a reissue, its deletions done at save
  int m_riemettiPag = 0;                              // the payment to delete then
  QByteArray m_firma;                                 // the patient's signature (PNG) the report prints
  ipc::Window* FWindow = nullptr;
  QPointer<class TregfattpercentualiFrm> m_multiFrm;  // "Multifatturazione" while open
  QList<int> m_multiSalvate;                          // invoices stored by the multiple invoicing under way
  bool m_multi = false;                               // a multiple invoicing is being stored                     // answers the print commands' messages
  void BuildPrint(class QBoxLayout* into);
  void OpenMessageWindow();  // FWindow, once
  void BuildPageIntestazione();  // the holder's editors, when the page is first entered
  void BuildPageTS();
  void BuildPanelTS();  // the page's controls, when it is first entered
  void BuildPageFirma();
  void MostraFirma(const QByteArray& png, bool decoded);
  std::unique_ptr<TFirmaTabletEditore> m_tablet;  // the tablet signature shown
  void ImpostaVariabili();
  void CodiciAcconto();
  QList<fattura::TLine> LineaAcconto();
  Currency DetrazioneAcconti(QList<fattura::TLine>& lines);

  QString LinesLayoutName() const;
  void RestoreLayouts();
  void SaveLayouts();
  void BuildWindow();
  void BuildTables();
  void Opening();
  void LocateHeading(const QString& sigla);
  void ApplyHeadingControls();
  void ComputeOperatorHeading(bool hasIntestTable);
  void FillPrevGen();
  void ShowInsurerControls(bool show);
  void ShowConIvaCaption();
  void LoadRowEditors();
  void SetLinesEditable(bool on);
  // The lines just written by SetLines, counted by the next totals instead of being
  // read back from the table (a credit note's 200 lines).
  std::optional<QList<fattura::TLine>> m_linesWritten;
  // Writes several columns of the invoice row (put in editing first) with its views
  // and detail datasets told once, after the last write, instead of at each one.
  void WriteInvoiceRow(const std::function<void()>& writes);
  // The line grid on the new lines (kbmMemTable1) or the stored ones (IBDetFat), with
  // the same captions either way.
  void ShowLines(bool stored);
  void SetStampBoxes(bool fromSettings);
  void SetRowReadOnly(const char* column, bool readOnly);
  void SetRowCaption(const char* column, const QString& caption);
  void ShowPagataRule();
  bool NumeroValido();
  // The treatments a new invoice links (those it bills, not those of another heading).
  QList<fattura::TListRow> PrestazioniDaCollegare() const;
  void PagamentiEScadenze();
  // The folder's payments on account (read at opening and on a heading change: see
  // LeggiPagamentiInConto) and the proposal of "Registra pag." that follows the amount
  // until the user sets the box.
  QList<fattura::TPagamentoInConto> m_inConto;
  bool m_pagScelto = false;
  void ProponiPagamento();
  void WriteRegistry(const char* value, int v);
  int ReadRegistry(const char* value, int def) const;
  void BindLinesEvents();
  void TypeColumns(fattura::TListRow& r);
  struct TTypeColumns {
    QString studioSettore, conto, descrizione;
  };
  QHash<QString, TTypeColumns> m_types;  // TIPOLOGIE by SIGLA, read once
  void ReadTreatments(const std::function<void(db::Database*, db::Transaction*)>& work);
  db::Transaction* m_readTr = nullptr;  // the opening's read transaction while it runs
  void Rebuild();  // the list and lines again, as at opening
};

// Registers the invoice editor with the data module's dialog table.
void RegisterRegFatDialog();
