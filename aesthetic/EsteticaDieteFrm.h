#pragma once
// "Dietologia": a week of meals composed in the diet grid from the chart's food
// catalogue, with live daily and weekly balances and notes. Opened by the chart for
// a new or a shown diet (patient mode) and for model diets (model mode: no data
// panel); the caller reads the grid, the data and the notes after OK.
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QMenu;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class QWidget;
class TCartelleEstetica;
namespace estetica {
class TVistaAlimenti;
}

// The MIME type of a food dragged from the list (its ID) or a slot dragged in the grid ("row,col").
inline constexpr const char* kMimeAlimento = "application/x-lumetra-alimento";
inline constexpr const char* kMimeCella = "application/x-lumetra-cella-dieta";

class TEsteticaDieteFrm : public QDialog {
  Q_OBJECT
public:
  TEsteticaDieteFrm(TCartelleEstetica& chart, QWidget* parent);
  ~TEsteticaDieteFrm() override;

  int idDieta = 0;
  int curBaseRow = -1;
  Qt::KeyboardModifiers GridShift;
  QPoint cellPtOleDrag;  // (column, row) of a slot dragged in the grid; (0, 0) none

  QTableWidget* asg;
  QTextEdit* MemoDiete1;
  QWidget *PanelDati, *Panel3, *Panel5;
  QDateEdit* cxDateEditData;
  QComboBox *cxComboBoxOp, *ComboBoxTipo, *cxImageComboBoxCat, *cxImageComboBoxLista;
  QLineEdit *cxTextEditDescrizione, *cxTextEditCerca;
  QTabWidget* cxGrid1;
  QTableView *cxGrid1DBTableView1, *cxGrid1DBTableView2;  // "Tutti", "Preferiti"
  estetica::TVistaAlimenti *VistaTutti, *VistaPreferiti;
  QLabel *LabelNome, *LabelTotale, *LabelModificaNote;
  QPushButton *BtModelli, *BtDaPrec, *BtDaFile, *BtPersonalizza, *BtHelp, *BtNote, *BtSvuota, *BtEsporta, *BtOk,
      *BtAnnulla, *BtInerte;

  // The callers' handlers of the import buttons and of "Personalizza Alimenti"; a
  // button without one is hidden when the form is shown.
  std::function<void(int tag)> DietaPrecClick;
  std::function<void()> PersonalizzaClick;

  bool modificato() const { return property("Tag").toInt() == 1; }
  bool noteModificate() const;
  void ModoModello();  // model mode: no data panel, description of 15

  void SvuotaGrid();
  void InserisciAlimento(int col, int row, bool replace, int quantita);
  void Elimina();                 // the current slot emptied
  void CopiaCellaSettimana();     // "Copia cella su tutta la settimana"
  void CopiaGiornoSu(int colonna);  // "Copia giorno su": the current day onto the day's name column
  void AggiornaMenu();            // the grid's pop-up menu states
  bool CalcolaBilancioGiorno(int col);
  bool CalcolaBilancioSettimana();
  void Svuota();                  // "Svuota"
  void Esporta();                 // "Espor."
  void ModificaNote();            // "Modificare le Note"
  void MostraAiuto(QPushButton* b);
  void ChiudiAiuto();
  void AggiornaFiltro();
  void ScegliLista(int lista);
  void ImpostaPreferito(bool on);  // the list's pop-up: favourite set or cleared, the catalogue saved

  // Drag and drop on the grid (also reached through the grid's drag events).
  bool AccettaDrop(const QMimeData* mime, int row, int col) const;
  void Drop(const QMimeData* mime, int row, int col);

  QMenu* PopupGriglia;
  QAction *ActionAggiungi, *ActionSostituisci, *ActionElimina, *ActionCopiaCella;
  QMenu* MenuCopiaGiorno;

  void done(int r) override;

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void FormShow();
  void setModificato();
  void mostraAlimento();
  void inserisci(int col, int row, bool replace, int quantita, const QString& nome, int id);
  void scambia(int fromRow, int fromCol, int toRow, int toCol);
  bool cellaPasto(int row, int col) const;  // a name column, rows 1 to RowCount-4
  TCartelleEstetica& m_chart;
  struct TStreamBack;
  std::unique_ptr<TStreamBack> streamback;
  QPointer<QLabel> m_aiuto;
  bool m_mostrato = false;
};
