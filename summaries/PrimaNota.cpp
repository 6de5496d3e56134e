/*
 * Shows the cash movements of a period in a grid, with the balances per cash desk and per payment
 * type and a bar chart below. Avvia drives it: the controls and the period form fill the settings
 * of the shared book, the book loads the ticked files, and grids, chart and report read the result
 * from its memory tables. The handlers for double click, menu and button act on the book's current
 * record, or on the selected rows for a giro. An edit then either patches its row or runs Avvia
 * again. FillLookups has to run before Avvia, since the filter reads the lists it fills.
 */
#include "PrimaNota.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "RiepMovements.h"
#include "SqlDataSet.h"
#include "UserRegistry.h"

namespace {

// Reads by row number, so a table can be walked without regard to its current record. A field the
// table lacks gives an empty string, which callers turning it into a number see as 0.
QString listText(ds::DataSet* d, int row, const char* f) {
  ds::Field* x = d->findField(QString::fromLatin1(f));
  return x ? d->valueAt(row, x->index()).toString().trimmed() : QString();
}

// Unlike listText this reads the current record, so it suits handlers that follow the cursor of
// the book.
QString fieldText(ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asString().trimmed(); }

// The account column draws an amount split over several accounts ("Composto") in red.
class TComposedAccountDelegate : public QStyledItemDelegate {
public:
  // The grid is also the QObject parent, which matters because a Qt view does not take ownership
  // of a delegate set for a column.
  TComposedAccountDelegate(ui::TGridView* grid, ds::DataSet* book) : QStyledItemDelegate(grid), m_grid(grid), m_book(book) {}

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The grid may be sorted or grouped, so the painted index is turned into a row of the book
    // first; a negative result has no record behind it and keeps the normal colours.
    const int row = m_grid->datasetRowOf(index);
    if (row >= 0 && listText(m_book, row, "Conto") == QLatin1String("-1")) {
      option->palette.setColor(QPalette::Text, Qt::red);
      // Selected cells are drawn with HighlightedText, so without this second colour the red would
      // vanish on selection.
      option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }
  }

private:
  // Both pointers are borrowed and must stay valid for as long as the grid paints.
  ui::TGridView* m_grid;
  ds::DataSet* m_book;
};

}  // namespace

TFormPrimaNota::TFormPrimaNota(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("FormPrimaNota"));
  setWindowTitle(QStringLiteral("Prima Nota"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  // Adds each box to the top row as it is made, so the order of the calls is the order on screen.
  auto box = [&](const char* name, const char* caption, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(caption));
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    top->addWidget(c);
    return c;
  };
  CheckBox1 = box("CheckBox1", "Clienti", true);
  CheckBox2 = box("CheckBox2", "Fornitori", true);
  CheckBox3 = box("CheckBox3", "Mov. generali", true);
  CBDepositi = box("CBDepositi", "Depositi", false);
  CheckBox4 = box("CheckBox4", "Escludi giroconti", false);
  ComboBoxConti = new QComboBox;
  ComboBoxConti->setObjectName(QStringLiteral("ComboBoxConti"));
  top->addWidget(ComboBoxConti);
  ComboBoxOp = new QComboBox;
  ComboBoxOp->setObjectName(QStringLiteral("ComboBoxOp"));
  top->addWidget(ComboBoxOp);
  LbIntest = new QLabel(QStringLiteral("Intest. Fiscali"));
  LbIntest->setObjectName(QStringLiteral("LbIntest"));
  top->addWidget(LbIntest);
  ComboIntest = new QComboBox;
  ComboIntest->setObjectName(QStringLiteral("ComboIntest"));
  top->addWidget(ComboIntest);
  CBSaldi = box("CBSaldi", "Saldi inizio anno", false);
  CheckBox5 = box("CheckBox5", "Filtra", false);
  SpeedButton1 = new QToolButton;
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("Apri Paziente"));
  SpeedButton1->setToolTip(QStringLiteral("Cartella clinica del paziente"));
  top->addWidget(SpeedButton1);
  top->addStretch(1);
  outer->addLayout(top);

  auto* split = new QSplitter(Qt::Vertical);
  outer->addWidget(split, 1);
  cxGrid1DBPNota = new ui::TGridView;
  cxGrid1DBPNota->setObjectName(QStringLiteral("cxGrid1DBPNota"));
  // The grid shows only part of the record: Badge, Codice and Cartella have no column here, yet
  // the handlers below read them from the book, so they must stay in the data set.
  cxGrid1DBPNota->setDataSet(&book.Book, {"Data", "Descrizione", "Entrata", "Uscita", "Cassa_Banca", "LkConto", "Cognome",
                                          "Nome", "nFile", "LkOp", "LKTipoPag", "DescrPag", "Intestazione", "Numero",
                                          "datascad", "FLAG1", "CB", "Conto", "Tipo", "ID"});
  const std::pair<const char*, const char*> captions[] = {
      {"Cassa_Banca", "Cassa/Banca"}, {"LkConto", "Conto"},      {"nFile", "File"},       {"LkOp", "Op."},
      {"LKTipoPag", "Tipo Pag."},     {"DescrPag", "Descr. Pag."}, {"Intestazione", "Intest."},
      {"datascad", "Data partita"},   {"FLAG1", "GC"},               {"Conto", "Cod. conto"}};
  for (const auto& [f, c] : captions) cxGrid1DBPNota->model()->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(c));
  cxGrid1DBPNota->setMultiSelect(true);
  for (const char* f : {"Entrata", "Uscita"}) cxGrid1DBPNota->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  cxGrid1DBPNota->setFooterSummary(QStringLiteral("ID"), ui::TGridView::Summary::Count);
  cxGrid1DBPNota->setGroupSummaryFormat(QStringLiteral("Entrata"), QStringLiteral("Entrate #,##;;Entrate 0"));
  cxGrid1DBPNota->setGroupSummaryFormat(QStringLiteral("Uscita"), QStringLiteral("Uscite #,##;;Uscite 0"));
  split->addWidget(cxGrid1DBPNota);
  auto* lower = new QWidget;
  auto* ll = new QVBoxLayout(lower);
  LabelSaldi = new QLabel;
  LabelSaldi->setObjectName(QStringLiteral("LabelSaldi"));
  ll->addWidget(LabelSaldi);
  auto* lowerSplit = new QSplitter(Qt::Horizontal);
  ll->addWidget(lowerSplit, 1);
  auto* levels = new QSplitter(Qt::Vertical);
  cxGrid1CompensiTot = new ui::TGridView;
  cxGrid1CompensiTot->setObjectName(QStringLiteral("cxGrid1CompensiTot"));
  cxGrid1CompensiTot->setDataSet(&book.Desks, {"Descrizione", "SInizioAnno", "SIniziale", "Entrate", "Uscite", "SPeriodo",
                                               "STotale", "CassaBanca"});
  for (const char* f : {"SIniziale", "Entrate", "Uscite", "SPeriodo", "STotale"})
    cxGrid1CompensiTot->setFooterSummary(QString::fromLatin1(f), ui::TGridView::Summary::Sum);
  cxGrid1CompensiDet = new ui::TGridView;
  cxGrid1CompensiDet->setObjectName(QStringLiteral("cxGrid1CompensiDet"));
  cxGrid1CompensiDet->setDataSet(&book.PayTypes, {"DescrCassa", "DescrPag", "Entrate", "Uscite", "CassaBanca", "TIPOPAG"});
  const std::pair<const char*, const char*> levelCaptions[] = {
      {"Descrizione", "Cassa Banca"}, {"SInizioAnno", "S.Inizio Anno"}, {"SIniziale", "S. Inizio periodo"},
      {"SPeriodo", "S.do Periodo"},   {"STotale", "Saldo"},             {"CassaBanca", "Cod. cassa"},
      {"DescrCassa", "Cassa Banca"},  {"DescrPag", "Pagamento in"},     {"TIPOPAG", "Cod. pag."}};
  // One caption table serves both grids; the column test skips fields a grid does not have, such
  // as STotale in the lower one, while CassaBanca is renamed in both.
  for (ui::TGridView* g : {cxGrid1CompensiTot, cxGrid1CompensiDet})
    for (const auto& [f, c] : levelCaptions)
      if (g->columnOfField(QString::fromLatin1(f)) >= 0) g->model()->setColumnLabel(QString::fromLatin1(f), QString::fromUtf8(c));
  levels->addWidget(cxGrid1CompensiTot);
  levels->addWidget(cxGrid1CompensiDet);
  lowerSplit->addWidget(levels);
  DBChart2 = new QChartView;
  DBChart2->setObjectName(QStringLiteral("DBChart2"));
  DBChart2->setChart(new QChart);
  lowerSplit->addWidget(DBChart2);
  split->addWidget(lower);

  PopupMenuFatt = new QMenu(this);
  PopupMenuFatt->setObjectName(QStringLiteral("PopupMenuFatt"));
  DatiPaziente1 = PopupMenuFatt->addAction(QStringLiteral("Dati Paziente"), this, &TFormPrimaNota::DatiPaziente1Click);
  GeneraGiroconto1 = PopupMenuFatt->addAction(QStringLiteral("Genera Giroconto"), this, &TFormPrimaNota::GeneraGiroconto1Click);
  Personalizzacampi1 = PopupMenuFatt->addAction(QStringLiteral("Personalizza campi"), this, [this] {
    cxGrid1DBPNota->showColumnChooser(QCursor::pos());
  });
  cxGrid1DBPNota->table()->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu entries are shown or hidden for the current record just before the menu opens. Qt
  // gives the point in viewport coordinates for a scroll area, hence the mapping through the
  // viewport and not the table.
  connect(cxGrid1DBPNota->table(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    PopupMenuFattPopup();
    PopupMenuFatt->popup(cxGrid1DBPNota->table()->viewport()->mapToGlobal(p));
  });
  connect(cxGrid1DBPNota->table(), &QTableView::doubleClicked, this, [this] { cxGrid1DBPNotaCellDblClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, &TFormPrimaNota::SpeedButton1Click);
  // The column number is looked up by field name after this, so reordering the field list of the
  // grid does not move the red colouring to another column.
  FollowFilterBox(CheckBox5);
  const int account = cxGrid1DBPNota->columnOfField(QStringLiteral("LkConto"));
  if (account >= 0)
    cxGrid1DBPNota->table()->setItemDelegateForColumn(account, new TComposedAccountDelegate(cxGrid1DBPNota, &book.Book));

  // 1. grids
  cxGrid = {cxGrid1DBPNota, cxGrid1CompensiTot, nullptr};
  // Matched by position with the three slots of cxGrid: the third has neither grid nor title, and
  // the payment type grid is in neither list, which is why its layout is restored separately
  // below.
  dxDBGridReport = {QStringLiteral("Prima nota"), QStringLiteral("Saldi"), QString()};
  InitGridViews(cxGrid1DBPNota, nullptr);
  cxGrid1CompensiTot->restoreLayout(LayoutName(cxGrid1CompensiTot));
  cxGrid1CompensiDet->restoreLayout(LayoutName(cxGrid1CompensiDet));
  // 2. reports
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &book.Book);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2"), &book.Desks);
  frxReport1.SetDataSet(QStringLiteral("dxMemData2Dett"), &book.PayTypes);
  frxReport = &frxReport1;
  frxDBDS1 = &book.Book;
  frxDBDS2 = &book.Desks;
  // 3.-5. and 7. the lists
  FillLookups();
  // 6.
  LoadTemplates(QStringLiteral("Prima_Nota"));
  connect(ComboIntest, qOverload<int>(&QComboBox::activated), this, [this] { Avvia(); });
  // 8.
  settings::UserRegistry reg;
  // When the value was never stored the box keeps the unticked state it was created with; the
  // destructor writes it.
  if (reg.OpenKeyReadOnly(QString::fromLatin1(TDatiGenForm::RegistryKey)) && reg.ValueExists(QStringLiteral("Carica Saldi")))
    CBSaldi->setChecked(reg.ReadBool(QStringLiteral("Carica Saldi")));
}

TFormPrimaNota::~TFormPrimaNota() {
  settings::UserRegistry reg;
  if (reg.OpenKey(QString::fromLatin1(TDatiGenForm::RegistryKey), true))
    reg.WriteBool(QStringLiteral("Carica Saldi"), CBSaldi->isChecked());
  // Done in the destructor body, where the child grids still exist: QWidget deletes its children
  // only later.
  cxGrid1CompensiTot->saveLayout(LayoutName(cxGrid1CompensiTot));
  cxGrid1CompensiDet->saveLayout(LayoutName(cxGrid1CompensiDet));
  Destroy();
}

// Meant to run once, from the constructor: the combo boxes and listIntest are appended to without
// being emptied, so a second call would double their entries.
void TFormPrimaNota::FillLookups() {
  TDatiGenForm* form = PeriodForm();
  ComboBoxConti->addItem(QStringLiteral("<Tutte le casse/banche>"));
  ComboBoxOp->addItem(QStringLiteral("<Tutti gli operatori>"));
  ComboIntest->addItem(QStringLiteral("<Tutte le intestazioni>"));
  // Without a period form the combos hold just their "all" entry, and Avvia returns at once too.
  if (!form) return;
  // Opens the table if needed and fetches it whole before counting, as the rows are then addressed
  // by number. An exception ends only the table being read: entries already added stay, and the
  // next list is still filled.
  auto each = [](ds::DataSet* d, const std::function<void(int)>& fn) {
    try {
      if (!d->active()) d->open();
      d->fetchAll();
      for (int i = 0; i < d->fetchedCount(); ++i) fn(i);
    } catch (const std::exception&) {
    }
  };
  book.desks.clear();
  each(form->IBCassaBanche, [&](int i) {
    const QString code = listText(form->IBCassaBanche, i, "SIGLA"), descr = listText(form->IBCassaBanche, i, "DESCRIZIONE");
    book.desks.push_back({code, descr});
    // The text shows code and description, but the item data holds the code alone, and that is
    // what the filter takes.
    ComboBoxConti->addItem(QStringLiteral("%1=%2").arg(code, descr), code);
  });
  each(form->IBDSOperatori, [&](int i) {
    // Operators flagged as non clinical are left out of the choice; a missing or empty flag counts
    // as 0 and keeps the operator. Avvia still reads the names of all of them.
    if (listText(form->IBDSOperatori, i, "OP_NO_CLINICO").toInt() != 0) return;
    const QString code = listText(form->IBDSOperatori, i, "SIGLA");
    ComboBoxOp->addItem(QStringLiteral("%1=%2").arg(code, listText(form->IBDSOperatori, i, "DESCRIZIONE")), code);
  });
  each(form->IBTipoPag, [&](int i) {
    book.payTypeNames.insert(listText(form->IBTipoPag, i, "SIGLA"), listText(form->IBTipoPag, i, "DESCRIZIONE"));
  });
  each(form->IBIntestazioni, [&](int i) {
    const QString code = listText(form->IBIntestazioni, i, "SIGLA"), descr = listText(form->IBIntestazioni, i, "DESCRIZIONE");
    listIntest << QStringLiteral("%1=%2").arg(code, descr);
    ComboIntest->addItem(descr, code);
  });
  // The "all" entry counts too: with one heading the count is 2 and the choice is hidden, with two
  // it is 3 and shown. Hidden, the combo stays on index 0 and filters nothing.
  const bool many = ComboIntest->count() > 2;
  ComboIntest->setVisible(many);
  LbIntest->setVisible(many);
}

// Index 0 of each combo is the "all" entry, which carries no code, so it becomes an empty string;
// from index 1 on the item data gives the code. An entry shown as "B1=Banca" yields "B1".
cash::TMovementFilter TFormPrimaNota::BuildFilterFromControls() const {
  cash::TMovementFilter f;
  f.clienti = CheckBox1->isChecked();
  f.fornitori = CheckBox2->isChecked();
  f.movGenerali = CheckBox3->isChecked();
  f.depositi = CBDepositi->isChecked();
  f.escludiGiroconti = CheckBox4->isChecked();
  f.cassa = ComboBoxConti->currentIndex() > 0 ? ComboBoxConti->currentData().toString() : QString();
  f.operatore = ComboBoxOp->currentIndex() > 0 ? ComboBoxOp->currentData().toString() : QString();
  f.intestazione = ComboIntest->currentIndex() > 0 ? ComboIntest->currentData().toString() : QString();
  return f;
}

// The settings, names and error handler of the book are all put in place before Load. Every run
// rebuilds them, so changes in the controls take effect only here.
void TFormPrimaNota::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  book.filter = BuildFilterFromControls();
  book.saldi = CBSaldi->isChecked();
  book.from = form->From();
  book.to = form->To();
  // Emptied even when the balances are not wanted, or those of an earlier run would remain in the
  // book.
  book.yearStart.clear();
  if (book.saldi) {
    try {
      db::Query q(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get());
      q.setSQL(QStringLiteral("select SIGLA, IMPORTO from SALDI where ANNO = :ANNO"));
      form->IBTransactionConfig->startIfNeeded();
      // The year is that of the period's first day: a period from 1/11/2023 to 31/1/2024 takes the
      // balances of 2023.
      q.bind(QStringLiteral("ANNO"), book.from.year());
      q.execute();
      while (q.next()) book.yearStart.insert(q.value(0).asString().trimmed(), q.value(1).asCurrency());
    } catch (const std::exception&) {
    }
  }
  // The sort is dropped on every run. A caller that wants to keep it must note column and
  // direction beforehand and apply them afterwards, as GeneraGiroconto1Click does.
  cxGrid1DBPNota->clearSortIndicator();
  for (const char* f : {"SIniziale", "STotale", "SInizioAnno"}) {
    const int c = cxGrid1CompensiTot->columnOfField(QString::fromLatin1(f));
    // These three columns depend on the opening balances, so they follow the box at each run,
    // whatever the restored layout said.
    if (c >= 0) cxGrid1CompensiTot->table()->setColumnHidden(c, !book.saldi);
  }
  LabelSaldi->setText(LoadLocalizedString(52101).arg(QLocale().toString(book.from, QLocale::ShortFormat),
                                                     QLocale().toString(book.to, QLocale::ShortFormat)));
  auto read = [](ds::DataSet* d, QMap<QString, QString>& into) {
    try {
      if (!d->active()) d->open();
      d->fetchAll();
      for (int i = 0; i < d->fetchedCount(); ++i) into.insert(listText(d, i, "SIGLA"), listText(d, i, "DESCRIZIONE"));
    } catch (const std::exception&) {
    }
  };
  read(form->IBConti, book.accountNames);
  read(form->IBDSOperatori, book.operatorNames);
  // The period form is captured as a pointer and must outlive any call the book makes; f is the
  // file number that the form turns into a caption.
  book.onFileError = [form](int f, const QString& e) { ui::error(form->FileCaption(f) + QStringLiteral("\n") + e); };
  try {
    book.Load(TickedFiles(*form));
  } catch (...) {
    // Override cursors are stacked in Qt, so the one set above needs its own restore on this path
    // too. The chart is redrawn from whatever the desk table now holds before the exception goes
    // on to the caller.
    QApplication::restoreOverrideCursor();
    RefreshChart();
    throw;
  }
  QApplication::restoreOverrideCursor();
  RefreshChart();
}

// One bar per desk, in the order of the table, with STotale as height even while that column is
// hidden. Amounts become doubles for drawing only.
void TFormPrimaNota::RefreshChart() {
  QStringList labels;
  QList<double> values;
  for (int i = 0; i < book.Desks.recordCount(); ++i) {
    labels << book.Desks.valueAt(i, book.Desks.fieldByName(QStringLiteral("Descrizione")).index()).toString();
    values << book.Desks.valueAt(i, book.Desks.fieldByName(QStringLiteral("STotale")).index()).value<Currency>().toDouble();
  }
  ShowBars(DBChart2, labels, values);
}

void TFormPrimaNota::PrepareReport() {
  TRiepForm::PrepareReport();
  // The dates come from the book and not from the period form, so the printed period is that of
  // the rows loaded even if the form was changed since. The single quotes are part of the value.
  frxReport1.SetVariable(QStringLiteral("Periodo"),
                         QStringLiteral("'dal %1 al %2'").arg(QLocale().toString(book.from, QLocale::ShortFormat),
                                                              QLocale().toString(book.to, QLocale::ShortFormat)));
}

// The book numbers files from 1, while the form and the editing functions count from 0: nFile 3 is
// file 2.
int TFormPrimaNota::CurrentFile() const { return book.Book.fieldByName(QStringLiteral("nFile")).asInteger() - 1; }

// Works on the current record, not on the index clicked. The four general kinds share one editor,
// deposits are refused, and every other kind is edited as a payment.
void TFormPrimaNota::cxGrid1DBPNotaCellDblClick() {
  if (book.Book.isEmpty()) return;
  const int tipo = book.Book.fieldByName(QStringLiteral("Tipo")).asInteger();
  if (tipo == cash::Expense || tipo == cash::Income || tipo == cash::Giro || tipo == cash::NoCash)
    EditGeneralMovement();
  else if (tipo == cash::Deposit)
    ui::showMessage(QStringLiteral("Modifica non consentita"));
  else
    EditPayment();
}

void TFormPrimaNota::EditGeneralMovement() {
  TDatiGenForm* form = PeriodForm();
  // File and kind are read before the dialog opens and captured by value, so the callback does not
  // depend on where the cursor stands later.
  const int f = CurrentFile();
  const int tipo = book.Book.fieldByName(QStringLiteral("Tipo")).asInteger();
  const EditOutcome r = EditGeneralMovementIn(
      *form, this, f, book.Book.fieldByName(QStringLiteral("ID")).asInteger(),
      book.Book.fieldByName(QStringLiteral("Codice")).asInteger(), [this, f, tipo](ds::DataSet& mov) {
        // An ordinary movement has its row refreshed in place, which spares a reload; a giro is
        // skipped here and handled by the full Avvia below, only if the edit was confirmed.
        if (tipo != cash::Giro) book.RefreshRowFromMovement(f, ReaderOf(mov));
      });
  if (r == EditOutcome::Confirmed && tipo == cash::Giro) Avvia();
}

void TFormPrimaNota::EditPayment() {
  TDatiGenForm* form = PeriodForm();
  const int f = CurrentFile();
  const int id = book.Book.fieldByName(QStringLiteral("ID")).asInteger();
  // Codice, Cartella and ID together identify the payment within its file. The flag is true for
  // cash::Payment and false for the other kinds that reach this editor.
  EditPaymentIn(*form, this, f, book.Book.fieldByName(QStringLiteral("Codice")).asInteger(),
                book.Book.fieldByName(QStringLiteral("Cartella")).asInteger(), id,
                book.Book.fieldByName(QStringLiteral("Tipo")).asInteger() == cash::Payment,
                [this, f](ds::DataSet& pag) { book.RefreshRowFromMovement(f, ReaderOf(pag)); });
}

void TFormPrimaNota::SpeedButton1Click() {
  if (!book.Book.active() || book.Book.isEmpty()) return;
  OpenPatientInMainProgram(fieldText(book.Book, "Badge"));
}

void TFormPrimaNota::PopupMenuFattPopup() {
  // A Codice above 0 marks a row that belongs to a patient; on other rows, or in an empty book,
  // only the choice of columns is left in the menu.
  const bool patient = !book.Book.isEmpty() && book.Book.fieldByName(QStringLiteral("Codice")).asInteger() > 0;
  DatiPaziente1->setVisible(patient);
  GeneraGiroconto1->setVisible(patient);
}

void TFormPrimaNota::DatiPaziente1Click() {
  TDatiGenForm* form = PeriodForm();
  if (!form || book.Book.isEmpty()) return;
  ShowPatientBillingNames(*form, CurrentFile(), book.Book.fieldByName(QStringLiteral("Codice")).asInteger(), false);
}

void TFormPrimaNota::GeneraGiroconto1Click() {
  TDatiGenForm* form = PeriodForm();
  if (book.Book.isEmpty()) return;
  // 1. the sort in force
  const int sortCol = cxGrid1DBPNota->sortColumn();
  const Qt::SortOrder sortOrder = cxGrid1DBPNota->sortOrder();
  // 2. the selection's total and references
  QList<int> rows = cxGrid1DBPNota->selectedRows();
  // With nothing selected the current record stands in; recNo counts from 1, the rows from 0.
  if (rows.isEmpty()) rows << book.Book.recNo() - 1;
  Currency total;
  QStringList refs;
  // The keys that find one contab row again, copied before the dialog so the update does not need
  // the book's rows.
  struct Mark {
    int file, codice, cartella, id;
  };
  std::vector<Mark> marks;
  ds::DataSet& b = book.Book;
  auto at = [&b](int row, const char* f) { return b.valueAt(row, b.fieldByName(QString::fromLatin1(f)).index()); };
  for (int r : rows) {
    // Receipts add and payments out subtract: rows with Entrata 100, Entrata 50 and Uscita 30 give
    // a total of 120.
    total += at(r, "Entrata").value<Currency>();
    total -= at(r, "Uscita").value<Currency>();
    const QString n = at(r, "Numero").toString().trimmed();
    if (!n.isEmpty()) refs << n;
    marks.push_back({at(r, "nFile").toInt() - 1, at(r, "Codice").toInt(), at(r, "Cartella").toInt(), at(r, "ID").toInt()});
  }
  // 3.
  if (!RegisterGiroIn(*form, this, CurrentFile(), refs.join(QLatin1Char(' ')), total, fieldText(b, "CB"), book.DeskCodes()))
    return;
  // 4. the receipts moved by the giro
  int lastFile = -1;
  db::Database* d = nullptr;
  try {
    for (const Mark& m : marks) {
      // The file is switched only when it differs from the previous row's, so consecutive rows of
      // one file share a connection. The finished file is committed and closed before the next
      // opens.
      if (m.file != lastFile) {
        if (d) {
          d->defaultTransaction()->commit();
          d->close();
        }
        d = form->OpenDataFile(m.file);
        lastFile = m.file;
        // lastFile is already set, so the remaining consecutive rows of a file that did not open
        // are skipped without another attempt.
        if (!d) continue;
        if (!d->connected()) d->open();
        d->defaultTransaction()->startIfNeeded();
      }
      if (!d) continue;
      db::Query q(d, d->defaultTransaction());
      q.setSQL(QStringLiteral("update contab set flag1 = '1' \nwhere codice_cliente = :codice_cliente and  "
                              "Numero_Cartella = :Numero_Cartella and autoid = :autoid"));
      q.bind(QStringLiteral("codice_cliente"), m.codice);
      q.bind(QStringLiteral("Numero_Cartella"), m.cartella);
      q.bind(QStringLiteral("autoid"), m.id);
      q.execute();
      // Makes this row permanent while keeping the transaction usable for the next one. If a later
      // row fails, those already marked stay marked.
      d->defaultTransaction()->commitRetaining();
    }
    // The loop closes a file only on moving to another, so the last one is closed here.
    if (d) {
      d->defaultTransaction()->commit();
      d->close();
    }
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
  // 5.
  Avvia();
  cxGrid1DBPNota->table()->clearSelection();
  // Avvia cleared the sort, so it is applied again; the indicator is set last so that the
  // direction noted at the start prevails. A negative column means there was no sort.
  if (sortCol >= 0) SortByColumn(cxGrid1DBPNota, sortCol), cxGrid1DBPNota->setSortIndicator(sortCol, sortOrder);
}
