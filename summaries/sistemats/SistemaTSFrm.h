#pragma once
// TSistemaTSFrm "Invio Telematico SistemaTS": the health-expense records of the
// period (TSistemaTSRecords) and their sending (TSistemaTSSender), screen of tag 27.
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

#include "Report.h"
#include "RiepForm.h"
#include "SistemaTSCorrections.h"
#include "SistemaTSRecords.h"
#include "SistemaTSSend.h"

class QAction;
class QBoxLayout;
class QMenu;
class QStackedWidget;
class QWidget;
class TSistemTSDisclDlg;
namespace db {
class Database;
}
namespace ds {
class SqlDataSet;
}
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabBar;
class QToolButton;

class TSistemaTSFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TSistemaTSFrm(QWidget* parent = nullptr);
  ~TSistemaTSFrm() override;

  void Avvia() override;
  bool CloseQuery() override;
  void PrepareReport() override;
  bool KeepsRowsWhenPrinting() const override { return true; }

  // The heading chosen in ComboIntest: settings read, sending enabled or not;
  // byUser also closes the list.
  void ApplyHeading(bool byUser);
  void ActionTSExecute();     // "Invia i record validi"
  void ActionTSRecExecute();  // "Invia record selezionato"
  void UpdateActions();
  void UpdateTabs();
  bool ListOpen() const { return m_listOpen; }
  // The tab shown (TSList) and the view that shows it.
  TSList Tab() const;
  ui::TGridView* CurrentView() const;
  // The records selected in the view shown (their ContRec); the current one when none.
  QList<int> SelectedRecords() const;

  // --- commands
  void ActionModificaExecute();  // record dialog on the current record
  void ActionAddExecute();       // "Nuova Spesa"
  // Runs the record dialog on the current record, then the corrections of what changed.
  void EditRecord(bool added);
  // Shows and hides the grid pop-up's items for the record and the tab.
  void UpdatePopup(QMenu* menu);
  void Exclude(int reason);
  void PaymentDateFromInvoiceDate();
  void ElencoPagamenti();
  void CalcoloCodiceFiscale();
  void SelezionaDocumentoRimborsato();
  void TogliConvenzione();
  void RecuperaDescrizioneEsito();
  void Requeue(const QString& op);
  void VisualizzaFattura();
  void ApriPaziente();
  void RipristinaDefault();
  void Istruzioni();
  void ScaricoResponsabilita();
  void HelpOnLine();
  void MostraDescrizioniWarning();
  void WarningsToVariation();
  // Where a view's row is red: the cell is empty (or an amount of 0) outside insertion.
  static bool IsRedCell(const QString& field, const QVariant& value);

  TSistemaTSRecords records;
  TSistemaTSSender sender{records};
  TSistemaTSCorrections corrections{records};
  bool noMsgAvvio = false;
  bool isTS = false;
  QStringList listIntest;  // "SIGLA=DESCRIZIONE" in the order of ComboIntest

  QLabel* LabelIntest;
  QComboBox* ComboIntest;
  QLabel* LabelTS1;
  QAction* ActionTSRec;
  QAction* ActionTS;
  QToolButton* BtnInvioQuorRec;
  QToolButton* BtnInvioQuor;
  QComboBox* CBRecord;
  QCheckBox* CBIntest;
  QPushButton* BtnCambioPassword;
  QPushButton* BtnApriPaziente;
  QPushButton* BtnIstruzioni;
  QPushButton* BtnDisclaimer;
  QPushButton* BtnHelp;
  QAction* ActionModifica;
  QAction* ActionAdd;
  QToolButton* BtnOpSpesa;
  QToolButton* BtnOperWarning;
  QAction* ActionMostraWarning;
  QAction* ActionWarningVariazione;
  ui::TGridView* cxGridDBSpese;    // "Record con errori"
  ui::TGridView* cxGridDBEsclusi;  // "Record esclusi"
  QStackedWidget* Views;
  QWidget* fIstruzioni = nullptr;
  std::unique_ptr<TSistemTSDisclDlg> Disclaimer;
  rpt::Report frxReport1;
  // The municipalities of the fiscal-code panels, read once from the configuration database.
  ds::DataSet* Comuni();
  QAction* Creasolorecordsurendivo1;
  QTabBar* PageControl1;
  ui::TGridView* cxGrid1DBTableViewTS;
  QFrame* PanelWait;
  QLabel* LabelWaitProgress;
  QPushButton* BtnFerma;

  // The service's site named in the confirmations.
  static QString SiteName();

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  struct Heading {
    QString sigla, descrizione;
    QByteArray sistemats, account;
  };
  QList<Heading> m_headings;
  bool m_listOpen = false;
  void loadHeadings();
  QList<TSDataFile> dataFiles() const;
  void centreWaitPanel();
  void buildHeadingBar(QBoxLayout* root);
  void buildViews();
  void buildPopup(ui::TGridView* view);
  // A run over the selected records: the waiting panel above 100, the failures said, the list re-shown.
  void runOnSelected(const std::function<void(const QList<int>&)>& run);
  void afterCorrection();
  void showFailures();
  void locateRecord(int id, int codice);
  // The record's data file of the period form (its own connection); nullptr when not reachable.
  db::Database* recordFile();
  std::unique_ptr<ds::SqlDataSet> m_comuni;
};

// "Visualizza Fattura": the customer invoice (CONTAB row by codice_cliente, autoid,
// numero_cartella) of a data file, shown with its line grid hidden on the file's
// default transaction (started by the caller). True when the user confirmed and the
// pending edit is posted; false when the invoice was not found (nothing shown) or
// the user did not confirm. The caller commits on true and rolls back on false.
// Empty until the program sets it: the command then says it is not available yet.
using TSInvoiceDialogHook =
    std::function<bool(QWidget* parent, db::Database& file, int codiceCliente, int autoid, int numeroCartella)>;
TSInvoiceDialogHook& SistemaTSInvoiceDialog();

// Registers the screen for tag 27 of the summaries program.
void RegisterSistemaTSScreen();
