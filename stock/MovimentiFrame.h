#pragma once
// The entry frames of the stock movements: loads (TCarichiFrame), unloads
// (TScarichiFrame) and losses (TPerditeFrame). Each works on the shared
// dataset of its table in the stock data module and shows only the rows entered
// since it opened: ApriDb adds the line "where <key> > <highest key>" to the
// dataset's query, CloseDb removes it again.
#include <QDate>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QLabel;
class QPushButton;
namespace ds {
class SqlDataSet;
}
namespace ui {
class PropertyGrid;
}

namespace stock {

class TDMMag;
class TStockNavigator;

// The query lines of a dataset: add one, replace or remove the last one.
void AddQueryLine(ds::SqlDataSet& d, const QString& line);
void RemoveLastQueryLine(ds::SqlDataSet& d);
void ReplaceLastQueryLine(ds::SqlDataSet& d, const QString& line);
QString QueryLine(const ds::SqlDataSet& d, int index);  // 0-based; empty when none

class TMovimentoFrame : public QWidget {
  Q_OBJECT
public:
  TMovimentoFrame(TDMMag& dm, ds::SqlDataSet& data, const QString& table, const QString& key, QWidget* parent);
  ~TMovimentoFrame() override;
  TDMMag& dm;
  ds::SqlDataSet& Data;
  ui::PropertyGrid* cxDBVerticalGrid1;
  TStockNavigator* DBNavigator;
  QPushButton *BtnSalvaContinua, *BtnRicerca;
  QLabel* LabelUM;  // the product's unit
  QPointer<QWidget> lastctrlfocused;
  int ID_MAX = 0;   // the highest key when the frame opened

  virtual void ApriDb();
  virtual void CloseDb();
  QWidget* Editor(const QString& rowName) const;
  QWidget* EditCodice() const { return Editor(QStringLiteral("EditCodice")); }
  // "&Ricerca": the search list; on OK ID_PROD takes the chosen product.
  void Ricerca();
  virtual void SalvaContinua() = 0;
  // Posts a pending row (told on a refusal); false when it stays in edit.
  bool PostPending();
  // The product lists read again (a product added).
  void RefreshProducts();
  bool IsOpen() const { return m_open; }

protected:
  // The three product rows ("Codice", "Nome", "Cod Forn Abi" when withSupplierCode).
  void addProductRows(const QString& category, bool withSupplierCode);
  void addOperatorRow(const QString& category);
  // The product rows, then quantity, date, serial number, note and operator.
  void addMovementRows(const QString& productCaption, const QString& dataCaption, bool withSupplierCode);
  // The navigator with the frame's four hints (new, delete, save, cancel).
  void buildNavigator(const QStringList& hints);
  // The bar (navigator, "&Salva e continua", "&Ricerca", the frame's own buttons, the unit) over the grid.
  void layoutFrame(const QList<QWidget*>& buttons);
  virtual void ProductChosen() {}
  virtual void UpdateState();
  void FocusProduct();
  bool eventFilter(QObject* o, QEvent* e) override;
  void readProductNames();
  QHash<int, QPair<QString, QString>> m_names;
  QString m_table, m_key;
  bool m_open = false;
};

class TCarichiFrame : public TMovimentoFrame {
  Q_OBJECT
public:
  TCarichiFrame(TDMMag& dm, QWidget* parent = nullptr);
  QPushButton *BtnNuovoProd, *BtnCalcIva;  // "&N...", "&P..."
  // The remembered invoice reference.
  QVariant FID_Forn, FID_Rapp, FID_Fatt;
  QString Fnum_fat;
  QDate FData_Fatt;

  void ApriDb() override;
  void SalvaContinua() override;
  // The remembered reference written into a new load.
  void ApplyReference();
  void NuovoProdotto();
  void CalcolaIva();
  void Fornitore();
  void Rappresentante();

protected:
  void ProductChosen() override;
  void UpdateState() override;
};

class TScarichiFrame : public TMovimentoFrame {
  Q_OBJECT
public:
  TScarichiFrame(TDMMag& dm, QWidget* parent = nullptr);
  QPushButton* BtnAssocia;  // "&Associare a un carico" / "Visu&alizza carico"
  QVariant FPaziente, FTerapia, FID_DES;
  QString FTipo_Scar = QStringLiteral("0");

  void ApriDb() override;
  void SalvaContinua() override;
  // A new unload with the remembered patient, treatment, kind and destination.
  void AppendRemembered();
  void Associa();

protected:
  void UpdateState() override;
};

class TPerditeFrame : public TMovimentoFrame {
  Q_OBJECT
public:
  TPerditeFrame(TDMMag& dm, QWidget* parent = nullptr);
  void SalvaContinua() override;
};

}  // namespace stock
