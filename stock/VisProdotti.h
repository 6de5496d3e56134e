#pragma once
// The product lists other windows open to show or choose a product (the plain
// list "Prodotti" and the search list "Ricerca Prodotto"), the search box they
// share with the products window, and the window with every load, unload and loss
// of one product ("Movimentazioni per prodotto").
#include <QDialog>
#include <QWidget>

#include "MagaFrm.h"
#include "Report.h"
#include "SqlDataSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QWidget;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;

extern const char* const MagazzinoKey;  // "\Software\Quor Software\Lumetra\Magazzino"

// "Ricerca": the search column ("Codice", "Nome", "Ean", supplier's product code,
// kept as "Search Item") and the search box, a filter on the grid: the column LIKE
// "%" + text + "%" without case, the typed "%" and "_" acting as wildcards.
class TRicercaProdotto : public QWidget {
  Q_OBJECT
public:
  TRicercaProdotto(ui::TGridView* grid, const QString& label, const QStringList& items, QWidget* parent = nullptr);
  QComboBox* ComboSearch;
  QLineEdit* EditSearch;
  static const QStringList& SearchFields();  // CODICE, NOME, EAN, CODICE_FORN
  QString SearchField() const;
  void SetSearchItem(int item);  // the column chosen: shown and focused
  void ApplyText(const QString& text);
  void RestoreSearchItem();
  void StoreSearchItem() const;

private:
  ui::TGridView* m_grid;
};

// The plain list "Prodotti": one at a time, positions under "…\lumetra\formpos".
class TVisProdCorrentiFrm : public QDialog {
  Q_OBJECT
public:
  TVisProdCorrentiFrm(TDMMag& dm, QWidget* parent = nullptr);
  ~TVisProdCorrentiFrm() override;
  TDMMag& dm;
  ds::SqlDataSet IBDataSet1;  // "select * from PRODOTTI"
  ui::TGridView* cxGrid1DBTableView1;
  QWidget* PanelOK;           // "&OK", "&Cancel": shown for a caller that chooses
  QPushButton *BtnOK, *BtnCancel;
  // Positions the products dataset on the list's current product.
  void Choose();
  int CurrentId() const;
  // The query read again, positioned on the product.
  void Reload(int idProd);

protected:
  void build(const QList<QPair<QString, QString>>& columns);
};

// The search list "Ricerca Prodotto".
class TVisProdCorrentiExFrm : public TVisProdCorrentiFrm {
  Q_OBJECT
public:
  TVisProdCorrentiExFrm(TDMMag& dm, QWidget* parent = nullptr);
  ~TVisProdCorrentiExFrm() override;
  TRicercaProdotto* Ricerca;
};

// "Movimentazioni per prodotto": the loads, unloads or losses of one product, shown
// modally; while it is open it is the current stock window.
class TDetCarScarProdFrm : public TMagaFrm {
  Q_OBJECT
public:
  TDetCarScarProdFrm(TDMMag& dm, int idProd, QWidget* parent = nullptr);
  ~TDetCarScarProdFrm() override;
  // The window in a modal frame over owner; the products window takes its place back after.
  static void CreateEx(TDMMag& dm, QWidget* owner, int idProd);

  TDMMag& dm;
  ds::SqlDataSet IBCarichi, IBScarichi, IBPerdite;
  QComboBox* ComboMov;  // "Movimentazioni di": "Carico", "Scarico", "Perdite"
  std::array<ui::TGridView*, 3> Views{};
  QToolBar* ToolBar;
  rpt::Report frxReport1;
  int IdProd;

  void ShowKind(int kind);  // 0 loads, 1 unloads, 2 losses
  int Kind() const;
  ui::TGridView* CurrentView() const;
  void Avvia() override {}
  // "NomeElenco" and the report's dataset "frxDBMovProdotti": the view shown.
  void PrepareReport() override;
  // A cross-table of the dataset: one row per record, one column per field whose
  // name does not begin with "I" (its label), the field's text in each cell.
  static rpt::CrossCells CrossTabCells(ds::DataSet& d);
  // The group's templates; the shipped file added when the group has none.
  void LoadTemplates();
  // "Esporta": the shown view.
  void ExportReport() override;
};

}  // namespace stock
