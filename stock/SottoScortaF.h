#pragma once
// "Materiali sotto scorta" (TSottoScortaF): the products whose stock on hand fell
// below their minimum stock and, under them, the orders being compiled with their
// lines; and the dialog "Prodotti in ordine" (TOrdineProdottoDlg) that puts one
// product into the right order (its supplier's, else its agent's, else the current).
#include <QDialog>
#include <QVariant>

#include "MagaFrm.h"
#include "PrintTable.h"
#include "Report.h"
#include "SqlDataSet.h"

class QLabel;
class QPushButton;
namespace ui {
class PropertyGrid;
class TGridView;
}

namespace stock {

class TDMMag;
class TOrdFrm;
class TStockNavigator;

class TOrdineProdottoDlg : public QDialog {
  Q_OBJECT
public:
  TOrdineProdottoDlg(TDMMag& dm, QWidget* parent = nullptr);
  // Prepared for one product (a null key: the current order and line as they are).
  static TOrdineProdottoDlg* CreateEx(TDMMag& dm, QWidget* owner, const QVariant& idProd);
  TDMMag& dm;
  TOrdFrm* OrdFrm;                       // "Dati dell'ordine in fase di compilazione"
  ui::PropertyGrid* cxDBVerticalGrid2;   // "Dati del prodotto in ordine"
  TStockNavigator* NavRighe;
  QLabel* LabelUM;
  QLabel* LabelPrezzoTot;                // "Prezzo Totale: " + amount
  QPushButton *BtnOK, *BtnCancel;
  QWidget* Editor(const QString& rowName) const;
  void ProdottoClick();
  void UpdateTotale();
  void done(int r) override;
  // A line for the current product of PRODOTTI appended to the current order (unsaved).
  void AggiungiRiga();

private:
  void nuovoOrdine();
  void prepare(const QVariant& idProd);
};

class TSottoScortaF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TSottoScortaF(TDMMag& dm, QWidget* parent = nullptr);
  ~TSottoScortaF() override;
  TDMMag& dm;
  ds::SqlDataSet IBSottoScorta;         // the products below minimum
  ui::TGridView* cxGrid1DBTableView1;   // products below minimum
  ui::TGridView* cxGrid2DBTableView1;   // orders in state 0
  ui::TGridView* cxGrid3DBTableView1;   // their lines
  QPushButton* BtnNuovoOrdine;          // "Nuovo ordine"
  TStampaTable kbmMemProd;
  rpt::Report frxReport1;

  void Avvia() override {}
  void PrepareReport() override;
  // The button of a product row: the product put into an order through the dialog.
  void OrdinaProdotto(int row);
  // Double click on the orders or the lines.
  void MostraOrdine();
  void NuovoOrdine();
};

}  // namespace stock
