/*
 * Shows one year's accounting totals month by month as a grid and as three bar series, both fed
 * from the in-memory table charts.dxMemDataFatt. A new choice in any of the three combo boxes runs
 * Avvia, which relabels the table's two amount fields and picks the title, then hands over to
 * CalcolaMesi. That reloads the rows from the chosen files and ends in DrawChart, which takes its
 * legend from the labels and its heading from ChartTitle, so both must be set beforehand. The
 * report reads the same table and prints whatever the last load left there.
 */
#include "StatisticheCont.h"

#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "ChartScreens.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "QsLocale.h"
#include "RiepBarChart.h"
#include "RiepMovements.h"
#include "RiepProgress.h"

TStatisticheContFrm::TStatisticheContFrm(QWidget* parent, const QDate& today) : TRiepForm(parent) {
  setObjectName(QStringLiteral("StatisticheContFrm"));
  setWindowTitle(QStringLiteral("Statistiche Mensili"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  ComboBox1 = new QComboBox;
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The order of these entries is part of the logic: CalcolaMesi casts the index to
  // charts::TEconomicKind, and Avvia takes index 0 as invoices.
  ComboBox1->addItems({QStringLiteral("Fatture"), QStringLiteral("Incassi e pagamenti (escl. g/conti)"),
                       QStringLiteral("Incassi e pagamenti (incl. g/conti)")});
  ComboBoxAnno = new QComboBox;
  ComboBoxAnno->setObjectName(QStringLiteral("ComboBoxAnno"));
  AddYears(ComboBoxAnno, today.year());
  ComboBoxAnno->setCurrentIndex(0);
  LabelIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboBox1);
  top->addWidget(ComboBoxAnno);
  top->addWidget(LabelIntest);
  top->addWidget(ComboIntest);
  top->addStretch(1);
  outer->addLayout(top);
  auto* split = new QSplitter(Qt::Horizontal);
  DBChart1 = new TRiepBarChart(TRiepBarChart::Style{true, false, false, true});
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  ChartTitle = QStringLiteral("Riepilogo mensile Fatture Clienti e Fornitori");
  DBChart1->chart()->setTitle(ChartTitle);
  split->addWidget(DBChart1);
  cxGrid1ViewGraf_Econ = new ui::TGridView;
  cxGrid1ViewGraf_Econ->setObjectName(QStringLiteral("cxGrid1ViewGraf_Econ"));
  cxGrid1ViewGraf_Econ->setDataSet(&charts.dxMemDataFatt);
  split->addWidget(cxGrid1ViewGraf_Econ);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  outer->addWidget(split, 1);

  // Slot 0 describes the form's single grid and its report title; the other two slots stay empty.
  cxGrid = {cxGrid1ViewGraf_Econ, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Grafici Economici"), QString(), QString()};
  InitGridViews(cxGrid1ViewGraf_Econ, nullptr);
  cxGrid1ViewGraf_Econ->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FillHeadings(PeriodForm(), ComboIntest, LabelIntest, listIntest);
  ComboBox1->setCurrentIndex(0);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &charts.dxMemDataFatt);
  frxReport = &frxReport1;
  frxDBDS1 = &charts.dxMemDataFatt;
  // The older ".frf" stock file is not read here: an empty group takes our own stock template.
  LoadTemplates(QStringLiteral("Grafici_Economici"));
  // Connected last, so that filling the combo boxes above starts no load through these handlers.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { Avvia(); });
  connect(ComboBoxAnno, &QComboBox::currentIndexChanged, this, [this] { Avvia(); });
  connect(ComboIntest, &QComboBox::currentIndexChanged, this, [this] { Avvia(); });
}

// Destroy runs while charts and frxReport1 still exist, since the base class holds pointers to
// both; by the time its own destructor starts, these members are gone.
TStatisticheContFrm::~TStatisticheContFrm() { Destroy(); }

// Index 0 has its own texts, while the two receipts-and-payments choices share the other set. The
// labels go in before the load because CalcolaMesi rebuilds the grid columns from the fields.
void TStatisticheContFrm::Avvia() {
  const bool fatture = ComboBox1->currentIndex() == 0;
  const QString clienti = LoadLocalizedString(fatture ? 52136 : 52134);
  const QString fornitori = LoadLocalizedString(fatture ? 52135 : 52133);
  charts.dxMemDataFatt.fieldByName(QStringLiteral("Clienti")).setDisplayLabel(clienti);
  charts.dxMemDataFatt.fieldByName(QStringLiteral("Fornitori")).setDisplayLabel(fornitori);
  ChartTitle = LoadLocalizedString(fatture ? 52138 : 52137);
  CalcolaMesi();
}

void TStatisticheContFrm::CalcolaMesi() {
  TDatiGenForm* form = PeriodForm();
  // With no period form there is no choice of files, so the table and the chart keep their
  // previous contents.
  if (!form) return;
  charts.kind = charts::TEconomicKind(ComboBox1->currentIndex());
  charts.year = ComboBoxAnno->currentText().toInt();
  charts.intest = ChosenHeading(ComboIntest, listIntest);
  bool archive = false;
  const std::vector<db::Database*> files = FilesOfChoice(*form, archive);
  {
    // The enclosing block destroys load once reading is over, before the grid and chart are
    // rebuilt. A stopped load goes on to both as well, with the rows the table then holds.
    TRiepLoad load(this, form);
    charts.onFileError = load.FileError();
    charts.stopRequested = load.Stop();
    charts.CalcolaMesi(files, archive, MonthNamesOf(this));
    load.Finish(charts.stopped);
  }
  // the columns made again from the table's fields
  cxGrid1ViewGraf_Econ->setDataSet(&charts.dxMemDataFatt);
  DrawChart();
}

// Each row adds one label and one value to all three series, which keeps them aligned. The balance
// is worked out here: 900 for customers and 1200 for suppliers give a bar of -300.
void TStatisticheContFrm::DrawChart() {
  ds::MemDataSet& t = charts.dxMemDataFatt;
  QStringList labels;
  TRiepBarChart::Group clienti{t.fieldByName(QStringLiteral("Clienti")).displayLabel(), QColor(0, 160, 0), {}};
  TRiepBarChart::Group fornitori{t.fieldByName(QStringLiteral("Fornitori")).displayLabel(), QColor(220, 0, 0), {}};
  TRiepBarChart::Group saldo{QStringLiteral("Saldo"), QColor(230, 210, 0), {}};
  for (t.first(); !t.eof(); t.next()) {
    labels << t.fieldByName(QStringLiteral("Mese")).asString();
    const double c = t.fieldByName(QStringLiteral("Clienti")).asCurrency().toDouble();
    const double f = t.fieldByName(QStringLiteral("Fornitori")).asCurrency().toDouble();
    clienti.values << c;
    fornitori.values << f;
    saldo.values << c - f;
  }
  // The loop leaves the cursor past the last row of a table the grid shares, so it is put back on
  // the first.
  t.first();
  DBChart1->ShowGroups(labels, {clienti, fornitori, saldo});
  DBChart1->chart()->setTitle(ChartTitle);
}

// With "Fatture" and 2026 chosen this gives "Grafico Fatture Periodo dal 2026".
QString TStatisticheContFrm::PeriodoText() const {
  return QStringLiteral("Grafico ") + ComboBox1->currentText() + QStringLiteral(" Periodo dal ") + ComboBoxAnno->currentText();
}

void TStatisticheContFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  // Our templates hold no chart object ("Chart1"): the series titles have nowhere to go.
  frxReport1.SetVariable(QStringLiteral("Periodo"), rpt::Report::QuotedString(PeriodoText()));
}
