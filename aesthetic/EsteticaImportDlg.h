#pragma once
// The catalogue's imports: TEsteticaFarmacoImportDlg "Inportazione farmaci" (a
// single-list file into the current list) and TEsteticaImportadaGdbDlg (items of
// one type from another configuration database). The work is done by
// estetica::TImportaFarmaci; these windows show and choose.
#include <QDialog>
#include <memory>

#include "EsteticaImporta.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TEsteticaPrescrDlg;
namespace db {
class Database;
}
namespace ds {
class DataSetModel;
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TEsteticaFarmacoImportDlg : public QDialog {
  Q_OBJECT
public:
  TEsteticaFarmacoImportDlg(QWidget* parent, TEsteticaPrescrDlg* prescr);
  ~TEsteticaFarmacoImportDlg() override;

  // Published fields.
  QString fname;
  QString listaCorrente;

  // Reads fname into the table; throws lm::Error ("File non valido").
  void Carica();
  void ImportaClick();
  QString FileBackup() const;  // the name "Crea backup" writes

  ds::MemDataSet* Tabella = nullptr;
  ds::DataSetModel* Modello = nullptr;
  QTableView* cxGrid1 = nullptr;
  QLabel* LabelNota = nullptr;
  QComboBox *RGAzione = nullptr, *RGRecord = nullptr;
  QCheckBox* CheckBackup = nullptr;
  QPushButton *BtnImporta = nullptr, *BtnCancel = nullptr;

private:
  TEsteticaPrescrDlg* FPrescr;
  std::vector<estetica::TRigaLista> FRighe;
};

class TEsteticaImportadaGdbDlg : public QDialog {
  Q_OBJECT
public:
  TEsteticaImportadaGdbDlg(QWidget* parent, TEsteticaPrescrDlg* prescr);
  ~TEsteticaImportadaGdbDlg() override;

  ds::SqlDataSet* DataSetImport = nullptr;  // the target: the catalogue dataset
  QString lista;                            // the catalogue's current list

  // The source database (any previous connection closed first), then its rows.
  void ApriFile(const QString& file);
  void Aggiorna();  // the source query again (the type box)
  void ImportaClick();
  int Importate() const { return FImportate; }

  QLineEdit* EditTipo = nullptr;
  QCheckBox* CheckCancella = nullptr;
  QPushButton *BtnApri = nullptr, *BtnImporta = nullptr, *BtnEsci = nullptr;
  QTableView* cxGrid1 = nullptr;
  ds::DataSetModel* Modello = nullptr;

private:
  TEsteticaPrescrDlg* FPrescr;
  std::unique_ptr<db::Database> FSorgente;
  ds::SqlDataSet* FQuery = nullptr;
  QString FFile;
  int FImportate = 0;
};

// The catalogue's commands: "Importa" of a single list (file chosen first) and
// "Importa tipi da database".
class TEsteticaFarmacoSelectDlg;
void ImportaListaDaFile(TEsteticaFarmacoSelectDlg& catalogo, TEsteticaPrescrDlg& prescr);
void ImportaTipiDaDatabase(TEsteticaFarmacoSelectDlg& catalogo, TEsteticaPrescrDlg& prescr);
