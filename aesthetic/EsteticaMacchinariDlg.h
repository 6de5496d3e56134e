#pragma once
// The machine buttons of the clinical-diary page: the panel built from the machine
// document, the designer TEsteticaMacchnariDlg ("Personalizzazione Bottoni
// Macchinari") and the log dialog TEsteticaMacchinariIntroDlg (one folder's uses of
// one machine, DIAGNOSI.M2).
#include <QColor>
#include <QDialog>
#include <QDomDocument>
#include <QPointer>
#include <functional>

#include "EsteticaMacchinari.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolButton;
class QFrame;
namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
}

namespace estetica {

using TClickMacchina = std::function<void(QPushButton*)>;

// Fills pnl with one button per machine of row 12 (made, defaulted or converted
// first); the buttons carry "MaskTag", "Tag", "Top", the document's colour and height,
// the panel the document's width. Returns the document read.
QDomDocument LeggiImpostazioniMacchinari(QWidget* pnl, const TClickMacchina& EventClick, ds::DataSet& DSImp);
// The buttons of a document held in memory.
void CostruisciPannelloMacchine(QWidget* pnl, const QDomDocument& doc, const TClickMacchina& EventClick);
// A machine button's colour as its stylesheet.
void ColoreBottone(QPushButton* b, const QColor& c);

class TEsteticaMacchnariDlg : public QDialog {
  Q_OBJECT
public:
  explicit TEsteticaMacchnariDlg(QWidget* parent = nullptr);

  ds::DataSet* ds = nullptr;  // the chart's IBImpDieteElettro
  QDomDocument ADoc;
  QPointer<QPushButton> curbtn;
  bool isDirty = false, isLoading = false;

  QWidget* AdvPanelElettro = nullptr;
  QSpinBox *cxSpinEdit1 = nullptr, *cxSpinEdit2 = nullptr;  // "Larghezza", "Altezza"
  QLabel *LabelTitolo = nullptr, *LabelHint = nullptr, *LabelColore = nullptr, *LabelCampi = nullptr;
  QLineEdit *EditTitolo = nullptr, *EditHint = nullptr;
  QPushButton* Shape1 = nullptr;  // the colour swatch
  QPlainTextEdit* MemoCampi = nullptr;
  QPushButton *BtnLookup = nullptr, *SPS = nullptr, *SPG = nullptr, *BtnNew = nullptr, *BtnDel = nullptr,
              *BtnSave = nullptr, *OKBtn = nullptr, *CancelBtn = nullptr;
  QToolButton* cxButton1 = nullptr;  // "Opzioni"
  QAction *ActionImporta = nullptr, *ActionEsporta = nullptr;
  QColor colore;  // the swatch's colour

  void Carica();                   // as at show
  void Seleziona(QPushButton* b);  // nullptr: the panel's background
  void Nuovo();
  void Sposta(bool su);
  void Salva();
  void Elimina();
  void ValoriCampi();
  void Importa();
  void Esporta();
  void ScegliColore();
  // Test seam: the colour dialog.
  static std::function<bool(QColor&, QWidget*)> ChooseColour;

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

private:
  void scrivi();  // ADoc into STRUCT_2, posted and committed
  void modificato();
  void aggiornaSposta();
  void abilitaEditor(bool on);
  QList<QPushButton*> bottoni() const;
  bool m_shown = false;
};

// The uses of one machine in the current folder.
class TEsteticaMacchinariIntroDlg : public QDialog {
  Q_OBJECT
public:
  explicit TEsteticaMacchinariIntroDlg(QWidget* parent = nullptr);

  ds::DataSet* DSImp = nullptr;  // IMP_MODULE (row 12)
  ds::DataSet* ds = nullptr;     // IBMacchinari: the folder's DIAGNOSI row
  int Tag = -1;                  // the machine
  QString StrDatiTipici;         // the machine document when the machine has typical records
  QStringList Campi;             // the machine's field list
  TRegistroMacchine Registro;    // the folder's log document
  bool isChanged = false, isLoading = false;

  ds::MemDataSet* kbmMem = nullptr;
  ds::DataSetModel* m_model = nullptr;
  QTableView* cxGrid1 = nullptr;
  ui::PropertyGrid* cxDBVerticalGrid1 = nullptr;
  QPushButton *BtnOk = nullptr, *BtnAnnulla = nullptr, *BtnAggiungi = nullptr, *BtnAggiungiTipico = nullptr;
  QAction *ActionAggiungi = nullptr, *ActionElimina = nullptr, *ActionPost = nullptr, *ActionCancel = nullptr;

  // Another machine: the table's structure is dropped and rebuilt at the next show.
  void Prepara(int tag, const QString& caption);
  // Structure (when none) and entries; throws lm::Error with the Italian message.
  void Carica();
  void Aggiungi();
  void AggiungiTipico();
  // The entries into M2; false (after saying why) when nothing could be stored.
  bool Salva();

protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

private:
  void ricostruisci();
  int m_nextId = 1;
};

}  // namespace estetica
