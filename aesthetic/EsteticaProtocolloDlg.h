#pragma once
// TEsteticaProtocolloDlg "Protocolli": treatment protocols in protocol lists,
// their members, applying one to the current prescription, and the protocol
// exchange files. Works on the current prescription dialog's catalogue; the
// rules and SQL are estetica::TProtocolliStore's.
#include <QDialog>
#include <QList>
#include <memory>

#include "EsteticaProtocolli.h"

class QAction;
class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TEsteticaPrescrDlg;
namespace ds {
class DataSetModel;
class SqlDataSet;
}  // namespace ds

class TEsteticaProtocolloDlg : public QDialog {
  Q_OBJECT
public:
  TEsteticaProtocolloDlg(QWidget* parent, TEsteticaPrescrDlg* prescr);
  ~TEsteticaProtocolloDlg() override;

  // Published fields.
  QString listaProtocolloFilter;
  int biotipo = 0;
  // Maintenance mode.
  void ImpostaPersonalizzazione();
  bool Personalizzazione() const { return FPersonalizza; }

  // Apply mode's result: the item keys of the members ticked in "Prescrivi".
  QList<int> ElementiScelti() const;

  // Datasets (configuration database, the catalogue's transaction).
  ds::SqlDataSet *IBRicetta = nullptr, *IBMembri = nullptr, *IBLookup = nullptr;
  int ProtocolloCorrente() const;  // -1 when none

  // Commands.
  void NuovoClick();
  void AggiungiClick();
  void ActionAddExecute();
  void TuttiClick(bool on);
  void PreferitoClick();
  void ModificaClick();
  void EliminaProtocollo();
  void EliminaMembro();
  void ListaScelta(int index);
  void NuovaLista();
  void RinominaLista();
  void EliminaLista();
  void EsportaProtocollo();
  void EsportaLista();
  void ImportaProtocollo(bool lista);
  void ImportaFile(const QString& file, bool lista);  // the import of a chosen file
  void RicaricaMembri();                               // lookup and members reread, the member kept

  // Controls (component names as objectName).
  QComboBox* CBComboListeProtocolli = nullptr;
  QToolButton* BtnListe = nullptr;
  QMenu* PopupMenuListe = nullptr;
  QTableView* cxGrid1 = nullptr;
  ds::DataSetModel* cxGrid1DBTableView1 = nullptr;
  QTreeWidget* cxGrid2 = nullptr;  // members grouped by sub-type
  QCheckBox* CheckTutti = nullptr;
  QPushButton *BtnOk = nullptr, *BtnAnnulla = nullptr, *BtnNuovo = nullptr, *BtnAggiungi = nullptr,
              *BtnEliminaProtocollo = nullptr, *BtnEliminaMembro = nullptr;
  QAction *ActionAdd = nullptr, *ActionPreferito = nullptr, *ActionModifica = nullptr;
  QMenu* PopupMenuMembri = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void CreaDatasets();
  void CreaControlli();
  void CreaComboListe();
  void Riapri();
  void MostraMembri();
  int MembroCorrente() const;  // the selected member's item key, -1 none
  void SelezionaMembro(int farmaco);
  void SelezionaProtocollo(int riga);

  TEsteticaPrescrDlg* FPrescr;
  std::unique_ptr<estetica::TProtocolliStore> FStore;
  int FPickerUltimo = -1;
  class TEsteticaFarmacoSelectDlg* FPicker = nullptr;
  bool FPersonalizza = false;
  bool FMostrato = false;
};

// The openers: maintenance (chart, catalogue, prescription menu) and apply mode
// (the prescription's "Protocollo": the ticked items added to it).
bool ApriProtocolli(QWidget* owner, TEsteticaPrescrDlg* prescr);
void ApplicaProtocollo(TEsteticaPrescrDlg& prescr);
