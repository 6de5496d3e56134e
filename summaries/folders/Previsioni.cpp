/*
 * Shows the revenue still expected from folders as a list, a totals grid and a bar chart. The
 * constructor builds the widgets, binds the grid and connects the balance and time choices, then
 * FormShow puts in the localized texts and makes the totals table. A change of either choice runs
 * Avvia, which copies the controls into list.filter, loads through the base class and redraws the
 * chart. The grids read the datasets of list directly, while the chart holds copied values and
 * needs ShowChart after a load.
 */
#include "Previsioni.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QCheckBox>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "GridView.h"
#include "QsLocale.h"
#include "RiepBarChart.h"

namespace {

// A numbered text, or the built-in one when the texts have none.
QString text(int number, const QString& fallback) {
  const QString t = LoadLocalizedString(number);
  return t.isEmpty() ? fallback : t;
}

}  // namespace

TPrevisioniFrm::TPrevisioniFrm(QWidget* parent) : TFolderScreen(list, parent) {
  setObjectName(QStringLiteral("PrevisioniFrm"));
  setWindowTitle(QStringLiteral("Previsione entrate"));
  auto* outer = new QVBoxLayout(this);
  auto* row1 = new QHBoxLayout;
  ComboBoxSaldo = new QComboBox;
  ComboBoxSaldo->setObjectName(QStringLiteral("ComboBoxSaldo"));
  ComboBoxSaldo->addItems({"Con previsione positiva", "Con previsione positiva e negativa", "Con previsione negativa",
                           "Con previsione nulla", "Solo preventivi non maturati"});
  row1->addWidget(ComboBoxSaldo);
  AddTimeChoice(row1);
  ComboBoxStato = new QComboBox;
  ComboBoxStato->setObjectName(QStringLiteral("ComboBoxStato"));
  ComboBoxStato->addItems({"In Cura", "Non in Cura", "Non Paziente", "Tutti"});
  row1->addWidget(ComboBoxStato);
  AddTextFilters(row1);
  row1->addStretch(1);
  outer->addLayout(row1);
  auto* row2 = new QHBoxLayout;
  AddButtons(row2, true, true, false);
  row2->addStretch(1);
  outer->addLayout(row2);

  auto* split = new QSplitter(Qt::Vertical);
  auto* totals = new QSplitter(Qt::Horizontal);
  DBChart1 = new TRiepBarChart(TRiepBarChart::Style{false, true, false});
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->setMinimumHeight(160);
  DBChart1->setMaximumHeight(260);
  cxGridTotali = new ui::TGridView;
  cxGridTotali->setObjectName(QStringLiteral("cxGridTotali"));
  cxGridTotali->setFilterRowVisible(false);
  totals->addWidget(DBChart1);
  totals->addWidget(cxGridTotali);
  split->addWidget(totals);
  // grid is not declared in this class and BindGrid takes no grid argument, so it has to be
  // created and given its columns before that call.
  grid = new ui::TGridView;
  grid->setObjectName(QStringLiteral("cxGridPrevisioni"));
  grid->setDataSet(&list.dxMemData1, {"Cognome", "Nome", "Tipo", "Preventivo", "Maturato", "Acconti", "Previsione", "Data",
                                      "Inviato_da", "Convenzionato", "Sms", "nFile", "TotIndirizzo", "App",
                                      "deposito_data", "deposito_importo", "SaldoDetrDep"});
  SetFolderCaptions(*grid);
  for (const char* f : {"Preventivo", "Maturato", "Acconti", "Previsione"})
    grid->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  grid->setFooterSummary(QStringLiteral("Cognome"), ui::TGridView::Summary::Count);
  split->addWidget(grid);
  split->setStretchFactor(1, 1);
  outer->addWidget(split, 1);

  BindGrid(QStringLiteral("Previsioni entrate"), QStringLiteral("Previsioni"), false);
  // ComboBoxSaldo is connected after its items are added, because the first item added to an empty
  // combo box already changes the index and would start a load. ComboBoxStato has no connection
  // here: its new value counts at the next Avvia.
  connect(ComboBoxSaldo, &QComboBox::currentIndexChanged, this, [this] { Avvia(); });
  connect(ComboBoxTempo, &QComboBox::currentIndexChanged, this, [this] { Avvia(); });
  FormShow();
}

// Destroy is called here because list and the other members still exist; by the time the base
// destructor runs they are gone.
TPrevisioniFrm::~TPrevisioniFrm() { Destroy(); }

void TPrevisioniFrm::FormShow() {
  // Held until the method returns, so putting both choices back to their first entry cannot run
  // Avvia.
  const QSignalBlocker b1(ComboBoxSaldo), b2(ComboBoxTempo);
  setWindowTitle(text(50365, QStringLiteral("Previsione entrate")));
  const std::pair<const char*, int> columns[] = {{"Acconti", 50366}, {"App", 50367},       {"Cognome", 50368},
                                                 {"Data", 50369},    {"Maturato", 50370},  {"nFile", 50371},
                                                 {"Nome", 50372},    {"Preventivo", 50373}, {"Previsione", 50374},
                                                 {"Sms", 50375},     {"TotIndirizzo", 50376}};
  // A missing text leaves the caption set by SetFolderCaptions.
  for (const auto& [field, number] : columns) {
    const QString t = LoadLocalizedString(number);
    if (!t.isEmpty()) grid->model()->setColumnLabel(QString::fromLatin1(field), t);
  }
  CheckBox1->setText(text(50382, QStringLiteral("Indirizzo")));
  // The texts are numbered in item order, so item 4 takes 50387; a missing one keeps the built-in
  // item text.
  for (int i = 0; i < 5; ++i) ComboBoxSaldo->setItemText(i, text(50383 + i, ComboBoxSaldo->itemText(i)));
  for (int i = 0; i < 2; ++i) ComboBoxTempo->setItemText(i, text(50388 + i, ComboBoxTempo->itemText(i)));
  SpeedButton1->setToolTip(text(50391, SpeedButton1->toolTip()));
  SpeedButtonSms->setText(text(50392, SpeedButtonSms->text()));
  SpeedButtonSms->setToolTip(text(50393, SpeedButtonSms->toolTip()));
  ComboBoxSaldo->setCurrentIndex(0);
  ComboBoxTempo->setCurrentIndex(0);

  // the totals table named by its texts, its grid columns and the chart bound to them
  QStringList names;
  const QStringList fallback = {"Preventivo", "Maturato", "Acconti", "Previsione"};
  for (int i = 0; i < 4; ++i) names << text(52188 + i, fallback[i]);
  // The names become the field names of dxMemData2, so the table has to be made before the grid
  // and the report are bound to it.
  list.MakeTotals(names);
  cxGridTotali->setDataSet(&list.dxMemData2, names);
  const std::pair<const char*, int> totalCaptions[] = {{"Preventivo", 50379}, {"Maturato", 50378}, {"Acconti", 50377},
                                                       {"Previsione", 50380}};
  for (int i = 0; i < 4; ++i) cxGridTotali->model()->setColumnLabel(names[i], text(totalCaptions[i].second, fallback[i]));
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &list.dxMemData2);
  ShowChart();
  // the list's column filter on
  grid->setFilterRowVisible(true);
}

void TPrevisioniFrm::ShowChart() {
  ds::MemDataSet& t = list.dxMemData2;
  QList<double> values;
  t.first();
  // Without a totals row each bar is 0, so no field is read when there is no current record.
  for (const QString& n : list.totalNames) values << (t.isEmpty() ? 0.0 : t.fieldByName(n).asCurrency().toDouble());
  DBChart1->ShowValues(list.totalNames, values);
}

void TPrevisioniFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  folders::TRevenueFilter& f = list.filter;
  // The index itself is the filter value, so the order of the items is part of the filter: 0 is
  // positive, 4 is quotes not yet accrued.
  f.saldo = ComboBoxSaldo->currentIndex();
  ReadCommonFilter(f, ComboBoxStato);
  RunLoad();
  ShowChart();
}

QString TPrevisioniFrm::Condizione() const {
  // The dates come from the filter as last read, the choice texts from the controls as they stand
  // now.
  return folders::Condizione(ComboBoxTempo->currentIndex(), TempoText(), list.filter.D1, list.filter.D2,
                             {ComboBoxSaldo->currentText()});
}
