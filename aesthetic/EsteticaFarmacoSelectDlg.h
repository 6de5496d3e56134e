#pragma once
// TEsteticaFarmacoSelectDlg "Elementi di prescrizione": the catalogue of
// prescribable items in named lists, with filters and a search; maintenance,
// picker for a prescription, and the exchange files. It owns no dataset: it works
// on the current prescription dialog's, which must exist first.
#include <QDialog>
#include <QPointer>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
class TEsteticaPrescrDlg;
class TFarmaciGridModel;
namespace ds {
class DataSetModel;
}

class TEsteticaFarmacoSelectDlg : public QDialog {
  Q_OBJECT
public:
  TEsteticaFarmacoSelectDlg(QWidget* parent, TEsteticaPrescrDlg* prescr);
  ~TEsteticaFarmacoSelectDlg() override;

  // Published fields.
  QString listaFarmcacoFilter;  // the current list
  int sottotipo = 0;            // 0..3: the "Visualizza" kind; -1 or 4: no type filter
  int ID_FARM_PREF_LAST = -1;
  bool isLoading = false;
  bool NuovoInPicker = false;  // a picker that also offers "Nuovo" (protocols)
  QAction* AzioneApplica() const { return FApplica; }

  // The openers' modes.
  void ModoPicker(QAction* applica);  // "Aggiungi" of a prescription
  void ModoManutenzione();            // the chart's and the prescription's catalogue

  // Operations used by the other dialogs.
  void RiempiCombo(int index);  // 3 types, 2 sub-types, 4 brands
  void CreaComboListe();
  void Importa(const QString& file);  // whole-data file
  int TipoScelto() const;             // ID of the type filter, -1 for "Tutti"

  // Filters.
  void ApplicaFiltri();
  void VisualizzaClick(int index);
  void RicercaCambiata(const QString& testo);
  void NoFiltri();
  void ListaScelta(int index);

  // Commands.
  void EliminaClick();
  void NuovaLista();
  void RinominaLista();
  void EliminaLista();
  void EliminaTuttiDati(bool daMenu);
  void EsportaTutto();
  void ImportaMenu();
  void EsportaLista(bool selezionati);
  void ListaKind(const QString& etichetta);  // "Tipo", "SottoTipo", "Marca"

  // Controls (component names as objectName).
  QTableView* cxGrid1 = nullptr;
  ds::DataSetModel* cxGrid1TbView = nullptr;
  QPushButton *BtnAdd = nullptr, *AdvGlowButton1 = nullptr, *BtnOk = nullptr, *BtnNuovo = nullptr, *BtnModifica = nullptr,
              *BtnElimina = nullptr, *BtnProtocolli = nullptr, *BtnNoFiltri = nullptr;
  QToolButton* BtnListe = nullptr;
  QMenu* PopupMenuListe = nullptr;
  QComboBox *CBTipo = nullptr, *CBSottoTipo = nullptr, *CBMarca = nullptr, *CBBioTipo = nullptr, *CBVisualizza = nullptr,
            *CBComboListeFarmaci = nullptr;
  QLineEdit* EditRicerca = nullptr;
  QLabel *LabelTipo = nullptr, *LabelSottoTipo = nullptr, *LabelMarca = nullptr, *LabelConta = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void CreaControlli();
  void DisponiBottoni();
  void ColonneVisualizza();
  bool Visibile();  // the row passes the list and grid filters
  void Riapri();
  void AggiornaConta();

  TEsteticaPrescrDlg* FPrescr;
  TFarmaciGridModel* FModello = nullptr;
  QPointer<QAction> FApplica;
  bool FMostrato = false;
  bool FPicker = false;
  // The grid filter: off, the choices' conditions, or the name alone.
  enum class Filtro { Nessuno, Scelte, Nome } FFiltro = Filtro::Nessuno;
  QString FRicerca;
};

// The one current catalogue dialog (null when none).
extern TEsteticaFarmacoSelectDlg* EsteticaFarmacoSelectDlg;
