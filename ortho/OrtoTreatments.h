#pragma once
// The treatment rows of the orthodontic chart: the diary (IBClinNP, STATO 1) and
// the plan (IBClinPr, STATO 0) with their commands, the appointment-book proposal
// of a diary row and the treatment-time bar kept in the folder's SCLINICA row
// with ID -2. The window places the actions and widgets made here.
#include <QObject>
#include <QPointer>

#include "DataSetModel.h"
#include "IpcTypes.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class QWidget;
class TDMClt;
class TOrtoData;

// The grid model of a treatment list: "1"/"0" columns as check boxes (ticking
// "Fatto" sets the done date when it is empty and posts), the price read-only.
class TOrtoRowsModel : public ds::DataSetModel {
  Q_OBJECT
public:
  TOrtoRowsModel(ds::DataSet* rows, const QStringList& checkColumns, const QStringList& readOnly, QObject* parent);
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // A calculated column that shows a looked-up name: its editor writes the key column.
  void SetLookupColumns(const QStringList& columns) { m_lookups = columns; }

private:
  bool isCheck(int column) const;
  QStringList m_check, m_readOnly, m_lookups;
};

class TOrtoTreatments : public QObject {
  Q_OBJECT
public:
  TOrtoTreatments(TDMClt& dm, TOrtoData& data, QWidget* owner);

  QAction *ActionTerNew, *ActionTerNewPrezzo, *ActionSalvaTer, *ActionSalvaTerPr, *ActionTerDel, *ActionTerDelPrezzo,
      *ActionFattoTer, *ActionAgPrest, *ActionTempTx, *ActionGrid1Customize, *ActionGrid2Customize,
      *ActionGrid3Customize;
  QProgressBar* ProgressBarTempi;
  QLabel* LabelTempi;
  QTableView *GridDiario = nullptr, *GridPiano = nullptr, *GridTracc = nullptr;  // set by the window
  QLabel* LabelTotali;  // the plan's footer: sums of PREZZO and PREZZO_CONV

  ds::DataSet* Rows(int tag) const;  // 1 diary, 0 plan
  void NuovaTerapia(int tag);
  void Salva(int tag);
  void Elimina(int tag);
  void Fatto();
  void PrestazioneInAgenda();
  void TempiTrattamento();
  // The bar from the folder's time row, made with the defaults when missing.
  void AggiornaTempi();
  void ResetTempi();  // the folder went: bar at rest
  // "Pr Convenz." shown by the folder's convention.
  void ColonnaConvenzione();
  void UpdateActions();
  void UpdateTotals();
  // Column choice of a grid ("Personalizza campi").
  void CustomizeColumns(QTableView* grid);
  // Sends a message to the main window (0 when there is none).
  static ipc::LRESULT ToMain(ipc::UINT msg, ipc::WPARAM w, ipc::LPARAM l);

private:
  void ShowError(const std::exception& e);
  TDMClt& m_dm;
  TOrtoData& m_data;
  QWidget* m_owner;
  bool m_timePending = false;
};
