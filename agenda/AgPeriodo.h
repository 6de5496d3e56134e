#pragma once
// The views of one agenda over several days: the week view TAgSettForm (Monday
// to Sunday, with a row of daily notes kept in table NOTE) and the month view
// TAgMensForm (31 narrow columns from a Monday). Both build their rows from the
// agenda's settings and write the period's appointments into the view table;
// the appointment operations are those of TAgAbs.
#include <QSplitter>

#include "AgAbs.h"

class QLabel;
class QFrame;
class QMenu;
class QTableView;
namespace ds {
class SqlDataSet;
}

class TAgPeriodoForm : public TAgAbs {
  Q_OBJECT
public:
  TAgPeriodoForm(QWidget* parent, int giorni);
  ~TAgPeriodoForm() override;

  QDate lunedi;  // the first day shown

  int Giorni() const { return m_giorni; }
  // The Monday of a date's week (a Sunday ends its week).
  static QDate LunediDi(const QDate& d);
  // Position in listAg of the agenda shown: the group's first + indexCurAg.
  int AgendaCorrente() const;
  // Weekday (1 = Monday) of view column n.
  int GiornoSettimana(int n) const { return (n - 1) % 7 + 1; }
  // Whether the current group shows a weekday (all shown when the group shows none).
  static bool GiornoMostrato(int weekday);

  void Avanza(int step) override;
  void GetEditParam(int column) override;
  void SelectCursoreData(const QDate& date) override;
  // Rebuilds the period for CurData; an error opening the appointments is shown
  // and leaves the period without appointments (UltimoErrore keeps its text).
  void CostruisciPeriodo();
  QString UltimoErrore;

protected:
  void showEvent(QShowEvent* e) override;
  virtual int Passo() const = 0;  // days of one step of Avanza
  virtual QString Didascalia(int n) const = 0;
  virtual void DopoCostruzione() {}
  void ColoraTestata(int colour);
  TAgGrid* m_grid = nullptr;
  QWidget* m_top = nullptr;  // the header and the grid

private:
  int m_giorni;
  bool m_shown = false;
};

class TAgSettForm : public TAgPeriodoForm {
  Q_OBJECT
public:
  explicit TAgSettForm(QWidget* parent = nullptr);
  ~TAgSettForm() override;

  QSplitter* Splitter1 = nullptr;
  QWidget* Panel3 = nullptr;  // the notes panel
  QTableView* cxGrid2DBTableView1 = nullptr;
  QMenu* PopupMenuNote = nullptr;
  ds::MemDataSet kbmMemTable2;  // "frxDBNoteSett": M1..M7, D1..D7, ACT1..ACT7
  ds::DataSetModel model2;
  std::unique_ptr<ds::SqlDataSet> IBDataSetNote;

  void CreaSettimana() { CostruisciPeriodo(); }
  // Notes of the week into the notes row; saving after each post of the row.
  void LeggiNote();
  void SalvaNote();
  // "Elimina Nota" on the focused notes column.
  void EliminaNota(int n);
  // "X" and "Note giornaliere".
  void MostraNote(bool visible);
  bool NoteVisibili() const;

protected:
  int Passo() const override { return 7; }
  QString Didascalia(int n) const override;
  void DopoCostruzione() override;
  void resizeEvent(QResizeEvent* e) override;

private:
  void altezzaNote();
  bool m_loadingNotes = false;
};

class TAgMensForm : public TAgPeriodoForm {
  Q_OBJECT
public:
  explicit TAgMensForm(QWidget* parent = nullptr);
  ~TAgMensForm() override;
  bool IsMonthView() const override { return true; }

  QLabel* PanelS = nullptr;
  QLabel* PanelD = nullptr;

protected:
  // Four whole weeks: consecutive periods neither skip nor repeat a day of the first week.
  int Passo() const override { return 28; }
  QString Didascalia(int n) const override;
  void DopoCostruzione() override;
};
