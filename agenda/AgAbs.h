#pragma once
// TAgAbs, the common base of the appointment views: the view table (one row per
// slot, a group of fields per view column), how an agenda row is written into it
// and cleared from it, the current cell, and the operations the window runs on it.
// The grid is a QTableView over the view table; the cells are painted by
// TAgGridDelegate (AgGridPaint.h).
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include "DataSetModel.h"
#include "MemDataSet.h"
#include "AgRec.h"

class QLabel;
class QPushButton;
class QToolButton;
class QFrame;
class QHBoxLayout;
class TAgAbs;
struct TAgTestata;

// The view's grid: drags an appointment to a free cell and reports where the
// mouse rests (hints).
class TAgGrid : public QTableView {
  Q_OBJECT
public:
  explicit TAgGrid(TAgAbs* view);
  // Model column of a view column n (1..k), and back: 0 is the time column.
  TAgAbs* view() const { return m_view; }

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void leaveEvent(QEvent* e) override;

private:
  TAgAbs* m_view;
  QPoint m_pressPos;
  bool m_pressed = false;
};

class TAgAbs : public QWidget {
  Q_OBJECT
public:
  explicit TAgAbs(QWidget* parent = nullptr);
  ~TAgAbs() override;

  // --- state shared by every view
  bool FHintDisplayed = false;
  QString AHintOra;
  int AHintX = 0, AHintY = 0;
  QString curDay;
  bool loadData = false;
  QDate paramD1, paramD2;
  QDate CurData;
  QDate CurDataEdit;
  int CurFocusedAg = 0;
  int CurFocusedAbsAg = 0;
  QToolButton* SpeedButtonP = nullptr;
  bool IsEdit = false;
  TAgGrid* cxDBGrid = nullptr;
  ds::MemDataSet kbmMemTable1;  // the view table
  // The view's header (made by CreaHeader): panel, colour sample, text, reserved-mode marker.
  QWidget* Panel2 = nullptr;
  QLabel* Panel2Text = nullptr;
  QFrame* Shape1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  ds::DataSetModel model;
  QTimer Timer2;  // the cell hint (500 ms)

  // --- the operations of every view
  // The fields of an agenda dataset that CaricaAppuntamento reads, looked up once for all
  // the rows of an open dataset; a field the dataset lacks fails where it is read, as a
  // lookup by name would.
  struct TCampiAppuntamento {
    explicit TCampiAppuntamento(ds::DataSet& d);
    ds::DataSet& dataset;
    ds::Field *Tempo, *P, *Ora, *OrNotifica, *CodNotifica, *IdWeb, *Colore, *Appunt, *Note, *Stato, *Op, *Badge;
  };
  void CaricaAppuntamento(ds::DataSet& dataset, int n, bool showNotes, bool showConfirm, bool showBadge);
  void CaricaAppuntamento(const TCampiAppuntamento& campi, int n, bool showNotes, bool showConfirm, bool showBadge);
  virtual void GetEditParam(int column) = 0;
  virtual void Avanza(int step) = 0;
  virtual void SelectCursoreData(const QDate& date) = 0;
  virtual bool IsMonthView() const { return false; }
  virtual bool IsDayView() const { return false; }
  virtual bool IsSideBySide() const { return false; }

  void SvuotaCella(int n);
  bool VerificaSlotLiberi(int count);
  void VerificaSovrapposizione(ds::DataSet& dataset, int n);
  void ModificaAppuntamento();
  // --- the appointment record and the clipboard
  bool CreaDatiRec(agenda::TAgRec& rec, bool commit);
  // "Su Cloud" (action 0) and "Togli da Cloud" (action 2, asked first) of the current cell.
  void CloudAppuntamento(int action);
  // Whether the cloud knows the current cell's appointment (its "D" field holds 1).
  bool CellaSuCloud();
  void ToClipboard();
  // Pastes into the current cell (postNow) or into the target's current row
  // (the editor: left in edit for it); target none = the agenda dataset.
  // With postNow, true only when the appointment was stored.
  bool FromClipboard(bool postNow, ds::DataSet* target);
  bool LeggiClipboard(agenda::TAgRec& rec);
  // --- arrivals of the current cell (the board is DM1->kbmMemArrivi)
  bool VerificaArrivo(bool forArrival);
  void SetArrivato();
  void SetRitarda();
  void SetMancato();
  // The operator linked to the activity of a row's slot on CurDataEdit (activity operators assigned).
  QString OperatoreAttivita(int row) const;
  void ApriAppuntamento(TAgGrid* grid = nullptr);
  void ModificaClick();
  bool DeleteAppunt(bool ask);
  void CambiaColore(int colour);
  void ConfermaOra();
  void ImpostaGriglia(TAgGrid* grid, QToolButton* marker);
  void AttivaTimerHint();
  void DisattivaTimerHint();
  // The hint text of the cell under the mouse (AHintOra of CurDataEdit); shown by Timer2.
  QString TestoHintCella();

  // --- the grid's cells: view column n of a model column, current cell
  int ColumnTag(int modelColumn) const;         // 0 for the time column
  int ModelColumnOf(int n) const;               // -1 when not shown
  int FocusedTag() const;                       // view column of the focused cell, 0 none
  void FocusColumn(int n);
  void FocusRow(int row);
  QVariant CellValue(int row, const QString& field, int n) const;
  QString CellText(int row, int n) const;
  int CurrentRow() const;

  // --- drag and drop of an appointment (the grid's events call these)
  bool AccettaDrag(int targetRow, int targetTag) const;
  // Moves the appointment of the focused cell to the target cell; false when
  // nothing was moved.
  bool EseguiDrop(int targetRow, int targetTag);

  // Field indexes of view column n in the view table (-1 for a field it lacks);
  // forgotten when the table's fields are made again (ColonneCambiate).
  struct TColFields {
    int A = -1, T = -1, S = -1, C = -1, I = -1, B = -1, M = -1, P = -1, O = -1, N = -1, D = -1, Badge = -1, Tel = -1;
  };
  const TColFields& Col(int n);
  void ColonneCambiate();
  // The row of each slot start (minutes of the day), kept by the view while it builds its rows.
  QHash<int, int> RigaDiOra;
  // While a view loads many appointments, CaricaAppuntamento writes its values into copies
  // of the view table's rows and ScriviRighe puts the rows back at once (the cursor on the
  // last row written, as writing row by row leaves it). A filtered table is written directly.
  void RaccogliRighe();
  // The same, from the rows the table was just filled with (unchanged since).
  void RaccogliRighe(std::vector<std::vector<QVariant>>&& righe);
  void ScriviRighe();

  // Marks of view column n at slot row pos for agenda a on weekday wd (0 = Monday):
  // B, the opening (or "2" where the chosen operator is absent), and C, the
  // activity colour (all activities, or only attSel).
  void SegniCella(int pos, size_t a, int n, size_t wd, int attSel);
  // The same marks written into a copy of a view table's row (values as ComeNelCampo keeps them).
  void SegniCella(std::vector<QVariant>& riga, int pos, size_t a, int n, size_t wd, int attSel);
  // A value as a field of the view table stores it (setValue's conversion, skipped where
  // the value has the field's type already): for rows written at once with appendRows.
  static QVariant ComeNelCampo(const ds::Field& f, QVariant v);
  // The data fields of the view table (those before the calculated ones): a row's values.
  int CampiDati() const;

  // The edited cell is in agenda a (position in listAg) and view column `column`:
  // the data module's current agenda dataset and settings row follow.
  void ImpostaCellaCorrente(int a, int column);

  // The slot time of a view row.
  QTime OraRiga(int row) const;
  // The interval of the current agenda in minutes (Finterv).
  int IntervalloMinuti() const;

protected:
  // Makes the header (CreaTestata) and keeps its widgets in the members above.
  TAgTestata CreaHeader();
  // Opens the current agenda's dataset on one day; null when there is none.
  ds::DataSet* ApriDataSetGiorno(const QDate& day);
  bool LocalizzaAppuntamento(ds::DataSet& d, const QDate& day, const QTime& ora);
  void ChiudiDataSet(ds::DataSet* d);
  virtual void onFocusedColumnChanged(int /*n*/) {}

private:
  // The rows being gathered (every data field of every row of the table) and the last
  // one written, -1 while none is.
  std::vector<std::vector<QVariant>> m_righe;
  int m_ultimaScritta = -1;
  bool m_raccogli = false;
  // The index of field "Ora" in the view table, checked by name at each use (-1 unknown).
  mutable int m_oraIdx = -1;
  int IndiceOra() const;
  void onCurrentChanged(const QModelIndex& cur, const QModelIndex& prev);
  void showHint();
  QHash<int, TColFields> m_cols;
};

// The header of a one-agenda view: colour sample, bold centred text, reserved-mode marker.
struct TAgTestata {
  QWidget* Panel2 = nullptr;
  QFrame* Shape1 = nullptr;
  QLabel* Panel2Text = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QHBoxLayout* layout = nullptr;
};
TAgTestata CreaTestata();
// The header in an agenda's colour, its text readable on it.
void ColoraTestata(const TAgTestata& t, int colour);

// The library's view lock, taken by the views while they rebuild the shown period.
void LockViews();
void UnlockViews();
