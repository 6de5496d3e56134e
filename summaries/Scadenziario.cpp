/*
 * Shows customers' and suppliers' due dates from the ticked files with their totals, and lets the
 * user pay, remind or edit them. Avvia copies the period and the boxes' state into list, whose
 * Load fills the datasets behind the grids, the chart and the report. Reminders and customer
 * payments work on the selected rows; editing and paying a supplier work on the current row. In
 * both cases the row's nFile tells which data file holds the movement to change. TScadClieDlg only
 * collects the payment's data and writes nothing itself.
 */
#include "Scadenziario.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "LmError.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepMovements.h"
#include "RiepPagContDlg.h"
#include "ScadNewDlg.h"
#include "SqlDataSet.h"
#include "WaitAnimateDlg.h"

namespace {
// Reads a cell by row number, so the dataset's current row stays where it is. A field the table
// lacks gives an empty string instead of an error.
QString listText(ds::DataSet* d, int row, const char* f) {
  ds::Field* x = d->findField(QString::fromLatin1(f));
  return x ? d->valueAt(row, x->index()).toString().trimmed() : QString();
}
// Puts a blank choice first, then shows DESCRIZIONE and keeps SIGLA as the item's data. A table
// that cannot be read leaves the rows added so far, at least the blank one, and the dialog still
// opens.
void fillCombo(QComboBox* c, ds::DataSet* d) {
  c->addItem(QString(), QString());
  try {
    if (!d->active()) d->open();
    d->fetchAll();
    for (int i = 0; i < d->fetchedCount(); ++i) c->addItem(listText(d, i, "DESCRIZIONE"), listText(d, i, "SIGLA"));
  } catch (const std::exception&) {
  }
}
// The code of the dataset's current row, used as the default choice; empty when the table is null,
// closed or has no rows.
QString currentCode(ds::DataSet* d) {
  return d && d->active() && !d->isEmpty() ? d->fieldByName(QStringLiteral("SIGLA")).asString().trimmed() : QString();
}
}  // namespace

// --- TScadClieDlg

TScadClieDlg::TScadClieDlg(int selected, TDatiGenForm* form, const QString& operatorCode, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ScadClieDlg"));
  setWindowTitle(QStringLiteral("Paga Scadenze"));
  auto* l = new QFormLayout(this);
  LabelCount = new QLabel(QStringLiteral("Scadenze selezionate da mettere in pagato: %1").arg(selected));
  l->addRow(LabelCount);
  auto date = [&](const char* name, const char* caption) {
    auto* d = new QDateEdit(QDate::currentDate());
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    l->addRow(QString::fromUtf8(caption), d);
    return d;
  };
  DateTimePicker1 = date("DateTimePicker1", "Data");
  DateTimePicker2 = date("DateTimePicker2", "Data Partita");
  // Without a form the dataset is null and the box stays empty, without even the blank choice, so
  // its currentData() reads as an empty string.
  auto combo = [&](const char* name, const char* caption, ds::DataSet* d) {
    auto* c = new QComboBox;
    c->setObjectName(QString::fromLatin1(name));
    if (d) fillCombo(c, d);
    l->addRow(QString::fromUtf8(caption), c);
    return c;
  };
  DBLookupComboBoxCassa1 = combo("DBLookupComboBoxCassa1", "Banca/Cassa", form ? form->IBCassaBanche : nullptr);
  DBLookupComboBoxTipo = combo("DBLookupComboBoxTipo", "Tipo", form ? form->IBTipoPag : nullptr);
  DBLookupComboBoxOP = combo("DBLookupComboBoxOP", "Operatore", form ? form->IBDSOperatori : nullptr);
  if (form) {
    // findData gives -1 for a code that is not in the list; max turns that into 0, the blank
    // choice, so the box does not end up with no current item.
    DBLookupComboBoxCassa1->setCurrentIndex(std::max(0, DBLookupComboBoxCassa1->findData(currentCode(form->IBCassaBanche))));
    DBLookupComboBoxTipo->setCurrentIndex(std::max(0, DBLookupComboBoxTipo->findData(currentCode(form->IBTipoPag))));
  }
  DBLookupComboBoxOP->setCurrentIndex(std::max(0, DBLookupComboBoxOP->findData(operatorCode)));
  CBDelScad = new QCheckBox(QStringLiteral("Cancella Scadenza Pagata"));
  CBDelScad->setObjectName(QStringLiteral("CBDelScad"));
  l->addRow(CBDelScad);
  LabelParziale = new QLabel(QStringLiteral("Importo parziale pagato"));
  cxCurrencyPag = new QLineEdit;
  cxCurrencyPag->setObjectName(QStringLiteral("cxCurrencyPag"));
  cxCurrencyPag->setToolTip(QStringLiteral("Impostare un importo se diverso dalla scadenza pagata"));
  l->addRow(LabelParziale, cxCurrencyPag);
  // A partial amount makes sense for a single due date only, so with two or more selected rows the
  // field is disabled and Payment() ignores it.
  LabelParziale->setEnabled(selected == 1);
  cxCurrencyPag->setEnabled(selected == 1);
  auto* b = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("BtnOk"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"));
  b->addStretch(1);
  b->addWidget(ok);
  b->addWidget(cancel);
  l->addRow(b);
  // The amount is checked here, before accept(), so that Payment() can convert the same text
  // without testing it again. A blank field is valid and means that no partial amount was given.
  connect(ok, &QPushButton::clicked, this, [this] {
    bool valid = true;
    if (!cxCurrencyPag->text().trimmed().isEmpty()) Currency::fromString(cxCurrencyPag->text().trimmed(), &valid);
    if (!valid) {
      ui::showMessage(QStringLiteral("Importo parziale non valido"));
      cxCurrencyPag->setFocus();
      return;
    }
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDueDatePayment TScadClieDlg::Payment() const {
  TDueDatePayment p;
  p.data = DateTimePicker1->date();
  p.dataPartita = DateTimePicker2->date();
  p.cassa = DBLookupComboBoxCassa1->currentData().toString();
  p.tipoPag = DBLookupComboBoxTipo->currentData().toString();
  p.operatore = DBLookupComboBoxOP->currentData().toString();
  p.deleteDueDate = CBDelScad->isChecked();
  // With a disabled or blank field, partial keeps the default value of TDueDatePayment.
  if (cxCurrencyPag->isEnabled() && !cxCurrencyPag->text().trimmed().isEmpty())
    p.partial = Currency::fromString(cxCurrencyPag->text().trimmed());
  return p;
}

// --- TScadenziarioForm

TScadenziarioForm::TScadenziarioForm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("ScadenziarioForm"));
  setWindowTitle(QStringLiteral("Scadenziario"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  ComboBoxPag = new QComboBox;
  ComboBoxPag->setObjectName(QStringLiteral("ComboBoxPag"));
  ComboBoxPag->addItems({QStringLiteral("Da Pagare"), QStringLiteral("Pagate"), QStringLiteral("Tutte")});
  top->addWidget(ComboBoxPag);
  CBGroupAn = new QCheckBox(QStringLiteral("Raggruppa per anagrafica"));
  CBGroupAn->setObjectName(QStringLiteral("CBGroupAn"));
  top->addWidget(CBGroupAn);
  CheckBox1 = new QCheckBox(QStringLiteral("Filtra"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  top->addWidget(CheckBox1);
  LbIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  auto tool = [](QBoxLayout* l, const char* name, const char* caption, const char* hint = nullptr) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromUtf8(caption));
    if (hint) b->setToolTip(QString::fromUtf8(hint));
    l->addWidget(b);
    return b;
  };
  SpeedButtonSms = tool(top, "SpeedButtonSms", "Invia Sms", "Prepare l'elenco degli sms da inviare ai pazienti");
  SpeedButton4 = tool(top, "SpeedButton4", "Invia email", "Prepare l'elenco delle email da inviare");
  top->addStretch(1);
  outer->addLayout(top);
  auto* split = new QSplitter(Qt::Vertical);
  outer->addWidget(split, 1);
  // Builds one titled grid bound to its dataset. The grid is passed by reference so that the
  // member is set here, and the title bar is returned so that the caller can add its own buttons
  // to it.
  auto panel = [&](const char* caption, ui::TGridView*& grid, const char* gridName, ds::DataSet* d) {
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QString::fromUtf8(caption)));
    l->addLayout(bar);
    grid = new ui::TGridView;
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->setDataSet(d, {"Data", "Cognome", "Nome", "Descrizione", "Numero", "Totale", "Pagata", "inscadenza", "datascad",
                         "Intest", "CONVENZIONATO", "nFile"});
    grid->setFooterSummary(QStringLiteral("Totale"), ui::TGridView::Summary::Sum);
    grid->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(grid, 1);
    split->addWidget(w);
    return bar;
  };
  QHBoxLayout* cli = panel("Clienti", cxGrid1ScadClie, "cxGrid1ScadClie", &list.Clienti);
  SpeedButton1 = tool(cli, "SpeedButton1", "Apri Paziente", "Cartella clinica del paziente");
  BtnPagaPaz = tool(cli, "BtnPagaPaz", "Paga Scadenza", "Metti in pagato la scadenza cliente");
  BtnSollecita = tool(cli, "BtnSollecita", "Metti Sollecitata");
  BtnTogliSollecito = tool(cli, "BtnTogliSollecito", "Togli Sollecito");
  cli->addStretch(1);
  // Only the customers' grid takes several rows, because paying and reminding run over a
  // selection; the suppliers' actions use the current row.
  cxGrid1ScadClie->setMultiSelect(true);
  QHBoxLayout* forn = panel("Fornitori", cxGrid2ScadForn, "cxGrid2ScadForn", &list.Fornitori);
  BtnPagaForn = tool(forn, "BtnPagaForn", "Paga Scadenza");
  SpeedButton3 = tool(forn, "SpeedButton3", "RA Del Mese");
  forn->addStretch(1);
  auto* tot = new QWidget;
  auto* tl = new QVBoxLayout(tot);
  LabelTotali = new QLabel;
  tl->addWidget(LabelTotali);
  auto* ts = new QSplitter(Qt::Horizontal);
  cxGrid3Totali = new ui::TGridView;
  cxGrid3Totali->setObjectName(QStringLiteral("cxGrid3Totali"));
  cxGrid3Totali->setDataSet(&list.Totali, {"CliFor", "Totale"});
  ts->addWidget(cxGrid3Totali);
  DBChart1 = new QChartView;
  DBChart1->setChart(new QChart);
  ts->addWidget(DBChart1);
  tl->addWidget(ts, 1);
  split->addWidget(tot);

  connect(SpeedButton1, &QToolButton::clicked, this, &TScadenziarioForm::SpeedButton1Click);
  connect(BtnPagaPaz, &QToolButton::clicked, this, &TScadenziarioForm::ActionPagaPazExecute);
  connect(BtnSollecita, &QToolButton::clicked, this, [this] { ActionSollecitaExecute(true); });
  connect(BtnTogliSollecito, &QToolButton::clicked, this, [this] { ActionSollecitaExecute(false); });
  connect(BtnPagaForn, &QToolButton::clicked, this, &TScadenziarioForm::ActionPagaExecute);
  connect(SpeedButton3, &QToolButton::clicked, this, &TScadenziarioForm::SpeedButton3Click);
  connect(SpeedButtonSms, &QToolButton::clicked, this, &TScadenziarioForm::SpeedButtonSmsClick);
  connect(SpeedButton4, &QToolButton::clicked, this, &TScadenziarioForm::SpeedButton4Click);
  connect(cxGrid1ScadClie->table(), &QTableView::doubleClicked, this, [this] { EditDueDate(false); });
  connect(cxGrid2ScadForn->table(), &QTableView::doubleClicked, this, [this] { EditDueDate(true); });
  // Qt gives a view a new selection model whenever its model is set, so this connection must come
  // after the grid has been given its dataset.
  connect(cxGrid1ScadClie->table()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
  connect(CBGroupAn, &QCheckBox::toggled, this, [this] { UpdateActions(); });
  FollowFilterBox(CheckBox1);
  // The activated signal comes only from a choice by the user, so filling the box further down
  // does not start a load.
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });

  // The three places are matched by index with the titles in dxDBGridReport. The totals grid takes
  // no part: the third place is null and its title empty.
  cxGrid = {cxGrid1ScadClie, cxGrid2ScadForn, nullptr};
  dxDBGridReport = {LoadLocalizedString(52175), LoadLocalizedString(52176), QString()};
  InitGridViews(cxGrid1ScadClie, cxGrid2ScadForn);
  // The datasets are registered and frxReport is set before LoadTemplates, which loads the
  // selected template through frxReport; with that still null no template would be loaded.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &list.Clienti);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &list.Fornitori);
  frxReport = &frxReport1;
  frxDBDS1 = &list.Clienti;
  frxDBDS2 = &list.Fornitori;
  LoadTemplates(QStringLiteral("Scadenziario"));
  // The first item carries no code and stands for all headings. Avvia relies on its index being 0.
  ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
  if (TDatiGenForm* form = PeriodForm()) {
    ds::DataSet* h = form->IBIntestazioni;
    try {
      // A table that fails to open or read leaves the headings gathered so far, and the screen
      // opens all the same.
      if (!h->active()) h->open();
      h->fetchAll();
      for (int i = 0; i < h->fetchedCount(); ++i) {
        listIntest << listText(h, i, "SIGLA") + QLatin1Char('=') + listText(h, i, "DESCRIZIONE");
        ComboIntest->addItem(listText(h, i, "DESCRIZIONE"), listText(h, i, "SIGLA"));
      }
    } catch (const std::exception&) {
    }
    try {
      if (!form->IBIva->active()) form->IBIva->open();
    } catch (const std::exception&) {
    }
  }
  // The choice of heading appears from three headings up: with two, the box, its label and the
  // Intest column of both grids stay hidden.
  const bool many = listIntest.size() > 2;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);
  for (ui::TGridView* g : {cxGrid1ScadClie, cxGrid2ScadForn}) {
    const int c = g->columnOfField(QStringLiteral("Intest"));
    if (c >= 0) g->table()->setColumnHidden(c, !many);
  }
  UpdateActions();
}

// Runs while list and the other members still exist; by the time the base class destructor runs
// they are already gone.
TScadenziarioForm::~TScadenziarioForm() { Destroy(); }

// Called after loads, selection changes and grouping changes. The supplier button looks only at
// whether there are rows, since its action works on the current row and needs no selection.
void TScadenziarioForm::UpdateActions() {
  const bool on = ActionSollecitaUpdate();
  for (QToolButton* b : {BtnPagaPaz, BtnSollecita, BtnTogliSollecito}) b->setEnabled(on);
  BtnPagaForn->setEnabled(!list.Fornitori.isEmpty());
}

// The shared precondition of paying and reminding customers, tested for the buttons and again
// inside the actions. Grouping rules them out because they need the Codice, Cartella and ID of one
// movement for each row.
bool TScadenziarioForm::ActionSollecitaUpdate() const {
  return list.Clienti.active() && !cxGrid1ScadClie->selectedRows().isEmpty() && !CBGroupAn->isChecked();
}

void TScadenziarioForm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Runs at the end of Avvia even when Load throws, so the chart and the buttons match whatever
  // list holds by then, and the hourglass goes away.
  struct Restore {
    TScadenziarioForm* s;
    ~Restore() {
      QStringList labels;
      QList<double> values;
      for (int i = 0; i < s->list.Totali.recordCount(); ++i) {
        labels << s->list.Totali.valueAt(i, 0).toString();
        values << s->list.Totali.valueAt(i, s->list.Totali.fieldByName(QStringLiteral("Totale")).index()).value<Currency>().toDouble();
      }
      ShowBars(s->DBChart1, labels, values);
      s->UpdateActions();
      QApplication::restoreOverrideCursor();
    }
  } restore{this};
  // SpeedButton3Click has already put its own month into list and set isRA; taking the form's
  // period here would overwrite it.
  if (!list.isRA) {
    list.from = form->From();
    list.to = form->To();
  }
  LabelTotali->setText(LoadLocalizedString(52102).arg(QLocale().toString(list.from, QLocale::ShortFormat),
                                                      QLocale().toString(list.to, QLocale::ShortFormat)));
  // The state is passed as the box's index, so the order of its items matters: 0 to be paid, 1
  // paid, 2 all.
  list.stato = ComboBoxPag->currentIndex();
  list.group = CBGroupAn->isChecked();
  // A hidden box, or the first item, gives an empty heading. isVisible() is also false while the
  // screen itself is not shown.
  list.heading = ComboIntest->isVisible() && ComboIntest->currentIndex() > 0 ? ComboIntest->currentData().toString() : QString();
  list.customersCaption = LoadLocalizedString(52136);
  list.suppliersCaption = LoadLocalizedString(52135);
  list.Load(TickedFiles(*form));
}

void TScadenziarioForm::SpeedButton3Click() {
  const QDate today = QDate::currentDate();
  list.from = QDate(today.year(), today.month(), 1);
  // The last day is found by going to the first of the next month and one day back: from 1
  // February 2024 to 1 March and then 29 February, with leap years and December handled by QDate.
  list.to = list.from.addMonths(1).addDays(-1);
  list.isRA = true;
  // Resets the flag even if the load throws, so that the next Avvia takes the form's period again.
  struct Back {
    TDueDateList& l;
    ~Back() { l.isRA = false; }
  } back{list};
  Avvia();
}

void TScadenziarioForm::SpeedButton1Click() {
  if (list.Clienti.isEmpty()) return;
  OpenPatientInMainProgram(list.Clienti.fieldByName(QStringLiteral("Badge")).asString().trimmed());
}

void TScadenziarioForm::ActionPagaPazExecute() {
  TDatiGenForm* form = PeriodForm();
  if (!form || !ActionSollecitaUpdate()) return;
  // Row numbers into list.Clienti, taken before the dialog opens. They hold only until the list is
  // loaded again, so Avvia must come after the payment loop.
  const QList<int> rows = cxGrid1ScadClie->selectedRows();
  TScadClieDlg dlg(rows.size(), form, QString(), this);
  // RunPayDialog, when set, stands in for the modal dialog and must fill it and return its result.
  if ((RunPayDialog ? RunPayDialog(dlg) : dlg.exec()) != QDialog::Accepted) return;
  TDueDatePayment p = dlg.Payment();
  try {
    // Looks for the first account whose TIPO is R. If there is none or the table cannot be read,
    // firstRevenueAccount keeps its default and the payment goes on.
    if (!form->IBConti->active()) form->IBConti->open();
    form->IBConti->fetchAll();
    for (int i = 0; i < form->IBConti->fetchedCount(); ++i)
      if (listText(form->IBConti, i, "TIPO") == QLatin1String("R")) {
        p.firstRevenueAccount = listText(form->IBConti, i, "SIGLA");
        break;
      }
  } catch (const std::exception&) {
  }
  ds::DataSet& t = list.Clienti;
  auto at = [&t](int r, const char* f) { return t.valueAt(r, t.fieldByName(QString::fromLatin1(f)).index()); };
  for (int r : rows) {
    // nFile counts from 1 and OpenDataFile from 0, so a row with nFile 3 opens file 2. A file that
    // gives no database is skipped and the other rows are still paid.
    db::Database* d = form->OpenDataFile(at(r, "nFile").toInt() - 1);
    if (!d) continue;
    p.rowDescription = at(r, "Descrizione").toString();
    try {
      PayCustomerDueDate(d, at(r, "Codice").toInt(), at(r, "Cartella").toInt(), at(r, "ID").toInt(), p);
    } catch (const std::exception& e) {
      ui::error(QString::fromUtf8(e.what()));
      // The first failure ends the loop and the rows after it are not tried. The reload below then
      // shows what the files really hold.
      break;
    }
  }
  // The sort column and direction are kept across the reload and applied again after it. The
  // selection is cleared instead, since its row numbers belong to the old list.
  const int sortCol = cxGrid1ScadClie->sortColumn();
  const Qt::SortOrder order = cxGrid1ScadClie->sortOrder();
  Avvia();
  cxGrid1ScadClie->table()->clearSelection();
  if (sortCol >= 0) SortByColumn(cxGrid1ScadClie, sortCol), cxGrid1ScadClie->setSortIndicator(sortCol, order);
}

void TScadenziarioForm::ActionSollecitaExecute(bool metti) {
  TDatiGenForm* form = PeriodForm();
  if (!form || !ActionSollecitaUpdate()) return;
  if (!ui::confirm(QStringLiteral("Vuoi cambiare lo stato di sollecito?"))) return;
  ds::DataSet& t = list.Clienti;
  auto at = [&t](int r, const char* f) { return t.valueAt(r, t.fieldByName(QString::fromLatin1(f)).index()); };
  // The file in use is remembered so that neighbouring rows of one file share a database and a
  // transaction. Rows with nFile 1, 1, 2 open file 0, update twice, commit, then open file 1.
  int lastFile = -1;
  db::Database* d = nullptr;
  try {
    for (int r : cxGrid1ScadClie->selectedRows()) {
      // Rows already in the requested state are left alone, so setting a reminder again does not
      // replace its earlier date with today's.
      if (at(r, "inscadenza").toBool() == metti) continue;
      const int f = at(r, "nFile").toInt() - 1;
      if (f != lastFile) {
        if (d && d->defaultTransaction()->inTransaction()) d->defaultTransaction()->commit();
        d = form->OpenDataFile(f);
        lastFile = f;
        if (!d) continue;
        if (!d->connected()) d->open();
        d->defaultTransaction()->startIfNeeded();
      }
      // Covers the further rows of a file that could not be opened: lastFile already matches, so
      // the block above is not entered and d is still null.
      if (!d) continue;
      db::Query q(d, d->defaultTransaction());
      // Setting a reminder also writes today's date, and taking it off clears the date. The three
      // keys together pick out a single customer's movement, so all must be bound before
      // execute().
      q.setSQL((metti ? QStringLiteral("update contab set inscadenza = '1', datascad = :oggi")
                      : QStringLiteral("update contab set inscadenza = '0', datascad = null")) +
               QStringLiteral("\nwhere codice_cliente = :codice_cliente and  Numero_Cartella = :Numero_Cartella and autoid = :autoid"));
      if (metti) q.bind(QStringLiteral("oggi"), QDate::currentDate());
      q.bind(QStringLiteral("codice_cliente"), at(r, "Codice").toInt());
      q.bind(QStringLiteral("Numero_Cartella"), at(r, "Cartella").toInt());
      q.bind(QStringLiteral("autoid"), at(r, "ID").toInt());
      q.execute();
      // Makes each row permanent while keeping the transaction open. If a later row fails, the
      // rollback below undoes only that one, and the earlier changes stay.
      d->defaultTransaction()->commitRetaining();
    }
    if (d && d->defaultTransaction()->inTransaction()) d->defaultTransaction()->commit();
  } catch (const std::exception& e) {
    if (d && d->defaultTransaction()->inTransaction()) d->defaultTransaction()->rollback();
    ui::error(QString::fromUtf8(e.what()));
  }
  // Reached after success and after an error alike, since some rows may have been changed in
  // either case.
  Avvia();
  cxGrid1ScadClie->table()->clearSelection();
}

// Opens the current row's movement in the edit dialog, within one transaction on its data file.
// Nothing is opened while grouping is on, because the ID of one movement is needed.
void TScadenziarioForm::EditDueDate(bool supplier) {
  TDatiGenForm* form = PeriodForm();
  ds::DataSet& t = supplier ? list.Fornitori : list.Clienti;
  if (!form || t.isEmpty() || CBGroupAn->isChecked()) return;
  db::Database* d = form->OpenDataFile(t.fieldByName(QStringLiteral("nFile")).asInteger() - 1);
  if (!d) return;
  const int id = t.fieldByName(QStringLiteral("ID")).asInteger();
  // Must come before IBContabMov is used, so that the movement is looked up in the file this row
  // came from.
  form->SetPaymentDatabase(d);
  ds::SqlDataSet& mov = *form->IBContabMov;
  db::Transaction* tr = d->defaultTransaction();
  try {
    if (!d->connected()) d->open();
    tr->startIfNeeded();
    // Closed before the parameters change, so that open() runs the query with the new values and
    // shows no rows of an earlier movement.
    mov.close();
    mov.paramByName(QStringLiteral("AUTOID")).setValue(id);
    mov.paramByName(QStringLiteral("CODICE_CLIENTE")).setValue(t.fieldByName(QStringLiteral("Codice")).asInteger());
    mov.open();
    // The list may be older than the file. A movement that is no longer there ends the transaction
    // without a message.
    if (!mov.locate(QStringLiteral("AUTOID"), id)) {
      mov.close();
      tr->rollback();
      return;
    }
    TScadNewDlg dlg(&mov, form->IBConti, this, form->IBIntestazioni);
    if (dlg.exec() == QDialog::Accepted) {
      // A change still being typed is posted before the commit; otherwise it would not be part of
      // what is committed.
      if (mov.isEditing()) mov.post();
      tr->commit();
      Avvia();
      (supplier ? list.Fornitori : list.Clienti).locate(QStringLiteral("ID"), id);
    } else {
      if (mov.isEditing()) mov.cancel();
      mov.close();
      if (tr->inTransaction()) tr->rollback();
    }
  } catch (const std::exception& e) {
    // The dataset is closed before its transaction is rolled back, and the transaction is tested
    // first because the failure may have come before it started or after it ended.
    mov.close();
    if (tr->inTransaction()) tr->rollback();
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TScadenziarioForm::ActionPagaExecute() {
  TDatiGenForm* form = PeriodForm();
  ds::DataSet& row = list.Fornitori;
  // settle later finds the due date by this ID in AUTOID, so a row whose ID is 0 or less cannot be
  // paid here.
  if (!form || row.isEmpty() || row.fieldByName(QStringLiteral("ID")).asInteger() <= 0) return;
  auto text = [&row](const char* f) { return row.fieldByName(QString::fromLatin1(f)).asString().trimmed(); };
  auto money = [&row](const char* f) { return row.fieldByName(QString::fromLatin1(f)).asCurrency(); };
  const int codice = row.fieldByName(QStringLiteral("Codice")).asInteger(),
            cartella = row.fieldByName(QStringLiteral("Cartella")).asInteger(), id = row.fieldByName(QStringLiteral("ID")).asInteger();
  // Prepares the new payment from the supplier row. It and settle read row through references, so
  // the list must stay on the same row until NewSupplierPaymentIn returns.
  auto fill = [&](ds::DataSet& pag) {
    pag.append();
    SetIfGiven(pag, "CODICE_CLIENTE", codice);
    SetIfGiven(pag, "NUMERO_CARTELLA", cartella);
    SetIfGiven(pag, "DATA", QDate::currentDate());
    SetIfGiven(pag, "TIPO", 8);
    SetIfGiven(pag, "PAGATO", QStringLiteral("0"));
    SetIfGiven(pag, "INSCADENZA", QStringLiteral("0"));
    // The cash desk's code is held in the list's Grafico field.
    SetIfGiven(pag, "CASSA_BANCA", text("Grafico"));
    SetIfGiven(pag, "NUMERO", text("Numero"));
    SetIfGiven(pag, "CONTO", text("Conto"));
    if (!form->IBTipoPag->active()) form->IBTipoPag->open();
    // The default payment type is the current row of IBTipoPag, which is why that table has to be
    // open by now.
    SetIfGiven(pag, "TIPOPAG", currentCode(form->IBTipoPag));
    SetIfGiven(pag, "DESCRIZIONE", text("Descrizione"));
    SetIfGiven(pag, "INTESTAZIONE", text("Intest"));
    SetIfGiven(pag, "COGNOME", text("Cognome"));
    SetIfGiven(pag, "NOME", text("Nome"));
    SetIfGiven(pag, "IMPORTO", QVariant::fromValue(money("Importo")));
    // Amounts of zero are left out, so those fields stay as append() made them; IMPORTO above is
    // passed even when zero.
    for (const auto& [to, from] : {std::pair{"IMPORTO_TASSE", "Bollo"}, {"IMPORTORA", "RA"}, {"IMPORTOIVA", "Iva"}})
      if (!money(from).isZero()) SetIfGiven(pag, to, QVariant::fromValue(money(from)));
    return true;
  };
  // Marks the old due date as paid, then offers to mark its invoice too and to delete the due
  // date. Each offer is a separate question, and refusing one does not undo what came before.
  auto settle = [&](ds::DataSet& pag) {
    if (!pag.locate(QStringLiteral("AUTOID"), id)) return;  // the due date is gone: the payment stands
    pag.edit();
    pag.fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
    pag.post();
    const QString numero = text("Numero");
    if (!numero.isEmpty()) {
      bool found = false;
      // Takes the first row of TIPO 7 with the same number and amount, so for number 12 and 100.00
      // an invoice 12 of 80.00 is passed over. The break leaves the cursor on the match, which the
      // edit below relies on.
      for (pag.first(); !pag.eof(); pag.next())
        if (pag.fieldByName(QStringLiteral("TIPO")).asInteger() == 7 &&
            pag.fieldByName(QStringLiteral("NUMERO")).asString().trimmed() == numero &&
            pag.fieldByName(QStringLiteral("IMPORTO")).asCurrency() == money("Importo")) {
          found = true;
          break;
        }
      if (found && ui::confirm(QStringLiteral("Metto la fattura come pagata?"))) {
        pag.edit();
        pag.fieldByName(QStringLiteral("INSCADENZA")).setAsString(QStringLiteral("0"));
        pag.fieldByName(QStringLiteral("PAGATO")).setAsString(QStringLiteral("1"));
        pag.post();
      }
    }
    // The search above may have moved the cursor, so the due date is located again before it is
    // removed; without that another row could be deleted.
    if (ui::confirm(LoadLocalizedString(52121)) && pag.locate(QStringLiteral("AUTOID"), id)) pag.remove();
  };
  if (NewSupplierPaymentIn(*form, this, row.fieldByName(QStringLiteral("nFile")).asInteger() - 1, codice, cartella, fill,
                           settle) == EditOutcome::Cancelled)
    return;
  // Reached on every outcome but Cancelled. The row is taken out of the list here, with no reload
  // of the files.
  row.remove();
  UpdateActions();
}

// Copies the rows the grid shows, in the order shown, into a table with the same fields as
// list.Clienti. The fields are defined on the first call only; later calls just empty the table
// and fill it again.
void TScadenziarioForm::CopyVisibleRows(ds::MemDataSet& into) {
  if (into.fieldCount() == 0) {
    for (const ds::FieldDef& f : list.Clienti.fieldDefs()) into.addFieldDef(f);
    into.open();
  }
  into.emptyTable();
  QAbstractItemModel* shown = cxGrid1ScadClie->table()->model();
  TWaitAnimateDlg wait(this, QStringLiteral("Attendere..."));
  wait.ShowProgress(true);
  wait.ProgressBar1->setMaximum(shown->rowCount());
  wait.show();
  // the copy runs on the main thread: it reads the grid and its dataset
  for (int r = 0; r < shown->rowCount(); ++r) {
    // The view's model may give the dataset row behind a shown row in this role; without it the
    // two numbers are the same. If the filter shows only dataset rows 2 and 5, r = 0 reads 2 and r
    // = 1 reads 5.
    const int source = cxGrid1ScadClie->table()->model()->index(r, 0).data(Qt::UserRole + 1).isValid()
                           ? cxGrid1ScadClie->table()->model()->index(r, 0).data(Qt::UserRole + 1).toInt()
                           : r;
    std::vector<QVariant> v(list.Clienti.fieldCount());
    for (int c = 0; c < list.Clienti.fieldCount(); ++c) v[c] = list.Clienti.valueAt(source, c);
    std::vector<std::vector<QVariant>> one{std::move(v)};
    into.appendRows(std::move(one));
    wait.ProgressBar1->setValue(r);
    // Lets the wait box repaint but holds back clicks and keys, so the user cannot sort, filter or
    // reload the list in the middle of the copy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  into.first();
}

void TScadenziarioForm::SpeedButtonSmsClick() {
  // With the filter box off the whole list is used directly. With it on, the grid may show fewer
  // rows than the dataset holds, so only the shown ones are copied and passed on.
  if (!CheckBox1->isChecked()) {
    SendSmsToList(&list.Clienti);
    return;
  }
  CopyVisibleRows(KbmMemtbl1);
  SendSmsToList(&KbmMemtbl1);
}

void TScadenziarioForm::SpeedButton4Click() { ShowSceltaInvio(&list.Clienti, this); }

// Registers only a factory; the screen is built when it is called. SetTemplateHost should have run
// by then, because the constructor reads the templates and the headings through PeriodForm() and
// goes without them when it is null.
void RegisterScheduleScreen() {
  RegisterRiepScreen(8, [](QWidget* p) -> TRiepForm* { return new TScadenziarioForm(p); });
}
