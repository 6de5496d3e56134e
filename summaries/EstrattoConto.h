#pragma once
// TEstrattoContoFrm "Estratto Conto": the movements of one cash desk in the period with
// a running balance from the balance carried forward since 1 January.
// TAccountStatement is the statement without windows.
#include <QDate>
#include <QStringList>
#include <vector>

#include "CashBook.h"
#include "CashRules.h"
#include "MemDataSet.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QChartView;
namespace db {
class Database;
class Query;
}

class TAccountStatement {
public:
  TAccountStatement();
  ds::MemDataSet Rows;   // dxMemData1
  ds::MemDataSet Chart;  // dxMemData2: "Entrate", "Uscite"
  QString cassa;         // the chosen cash desk
  QString intestazione;  // a heading code, empty for all
  QDate from, to;
  bool riporto = true, saldi = false;
  Currency sInizioAnno;
  void Load(const std::vector<db::Database*>& files);
  bool LoadFileMovements(int file, db::Database* d);
  bool LoadFileCarryForward(int file, db::Database* d);
  void ComputeRunningBalance();
  bool ActivateSaldi = false;
  int ContRec = 0;

private:
  // The statement's movements of one file over a span: `read` gets the open query and
  // reads its rows.
  bool query(db::Database* d, const QDate& d1, const QDate& d2, const std::function<void(db::Query&)>& read);
  void AppendRow(const QVariantMap& v);
  void BalanceRows(std::vector<std::vector<QVariant>>& rows);
  std::vector<std::vector<QVariant>> m_movements;  // the files' rows while a load reads them
};

class TEstrattoContoFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TEstrattoContoFrm(QWidget* parent = nullptr);
  ~TEstrattoContoFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  void Localize();
  void DblClick();

  TAccountStatement st;
  ds::MemDataSet dxMemData3, dxMemData4;
  QStringList listIntest;
  QComboBox *ComboBoxConti, *ComboIntest;
  QLabel *LbIntest, *LabelCashBank;
  QCheckBox *CBRiporto, *CBSaldi, *CheckBox1;
  ui::TGridView* cxGrid1DBTableEC;
  QChartView* DBChart1;
  rpt::Report frxReport1;

protected:
  void showEvent(QShowEvent* e) override;

private:
  void RefreshChart();
  void Reposition(int id, int codice);
};
