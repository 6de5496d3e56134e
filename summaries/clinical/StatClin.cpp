/*
 * Builds the clinical statistics screen and keeps its controls, its list and its summary in step.
 * The constructor creates the filter controls, attaches the grid to the detail rows in
 * stats.dxMemData1 and fills the code lists from the configuration data. A run copies the controls
 * into stats as a filter plus price options, loads the rows under a wait box and then shows the
 * totals held in stats.dxMemData2. The commands for the patient, messages and stock work on the
 * rows already loaded. Small change handlers keep controls that depend on one another consistent,
 * and the print step turns the chosen conditions into text for the report.
 */
#include "StatClin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "ClinicalScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "Named.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"

namespace {
// Takes the code out of an entry written as "code=description": "AB=Some text" gives "AB". Entry 0
// in the combos read this way is "Condizione esclusa", so index 0, like -1 for no selection, gives
// an empty string, which stands for no condition.
QString codeOf(const QComboBox* c) { return c->currentIndex() > 0 ? c->currentText().section(QLatin1Char('='), 0, 0) : QString(); }
QCheckBox* check(const char* name, const char* caption, bool on) {
  auto* c = ui::Named<QCheckBox>(name, QString::fromUtf8(caption));
  c->setChecked(on);
  return c;
}
QComboBox* combo(const char* name, const QStringList& items) {
  auto* c = new QComboBox;
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  return c;
}
QToolButton* button(const char* name, const char* caption, const QString& hint) {
  auto* b = new QToolButton;
  b->setObjectName(QString::fromLatin1(name));
  b->setText(QString::fromUtf8(caption));
  b->setToolTip(hint);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}
}  // namespace

// Controls are created and filled first and signals are connected last, so setting the starting
// states does not run the handlers. The calls at the end then apply those states once.
TStatClinFrm::TStatClinFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("StatClinFrm"));
  setWindowTitle(QStringLiteral("Statistiche cliniche"));
  magazzino = MagazzinoLibraryCalls();
  const QString excluded = QStringLiteral("Condizione esclusa");
  auto* outer = new QVBoxLayout(this);
  auto* filters = new QGridLayout;
  outer->addLayout(filters);
  int r = 0;
  // period, dates, states
  ComboBoxTempo = combo("ComboBoxTempo", {QStringLiteral("Nel periodo selezionato"), excluded});
  // The order of the entries matters: Filter() passes the bare index on as dateColumn, so 0 is the
  // treatment date, 1 the payment date and 2 the invoice date. Inserting or moving an entry
  // changes what the filter means.
  ComboBoxDate = combo("ComboBoxDate", {QStringLiteral("Filtra su Date Prestazione"), QStringLiteral("Filtra su Data Pagato"),
                                        QStringLiteral("Filtra su Data Fattura")});
  filters->addWidget(new QLabel(QStringLiteral("Periodo")), r, 0);
  filters->addWidget(ComboBoxTempo, r, 1);
  filters->addWidget(ComboBoxDate, r, 2);
  CBInsertPeriodo = check("CBInsertPeriodo", "Inserite nel periodo", false);
  filters->addWidget(CBInsertPeriodo, r, 3);
  auto* states = new QHBoxLayout;
  CBFatte = check("CBFatte", "Fatte", true);
  CBDaFare = check("CBDaFare", "Da fare", false);
  CBInCorso = check("CBInCorso", "In Corso", false);
  CBPagate = check("CBPagate", "Pagate", false);
  CBDaPag = check("CBDaPag", "da Pagare", false);
  for (QCheckBox* c : {CBFatte, CBDaFare, CBInCorso, CBPagate, CBDaPag}) states->addWidget(c);
  filters->addLayout(states, r, 4, 1, 2);
  ++r;
  // operator, type, treatment
  ComboBoxOp = combo("ComboBoxOp", {excluded});
  CBPerc = check("CBPerc", "Applica perc.", true);
  CBPerc->setToolTip(QStringLiteral("Applica al prezzo della prestazione la\npercentuale attribuita all'operatore selezionato"));
  // Hidden but ticked: the percentage makes sense only with an operator chosen, so
  // ComboBoxOpChange shows the box when the index goes above 0. Code that reads it must therefore
  // test the operator too, as Avvia does.
  CBPerc->hide();
  filters->addWidget(new QLabel(QStringLiteral("Operatori")), r, 0);
  filters->addWidget(ComboBoxOp, r, 1);
  filters->addWidget(CBPerc, r, 2);
  ComboBoxTipo = combo("ComboBoxTipo", {excluded});
  filters->addWidget(new QLabel(QStringLiteral("Tipologie")), r, 3);
  filters->addWidget(ComboBoxTipo, r, 4);
  ++r;
  EditPrest = new QLineEdit;
  EditPrest->setObjectName(QStringLiteral("EditPrest"));
  EditPrest->setMaxLength(8);
  CBSigla = check("CBSigla", "Sigla Esatta", false);
  CBSigla->setToolTip(QStringLiteral("Ricerca le prestazioni che corrispondono\nesattamente alla sigla introdotta"));
  CBAllegati = check("CBAllegati", "Allegati", false);
  filters->addWidget(new QLabel(QStringLiteral("Prestazione")), r, 0);
  filters->addWidget(EditPrest, r, 1);
  filters->addWidget(CBSigla, r, 2);
  filters->addWidget(CBAllegati, r, 3);
  EditDiagnosi = new QLineEdit;
  EditDiagnosi->setObjectName(QStringLiteral("EditDiagnosi"));
  EditDiagnosi->setMaxLength(8);
  filters->addWidget(new QLabel(QStringLiteral("Diagnosi")), r, 4);
  filters->addWidget(EditDiagnosi, r, 5);
  ++r;
  // agreements, folder state, exclusions
  ComboBoxConv = combo("ComboBoxConv", {excluded, QStringLiteral("Solo convenzionate"), QStringLiteral("Solo non convenzionate")});
  ComboBoxConv1 = combo("ComboBoxConv1", {excluded});
  // Can be chosen only while ComboBoxConv is on "Solo convenzionate"; ComboBoxConvChange switches
  // it on and off.
  ComboBoxConv1->setEnabled(false);
  filters->addWidget(new QLabel(QStringLiteral("Convenzionate")), r, 0);
  filters->addWidget(ComboBoxConv, r, 1);
  filters->addWidget(new QLabel(QStringLiteral("Tipo Conv.")), r, 2);
  filters->addWidget(ComboBoxConv1, r, 3);
  // As with the dates, the index itself becomes the filter value: 0 for no condition, 1 open, 2
  // closed, 3 in acceptance.
  ComboBoxCartella = combo("ComboBoxCartella", {excluded, QStringLiteral("Aperte"), QStringLiteral("Chiuse"), QStringLiteral("In accettazione")});
  filters->addWidget(new QLabel(QStringLiteral("Stato Cartella")), r, 4);
  filters->addWidget(ComboBoxCartella, r, 5);
  ++r;
  CBStato = check("CBStato", "Elimina prest escluse dal prev.", true);
  CBNoPrezzi = check("CBNoPrezzi", "Solo prestazioni con prezzo 0", false);
  CBPrezzi = check("CBPrezzi", "Prezzi", false);
  RadioButton1 = new QRadioButton(QStringLiteral("di listino"));
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton2 = new QRadioButton(QStringLiteral("scontati"));
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  // Discounted prices are the default. The two radio buttons end up with the same parent widget,
  // so Qt keeps them mutually exclusive and Avvia needs to read only this one.
  RadioButton2->setChecked(true);
  auto* prices = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(CBPrezzi), static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2)})
    prices->addWidget(w);
  filters->addWidget(CBStato, r, 0, 1, 2);
  filters->addWidget(CBNoPrezzi, r, 2, 1, 2);
  filters->addLayout(prices, r, 4, 1, 2);
  // commands
  auto* cmds = new QHBoxLayout;
  CheckBox1 = check("CheckBox1", "Filtra", false);
  SpeedButton1 = button("SpeedButton1", "Apri Paziente", QStringLiteral("Cartella clinica del paziente"));
  SpeedButtonSms = button("SpeedButtonSms", "Invia Sms", QStringLiteral("Prepare l'elenco degli sms da inviare"));
  SpeedButton4 = button("SpeedButton4", "Invia email", QStringLiteral("Invia una email ai pazienti dell'elenco"));
  ButtonMag = button("ButtonMag", "Magazzino", QStringLiteral("Scarica il magazzino\nUtilizzare solo se si usa il magazzino"));
  cmds->addWidget(CheckBox1);
  for (QToolButton* b : {SpeedButton1, SpeedButtonSms, SpeedButton4, ButtonMag}) cmds->addWidget(b);
  cmds->addStretch(1);
  outer->addLayout(cmds);

  cxGrid1StatClin = new ui::TGridView;
  cxGrid1StatClin->setObjectName(QStringLiteral("cxGrid1StatClin"));
  const QStringList shown{"Terapia", "Zona", "Descrizione", "Fatto", "Data", "DataFatto", "Tempo", "Dottore",
                          "Prezzo", "Tipo", "Cognome", "Nome", "Eta", "File"};
  // These columns are part of the grid but start out hidden. A name has to be in one of the two
  // lists for the grid to be given that column.
  const QStringList hidden{"Convenzione", "Stato", "SCONV", "Pagato", "Diagnosi", "Fatturata", "Data_Pagato",
                           "prezzo_conv", "prezzo_paz", "Note", "ID", "idfatt", "data_fatt", "prezzo_listino",
                           "telcell", "email", "FFLAG"};
  cxGrid1StatClin->setDataSet(&stats.dxMemData1, shown + hidden);
  SetColumnCaptions(*cxGrid1StatClin, {{"Convenzione", QStringLiteral("Conv.")}, {"SCONV", QStringLiteral("Tipo Conv.")},
                                       {"ID", QStringLiteral("AutoID")}, {"idfatt", QStringLiteral("IDFatt")},
                                       {"telcell", QStringLiteral("Cell.")}});
  // The column position is looked up by field name, so this must come after setDataSet has been
  // given the fields.
  for (const QString& f : hidden) cxGrid1StatClin->table()->setColumnHidden(cxGrid1StatClin->columnOfField(f), true);
  for (int i = 0; i < stats.dxMemData1.fieldCount(); ++i) stats.dxMemData1.field(i).setReadOnly(true);
  for (const char* f : {"Prezzo", "prezzo_conv", "prezzo_paz", "prezzo_listino"})
    cxGrid1StatClin->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  cxGrid1StatClin->setFooterSummary(QStringLiteral("Terapia"), ui::TGridView::Summary::Count);
  outer->addWidget(cxGrid1StatClin, 1);

  // the summary panel
  auto* panel = new QGroupBox;
  panel->setObjectName(QStringLiteral("PanelTotali"));
  auto* pl = new QGridLayout(panel);
  // Adds a caption and its value label side by side and returns the value label. Each logical
  // column takes two grid columns: column 3 puts the caption in grid column 6 and the value in 7.
  auto label = [&](const char* name, const char* caption, int row, int column) {
    pl->addWidget(new QLabel(QString::fromUtf8(caption)), row, column * 2);
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    pl->addWidget(l, row, column * 2 + 1);
    return l;
  };
  LbTotali = label("LbTotali", "N. Totale prestazioni ricercate", 0, 0);
  LbConPrezzi = label("LbConPrezzi", "N. Totale prestazioni con prezzo <> 0", 1, 0);
  LbFatte = label("LbFatte", "N. Totale prestazioni fatte", 0, 1);
  LbDaFare = label("LbDaFare", "N. Totale prestazioni da fare", 1, 1);
  LbTempoTotale = label("LbTempoTotale", "Tempo totale impiegato", 0, 2);
  LbTempoMedio = label("LbTempoMedio", "Tempo medio", 1, 2);
  LbPrezzoTotale = label("LbPrezzoTotale", "Prezzo totale", 0, 3);
  LbPrezzoMedio = label("LbPrezzoMedio", "Prezzo medio", 1, 3);
  outer->addWidget(panel);

  cxGrid = {cxGrid1StatClin, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Statistiche cliniche"), QString(), QString()};
  InitGridViews(cxGrid1StatClin, nullptr);
  listSQL = clinical::ClinicalBaseLines();
  percOp = 0;

  TDatiGenForm* form = PeriodForm();
  // Prepares a query on the configuration database, sharing the connection and transaction of the
  // period form. Without that form there is no connection to use and the result is nullptr.
  auto configSet = [this, form](const char* name, const char* sql) -> ds::SqlDataSet* {
    if (!form) return nullptr;
    auto* d = new ds::SqlDataSet(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get(), this);
    d->setObjectName(QString::fromLatin1(name));
    d->setSelectSQL(QString::fromLatin1(sql));
    return d;
  };
  IBConv = configSet("IBConv", "select * from convenzioni");
  IBCat = configSet("IBCat", "select * from CATEGORY_AN");
  // Builds the "code=description" entry that codeOf later splits at the first "=". The code is
  // trimmed here, and ComboBoxOpChange trims SIGLA as well, so the two compare equal even when the
  // column is padded with blanks.
  auto item = [](ds::DataSet& d, const char* code, const char* descr) {
    return d.fieldByName(QString::fromLatin1(code)).asString().trimmed() + QLatin1Char('=') +
           d.fieldByName(QString::fromLatin1(descr)).asString().trimmed();
  };
  if (form) {
    EachConfigRow(form->IBDSOperatori, [&](ds::DataSet& d) {
      // Operators flagged as non clinical are left out of the choice, so positions in the combo do
      // not match row positions in the table; look an operator up by code, not by index.
      if (d.fieldByName(QStringLiteral("OP_NO_CLINICO")).asInteger() == 0) ComboBoxOp->addItem(item(d, "SIGLA", "DESCRIZIONE"));
    });
    EachConfigRow(form->IBDSTipologie, [&](ds::DataSet& d) { ComboBoxTipo->addItem(item(d, "SIGLA", "DESCRIZIONE")); });
  }
  EachConfigRow(IBConv, [&](ds::DataSet& d) { ComboBoxConv1->addItem(item(d, "SIGLA", "DESCRIZIONE")); });
  EachConfigRow(IBCat, [this](ds::DataSet& d) {
    const ds::Field& icon = d.fieldByName(QStringLiteral("ICONA"));
    // A category without an icon is stored as an invalid QVariant, which keeps it distinct from
    // one whose icon number is 0.
    stats.categoryIcons.insert(d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed(),
                               icon.isNull() ? QVariant() : QVariant(icon.asInteger()));
  });

  // The names given here are those by which the report knows the two sets: the detail rows and the
  // one with the totals.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &stats.dxMemData1);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &stats.dxMemData2);
  frxReport = &frxReport1;
  frxDBDS1 = &stats.dxMemData1;
  frxDBDS2 = &stats.dxMemData2;
  LoadTemplates(QStringLiteral("Statistiche cliniche"));

  for (QCheckBox* c : {CBFatte, CBDaFare, CBInCorso, CBPagate, CBDaPag})
    connect(c, &QCheckBox::toggled, this, &TStatClinFrm::CBFatteClick);
  connect(CBInsertPeriodo, &QCheckBox::toggled, this, &TStatClinFrm::CBInsertPeriodoClick);
  connect(CBPrezzi, &QCheckBox::toggled, this, &TStatClinFrm::CBPrezziClick);
  connect(ComboBoxOp, &QComboBox::currentIndexChanged, this, &TStatClinFrm::ComboBoxOpChange);
  connect(ComboBoxConv, &QComboBox::currentIndexChanged, this, &TStatClinFrm::ComboBoxConvChange);
  connect(CheckBox1, &QCheckBox::toggled, this, &TStatClinFrm::CheckBox1Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TStatClinFrm::SpeedButton1Click);
  // Both message buttons share one handler, which tells them apart by the pointer passed in.
  connect(SpeedButtonSms, &QToolButton::clicked, this, [this] { SpeedButtonSmsClick(SpeedButtonSms); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButtonSmsClick(SpeedButton4); });
  connect(ButtonMag, &QToolButton::clicked, this, &TStatClinFrm::ButtonMagClick);
  // Brings the dependent controls into line with the starting states: price choices disabled while
  // CBPrezzi is off, filter row hidden, summary labels blank until there is a totals row.
  CBPrezziClick();
  CheckBox1Click();
  ShowSummary();
}

TStatClinFrm::~TStatClinFrm() { Destroy(); }

// Takes a snapshot of the controls without changing anything. Combos filled with codes give the
// code, or an empty string at entry 0, while those with fixed entries give their index. The dates
// come from the period form and keep their default values when it is not there.
clinical::TClinicalFilter TStatClinFrm::Filter() const {
  clinical::TClinicalFilter f;
  f.inPeriod = ComboBoxTempo->currentIndex() == 0;
  f.dateColumn = ComboBoxDate->currentIndex();
  f.insertedInPeriod = CBInsertPeriodo->isChecked();
  f.fatte = CBFatte->isChecked();
  f.daFare = CBDaFare->isChecked();
  f.inCorso = CBInCorso->isChecked();
  f.pagate = CBPagate->isChecked();
  f.daPagare = CBDaPag->isChecked();
  f.operatore = codeOf(ComboBoxOp);
  f.tipo = codeOf(ComboBoxTipo);
  f.prestazione = EditPrest->text();
  f.siglaEsatta = CBSigla->isChecked();
  f.allegati = CBAllegati->isChecked();
  f.convenzionate = ComboBoxConv->currentIndex();
  f.tipoConv = codeOf(ComboBoxConv1);
  f.soloIncluse = CBStato->isChecked();
  f.soloPrezzoZero = CBNoPrezzi->isChecked();
  f.diagnosi = EditDiagnosi->text();
  f.statoCartella = ComboBoxCartella->currentIndex();
  if (TDatiGenForm* form = PeriodForm()) {
    f.d1 = form->From();
    f.d2 = form->To();
  }
  return f;
}

// Does nothing without the period form, which supplies both the dates and the data to load from.
// The filter and price options must be set in stats before the load starts, and the summary is
// refreshed after it so that the labels show the new totals.
void TStatClinFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  stats.filter = Filter();
  stats.prezzi = CBPrezzi->isChecked();
  stats.scontati = RadioButton2->isChecked();
  // CBPerc stays ticked while hidden, so the operator index is tested as well; otherwise the
  // percentage would be switched on with no operator selected.
  stats.applicaPerc = CBPerc->isChecked() && ComboBoxOp->currentIndex() > 0;
  cxGrid1StatClin->clearSortIndicator();
  LoadUnderWaitBox(this, *form, stats, stats.dxMemData1, [this](const auto& files) { stats.Load(files); });
  ShowSummary();
}

// Reads the current row of the totals set. Every label goes blank when the set is closed or empty,
// and a single label does when its field is null, so old figures never remain on screen.
void TStatClinFrm::ShowSummary() {
  ds::MemDataSet& s = stats.dxMemData2;
  const bool row = s.active() && !s.isEmpty();
  auto text = [&](const char* f) {
    if (!row) return QString();
    const ds::Field& x = s.fieldByName(QString::fromLatin1(f));
    if (x.isNull()) return QString();
    // Currency fields are written in the user's locale with the euro sign; the other fields are
    // shown as whole numbers.
    return x.dataType() == ds::FieldType::Currency ? QLocale().toCurrencyString(x.asCurrency().toDouble(), QStringLiteral("€ "))
                                                   : QString::number(x.asInteger());
  };
  LbTotali->setText(text("Totali"));
  LbConPrezzi->setText(text("ConPrezzi"));
  LbFatte->setText(text("Fatte"));
  LbDaFare->setText(text("DaFare"));
  LbTempoTotale->setText(text("TempoTotale"));
  LbTempoMedio->setText(text("TempoMedio"));
  LbPrezzoTotale->setText(text("PrezzoTotale"));
  LbPrezzoMedio->setText(text("PrezzoMedio"));
}

// Changing any state box cancels "Inserite nel periodo", since the two ways of selecting exclude
// each other. The "Tag" property is a guard against re-entry: while it is 1 a handler is changing
// the boxes itself and this one must not react. Before it is first set, the property reads as 0.
void TStatClinFrm::CBFatteClick() {
  if (CBInsertPeriodo->property("Tag").toInt() == 1) return;
  CBInsertPeriodo->setProperty("Tag", 1);
  CBInsertPeriodo->setChecked(false);
  CBInsertPeriodo->setProperty("Tag", 0);
}

// The other half of the exclusion: ticking the box clears the five state boxes and goes back to
// the treatment date. Unticking it does nothing, so the cleared states are not restored.
void TStatClinFrm::CBInsertPeriodoClick() {
  if (CBInsertPeriodo->property("Tag").toInt() == 1 || !CBInsertPeriodo->isChecked()) return;
  CBInsertPeriodo->setProperty("Tag", 1);
  // Each box that was ticked fires CBFatteClick as it is cleared. With CBFatte on, that call finds
  // Tag at 1 and returns; without the guard it would untick the very box the user has just ticked.
  for (QCheckBox* c : {CBFatte, CBDaFare, CBInCorso, CBPagate, CBDaPag}) c->setChecked(false);
  ComboBoxDate->setCurrentIndex(0);
  CBInsertPeriodo->setProperty("Tag", 0);
}

void TStatClinFrm::CBPrezziClick() {
  RadioButton1->setEnabled(CBPrezzi->isChecked());
  RadioButton2->setEnabled(CBPrezzi->isChecked());
}

// percOp is reset before the search, so it stays 0 when no operator is chosen, the form is absent
// or no row has the code. The scan does not stop at a match: if a code occurred twice, the last
// row read would count.
void TStatClinFrm::ComboBoxOpChange() {
  CBPerc->setVisible(ComboBoxOp->currentIndex() > 0);
  percOp = 0;
  TDatiGenForm* form = PeriodForm();
  if (ComboBoxOp->currentIndex() <= 0 || !form) return;
  const QString code = codeOf(ComboBoxOp);
  EachConfigRow(form->IBDSOperatori, [&](ds::DataSet& d) {
    if (d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed() == code)
      percOp = d.fieldByName(QStringLiteral("PERCENTUALE")).asFloat();
  });
}

void TStatClinFrm::ComboBoxConvChange() {
  const bool only = ComboBoxConv->currentIndex() == 1;
  ComboBoxConv1->setEnabled(only);
  // Going back to entry 0 makes codeOf return an empty code, so an agreement type chosen earlier
  // does not stay in the filter while its combo is disabled.
  if (!only) ComboBoxConv1->setCurrentIndex(0);
  // Either agreement condition turns the prices on, which through the toggled signal also enables
  // the two price choices. Returning to "Condizione esclusa" leaves them on.
  if (ComboBoxConv->currentIndex() > 0) CBPrezzi->setChecked(true);
}

void TStatClinFrm::CheckBox1Click() { cxGrid1StatClin->setFilterRowVisible(CheckBox1->isChecked()); }

void TStatClinFrm::SpeedButton1Click() {
  ds::MemDataSet& t = stats.dxMemData1;
  // The patient is taken from the current row, so the list must be open, not empty and not
  // positioned past its last row.
  if (!t.active() || t.isEmpty() || t.eof()) return;
  OpenPatientInMainProgram(t.fieldByName(QStringLiteral("Badge")).asString());
}

void TStatClinFrm::SpeedButtonSmsClick(QToolButton* sender) {
  if (sender == SpeedButtonSms)
    SendSmsToList(&stats.dxMemData1);
  else
    ShowSceltaInvio(&stats.dxMemData1, this);
}

void TStatClinFrm::ButtonMagClick() {
  TDatiGenForm* form = PeriodForm();
  try {
    // The configuration database is passed as a numeric handle, with 0 when the period form is
    // absent.
    stats.ScaricaMagazzino(magazzino, form ? quintptr(form->IBDatabaseConfig.get()) : 0);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // Runs after a reported error too, so the list returns to its first row in both cases.
  stats.dxMemData1.first();
}

// Describes the chosen conditions for the printout, one per line, each ending in CR LF. It reads
// the controls as they are at the time of the call. With a type "AB=Some text" and the treatment
// "X1" it adds "Tipologia: AB=Some text" and "Prestazione: X1"; conditions left at entry 0 or
// empty add no line.
QString TStatClinFrm::Condizioni() const {
  QString out;
  const auto line = [&out](const QString& l) { out += l + QStringLiteral("\r\n"); };
  if (ComboBoxTempo->currentIndex() == 0) {
    TDatiGenForm* form = PeriodForm();
    const QDate d1 = form ? form->From() : QDate(), d2 = form ? form->To() : QDate();
    line(ComboBoxTempo->currentText() + QStringLiteral(": dal ") + QLocale().toString(d1, QLocale::ShortFormat) +
         QStringLiteral(" al ") + QLocale().toString(d2, QLocale::ShortFormat));
  }
  if (ComboBoxTipo->currentIndex() > 0) line(QStringLiteral("Tipologia: ") + ComboBoxTipo->currentText());
  if (ComboBoxOp->currentIndex() > 0)
    line(QStringLiteral("Operatore: ") + ComboBoxOp->currentText() +
         (CBPerc->isChecked() ? QStringLiteral(" - Applica ai prezzi la percentuale operatore") : QString()));
  if (ComboBoxConv->currentIndex() > 0) line(ComboBoxConv->currentText());
  if (ComboBoxConv1->currentIndex() > 0) line(ComboBoxConv1->currentText());
  if (!EditPrest->text().isEmpty()) line(QStringLiteral("Prestazione: ") + EditPrest->text());
  return out;
}

// The text is rebuilt at each preparation, after the base class has done its part, so the report
// receives the conditions shown at that moment.
void TStatClinFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  frxReport1.SetVariable(QStringLiteral("Condizioni"), rpt::Report::QuotedString(Condizioni()));
}
