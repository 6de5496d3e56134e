#pragma once
// The stock summaries of a period: loads (TRiepCarF), unloads (TRiepScarF) and
// losses (TRiepPerdF) of the period form's dates, the loads whose goods expire in
// a range of the window's own (TRiepScadF), and the value of the period's loads
// per sector-study code with its share (TRiepSTF). None reads anything before
// "Avvia" or a choice of a period.
#include <QDate>

#include "MagaFrm.h"
#include "MemDataSet.h"
#include "PrintTable.h"
#include "Report.h"
#include "SqlDataSet.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
namespace ui {
class TGridView;
}

namespace stock {

class TDMMag;

// The period of the main window's period form (today..today without one).
std::pair<QDate, QDate> PeriodoCorrente(const QWidget* screen);

// The loads, unloads and losses summaries: one shape, told by its kind.
class TRiepPeriodoF : public TMagaFrm {
  Q_OBJECT
public:
  struct Kind {
    const char* name;       // object name
    const char* caption;
    const char* table;      // CARICO, SCARICO, PERDITE
    const char* key;        // ID_CARICO, ID_SCARICO, ID_PERDITE
    const char* order;      // "order by ..."
    const char* question;   // the period delete's confirmation
    int printType;
    const char* group;
    const char* groupCaption;  // "Totale caricato", "Totale scaricato"
  };
  TRiepPeriodoF(TDMMag& dm, const Kind& kind, QWidget* parent = nullptr);
  ~TRiepPeriodoF() override;

  TDMMag& dm;
  ds::SqlDataSet IBDataSet1;
  ui::TGridView* cxGrid1DBTableView1;
  QPushButton *BtnModifica, *BtnElimina, *BtnEliminaPeriodo;
  TStampaTable kbmMem;
  rpt::Report frxReport1;
  QDate d1, d2;  // the dates of the last Avvia

  void Avvia() override;
  void PrepareReport() override;
  // "&Modifica" / double click: the row's edit dialog, then the list read again.
  void Modifica();
  // "&Elimina": the current row after the question.
  void Elimina();
  // "Elimina il &Periodo": every row of the period (the grid's filter aside).
  void EliminaPeriodo();
  void UpdateButtons();

protected:
  // The edit dialog of a row (CreateEx2 of the movement's dialog), run modally.
  virtual void EditRow(const QVariant& id) = 0;
  // The dates of the query (the period form; the expiry list has its own).
  virtual std::pair<QDate, QDate> Dates() const;
  void addColumns(const QList<QPair<const char*, const char*>>& columns);
  const Kind m_kind;
  QWidget* m_buttons;
};

class TRiepCarF : public TRiepPeriodoF {
  Q_OBJECT
public:
  explicit TRiepCarF(TDMMag& dm, QWidget* parent = nullptr);

protected:
  TRiepCarF(TDMMag& dm, const Kind& kind, QWidget* parent);
  void EditRow(const QVariant& id) override;
};

class TRiepScarF : public TRiepPeriodoF {
  Q_OBJECT
public:
  explicit TRiepScarF(TDMMag& dm, QWidget* parent = nullptr);

protected:
  void EditRow(const QVariant& id) override;
};

class TRiepPerdF : public TRiepPeriodoF {
  Q_OBJECT
public:
  explicit TRiepPerdF(TDMMag& dm, QWidget* parent = nullptr);

protected:
  void EditRow(const QVariant& id) override;
};

// "Materiali in scadenza": loads of products in stock whose goods expire between
// its own "Dal" and "Al".
class TRiepScadF : public TRiepCarF {
  Q_OBJECT
public:
  explicit TRiepScadF(TDMMag& dm, QWidget* parent = nullptr);
  QDateEdit *DateDal, *DateAl;
  QComboBox* ComboPeriodo;  // "Nel periodo selezionato" .. "Nei prossimi tre mesi"
  // Entry k > 0: today .. today + k months, and the query run.
  void ScegliPeriodo(int k);
  void Avvia() override;
  // The day the ranges count from (tests fix it).
  static std::function<QDate()> Today;

protected:
  std::pair<QDate, QDate> Dates() const override;
};

// "Riepiloghi per studi di settore": the period's loads valued per sector-study
// code, with shares of the total over the codes listed.
class TRiepSTF : public TMagaFrm {
  Q_OBJECT
public:
  explicit TRiepSTF(TDMMag& dm, QWidget* parent = nullptr);
  ~TRiepSTF() override;
  TDMMag& dm;
  ds::SqlDataSet IBDataSet1;  // per code: SIGLA, DESCRIZIONE, IMPORTO
  ds::MemDataSet kbmMemST;    // Sigla, Descrizione, Importo, Perc
  ds::SqlDataSet IBDettaglio; // the loads of the chosen code
  ui::TGridView* cxGrid1DBTableView1;
  ui::TGridView* cxGrid2DBTableView1;  // "Elenco carichi"
  QLabel* LabelDettaglio;
  QPushButton* BtnDettaglio;  // "Apri Dettaglio Carico"
  rpt::Report frxReport1;
  QDate d1, d2;

  void Avvia() override;
  void PrepareReport() override;
  void ApriDettaglio();
};

// The summaries of a period in the main window's screen table.
void RegisterSummaryScreens();

}  // namespace stock
