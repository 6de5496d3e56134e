#pragma once
// TEsteticaPrescrDlg "Prescrizione": a patient's prescriptions of cosmetics, drugs,
// examinations and other items, printed with notes and the operator's signature.
// It owns the catalogue's datasets (FARM_PREF, the four kinds of POSOLOGIE, the
// list names), which the catalogue dialog works on: whoever opens the catalogue
// creates a prescription dialog first (hidden when only the catalogue is wanted)
// and frees it last.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <memory>

#include "EsteticaFarmaci.h"
#include "IpcTypes.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTextEdit;
class QToolButton;
class TDMClt;
class TEsteticaFarmacoSelectDlg;
struct TLMVarCommon;
namespace db {
class Database;
class Transaction;
}  // namespace db
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
class SqlDataSet;
}  // namespace ds
namespace ipc {
class Window;
}
namespace rpt {
class Report;
struct ReportObject;
}  // namespace rpt

class TEsteticaPrescrDlg : public QDialog {
  Q_OBJECT
public:
  // The creation steps: the data module by name, the patient's or the memory
  // datasets, the catalogue's datasets and the schema patches.
  explicit TEsteticaPrescrDlg(QWidget* owner);
  ~TEsteticaPrescrDlg() override;

  // Published fields.
  QString FcurOp;            // in: operator initials
  bool isnuova = false;      // in: new-prescription mode
  int IdxBiotipo = -1;       // in: the chart's skin type, -1 none
  bool isDirtyPrescr = false;  // out: a prescription or a line was posted or deleted
  bool isloading = true;
  QLabel* LabelBioTipo = nullptr;

  // Head and lines: the patient file's, or the memory twins without a patient.
  ds::SqlDataSet *IBPrescrizioni = nullptr, *IBPrescr_dett = nullptr;
  ds::MemDataSet *MemPrescrizioni = nullptr, *MemPrescr_dett = nullptr, *kbmMemTableNote = nullptr;
  ds::DataSet* Testa() const;
  ds::DataSet* Righe() const;
  bool Memoria() const { return FMemoria; }
  // The catalogue (configuration database, shared transaction).
  ds::SqlDataSet *IBFarmaci = nullptr, *IBPosologie = nullptr, *IBAziende = nullptr, *IBSottoTipi = nullptr,
                 *IBTipi = nullptr, *IBListeFarmaci = nullptr;
  ds::SqlDataSet* Kind(int tipo) const;
  estetica::TFarmaciStore& Store() { return *FStore; }
  // Catalogue lookups by ID of a kind (brands, sub-types, types).
  QString DescrizioneKind(int tipo, int id) const;
  int IdKind(int tipo, const QString& descrizione) const;  // -1 when none
  // A new short-list row, numbered by the store; the kind's dataset reread.
  int AggiungiKind(int tipo, const QString& descrizione);
  int GetIdFarmaco(const QString& nomefarmaco, const QString& nomelista, const QDomElement* nodeFarmaco);

  // Commands.
  QAction *ActionAdd = nullptr, *Action1 = nullptr, *ActionProtocollo = nullptr;
  void ActionAddExecute(bool silenzioso = false);
  // The same-day rule: false when the user cancelled the command.
  bool RegolaStessoGiorno();
  void AggiungiClick();   // "Aggiungi": the catalogue as a picker
  void NuovaClick();      // "Nuova"
  void PrescriviClick(int index);
  void NoteClick();
  // Catalogue maintenance ("Elementi delle prescrizioni"), unfiltered.
  void ElementiClick();

  // Printing.
  rpt::Report* frxReport = nullptr;
  QComboBox* ComboBoxReport = nullptr;  // the group's templates, filled by the main program
  QMenu* ReportElenco = nullptr;
  void RegistraReport();
  void CaricaMenuReport();
  void ReportMenuClick(int index);
  int PrimaDiStampa();  // 1025
  ipc::HWND Handle() const;

  // Signature of the prescription's operator.
  void MostraFirma(const QString& sigla);
  QImage Firma;
  QLabel* ImageFirma = nullptr;

  // Controls.
  QComboBox* AdvOfficeRadioGroup1 = nullptr;  // "Prescrivi"
  QPushButton *BtnNuova = nullptr, *BtnAggiungi = nullptr, *BtnProtocollo = nullptr, *BtnEsci = nullptr;
  QToolButton *BtnP = nullptr, *BtnStampa = nullptr;
  QTableView *cxGridPrescr = nullptr, *cxGridDett = nullptr;
  QPushButton* LabelNote = nullptr;
  QTextEdit* cxDBRichEditNote = nullptr;
  QSplitter* cxSplitter1 = nullptr;
  QWidget* PanelLista = nullptr;

  // The catalogue dialog while one exists (set by it).
  QPointer<TEsteticaFarmacoSelectDlg> Catalogo;
  // Test seam: the program's folder where "FarmaciImp.xml" is looked for.
  static QString (*CartellaProgramma)();

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void CreaDatasets(db::Database* paziente);
  void CreaControlli();
  void FormShow();
  void DopoPostComune(ds::DataSet& d);
  TLMVarCommon ReportRecord(const QString& gruppo, bool conReport) const;
  void SendMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  ipc::LRESULT WndProc(ipc::HWND h, ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);
  void ImpostaVariabili();
  void OggettoStampa(rpt::ReportObject& o);
  void NomeRigaCambiato();
  int NuovoIdTesta();
  int NuovoIdRiga();

  TDMClt* FDM = nullptr;
  ds::SqlDataSet* FAn = nullptr;
  ds::DataSet* FOperatori = nullptr;
  db::Database* FConfig = nullptr;
  db::Transaction* FTrConfig = nullptr;
  std::unique_ptr<db::Transaction> FTrPropria;  // without a data module: one of its own
  std::unique_ptr<estetica::TFarmaciStore> FStore;
  ipc::Window* FWindow = nullptr;
  ds::DataSetModel *FModelTesta = nullptr, *FModelRighe = nullptr;
  bool FMemoria = false;
  bool FMostrato = false;
  bool FSincronizzaNome = false;
  int FIdNuova = -1;  // the prescription made by the new-prescription mode
  int FRigheMemoria = 0;
};

// The one current instance of each dialog class (null when none).
extern TEsteticaPrescrDlg* EsteticaPrescrDlg;

// Opens the prescription dialog for the chart (the dialog table's entry): true
// when prescriptions changed.
class TCartelleEstetica;
bool ApriPrescrizioni(TCartelleEstetica& chart);
// Opens the catalogue for maintenance behind a hidden prescription dialog
// ("Personalizza Elenco Elementi").
bool ApriElencoElementi(QWidget* owner, int sottotipo);
