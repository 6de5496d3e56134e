#pragma once
// "Plicometria": one skin-fold measurement of the chart (the current row of its
// measurements, in edit) with the body fat from the practice's Durnin tables,
// which the dialog also lets the user maintain and exchange as files.
#include <QDialog>

#include "EsteticaPliche.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace ds {
class DataSet;
class DataSetModel;
class MemDataSet;
class SqlDataSet;
}  // namespace ds

class TEsteticaPlicheDlg : public QDialog {
public:
  // misure: the measurements, current row in edit (DataSource1); impModule: the
  // IMP_MODULE row 10 (DataSource2); operatori: the operators (Sigla), may be null.
  TEsteticaPlicheDlg(QWidget* parent, ds::DataSet& misure, ds::SqlDataSet& impModule, ds::DataSet* operatori);
  ~TEsteticaPlicheDlg() override;

  void Calcola();
  void CaricaTabelleDurnin();
  void SalvaTabelleDurnin();
  void Coefficienti();        // the "..." button: shows or hides the tables' grid
  void ScegliTabella(int i);  // 0 men, 1 women, 2 normal
  void SalvaSuFile();         // "S"
  void CaricaDaFile();        // "C"
  bool GrigliaVisibile() const;

  ds::MemDataSet *kbmMemDurninM, *kbmMemDurninF, *kbmMemDurninNorm;
  QDateEdit* EditData;
  QComboBox* ComboOp;
  QLineEdit *EditEta, *EditPeso, *EditSesso, *EditT1, *EditT2;
  QLineEdit* EditPliche[4];
  QLabel *LabelSommaPliche, *LabelMassaGrassa, *LabelMassaMagra, *LabelPesoIdeale, *LabelGrassoEccesso;
  QPushButton *BtnCalcola, *BtnOk, *BtnAnnulla;
  QToolButton *BtnCoefficienti, *BtnSalvaXml, *BtnCaricaXml, *BtnAggiungiRiga, *BtnEliminaRiga;
  QComboBox* ComboTabelle;
  QTableView* cxGridDurnin;
  QWidget* PanelTabelle;

protected:
  void done(int r) override;

private:
  estetica::TTabelleDurnin Tabelle() const;
  ds::MemDataSet* TabellaMostrata() const;
  void MostraCalcolati();
  void PliceLasciata();

  ds::DataSet& FMisure;
  ds::SqlDataSet& FImp;
  ds::DataSetModel* FModel = nullptr;
  int FLarghezzaStretta = 0;
};

// Opens the dialog on the chart's current measurement; true when confirmed.
class TCartelleEstetica;
bool ApriPliche(TCartelleEstetica& chart);
