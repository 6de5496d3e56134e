#pragma once
// The orders to suppliers: the order frame TOrdFrm (the current order's fields and
// navigator), the screen "Gestione ordini" (TOrdCompilF: orders filtered by state,
// their lines editable in place, the action of each state, the order e-mail) and
// the dialog "Operazioni sull'ordine" (TEmettiOrdineDlg) that moves an order on by
// one state, marks its goods arrived and loads them into stock. The rules behind
// them (numbering, line defaults, the e-mail) are rules/Ordini.
#include <QDate>
#include <QDialog>
#include <QStyledItemDelegate>
#include <QWidget>

#include "MagaFrm.h"
#include "PrintTable.h"
#include "Report.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
namespace ui {
class PropertyGrid;
class TGridView;
}

namespace stock {

class TDMMag;
class TProdotFrameView;
class TStockNavigator;

// A grid column of an editable grid that is shown only.
class TReadOnlyDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget*, const QStyleOptionViewItem&, const QModelIndex&) const override { return nullptr; }
};

class TOrdFrm : public QWidget {
  Q_OBJECT
public:
  TOrdFrm(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  ui::PropertyGrid* cxDBVerticalGrid1;
  TStockNavigator* DBNavigator1;
  QWidget* Editor(const QString& field) const;
  // Insert: a new order appended and posted at once (numbered, stored empty).
  void NuovoOrdine();
  void FornitoreClick();
  void RappresentanteClick();
  void RefreshLookups();
};

class TEmettiOrdineDlg : public QDialog {
  Q_OBJECT
public:
  TEmettiOrdineDlg(TDMMag& dm, QWidget* parent = nullptr);
  TDMMag& dm;
  QStackedWidget* PageControl1;  // one page per state
  QLabel* LabelStato;            // "Stato dell'ordine"
  QDateEdit *EditDataArrivo, *EditDataArrivato, *EditDataCaricato, *EditDataDoc;
  QLineEdit *EditImporto, *EditNumDoc;
  QPushButton* BtnEmail;         // "Componi email"
  QCheckBox *CheckArrivata, *CheckCarica, *CheckCaricaDopo;
  QPushButton *BtnOK, *BtnCancel;
  int StatoIniziale = 0;
  void done(int r) override;
  void ComponiEmail();

private:
  void updateStato();
};

class TOrdCompilF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TOrdCompilF(TDMMag& dm, QWidget* parent = nullptr);
  ~TOrdCompilF() override;
  TDMMag& dm;
  QComboBox* cxComboBoxStato;     // "In compilazione" .. "Tutti"
  QCheckBox* CheckMostraTutti;    // "Mostra Tutti"
  ui::TGridView* cxGrid1DBTableView1;  // orders
  ui::TGridView* cxGrid2DBTableView1;  // lines
  TOrdFrm* OrdFrm;
  QPushButton* BtnAzione;         // the action of the current state
  QPushButton* BtnEmail;          // "Componi Email"
  QLabel* LabelDettaglio;         // "Dettaglio ordine:" + NOME
  TProdotFrameView* ProdotFrameView;
  TStockNavigator* NavRighe;
  QPushButton* BtnNuovoProdotto;  // "Nuovo prodotto"
  QAction *ActionEmetti, *ActionArrivato, *ActionCarica, *ActionCaricaMerce;
  TStampaTable kbmMemOrd;
  rpt::Report frxReport1;

  void Avvia() override {}
  void PrepareReport() override;
  bool CloseQuery() override;
  // Filter position i: 0..3 the states, 4 "Tutti".
  void FiltroChange(int i);
  void MostraTuttiClick();
  // The action of the current state: the dialog "Operazioni sull'ordine".
  void OperazioneOrdine();
  void ComponiEmail();
  // Lines' insert: a line for a product chosen in "Ricerca Prodotto".
  void AggiungiProdotto();
  void NuovoProdotto();
  void UpdateActions();

private:
  void followLines();
  void showLineProduct();
  bool m_follow = true;
  QAction* m_action = nullptr;
};

// "Materiali Sotto Scorta" (Tag 9) and "Gestione ordini" (Tag 10) in the screen table.
void RegisterOrderScreens();

}  // namespace stock
