/*
 * Screen that weighs the codes of one price list against their costs and draws the result in a
 * banded grid. The constructor lays out the grid, the bands and the report links, then reads the
 * price lists and the hourly cost from the configuration. Avvia copies the user's choices into the
 * analysis object, lets it fill its memory table and shows a failure once the load is closed.
 * Grid, bar delegate and report all read that one table, so emptying or refilling it changes what
 * each of them shows.
 */
#include "AnalisiListini.h"

#include <QApplication>
#include <climits>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "PriceLists.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"

TBandHeader::TBandHeader(ui::TGridView* view, const QList<Band>& bands, QWidget* parent)
    : QWidget(parent), m_view(view), m_bands(bands) {
  setObjectName(QStringLiteral("Bands"));
  setFixedHeight(fontMetrics().height() + 8);
  QHeaderView* h = view->table()->horizontalHeader();
  // The bands keep no positions of their own: each paint asks the grid's header again. Without
  // these repaints a band would stay at its old place after a column is resized, moved or
  // scrolled. Both signals carry the same three integers, so one loop can connect them.
  for (auto sig : {&QHeaderView::sectionResized, &QHeaderView::sectionMoved})
    connect(h, sig, this, [this] { update(); });
  connect(h, &QHeaderView::geometriesChanged, this, [this] { update(); });
  connect(view->table()->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

// Returns one entry per band, in the order of m_bands, because paintEvent pairs the two lists by
// index. A band runs from its leftmost to its rightmost visible column, so a foreign column
// dragged between them is covered too.
QList<QPair<int, int>> TBandHeader::Spans() const {
  QList<QPair<int, int>> out;
  QTableView* t = m_view->table();
  QHeaderView* h = t->horizontalHeader();
  // Section positions are relative to the grid's viewport, while painting happens in this widget.
  // Both left edges are measured in the common window: a viewport at 42 and a band header at 10
  // give an origin of 32.
  const int origin = t->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
  for (const Band& b : m_bands) {
    int left = INT_MAX, right = INT_MIN;
    for (const QString& f : b.fields) {
      const int c = m_view->columnOfField(f);
      // An unknown or hidden column must not stretch the band; if the whole band is like that,
      // left keeps its INT_MAX start value and the pair (0, 0) holds the band's place in the list.
      if (c < 0 || h->isSectionHidden(c)) continue;
      const int x = h->sectionViewportPosition(c);
      left = std::min(left, x);
      right = std::max(right, x + h->sectionSize(c));
    }
    out << (left == INT_MAX ? QPair<int, int>(0, 0) : QPair<int, int>(origin + left, origin + right));
  }
  return out;
}

void TBandHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QList<QPair<int, int>> spans = Spans();
  for (int i = 0; i < m_bands.size(); ++i) {
    const auto [l, r] = spans[i];
    if (r <= l) continue;
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's size on the right
    // and at the bottom, hence the minus 1 that keeps the border inside the span.
    const QRect rc(l, 0, r - l - 1, height() - 1);
    p.fillRect(rc, palette().color(QPalette::AlternateBase).darker(108));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rc);
    p.setPen(palette().color(QPalette::Text));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rc, Qt::AlignCenter, m_bands[i].caption);
  }
}

bool PaintGrafico(QPainter& p, const QRect& cell, double percOrario, double percCosti) {
  if ((percOrario == 0 && percCosti == 0) || cell.width() <= 0) return false;
  const int w = cell.width();
  p.fillRect(cell, QColor(0, 128, 0));
  // Shares are percentages of the cell width, cut down to whole pixels. At 120 pixels, 25 and 30
  // percent give 30 red and 36 blue pixels, and the remaining 54 stay green from the fill above.
  const int fixed = int(percOrario * w / 100);
  const int variable = int(percCosti * w / 100);
  if (fixed > 0) p.fillRect(QRect(cell.left(), cell.top(), fixed, cell.height()), QColor(255, 0, 0));
  if (variable > 0) p.fillRect(QRect(cell.left() + fixed, cell.top(), variable, cell.height()), QColor(0, 0, 255));
  return true;
}

TGraficoDelegate::TGraficoDelegate(ui::TGridView* view, ds::DataSet* table, QObject* parent)
    : QStyledItemDelegate(parent), m_view(view), m_table(table) {}

void TGraficoDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The index belongs to the view, so it is first turned into a row of the dataset; a negative
  // result means there is no data row behind the cell, and the default painting below takes over.
  const int row = m_view->datasetRowOf(index);
  if (row >= 0) {
    const double fixed = m_table->valueAt(row, m_table->fieldByName(QStringLiteral("PercOrario")).index()).toDouble();
    const double variable = m_table->valueAt(row, m_table->fieldByName(QStringLiteral("PercCosti")).index()).toDouble();
    // The painter is shared with the view, so its state is restored whether or not a bar was
    // drawn. When both shares are 0 nothing was painted and the cell falls through to the default
    // painting.
    p->save();
    const bool drawn = PaintGrafico(*p, option.rect, fixed, variable);
    p->restore();
    if (drawn) return;
  }
  QStyledItemDelegate::paint(p, option, index);
}

TAnalisiListiniFrm::TAnalisiListiniFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("AnalisiListiniFrm"));
  setWindowTitle(QStringLiteral("Analisi Economica Listini"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Listino")));
  ComboListino = new QComboBox;
  ComboListino->setObjectName(QStringLiteral("ComboListino"));
  ComboListino->setMinimumWidth(180);
  top->addWidget(ComboListino);
  CheckBox1 = new QCheckBox(QStringLiteral("Elimina prestazioni non movimentate"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  top->addWidget(CheckBox1);
  CheckBox2 = new QCheckBox(QStringLiteral("Filtra"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  top->addWidget(CheckBox2);
  top->addStretch(1);
  outer->addLayout(top);

  cxGridAEM1 = new ui::TGridView;
  cxGridAEM1->setObjectName(QStringLiteral("cxGridAEM1DBBandedTableView1"));
  cxGridAEM1->setDataSet(&analysis.dxMemData1,
                         {"TERAPIA", "DESCRIZIONE", "TIPOLOOKUP", "Q", "TEMPO", "TempoMedio", "TotOrario", "COSTOLAB", "COSTOMAT",
                          "TIPOPERCOP", "PercOp", "TotOp", "TotCostiVar", "MDC", "PREZZO", "TotCosti", "TotMargine",
                          "PercMargine", "PercCosti", "PercOrario", "UtileOrario", "Grafico"});
  cxGridAEM1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const char* f : {"COSTOLAB", "COSTOMAT", "MDC", "PREZZO", "TEMPO", "TotCosti", "TotCostiVar", "TotMargine", "TotOp",
                        "TotOrario", "UtileOrario", "Q"})
    cxGridAEM1->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  Bands = new TBandHeader(cxGridAEM1,
                          {{QStringLiteral("Prestazione"), {"TERAPIA", "DESCRIZIONE", "TIPOLOOKUP", "Q"}},
                           {QStringLiteral("Costi Fissi"), {"TEMPO", "TempoMedio", "TotOrario"}},
                           {QStringLiteral("Costi Variabili"), {"COSTOLAB", "COSTOMAT", "TIPOPERCOP", "PercOp", "TotOp", "TotCostiVar", "MDC"}},
                           {QStringLiteral("Totali"), {"PREZZO", "TotCosti", "TotMargine", "PercMargine", "PercCosti", "PercOrario",
                                                       "UtileOrario", "Grafico"}}});
  outer->addWidget(Bands);
  outer->addWidget(cxGridAEM1, 1);

  // A. 1. the grid, export title, report links
  cxGrid = {cxGridAEM1, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Analisi Economica Listino"), QString(), QString()};
  InitGridViews(cxGridAEM1, nullptr);
  cxGridAEM1->setGroupingAllowed(false);  // this grid does not group
  cxGridAEM1->setGroupFields({});
  // Hiding these columns only affects the grid: the delegate takes PercOrario and PercCosti from
  // the table by field name, so the fields must stay in the table for the bar to work.
  for (const char* f : {"TIPOPERCOP", "PercMargine", "PercCosti", "PercOrario"})
    cxGridAEM1->table()->setColumnHidden(cxGridAEM1->columnOfField(QString::fromLatin1(f)), true);
  const int grafico = cxGridAEM1->columnOfField(QStringLiteral("Grafico"));
  // The view does not take ownership of a column delegate; the form is its parent and deletes it.
  cxGridAEM1->table()->setItemDelegateForColumn(grafico, new TGraficoDelegate(cxGridAEM1, &analysis.dxMemData1, this));
  cxGridAEM1->table()->setColumnWidth(grafico, 120);
  cxGridAEM1->setFilterRowVisible(false);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &analysis.dxMemData1);
  frxReport = &frxReport1;
  frxDBDS1 = &analysis.dxMemData1;
  // 2. the report group (its stock template seeds an empty group)
  LoadTemplates(QStringLiteral("Analisi_Listini"));
  // 3. hourly cost, the price lists and the default one
  if (TDatiGenForm* form = PeriodForm()) {
    // A configuration that cannot be read does not stop the screen from opening. It only leaves no
    // price list selected, and Avvia does nothing in that state.
    try {
      EachConfigRow(form->IBImpCont, [this](ds::DataSet& d) {
        analysis.costoOrario = d.fieldByName(QStringLiteral("COSTO_ORARIO")).asCurrency();
      });
      analysis.listini = compens::ElencoCod(*form->IBDatabaseConfig, form->IBTransactionConfig.get());
      ComboListino->addItems(analysis.listini);
      // findText gives -1 when the default list is not among the items, which also leaves the
      // choice to the user.
      ComboListino->setCurrentIndex(
          ComboListino->findText(compens::DefaultPriceList(*form->IBDatabaseConfig, form->IBTransactionConfig.get())));
    } catch (const std::exception&) {
      // A combo box selects its first item by itself when items are added to an empty one, so a
      // failure after addItems would otherwise leave a list chosen that nobody picked.
      ComboListino->setCurrentIndex(-1);
    }
  }
  // Both activated and clicked fire on user action only, so setting the list or the box from code
  // does not run these handlers.
  connect(ComboListino, qOverload<int>(&QComboBox::activated), this, [this] { ComboListinoCloseUp(); });
  connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
}

// Destroy is called here because the analysis, its table and the report are still alive at this
// point; in the base class destructor they would already be gone.
TAnalisiListiniFrm::~TAnalisiListiniFrm() { Destroy(); }

// The rows shown belong to the list chosen before, so they are dropped at once; the new list's
// rows come with the next Avvia.
void TAnalisiListiniFrm::ComboListinoCloseUp() { analysis.dxMemData1.emptyTable(); }

void TAnalisiListiniFrm::CheckBox2Click() { cxGridAEM1->setFilterRowVisible(CheckBox2->isChecked()); }

// Takes the dates from the period form when there is one, otherwise the last ones given to the
// analysis.
QString TAnalisiListiniFrm::Periodo() const {
  TDatiGenForm* form = PeriodForm();
  const QDate a = form ? form->From() : analysis.D1, b = form ? form->To() : analysis.D2;
  return ComboListino->currentText() + QStringLiteral(" dal ") + QLocale().toString(a, QLocale::ShortFormat) +
         QStringLiteral(" al ") + QLocale().toString(b, QLocale::ShortFormat);
}

void TAnalisiListiniFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  frxReport1.SetVariable(QStringLiteral("Periodo"), rpt::Report::QuotedString(Periodo()));
}

void TAnalisiListiniFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form || ComboListino->currentIndex() < 0) return;  // no price list chosen
  analysis.D1 = form->From();
  analysis.D2 = form->To();
  analysis.listino = ComboListino->currentText();
  analysis.eliminaNonMovimentate = CheckBox1->isChecked();
  // The map is refilled on each run, and without the clear a type removed from the configuration
  // would survive from the run before.
  analysis.tipologie.clear();
  EachConfigRow(form->IBDSTipologie, [this](ds::DataSet& d) {
    analysis.tipologie.insert(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(),
                              d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed());
  });
  // Read again although the constructor did so already, so that an hourly cost changed while the
  // screen was open counts in this run.
  EachConfigRow(form->IBImpCont, [this](ds::DataSet& d) {
    analysis.costoOrario = d.fieldByName(QStringLiteral("COSTO_ORARIO")).asCurrency();
  });
  cxGridAEM1->clearSortIndicator();
  const std::vector<db::Database*> files = TickedFiles(*form);
  QString failure;
  {
    // The inner block ends the load object's life before any message is shown. The exception is
    // caught inside it, so enableControls and Finish run after a failed load as well as after a
    // good one.
    TRiepLoad load(this, form);
    analysis.onFileError = load.FileError();
    analysis.stopRequested = load.Stop();
    analysis.dxMemData1.disableControls();
    try {
      analysis.Load(*form->IBDatabaseConfig, form->IBTransactionConfig.get(), files);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    analysis.dxMemData1.enableControls();
    load.Finish(analysis.stopped);
  }
  if (!failure.isEmpty()) ui::error(failure);
}
