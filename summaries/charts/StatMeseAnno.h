#pragma once
// The month-by-year screens: TStatFatturatoFrm "Statististiche Fatturato per mese/anno"
// (tag 25, group "StatFatturato": invoices or payments of customers or suppliers) and
// TStatPrestFrm "Statististiche Prestazioni Fatte per mese/anno" (tag 26, group
// "StatPrestazioni": done treatments' prices or their number). Up to five years are summed
// by a worker thread (TQueryThread, one running per screen class) while a waiting panel
// covers the grid; a line chart per year and a bar per yearly total follow.
#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <memory>

#include "MemDataSet.h"
#include "MonthYear.h"
#include "Report.h"
#include "RiepForm.h"

class QChartView;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TRiepBarChart;
class TStatMeseAnnoFrm;

// The worker of one run: its own query object with everything it needs; frees nothing of
// the screen's. The screen's end handler runs on the main thread when it ends.
class TQueryThread : public QThread {
  Q_OBJECT
public:
  TQueryThread(TStatMeseAnnoFrm* AQueryForm, std::unique_ptr<TMonthYearQuery> work);
  TStatMeseAnnoFrm* QueryForm;
  std::unique_ptr<TMonthYearQuery> Work;
  bool Ok = false;

signals:
  void Progress(const QString& file, int year);

protected:
  void run() override;
};

class TStatMeseAnnoFrm : public TRiepForm {
  Q_OBJECT
public:
  ~TStatMeseAnnoFrm() override;
  void Avvia() override;
  void PrepareReport() override;
  virtual QString PeriodoText() const;
  // The worker asked to stop; waits for the statement in hand, then the end handler runs.
  void StopWorker();
  bool Running() const { return m_worker != nullptr; }
  // Waits (processing events) until the run in progress ended; for tests and scripts.
  bool WaitForRun(int ms = 60000);
  // The end of a run (main thread): the month table filled, grid back, panel hidden,
  // charts drawn from what was summed.
  void QueryThreadTerminate();
  // The years of the bar chart and their totals (after a run).
  QStringList BarLabels() const;

  ds::MemDataSet dxMemData1;  // Mese, Anno1, Anno2, anno3, anno4, anno5, nMese (15 rows)
  ds::MemDataSet dxMemData2;  // the twelve months for the line chart
  ds::MemDataSet dxMemData3;  // nome (year), valore (its total)
  QStringList listIntest;
  QComboBox *ComboIntest, *ComboBoxAnno;
  QLabel* LabelIntest;
  ui::TGridView* cxGrid1ViewStatFatt;
  QChartView* DBChart1;
  TRiepBarChart* DBChart2;
  QFrame* PanelWait;
  QLabel* LabelWaitFile;
  QPushButton* BtnFerma;
  rpt::Report frxReport1;
  // The worker's "today" (tests give one).
  QDate Today;

protected:
  TStatMeseAnnoFrm(QWidget* parent, const QDate& today, const char* objectName, const QString& caption,
                   const QString& group);
  void finishCreate(const QString& group);
  // The screen's filters into the worker's parameters.
  virtual void FillParams(TMonthYearParams& p) = 0;
  virtual bool Quantity() const { return false; }
  virtual QPointer<TQueryThread>& Slot() const = 0;
  QString RegistryKey() const;
  void DefineMonthTable(bool integers);
  // A derived screen's destructor: the run in hand stopped and waited for, layouts stored.
  void ShutdownWorker();
  void ClearResults();

private:
  void drawCharts();
  QPointer<TQueryThread> m_worker;
  QString m_group;
};

class TStatFatturatoFrm : public TStatMeseAnnoFrm {
  Q_OBJECT
public:
  explicit TStatFatturatoFrm(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
  ~TStatFatturatoFrm() override;
  // A choice made: the choices stored, a new run.
  void ComboBoxAnnoCloseUp();
  QComboBox *CBCliFor, *CBTipo, *CBTot;

protected:
  void FillParams(TMonthYearParams& p) override;
  QPointer<TQueryThread>& Slot() const override;
};

class TStatPrestFrm : public TStatMeseAnnoFrm {
  Q_OBJECT
public:
  explicit TStatPrestFrm(QWidget* parent = nullptr, const QDate& today = QDate::currentDate());
  ~TStatPrestFrm() override;
  // ComboBoxAnno: stored and a new run; another control: the results cleared (not while
  // a run is in progress).
  void ComboBoxAnnoCloseUp(QComboBox* control);
  QString PeriodoText() const override;
  QComboBox *CBTipo, *CBOp, *CBPrezzi;
  QStringList TypeCodes;

protected:
  void FillParams(TMonthYearParams& p) override;
  bool Quantity() const override;
  QPointer<TQueryThread>& Slot() const override;
};
