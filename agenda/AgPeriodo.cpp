// The week and month views: the period's rows from the agenda settings, the
// appointments of the period, the week's daily notes.
#include "AgPeriodo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "AgGridPaint.h"
#include "AgMain.h"
#include "DM1.h"

#include "FbDatabase.h"
#include "LmError.h"
#include "Prompter.h"
#include "SqlDataSet.h"
#include "UnhandledError.h"
#include "UserRegistry.h"

namespace {
// Day numbers start at 1 in each field name, so nf("A", 3) gives "A3", the text field of the third
// day shown.
QString nf(const char* f, int n) { return QLatin1String(f) + QString::number(n); }
// Index 0 is Monday, while Qt's dayOfWeek runs from 1 to 7, so a weekday is looked up with 1
// subtracted.
const char* const kGiorni[] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
const char* const kMainPos = "\\software\\quor software\\agenda\\mainpos";

// Rethrowing is the only way to get the type back from an exception_ptr: a std::exception gets its
// text from ds::errorText, anything else the fixed message.
QString errore(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return ds::errorText(x);
  } catch (...) {
    return QStringLiteral("Errore sconosciuto");
  }
}
// The transactions a view's build reads in, committed once when it ends (rolled
// back when the commit fails).
class TLetturaUnica {
public:
  // Covers the exits by exception; after an explicit chiudi the list is empty and this does
  // nothing.
  ~TLetturaUnica() { chiudi(); }
  void usa(db::Transaction* tr) {
    // Null is accepted, and a transaction given twice is kept once. CostruisciPeriodo needs both,
    // since listTR may be empty and its first transaction may also be the appointments' own.
    if (!tr || std::find(m_usate.begin(), m_usate.end(), tr) != m_usate.end()) return;
    // Started before it is recorded: if the start throws, chiudi has nothing to end for it.
    tr->startIfNeeded();
    m_usate.push_back(tr);
  }
  void chiudi() {
    for (db::Transaction* tr : m_usate) {
      try {
        // The transaction may have been ended by other code since usa, so its state is asked
        // again. A failure is swallowed because this also runs from the destructor, which must not
        // throw.
        if (tr->inTransaction()) tr->commit();
      } catch (...) {
        try {
          tr->rollback();
        } catch (...) {
        }
      }
    }
    m_usate.clear();
  }

private:
  std::vector<db::Transaction*> m_usate;
};

}  // namespace

// ---------------------------------------------------------------- common to week and month

TAgPeriodoForm::TAgPeriodoForm(QWidget* parent, int giorni) : TAgAbs(parent), m_giorni(giorni) {
  // Created without a parent: the week and month constructors put it into their own layout or
  // splitter, which then owns it.
  m_top = new QWidget;
  auto* lay = new QVBoxLayout(m_top);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  CreaHeader();
  lay->addWidget(Panel2);
  m_grid = new TAgGrid(this);
  lay->addWidget(m_grid, 1);

  // The view table: Ora, then the fields of each day column.
  ds::MemDataSet& t = kbmMemTable1;
  t.addField(QStringLiteral("Ora"), ds::FieldType::Time);
  const bool week = giorni == 7;
  for (int n = 1; n <= giorni; ++n) {
    t.addField(nf("A", n), ds::FieldType::String, 200);
    t.addField(nf("T", n), ds::FieldType::SmallInt);
    t.addField(nf("S", n), ds::FieldType::SmallInt);
    t.addField(nf("C", n), ds::FieldType::Integer);
    t.addField(nf("I", n), ds::FieldType::String, 1);
    t.addField(nf("B", n), ds::FieldType::String, 1);
    t.addField(nf("M", n), ds::FieldType::Memo);
    t.addField(nf("P", n), ds::FieldType::SmallInt);
    // O, N and D exist in the week table only; code shared with the month view must not expect
    // them.
    if (week) {
      t.addField(nf("O", n), ds::FieldType::String, 2);
      t.addField(nf("N", n), ds::FieldType::SmallInt);
      t.addField(nf("D", n), ds::FieldType::SmallInt);
    }
  }
  t.open();
  QStringList cols{QStringLiteral("Ora")};
  // Only Ora and the A fields become grid columns; the other fields of a day stay in the table
  // without a column of their own.
  for (int n = 1; n <= giorni; ++n) cols << nf("A", n);
  model.setColumnLabel(QStringLiteral("Ora"), QString());
  model.setColumns(cols);
  ImpostaGriglia(m_grid, SpeedButton2);
  m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // The mode without an index applies to every section, so it has to come before the line that
  // fixes section 0; in the other order the time column would stretch too.
  m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  m_grid->horizontalHeader()->setMinimumSectionSize(week ? 30 : 21);
  // Wide enough for a time in the current font plus 5 pixels, and never below 38.
  m_grid->setColumnWidth(0, std::max(38, m_grid->fontMetrics().horizontalAdvance(QStringLiteral("55:55")) + 5));
}

TAgPeriodoForm::~TAgPeriodoForm() {
  // Another view may already have taken the pointer, so it is cleared only while it still points
  // here.
  if (VistaCorrente == this) VistaCorrente = nullptr;
}

// Monday adds 0, Wednesday (3) adds -2 and Sunday (7) adds -6, so the result is the Monday on or
// before the date.
QDate TAgPeriodoForm::LunediDi(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }

bool TAgPeriodoForm::GiornoMostrato(int weekday) {
  // Without a valid current group there is no day filter, and each day is shown.
  if (!DM1 || DM1->indexCurGr < 0 || DM1->indexCurGr >= int(DM1->GiorniGruppo.size())) return true;
  const auto& days = DM1->GiorniGruppo[size_t(DM1->indexCurGr)];
  bool any = false;
  for (int v : days) any = any || v != 0;
  // A group whose days are all 0 counts as having no choice, otherwise the whole grid would be
  // hidden. The weekday is 1 to 7, the vector starts at 0.
  return !any || days[size_t(weekday - 1)] != 0;
}

int TAgPeriodoForm::AgendaCorrente() const {
  if (!DM1) return 0;
  int g = 0;
  // The absolute index is the size of the groups before the current one plus the position inside
  // it: with groups of 3, 2 and 4 agendas, group 2 and agenda 1 give 3 + 2 + 1 = 6.
  for (int i = 0; i < DM1->indexCurGr && i < DM1->listNumAg.size(); ++i) g += DM1->listNumAg[i].toInt();
  return g + DM1->indexCurAg;
}

void TAgPeriodoForm::showEvent(QShowEvent* e) {
  TAgAbs::showEvent(e);
  // The first build waits for the first showing; later showings leave data and focus as they are.
  if (m_shown) return;
  m_shown = true;
  if (DM1) DM1->CurMemTable = &kbmMemTable1;
  // Neither 1, -1 nor 0, so the date is kept and the period is just built.
  Avanza(100);
  FocusColumn(1);
  if (cxDBGrid) cxDBGrid->setFocus();
}

void TAgPeriodoForm::ColoraTestata(int colour) {
  ::ColoraTestata({Panel2, Shape1, Panel2Text, SpeedButton2, nullptr}, colour);
}

void TAgPeriodoForm::Avanza(int step) {
  // Held for the whole rebuild. The mutex is recursive, so code reached from here on the same
  // thread can lock it again.
  std::lock_guard<std::recursive_mutex> lock(ViewLock());
  if (step == 1 || step == -1)
    CurData = CurData.addDays(step * Passo());
  else if (step == 0)
    CurData = QDate::currentDate();
  CostruisciPeriodo();
  if (auto* w = AgendaWindow()) w->MostraData(CurData);
}

void TAgPeriodoForm::GetEditParam(int column) {
  if (!DM1) return;
  // -1 asks for the focused column, with anything below 1 taken as the first day.
  if (column == -1) column = std::max(1, FocusedTag());
  // Column 1 is the Monday: with lunedi on 03/01/2000, column 3 gives 05/01/2000 and "Mer".
  CurDataEdit = lunedi.addDays(column - 1);
  curDay = QString::fromLatin1(kGiorni[CurDataEdit.dayOfWeek() - 1]);
  ImpostaCellaCorrente(CurFocusedAbsAg, column);
}

void TAgPeriodoForm::SelectCursoreData(const QDate& date) {
  if (date.isValid()) FocusColumn(date.dayOfWeek());
}

// Rebuilds everything for the current agenda and CurData: captions, slot rows with their marks,
// moved activities, appointments, then the subclass's part in DopoCostruzione. The period always
// starts on a Monday, in the month view too, where it runs for 31 days. Without agendas nothing is
// touched.
void TAgPeriodoForm::CostruisciPeriodo() {
  if (!DM1 || DM1->listAg.empty()) return;
  ds::MemDataSet& t = kbmMemTable1;
  // Row and day are read before the table is emptied, because that loses both; they are put back
  // near the end.
  const int rec = t.recNo();
  const int giorno = FocusedTag();
  lunedi = LunediDi(CurData.isValid() ? CurData : QDate::currentDate());
  // Captions and columns touched only when they change: the header lays itself out again on each.
  for (int n = 1; n <= m_giorni; ++n) {
    const QString caption = Didascalia(n);
    const int c = ModelColumnOf(n);
    if (c < 0 || model.headerData(c, Qt::Horizontal).toString() != caption) model.setColumnLabel(nf("A", n), caption);
    const bool hidden = !GiornoMostrato(GiornoSettimana(n));
    if (cxDBGrid && c >= 0 && cxDBGrid->isColumnHidden(c) != hidden) cxDBGrid->setColumnHidden(c, hidden);
  }
  const int a = std::clamp(AgendaCorrente(), 0, int(DM1->listAg.size()) - 1);
  CurFocusedAbsAg = a;
  DM1->CurFocusedAbsAg = a;
  // Record numbers start at 1 and agenda indexes at 0. The colour, interval and hours read below
  // come from this record, so it must be selected first.
  DM1->dxOrari.setRecNo(a + 1);
  Panel2Text->setText(DM1->listAg[size_t(a)].agenda);
  ColoraTestata(DM1->dxOrari.fieldByName(QStringLiteral("Colore")).asInteger());
  // The interval is a loop step and a divisor below: 0 would divide by zero and never advance.
  const int interv = std::max(1, DM1->dxOrari.fieldByName(QStringLiteral("Intervallo")).asInteger());
  // Minutes as a fraction of a day: 15 minutes are 15 / 1440, about 0.0104.
  DM1->Finterv = interv / 1440.0;
  const QTime oraIn = DM1->dxOrari.fieldByName(QStringLiteral("OraIn")).asTime();
  const QTime oraFin = DM1->dxOrari.fieldByName(QStringLiteral("OraFin")).asTime();
  // While this is set SalvaNote returns at once, so a rebuild cannot write notes back.
  loadData = true;
  UltimoErrore.clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  DM1->CurMemTable = &t;
  t.disableControls();
  // Declared outside the try, so its destructor also ends the transactions when the catch at the
  // end rethrows.
  TLetturaUnica lettura;
  try {
    const int tag = t.tag();
    t.setTag(-1);
    t.emptyTable();
    t.setTag(tag);
    const int attSel = AgendaWindow() ? AgendaWindow()->AttivitaSelezionata : 0;
    const int oraField = t.fieldByName(QStringLiteral("Ora")).index();
    // One interval past closing time: with OraFin 19:00 and 15 minutes, last is 1140 + 15 = 1155,
    // a final slot at 19:15.
    const int last = oraFin.msecsSinceStartOfDay() / 60000 + interv;
    RigaDiOra.clear();
    // The slot rows are made in memory and added at once.
    std::vector<std::vector<QVariant>> righe;
    const size_t dati = size_t(CampiDati());
    // From 08:00 to a last slot at 19:15 in steps of 15 this is (1155 - 480) / 15 + 1 = 46 rows.
    // The max covers an end before the start.
    righe.reserve(size_t(std::max(0, (std::min(last, 24 * 60 - 1) - oraIn.msecsSinceStartOfDay() / 60000) / interv + 1)));
    int pos = 0;
    // Stops before minute 1440, since addSecs wraps at midnight and would give a second 00:00 row.
    for (int m = oraIn.msecsSinceStartOfDay() / 60000; m <= last && m < 24 * 60; m += interv, ++pos) {
      std::vector<QVariant>& riga = righe.emplace_back(dati);
      riga.at(size_t(oraField)) = QTime(0, 0).addSecs(m * 60);
      // Maps the slot's minute of the day to its row, counted from 0; rebuilt with the rows so
      // that both always agree.
      RigaDiOra.insert(m, pos);
      try {
        for (int n = 1; n <= m_giorni; ++n)
          SegniCella(riga, pos, size_t(a), n, size_t(GiornoSettimana(n) - 1), attSel);
      } catch (const std::exception&) {
        // The row's remaining days stay without marks.
      }
    }
    // Kept for the appointments to be written into, unless activity stretches change them.
    std::vector<std::vector<QVariant>> copia = righe;
    // The rows are moved away here, so the copy has to be taken before.
    t.appendRows(std::move(righe));
    if (pos > 0) t.setRecNo(pos);  // on the last slot, as appending row by row leaves it
    paramD1 = lunedi;
    // Both ends are included: Monday plus 6 for the week, plus 30 for the month. The notes queries
    // use the same two dates.
    paramD2 = lunedi.addDays(m_giorni - 1);
    ds::SqlDataSet* d = DM1->listAg[size_t(a)].dataset;
    // One read transaction for the activities, the appointments and the notes.
    lettura.usa(DM1->listTR.empty() ? nullptr : DM1->listTR.front().get());
    if (d) lettura.usa(d->transaction());
    // A true result means the table no longer matches the copy; emptying it makes RaccogliRighe
    // work without it below.
    if (DM1->Gest_Attivita_Spostate(paramD1, paramD2, DM1->listAg[size_t(a)].file, t, m_giorni == 7 ? -1 : -2))
      copia.clear();
    DM1->DSAg = d;
    if (d) {
      // An error opening the period is shown; the view stays without appointments.
      try {
        d->close();
        d->setParam(QStringLiteral("D1"), paramD1);
        d->setParam(QStringLiteral("D2"), paramD2);
        d->open();
        const bool week = m_giorni == 7;
        if (copia.empty())
          RaccogliRighe();
        else
          RaccogliRighe(std::move(copia));
        const TCampiAppuntamento campi(*d);
        ds::Field* data = d->findField(QStringLiteral("DATA"));
        for (d->first(); !d->eof(); d->next()) {
          // Days from the Monday, counted from 1: with lunedi on 03/01/2000 an appointment of
          // 05/01/2000 gives 2 + 1 = 3. Dates outside the columns are passed over.
          const int n = int(lunedi.daysTo((data ? *data : d->fieldByName(QStringLiteral("DATA"))).asDate())) + 1;
          if (n < 1 || n > m_giorni) continue;
          try {
            CaricaAppuntamento(campi, n, week && ShowMemo, week, false);
          } catch (const std::exception&) {
            // This appointment is skipped.
          }
        }
        d->close();
        ScriviRighe();
      } catch (...) {
        // Only kept here; it is shown after the grid and the cursor are back to normal.
        UltimoErrore = errore(std::current_exception());
        ScriviRighe();
        try {
          d->close();
        } catch (...) {
        }
      }
    }
    DM1->Gest_OreVisibili(&t);
  } catch (...) {
    // Controls, flag and cursor must be restored before the error leaves, or the grid would stay
    // frozen and notes would no longer be saved.
    t.enableControls();
    loadData = false;
    QApplication::restoreOverrideCursor();
    throw;
  }
  t.enableControls();
  // The old row is restored only if the new table is long enough. recNo counts from 1, FocusRow
  // from 0.
  if (rec > 0 && rec <= t.recordCount()) FocusRow(rec - 1);
  // Refilling the table put the grid on the first day: the day the user was on stays focused,
  // or a paste or an arrival after a refresh would go to that first day.
  if (giorno > 1) FocusColumn(giorno);
  QApplication::restoreOverrideCursor();
  if (!UltimoErrore.isEmpty()) ui::error(UltimoErrore);
  // Runs before the transactions are closed and with loadData still set: the week reads its notes
  // here.
  DopoCostruzione();
  lettura.chiudi();
  loadData = false;
  // The edit date, day name and current cell still describe the old period until this call.
  GetEditParam(-1);
}

// ---------------------------------------------------------------- week

TAgSettForm::TAgSettForm(QWidget* parent) : TAgPeriodoForm(parent, 7) {
  setObjectName(QStringLiteral("AgSettForm"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Vertical);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(m_top);
  Panel3 = new QWidget;
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* nl = new QVBoxLayout(Panel3);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(0);
  auto* panel4 = new QWidget;
  panel4->setObjectName(QStringLiteral("Panel4"));
  panel4->setAutoFillBackground(true);
  QPalette tip = panel4->palette();
  tip.setColor(QPalette::Window, tip.color(QPalette::ToolTipBase));
  panel4->setPalette(tip);
  auto* h4 = new QHBoxLayout(panel4);
  h4->setContentsMargins(4, 1, 4, 1);
  auto* titolo = new QLabel(QStringLiteral("Note giornaliere"));
  QFont bold = titolo->font();
  bold.setBold(true);
  titolo->setFont(bold);
  auto* x = new QToolButton;
  x->setObjectName(QStringLiteral("BtnX"));
  x->setText(QStringLiteral("X"));
  connect(x, &QToolButton::clicked, this, [this] { MostraNote(false); });
  h4->addWidget(titolo, 1);
  h4->addWidget(x);
  nl->addWidget(panel4);
  // The notes row: one memo per day, edited in the grid.
  ds::MemDataSet& n2 = kbmMemTable2;
  n2.setName(QStringLiteral("frxDBNoteSett"));
  // The M fields come first and are the only grid columns, so grid column n - 1 is day n.
  for (int n = 1; n <= 7; ++n) n2.addField(nf("M", n), ds::FieldType::Memo);
  for (int n = 1; n <= 7; ++n) n2.addField(nf("D", n), ds::FieldType::Date);
  for (int n = 1; n <= 7; ++n) n2.addField(nf("ACT", n), ds::FieldType::SmallInt);
  n2.open();
  // Each post of the notes row leads to SalvaNote, unless m_loadingNotes or loadData is set; code
  // that posts for its own purposes must set the flag first.
  n2.afterPost = [this](ds::DataSet&) {
    try {
      SalvaNote();
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  };
  n2.afterEdit = [](ds::DataSet&) {
    // Typing a note: the five-minute reload waits.
    if (auto* w = AgendaWindow()) w->Timer1.start();
  };
  QStringList cols;
  for (int n = 1; n <= 7; ++n) cols << nf("M", n);
  model2.setDataSet(&n2);
  model2.setColumns(cols);
  cxGrid2DBTableView1 = new QTableView;
  cxGrid2DBTableView1->setObjectName(QStringLiteral("cxGrid2DBTableView1"));
  cxGrid2DBTableView1->setModel(&model2);
  cxGrid2DBTableView1->setWordWrap(true);
  cxGrid2DBTableView1->verticalHeader()->hide();
  cxGrid2DBTableView1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  cxGrid2DBTableView1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                       QAbstractItemView::AnyKeyPressed);
  cxGrid2DBTableView1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenuNote = new QMenu(this);
  QAction* elimina = PopupMenuNote->addAction(QStringLiteral("Elimina Nota"));
  elimina->setObjectName(QStringLiteral("ActionEliminaNota"));
  // Caught inside the slot, because Qt does not support exceptions passing through signal
  // delivery.
  connect(elimina, &QAction::triggered, this, [this] {
    try {
      const QModelIndex i = cxGrid2DBTableView1->currentIndex();
      if (i.isValid()) EliminaNota(i.column() + 1);
    } catch (...) {
      ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
    }
  });
  connect(cxGrid2DBTableView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PopupMenuNote->popup(cxGrid2DBTableView1->viewport()->mapToGlobal(p));
  });
  nl->addWidget(cxGrid2DBTableView1, 1);
  Splitter1->addWidget(Panel3);
  // Extra window height goes to the appointments; the notes keep theirs.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { altezzaNote(); });
  lay->addWidget(Splitter1);

  // The notes of the first agenda database.
  if (DM1 && !DM1->listDB.empty() && DM1->listDB.front()->connected()) {
    // Without a connected database this stays null, and reading, saving and deleting notes all
    // return early.
    IBDataSetNote = std::make_unique<ds::SqlDataSet>(DM1->listDB.front().get(), DM1->listTR.front().get());
    IBDataSetNote->setName(QStringLiteral("IBDataSetNote"));
    IBDataSetNote->setSelectSQL(QStringLiteral("select * from NOTE where DATA between :D1 and :D2 order by DATA;"));
    IBDataSetNote->setRefreshSQL(QStringLiteral("Select * from NOTE where DATA = :DATA"));
    IBDataSetNote->setInsertSQL(QStringLiteral("insert into NOTE (DATA, NOTE) values (:DATA, :NOTE)"));
    // The date is the key, so the row is found by the value it had before the edit.
    IBDataSetNote->setModifySQL(QStringLiteral("update NOTE set DATA = :DATA, NOTE = :NOTE where DATA = :OLD_DATA"));
    IBDataSetNote->setDeleteSQL(QStringLiteral("delete from NOTE where DATA = :OLD_DATA"));
  }
  settings::UserRegistry reg;
  int h = 150;
  bool visible = true;
  if (reg.OpenKeyReadOnly(QString::fromLatin1(kMainPos))) {
    if (reg.ValueExists(QStringLiteral("NotePos"))) h = reg.ReadInteger(QStringLiteral("NotePos"));
    if (reg.ValueExists(QStringLiteral("Note Visible"))) visible = reg.ReadBool(QStringLiteral("Note Visible"));
  }
  // A visible panel with a stored height of 0 would open collapsed.
  if (visible && h < 1) h = 150;
  Splitter1->setSizes({600, h});
  Panel3->setVisible(visible);
}

TAgSettForm::~TAgSettForm() {
  try {
    // Posting a note still being typed saves it through afterPost. Errors are swallowed because a
    // destructor must not throw.
    if (kbmMemTable2.isEditing()) kbmMemTable2.post();
  } catch (...) {
  }
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(kMainPos), true)) {
    // A hidden panel has no useful height, so the stored one is left for the next time it is
    // shown.
    if (!Panel3->isHidden()) reg.WriteInteger(QStringLiteral("NotePos"), Panel3->height());
    reg.WriteBool(QStringLiteral("Note Visible"), !Panel3->isHidden());
  }
  kbmMemTable2.afterPost = nullptr;
}

QString TAgSettForm::Didascalia(int n) const {
  // "Lun 03/01/2000": composed by hand, a date format is parsed again at every call.
  const QDate d = lunedi.addDays(n - 1);
  if (d.year() < 1000 || d.year() > 9999)
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(kGiorni[n - 1]), d.toString(QStringLiteral("dd/MM/yyyy")));
  QString s = QString::fromLatin1(kGiorni[n - 1]);
  s.reserve(14);
  // Appends a separator and two digits: 7 becomes "07", 31 stays "31". Valid for 0 to 99 only,
  // hence the year is added apart.
  const auto due = [&s](QChar before, int x) {
    s += before;
    s += QChar(u'0' + x / 10);
    s += QChar(u'0' + x % 10);
  };
  due(u' ', d.day());
  due(u'/', d.month());
  s += QLatin1Char('/');
  s += QString::number(d.year());
  return s;
}

// isHidden reports an explicit hide, whereas isVisible would also be false while the window itself
// is not shown yet.
bool TAgSettForm::NoteVisibili() const { return !Panel3->isHidden(); }

void TAgSettForm::MostraNote(bool visible) {
  if (visible == NoteVisibili()) return;
  Panel3->setVisible(visible);
  if (visible) {
    const QList<int> s = Splitter1->sizes();
    // A panel that comes back with no height takes 150 from the grid: 600 and 0 become 450 and
    // 150.
    if (s.value(1) <= 0) Splitter1->setSizes({std::max(1, s.value(0) - 150), 150});
  }
  altezzaNote();
}

void TAgSettForm::altezzaNote() {
  if (Panel3->isHidden()) return;
  // The table has a single row, stretched to fill the view below its header, but at least 20 high.
  cxGrid2DBTableView1->verticalHeader()->setDefaultSectionSize(
      std::max(20, cxGrid2DBTableView1->height() - cxGrid2DBTableView1->horizontalHeader()->height() - 4));
}

void TAgSettForm::resizeEvent(QResizeEvent* e) {
  TAgPeriodoForm::resizeEvent(e);
  altezzaNote();
}

void TAgSettForm::DopoCostruzione() {
  ds::MemDataSet& n2 = kbmMemTable2;
  // As for the appointment grid: a header touched only where it changes.
  for (int n = 1; n <= 7; ++n) {
    const QString caption = Didascalia(n);
    if (model2.headerData(n - 1, Qt::Horizontal).toString() != caption) model2.setColumnLabel(nf("M", n), caption);
    const bool hidden = !GiornoMostrato(n);
    if (cxGrid2DBTableView1->isColumnHidden(n - 1) != hidden) cxGrid2DBTableView1->setColumnHidden(n - 1, hidden);
  }
  m_loadingNotes = true;
  try {
    if (n2.isEditing()) n2.post();
  } catch (...) {
    n2.cancel();
  }
  // Leaves exactly one empty row, which LeggiNote, SalvaNote and EliminaNota then edit.
  // m_loadingNotes is on so that posting it does not start a save.
  n2.emptyTable();
  n2.append();
  n2.post();
  m_loadingNotes = false;
  try {
    LeggiNote();
  } catch (...) {
    ui::ReportUnhandledError(std::current_exception(), QStringLiteral("Agenda"));
  }
  altezzaNote();
}

void TAgSettForm::LeggiNote() {
  if (!IBDataSetNote) return;
  ds::MemDataSet& n2 = kbmMemTable2;
  ds::SqlDataSet& q = *IBDataSetNote;
  m_loadingNotes = true;
  try {
    q.close();
    // The period set by CostruisciPeriodo, which therefore has to run first.
    q.setParam(QStringLiteral("D1"), paramD1);
    q.setParam(QStringLiteral("D2"), paramD2);
    q.open();
    n2.first();
    n2.edit();
    for (q.first(); !q.eof(); q.next()) {
      const QDate d = q.fieldByName(QStringLiteral("DATA")).asDate();
      const int n = int(lunedi.daysTo(d)) + 1;
      if (n < 1 || n > 7) continue;
      n2.fieldByName(nf("M", n)).setAsString(q.fieldByName(QStringLiteral("NOTE")).asString());
      // A filled D marks a day whose note is stored; SalvaNote uses it to choose between update
      // and insert.
      n2.fieldByName(nf("D", n)).setAsDate(d);
    }
    n2.post();
    ChiudiDataSet(&q);
  } catch (...) {
    // Drops the half-filled row and clears the flag before rethrowing, otherwise later edits would
    // never be saved.
    if (n2.isEditing()) n2.cancel();
    m_loadingNotes = false;
    try {
      ChiudiDataSet(&q);
    } catch (...) {
    }
    throw;
  }
  m_loadingNotes = false;
}

void TAgSettForm::SalvaNote() {
  // Posts made while loading or rebuilding are not user edits.
  if (m_loadingNotes || loadData || !IBDataSetNote) return;
  ds::MemDataSet& n2 = kbmMemTable2;
  ds::SqlDataSet& q = *IBDataSetNote;
  q.close();
  q.setParam(QStringLiteral("D1"), paramD1);
  q.setParam(QStringLiteral("D2"), paramD2);
  q.open();
  try {
    for (int n = 1; n <= 7; ++n) {
      const QString testo = n2.fieldByName(nf("M", n)).asString();
      if (testo.isEmpty()) continue;  // an emptied note stays until "Elimina Nota"
      const ds::Field& d = n2.fieldByName(nf("D", n));
      // A day without a date, or whose stored row has gone in the meantime, is inserted instead of
      // updated.
      if (!d.isNull() && q.locate(QStringLiteral("DATA"), d.asDate())) {
        // Posting the row covers all seven days, so unchanged texts are skipped and only edited
        // ones are written.
        if (q.fieldByName(QStringLiteral("NOTE")).asString() == testo) continue;
        q.edit();
      } else {
        q.append();
        q.fieldByName(QStringLiteral("DATA")).setAsDate(lunedi.addDays(n - 1));
      }
      q.fieldByName(QStringLiteral("NOTE")).setAsString(testo);
      q.post();
    }
    ChiudiDataSet(&q);
  } catch (...) {
    if (q.isEditing()) q.cancel();
    q.close();
    // Undoes the days already posted in this pass, so a failure does not leave the week half
    // saved.
    if (q.transaction() && q.transaction()->inTransaction()) q.transaction()->rollback();
    throw;
  }
  // The row knows the dates now stored.
  m_loadingNotes = true;
  // The flag is on because this post would otherwise call SalvaNote again from inside itself.
  n2.edit();
  for (int n = 1; n <= 7; ++n)
    if (!n2.fieldByName(nf("M", n)).asString().isEmpty()) n2.fieldByName(nf("D", n)).setAsDate(lunedi.addDays(n - 1));
  n2.post();
  m_loadingNotes = false;
}

void TAgSettForm::EliminaNota(int n) {
  if (!IBDataSetNote || n < 1 || n > 7) return;
  ds::SqlDataSet& q = *IBDataSetNote;
  const QDate giorno = lunedi.addDays(n - 1);
  q.close();
  // The same date at both ends limits the query to one day.
  q.setParam(QStringLiteral("D1"), giorno);
  q.setParam(QStringLiteral("D2"), giorno);
  q.open();
  const bool found = q.locate(QStringLiteral("DATA"), giorno);
  if (found) q.remove();
  ChiudiDataSet(&q);
  // With nothing stored for the day, the text in the grid is left alone.
  if (!found) return;
  ds::MemDataSet& n2 = kbmMemTable2;
  m_loadingNotes = true;
  n2.first();
  n2.edit();
  n2.fieldByName(nf("M", n)).clear();
  // Clearing the date along with the text makes a new note on this day an insert.
  n2.fieldByName(nf("D", n)).clear();
  n2.post();
  m_loadingNotes = false;
}

// ---------------------------------------------------------------- month

TAgMensForm::TAgMensForm(QWidget* parent) : TAgPeriodoForm(parent, 31) {
  setObjectName(QStringLiteral("AgMensForm"));
  m_grid->setObjectName(QStringLiteral("cxGrid1DBTableViewMese"));
  PanelS = new QLabel;
  PanelS->setObjectName(QStringLiteral("PanelS"));
  PanelD = new QLabel;
  PanelD->setObjectName(QStringLiteral("PanelD"));
  auto* pl = static_cast<QHBoxLayout*>(Panel2->layout());
  pl->insertWidget(0, PanelS);
  // Inserted before the last item of the header's layout, which therefore stays at the right end.
  pl->insertWidget(pl->count() - 1, PanelD);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(m_top);
}

TAgMensForm::~TAgMensForm() = default;

QString TAgMensForm::Didascalia(int n) const {
  // Day of the month on two digits, "07" for the 7th; the columns are too narrow for a full date.
  return QStringLiteral("%1").arg(lunedi.addDays(n - 1).day(), 2, 10, QLatin1Char('0'));
}

void TAgMensForm::DopoCostruzione() {
  // lunedi is always a Monday, so the first day name is fixed. The columns carry only day numbers,
  // and this label supplies the month and year they start from.
  PanelS->setText(QStringLiteral("%1 %2").arg(QString::fromLatin1(kGiorni[0]),
                                              lunedi.toString(QStringLiteral("dd/MM/yyyy"))));
  PanelD->clear();
}
