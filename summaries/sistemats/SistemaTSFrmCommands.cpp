// The health-expense screen's views, grid pop-up and commands over the selected
// records; the corrections themselves are TSistemaTSCorrections.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "FiscalCode.h"
#include "FormSaver.h"
#include "GridView.h"
#include "LmError.h"
#include "ManualPages.h"
#include "PatientListActions.h"
#include "Prompter.h"
#include "RichText.h"
#include "SistemTSDisclDlg.h"
#include "SistemaTSCFDlg.h"
#include "SistemaTSFrm.h"
#include "SistemaTSLibrary.h"
#include "SistemaTSRecordDlg.h"
#include "SqlDataSet.h"

namespace {

// Builds the screen's three grid views and their shared pop-up, and runs the commands the user
// starts from them. The views show the same table, records.dxMemData1, so a command on one record
// reads the table's current row, while a command on many collects the ContRec of the selected rows
// first. A change then goes through the corrections object, usually after it is given the data
// files, and ends in afterCorrection, which filters the list again for the tab and reports
// failures. Commands that read a data file themselves release it before the corrections start.
// EditRecord follows the same path around the record dialog.
QString K(const char* key) { return QString::fromLatin1(key); }
ds::Field& fld(TSistemaTSRecords& r, const char* n) { return r.dxMemData1.fieldByName(QString::fromLatin1(n)); }

// The page of the user manual on the health-expense screen.
constexpr int kManualPage = 27;

const ui::Buttons kOkCancel{ui::Button::Ok, ui::Button::Cancel};
bool askOk(const QString& text) {
  return ui::messageDlg(text, ui::Kind::Confirmation, kOkCancel, ui::Button::Ok) == ui::Button::Ok;
}

// Red cells of the main and errors views.
class TSRedCells : public QStyledItemDelegate {
public:
  TSRedCells(ui::TGridView* view, ds::DataSet* table) : QStyledItemDelegate(view), m_view(view), m_table(table) {}

protected:
  // The base call fills the option first, so the red brush is laid over the normal style. While
  // the table is inserting nothing is coloured, because a new record starts with these cells still
  // empty.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    if (m_table->state() == ds::State::Insert) return;
    const QString field = m_view->fieldOfColumn(index.column());
    if (TSistemaTSFrm::IsRedCell(field, index.data(Qt::EditRole))) o->backgroundBrush = QColor(Qt::red);
  }

private:
  // Both pointers are borrowed: the view is also the delegate's parent, and the table belongs to
  // the records object.
  ui::TGridView* m_view;
  ds::DataSet* m_table;
};

}  // namespace

// A static inside the function is built at the first call, so the hook can be set from other
// start-up code whatever the order of initialisation. The returned reference is used both to set
// it and to call it.
TSInvoiceDialogHook& SistemaTSInvoiceDialog() {
  static TSInvoiceDialogHook hook;
  return hook;
}

bool TSistemaTSFrm::IsRedCell(const QString& field, const QVariant& value) {
  static const QStringList emptyRed{K("dataPagamento"), K("CFCittadino"), K("Data"), K("numDocumento")};
  // An amount counts as missing when it is zero: 0.00 is red, 12.50 is not, and a negative amount
  // is not either.
  if (field == QLatin1String("Importo"))
    return !value.isValid() || value.isNull() || value.value<Currency>() == Currency();
  // Blanks alone count as empty, so a document number of three spaces is red.
  if (emptyRed.contains(field)) return !value.isValid() || value.isNull() || value.toString().trimmed().isEmpty();
  return false;
}

void TSistemaTSFrm::buildHeadingBar(QBoxLayout* bar) {
  auto mk = [this, bar](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(K(name));
    bar->addWidget(b);
    return b;
  };
  BtnApriPaziente = mk(QStringLiteral("Apri Paziente"), "BtnApriPaziente");
  BtnApriPaziente->setToolTip(QStringLiteral("Cartella clinica del paziente"));
  BtnIstruzioni = mk(QStringLiteral("Istruzioni"), "BtnIstruzioni");
  BtnDisclaimer = mk(QStringLiteral("Scarico responsabilità"), "BtnDisclaimer");
  BtnHelp = mk(QStringLiteral("Guida on line"), "BtnHelp");
  connect(BtnApriPaziente, &QPushButton::clicked, this, &TSistemaTSFrm::ApriPaziente);
  connect(BtnIstruzioni, &QPushButton::clicked, this, &TSistemaTSFrm::Istruzioni);
  connect(BtnDisclaimer, &QPushButton::clicked, this, &TSistemaTSFrm::ScaricoResponsabilita);
  connect(BtnHelp, &QPushButton::clicked, this, &TSistemaTSFrm::HelpOnLine);
}

// Needs cxGrid1DBTableViewTS to exist already, since it is added to the stack and wired here
// together with the two views created in this method.
void TSistemaTSFrm::buildViews() {
  Views = new QStackedWidget(this);
  Views->setObjectName(K("cxGrid1"));
  cxGridDBSpese = new ui::TGridView(Views);
  cxGridDBSpese->setObjectName(K("cxGridDBSpese"));
  cxGridDBSpese->setDataSet(&records.dxMemData1,
                            {"Data", "numDocumento", "dataPagamento", "Importo", "tipoSpesa", "Cognome", "Nome",
                             "CFCittadino", "RimborsoDataDoc", "RimborsoNumDoc", "errore", "log", "ID", "ContRec",
                             "convenzione", "importoconv"});
  cxGridDBSpese->setFooterSummary(K("Importo"), ui::TGridView::Summary::Sum);
  cxGridDBSpese->setFooterSummary(K("Data"), ui::TGridView::Summary::Count);
  cxGridDBEsclusi = new ui::TGridView(Views);
  cxGridDBEsclusi->setObjectName(K("cxGridDBEsclusi"));
  cxGridDBEsclusi->setDataSet(&records.dxMemData1, {"Data", "dataPagamento", "numDocumento", "Cognome", "Nome",
                                                    "importo_fat", "importoconv", "log", "ID", "ContRec"});
  Views->addWidget(cxGrid1DBTableViewTS);
  Views->addWidget(cxGridDBSpese);
  Views->addWidget(cxGridDBEsclusi);
  for (ui::TGridView* v : {cxGridDBSpese, cxGridDBEsclusi}) {
    const int c = v->columnOfField(K("ID"));
    if (c >= 0) v->header()->setSectionHidden(c, true);
  }
  // Cells cannot be edited in place. A double click opens the record dialog instead, so that a
  // change passes through the corrections that follow it in EditRecord.
  for (ui::TGridView* v : {cxGrid1DBTableViewTS, cxGridDBSpese, cxGridDBEsclusi}) {
    v->table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(v->table(), &QAbstractItemView::doubleClicked, this, [this] { ActionModificaExecute(); });
    buildPopup(v);
  }
  // Qt views do not take ownership of a delegate; each one is freed by its parent, the TGridView.
  // The view of excluded records keeps the default delegate and has no red cells.
  for (ui::TGridView* v : {cxGrid1DBTableViewTS, cxGridDBSpese})
    v->table()->setItemDelegate(new TSRedCells(v, &records.dxMemData1));
}

// Runs once per view, so the same object names exist in three menus. The commands do not know
// which menu called them and find their view through CurrentView.
void TSistemaTSFrm::buildPopup(ui::TGridView* view) {
  QMenu* m = view->popupMenu();
  // On an empty menu value(0) gives null, and inserting before a null action appends, so the items
  // are added in the same order either way.
  QAction* custom = m->actions().value(0);  // "Personalizza campi" stays with the grid
  auto item = [&](const QString& text, const char* name, const std::function<void()>& fn) {
    auto* a = new QAction(text, m);
    a->setObjectName(K(name));
    m->insertAction(custom, a);
    // The command is captured by value because the connection outlives this method. An lm::Error
    // is shown here, since an exception must not travel through Qt's signal delivery.
    connect(a, &QAction::triggered, this, [this, fn] {
      try {
        fn();
      } catch (const lm::Error& e) {
        ui::error(e.message());
      }
    });
    return a;
  };
  item(QStringLiteral("Data Pagamento = Data Fattura"), "PopDataPagamento", [this] { PaymentDateFromInvoiceDate(); });
  item(QStringLiteral("Elenco Pagamenti"), "PopElencoPagamenti", [this] { ElencoPagamenti(); });
  item(QStringLiteral("Calcolo Codice Fiscale"), "PopCalcoloCF", [this] { CalcoloCodiceFiscale(); });
  item(QStringLiteral("Seleziona Documento Rimborsato"), "PopDocRimborsato", [this] { SelezionaDocumentoRimborsato(); });
  item(QStringLiteral("Togli Convenzione"), "PopTogliConvenzione", [this] { TogliConvenzione(); });
  item(QStringLiteral("Recupera Descrizione Esito"), "PopRecuperaEsito", [this] { RecuperaDescrizioneEsito(); });
  item(QStringLiteral("Metti da inviare in cancellazione"), "PopCancellazione", [this] { Requeue(K("C")); });
  item(QStringLiteral("Metti da inviare in Variazione"), "PopVariazione", [this] { Requeue(K("V")); });
  auto* exclude = new QMenu(QStringLiteral("Escludi da Invio"), m);
  exclude->menuAction()->setObjectName(K("PopEscludi"));
  m->insertMenu(custom, exclude);
  // The number is the reason handed to SetExclusion. Reasons 1 to 4 exclude; 4 is offered again as
  // a direct item for the excluded tab, and 5 puts the record back.
  for (auto [reason, text] : {std::pair{1, "per ripudio paziente"}, {2, "spesa non sanitaria"}, {3, "Altro"}, {4, "Escludi Sempre"}}) {
    QAction* a = exclude->addAction(QString::fromUtf8(text));
    a->setObjectName(K("PopEscludi") + QString::number(reason));
    connect(a, &QAction::triggered, this, [this, reason] { Exclude(reason); });
  }
  item(QStringLiteral("Escludi per sempre"), "PopEscludiSempre", [this] { Exclude(4); });
  item(QStringLiteral("Reincludi in invio"), "PopReincludi", [this] { Exclude(5); });
  item(QStringLiteral("Visualizza Fattura"), "PopVisualizzaFattura", [this] { VisualizzaFattura(); });
  item(QStringLiteral("Apri Paziente"), "PopApriPaziente", [this] { ApriPaziente(); });
  item(QStringLiteral("Ripristina default"), "PopRipristina", [this] { RipristinaDefault(); });
  m->insertSeparator(custom);
  connect(m, &QMenu::aboutToShow, this, [this, m] { UpdatePopup(m); });
}

// Called each time a menu is about to open. Items that work on the selection depend on the open
// list and the tab, while those that need facts about one record look at the current row only.
void TSistemaTSFrm::UpdatePopup(QMenu* m) {
  const TSList tab = Tab();
  const bool open = m_listOpen;
  const bool has = open && !records.dxMemData1.isEmpty();
  // Without a current record this gives an invalid value, which reads as an empty text, false or
  // 0, so the conditions below can use it freely.
  auto get = [&](const char* f) -> QVariant { return has ? fld(records, f).value() : QVariant(); };
  auto text = [&](const char* f) { return get(f).toString(); };
  // The search is confined to the menu received, because the other views' menus hold items with
  // the same names.
  auto show = [m](const char* name, bool on) {
    if (auto* a = m->findChild<QAction*>(K(name))) a->setVisible(on);
    for (QAction* a : m->actions())
      if (a->objectName() == K(name)) a->setVisible(on);
  };
  const bool excludedTab = tab == TSList::Excluded;
  show("PopDataPagamento", open && tab != TSList::Sent);
  show("PopElencoPagamenti", open && tab != TSList::Sent);
  // Offered when the fiscal code is missing or is marked as wrong by errorecf.
  show("PopCalcoloCF", has && !excludedTab && (text("CFCittadino").isEmpty() || get("errorecf").toBool()));
  // Only a record with operation R that has no refunded document date yet needs a document chosen.
  show("PopDocRimborsato", has && !excludedTab && text("flagOperazione") == QLatin1String("R") &&
                               (get("RimborsoDataDoc").isNull() || !get("RimborsoDataDoc").isValid()));
  // Offered on the tab whose selection it changes.
  show("PopTogliConvenzione", has && tab == TSList::Errors && !text("convenzione").isEmpty() &&
                                  fld(records, "importoconv").asCurrency() == Currency());
  show("PopRecuperaEsito", has && !text("TS_PROTINVIO").isEmpty());
  show("PopCancellazione", open && !excludedTab);
  show("PopVariazione", open && !excludedTab);
  show("PopEscludi", tab == TSList::ToSend || tab == TSList::Errors);
  show("PopEscludiSempre", excludedTab);
  show("PopReincludi", has && get("escluso").toBool());
  // Zero means no customer code and a negative code means a record typed by hand; neither leads to
  // a patient.
  show("PopApriPaziente", open && !excludedTab && get("Codice").toInt() > 0);
}

// The order of the tabs must match the values of TSList. QTabBar gives -1 when it has no current
// tab, which is read here as the first one.
TSList TSistemaTSFrm::Tab() const { return TSList(qMax(0, PageControl1->currentIndex())); }

ui::TGridView* TSistemaTSFrm::CurrentView() const {
  switch (Tab()) {
    case TSList::Errors: return cxGridDBSpese;
    case TSList::Excluded: return cxGridDBEsclusi;
    default: return cxGrid1DBTableViewTS;
  }
}

// Returns ContRec values and not row numbers, because rows shift as soon as a correction or a
// filter changes the list. With nothing selected the current record stands in, and an empty table
// gives an empty list.
QList<int> TSistemaTSFrm::SelectedRecords() const {
  ds::DataSet& t = const_cast<TSistemaTSRecords&>(records).dxMemData1;
  QList<int> out;
  const int contRec = t.fieldByName(K("ContRec")).index();
  for (int row : CurrentView()->selectedRows()) out << t.valueAt(row, contRec).toInt();
  if (out.isEmpty() && !t.isEmpty()) out << t.fieldByName(K("ContRec")).asInteger();
  return out;
}

// Common path of the commands on several records. The selection is read before it is cleared, and
// the work then goes by ContRec alone.
void TSistemaTSFrm::runOnSelected(const std::function<void(const QList<int>&)>& run) {
  const QList<int> chosen = SelectedRecords();
  if (chosen.isEmpty()) return;
  CurrentView()->table()->clearSelection();
  // The limit is exclusive: 100 records run without the notice and the panel, 101 show both.
  const bool long_ = chosen.size() > 100;
  if (long_) {
    ui::information(QStringLiteral("Attendere perchè la query di aggiornamento può durare parecchi minuti"));
    LabelWaitProgress->clear();
    centreWaitPanel();
    PanelWait->show();
    PanelWait->raise();
    QCoreApplication::processEvents();
  }
  corrections.SetFiles(dataFiles());
  int done = 0;
  corrections.onStep = [&] {
    // The counter moves only in a long run, and pending events are handled at steps 50, 100, 150
    // and so on, which keeps the waiting panel painted without slowing every step.
    if (long_ && ++done % 50 == 0) QCoreApplication::processEvents();
  };
  // The destructor hides the panel on every way out, also when a correction throws. In a normal
  // run that happens after the list has been refreshed; hiding a panel that was not shown has no
  // effect.
  struct Hide {
    QWidget* w;
    ~Hide() { w->hide(); }
  } hide{PanelWait};
  run(chosen);
  corrections.onStep = nullptr;
  afterCorrection();
}

// The list is filtered first because a corrected record may now belong to another tab. The
// failures come last, so the message appears over a list that is already up to date.
void TSistemaTSFrm::afterCorrection() {
  records.SetList(Tab());
  UpdateTabs();
  UpdateActions();
  showFailures();
}

void TSistemaTSFrm::showFailures() {
  if (!corrections.Failed().isEmpty()) ui::error(corrections.FailureMessage());
}

void TSistemaTSFrm::Exclude(int reason) {
  if (!m_listOpen) return;
  // Reason 5 is the only one that includes, so it alone changes the question.
  if (!askOk(reason == 5 ? QStringLiteral("Includere la spesa?") : QStringLiteral("Escludere la spesa?"))) return;
  runOnSelected([&](const QList<int>& c) { corrections.SetExclusion(c, reason); });
}

void TSistemaTSFrm::PaymentDateFromInvoiceDate() {
  if (!m_listOpen) return;
  if (!askOk(QStringLiteral("Impostare la data del pagamento come la data di fattura?"))) return;
  runOnSelected([&](const QList<int>& c) { corrections.PaymentDateFromInvoiceDate(c); });
}

void TSistemaTSFrm::TogliConvenzione() {
  if (!m_listOpen || records.dxMemData1.isEmpty()) return;
  if (!fld(records, "dataPagamento").isNull() &&
      !askOk(QStringLiteral("Elimino la sigla della convenzione nelle fatture selezionate?")))
    return;
  runOnSelected([&](const QList<int>& c) { corrections.RemoveConvention(c); });
}

// Takes "C" for cancellation or "V" for variation and asks nothing beforehand. The list is left on
// its first record.
void TSistemaTSFrm::Requeue(const QString& op) {
  if (!m_listOpen) return;
  runOnSelected([&](const QList<int>& c) { corrections.Requeue(c, op); });
  records.dxMemData1.first();
}

void TSistemaTSFrm::RecuperaDescrizioneEsito() {
  const QList<int> chosen = SelectedRecords();
  for (int contRec : chosen) {
    // The filter is lifted so that the record can be found whatever its tab, then set again for
    // the next turn. FetchOutcome receives no record number, so locate must make the right one
    // current first.
    records.AdmitAll(true);
    const bool found = records.dxMemData1.locate(K("ContRec"), contRec);
    if (found && !fld(records, "TS_PROTINVIO").asString().isEmpty()) sender.FetchOutcome(false);
    records.AdmitAll(false);
  }
}

void TSistemaTSFrm::MostraDescrizioniWarning() {
  // The numbers are gathered in a first pass, because switching the filter and moving to each
  // record in the second would disturb a walk over the same table.
  QList<int> warnings;
  for (records.dxMemData1.first(); !records.dxMemData1.eof(); records.dxMemData1.next())
    warnings << fld(records, "ContRec").asInteger();
  try {
    for (int contRec : warnings) {
      records.AdmitAll(true);
      if (records.dxMemData1.locate(K("ContRec"), contRec)) sender.FetchOutcome(false);
      records.AdmitAll(false);
    }
  } catch (const lm::Error& e) {
    // An error ends the whole run: the filter is put back and the remaining records are not asked
    // for. The beep sounds in either case.
    records.AdmitAll(false);
    ui::error(e.message());
  }
  QApplication::beep();
}

void TSistemaTSFrm::WarningsToVariation() {
  corrections.WarningsToVariation();
  afterCorrection();
}

db::Database* TSistemaTSFrm::recordFile() {
  TDatiGenForm* form = PeriodForm();
  const int nFile = fld(records, "nFile").asInteger();
  // nFile counts from 1 and OpenDataFile from 0, so file 1 is opened as 0. A value below 1, or no
  // period form, gives null.
  return form && nFile >= 1 ? form->OpenDataFile(nFile - 1) : nullptr;
}

// Created at the first request and kept by the screen for later dialogs. While the period form or
// its configuration database is missing it returns null, and the next call tries again.
ds::DataSet* TSistemaTSFrm::Comuni() {
  TDatiGenForm* form = PeriodForm();
  if (!m_comuni && form && form->IBDatabaseConfig) {
    m_comuni = std::make_unique<ds::SqlDataSet>(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get());
    m_comuni->setName(K("IBDataSetComuni"));
    m_comuni->setSelectSQL(QStringLiteral("select * from comuni order by comune"));
  }
  return m_comuni.get();
}

void TSistemaTSFrm::ElencoPagamenti() {
  if (!m_listOpen || records.dxMemData1.isEmpty()) return;
  const int cod = fld(records, "Codice").asInteger();
  if (cod <= 0) return;
  // Declared before the dialog, so when the user cancels, the dialog and its statement are
  // destroyed before the connection they use.
  TSFileRun run(dataFiles());
  db::Database& file = run.Attach(fld(records, "nFile").asInteger());
  TSistemaTSCFDlg dlg(TSistemaTSCFDlg::Panel::Payments, this);
  dlg.OpenPayments(file, cod,
                   fld(records, "Data").asString() + ' ' + fld(records, "numDocumento").asString() + ' ' +
                       fld(records, "Importo").displayText());
  if (dlg.exec() != QDialog::Accepted) return;
  // Read before the payments dataset is released, since the choice comes from the dialog.
  const QDate chosen = dlg.ChosenDate();
  dlg.IBPagamenti.reset();  // its statement goes before the connection
  run.Close();
  corrections.SetFiles(dataFiles());
  corrections.SavePaymentDate(chosen);
  afterCorrection();
}

void TSistemaTSFrm::CalcoloCodiceFiscale() {
  if (!m_listOpen || records.dxMemData1.isEmpty()) return;
  TSistemaTSCFDlg dlg(TSistemaTSCFDlg::Panel::Compute, this);
  dlg.PanelCF->SetComuni(Comuni());
  dlg.PanelCF->OpenTable();
  dlg.PanelCF->EditCog->setText(fld(records, "Cognome").asString().toUpper());
  dlg.PanelCF->EditNom->setText(fld(records, "Nome").asString().toUpper());
  if (dlg.exec() != QDialog::Accepted) return;
  corrections.SetFiles(dataFiles());
  // For a record without a positive customer code the computed code is not saved; the list is
  // still refreshed.
  if (fld(records, "Codice").asInteger() > 0) corrections.SaveFiscalCode(dlg.strCF);
  afterCorrection();
}

void TSistemaTSFrm::SelezionaDocumentoRimborsato() {
  if (!m_listOpen || records.dxMemData1.isEmpty()) return;
  const int cod = fld(records, "Codice").asInteger();
  if (cod <= 0) return;
  const QDate note = fld(records, "Data").asDate();
  TSFileRun run(dataFiles());
  db::Database& file = run.Attach(fld(records, "nFile").asInteger());
  TSistemaTSCFDlg dlg(TSistemaTSCFDlg::Panel::Invoices, this);
  // The invoices offered run from 1 January of the year before the credit note up to the note's
  // own date: for a note of March in year Y, from January of Y-1 to that day in March.
  dlg.OpenInvoices(file, cod, QDate(note.year() - 1, 1, 1), note,
                   fld(records, "Data").asString() + ' ' + fld(records, "numDocumento").asString() + ' ' +
                       fld(records, "Importo").displayText());
  if (dlg.exec() != QDialog::Accepted) return;
  // Same order as in ElencoPagamenti: take the choice, release the dataset, close the file, then
  // let the corrections work on it.
  const QString number = dlg.ChosenNumber();
  const QDate date = dlg.ChosenDate();
  dlg.IBFatture.reset();
  run.Close();
  records.dxMemData1.disableControls();
  corrections.SetFiles(dataFiles());
  corrections.SaveRefundedChoice(number, date);
  records.dxMemData1.enableControls();
  afterCorrection();
}

// Searches by ID and Codice, the keys by which the invoice is known in its data file, because
// ContRec belongs to the list in memory. Falls back to the first record when the pair is no longer
// listed.
void TSistemaTSFrm::locateRecord(int id, int codice) {
  for (records.dxMemData1.first(); !records.dxMemData1.eof(); records.dxMemData1.next())
    if (fld(records, "ID").asInteger() == id && fld(records, "Codice").asInteger() == codice) return;
  records.dxMemData1.first();
}

void TSistemaTSFrm::VisualizzaFattura() {
  if (!m_listOpen || records.dxMemData1.isEmpty()) return;
  const int cod = fld(records, "Codice").asInteger();
  if (cod == -1) return;
  // This is the period form's own connection, so it is not closed here, unlike the files attached
  // through TSFileRun.
  db::Database* file = recordFile();
  if (!file) return;
  // Kept, like cod, for finding the record again after Avvia has rebuilt the list.
  const int id = fld(records, "ID").asInteger();
  db::Transaction* tr = file->defaultTransaction();
  tr->startIfNeeded();
  bool ok = false;
  try {
    ok = SistemaTSInvoiceDialog()(this, *file, cod, id, fld(records, "Cartella").asInteger());
    if (ok) tr->commit();
  } catch (...) {
    // A failed dialog or a failed commit both end here; the transaction is undone before the error
    // goes on to the caller.
    if (tr->inTransaction()) tr->rollback();
    throw;
  }
  if (!ok) {
    if (tr->inTransaction()) tr->rollback();
    return;
  }
  noMsgAvvio = true;  // from now on the list is rebuilt without asking
  Avvia();
  locateRecord(id, cod);
}

void TSistemaTSFrm::ApriPaziente() {
  if (!m_listOpen || records.dxMemData1.isEmpty()) return;
  const int cod = fld(records, "Codice").asInteger();
  QString badge = fld(records, "Badge").asString().trimmed();
  // The badge is looked up only when the record does not hold it yet, and is then stored in the
  // record, so opening the same patient again needs no query.
  if (badge.isEmpty()) {
    if (cod == 0) throw lm::Error(QStringLiteral("Record senza codice cliente, impossibile aprire il Paziente"));
    if (cod < 0) return;  // typed by hand: no patient
    TSFileRun run(dataFiles());
    db::Database& file = run.Attach(fld(records, "nFile").asInteger());
    {
      // The inner block ends the query before the file it reads is closed.
      db::Query q(&file);
      q.setSQL(QStringLiteral("select BADGE from anagrafica where codice_cliente = :cod"));
      q.bind(K("cod"), cod);
      q.execute();
      if (q.next()) badge = q.value(0).asString().trimmed();
    }
    run.Close();
    corrections.EditCurrent([&] { fld(records, "Badge").setAsString(badge); });
  }
  // A customer found without a badge opens nothing.
  if (!badge.isEmpty()) OpenPatientInMainProgram(badge);
}

// Removes the stored layouts of the main and errors grids. The views on screen are not touched,
// which is why the user is asked to restart.
void TSistemaTSFrm::RipristinaDefault() {
  ui::DeleteGridLayout(K("SistemaTSFrm.cxGrid1DBTableViewTS"));
  ui::DeleteGridLayout(K("SistemaTSFrm.cxGridDBSpese"));
  IsSaveWindow = false;
  ui::information(QStringLiteral("La griglia dei dati è stata ripristinata con le impostazioni predefinite.\r\nChiudere e "
                                 "riavviare l'applicazione"));
}

void TSistemaTSFrm::Istruzioni() {
  // The window is built once and then shown or hidden at each call, so its text is read a single
  // time. It is a child of the screen and is destroyed with it.
  if (fIstruzioni) {
    fIstruzioni->setVisible(!fIstruzioni->isVisible());
    return;
  }
  auto* w = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint);
  w->setObjectName(K("fIstruzioni"));
  w->setWindowTitle(QStringLiteral("Istruzioni"));
  auto* text = new QTextEdit(w);
  text->setObjectName(K("RichIstruzioni"));
  text->setReadOnly(true);
  QFile f(QStringLiteral(":/SISTEMATS"));
  // If the resource cannot be opened, the window still appears, with no text.
  if (f.open(QIODevice::ReadOnly)) richtext::ReadRtf(f.readAll(), text->document());
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(text);
  const QWidget* main = window();
  const QRect r = main->frameGeometry();
  // One third of the main window, near its top right corner. With a frame of 1200 by 900 at 0,0
  // the size is 400 by 300 and the position is 1199 - 10 - 400 = 789 across and 40 down.
  w->resize(r.width() / 3, r.height() / 3);
  w->move(r.right() - 10 - w->width(), r.top() + 40);
  fIstruzioni = w;
  w->show();
}

void TSistemaTSFrm::ScaricoResponsabilita() {
  Disclaimer = std::make_unique<TSistemTSDisclDlg>(this);
  Disclaimer->exec();
  Disclaimer.reset();
}

void TSistemaTSFrm::HelpOnLine() {
  if (ManualPageFile(kManualPage).isEmpty()) {
    ui::information(QStringLiteral("La pagina del manuale sull'invio al Sistema TS non è ancora disponibile."));
    return;
  }
  OpenManualPage(kManualPage);
}

void TSistemaTSFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  // The single quotes are part of the value. The three texts are given to one arg call, so a
  // percent sign in a tab title is not taken for a later placeholder.
  frxReport1.SetVariable(QStringLiteral("Periodo"),
                         QStringLiteral("'%1 dal %2 al %3'")
                             .arg(PageControl1->tabText(PageControl1->currentIndex()),
                                  QLocale().toString(records.D1In, QLocale::ShortFormat),
                                  QLocale().toString(records.D2Fin, QLocale::ShortFormat)));
}

// --- the record dialog

void TSistemaTSFrm::ActionModificaExecute() {
  // No editing while a sending is running, since the dialog moves and changes the same table the
  // sender works on.
  if (!m_listOpen || records.dxMemData1.isEmpty() || sender.isRunning) return;
  EditRecord(false);
}

void TSistemaTSFrm::ActionAddExecute() {
  if (sender.isRunning) return;
  if (!m_listOpen) {
    // A record can be added before any list was prepared: an empty one is opened, and marking it
    // open lets the other commands accept the new record.
    records.Reset();
    records.AdmitAll(false);
    m_listOpen = true;
  }
  EditRecord(true);
}

// Runs the dialog with the filter lifted, then the corrections, then puts back filter and
// position. The outcome of exec is not looked at, because the dialog may have saved or sent
// records before it was closed.
void TSistemaTSFrm::EditRecord(bool added) {
  const int current = added || records.dxMemData1.isEmpty() ? 0 : fld(records, "ContRec").asInteger();
  // Saved so that the caller's filter state is restored, whichever it was.
  const bool was = records.AdmitsAll();
  records.AdmitAll(true);  // the record stays current while its list changes under the dialog
  if (added) records.AppendRecord();
  else records.dxMemData1.locate(K("ContRec"), current);
  // Must be taken before the dialog opens: AfterEditor compares the record with these values to
  // find what changed.
  const TSEditorBefore before = TSistemaTSCorrections::Remember(records);
  const int contRec = fld(records, "ContRec").asInteger();
  TSistemaTSRecordDlg dlg(records, this);
  dlg.comuni = Comuni();
  // With CBIntest checked the dialog gets no onSend callback, and the sender's files are not set.
  if (!CBIntest->isChecked()) {
    sender.SetFiles(dataFiles());
    dlg.onSend = [this](int tag) { return sender.SendFromEditor(tag); };
  }
  dlg.onEsito = [this] { sender.ShowExpenseState(); };
  dlg.onRecuperaWarning = [this] { sender.FetchOutcome(true); };
  dlg.exec();
  // The corrections of the record opened ("Salva e Continua" may have moved to a new one).
  const int shown = records.dxMemData1.isEmpty() ? 0 : fld(records, "ContRec").asInteger();
  corrections.SetFiles(dataFiles());
  // The record opened is made current again, as the corrections concern that one. For an added
  // record, or when the opened one is no longer found, only the counts are renewed.
  if (!added && records.dxMemData1.locate(K("ContRec"), contRec)) corrections.AfterEditor(before);
  else corrections.Recount();
  // Returns to the record the user was looking at when the dialog closed, before the filter is
  // restored.
  if (shown > 0) records.dxMemData1.locate(K("ContRec"), shown);
  records.AdmitAll(was);
  afterCorrection();
}
