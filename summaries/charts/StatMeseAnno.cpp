/*
 * Sums money records or done treatments by month on a worker thread and shows the result as a
 * grid, lines and bars. A choice in a combo box leads to Avvia, which packs filters and file data
 * into a TMonthYearQuery and starts a TQueryThread with it. The thread's finished signal brings
 * control back to QueryThreadTerminate on the main thread, which fills the three memory tables and
 * calls drawCharts. m_worker marks this form's run and Slot() the run of its whole class; both are
 * set before the thread starts and cleared together. A derived constructor must add its own
 * controls before finishCreate, and its destructor must call ShutdownWorker.
 */
#include "StatMeseAnno.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>

#include "ChartScreens.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "Prompter.h"
#include "RiepBarChart.h"
#include "RiepMovements.h"
#include "UserRegistry.h"

using ds::FieldType;

namespace {

// Index k stands for the year Today.year() - k throughout. The spelling, mixed case included, is
// the one used in the column lists given to setDataSet, so a renamed field must be changed in both
// places.
const char* const kYearFields[charts::kYears] = {"Anno1", "Anno2", "anno3", "anno4", "anno5"};
const QColor kLineColours[charts::kYears] = {QColor(255, 0, 0), QColor(0, 64, 128), QColor(0, 128, 128), QColor(0, 0, 255),
                                             QColor(128, 0, 255)};

// The object name is more than a label: the turnover screen also uses it as the registry value
// name, so renaming a combo box loses its stored choice. An empty item list leaves nothing
// selected until items are added.
QComboBox* combo(const char* name, const QStringList& items) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  c->setCurrentIndex(0);
  return c;
}

}  // namespace

// --- TQueryThread

TQueryThread::TQueryThread(TStatMeseAnnoFrm* AQueryForm, std::unique_ptr<TMonthYearQuery> work)
    : QueryForm(AQueryForm), Work(std::move(work)) {
  // Called on the worker thread, so it only emits the signal and touches no widget. Capturing this
  // is sound because the thread object owns Work and outlives it.
  Work->onProgress = [this](const QString& file, int year) { emit Progress(file, year); };
}

// Runs on the worker thread. An exception that left this function would end the program, so a
// std::exception is turned into the error text that QueryThreadTerminate shows after filling in
// what was summed.
void TQueryThread::run() {
  try {
    Ok = Work->Run();
  } catch (const std::exception& e) {
    Work->error = QString::fromUtf8(e.what());
    Ok = false;
  }
}

// --- TStatMeseAnnoFrm

TStatMeseAnnoFrm::TStatMeseAnnoFrm(QWidget* parent, const QDate& today, const char* objectName, const QString& caption,
                                   const QString& group)
    : TRiepForm(parent), Today(today), m_group(group) {
  setObjectName(QString::fromLatin1(objectName));
  setWindowTitle(caption);
  dxMemData1.setObjectName(QStringLiteral("dxMemData1"));
  dxMemData2.setObjectName(QStringLiteral("dxMemMesi"));
  dxMemData3.setObjectName(QStringLiteral("dxMemAnno"));
  // A call of Quantity() from this constructor could not reach a derived override, so currency
  // columns are made for now. Avvia defines the tables again with the right type before each run.
  DefineMonthTable(false);
  dxMemData3.addField(QStringLiteral("nome"), FieldType::Integer);
  dxMemData3.addField(QStringLiteral("valore"), FieldType::Currency);
  dxMemData3.open();

  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  // The derived constructors find this layout by its name to append their own combo boxes.
  top->setObjectName(QStringLiteral("TopBar"));
  LabelIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  ComboIntest = combo("ComboIntest", {});
  ComboBoxAnno = combo("ComboBoxAnno", {QStringLiteral("Anno corrente"), QStringLiteral("2 anni"), QStringLiteral("3 anni"),
                                        QStringLiteral("4 anni"), QStringLiteral("5 anni")});
  top->addWidget(LabelIntest);
  top->addWidget(ComboIntest);
  top->addWidget(ComboBoxAnno);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Vertical);
  cxGrid1ViewStatFatt = new ui::TGridView;
  cxGrid1ViewStatFatt->setObjectName(QStringLiteral("cxGrid1ViewStatFatt"));
  cxGrid1ViewStatFatt->setDataSet(&dxMemData1, {"Mese", "Anno1", "Anno2", "anno3", "anno4", "anno5"});
  split->addWidget(cxGrid1ViewStatFatt);
  DBChart1 = new QChartView;
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->setChart(new QChart);
  split->addWidget(DBChart1);
  DBChart2 = new TRiepBarChart(TRiepBarChart::Style{false, true, false, true});
  DBChart2->setObjectName(QStringLiteral("DBChart2"));
  split->addWidget(DBChart2);
  outer->addWidget(split, 1);

  // the waiting panel over the grid
  PanelWait = new QFrame(this);
  PanelWait->setObjectName(QStringLiteral("PanelWait"));
  PanelWait->setFrameShape(QFrame::Box);
  PanelWait->setAutoFillBackground(true);
  auto* pl = new QVBoxLayout(PanelWait);
  pl->addWidget(new QLabel(QStringLiteral("Attendere query in corso....")));
  LabelWaitFile = new QLabel;
  LabelWaitFile->setObjectName(QStringLiteral("LabelWaitFile"));
  pl->addWidget(LabelWaitFile);
  BtnFerma = new QPushButton(QStringLiteral("Ferma"));
  BtnFerma->setObjectName(QStringLiteral("BtnFerma"));
  // The click only raises the flag and returns. The worker ends after its current statement, and
  // the normal end handler then shows the partial sums.
  connect(BtnFerma, &QPushButton::clicked, this, [this] {
    if (m_worker) m_worker->Work->stopRequested = true;
  });
  pl->addWidget(BtnFerma);
  PanelWait->resize(320, 110);
  // The panel belongs to no layout, so Avvia has to place and raise it by hand each time.
  PanelWait->hide();
}

// Second half of construction, called by a derived constructor once its own controls exist. It
// connects grid, report and file list to the tables made in the base constructor.
void TStatMeseAnnoFrm::finishCreate(const QString& group) {
  cxGrid1ViewStatFatt->setDataSet(&dxMemData1, {"Mese", "Anno1", "Anno2", "anno3", "anno4", "anno5"});
  cxGrid = {cxGrid1ViewStatFatt, nullptr, nullptr};
  dxDBGridReport = {group, QString(), QString()};
  InitGridViews(cxGrid1ViewStatFatt, nullptr);
  cxGrid1ViewStatFatt->setGroupingAllowed(false);  // this grid does not group
  cxGrid1ViewStatFatt->setGroupFields({});
  // read-only, no sorting or deleting
  disconnect(cxGrid1ViewStatFatt, &ui::TGridView::headerClicked, this, nullptr);
  cxGrid1ViewStatFatt->setDeletingAllowed(false);
  cxGrid1ViewStatFatt->setMultiSelect(false);
  cxGrid1ViewStatFatt->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TDatiGenForm* form = PeriodForm();
  FillHeadings(form, ComboIntest, LabelIntest, listIntest);
  // The report knows the tables by these names, which differ from the member names: dxMemMesi is
  // dxMemData2 with the twelve months, dxMemAnno is dxMemData3 with the yearly totals.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &dxMemData1);
  frxReport1.SetDataSet(QStringLiteral("dxMemMesi"), &dxMemData2);
  frxReport1.SetDataSet(QStringLiteral("dxMemAnno"), &dxMemData3);
  frxReport = &frxReport1;
  frxDBDS1 = &dxMemData1;
  LoadTemplates(group);
  if (form) {
    // a changed file list: the run in hand stops (its files are no longer the ones ticked)
    connect(form->RxCheckListBox1, &QListWidget::itemChanged, this, [this] {
      if (Running()) StopWorker();
    });
  }
}

// By the time this runs the derived part is gone and the pure virtual Slot() can no longer be
// called. That is why the worker is ended in the derived destructors instead.
TStatMeseAnnoFrm::~TStatMeseAnnoFrm() = default;

// The signals are disconnected first, so no end handler is called on a form being destroyed and
// the sums of the run are dropped. The wait must come before the delete, because destroying a
// QThread that is still running aborts the program.
void TStatMeseAnnoFrm::ShutdownWorker() {
  if (m_worker) {
    // leaving the screen or closing the program: stop after the statement in hand
    disconnect(m_worker, nullptr, this, nullptr);
    m_worker->Work->stopRequested = true;
    m_worker->wait();
    delete m_worker.data();
    Slot() = nullptr;
  }
  Destroy();
}

// One key per group, so the ComboBoxAnno values of the two screens do not overwrite each other.
QString TStatMeseAnnoFrm::RegistryKey() const { return QStringLiteral("Software\\Quor Software\\Lumetra\\") + m_group; }

// Gives both month tables the same columns, with integer years for counts and currency for
// amounts. The order of the fields matters: QueryThreadTerminate appends rows by position as Mese,
// five years, nMese. With Today in 2024 the year columns are labelled 2024, 2023, 2022, 2021 and
// 2020.
void TStatMeseAnnoFrm::DefineMonthTable(bool integers) {
  for (ds::MemDataSet* t : {&dxMemData1, &dxMemData2}) {
    t->close();
    t->clearFields();
    t->addField(QStringLiteral("Mese"), FieldType::String, 20);
    for (int k = 0; k < charts::kYears; ++k)
      t->addField(QString::fromLatin1(kYearFields[k]), integers ? FieldType::Integer : FieldType::Currency)
          .setDisplayLabel(QString::number(Today.year() - k));  // column k is the year k - 1 before this one
    t->addField(QStringLiteral("nMese"), FieldType::Integer);
    t->open();
  }
}

// Does nothing during a run, since the end handler appends to these tables and needs them open.
// The grid lets go of dxMemData1 before it is closed; the next Avvia opens the tables again.
void TStatMeseAnnoFrm::ClearResults() {
  if (Running()) return;
  for (int k = 1; k < charts::kYears; ++k)
    if (DBChart1->chart()->series().size() > k) DBChart1->chart()->series()[k]->hide();
  cxGrid1ViewStatFatt->setDataSet(nullptr);
  dxMemData1.close();
  dxMemData2.close();
  dxMemData3.close();
}

// Reads the controls on the main thread into a query object of its own, so the worker needs no
// widget. It returns as soon as the thread has started; the results arrive later in
// QueryThreadTerminate. Without a period form, or with the slot taken, the call has no effect.
void TStatMeseAnnoFrm::Avvia() {
  if (Slot()) return;  // a run of this screen's kind is in progress
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  auto work = std::make_unique<TMonthYearQuery>();
  work->params.years = ComboBoxAnno->currentIndex() + 1;
  work->params.today = Today;
  work->params.intest = ChosenHeading(ComboIntest, listIntest);
  FillParams(work->params);
  const std::vector<db::Database*> files = TickedFiles(*form);
  QStringList captions;
  // Captions are collected for each file of the form, ticked or not, to go with the file list;
  // MonthYearFiles skips a null database.
  for (int i = 0; i < form->FileCount(); ++i) captions << form->FileCaption(i);
  work->files = MonthYearFiles(files, captions);

  // The grid must be detached before DefineMonthTable clears the fields it displays.
  // QueryThreadTerminate attaches it again.
  cxGrid1ViewStatFatt->setDataSet(nullptr);
  // Centred across the grid and 30 pixels above the middle of the form. With a grid 800 wide and a
  // form 610 high, the panel of 320 by 110 goes to x 240, y 220.
  PanelWait->move((cxGrid1ViewStatFatt->width() - PanelWait->width()) / 2, (height() - PanelWait->height()) / 2 - 30);
  LabelWaitFile->clear();
  PanelWait->show();
  PanelWait->raise();
  PanelWait->repaint();
  DefineMonthTable(Quantity());
  // ClearResults may have closed this table, and an earlier run may have left rows in it, so it is
  // both opened and emptied.
  dxMemData3.open();
  dxMemData3.emptyTable();

  // The thread object is held by plain pointer from here on; QueryThreadTerminate or
  // ShutdownWorker deletes it. Both markers are set before start, so a second Avvia is already
  // turned away.
  auto* t = new TQueryThread(this, std::move(work));
  m_worker = t;
  Slot() = t;
  // With this as the receiver, a signal emitted on the worker thread is queued and the label
  // changes on the main thread.
  connect(t, &TQueryThread::Progress, this, [this](const QString& file, int year) {
    LabelWaitFile->setText(QStringLiteral("%1 - anno %2").arg(file).arg(year));
  });
  connect(t, &QThread::finished, this, [this] { QueryThreadTerminate(); });
  t->start();
}

// Blocks the main thread until the worker has ended, then makes sure the results are taken over
// before returning.
void TStatMeseAnnoFrm::StopWorker() {
  if (!m_worker) return;
  m_worker->Work->stopRequested = true;
  m_worker->wait();
  // Delivers the queued progress and finished signals now, which normally runs the end handler. If
  // m_worker is still set afterwards, the handler is called directly.
  QCoreApplication::sendPostedEvents(this);
  if (m_worker) QueryThreadTerminate();
}

// Returns true when no run is left, also when there was none to begin with, and false on timeout.
// The 10 ms timer wakes the event loop so that the elapsed time is checked even when no other
// event comes.
bool TStatMeseAnnoFrm::WaitForRun(int ms) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;  // sleeps until an event comes (the worker's end is one), not spinning beside the worker
  tick.start(10);
  while (m_worker && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return !m_worker;
}

// May be reached through the finished signal or from StopWorker. The first call clears m_worker,
// so a second one returns at once.
void TStatMeseAnnoFrm::QueryThreadTerminate() {
  if (!m_worker) return;
  std::unique_ptr<TQueryThread> t(m_worker.data());
  // The finished signal is emitted just before the thread really ends, so the wait comes before t
  // deletes it on leaving this method.
  t->wait();
  // Both markers are cleared before the message boxes below, so a new run can start once they are
  // up. The results stay readable through w as long as t lives.
  m_worker = nullptr;
  Slot() = nullptr;
  const TMonthYearQuery& w = *t->Work;
  // the month table from what was summed
  std::vector<std::vector<QVariant>> rows, months;
  static const char* const closing[3] = {"Mese corrente", "Da Inizio Anno", "Totale Anno"};
  const bool integers = Quantity();
  for (int r = 0; r < charts::kMonthRows; ++r) {
    std::vector<QVariant> v;
    // Rows 0 to 11 are named 1 to 12; rows 12, 13 and 14 take the closing captions, so r = 13
    // gives "Da Inizio Anno".
    v.push_back(r < 12 ? QString::number(r + 1) : QString::fromLatin1(closing[r - 12]));
    for (int k = 0; k < charts::kYears; ++k) {
      const auto& c = w.sums.cell[r][k];
      // A cell without a sum stays null and shows empty rather than 0. Counts come as Currency,
      // whose raw value is scaled by 10000: raw 120000 becomes the integer 12.
      v.push_back(!c ? QVariant() : integers ? QVariant(int(c->raw() / 10000)) : QVariant::fromValue(*c));
    }
    v.push_back(r + 1);
    // The month rows are copied for the line chart before v is moved away; the closing rows stay
    // out of it.
    if (r < 12) months.push_back(v);
    rows.push_back(std::move(v));
  }
  dxMemData1.appendRows(std::move(rows));
  dxMemData2.appendRows(std::move(months));
  dxMemData1.first();
  cxGrid1ViewStatFatt->setDataSet(&dxMemData1, {"Mese", "Anno1", "Anno2", "anno3", "anno4", "anno5"});
  PanelWait->hide();
  // the bars: the first year, then each next while its total is not 0
  std::vector<Currency> totals;
  // Row 14 is "Totale Anno". Totals are taken for the requested years only, so the chart has at
  // most that many bars.
  for (int k = 0; k < t->Work->params.years; ++k) totals.push_back(w.sums.Value(14, k));
  const int bars = charts::YearBarCount(totals);
  dxMemData3.emptyTable();
  for (int k = 0; k < bars; ++k) {
    dxMemData3.append();
    dxMemData3.fieldByName(QStringLiteral("nome")).setAsInteger(Today.year() - k);
    dxMemData3.fieldByName(QStringLiteral("valore")).setAsCurrency(totals[size_t(k)]);
    dxMemData3.post();
  }
  // The rows were appended newest year first; the index puts them in the order of the year
  // instead.
  dxMemData3.setIndexFieldNames(QStringLiteral("nome"));
  dxMemData3.first();
  drawCharts();
  // drawCharts makes a line for each of the five columns; those beyond the requested years are
  // hidden here. value(k) gives null for a missing series.
  for (int k = 0; k < charts::kYears; ++k)
    if (auto* s = DBChart1->chart()->series().value(k)) s->setVisible(k < t->Work->params.years);
  if (!w.error.isEmpty())
    ui::error(QStringLiteral("Riepilogo interrotto da un errore; i dati mostrati sono incompleti.\n") + w.error);
  else if (w.stopped)
    ui::information(QStringLiteral("Elaborazione fermata: i dati mostrati sono incompleti."));
}

// Builds a new line chart from dxMemData2 and the bars from dxMemData3, so both tables must be
// filled first. Point i of a line falls on month i of the category axis.
void TStatMeseAnnoFrm::drawCharts() {
  auto* chart = new QChart;
  QStringList months;
  const int cMese = dxMemData2.fieldByName(QStringLiteral("Mese")).index();
  for (int i = 0; i < dxMemData2.recordCount(); ++i) months << dxMemData2.valueAt(i, cMese).toString();
  auto* axis = new QBarCategoryAxis;
  axis->append(months);
  chart->addAxis(axis, Qt::AlignBottom);
  auto* values = new QValueAxis;
  values->setLabelFormat(QStringLiteral("%.0f"));
  chart->addAxis(values, Qt::AlignLeft);
  double top = 0;
  for (int k = 0; k < charts::kYears; ++k) {
    auto* s = new QLineSeries;
    s->setName(dxMemData1.fieldByName(QString::fromLatin1(kYearFields[k])).displayLabel());
    QPen pen(kLineColours[k]);
    pen.setWidth(2);
    s->setPen(pen);
    const int c = dxMemData2.fieldByName(QString::fromLatin1(kYearFields[k])).index();
    for (int i = 0; i < dxMemData2.recordCount(); ++i) {
      const QVariant v = dxMemData2.valueAt(i, c);
      // The cell holds Currency for amounts and an integer for counts, so the conversion depends
      // on its type. An empty cell is drawn as 0.
      const double d = v.userType() == qMetaTypeId<Currency>() ? v.value<Currency>().toDouble() : v.toDouble();
      s->append(i, d);
      top = std::max(top, d);
    }
    chart->addSeries(s);
    s->attachAxis(axis);
    s->attachAxis(values);
  }
  // Leaves a tenth of free space above the highest point, 1000 giving 1100. If no point is above 0
  // the axis runs to 1, which keeps the range from being empty.
  values->setRange(0, top > 0 ? top * 1.1 : 1);
  // setChart hands the former chart back to the caller, so it is deleted here, after the view has
  // let go of it.
  QChart* old = DBChart1->chart();
  DBChart1->setChart(chart);
  delete old;
  QStringList labels;
  QList<double> totals;
  for (dxMemData3.first(); !dxMemData3.eof(); dxMemData3.next()) {
    labels << dxMemData3.fieldByName(QStringLiteral("nome")).asString();
    totals << dxMemData3.fieldByName(QStringLiteral("valore")).asCurrency().toDouble();
  }
  dxMemData3.first();
  DBChart2->ShowValues(labels, totals);
}

// A label may hold more lines below the year, so only the text before the first line break is
// returned.
QStringList TStatMeseAnnoFrm::BarLabels() const {
  QStringList out;
  for (const QString& l : DBChart2->Labels()) out << l.section(QLatin1Char('\n'), 0, 0);
  return out;
}

QString TStatMeseAnnoFrm::PeriodoText() const {
  TDatiGenForm* form = PeriodForm();
  if (!form) return {};
  return QStringLiteral("Periodo dal ") + QLocale().toString(form->From(), QLocale::ShortFormat) + QStringLiteral(" al ") +
         QLocale().toString(form->To(), QLocale::ShortFormat);
}

void TStatMeseAnnoFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  frxReport1.SetVariable(QStringLiteral("Periodo"), rpt::Report::QuotedString(PeriodoText()));
}

// --- TStatFatturatoFrm

TStatFatturatoFrm::TStatFatturatoFrm(QWidget* parent, const QDate& today)
    : TStatMeseAnnoFrm(parent, today, "StatFatturatoFrm", QStringLiteral("Statististiche Fatturato per mese/anno"),
                       QStringLiteral("StatFatturato")) {
  auto* top = findChild<QHBoxLayout*>(QStringLiteral("TopBar"));
  CBCliFor = combo("CBCliFor", {QStringLiteral("Clienti"), QStringLiteral("Fornitori")});
  CBTipo = combo("CBTipo", {QStringLiteral("Totali da Fatture"), QStringLiteral("Totali da Pagamenti")});
  CBTot = combo("CBTot", {QStringLiteral("Importo Totale (imponibile, iva, bolli, ra)"), QStringLiteral("Solo Imponibile")});
  for (QComboBox* c : {CBCliFor, CBTipo, CBTot}) top->addWidget(c);
  top->addStretch(1);
  finishCreate(QStringLiteral("StatFatturato"));
  settings::UserRegistry reg;
  if (reg.OpenKey(RegistryKey(), false)) {
    // The heading and the customer or supplier choice are not restored. A stored index outside the
    // list, such as 7 for the five entries of ComboBoxAnno, is ignored and the first entry stays.
    for (QComboBox* c : {ComboBoxAnno, CBTipo, CBTot})
      if (reg.ValueExists(c->objectName())) {
        const int i = reg.ReadInteger(c->objectName());
        if (i >= 0 && i < c->count()) c->setCurrentIndex(i);
      }
  }
  for (QComboBox* c : {ComboIntest, CBCliFor, ComboBoxAnno, CBTipo, CBTot})
    connect(c, &QComboBox::activated, this, [this] { ComboBoxAnnoCloseUp(); });
}

TStatFatturatoFrm::~TStatFatturatoFrm() { ShutdownWorker(); }

// The static pointer is shared by the instances of this class, so two open turnover screens cannot
// run at once, while the treatments screen has its own slot.
QPointer<TQueryThread>& TStatFatturatoFrm::Slot() const {
  static QPointer<TQueryThread> slot;
  return slot;
}

// Any choice on this screen starts a run. While one is in progress the choices are still stored,
// but Avvia returns without starting another.
void TStatFatturatoFrm::ComboBoxAnnoCloseUp() {
  settings::UserRegistry reg;
  if (reg.OpenKey(RegistryKey(), true))
    for (QComboBox* c : {ComboBoxAnno, CBTipo, CBTot}) reg.WriteInteger(c->objectName(), c->currentIndex());
  Avvia();
}

void TStatFatturatoFrm::FillParams(TMonthYearParams& p) {
  p.prestazioni = false;
  p.tipo = charts::TurnoverKind(CBCliFor->currentIndex(), CBTipo->currentIndex());
  p.totale = CBTot->currentIndex() == 0;
}

// --- TStatPrestFrm

TStatPrestFrm::TStatPrestFrm(QWidget* parent, const QDate& today)
    : TStatMeseAnnoFrm(parent, today, "StatPrestFrm", QStringLiteral("Statististiche Prestazioni Fatte per mese/anno"),
                       QStringLiteral("StatPrestazioni")) {
  auto* top = findChild<QHBoxLayout*>(QStringLiteral("TopBar"));
  CBTipo = combo("CBTipo", {QStringLiteral("<Tutte le ripologie>")});
  CBOp = combo("CBOp", {QStringLiteral("<Tutti gli operatori>")});
  CBPrezzi = combo("CBPrezzi", {QStringLiteral("Prezzi"), QStringLiteral("Quantità")});
  if (TDatiGenForm* form = PeriodForm()) {
    // The combo box shows only the description, so the code goes into TypeCodes. Entry 0 means
    // every type, hence item n belongs to TypeCodes[n - 1].
    for (const auto& [sigla, descr] : TreatmentTypes(*form)) {
      CBTipo->addItem(descr);
      TypeCodes << sigla;
    }
    for (const auto& [sigla, descr] : Operators(*form, false)) CBOp->addItem(sigla + QLatin1Char('=') + descr);
  }
  CBTipo->setCurrentIndex(0);
  CBOp->setCurrentIndex(0);
  for (QComboBox* c : {CBTipo, CBOp, CBPrezzi}) top->addWidget(c);
  top->addStretch(1);
  finishCreate(QStringLiteral("StatPrestazioni"));
  settings::UserRegistry reg;
  if (reg.OpenKey(RegistryKey(), false) && reg.ValueExists(QStringLiteral("ComboBoxAnno"))) {
    const int i = reg.ReadInteger(QStringLiteral("ComboBoxAnno"));
    if (i >= 0 && i < ComboBoxAnno->count()) ComboBoxAnno->setCurrentIndex(i);
  }
  for (QComboBox* c : {ComboIntest, ComboBoxAnno})
    connect(c, &QComboBox::activated, this, [this, c] { ComboBoxAnnoCloseUp(c); });
  // currentIndexChanged also fires when code sets the index, so these are connected after the
  // boxes are filled and preset; otherwise the constructor itself would trigger the handler.
  for (QComboBox* c : {CBTipo, CBOp, CBPrezzi})
    connect(c, &QComboBox::currentIndexChanged, this, [this, c] { ComboBoxAnnoCloseUp(c); });
}

TStatPrestFrm::~TStatPrestFrm() { ShutdownWorker(); }

QPointer<TQueryThread>& TStatPrestFrm::Slot() const {
  static QPointer<TQueryThread> slot;
  return slot;
}

// Only the choice of years starts a run here. Another filter clears the results, so the grid does
// not show sums for filters no longer chosen.
void TStatPrestFrm::ComboBoxAnnoCloseUp(QComboBox* control) {
  if (control != ComboBoxAnno) {
    ClearResults();
    return;
  }
  settings::UserRegistry reg;
  if (reg.OpenKey(RegistryKey(), true)) reg.WriteInteger(QStringLiteral("ComboBoxAnno"), ComboBoxAnno->currentIndex());
  Avvia();
}

bool TStatPrestFrm::Quantity() const { return CBPrezzi->currentIndex() == 1; }

void TStatPrestFrm::FillParams(TMonthYearParams& p) {
  p.prestazioni = true;
  p.quantita = Quantity();
  // Index 3 reads TypeCodes[2]; index 0 gives an empty code, which means no filter. The operator's
  // code is the text before the first equals sign, "XY" from "XY=description".
  p.tipologia = CBTipo->currentIndex() >= 1 ? TypeCodes.value(CBTipo->currentIndex() - 1) : QString();
  p.operatore = CBOp->currentIndex() >= 1 ? CBOp->currentText().section(QLatin1Char('='), 0, 0) : QString();
}

QString TStatPrestFrm::PeriodoText() const {
  QString t = TStatMeseAnnoFrm::PeriodoText();
  if (CBTipo->currentIndex() >= 1) t += QStringLiteral(". Tipo ") + CBTipo->currentText();
  // Takes the text after the first equals sign, so a description that contains one itself stays
  // whole.
  if (CBOp->currentIndex() >= 1) t += QStringLiteral(". Op ") + CBOp->currentText().section(QLatin1Char('='), 1);
  return t;
}
