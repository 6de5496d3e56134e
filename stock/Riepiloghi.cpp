/*
 * Shows the stock movements of a period as lists that can be edited, deleted and printed, and the
 * loads' amounts split by sector-study code. TRiepPeriodoF does the common work from a Kind record
 * (table, key, order, texts): its Avvia reads the period, opens the query and keeps the dates in
 * d1 and d2, which the report and the deletion of the period use later. The derived windows add
 * their columns and the dialog that edits a row. TRiepSTF works apart: it sums in the database,
 * computes the shares in memory and opens the loads behind one code on request. Button commands
 * run through safely, which turns a failure into a message.
 */
#include "Riepiloghi.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "ChiusuraAnnoF.h"
#include "DMClt.h"
#include "DMMag.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "MagazMain.h"
#include "MovimentiDlg.h"
#include "Prompter.h"
#include "reports/ReportStore.h"
#include "QuoteRiepiloghi.h"
#include "StockDataModules.h"
#include "StockNavigator.h"
#include "Valorizzazioni.h"
#include "Folders.h"

namespace stock {

namespace {
QString S(const char* s) { return QString::fromUtf8(s); }

// The hourglass for a piece of work, restored also on error.
struct Hourglass {
  // Qt keeps override cursors on a stack, so each one set here needs exactly one restore. Tying
  // the pair to a local object keeps the stack balanced on an early return too.
  Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Hourglass() { QApplication::restoreOverrideCursor(); }
};

// The short date of the practice's workstations.
QString shortDate(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// The report values "Data1" and "Data2" of a period.
void periodValues(rpt::Report& r, const QDate* a, const QDate* b) {
  // The handler keeps pointers to the dates, not copies, so the report prints the period of the
  // latest Avvia without being set up again. Both dates must therefore live as long as the report.
  // Other names return false and leave the value untouched.
  r.OnGetValue = [a, b](const QString& name, QVariant& value) {
    if (name.compare(S("Data1"), Qt::CaseInsensitive) == 0) {
      value = shortDate(*a);
      return true;
    }
    if (name.compare(S("Data2"), Qt::CaseInsensitive) == 0) {
      value = shortDate(*b);
      return true;
    }
    return false;
  };
}

void loadGroup(TMagaFrm* f, const QString& group) {
  try {
    f->CaricaReportFromTable(group);
  } catch (const std::exception&) {
    // A template list that cannot be read leaves the window without templates.
  }
}

// Product code and name beside each movement row, read once per opening of data.
struct ProductNames {
  bool read = false;
  QHash<int, QPair<QString, QString>> names;
};
void productNames(TDMMag& dm, ds::SqlDataSet& data, QObject* owner) {
  // The cache is shared by the two handlers below, which outlive this call. One query fetches the
  // whole product list at the first row calculated, instead of one query for each movement row.
  auto p = std::make_shared<ProductNames>();
  data.addCalcField(S("CODICE_PROD"), ds::FieldType::String, 30);
  data.addCalcField(S("NOME_PROD"), ds::FieldType::String, 30);
  data.onCalcFields = [&dm, p](ds::DataSet& d) {
    if (!p->read) {
      // Set before the query runs, so that a query that fails is not repeated for every row; the
      // names then stay blank until the data is closed and opened again.
      p->read = true;
      db::Query q(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
      q.setSQL(S("select ID_PROD, CODICE, NOME from PRODOTTI"));
      q.execute();
      while (q.next()) p->names.insert(q.value(0).asInteger(), {q.value(1).asString(), q.value(2).asString()});
      q.close();
    }
    // A product that is not in the table gives an empty pair, so the row is still listed, with
    // blank code and name.
    const auto n = p->names.value(d.fieldByName(S("ID_PROD")).asInteger());
    d.fieldByName(S("CODICE_PROD")).setAsString(n.first);
    d.fieldByName(S("NOME_PROD")).setAsString(n.second);
  };
  // Closing the data drops the cache, so a product renamed in the meantime shows its new name at
  // the next opening. With owner as context the connection ends when the window goes.
  QObject::connect(&data, &ds::DataSet::stateChanged, owner, [&data, p] {
    if (data.state() == ds::State::Inactive) {
      p->read = false;
      p->names.clear();
    }
  });
}

// A command of a button: a failure is shown, never thrown into the event loop.
void safely(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// The columns of the loads' lists; the sector-study and storage codes in the
// loads summary only.
QList<QPair<const char*, const char*>> loadColumns(bool codes) {
  // The order here fixes the grid's column numbers, which columnIn looks up later. CODICE_PROD and
  // NOME_PROD are not table columns: productNames adds them to the dataset.
  QList<QPair<const char*, const char*>> c{
      {"DATA", "Data"},         {"CODICE_PROD", "Codice"},   {"NOME_PROD", "Nome"},       {"QUANTITA", "Quantità"},
      {"PREZZO", "Pr. Un."},    {"PREZZOCARICO", "Pr. Tot"}, {"NOTEPRODOTTO", "Note"},    {"MATRICOLA", "Matricola"},
      {"ID_OP", "Op."},         {"DATA_FATT", "Data ft"},    {"NUM_FAT", "Numero ft"},    {"ID_FORN", "Fornitore"},
      {"ID_SCAR", "Id Scar."},  {"SCADENZA", "Scadenza"},    {"ID_CARICO", "N. carico"}};
  if (codes) c << QPair<const char*, const char*>{"STUDI_SETT", "St Sett"} << QPair<const char*, const char*>{"SEDE_STOCC", "Sede Stoc"};
  return c;
}

using Columns = QList<QPair<const char*, const char*>>;

// The columns of the unloads' and losses' lists; the key column is hidden.
Columns movementColumns(const char* key, bool destination) {
  // The key travels with the list because Modifica reads it from the current row. It is the last
  // column and has no proper label, since addColumns hides it.
  Columns c{{"DATA", "Data"},         {"CODICE_PROD", "Codice"},  {"NOME_PROD", "Nome"}, {"QUANTITA", "Quantità"},
            {"NOTEPRODOTTO", "Note"}, {"MATRICOLA", "Matricola"}, {"ID_OP", "Op."}};
  if (destination) c << QPair<const char*, const char*>{"ID_DES", "Destinatario"};
  c << QPair<const char*, const char*>{key, key};
  return c;
}
// A field's column in a grid's list (the grid resolves names only while its data is open).
int columnIn(const Columns& columns, const char* field) {
  // The position in the list is the column number in the grid, because the grid is given its
  // fields in this same order. In the unloads' list ID_SCARICO gives 8; a field that is not in the
  // list gives -1.
  for (int i = 0; i < columns.size(); ++i)
    if (qstrcmp(columns[i].first, field) == 0) return i;
  return -1;
}

// Fields missing from the list are skipped, so one set of names serves all windows: of the four
// keys addColumns passes, only ID_SCARICO is found in the unloads and only ID_PERDITE in the
// losses.
void hideColumns(ui::TGridView* g, const Columns& columns, std::initializer_list<const char*> fields) {
  for (const char* f : fields)
    if (const int c = columnIn(columns, f); c >= 0) g->table()->setColumnHidden(c, true);
}

void lookupColumn(ui::TGridView* g, const Columns& columns, const char* field, ds::DataSet& list, const char* key,
                  const char* text, QObject* owner) {
  const int col = columnIn(columns, field);
  if (col < 0) return;
  // A Qt view does not take ownership of a column's delegate, so the window is passed as the
  // owner.
  g->table()->setItemDelegateForColumn(col, new TLookupDelegate(LookupItems(list, S(key), S(text)), owner));
}

// The list's lookups: operator, supplier, destination, sector-study code, storage place.
void lookupColumns(ui::TGridView* g, const Columns& columns, TDMMag& dm, QObject* owner) {
  // The operators belong to another data module, which may be absent or have its list closed; the
  // column then gets no lookup and shows the stored ID_OP.
  if (TDMClt* c = DMClt(); c && c->IBDSOperatori.active())
    lookupColumn(g, columns, "ID_OP", c->IBDSOperatori, "SIGLA", "DESCRIZIONE", owner);
  // Called for every list alike; lookupColumn returns at once for a column the list does not have,
  // such as ID_DES among the loads.
  lookupColumn(g, columns, "ID_FORN", dm.IBDitte, "ID_FORN", "RAG_SOCIALE", owner);
  lookupColumn(g, columns, "ID_DES", dm.IBDest, "SIGLA", "DESCRIZIONE", owner);
  lookupColumn(g, columns, "STUDI_SETT", dm.IBStudiSett, "SIGLA", "DESCRIZIONE", owner);
  lookupColumn(g, columns, "SEDE_STOCC", dm.IBSediStoc, "SIGLA", "DESCRIZIONE", owner);
}

const TRiepPeriodoF::Kind kCarichi{"RiepCarF",      "Riepilogo carichi", "CARICO", "ID_CARICO", "order by ID_CARICO,DATA",
                                   "Vuoi cancellare i carichi del periodo corrente?", 0, "Elenco_Carichi",
                                   "Totale caricato"};
const TRiepPeriodoF::Kind kScarichi{"RiepScarF",     "Riepilogo scarichi", "SCARICO", "ID_SCARICO",
                                    "order by ID_SCARICO,DATA", "Vuoi cancellare gli scarichi del periodo corrente?", 1,
                                    "Elenco_Scarichi", "Totale scaricato"};
const TRiepPeriodoF::Kind kPerdite{"RiepPerdF",     "Riepilogo perdite", "PERDITE", "ID_PERDITE", "order by ID_perdite,DATA",
                                   "Vuoi cancellare le perdite del periodo corrente?", 2, "Elenco_Perdite",
                                   "Totale scaricato"};
// Shares the loads' table and key, so the same dialog can edit its rows. The select built from
// this record is replaced in the TRiepScadF constructor, order included.
const TRiepPeriodoF::Kind kScadenze{"RiepScadF",     "Materiali in scadenza", "CARICO", "ID_CARICO",
                                    "order by ID_CARICO,SCADENZA", "", 0, "Elenco_Scadenze", "Totale caricato"};
}  // namespace

// The dates come from the main window's period form. A null screen, one shown outside TMagazMain,
// or a main window without that form gives today for both ends.
std::pair<QDate, QDate> PeriodoCorrente(const QWidget* screen) {
  if (auto* main = qobject_cast<const TMagazMain*>(screen ? screen->window() : nullptr); main && main->DatiGenForm)
    return {main->DatiGenForm->DateTimePicker1->date(), main->DatiGenForm->DateTimePicker2->date()};
  const QDate today = QDate::currentDate();
  return {today, today};
}

// ------------------------------------------------------------- period summaries

TRiepPeriodoF::TRiepPeriodoF(TDMMag& d, const Kind& kind, QWidget* parent)
    : TMagaFrm(parent), dm(d), IBDataSet1(&d.IBDatabaseMagaz, &d.IBTransactionMag), m_kind(kind) {
  // Prepares everything the movement windows have in common but leaves the grid without data: each
  // derived constructor must call addColumns, because the columns differ from one list to the
  // other. No query runs on the movements until Avvia.
  setObjectName(S(kind.name));
  setWindowTitle(S(kind.caption));
  IsAvvia = true;
  const QString table = QString::fromLatin1(kind.table), key = QString::fromLatin1(kind.key);
  IBDataSet1.setObjectName(S("IBDataSet1"));
  // Both ends of the period are included, and the parameter names d1 and d2 must match those set
  // in Avvia.
  IBDataSet1.setSelectSQL(S("select * from %1 where Data between :d1 and :d2\n%2").arg(table, S(kind.order)));
  // The key name is used twice, as the column and within the parameter: for the loads this gives
  // "delete from CARICO where ID_CARICO = :OLD_ID_CARICO", so one row goes at a time.
  IBDataSet1.setDeleteSQL(S("delete from %1\nwhere\n  %2 = :OLD_%2").arg(table, key));
  productNames(dm, IBDataSet1, this);
  if (!dm.IBProd.active()) dm.IBProd.open();

  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(S("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(cxGrid1DBTableView1->table(), &QTableView::doubleClicked, this, [this] {
    if (IBDataSet1.active()) safely([this] { Modifica(); });
  });

  frxReport = &frxReport1;
  frxReport1.SetDataSet(S("kbmMemCar"), &kbmMem);
  frxDBDS1 = &kbmMem;
  kbmMem.setObjectName(S("kbmMemCar"));
  periodValues(frxReport1, &d1, &d2);

  m_buttons = new QWidget(this);
  auto* bl = new QHBoxLayout(m_buttons);
  bl->setContentsMargins(0, 0, 0, 0);
  BtnModifica = StockButton(m_buttons, "&Modifica", "BtnModifica");
  BtnModifica->setToolTip(S("Modifica il record selezionato"));
  BtnElimina = StockButton(m_buttons, "&Elimina", "BtnElimina");
  BtnElimina->setToolTip(S("Elimina il record selezionato"));
  BtnEliminaPeriodo = StockButton(m_buttons, "Elimina il &Periodo", "BtnEliminaPeriodo");
  BtnEliminaPeriodo->setToolTip(S("Eliminazione di tutti i record attualemente visibili"));
  for (QPushButton* b : {BtnModifica, BtnElimina, BtnEliminaPeriodo}) bl->addWidget(b);
  bl->addStretch(1);
  connect(BtnModifica, &QPushButton::clicked, this, [this] { safely([this] { Modifica(); }); });
  connect(BtnElimina, &QPushButton::clicked, this, [this] { safely([this] { Elimina(); }); });
  connect(BtnEliminaPeriodo, &QPushButton::clicked, this, [this] { safely([this] { EliminaPeriodo(); }); });
  // The buttons depend on whether there are rows, so opening, closing, reloading and removing a
  // row each trigger the check. The connections come after the buttons exist, since the slot uses
  // them.
  connect(&IBDataSet1, &ds::DataSet::stateChanged, this, &TRiepPeriodoF::UpdateButtons);
  connect(&IBDataSet1, &ds::DataSet::dataSetChanged, this, &TRiepPeriodoF::UpdateButtons);
  connect(&IBDataSet1, &ds::DataSet::rowRemoved, this, &TRiepPeriodoF::UpdateButtons);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(m_buttons);
  lay->addWidget(cxGrid1DBTableView1, 1);
  UpdateButtons();
}

// The load started in PrepareReport works on the grid and on kbmMem. The wait belongs in this
// destructor because the members are destroyed as soon as its body ends, before the base class is.
TRiepPeriodoF::~TRiepPeriodoF() { StopAndWait(); }

// Called once by each derived constructor. The dataset is attached first, because the labels,
// lookups and hidden columns that follow refer to the columns this creates; the template group is
// loaded last, when the grid is complete.
void TRiepPeriodoF::addColumns(const QList<QPair<const char*, const char*>>& columns) {
  QStringList fields;
  for (const auto& c : columns) fields << S(c.first);
  cxGrid1DBTableView1->setDataSet(&IBDataSet1, fields);
  for (const auto& c : columns) cxGrid1DBTableView1->model()->setColumnLabel(S(c.first), S(c.second));
  lookupColumns(cxGrid1DBTableView1, columns, dm, this);
  hideColumns(cxGrid1DBTableView1, columns, {"ID_SCAR", "ID_CARICO", "ID_SCARICO", "ID_PERDITE"});
  // The group line of a code: the quantity moved.
  cxGrid1DBTableView1->setFooterSummary(S("QUANTITA"), ui::TGridView::Summary::Sum);
  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);
  loadGroup(this, S(m_kind.group));
}

std::pair<QDate, QDate> TRiepPeriodoF::Dates() const { return PeriodoCorrente(this); }

// Runs the list for the period given by Dates, which a derived window may override. A refused
// period leaves the previous list and its dates as they were. Equal dates are accepted and mean a
// single day.
void TRiepPeriodoF::Avvia() {
  const auto [a, b] = Dates();
  if (!a.isValid() || !b.isValid() || a > b) {
    ui::showMessage(S("Scegliere un periodo valido: la data iniziale non può seguire quella finale"));
    return;
  }
  // Created only after the check, so the message about a wrong period appears with the normal
  // cursor.
  Hourglass h;
  IBDataSet1.close();
  // The dates of the list being shown are kept apart from the date editors: moving an editor
  // changes neither the printed period nor what EliminaPeriodo deletes until Avvia runs again.
  d1 = a;
  d2 = b;
  IBDataSet1.setParam(S("d1"), a);
  IBDataSet1.setParam(S("d2"), b);
  IBDataSet1.open();
  UpdateButtons();
}

void TRiepPeriodoF::UpdateButtons() {
  const bool rows = IBDataSet1.active() && !IBDataSet1.isEmpty();
  BtnModifica->setEnabled(rows);
  BtnElimina->setEnabled(rows);
  BtnEliminaPeriodo->setEnabled(rows);
}

void TRiepPeriodoF::PrepareReport() {
  if (!IBDataSet1.active()) return;
  // The print table takes the list's shape (calculated names included).
  if (kbmMem.fieldCount() == 0) CreaTabellaStampa(IBDataSet1, kbmMem, m_kind.printType, dm);
  StartLoadThread(cxGrid1DBTableView1, &kbmMem);
}

// The key is read before the dialog opens, since refresh may move or drop the current row. The
// list is refreshed whether the dialog was confirmed or cancelled, because its result is not
// looked at.
void TRiepPeriodoF::Modifica() {
  if (!IBDataSet1.active() || IBDataSet1.isEmpty()) return;
  const QVariant id = IBDataSet1.fieldByName(QString::fromLatin1(m_kind.key)).value();
  EditRow(id);
  IBDataSet1.refresh();
  UpdateButtons();
}

// Removes the current row through the delete statement set in the constructor, after a
// confirmation; an empty or closed list is left alone.
void TRiepPeriodoF::Elimina() {
  if (!IBDataSet1.active() || IBDataSet1.isEmpty()) return;
  if (!ui::confirm(S("Vuoi cancellare il record corrente?"))) return;
  IBDataSet1.remove();
  UpdateButtons();
}

void TRiepPeriodoF::EliminaPeriodo() {
  if (!IBDataSet1.active() || IBDataSet1.isEmpty()) return;
  if (!ui::confirm(S(m_kind.question))) return;
  // Every row of the period, the ones the grid's filter hides included.
  db::Query del(&dm.IBDatabaseMagaz, &dm.IBTransactionMag);
  // The condition is the one of the list's own select, with the dates of the last Avvia. It is
  // evaluated again in the database, so it covers the rows in the period now, not just those
  // already read.
  del.setSQL(S("delete from %1\nwhere Data between :d1 and :d2").arg(QString::fromLatin1(m_kind.table)));
  del.bind(S("d1"), d1);
  del.bind(S("d2"), d2);
  try {
    del.execute();
    // A retaining commit ends the work but keeps the transaction usable for the datasets opened on
    // it. It also commits whatever else is pending on this shared transaction.
    dm.IBTransactionMag.commitRetaining();
  } catch (...) {
    // Undoes the work and passes the error on, so that safely can show it. The list is then not
    // reopened and keeps its rows.
    dm.IBTransactionMag.rollbackRetaining();
    throw;
  }
  // Goes through the whole start again, so the list comes back for the period in the editors at
  // this moment, which may differ from the one just deleted.
  Avvia();
}

// --- loads

TRiepCarF::TRiepCarF(TDMMag& d, QWidget* parent) : TRiepCarF(d, kCarichi, parent) {}

TRiepCarF::TRiepCarF(TDMMag& d, const Kind& kind, QWidget* parent) : TRiepPeriodoF(d, kind, parent) {
  // The comparison is by address: the two extra code columns appear only when the very object
  // kCarichi was passed, so a copy of it would lose them. The expiries window passes kScadenze and
  // does without them.
  addColumns(loadColumns(&kind == &kCarichi));
  cxGrid1DBTableView1->setFooterSummary(S("PREZZOCARICO"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableView1->setFooterSummary(S("CODICE_PROD"), ui::TGridView::Summary::Count);
}

void TRiepCarF::EditRow(const QVariant& id) {
  // The unique_ptr deletes the dialog as soon as it has run; left to its owner alone it would stay
  // in memory until this window closes.
  std::unique_ptr<TCaricoFatDlg> dlg(TCaricoFatDlg::CreateEx2(dm, this, id));
  RunStockDialog(*dlg);
}

// --- unloads

TRiepScarF::TRiepScarF(TDMMag& d, QWidget* parent) : TRiepPeriodoF(d, kScarichi, parent) {
  // Has to be open before addColumns, which builds the lookup of ID_DES from it.
  if (!dm.IBDest.active()) dm.IBDest.open();
  addColumns(movementColumns("ID_SCARICO", true));
  cxGrid1DBTableView1->setFooterSummary(S("CODICE_PROD"), ui::TGridView::Summary::Count);
}

void TRiepScarF::EditRow(const QVariant& id) {
  std::unique_ptr<TScaricoProdDlg> dlg(TScaricoProdDlg::CreateEx2(dm, this, id));
  RunStockDialog(*dlg);
}

// --- losses

TRiepPerdF::TRiepPerdF(TDMMag& d, QWidget* parent) : TRiepPeriodoF(d, kPerdite, parent) {
  if (!dm.IBDest.active()) dm.IBDest.open();
  addColumns(movementColumns("ID_PERDITE", false));
  cxGrid1DBTableView1->setFooterSummary(S("CODICE_PROD"), ui::TGridView::Summary::Count);
}

void TRiepPerdF::EditRow(const QVariant& id) {
  std::unique_ptr<TPerditeProdDlg> dlg(TPerditeProdDlg::CreateEx2(dm, this, id));
  RunStockDialog(*dlg);
}

// --- expiries

std::function<QDate()> TRiepScadF::Today = [] { return QDate::currentDate(); };

// Replaces the base query before it is ever opened: the period applies to SCADENZA instead of the
// load's date, and only products with stock left count. The stock is the product's, not the
// load's, so a product with 3 pieces left shows all its loads expiring in the period. Selecting
// CARICO.* keeps the fields the same as in the loads' list.
TRiepScadF::TRiepScadF(TDMMag& d, QWidget* parent) : TRiepCarF(d, kScadenze, parent) {
  IBDataSet1.setSelectSQL(S("select  CARICO.* from CARICO, PRODOTTI where \n"
                            "CARICO.ID_PROD=PRODOTTI.ID_PROD\n"
                            "And SCADENZA between :d1 and :d2\n"
                            "And PRODOTTI.QGIACENZA > 0\n"
                            "order by ID_CARICO,SCADENZA"));
  IBDataSet1.setDeleteSQL(QString());
  // Hides the edit and delete buttons as a group; a row can still be opened for editing by a
  // double click.
  m_buttons->hide();
  auto* range = new QWidget(this);
  range->setObjectName(S("PanelPeriodo"));
  auto* rl = new QHBoxLayout(range);
  rl->setContentsMargins(0, 0, 0, 0);
  // Today is a replaceable function, and ScegliPeriodo uses it too, so the starting dates and the
  // ready-made periods agree on the current day.
  DateDal = new QDateEdit(Today(), range);
  DateDal->setObjectName(S("DateDal"));
  DateDal->setCalendarPopup(true);
  DateAl = new QDateEdit(Today(), range);
  DateAl->setObjectName(S("DateAl"));
  DateAl->setCalendarPopup(true);
  ComboPeriodo = new QComboBox(range);
  ComboPeriodo->setObjectName(S("ComboPeriodo"));
  ComboPeriodo->addItems({S("Nel periodo selezionato"), S("Nel prossimo mese"), S("Nei prossimi due mesi"),
                          S("Nei prossimi tre mesi")});
  rl->addWidget(new QLabel(S("Dal"), range));
  rl->addWidget(DateDal);
  rl->addWidget(new QLabel(S("Al"), range));
  rl->addWidget(DateAl);
  rl->addWidget(ComboPeriodo);
  rl->addStretch(1);
  // The cast relies on the vertical layout made in the TRiepPeriodoF constructor. Position 0 puts
  // the dates above the grid.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, range);
  // The activated signal comes only from the user's choice, so setting the index in ScegliPeriodo
  // does not call it again. It also comes when the same entry is chosen twice, which restarts the
  // list.
  connect(ComboPeriodo, &QComboBox::activated, this, [this](int k) { safely([this, k] { ScegliPeriodo(k); }); });
}

// The entry's position is the number of months, so the order of the items matters: 2 means from
// today to the same day two months on. Where that day does not exist Qt takes the last of the
// month, as from 31 January to 28 or 29 February. Entry 0 leaves the dates to the user and starts
// nothing.
void TRiepScadF::ScegliPeriodo(int k) {
  if (ComboPeriodo->currentIndex() != k) ComboPeriodo->setCurrentIndex(k);
  if (k <= 0) return;
  const QDate today = Today();
  DateDal->setDate(today);
  DateAl->setDate(today.addMonths(k));
  Avvia();
}

std::pair<QDate, QDate> TRiepScadF::Dates() const { return {DateDal->date(), DateAl->date()}; }

void TRiepScadF::Avvia() {
  TRiepCarF::Avvia();
  // The list must be open as well as empty: when the first period is refused there is no result,
  // and this message would be out of place.
  if (IBDataSet1.active() && IBDataSet1.isEmpty()) ui::showMessage(S("Nessun materiale in scadenza nel periodo selezionato"));
}

// ------------------------------------------------------------- sector-study shares

TRiepSTF::TRiepSTF(TDMMag& d, QWidget* parent)
    : TMagaFrm(parent), dm(d), IBDataSet1(&d.IBDatabaseMagaz, &d.IBTransactionMag),
      IBDettaglio(&d.IBDatabaseMagaz, &d.IBTransactionMag) {
  setObjectName(S("RiepSTF"));
  setWindowTitle(S("Riepiloghi per studi di settore"));
  IsAvvia = true;
  // One row for each code of tipo 2, with the sum of its loads in the period, null when it has
  // none. The name Importo is given inside the subselect, so Avvia reads the amount by position,
  // as field 2.
  IBDataSet1.setSelectSQL(
      S("select sigla, descrizione, \n"
        "(select SUM(QUANTITA*PREZZO) as Importo from carico where carico.studi_sett = destinatari.sigla and "
        "carico.data between :D1 and  :D2) from destinatari \n"
        "where tipo = 2"));
  // The grid shows this memory table and not the query, because the percentages are computed in
  // the program. Avvia appends rows by position, so the order of these fields must match the
  // values it builds.
  kbmMemST.setObjectName(S("kbmMemST"));
  kbmMemST.addField(S("Sigla"), ds::FieldType::String, 2);
  kbmMemST.addField(S("Descrizione"), ds::FieldType::String, 60);
  kbmMemST.addField(S("Importo"), ds::FieldType::Currency);
  kbmMemST.addField(S("Perc"), ds::FieldType::Integer);
  kbmMemST.open();
  IBDettaglio.setObjectName(S("IBDettaglio"));
  IBDettaglio.setSelectSQL(S("select * from carico \nwhere carico.studi_sett = :sigla and carico.data between :D1 and  :D2"));
  productNames(dm, IBDettaglio, this);

  cxGrid1DBTableView1 = new ui::TGridView(this);
  cxGrid1DBTableView1->setObjectName(S("cxGrid1DBTableView1"));
  cxGrid1DBTableView1->setDataSet(&kbmMemST, {S("Sigla"), S("Descrizione"), S("Importo"), S("Perc")});
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  cxGrid1DBTableView1->table()->setSelectionBehavior(QAbstractItemView::SelectRows);
  cxGrid1DBTableView1->setFooterSummary(S("Importo"), ui::TGridView::Summary::Sum);

  BtnDettaglio = StockButton(this, "Apri Dettaglio Carico", "BtnDettaglio");
  connect(BtnDettaglio, &QPushButton::clicked, this, [this] { safely([this] { ApriDettaglio(); }); });
  LabelDettaglio = new QLabel(this);
  LabelDettaglio->setObjectName(S("LabelDettaglio"));
  cxGrid2DBTableView1 = new ui::TGridView(this);
  cxGrid2DBTableView1->setObjectName(S("cxGrid2DBTableView1"));
  const QList<QPair<const char*, const char*>> columns = loadColumns(true);
  QStringList fields;
  for (const auto& c : columns) fields << S(c.first);
  cxGrid2DBTableView1->setDataSet(&IBDettaglio, fields);
  for (const auto& c : columns) cxGrid2DBTableView1->model()->setColumnLabel(S(c.first), S(c.second));
  cxGrid2DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lookupColumns(cxGrid2DBTableView1, columns, dm, this);
  hideColumns(cxGrid2DBTableView1, columns, {"ID_SCAR", "ID_CARICO"});
  cxGrid2DBTableView1->setFooterSummary(S("PREZZOCARICO"), ui::TGridView::Summary::Sum);
  cxGrid2DBTableView1->setFooterSummary(S("CODICE_PROD"), ui::TGridView::Summary::Count);
  cxGrid2DBTableView1->setFooterSummary(S("QUANTITA"), ui::TGridView::Summary::Sum);

  auto* top = new QWidget(this);
  auto* tl = new QVBoxLayout(top);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->addWidget(cxGrid1DBTableView1, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(BtnDettaglio);
  row->addStretch(1);
  tl->addLayout(row);
  auto* bottom = new QWidget(this);
  auto* bl = new QVBoxLayout(bottom);
  bl->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(S("Elenco carichi"), bottom);
  QFont f = caption->font();
  f.setBold(true);
  caption->setFont(f);
  bl->addWidget(caption);
  bl->addWidget(LabelDettaglio);
  bl->addWidget(cxGrid2DBTableView1, 1);
  FillSplit(this, top, bottom);

  cxGrid[0] = cxGrid1DBTableView1;
  InitGridViews(cxGrid1DBTableView1);
  // One engine: the report reads the memory table and the detail directly.
  frxReport = &frxReport1;
  frxReport1.SetDataSet(S("kbmMemST"), &kbmMemST);
  frxReport1.SetDataSet(S("IBDettaglio"), &IBDettaglio);
  frxDBDS1 = &kbmMemST;
  frxDBDS2 = &IBDettaglio;
  try {
    // The group is set before the names are asked for. If it has no templates, the file in the
    // program folder is imported when present. Closing the store's dataset before and after makes
    // loadGroup, further down, start from a fresh reading.
    CurrentReportGroup() = S("StudiSett");
    reports::TReportStore& store = StockTemplates();
    store.DataSet().close();
    if (store.Names().isEmpty()) {
      const QString file = QDir(settings::programFolder()).filePath(S("MagazStudiSett.fr3"));
      if (QFileInfo::exists(file)) TDMMagReports::AddReportFromFile(file, S("StudiSett"));
      store.DataSet().close();
    }
  } catch (const std::exception&) {
    // The window works without templates.
  }
  loadGroup(this, S("StudiSett"));
}

TRiepSTF::~TRiepSTF() { StopAndWait(); }

void TRiepSTF::Avvia() {
  const auto [a, b] = PeriodoCorrente(this);
  if (!a.isValid() || !b.isValid() || a > b) {
    ui::showMessage(S("Scegliere un periodo valido: la data iniziale non può seguire quella finale"));
    return;
  }
  Hourglass h;
  d1 = a;
  d2 = b;
  // The detail and its caption belong to a code of the previous period, so they are cleared before
  // the new totals are read.
  IBDettaglio.close();
  LabelDettaglio->clear();
  IBDataSet1.close();
  IBDataSet1.setParam(S("D1"), a);
  IBDataSet1.setParam(S("D2"), b);
  IBDataSet1.open();
  std::vector<std::vector<QVariant>> rows;
  std::vector<Currency> amounts;
  for (IBDataSet1.first(); !IBDataSet1.eof(); IBDataSet1.next()) {
    const Currency importo = IBDataSet1.field(2).asCurrency();
    // Codes without loads or with a total of zero or less are left out of both lists, so rows and
    // amounts stay parallel: totals of 300, null and 100 leave two entries, 300 and 100. The empty
    // fourth value holds the place of Perc.
    if (IBDataSet1.field(2).isNull() || importo.raw() <= 0) continue;
    rows.push_back({IBDataSet1.field(0).value(), IBDataSet1.field(1).value(), QVariant::fromValue(importo), QVariant()});
    amounts.push_back(importo);
  }
  IBDataSet1.close();
  const std::vector<int> perc = QuotePercentuali(amounts);
  // Relies on QuotePercentuali returning one share per amount, in the same order.
  for (size_t i = 0; i < rows.size(); ++i) rows[i][3] = perc[i];
  kbmMemST.emptyTable();
  kbmMemST.appendRows(std::move(rows));
  // Leaves the first code current, so ApriDettaglio has a row to work on straight away.
  kbmMemST.first();
}

// Opens the loads of the current code for d1 and d2, the dates of the last Avvia, so the detail
// covers the same period as the totals above even if the date editors have been moved since. A row
// without a description opens nothing.
void TRiepSTF::ApriDettaglio() {
  if (!kbmMemST.active() || kbmMemST.isEmpty()) return;
  const QString descr = kbmMemST.fieldByName(S("Descrizione")).asString();
  if (descr.isEmpty()) return;
  LabelDettaglio->setText(descr);
  IBDettaglio.close();
  IBDettaglio.setParam(S("sigla"), kbmMemST.fieldByName(S("Sigla")).asString());
  IBDettaglio.setParam(S("D1"), d1);
  IBDettaglio.setParam(S("D2"), d2);
  IBDettaglio.open();
}

void TRiepSTF::PrepareReport() {
  // The inner quotes are part of the value: the report evaluates a variable as an expression, and
  // they make the text a string. No rows are copied here, since the report reads its datasets
  // directly.
  frxReport1.SetVariable(S("Periodo"), S("'dal ") + shortDate(d1) + S(" al ") + shortDate(d2) + S("'"));
}

// ------------------------------------------------------------- the screen table

void RegisterSummaryScreens() {
  // These numbers share one table with those of RegisterMasterDataScreens, which uses 1, 7 and 8,
  // so a new screen needs one used in neither place. Each function creates its window only when
  // called, and the data module must exist by then.
  RegisterStockScreen(5, [](QWidget* p) -> TMagaFrm* { return new TRiepCarF(*DMMag(), p); });
  RegisterStockScreen(6, [](QWidget* p) -> TMagaFrm* { return new TRiepScarF(*DMMag(), p); });
  RegisterStockScreen(11, [](QWidget* p) -> TMagaFrm* { return new TRiepCatF(*DMMag(), p); });
  RegisterStockScreen(12, [](QWidget* p) -> TMagaFrm* { return new TChiusuraAnnoF(*DMMag(), p); });
  RegisterStockScreen(13, [](QWidget* p) -> TMagaFrm* { return new TRiepFornF(*DMMag(), p); });
  RegisterStockScreen(14, [](QWidget* p) -> TMagaFrm* { return new TRiepScarDestF(*DMMag(), p); });
  RegisterStockScreen(15, [](QWidget* p) -> TMagaFrm* { return new TRiepPerdF(*DMMag(), p); });
  RegisterStockScreen(16, [](QWidget* p) -> TMagaFrm* { return new TRiepScarTerF(*DMMag(), p); });
  RegisterStockScreen(17, [](QWidget* p) -> TMagaFrm* { return new TRiepScadF(*DMMag(), p); });
  RegisterStockScreen(18, [](QWidget* p) -> TMagaFrm* { return new TRiepSTF(*DMMag(), p); });
}

}  // namespace stock
