#pragma once
// TRedditoForm "Reddito professionale" (tag 4): the income by account of the period
// with its cost and revenue charts; TContiFuoriRedditoDlg "Conti Fuori Reddito" (the
// accounts kept out and the three switches); TContoReplaceDlg "Sostituzione Conti".
#include <QDate>
#include <QDialog>
#include <QStringList>

#include "Income.h"
#include "Report.h"
#include "RiepForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRiepBarChart;
class TDatiGenForm;

class TRedditoForm : public TRiepForm {
  Q_OBJECT
public:
  explicit TRedditoForm(QWidget* parent = nullptr);
  ~TRedditoForm() override;
  void Avvia() override;
  void PrepareReport() override;

  // The detail of the current row of table (dxMemCosti or dxMemRicavi).
  void ApriDettaglioConto(ds::DataSet& table);
  void SpeedButton1Click();  // "Conti fuori reddito"
  void SpeedButton2Click();  // "Sostituisci conto"
  // The heading code of the choice ("" without a condition) and whether it separates VAT.
  QString ChosenHeading(bool* separatesVat) const;
  QString AnnoText() const;

  TIncome income;
  QStringList listIntest;
  QDate D1, D2;
  bool isIva = false;
  QComboBox *ComboBoxAnno, *ComboIntest;
  QLabel *LbIntest, *LbReddito, *LbRicavi, *LbCosti;
  QCheckBox *CBIva, *CBIvaRicavi, *CBRicSottoConti;
  QLineEdit* FtConto;
  QPushButton *SpeedButton1, *SpeedButton2;
  ui::TGridView *cxGrid1Costi, *cxGrid2Ricavi;
  TRiepBarChart *DBChartCosti, *DBChartRicavi;
  rpt::Report frxReport1;

private:
  QStringList m_scorporo;  // SCORPOROIVA per heading, parallel to listIntest
  void showSummary();
};

// Opens TDetContoDlg on one account row of the income (or of the kept-out list).
void OpenAccountDetail(QWidget* parent, TDatiGenForm& form, ds::DataSet& table, const QDate& d1, const QDate& d2,
                       const std::function<void(class TDetContoDlg&)>& more);

class TContiFuoriRedditoDlg : public QDialog {
  Q_OBJECT
public:
  TContiFuoriRedditoDlg(TRedditoForm& screen, QWidget* parent = nullptr);
  void Localize();
  void DettaglioClick();
  ui::TGridView* cxGrid1DBTableView1;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
  QPushButton* BtnEsci;
  bool isLoading = false;

protected:
  void showEvent(QShowEvent* e) override;

private:
  TRedditoForm& m_screen;
};

// The replacement of one account code over the ticked files, then the archive. Each
// database is done in one transaction of its own; the failed ones are named.
QStringList ReplaceAccountEverywhere(TDatiGenForm& form, const QString& oldCode, const QString& newCode);

// In a namespace: the administration pages have a dialog of the same name, linked
// into this program too.
namespace riep {
class TContoReplaceDlg : public QDialog {
  Q_OBJECT
public:
  TContoReplaceDlg(TDatiGenForm& form, QWidget* parent = nullptr);
  void AvviaSostituzione();  // "Avvia Sostituzione"
  QLineEdit *Conto1, *Conto2;
  QComboBox* LookupConto2;
  QPushButton *BtnAvvia, *BtnEsci;

private:
  TDatiGenForm& m_form;
};
}  // namespace riep
using riep::TContoReplaceDlg;
