#pragma once
// The stock's present state as master and detail: the value of loads, unloads,
// losses and stock per product category (TRiepCatF, on four price bases) and per
// supplier (TRiepFornF), and the quantities unloaded per destination
// (TRiepScarDestF) and per therapy (TRiepScarTerF) valued at the average price,
// with the single unloads of the current product. The lists are read when the
// window opens; "Avvia" and the period do not touch them.
#include <QHash>
#include <array>

#include "MagaFrm.h"
#include "Report.h"
#include "SqlDataSet.h"

class QComboBox;
class QLabel;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;

// A summary window's body: two parts in a splitter filling owner.
void FillSplit(QWidget* owner, QWidget* first, QWidget* second, Qt::Orientation orientation = Qt::Vertical);

// The base of the four windows: a list of groups, the products of the current
// group, the report links of the group list (with the group's first template only
// the current group prints).
class TRiepGruppiF : public TMagaFrm {
  Q_OBJECT
public:
  TRiepGruppiF(TDMMag& dm, QWidget* parent);
  ~TRiepGruppiF() override;
  TDMMag& dm;
  ui::TGridView* cxGrid1DBTableView1;  // groups
  ui::TGridView* cxGrid2DBTableView1;  // products of the group
  QLabel* LabelProdotti;               // "Prodotti della categoria: ..."
  rpt::Report frxReport1;

  void Avvia() override {}
  void Anteprima() override;
  void Stampa() override;
  // Report values taken before a print limits the groups (the footers as shown).
  virtual void CaptureReportValues() {}
  // The group dataset the report's master link covers now.
  virtual ds::DataSet* ReportMaster() const = 0;
  virtual QString ReportMasterKey() const = 0;

protected:
  ui::TGridView* grid(const char* name, ds::DataSet* data, const QList<QPair<const char*, const char*>>& columns);
  // Runs a report command with the master limited to its current row when the
  // group's first template is chosen.
  void withReportRange(const std::function<void()>& fn);
};

class TRiepCatF : public TRiepGruppiF {
  Q_OBJECT
public:
  explicit TRiepCatF(TDMMag& dm, QWidget* parent = nullptr);
  ~TRiepCatF() override;
  // The pairs by price basis: average, last, average net of VAT, last net of VAT.
  ds::SqlDataSet IBRiepCat, IBRiepCatU, IBRiepCat_NI, IBRiepCatU_NI;
  ds::SqlDataSet IBProdCat, IBProdCatU, IBProdCat_NI, IBProdCatU_NI;
  QComboBox* ComboValorizza;  // "Valorizza per"
  int Basis() const { return m_basis; }
  // A choice of the list: 0..3 the pair of that basis, 4 ("Studi di Settore") the pair in use again.
  void Valorizza(int entry);
  ds::DataSet* ReportMaster() const override;
  QString ReportMasterKey() const override { return QStringLiteral("SIGLA"); }
  ds::SqlDataSet& Master() { return *m_masters[size_t(m_basis)]; }
  ds::SqlDataSet& Detail() { return *m_details[size_t(m_basis)]; }
  void CaptureReportValues() override;

private:
  std::array<ds::SqlDataSet*, 4> m_masters{};
  std::array<ds::SqlDataSet*, 4> m_details{};
  int m_basis = 0;
  QHash<QString, QString> m_totals;  // "TOT_CARICHI" .. "TOT_GIACENZE"
  void openPair();
};

class TRiepFornF : public TRiepGruppiF {
  Q_OBJECT
public:
  explicit TRiepFornF(TDMMag& dm, QWidget* parent = nullptr);
  ~TRiepFornF() override;
  ds::SqlDataSet IBRiepForn, IBProdForn;
  ds::DataSet* ReportMaster() const override { return const_cast<ds::SqlDataSet*>(&IBRiepForn); }
  QString ReportMasterKey() const override { return QStringLiteral("ID_FORN"); }
};

// The unload breakdowns: the list at the left (destinations or therapies), the
// products unloaded for it, the single unloads of the current product.
class TRiepScarGruppoF : public TRiepGruppiF {
  Q_OBJECT
public:
  ~TRiepScarGruppoF() override;
  ds::SqlDataSet IBGruppi;   // destinations of kind 0, or therapies
  ds::SqlDataSet IBRiepCat;  // products of the group with their value
  ds::SqlDataSet IBProdCat;  // unloads of the product
  ui::TGridView* cxGridGruppi;
  ui::TGridView* cxGrid3DBTableView1;
  QLabel* LabelScarichi;  // "Scarichi prodotto: <code>"
  ds::DataSet* ReportMaster() const override { return const_cast<ds::SqlDataSet*>(&IBGruppi); }
  // Double clicks: the product card (then the products read again when it closes
  // with OK), the movements of the unload's product.
  void ApriProdotto();
  void ApriMovimenti();

protected:
  TRiepScarGruppoF(TDMMag& dm, QWidget* parent, bool therapies);
  const bool m_therapies;
};

class TRiepScarDestF : public TRiepScarGruppoF {
  Q_OBJECT
public:
  explicit TRiepScarDestF(TDMMag& dm, QWidget* parent = nullptr);
  QString ReportMasterKey() const override { return QStringLiteral("SIGLA"); }
};

class TRiepScarTerF : public TRiepScarGruppoF {
  Q_OBJECT
public:
  explicit TRiepScarTerF(TDMMag& dm, QWidget* parent = nullptr);
  // A therapy has a row per phase: the first template prints the phase under the cursor.
  QString ReportMasterKey() const override { return QStringLiteral("TERAPIA;FASE"); }
};

}  // namespace stock
