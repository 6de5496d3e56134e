#pragma once
// The products window "Prodotti": the list with its search, the product card and
// its picture, "Movimentazioni"; the master-data screens registered with the main
// window.
#include "MagaFrm.h"
#include "PrintTable.h"
#include "Report.h"

class QPushButton;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;
class TFotoFrame1;
class TProdotFrame;
class TRicercaProdotto;

class TProdottiF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TProdottiF(TDMMag& dm, QWidget* parent = nullptr);
  ~TProdottiF() override;
  TDMMag& dm;
  ui::TGridView* cxGrid1DBTableView1;
  TRicercaProdotto* Ricerca;
  QPushButton* BtnMovimentazioni;  // "Movimentazioni"
  TProdotFrame* ProdotFrame;
  TFotoFrame1* FotoFrame;
  TStampaTable kbmMemProd;
  rpt::Report frxReport1;

  void Avvia() override {}
  void PrepareReport() override;
  void Movimentazioni();

protected:
  void showEvent(QShowEvent* e) override;
};

// "Prodotti", "Fornitori", "Rappresentanti" in the main window's screen table.
void RegisterMasterDataScreens();

}  // namespace stock
