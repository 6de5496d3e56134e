#pragma once
// "Personalizzazione Alimenti": the foods of the chart's catalogue, list by list,
// with their editor, the lists menu and the categories ("Gestione categorie",
// TEsteticaDieteCategorieDlg). Opened by the chart's "Alimenti" and by the diet
// form's "Personalizza Alimenti"; OK saves the catalogue (the chart does).
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTableView;
class QToolButton;
class TCartelleEstetica;
namespace ds {
class MemDataSet;
}
namespace estetica {
class TVistaAlimenti;
}

// The categories as a small table: ID and name.
class TEsteticaDieteCategorieDlg : public QDialog {
  Q_OBJECT
public:
  explicit TEsteticaDieteCategorieDlg(QWidget* parent);
  ds::MemDataSet* kbmMemCat;
  QTableView* cxGrid1;
  int idNuovo = 0;  // the ID of the last row added in this dialog
};

class TEsteticaDieteAlimentiDlg : public QDialog {
  Q_OBJECT
public:
  TEsteticaDieteAlimentiDlg(TCartelleEstetica& chart, QWidget* parent);
  ~TEsteticaDieteAlimentiDlg() override;

  int lastCat = 0;  // the category a new food takes
  QComboBox *cxImageComboBoxCat, *cxImageComboBoxLista, *cxDBImageComboBoxCat;
  QLineEdit *cxTextEditCerca, *cxDBTextEditNome, *cxDBTextEditUM, *cxDBTextEditQRif, *cxDBTextEditPorzione;
  QLineEdit *cxDBTextEditCalorie, *cxDBTextEditProtidi, *cxDBTextEditLipidi, *cxDBTextEditGlucidi;
  QPlainTextEdit* cxDBMemoNote;
  QCheckBox* cxDBCheckBoxPreferito;
  QLineEdit* cxDBLabelID;
  QTableView* cxGrid1;
  QToolButton *BtCategorie, *BtCategorie2, *BtListe;
  QMenu* PopupListe;
  estetica::TVistaAlimenti* Vista;

  void Aggiungi();                        // "&Aggiungi"
  void ScegliLista(int lista);            // the list chooser's choice
  void AggiornaFiltro();                  // category and name
  void GestioneCategorie(bool daEditor);  // either "Gestione categorie"
  void NuovaLista();
  void RinominaLista();
  void EliminaLista();
  void SvuotaLista();
  void EsportaLista();
  void ImportaLista();
  void done(int r) override;

private:
  void riempiCategorie();  // the filter and the editor's box from the category filter entries
  void riempiListe();
  int indiceLista() const;  // the current list's entry; -1 when none
  void mostraCorrente();
  void decimali(QLineEdit* e, bool interi);
  bool eventFilter(QObject* o, QEvent* e) override;
  TCartelleEstetica& m_chart;
};
