#pragma once
// TDMImpl (DMImpl): the implant chart's data module. The catalogue (MARCA,
// SERIE, IMPIANTI), the flat list of implant types (IBSelectImp) and the
// settings row (IMP_IMPLANT) on the configuration database; the patient's cases
// (IMPLANT) and the implants of the current case (IMPLANT_DET) on the patient
// file of the main data module's patient dataset. The actions' rules are here;
// their dialogs are bound by the window (ImplActions). Widget-free.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

#include "IpcTypes.h"

class QAction;
class TDMClt;
namespace ds {
class DataSet;
class SqlDataSet;
}  // namespace ds

// Messages the data module sends or posts to the chart window.
constexpr unsigned MsgImplNuovo = 1125;       // sent: place a new implant, lParam the arch
constexpr unsigned MsgImplElimina = 1225;     // posted: the current implant is about to go
constexpr unsigned MsgImplCambiaTipo = 1325;  // sent: the current implant has a new type
constexpr unsigned MsgImplRicarica = 1425;    // posted: the catalogue changed, reload the case
constexpr unsigned MsgImplNulla = 1525;       // nothing

class TDMImpl : public QObject {
  Q_OBJECT
public:
  // DataModuleCreate: dm is the main data module found by name (none: the datasets
  // stay unbound); the default catalogue when MARCA is empty.
  explicit TDMImpl(TDMClt* dm, QObject* parent = nullptr);
  ~TDMImpl() override;

  TDMClt* dmlumetra = nullptr;
  ipc::HWND HWNDImpl = 0;

  ds::SqlDataSet *IBMarca, *IBSerie, *IBImpianti, *IBSelectImp, *IBSetting, *IBImpl, *IBImplDet;
  ds::DataSet* DSAn = nullptr;     // the main data module's IBAn
  ds::DataSet* DSIBImg = nullptr;  // the main data module's IBImmagini

  QAction *ActionImp, *ActionScegliImp, *ActionCasoNew, *ActionDelImp, *ActionModImp, *ActionChangeImg, *ActionCasoSel,
      *ActionCasoDel;

  // Posts a pending edit of the current implant, then of the current case.
  void Salva();
  // The actions' enabled states; graficoPage: the chart shows its first page.
  void UpdateActions(bool graficoPage);

  // The cases and implants on the patient file of the patient dataset (bound anew
  // when the file changed), opened when a patient is loaded.
  void BindPatientFile();
  void OpenCases();
  void CloseCases();
  bool CasesOpen() const;
  bool HasCase();           // the cases are open and one is current (non-zero id)
  bool HasImplant();  // the implant rows are open and one is current
  int CurrentCase();  // ID_IMPLANT of the current case; 0 for none
  int CaseCount();   // the patient's cases

  // A new case: its id. idImg -1 = the odontogram.
  int NuovoCaso(const QDateTime& when, const QString& description, int idImg);
  // Cases closed and reopened, that case located; its implant rows opened.
  void RiapriCasi(int idImplant);
  // The case and its implants removed in one commit; the cases reopened.
  void EliminaCaso(int idImplant);
  // The current case's picture (idImg -1: unchanged), date and description.
  void CambiaImmagine(int idImg, const QDateTime& when, const QString& description);
  // The current implant takes the type current in IBSelectImp.
  void CambiaTipo();
  // Deletes the current implant, committed.
  void EliminaImpianto();
  // IBSelectImp on that code; false when it is not in the catalogue.
  bool LocateType(const QString& sigla);
  void SetPreferredFilter(bool on);
  // After the catalogue dialog: the type list reopened, the settings row posted.
  void AfterCatalogue(bool ok);

  // The patient is held by another workstation: cases and implants take no edits.
  static bool ReadOnly();
  static const QString& ReadOnlyText();

  // The window's parts of the case life cycle (Chiudi_Caso, Carica_caso).
  std::function<void()> OnCloseCase, OnLoadCase;
  // Commit retaining of the dataset's transaction (after its deletes).
  static void CommitRetaining(ds::SqlDataSet* d);
  // The key of a row posted without one comes from the generator.
  static void KeyFromGenerator(ds::SqlDataSet* d, const char* key, const char* generator);
  // A command named for the tests and the tool bars, with its caption and hint (none: "").
  static QAction* NewAction(QObject* owner, const char* name, const char* caption, const char* hint);
  // The dataset is open in edit or insert.
  static bool Editing(ds::DataSet* d);

private:
  void SeedCatalogue();
  void Guard(ds::SqlDataSet* d);
  void FollowImplantType();
};
