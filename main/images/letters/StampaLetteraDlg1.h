#pragma once
// TStampaLetteraDlg1 "Gestione documenti": the patient's documents window. Page 0
// "Nuovo" (tasks), 1 "Da Emettere" (letters and resources to issue), 2 "Situazione"
// (issued documents), 3 templates (printing, or template management), 4 never shown.
// One file per page (StampaLetteraPagina*.cpp), the signatures in StampaLetteraFirma.cpp;
// the template store (DocumentStore.h) holds the template SQL.
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "DataSetModel.h"
#include "DocumentStore.h"
#include "IpcTypes.h"
#include "letters/DocumentsWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTextEdit;
class QWidget;
class TDMClt;
namespace db {
class Transaction;
}
namespace ipc {
class Window;
}
namespace rpt {
class Report;
}

class TStampaLetteraDlg1 : public QDialog {
  Q_OBJECT
public:
  explicit TStampaLetteraDlg1(TDMClt& dm, QWidget* parent = nullptr);
  ~TStampaLetteraDlg1() override;

  // Set by the opener.
  bool showsituazione = false, showinemissione = false;
  QStringList listtipo;
  void HideDaEmettere();

  // Fields of the class.
  int CurrentPage = 0;
  bool isLoading = false, isSettings = false;
  QTextEdit* CurRichEdit = nullptr;

  void FormShow();
  // The layouts of "Lettere" (the stock ones imported when missing), loaded the first time a page
  // with the print bar or a print needs them.
  void CaricaLayout();
  void MostraPagina(int n);
  void ApriPagina3(bool settings);
  void AggiornaDocumento();    // template follow-up
  void ApriDocTemp();          // opens the current row to issue
  void IBDocTempAfterDelete(); // counted caption
  void AggiornaCaptionDaEmettere();
  void VerificaFirmaTablet(const QString& strfirma);
  QString TitoloDocumento() const;
  QString EvidenziaDocumento() const;

  // Commands.
  void SalvaDaEmettere();
  void Emetti();
  void Rimuovi();
  void Aggiungi();
  void ModificaTesto(int tag);  // 0 template, 1 row to issue, 2 printed copy
  void NuovoDocumento();
  void ModificaProprieta();
  void EliminaDocumento();
  void EsportaDocumento();
  void Collega();
  void Scollega();
  void NuovaRisorsa(bool edit);
  void ApriRisorsa();
  void RisorsaDaEmettere();
  void RisorsaEmessi();
  void FiltraTipologia();
  void CopiaPdf();
  int CopiaPdfIn(const QString& folder);  // the files copied
  // The folder "Sfoglia cartella documenti" opens; empty with the FTP message in ftp.
  QString CartellaDocumenti(bool* ftp);
  int RiposizionaFile();  // the rows moved
  void SfogliaCartella();
  void Riposiziona();
  bool CanDeleteIssued();  // the signed-row question
  void GeneraPdf();
  void EliminaInfoFirma();
  void ScegliOperatore(const QString& sigla);
  void ScegliReport(int index, bool storeDefault);  // loads the layout; stores it as default when asked
  void ApplicaTipologia();

  // Page 0.
  QStackedWidget* Pages = nullptr;
  QPushButton *NavItem0 = nullptr, *NavItem1 = nullptr, *NavItem2 = nullptr;
  QPushButton *TaskStampa = nullptr, *TaskScan = nullptr, *TaskImporta = nullptr, *TaskImpostazioni = nullptr;
  QLabel* LabelSfoglia = nullptr;
  QWidget* PanelNav = nullptr;
  // Top bar.
  QWidget* TopBar = nullptr;
  QPushButton *ButtonStampa = nullptr, *ButtonPdf = nullptr, *ButtonOpzioni = nullptr, *ButtonQR = nullptr,
              *ButtonOperazioni = nullptr;
  QComboBox *ComboReport = nullptr, *ComboInt = nullptr;
  QLabel* LabelInt = nullptr;
  QCheckBox* CheckStampaBozza = nullptr;
  QMenu *MenuOpzioni = nullptr, *MenuOperazioni = nullptr, *MenuCollegati = nullptr;
  // Page 1.
  QTableView* GridDaEmettere = nullptr;
  QTextEdit* RichDaEmettere = nullptr;
  QLabel* LabelDaEmettere = nullptr;
  QPushButton *ButtonEmetti = nullptr, *ButtonModificaDaEmettere = nullptr, *ButtonRimuovi = nullptr,
              *ButtonAggiungi = nullptr;
  // Page 2.
  QTableView* GridSituazione = nullptr;
  QComboBox* ComboTipoDoc = nullptr;
  QPushButton *ButtonCopiaPdf = nullptr, *ButtonEmail = nullptr, *ButtonCloud = nullptr, *ButtonQRFin = nullptr,
              *ButtonElimina = nullptr;
  QLabel* LabelFile = nullptr;
  QAction *ActionCloudInvia = nullptr, *ActionCloudRimuovi = nullptr, *ActionRiposiziona = nullptr;
  // Page 3.
  QComboBox* ComboCategorie = nullptr;
  QCheckBox *CheckTutte = nullptr, *CheckFiltra = nullptr;
  QListWidget* ListTipologie = nullptr;
  QLineEdit* EditCerca = nullptr;
  QTableView *GridModelli = nullptr, *GridCollegati = nullptr, *GridRisorse = nullptr;
  QTextEdit* RichModello = nullptr;
  QLabel* LabelModello = nullptr;
  QPushButton *ButtonModifica = nullptr, *ButtonSalvaDaEmettere = nullptr, *ButtonNuovoDocumento = nullptr,
              *ButtonCollega = nullptr, *ButtonScollega = nullptr, *ButtonApriRisorsa = nullptr,
              *ButtonRisorsaDaEmettere = nullptr, *ButtonRisorsaEmessi = nullptr, *ButtonNuovaRisorsa = nullptr,
              *ButtonModificaRisorsa = nullptr;
  QAction *ActionNuovoDoc = nullptr, *ActionModificaTesto = nullptr, *ActionModificaProp = nullptr,
          *ActionEsporta = nullptr, *ActionElimina = nullptr, *ActionCollega = nullptr, *ActionScollega = nullptr,
          *ActionNuovaRisorsa = nullptr;
  // Signatures.
  QWidget *PanelFirma = nullptr, *PanelTablet = nullptr;
  QLabel *ImageFirmaPaziente = nullptr, *ImageFirmaMedico = nullptr, *ImageFirmaAcquisita = nullptr,
         *LabelTabletInfo = nullptr, *LabelDocFirmato = nullptr, *LabelEliminaFirma = nullptr;
  QPushButton *ButtonFirmaPaziente = nullptr, *ButtonFirmaMedico = nullptr, *ButtonGeneraPdf = nullptr;
  QComboBox* ComboOperatore = nullptr;
  QCheckBox *CheckOp = nullptr, *CheckMemorizzaPdf = nullptr, *CheckFirmaDig = nullptr;
  QByteArray FirmaPaziente, FirmaMedico, FirmaTablet;  // PNG bytes; empty: none
  QString Sigla;
  QDateTime TabletRow;  // ID_WEBLOG of the queued signatures shown; invalid: none

  rpt::Report* frxReport = nullptr;
  std::unique_ptr<TDocumentStore> Store;
  ds::DataSetModel *ModelDaEmettere = nullptr, *ModelSituazione = nullptr, *ModelModelli = nullptr,
                   *ModelCollegati = nullptr, *ModelRisorse = nullptr;
  int ShownDocTemp = 0;  // IDDOC of the shown row to issue
  int ShownLinked = 0;   // GUID of the shown linked template
  QByteArray RtfDaEmettere, RtfModello;  // the texts printed (CurRichEdit's RTF)

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;

private:
  TDMClt& dm;
  std::unique_ptr<db::Transaction> FTrConfig;
  ipc::Window* FWindow = nullptr;
  bool FShown = false, FLayoutsLoaded = false, FTemplatesOpen = false, FTipologieFilled = false, FHideDaEmettere = false;
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  void BuildTopBar();
  QWidget* BuildPagina0();
  QWidget* BuildPagina1();
  QWidget* BuildPagina2();
  QWidget* BuildPagina3();
  QWidget* BuildFirma();
  QWidget* BuildTablet();
  void CaricaPreview(QTextEdit* edit, const QByteArray& rtf);
  void DocumentoEmesso();
  void FineStampa(int kind);
  void ApriCategorie();
  void EnableTemplateCommands();
  void MostraFirmaTablet(const QString& json, bool live);
  void PostPending();
  void ShowFirma(QLabel* image, QPushButton* button, const QByteArray& png);
};

// Fills the data module's documents-window factory.
void RegisterLetterWindows();
