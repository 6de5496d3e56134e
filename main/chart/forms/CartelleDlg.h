#pragma once
// TCartelleDlg "Dati cartella": the folder row being inserted or edited in a
// property grid (`cxDBVerticalGrid1`) by category: "Dettaglio cartella clinica",
// "Dati Contabili" (shown only), "Predefiniti". OK stores the row (a refused post
// keeps the dialog open with the reason); Cancel leaves the row as it was.
#include <QDialog>
#include <QList>
#include <QStringList>

#include "FolderDefaults.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
namespace ds {
class DataSet;
}
namespace ui {
class PropertyGrid;
}

class TCartelleDlg : public QDialog {
  Q_OBJECT
public:
  // types: the configuration's folder types, used when the module's own cannot be read.
  TCartelleDlg(ds::DataSet& folder, const QStringList& types, QWidget* parent = nullptr);
  ~TCartelleDlg() override;

  ui::PropertyGrid* cxDBVerticalGrid1;
  QLabel* LabelNumero;        // the folder's number
  QLabel* ImageStato;         // the state picture of DISATTIVA
  QComboBox* EditTipo;        // TIPO: the types of the folder's module
  QComboBox* EditModulo;      // MODULO: the module definitions
  QCheckBox* CheckChiusa;     // DISATTIVA "1" when ticked
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QPushButton* BtnHelp;       // manual page 3

  void showEvent(QShowEvent* e) override;
  void accept() override;   // stores the layout, posts the row
  void reject() override;   // cancels the row's pending edit

  void ModuloScelto();      // the module list closed on a choice
  void TipoScelto();        // the type list closed on a choice
  void SfondoGrafico();     // "Sfondo grafico": the background chooser
  void Personalizza();      // the field chooser
  // The picture index of a DISATTIVA value (0 -> 0, 1 -> 1, 2 -> 3, 3 -> 4, 4 -> 6); -1 keeps it.
  static int StateImage(const QString& disattiva);

private:
  void FillTypes();
  void CopyTypeDefaults(const chart::TFolderType& t);
  int module() const;
  ds::DataSet& m_folder;
  QStringList m_fallbackTypes;
  QList<chart::TFolderType> m_types;
  bool m_wasClosed = false;
  bool m_isNew = false;
  bool m_loading = true;
};

// Fills the data module's entry for this dialog.
void RegisterFolderDialogs();
