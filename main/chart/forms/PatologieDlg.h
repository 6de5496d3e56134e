#pragma once
// The pathology dialogs: TImpPatologieEditDlg "Impostazioni Patologie" (edit,
// pick and show modes over chart::TPatologie's table) and TImpPatologieSelCodDlg
// "SelezionaPrestazioni" (codes chosen from the price lists). Reached by the
// data module through its dialog table (RegisterPatologieDialogs).
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <memory>
#include <functional>

#include "Patologie.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;
namespace ds {
class DataSet;
class DataSetModel;
class SqlDataSet;
}  // namespace ds
namespace ui {
class PropertyGrid;
}

// Where the exchange dialogs ask for an "*.xml" file (save: a new file, with a
// proposed name; the system's dialog asks before overwriting). Tests replace it.
std::function<QString(QWidget* parent, bool save, const QString& proposed)>& XmlFileChooser();

class TImpPatologieEditDlg : public QDialog {
  Q_OBJECT
public:
  TImpPatologieEditDlg(chart::TPatologie& pathologies, QWidget* parent = nullptr);
  // Pick mode: no navigator, no multi-selection, read-only editor, the editing
  // buttons hidden, caption "Seleziona Patologia".
  void ImpostaSelezioneDiagnosi();
  // Show mode: pick mode without the list and without "Annulla".
  void ImpostaInfo();

  QTableView* cxGridPatologie;
  QPointer<ui::PropertyGrid> cxDBVerticalGrid1;
  QPushButton* BtnAppend;        // the list's navigator
  QPushButton* BtnAggiungi;      // "&Aggiungi"
  QPushButton* BtnPrestazioni;   // "Prestazioni"
  QPushButton* BtnGestioneDati;  // "Gestione Dati"
  QPushButton* BtnStruttura;     // "Struttura" (toggle)
  QPushButton* BtnSalvaXml;      // "Salva XML"
  QPushButton* BtnOk;
  QPushButton* BtnAnnulla;
  QPlainTextEdit* MemoStruttura;
  QLabel* LabelAvviso;
  QMenu* MenuDati;               // the exchange menu

  // The exchange menu's entries by their captions, for tests and the menu.
  void EseguiGestioneDati(const QString& entry);
  QStringList SelectedCodes() const;

  void done(int r) override;

private:
  void buildEditor();
  void aggiungi();
  void prestazioni();
  void struttura(bool on);
  void salvaXml();

  chart::TPatologie& m_p;
  ds::DataSetModel* m_model = nullptr;
  QStackedWidget* m_stack = nullptr;
  QWidget* m_editorHost = nullptr;
  QByteArray m_backup;
  bool m_haveBackup = false;
};

class TImpPatologieSelCodDlg : public QDialog {
  Q_OBJECT
public:
  TImpPatologieSelCodDlg(ds::DataSet& priceLists, QWidget* parent = nullptr);
  ~TImpPatologieSelCodDlg() override;
  QString Codes() const;

  QTableView* cxGridListini;   // "Listino"
  QTableView* cxGridCodici;    // Terapia, Descrizione, Tipo
  QLabel* LabelScelte;         // the chosen codes joined by ", "
  QLabel* LabelHint;

private:
  void loadCodes();
  void showChosen();
  ds::DataSet& m_lists;
  ds::DataSetModel* m_listModel = nullptr;
  ds::DataSetModel* m_codeModel = nullptr;
  std::unique_ptr<ds::SqlDataSet> m_codes;
};

void RegisterPatologieDialogs();
