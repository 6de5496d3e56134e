#pragma once
// TPrestFattFrm "Maturato" (tag 24, "Prest. da Fatturare al"): the starting balances of
// the screen ("Impostazione Saldi per anno"), what is still to invoice at a date with
// its balance box, the invoices of a treatment (TPrestFattureFrm), the repairs of older
// data (">>") and the patient opened in the main program.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include "Report.h"
#include "RiepForm.h"
#include "TreatmentsToInvoice.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTableWidget;
class QToolButton;
class QAction;
namespace ds {
class SqlDataSet;
}
namespace ui {
class PropertyGrid;
}
class TPrestFattFrm;

// "Fatture della prestazione": the invoices of the list's current treatment.
class TPrestFattureFrm : public QDialog {
  Q_OBJECT
public:
  explicit TPrestFattureFrm(TPrestFattFrm& owner);
  ~TPrestFattureFrm() override;
  void MostraFatture();
  QLabel* LabelTerapia;
  QTableWidget* cxGrid1;  // "Data Fattura", "Numero Fatt"
  QLabel* LabelVuoto;     // "Nessuna fattura trovata"

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  TPrestFattFrm& m_owner;
};

class TPrestFattFrm : public TRiepForm {
  Q_OBJECT
public:
  explicit TPrestFattFrm(QWidget* parent = nullptr);
  ~TPrestFattFrm() override;
  void Avvia() override;

  void ApriSaldi();
  void CalcolaSaldoIniziale();
  void AggiornaIdTer();
  void AggiornaDataFattura();
  void Aggiornareildettagliofattura1Click();
  void Aggiornadatafatturanellaprestazione1Click();
  void CBSaldoClick();
  void CBPrestFattFrmClick();
  void SpeedButton1Click();  // "Apri Paziente"
  // The style of a list row: "cxStyleRed" for the second pass, else "cxStyle1" / "cxStyle2".
  QString cxGrid1StatMaturatoStylesGetContentStyle(int row) const;
  void IBSaldiNewRecord(ds::DataSet& d);
  void IBSaldiAfterPost(ds::DataSet& d);
  // The current row's data file (the row's File), password checked; nullptr when none.
  db::Database* FileOfRow(int file);

  TTreatmentsToInvoice list;
  ds::SqlDataSet* IBSaldi = nullptr;
  QDate &d1 = list.d1, &d2 = list.d2, &dsaldo = list.dsaldo;
  int& ContRec = list.ContRec;
  QString listSQL, listSQLCount, listSQLCount2;

  QDateEdit* DateTimePicker2;
  QRadioButton* CBPrestDaFatt;
  QCheckBox *CBSaldo, *CBPrestFattFrm;
  QToolButton *SpeedButton1, *SpeedButtonMan;
  QAction *Aggiornareildettagliofattura1, *Aggiornadatafatturanellaprestazione1;
  QLabel *Labelsaldo, *Label2, *Label3;
  ui::TGridView* cxGrid1StatMaturato;
  ui::TGridView* cxGridSaldi;
  QToolButton *BtnSaldiAggiungi, *BtnSaldiElimina, *BtnSaldiConferma, *BtnSaldiAnnulla;
  ui::PropertyGrid* cxDBVerticalGrid1;
  QPointer<TPrestFattureFrm> PrestFattureFrm;
  rpt::Report frxReport1;

private:
  void saldiCommand(int which);
  int m_listed = 0;  // balances listed when "+" was pressed
};
