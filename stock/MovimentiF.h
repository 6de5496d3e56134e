#pragma once
// The movement screens of the stock main window: "Carichi" (TCarichiF, also the
// loading of an order's goods), "Scarichi" (TScarichiF, single products or a
// kit) and "Perdite" (TPerditeF). Each shows its entry frame, the current
// product and the rows entered since the screen opened.
#include <QDate>

#include "MagaFrm.h"
#include "PrintTable.h"
#include "Report.h"

class QComboBox;
class QLabel;
class QListView;
class QRadioButton;
class QPushButton;
class QStackedWidget;
class QWidget;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;
class TCarichiFrame;
class TScarichiFrame;
class TPerditeFrame;
class TProdotFrameView;
class TStockNavigator;

class TCarichiF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TCarichiF(TDMMag& dm, QWidget* parent = nullptr);
  ~TCarichiF() override;
  TDMMag& dm;
  TCarichiFrame* CarichiFrame;
  TProdotFrameView* ProdotFrameView;
  ui::TGridView* cxGrid1DBTableView1;
  QLabel* LabelOrdine;   // the current order's NOME, shown while loading an order
  QWidget* PanelEsci;    // "Esci", shown while loading an order
  TStampaTable kbmMemCar;
  rpt::Report frxReport1;

  void Avvia() override {}
  void PrepareReport() override;
  // The arrived and not yet loaded lines of the current order loaded, each with its
  // line marked; then the window shown modally. The lines loaded (-1 on a failure, told).
  int CaricaDaOrdine(const QDate& Data, const QString& num);
  // How CaricaDaOrdine shows the window (exec by default; tests replace it).
  static std::function<int(QDialog&)> RunOrderWindow;

private:
  bool m_follow = true;
};

class TScarichiF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TScarichiF(TDMMag& dm, QWidget* parent = nullptr);
  ~TScarichiF() override;
  TDMMag& dm;
  QRadioButton *RadioSingolo, *RadioDistinta;  // "Metodo di scarico"
  QStackedWidget* Pages;
  TScarichiFrame* ScarichiFrame;
  TProdotFrameView* ProdotFrameView;
  ui::TGridView* GridDistinte;     // "Nome distinta"
  ui::TGridView* GridDettDistinta; // "Prodotti della distinta", "Quantità"
  TStockNavigator* NavDettDistinta;
  QComboBox* ComboDestinatario;
  QPushButton *BtnScarica, *BtnGestioneDistinte;
  ui::TGridView* cxGrid1DBTableView1;
  TStampaTable kbmMemScar;
  rpt::Report frxReport1;

  void Avvia() override {}
  void PrepareReport() override;
  void SetMetodo(bool distinta);
  // "S&carica": the selected kit unloaded for the remembered patient and treatment.
  void ScaricaDistinta();
  void GestioneDistinte();
};

class TPerditeF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TPerditeF(TDMMag& dm, QWidget* parent = nullptr);
  ~TPerditeF() override;
  TDMMag& dm;
  TPerditeFrame* PerditeFrame;
  TProdotFrameView* ProdotFrameView;
  ui::TGridView* cxGrid1DBTableView1;
  TStampaTable kbmMemPerd;
  rpt::Report frxReport1;

  void Avvia() override {}
  void PrepareReport() override;
};

// "Carichi", "Scarichi", "Perdite" in the main window's screen table.
void RegisterMovementScreens();

}  // namespace stock
