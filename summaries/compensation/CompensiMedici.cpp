/*
 * Runs the screen where operators' compensation is calculated, listed, charted and marked as paid.
 * Avvia copies the controls and the accounting settings into comp, lets comp.Load fill its two
 * datasets, and the grids, reports and chart show those datasets directly. Choosing an operator
 * first loads that operator's percentages and fixed amounts, and empties the old results. Marking
 * rows paid writes through comp.MarkPaid and then runs Avvia again, so the list shows what is
 * stored. The period and the configuration datasets come from PeriodForm, and the methods that
 * need it do nothing or fall back when it is null.
 */
#include "CompensiMedici.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "CompensationScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "IniFile.h"
#include "PriceLists.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepBarChart.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"
#include "dbNameUtils.h"

namespace {
// Shared by restoreOptions and saveOptions, which must also agree on the value names below this
// key.
const char* const kOptionsKey = "Software\\Quor Software\\Lumetra\\Compensi";
}

// Serves two purposes: as built it asks for the payment date, while Datadiconsolidamento1Click
// hides Label1 and rewrites Label2 to ask for the consolidation date.
TselectdatapagatoDlg::TselectdatapagatoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("selectdatapagatoDlg"));
  setWindowTitle(QStringLiteral("Conferma"));
  auto* l = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Cambiare lo stato di pagamento ad operatore delle prestazioni selezionate?"));
  Label1->setObjectName(QStringLiteral("Label1"));
  l->addWidget(Label1);
  Label2 = new QLabel(QStringLiteral("Data Pagato"));
  Label2->setObjectName(QStringLiteral("Label2"));
  l->addWidget(Label2);
  DateEdit1 = new QDateEdit(QDate::currentDate());
  DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
  DateEdit1->setCalendarPopup(true);
  DateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  l->addWidget(DateEdit1);
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  l->addWidget(buttons);
}

// Builds the controls first, then loads the operators, then restores the options, since each step
// fills what the previous one created. Signals are connected last, so setup reaches the handlers
// only through the direct calls made here.
TCompensiMediciFrm::TCompensiMediciFrm(QWidget* parent)
    : TRiepForm(parent), percOp(comp.shares.percOp), listPercOp(comp.shares.listPercOp), listImpFissi(comp.shares.listImpFissi) {
  setObjectName(QStringLiteral("CompensiMediciFrm"));
  setWindowTitle(QStringLiteral("Compensi per operatore"));
  // Both date questions run through this function object, so replacing it changes how they are
  // answered without touching the handlers.
  RunDateDialog = [](TselectdatapagatoDlg& d) { return d.exec(); };
  auto* outer = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  auto combo = [](const char* name, const QStringList& items) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
  };
  auto check = [](const char* name, const QString& text) {
    auto* c = new QCheckBox(text);
    c->setObjectName(QString::fromLatin1(name));
    return c;
  };
  // Entry 0 stands for all operators, and the code tests currentIndex() > 0 to know whether one is
  // chosen. The operators are appended further down as "code=description".
  ComboBoxOp = combo("ComboBoxOp", {QStringLiteral("<Tutti gli operatori>")});
  // Avvia passes the index of this and the following combo boxes straight to comp, so the order of
  // the items must match the option numbers documented in TCompensation.
  ComboBoxPrest = combo("ComboBoxPrest", {QStringLiteral("<Tutte>"), QStringLiteral("Pagate"), QStringLiteral("Fatturate"),
                                          QStringLiteral("Pagate e fatturate")});
  ComboBoxPrezzi = combo("ComboBoxPrezzi", {QStringLiteral("Prezzi applicati al paziente"), QStringLiteral("Prezzi di listino")});
  ComboBoxStato = combo("ComboBoxStato", {QStringLiteral("Prest. incluse nel preventivo"), QStringLiteral("Prest. escluse dal preventivo"),
                                          QStringLiteral("Prest. incluse ed escluse")});
  ComboBoxAEM = combo("ComboBoxAEM", {QStringLiteral("Nessuna detrazione"), QStringLiteral("Detrai costi fissi (costi orari)"),
                                      QStringLiteral("Detrai costi variabili (costi lab + Mat)"),
                                      QStringLiteral("Detrai costi fissi e variabili")});
  ComboBoxDate = combo("ComboBoxDate", {QStringLiteral("Filtra su Data Fatto"), QStringLiteral("Filtra su Data Pagato")});
  CBPagaOp = combo("CBPagaOp", {QStringLiteral("Tutte"), QStringLiteral("Da Pagare ad Operatore"), QStringLiteral("Pagate ad Operatore")});
  CBChiuse = check("CBChiuse", QStringLiteral("Tutte le prestazioni delle cartelle chiuse nel periodo"));
  CBPercVar = check("CBPercVar", QStringLiteral("Percentuali per tipologia/Importi fissi"));
  // Per-type percentages and fixed amounts belong to one operator, so the box stays disabled until
  // ComboBoxOpCloseUp finds one chosen.
  CBPercVar->setEnabled(false);
  CBCosti = check("CBCosti", QStringLiteral("Compensi extra"));
  CBPrest = check("CBPrest", QStringLiteral("Compensi per prestazione"));
  CBPrest->setChecked(true);
  CBConv = check("CBConv", QStringLiteral("Scala Importi Convenzionati"));
  int r = 0;
  for (auto [label, w] : {std::pair{"Operatore", ComboBoxOp}, std::pair{"Stato prestazione", ComboBoxPrest},
                          std::pair{"Tipo di prezzo", ComboBoxPrezzi}, std::pair{"Stato esclusione", ComboBoxStato}}) {
    top->addWidget(new QLabel(QString::fromLatin1(label)), r, 0);
    top->addWidget(w, r++, 1);
  }
  top->addWidget(ComboBoxAEM, 0, 2);
  top->addWidget(ComboBoxDate, 1, 2);
  top->addWidget(new QLabel(QStringLiteral("Pag. ad Op.")), 2, 2);
  top->addWidget(CBPagaOp, 3, 2);
  top->addWidget(CBPrest, 0, 3);
  top->addWidget(CBCosti, 1, 3);
  top->addWidget(CBPercVar, 2, 3);
  top->addWidget(CBConv, 3, 3);
  top->addWidget(CBChiuse, 4, 0, 1, 3);
  PopupMenuOp = new QMenu(this);
  PopupMenuOp->setObjectName(QStringLiteral("PopupMenuOp"));
  Mettipagato1 = PopupMenuOp->addAction(QStringLiteral("Metti pagato"));
  Mettipagato1->setObjectName(QStringLiteral("Mettipagato1"));
  Toglipagato1 = PopupMenuOp->addAction(QStringLiteral("Togli Pagato"));
  Toglipagato1->setObjectName(QStringLiteral("Toglipagato1"));
  PopupMenuOp->addSeparator();
  Datadiconsolidamento1 = PopupMenuOp->addAction(QStringLiteral("Data di consolidamento"));
  Datadiconsolidamento1->setObjectName(QStringLiteral("Datadiconsolidamento1"));
  BtnPagamenti = new QToolButton;
  BtnPagamenti->setObjectName(QStringLiteral("BtnPagamenti"));
  BtnPagamenti->setText(QStringLiteral(">"));
  BtnPagamenti->setToolTip(QStringLiteral("Gestione pagamenti ad Operatore\ndelle prestazioni selezionate in Multi Selezione"));
  BtnPagamenti->setMenu(PopupMenuOp);
  // A click opens the menu at once; the button has no action of its own.
  BtnPagamenti->setPopupMode(QToolButton::InstantPopup);
  top->addWidget(BtnPagamenti, 4, 3, Qt::AlignLeft);
  top->setColumnStretch(4, 1);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Vertical);
  cxGrid1DBTableView1 = new ui::TGridView;
  cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  // The grid is bound to comp's own dataset, so a row's position here is the position MarkPaid
  // expects.
  cxGrid1DBTableView1->setDataSet(&comp.dxMemData1, {"Data", "Terapia", "Descrizione", "Zona", "Importo", "Perc", "Prezzo",
                                                     "Tipo", "Tempo", "CostoFisso", "CostoVar", "Prestazione", "Listino",
                                                     "ListinoScontato", "Medico", "Cognome", "Nome", "Fatturata", "Pagata",
                                                     "SConv", "Progressivo", "Data_Pagato", "Pag_op", "nFile"});
  SetColumnCaptions(*cxGrid1DBTableView1, {{"Data", QStringLiteral("Data Fatto")},
                                           {"Terapia", QStringLiteral("Prestazione")},
                                           {"nFile", QStringLiteral("File")},
                                           {"SConv", QStringLiteral("Tipo Conv.")},
                                           {"Tempo", QStringLiteral("T.")},
                                           {"CostoVar", QStringLiteral("Costo Var.")},
                                           {"ListinoScontato", QStringLiteral("Listino Scontato")},
                                           {"Data_Pagato", QStringLiteral("Pagata il")},
                                           {"Pag_op", QStringLiteral("Pagato Op. il")}});
  cxGrid1DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // the check boxes too (the load appends its rows whole)
  for (const char* f : {"Fatturata", "Pagata", "CompensoExtra"}) comp.dxMemData1.fieldByName(QString::fromLatin1(f)).setReadOnly(true);
  // The footer adds up the amounts and the operator's shares, and counts the rows through the date
  // column.
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Importo"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Prezzo"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableView1->setFooterSummary(QStringLiteral("Data"), ui::TGridView::Summary::Count);
  split->addWidget(cxGrid1DBTableView1);
  auto* totals = new QGroupBox(QStringLiteral("Compensi"));
  auto* tl = new QHBoxLayout(totals);
  auto* ts = new QSplitter(Qt::Horizontal);
  cxGrid2DBTableView1 = new ui::TGridView;
  cxGrid2DBTableView1->setObjectName(QStringLiteral("cxGrid2DBTableView1"));
  cxGrid2DBTableView1->setDataSet(&comp.dxMemData2, {"Medico", "Descrizione", "DataI", "DataF", "Perc", "Importo",
                                                     "ImportoExtra", "Dovuto", "Rivalsa", "Ra", "Bollo", "Totale"});
  SetColumnCaptions(*cxGrid2DBTableView1, {{"Perc", QStringLiteral("%")}, {"ImportoExtra", QStringLiteral("Compenso extra")}});
  cxGrid2DBTableView1->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Columns are found by field name, so this keeps working if the order of the field list above
  // changes.
  for (const char* f : {"Descrizione", "DataI", "DataF"})
    cxGrid2DBTableView1->table()->setColumnHidden(cxGrid2DBTableView1->columnOfField(QString::fromLatin1(f)), true);
  DBChart1 = new TRiepBarChart(TRiepBarChart::Style{true, false, false});
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  ts->addWidget(cxGrid2DBTableView1);
  ts->addWidget(DBChart1);
  ts->setStretchFactor(0, 3);
  ts->setStretchFactor(1, 2);
  tl->addWidget(ts);
  split->addWidget(totals);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  outer->addWidget(split, 1);

  // 1. grids, export titles, report links
  cxGrid = {cxGrid1DBTableView1, cxGrid2DBTableView1, nullptr};
  // Each title belongs to the grid at the same position in cxGrid; the third place is unused on
  // this screen.
  dxDBGridReport = {QStringLiteral("Compensi collaboratori"), QStringLiteral("Totali compensi collaboratori"), QString()};
  InitGridViews(cxGrid1DBTableView1, cxGrid2DBTableView1);
  for (const char* f : {"Fatturata", "Pagata", "SConv", "Tempo", "CostoFisso", "CostoVar", "Prestazione", "Pag_op"})
    cxGrid1DBTableView1->table()->setColumnHidden(cxGrid1DBTableView1->columnOfField(QString::fromLatin1(f)), true);
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &comp.dxMemData1);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &comp.dxMemData2);
  // Supplies the period text when the report asks for Condizioni, in any letter case; returning
  // false tells that the name was not handled here.
  frxReport1.OnGetValue = [this](const QString& name, QVariant& value) {
    if (name.compare(QLatin1String("Condizioni"), Qt::CaseInsensitive) != 0) return false;
    value = Condizioni();
    return true;
  };
  frxReport = &frxReport1;
  frxDBDS1 = &comp.dxMemData1;
  frxDBDS2 = &comp.dxMemData2;
  // 2. the operators
  TDatiGenForm* form = PeriodForm();
  // Without the period form the screen still opens, with "all operators" as the single choice.
  if (form)
    EachConfigRow(form->IBDSOperatori, [this](ds::DataSet& d) {
      auto s = [&d](const char* f) { return d.fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
      auto i = [&d](const char* f) { return d.fieldByName(QString::fromLatin1(f)).asInteger(); };
      // All operators are handed to comp, including those left out of the combo box below, so
      // their data is known when totals over all operators are calculated.
      comp.AddOperator(s("SIGLA"), s("DESCRIZIONE"), i("PERCENTUALE"), i("FT_RIVALSA"), i("FT_RA"), s("NOME_COMPLETO"),
                       s("MANSIONE"), s("CODICE_AUT"), s("ISCR_ORDINE"));
      // Operators flagged as non-clinical cannot be chosen singly. The text built here is taken
      // apart again by ComboBoxOpCloseUp and Avvia, so code and format must change together.
      if (i("OP_NO_CLINICO") == 0) ComboBoxOp->addItem(s("SIGLA") + QLatin1Char('=') + s("DESCRIZIONE"));
    });
  ComboBoxOp->setCurrentIndex(0);
  // 3. the report group
  LoadTemplates(QStringLiteral("Compensi_Operatori"));
  // 4. the options of the last use
  restoreOptions();
  // 6. columns; 7. the price lists of the variable costs
  UpdateColumns();
  if (form) {
    try {
      // Read once when the screen opens; Avvia hands both results to a new TVariableCosts at each
      // run.
      m_tables = compens::ElencoCod(*form->IBDatabaseConfig, form->IBTransactionConfig.get());
      m_defaultTable = compens::DefaultPriceList(*form->IBDatabaseConfig, form->IBTransactionConfig.get());
    } catch (const std::exception&) {
      // the screen opens without variable costs
    }
  }
  // 8. the tax columns are shown by CalcolaFiscali
  for (const char* f : {"Rivalsa", "Ra", "Totale", "Bollo"})
    cxGrid2DBTableView1->table()->setColumnHidden(cxGrid2DBTableView1->columnOfField(QString::fromLatin1(f)), true);

  // The activated signal comes from a user's choice, not from setCurrentIndex, so selecting entry
  // 0 in code does not reload the shares.
  connect(ComboBoxOp, qOverload<int>(&QComboBox::activated), this, [this] { ComboBoxOpCloseUp(); });
  // Using clicked rather than toggled means that setChecked in restoreOptions would not empty the
  // lists.
  connect(CBPercVar, &QCheckBox::clicked, this, [this] { CBPercVarClick(); });
  connect(CBCosti, &QCheckBox::clicked, this, [this] { CBCostiClick(); });
  // The selection can change at any time, so the menu entries are enabled or disabled each time
  // the menu opens.
  connect(PopupMenuOp, &QMenu::aboutToShow, this, [this] { PopupMenuOpPopup(); });
  connect(Mettipagato1, &QAction::triggered, this, [this] { Mettipagato1Click(true); });
  connect(Toglipagato1, &QAction::triggered, this, [this] { Mettipagato1Click(false); });
  connect(Datadiconsolidamento1, &QAction::triggered, this, [this] { Datadiconsolidamento1Click(); });
  PopupMenuOpPopup();
}

// The options are read from the controls, so they are saved first, while the child widgets still
// exist; Qt deletes those later, in the base destructor.
TCompensiMediciFrm::~TCompensiMediciFrm() {
  saveOptions();
  Destroy();
}

void TCompensiMediciFrm::restoreOptions() {
  settings::UserRegistry reg;
  // On first use the key is absent and the defaults set by the constructor stay.
  if (!reg.OpenKeyReadOnly(QString::fromLatin1(kOptionsKey))) return;
  // A value that was never saved leaves its box alone, so CBPrest remains ticked by default.
  // CBPercVar may come back ticked while disabled; it has no effect until an operator is chosen,
  // because its readers also test that it is enabled.
  for (auto [name, box] : {std::pair{"CBPrest", CBPrest}, std::pair{"CBCosti", CBCosti}, std::pair{"CBChiuse", CBChiuse},
                           std::pair{"CBPercVar", CBPercVar}, std::pair{"CBConv", CBConv}})
    if (reg.ValueExists(QString::fromLatin1(name))) box->setChecked(reg.ReadBool(QString::fromLatin1(name)));
  for (auto [name, c] : {std::pair{"ComboBoxAEM", ComboBoxAEM}, std::pair{"CBPagaOp", CBPagaOp}})
    if (reg.ValueExists(QString::fromLatin1(name))) {
      const int i = reg.ReadInteger(QString::fromLatin1(name));
      // A stored index outside the present list is ignored and the current entry kept.
      if (i >= 0 && i < c->count()) c->setCurrentIndex(i);
    }
}

// Keeps the five check boxes and two of the combo boxes. The operator, the price type and the
// other filters are not stored, so they start at their first entry each time. If the key cannot be
// opened or created, nothing is saved.
void TCompensiMediciFrm::saveOptions() {
  settings::UserRegistry reg;
  if (!reg.OpenKey(QString::fromLatin1(kOptionsKey), true)) return;
  for (auto [name, box] : {std::pair{"CBPrest", CBPrest}, std::pair{"CBCosti", CBCosti}, std::pair{"CBChiuse", CBChiuse},
                           std::pair{"CBPercVar", CBPercVar}, std::pair{"CBConv", CBConv}})
    reg.WriteBool(QString::fromLatin1(name), box->isChecked());
  reg.WriteInteger(QStringLiteral("ComboBoxAEM"), ComboBoxAEM->currentIndex());
  reg.WriteInteger(QStringLiteral("CBPagaOp"), CBPagaOp->currentIndex());
}

void TCompensiMediciFrm::UpdateColumns() {
  // isEnabledTo(this) looks at the box relative to this form, so the answer stays the same even
  // while the whole form is disabled. Avvia uses the same test, which keeps the columns in step
  // with the calculation.
  const bool perType = CBPercVar->isEnabledTo(this) && CBPercVar->isChecked();
  for (const char* f : {"Perc", "Prezzo", "Tipo"})
    cxGrid1DBTableView1->table()->setColumnHidden(cxGrid1DBTableView1->columnOfField(QString::fromLatin1(f)), !perType);
  // The percentage appears in one grid or the other: per row when it can differ by type, per
  // operator when it is general.
  cxGrid2DBTableView1->table()->setColumnHidden(cxGrid2DBTableView1->columnOfField(QStringLiteral("Perc")), perType);
  CBCostiClick();
}

// Also called by UpdateColumns, so the extra compensation column follows its check box from the
// start, after the options are restored.
void TCompensiMediciFrm::CBCostiClick() {
  cxGrid2DBTableView1->table()->setColumnHidden(cxGrid2DBTableView1->columnOfField(QStringLiteral("ImportoExtra")),
                                                !CBCosti->isChecked());
}

// The results on screen were calculated under the other rule and would not fit the columns now
// shown, so both datasets and the chart are emptied.
void TCompensiMediciFrm::CBPercVarClick() {
  UpdateColumns();
  // the lists stay empty until the next "Avvia"
  comp.dxMemData1.emptyTable();
  comp.dxMemData2.emptyTable();
  DBChart1->ShowValues({}, {});
}

// Rebuilds the shares from nothing, so no percentage or fixed amount of the previous operator can
// remain. It ends in CBPercVarClick, which means that a change of operator also clears the
// results.
void TCompensiMediciFrm::ComboBoxOpCloseUp() {
  listPercOp.clear();
  listImpFissi.clear();
  siglaTipoCur.clear();
  percOpVar = 0;
  const bool chosen = ComboBoxOp->currentIndex() > 0;
  if (chosen) {
    // The code is the first two characters of the entry: "AB=Igiene" gives "AB".
    const QString code = ComboBoxOp->currentText().left(2);
    percOp = 0;
    if (TDatiGenForm* form = PeriodForm())
      EachConfigRow(form->IBDSOperatori, [&](ds::DataSet& d) {
        if (d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed() != code.trimmed()) return;
        // A stored 0 becomes 100 and -1 becomes 0; if no row has this code, percOp keeps the 0 set
        // above.
        percOp = compens::MappedPercentage(d.fieldByName(QStringLiteral("PERCENTUALE")).asInteger());
        // Any run of line breaks separates the entries: "A1=50\r\nB2=30" gives "A1=50" and
        // "B2=30", the "code=amount" form CompensoRiga looks up.
        for (const QString& l : d.fieldByName(QStringLiteral("PREZZI_PREST")).asString().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
          listImpFissi << l.trimmed();
      });
    // Without the configuration file the list stays empty, and rows without a fixed amount fall
    // back to percOp.
    if (std::unique_ptr<settings::IniFile> ini = OpenConfigIni()) listPercOp = ini->ReadSectionValues(code.trimmed());
  } else {
    percOp = 0;
  }
  // The tick itself is left as it is, so it takes effect again when an operator is chosen.
  CBPercVar->setEnabled(chosen);
  CBPercVarClick();
}

// Marking needs selected rows; the consolidation date does not depend on them, so its entry is
// left enabled.
void TCompensiMediciFrm::PopupMenuOpPopup() {
  const bool any = !cxGrid1DBTableView1->selectedRows().isEmpty();
  Mettipagato1->setEnabled(any);
  Toglipagato1->setEnabled(any);
}

QString TCompensiMediciFrm::Condizioni() const {
  TDatiGenForm* form = PeriodForm();
  // When the period form is gone, the dates of the last run held by comp are used instead.
  const QDate a = form ? form->From() : comp.D1, b = form ? form->To() : comp.D2;
  return LoadLocalizedString(52103).arg(QLocale().toString(a, QLocale::ShortFormat), QLocale().toString(b, QLocale::ShortFormat));
}

void TCompensiMediciFrm::PrepareReport() { TRiepForm::PrepareReport(); }

// Takes a snapshot of the options, refreshes the settings, loads the ticked files into comp, and
// only then adjusts columns and chart. Mettipagato1Click calls it too, so it must work without a
// click on the screen.
void TCompensiMediciFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  comp.D1 = form->From();
  comp.D2 = form->To();
  comp.operatore = ComboBoxOp->currentIndex() > 0 ? ComboBoxOp->currentText().left(2).trimmed() : QString();
  comp.prest = ComboBoxPrest->currentIndex();
  comp.prezzi = ComboBoxPrezzi->currentIndex();
  comp.stato = ComboBoxStato->currentIndex();
  comp.chiuse = CBChiuse->isChecked();
  // A ticked but disabled box counts as off, so a run over all operators uses the general
  // percentages.
  comp.percVar = CBPercVar->isEnabledTo(this) && CBPercVar->isChecked();
  comp.aem = ComboBoxAEM->currentIndex();
  comp.compensiExtra = CBCosti->isChecked();
  comp.prestazioni = CBPrest->isChecked();
  comp.dateFilter = ComboBoxDate->currentIndex();
  comp.conv = CBConv->isChecked();
  comp.pagaOp = CBPagaOp->currentIndex();
  // the settings row as it is now
  auto cur = [form](const char* f) {
    Currency c;
    EachConfigRow(form->IBImpCont, [&c, f](ds::DataSet& d) { c = d.fieldByName(QString::fromLatin1(f)).asCurrency(); });
    return c;
  };
  // Must come before the calls to cur below, which would otherwise read the values fetched
  // earlier.
  if (form->IBImpCont->active()) form->IBImpCont->refresh();
  comp.costoOrario = cur("COSTO_ORARIO");
  // The order follows the fields of TFiscalSettings: surcharge, withholding, stamp duty threshold,
  // stamp duty. All four have the same type, so the compiler would not notice a swap.
  comp.fiscal = {cur("PERC_INPS"), cur("PERC_RA"), cur("IMPMINBOLLO"), cur("BOLLO")};
  // The form owns the object and comp holds a plain pointer to it. Replacing m_costs destroys the
  // previous object, so the pointer must be set again before Load.
  m_costs = std::make_unique<compens::TVariableCosts>(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get(),
                                                      m_defaultTable, m_tables);
  comp.variableCosts = m_costs.get();
  // Load puts the detail in its own order, so an arrow left on a column would be wrong.
  cxGrid1DBTableView1->clearSortIndicator();
  const std::vector<db::Database*> files = TickedFiles(*form);
  QString failure;
  {
    TRiepLoad load(this, form);
    comp.onFileError = load.FileError();
    comp.stopRequested = load.Stop();
    // Keeps the grids from following each appended row. Exceptions are caught before the matching
    // enableControls calls, so the grids are enabled again after a failure as well.
    comp.dxMemData1.disableControls();
    comp.dxMemData2.disableControls();
    try {
      comp.Load(files);
    } catch (const std::exception& e) {
      // The text is kept until the block has ended, so the message appears after the progress
      // object is gone and the grids are live again.
      failure = QString::fromUtf8(e.what());
    }
    comp.dxMemData1.enableControls();
    comp.dxMemData2.enableControls();
    load.Finish(comp.stopped);
  }
  if (!failure.isEmpty()) ui::error(QStringLiteral("Il calcolo dei compensi non è stato completato:\n") + failure);
  // CalcolaFiscali decides which tax columns have something to show; they are set in both
  // directions, so a column from an earlier run disappears when no longer needed.
  for (auto [f, on] : {std::pair{"Rivalsa", comp.columns.rivalsa}, std::pair{"Ra", comp.columns.ra},
                       std::pair{"Totale", comp.columns.totale}, std::pair{"Bollo", comp.columns.bollo}})
    cxGrid2DBTableView1->table()->setColumnHidden(cxGrid2DBTableView1->columnOfField(QString::fromLatin1(f)), !on);
  DBChart1->ShowTable(comp.dxMemData2, QStringLiteral("Medico"), QStringLiteral("Dovuto"));
}

// Handles both menu entries: true asks for a date and sets the mark, false asks for confirmation
// and clears it.
void TCompensiMediciFrm::Mettipagato1Click(bool metti) {
  TDatiGenForm* form = PeriodForm();
  // These are positions in the detail as sorted now, so nothing may reorder dxMemData1 before
  // MarkPaid has used them.
  const QList<int> selected = cxGrid1DBTableView1->selectedRows();
  if (!form || selected.isEmpty()) return;
  // 1. the sort of the first sorted column
  const int sortCol = cxGrid1DBTableView1->sortColumn();
  const QString sortField = sortCol >= 0 ? cxGrid1DBTableView1->fieldOfColumn(sortCol) : QString();
  const Qt::SortOrder order = cxGrid1DBTableView1->sortOrder();
  // 2. the date, or the confirmation
  std::optional<QDate> date;
  // When the mark is being removed, date stays empty, which is how MarkPaid knows to clear it.
  if (metti) {
    TselectdatapagatoDlg dlg(this);
    dlg.DateEdit1->setDate(QDate::currentDate());
    if (RunDateDialog(dlg) != QDialog::Accepted) return;
    date = dlg.DateEdit1->date();
  } else if (!ui::confirm(QStringLiteral("Vuoi togliere lo stato di pagamento alle prestazioni selezionate?"))) {
    return;
  }
  // 3. each row in its own file, committed at once
  try {
    comp.MarkPaid(std::vector<int>(selected.begin(), selected.end()), date,
                  [form](int file) { return form->OpenDataFile(file); });
  } catch (const std::exception& e) {
    // Rows written before the failure stay committed, so the method goes on to the reload instead
    // of returning, and the list shows which rows were changed.
    ui::error(QStringLiteral("Lo stato di pagamento non è stato cambiato per tutte le righe:\n") + QString::fromUtf8(e.what()));
  }
  // 4. the list again, its sort restored
  Avvia();
  // The selected positions belonged to the list before the reload and could now point at other
  // rows.
  cxGrid1DBTableView1->table()->clearSelection();
  if (!sortField.isEmpty()) {
    const bool desc = order == Qt::DescendingOrder;
    // A descending sort on Cognome gives "Cognome DESC"; ascending uses the bare field name.
    comp.dxMemData1.setIndexFieldNames(sortField + (desc ? QStringLiteral(" DESC") : QString()));
    cxGrid1DBTableView1->setSortIndicator(cxGrid1DBTableView1->columnOfField(sortField), order);
    comp.dxMemData1.first();
  }
}

// Saves one date in the accounting settings. The dataset enters edit mode only after the dialog is
// accepted, so cancelling leaves nothing to undo.
void TCompensiMediciFrm::Datadiconsolidamento1Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  ds::SqlDataSet* imp = form->IBImpCont;
  TselectdatapagatoDlg dlg(this);
  dlg.Label1->hide();
  dlg.Label2->setText(QStringLiteral("Data di consolidamento"));
  try {
    // The update statement has to be in place before post, which uses it to write the row.
    compens::PrepareConsolidationDate(*imp);
    if (!imp->active()) imp->open();
    // The statement can only update an existing row, so without one the user is told and nothing
    // is saved.
    if (imp->isEmpty()) {
      ui::error(QStringLiteral("Impostazioni della contabilità non presenti: data di consolidamento non salvata"));
      return;
    }
    const QDate stored = imp->fieldByName(QStringLiteral("DATA_CONSOLID")).asDate();
    // A date never set is null and therefore invalid; today's date is proposed instead.
    dlg.DateEdit1->setDate(stored.isValid() ? stored : QDate::currentDate());
    if (RunDateDialog(dlg) != QDialog::Accepted) return;
    imp->edit();
    imp->fieldByName(QStringLiteral("DATA_CONSOLID")).setAsDate(dlg.DateEdit1->date());
    imp->post();
    // Makes the change permanent while keeping the transaction's context, so the configuration
    // datasets that share it can stay open.
    form->IBTransactionConfig->commitRetaining();
  } catch (const std::exception& e) {
    // If the failure came between edit and post, the pending value is dropped so that the shared
    // dataset does not remain in edit mode.
    if (imp->isEditing()) imp->cancel();
    ui::error(QStringLiteral("La data di consolidamento non è stata salvata:\n") + QString::fromUtf8(e.what()));
  }
}
