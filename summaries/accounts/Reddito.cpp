/*
 * Shows the income of a chosen period as cost and revenue tables with charts and totals, opens the
 * movements behind an account, and replaces an account code across the databases. Avvia is the
 * centre: it copies the choices from the controls into the income object, runs its Load on the
 * chosen files and refreshes labels and charts through showSummary. The grids and the report are
 * bound to the income object's own tables, so they follow the last load. The kept-out dialog shows
 * one of those tables and edits registry switches that the next Avvia reads; the replacement
 * dialog changes the databases, after which the screen loads again.
 */
#include "Reddito.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "DetConto.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepBarChart.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// Registry value names, used by position: Avvia reads 0, 1 and 2 into the matching income fields
// and the kept-out dialog ties them to CheckBox1 to CheckBox3. A new order here would have to be
// made in both places.
const char* const kSwitches[] = {"sommaBolliClie", "SommaRAForn", "sommaRAClie"};

// A missing key or value counts as off. The registry is opened on each call, so a switch changed
// in the dialog is seen by the next load.
bool readSwitch(const char* name) {
  settings::UserRegistry reg;
  if (!reg.OpenKeyReadOnly(QString::fromLatin1(TDatiGenForm::RegistryKey))) return false;
  return reg.ValueExists(QString::fromLatin1(name)) && reg.ReadBool(QString::fromLatin1(name));
}

// The grid is created without a parent; the splitter or layout it is added to takes ownership. It
// works on the caller's table, not on a copy, so the table has to outlive it.
ui::TGridView* accountGrid(ds::MemDataSet& table, const char* name, const QStringList& columns) {
  auto* g = new ui::TGridView;
  g->setObjectName(QString::fromLatin1(name));
  g->setDataSet(&table, columns);
  return g;
}

// A click on the "D" column, or a double click anywhere, opens the row's detail.
void onDetail(QObject* owner, ui::TGridView* grid, const std::function<void()>& open) {
  // The position of "D" is asked at click time, not remembered. With owner as the context object,
  // the connections end when the owner is destroyed.
  QObject::connect(grid->table(), &QTableView::clicked, owner, [grid, open](const QModelIndex& i) {
    if (i.column() == grid->columnOfField(QStringLiteral("D"))) open();
  });
  QObject::connect(grid->table(), &QTableView::doubleClicked, owner, [open] { open(); });
}

}  // namespace

// Works on the current row of the given table, which must have the fields Dettaglio, Sigla and
// Descrizione. The common filters are set first and then handed to the callback, so a caller can
// add to them or override them; a null callback is allowed. Returns when the detail dialog is
// closed.
void OpenAccountDetail(QWidget* parent, TDatiGenForm& form, ds::DataSet& table, const QDate& d1, const QDate& d2,
                       const std::function<void(TDetContoDlg&)>& more) {
  if (table.isEmpty()) return;
  // A row with Dettaglio 0 has no movements to open, so the user gets a message instead of the
  // dialog.
  if (table.fieldByName(QStringLiteral("Dettaglio")).asInteger() == 0) {
    ui::information(LoadLocalizedString(52130));
    return;
  }
  // The wait cursor covers building the dialog only. It applies to the whole application, so it
  // must be restored before exec or it would stay on while the user works in the detail.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TDetContoDlg dlg(form, parent);
  dlg.setWindowTitle(dlg.windowTitle() + QStringLiteral(" ") + table.fieldByName(QStringLiteral("Sigla")).asString() +
                     QStringLiteral(" - ") + table.fieldByName(QStringLiteral("Descrizione")).asString());
  dlg.detail.D1 = d1;
  dlg.detail.D2 = d2;
  dlg.detail.C = table.fieldByName(QStringLiteral("Sigla")).asString();
  if (more) more(dlg);
  QApplication::restoreOverrideCursor();
  dlg.resize(900, 500);
  dlg.exec();
  // Drops an edit or insert still pending on the account table, so that it is back in browse state
  // once the detail closes. An inactive table is left as it is.
  if (table.state() != ds::State::Browse && table.state() != ds::State::Inactive) table.cancel();
}

TRedditoForm::TRedditoForm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("RedditoForm"));
  setWindowTitle(QStringLiteral("Reddito professionale"));
  auto* outer = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto label = [&](QLabel*& l, const char* name, const char* colour) {
    l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("font-weight: bold; color: %1").arg(QLatin1String(colour)));
    head->addWidget(l);
  };
  label(LbReddito, "LbReddito", "black");
  label(LbRicavi, "LbRicavi", "green");
  label(LbCosti, "LbCosti", "red");
  head->addStretch(1);
  outer->addLayout(head);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Periodo")));
  ComboBoxAnno = new QComboBox;
  ComboBoxAnno->setObjectName(QStringLiteral("ComboBoxAnno"));
  top->addWidget(ComboBoxAnno);
  LbIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  auto box = [&](QCheckBox*& c, const char* name, const char* caption) {
    c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    top->addWidget(c);
  };
  box(CBIva, "CBIva", "Iva Costi inclusa nel conto");
  box(CBIvaRicavi, "CBIvaRicavi", "Iva Ricavi inclusa nel conto");
  box(CBRicSottoConti, "CBRicSottoConti", "Calcola i ricavi dai Sottoconti");
  top->addWidget(new QLabel(QStringLiteral("Filtra Conto")));
  FtConto = new QLineEdit;
  FtConto->setObjectName(QStringLiteral("FtConto"));
  FtConto->setMaxLength(6);
  FtConto->setMaximumWidth(80);
  top->addWidget(FtConto);
  SpeedButton1 = new QPushButton(QStringLiteral("Conti fuori reddito"));
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton2 = new QPushButton(QStringLiteral("Sostituisci conto"));
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
  top->addWidget(SpeedButton1);
  top->addWidget(SpeedButton2);
  top->addStretch(1);
  outer->addLayout(top);

  const QStringList columns{"D", "Sigla", "Descrizione", "Importo"};
  cxGrid1Costi = accountGrid(income.dxMemCosti, "cxGrid1Costi", columns);
  cxGrid2Ricavi = accountGrid(income.dxMemRicavi, "cxGrid2Ricavi", columns);
  TRiepBarChart::Style sideways{true, true, true};
  DBChartCosti = new TRiepBarChart(sideways);
  DBChartCosti->setObjectName(QStringLiteral("DBChartCosti"));
  DBChartRicavi = new TRiepBarChart(sideways);
  DBChartRicavi->setObjectName(QStringLiteral("DBChartRicavi"));
  auto* panels = new QSplitter(Qt::Vertical);
  auto panel = [&](const char* caption, TRiepBarChart* chart, ui::TGridView* grid, const char* amountCaption) {
    auto* g = new QGroupBox(QString::fromLatin1(caption));
    auto* l = new QHBoxLayout(g);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(chart);
    split->addWidget(grid);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    l->addWidget(split);
    panels->addWidget(g);
    grid->setFooterSummary(QStringLiteral("Importo"), ui::TGridView::Summary::Sum);
    SetColumnCaptions(*grid, {{"Importo", QString::fromLatin1(amountCaption)}});
  };
  panel("Costi", DBChartCosti, cxGrid1Costi, "Pagamenti");
  panel("Ricavi", DBChartRicavi, cxGrid2Ricavi, "Incassi");
  outer->addWidget(panels, 1);

  // This screen has two grids, so the third entry of both arrays stays empty.
  cxGrid = {cxGrid1Costi, cxGrid2Ricavi, nullptr};
  dxDBGridReport = {QStringLiteral("Costi"), QStringLiteral("Ricavi"), QString()};
  InitGridViews(cxGrid1Costi, cxGrid2Ricavi);
  for (ui::TGridView* g : {cxGrid1Costi, cxGrid2Ricavi}) {
    g->table()->setColumnWidth(g->columnOfField(QStringLiteral("D")), 28);
    g->table()->setColumnWidth(g->columnOfField(QStringLiteral("Descrizione")), 330);
  }

  // PeriodForm can return null; the list of years then starts from the system date.
  TDatiGenForm* form = PeriodForm();
  const int year = form ? form->Today().year() : QDate::currentDate().year();
  // The positions in this list carry meaning for Avvia and AnnoText: 0 is the whole file, 1 the
  // dates of the main form, 2 and above a calendar year read from the item's text. An entry
  // inserted before the years would shift all of that.
  ComboBoxAnno->addItem(LoadLocalizedString(52124));
  ComboBoxAnno->addItem(LoadLocalizedString(52125));
  // Gives six years, newest first: from 2024 the items are 2024 down to 2019. Index 2, selected
  // next, is the newest one.
  for (int y = year; y > year - 6; --y) ComboBoxAnno->addItem(QString::number(y));
  ComboBoxAnno->setCurrentIndex(2);
  CBRicSottoConti->setVisible(form && ImpContValue(*form, "NO_SUDDCONTI") != QLatin1String("1"));
  // Three lists grow together here, one entry per heading row: listIntest, m_scorporo and the
  // combo items. ChosenHeading uses one index for all of them, so a row must be added to each or
  // to none.
  if (form)
    EachConfigRow(form->IBIntestazioni, [this](ds::DataSet& d) {
      listIntest << QStringLiteral("%1=%2").arg(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(),
                                                d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed());
      m_scorporo << d.fieldByName(QStringLiteral("SCORPOROIVA")).asString().trimmed();
      ComboIntest->addItem(d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed());
    });
  ComboIntest->setCurrentIndex(0);
  // With a single heading there is nothing to choose, so the combo and its label are hidden;
  // ChosenHeading applies the same test.
  const bool many = listIntest.size() > 1;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);

  frxReport1.SetDataSet(QStringLiteral("dxMemRicavi"), &income.dxMemRicavi);
  frxReport1.SetDataSet(QStringLiteral("dxMemCosti"), &income.dxMemCosti);
  frxReport1.SetDataSet(QStringLiteral("dxMemFR"), &income.dxMemFR);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &income.dxMemData1);
  frxReport = &frxReport1;
  frxDBDS1 = &income.dxMemCosti;
  frxDBDS1Name = QStringLiteral("dxMemCosti");
  frxDBDS2 = &income.dxMemRicavi;
  LoadTemplates(QStringLiteral("Reddito"));

  // activated and clicked report user actions only, so filling the controls in code does not start
  // a load. FtConto is not connected here: its text is taken when Avvia next runs.
  connect(ComboBoxAnno, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
  for (QCheckBox* c : {CBIva, CBIvaRicavi, CBRicSottoConti}) connect(c, &QCheckBox::clicked, this, [this] { Avvia(); });
  connect(SpeedButton1, &QPushButton::clicked, this, &TRedditoForm::SpeedButton1Click);
  connect(SpeedButton2, &QPushButton::clicked, this, &TRedditoForm::SpeedButton2Click);
  onDetail(this, cxGrid1Costi, [this] { ApriDettaglioConto(income.dxMemCosti); });
  onDetail(this, cxGrid2Ricavi, [this] { ApriDettaglioConto(income.dxMemRicavi); });
  showSummary();
}

// Called here and not left to a base destructor, because this class's own members still exist at
// this point and would be gone by then.
TRedditoForm::~TRedditoForm() { Destroy(); }

// Returns the code of the chosen heading, or an empty string when no heading condition applies.
// The optional flag becomes true when that heading's SCORPOROIVA is "1" or "2". With two headings
// and the second chosen, index 1 picks both its rule and its code.
QString TRedditoForm::ChosenHeading(bool* separatesVat) const {
  // with one heading the choice is hidden: its VAT rule counts, no heading condition
  const bool shown = listIntest.size() > 1;
  const int i = shown ? ComboIntest->currentIndex() : 0;
  if (separatesVat) {
    // The range check covers an empty heading list and a combo with no selection; both give false.
    const QString s = i >= 0 && i < m_scorporo.size() ? m_scorporo[i] : QString();
    *separatesVat = s == QLatin1String("1") || s == QLatin1String("2");
  }
  if (!shown || i < 0 || i >= listIntest.size()) return QString();
  // Entries have the form code=description, so "ST=Studio" gives "ST".
  return listIntest[i].section(QLatin1Char('='), 0, 0);
}

// Does nothing without the main form. All choices must be in the income object before Load. D1, D2
// and isIva are also kept in this form, because the account detail later opens with the same
// period and VAT rule as the loaded rows.
void TRedditoForm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  income.intest = ChosenHeading(&isIva);
  income.isIva = isIva;
  const int p = ComboBoxAnno->currentIndex();
  // For the whole file neither branch below runs: D1 and D2 keep their earlier values and
  // wholeFile tells the income object to use no date condition.
  income.wholeFile = p == 0;
  if (p == 1) {
    D1 = form->From();
    D2 = form->To();
  } else if (p >= 2) {
    const int y = ComboBoxAnno->currentText().toInt();
    D1 = QDate(y, 1, 1);
    D2 = QDate(y, 12, 31);
  }
  income.D1 = D1;
  income.D2 = D2;
  income.CBIva = CBIva->isChecked();
  income.CBIvaRicavi = CBIvaRicavi->isChecked();
  // A hidden box counts as off even when checked. isVisibleTo asks whether the box itself was
  // hidden, whereas isVisible would also be false while the form is not on screen.
  income.CBRicSottoConti = CBRicSottoConti->isVisibleTo(this) && CBRicSottoConti->isChecked();
  income.FtConto = FtConto->text().trimmed();
  income.sommaBolliClie = readSwitch(kSwitches[0]);
  income.SommaRAForn = readSwitch(kSwitches[1]);
  income.sommaRAClie = readSwitch(kSwitches[2]);
  // The chart and the VAT rates are read again for each load, so changes to the configuration
  // count at once. The rates are cleared first because insert alone would leave deleted codes
  // behind.
  income.chart = ReadChartOfAccounts(*form);
  income.vatRates.clear();
  EachConfigRow(form->IBIva, [this](ds::DataSet& d) {
    income.vatRates.insert(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(),
                           d.fieldByName(QStringLiteral("VALORE")).asInteger());
  });
  bool archive = false;
  const std::vector<db::Database*> files = FilesOfChoice(*form, archive);
  // This object lives only for the duration of the call, so both callbacks have to be set again
  // before each Load.
  TRiepLoad load(this, form);
  income.onFileError = load.FileError();
  income.stopRequested = load.Stop();
  // The result is not examined: file errors go through onFileError and a stop through
  // income.stopped. The summary is refreshed in those cases too.
  income.Load(files, archive);
  load.Finish(income.stopped);
  showSummary();
}

void TRedditoForm::showSummary() {
  // The symbol is passed explicitly so that the euro sign does not depend on the system locale;
  // separators still do. The conversion to double serves display only, and the subtraction below
  // is done in Currency.
  auto money = [](Currency c) { return QLocale().toCurrencyString(c.toDouble(), QStringLiteral("€ ")); };
  LbReddito->setText(QStringLiteral("Reddito: ") + money(income.Ricavi - income.Costi));
  LbRicavi->setText(QStringLiteral("Ricavi: ") + money(income.Ricavi));
  LbCosti->setText(QStringLiteral("Costi: ") + money(income.Costi));
  DBChartCosti->ShowTable(income.dxMemCosti, QStringLiteral("Descrizione"), QStringLiteral("Importo"));
  DBChartRicavi->ShowTable(income.dxMemRicavi, QStringLiteral("Descrizione"), QStringLiteral("Importo"));
}

// Must tell the cases apart by the same combo positions as Avvia. For position 1 the dates come
// from the main form, or from D1 and D2 when there is none.
QString TRedditoForm::AnnoText() const {
  const int p = ComboBoxAnno->currentIndex();
  if (p == 0) return LoadLocalizedString(52124);
  if (p == 1) {
    TDatiGenForm* form = PeriodForm();
    const QDate a = form ? form->From() : D1, b = form ? form->To() : D2;
    return LoadLocalizedString(52123).arg(QLocale().toString(a, QLocale::ShortFormat), QLocale().toString(b, QLocale::ShortFormat));
  }
  return LoadLocalizedString(52122) + ComboBoxAnno->currentText();
}

void TRedditoForm::PrepareReport() {
  TRiepForm::PrepareReport();
  frxReport1.SetVariable(QStringLiteral("Anno"), rpt::Report::QuotedString(AnnoText()));
  QString reddito;
  // The printed income comes from the summary row of dxMemData1, not from the label. With no row
  // the variable becomes an empty text instead of a zero amount; first() makes sure the summary
  // row is the current one.
  if (!income.dxMemData1.isEmpty()) {
    income.dxMemData1.first();
    reddito = income.dxMemData1.fieldByName(QStringLiteral("Reddito")).asCurrency().toString(2);
  }
  frxReport1.SetVariable(QStringLiteral("Reddito"), rpt::Report::QuotedString(reddito));
}

void TRedditoForm::ApriDettaglioConto(ds::DataSet& table) {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  bool vat = false;
  // Only the heading code is needed from this call. The VAT rule given to the detail is isIva, as
  // set by the last Avvia.
  const QString heading = ChosenHeading(&vat);
  OpenAccountDetail(this, *form, table, D1, D2, [&](TDetContoDlg& dlg) {
    // When this is true the period passed along is only what an earlier choice left in D1 and D2.
    dlg.detail.All = ComboBoxAnno->currentIndex() == 0;
    dlg.detail.IvaInclusa = CBIva->isChecked();
    dlg.detail.IsIva = isIva;
    dlg.detail.RicaviSottoConti = CBRicSottoConti->isVisibleTo(this) && CBRicSottoConti->isChecked();
    dlg.detail.intest = heading;
  });
}

// Closing this dialog starts no load; changed switches take effect at the next Avvia.
void TRedditoForm::SpeedButton1Click() {
  TContiFuoriRedditoDlg dlg(*this, this);
  dlg.exec();
}

void TRedditoForm::SpeedButton2Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  {
    // The inner block destroys the dialog before the reload begins. The reload runs however the
    // dialog was closed, since the tables may still show the replaced code.
    TContoReplaceDlg dlg(*form, this);
    dlg.exec();
  }
  Avvia();
}

// ---- kept-out accounts

TContiFuoriRedditoDlg::TContiFuoriRedditoDlg(TRedditoForm& screen, QWidget* parent) : QDialog(parent), m_screen(screen) {
  setObjectName(QStringLiteral("ContiFuoriRedditoDlg"));
  setWindowTitle(QStringLiteral("Conti Fuori Reddito"));
  resize(700, 400);
  auto* l = new QVBoxLayout(this);
  cxGrid1DBTableView1 = accountGrid(screen.income.dxMemFR, "cxGrid1DBTableView1",
                                    {"D", "Sigla", "Descrizione", "Incassi", "Pagamenti"});
  SetupKeptOutFooters(*cxGrid1DBTableView1);
  cxGrid1DBTableView1->table()->setColumnWidth(cxGrid1DBTableView1->columnOfField(QStringLiteral("D")), 28);
  cxGrid1DBTableView1->table()->setColumnWidth(cxGrid1DBTableView1->columnOfField(QStringLiteral("Descrizione")), 300);
  l->addWidget(cxGrid1DBTableView1, 1);
  auto* b = new QHBoxLayout;
  // Until the boxes are set up this flag keeps a toggled signal from writing the value just read
  // back to the registry.
  isLoading = true;
  int tag = 0;
  // Each pair holds the address of a member pointer, so the loop fills CheckBox1 to CheckBox3
  // themselves. The order must match kSwitches, because tag selects the value name as well as the
  // number in the object name.
  for (auto [box, caption] : {std::pair{&CheckBox1, "Bolli inc. reddito"}, std::pair{&CheckBox2, "RA Forn. incl. reddito"},
                              std::pair{&CheckBox3, "RA Clie. incl. reddito"}}) {
    *box = new QCheckBox(QString::fromLatin1(caption));
    (*box)->setObjectName(QStringLiteral("CheckBox%1").arg(tag + 1));
    (*box)->setChecked(readSwitch(kSwitches[tag]));
    // Taken as a local so that the lambda copies this box's own name; tag goes on changing after
    // the connection is made.
    const char* value = kSwitches[tag];
    connect(*box, &QCheckBox::toggled, this, [this, value](bool on) {
      if (isLoading) return;
      settings::UserRegistry reg;
      // the key is not created when missing
      if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), false)) reg.WriteBool(QString::fromLatin1(value), on);
    });
    b->addWidget(*box);
    ++tag;
  }
  isLoading = false;
  b->addStretch(1);
  BtnEsci = new QPushButton(QStringLiteral("Esci"));
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  b->addWidget(BtnEsci);
  l->addLayout(b);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
  onDetail(this, cxGrid1DBTableView1, [this] { DettaglioClick(); });
}

void TContiFuoriRedditoDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Localize();
}

// Where no localized text is found, the window title and the button keep the Italian text set in
// the constructor.
void TContiFuoriRedditoDlg::Localize() {
  const QString caption = LoadLocalizedString(50095);
  if (!caption.isEmpty()) setWindowTitle(caption);
  SetColumnCaptions(*cxGrid1DBTableView1, {{"Descrizione", LoadLocalizedString(50096)},
                                           {"Incassi", LoadLocalizedString(50097)},
                                           {"Pagamenti", LoadLocalizedString(50098)},
                                           {"Sigla", LoadLocalizedString(50099)},
                                           {"D", LoadLocalizedString(50100)}});
  const QString esci = LoadLocalizedString(50101);
  if (!esci.isEmpty()) BtnEsci->setText(esci);
}

// Uses the period of the screen's last load and adds no further filters, hence the null callback.
void TContiFuoriRedditoDlg::DettaglioClick() {
  if (TDatiGenForm* form = TRiepForm::PeriodForm())
    OpenAccountDetail(this, *form, m_screen.income.dxMemFR, m_screen.D1, m_screen.D2, nullptr);
}

// ---- account replacement

QStringList ReplaceAccountEverywhere(TDatiGenForm& form, const QString& oldCode, const QString& newCode) {
  // Each database is changed in a transaction of its own, so there is no undo across files. If the
  // second of three ticked files cannot be opened, the first and third are still replaced and the
  // result holds one line. An empty list means that nothing failed.
  QStringList failed;
  for (int i = 0; i < form.FileCount(); ++i) {
    // Files not ticked are skipped without an entry in the result.
    if (!form.FileTicked(i)) continue;
    db::Database* d = form.OpenDataFile(i);
    if (!d) {
      failed << QStringLiteral("%1: file non aperto").arg(form.FileCaption(i));
      continue;
    }
    // Catching here turns a failure into a line of the result and lets the loop go on with the
    // next file.
    try {
      SostituisciInFile(*d, oldCode, newCode);
    } catch (const std::exception& e) {
      failed << QStringLiteral("%1: %2").arg(form.FileCaption(i), QString::fromUtf8(e.what()));
    }
  }
  // The archive is included whenever a database name is set for it, whatever files are ticked.
  // ArchiveDatabase is called inside the try, so an exception thrown there is listed as well.
  if (!form.IBDatabaseArch->databaseName().trimmed().isEmpty()) {
    try {
      SostituisciInFile(form.ArchiveDatabase(), oldCode, newCode);
    } catch (const std::exception& e) {
      failed << QStringLiteral("archivio contabilità %1: %2").arg(form.IBDatabaseArch->databaseName(), QString::fromUtf8(e.what()));
    }
  }
  return failed;
}

riep::TContoReplaceDlg::TContoReplaceDlg(TDatiGenForm& form, QWidget* parent) : QDialog(parent), m_form(form) {
  setObjectName(QStringLiteral("ContoReplaceDlg"));
  setWindowTitle(QStringLiteral("Sostituzione Conti"));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(QStringLiteral("Sigla Conto da Sostituire")));
  Conto1 = new QLineEdit;
  Conto1->setObjectName(QStringLiteral("Conto1"));
  Conto1->setMaxLength(6);
  l->addWidget(Conto1);
  l->addWidget(new QLabel(QStringLiteral("Sostituisci con Conto")));
  auto* row = new QHBoxLayout;
  LookupConto2 = new QComboBox;
  LookupConto2->setObjectName(QStringLiteral("LookupConto2"));
  Conto2 = new QLineEdit;
  Conto2->setObjectName(QStringLiteral("Conto2"));
  Conto2->setMaxLength(6);
  Conto2->setMaximumWidth(80);
  row->addWidget(LookupConto2, 1);
  row->addWidget(Conto2);
  l->addLayout(row);
  // The blank first item stands for "no matching account"; the text handler below falls back to
  // it.
  LookupConto2->addItem(QString(), QString());
  for (const TChartAccount& a : ReadChartOfAccounts(form)) LookupConto2->addItem(a.descrizione, a.sigla);
  // The combo shows descriptions and carries codes as item data. The two fields update each other
  // without a loop, because setText does not emit textEdited and setCurrentIndex does not emit
  // activated.
  connect(LookupConto2, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { Conto2->setText(LookupConto2->itemData(i).toString()); });
  connect(Conto2, &QLineEdit::textEdited, this, [this](const QString& t) {
    // findData gives -1 for a code not in the chart, which becomes index 0, the blank item. The
    // typed code stays in Conto2, the field AvviaSostituzione reads.
    const int i = LookupConto2->findData(t.trimmed());
    LookupConto2->setCurrentIndex(i < 0 ? 0 : i);
  });
  auto* b = new QHBoxLayout;
  BtnAvvia = new QPushButton(QStringLiteral("Avvia Sostituzione"));
  BtnAvvia->setObjectName(QStringLiteral("BtnAvvia"));
  BtnEsci = new QPushButton(QStringLiteral("Esci"));
  BtnEsci->setObjectName(QStringLiteral("BtnEsci"));
  b->addStretch(1);
  b->addWidget(BtnAvvia);
  b->addWidget(BtnEsci);
  l->addLayout(b);
  connect(BtnAvvia, &QPushButton::clicked, this, &TContoReplaceDlg::AvviaSostituzione);
  connect(BtnEsci, &QPushButton::clicked, this, &QDialog::accept);
}

// Does nothing when either code is blank after trimming. The question comes before any database is
// touched, since every successful replacement is committed at once.
void riep::TContoReplaceDlg::AvviaSostituzione() {
  const QString c1 = Conto1->text().trimmed(), c2 = Conto2->text().trimmed();
  if (c1.isEmpty() || c2.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Avviare la sostituzione dei conti?"))) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QStringList failed = ReplaceAccountEverywhere(m_form, c1, c2);
  // Restored before the messages below, which wait for the user.
  QApplication::restoreOverrideCursor();
  if (failed.isEmpty())
    ui::information(QStringLiteral("Sostituzione effettuata"));
  else
    ui::error(QStringLiteral("Sostituzione non effettuata in:\n") + failed.join('\n') +
              QStringLiteral("\n\nNegli altri database il conto è stato sostituito."));
}
