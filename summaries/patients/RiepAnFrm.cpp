/*
 * Builds the registry list screen, loads its rows through the filter panel and passes them to SMS,
 * e-mail, letter, report and vCard. Avvia reads the panel into list.filter and has the list load
 * the ticked files into dxMemData1, which grid, report and exports then share. For an SMS under a
 * grid filter, CaricaView starts a worker that copies the visible rows into KbmMemtbl1, and
 * FineCopia joins it and opens the sending. The copy reads list and grid row by row, so m_thread
 * being set blocks reloading, deleting rows and a second copy. On destruction the copy must end
 * before the wait box and the form go.
 */
#include "RiepAnFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccountScreens.h"
#include "DataSetModel.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "Named.h"
#include "PatientListActions.h"
#include "PatientScreens.h"
#include "Prompter.h"
#include "RiepMovements.h"
#include "RiepProgress.h"
#include "SqlDataSet.h"
#include "VcardDlgs.h"
#include "WaitAnimateDlg.h"

// --- the copy thread

TLoadThread::TLoadThread(TRiepAnFrm* owner, ui::TGridView* view, ds::MemDataSet* target, int rows)
    : cxTableView(view), kbmMem(target), count(rows), m_owner(owner) {}

// Worker thread. It appends an empty row, then blocks until the main thread has run CopiaRiga on
// it, so the two never work on the target at the same moment. With count 0 the target is just
// emptied and the thread ends.
void TLoadThread::run() {
  kbmMem->emptyTable();
  for (int i = 0; i < count; ++i) {
    // Set before the call because CopiaRiga takes its row number from this member, not from an
    // argument.
    index = i;
    kbmMem->append();
    QMetaObject::invokeMethod(m_owner, [this] { CopiaRiga(); }, Qt::BlockingQueuedConnection);
    // Read after the row is done, so a stop asked during row 3 still leaves row 3 complete in the
    // target and row 4 is not begun.
    if (m_stop) break;
  }
  // CopiaRiga posts or cancels the row it is given; this drops one left open if it got to neither.
  if (kbmMem->isEditing()) kbmMem->cancel();
}

// Fills the row the worker has just appended. The grid's visible index is turned into a row of the
// list first, because filter and sorting make the two differ.
void TLoadThread::CopiaRiga() {
  TRiepAnFrm& f = *m_owner;
  ds::MemDataSet& list = f.list.dxMemData1;
  // While the form is closing, -1 forces the cancel branch, so the worker is released without
  // touching the grid.
  const int row = f.m_closing ? -1 : cxTableView->datasetRow(index);
  if (row < 0 || row >= list.recordCount()) {
    kbmMem->cancel();  // the list changed under the copy: nothing to copy
    m_stop = true;
    return;
  }
  // datasetRow counts from 0 and setRecNo from 1: visible row 0 lying at dataset row 7 is record
  // 8.
  list.setRecNo(row + 1);
  // Fields are paired by name. One that the list lacks is skipped and keeps what append gave it.
  for (int i = 0; i < kbmMem->fieldCount(); ++i) {
    ds::Field& to = kbmMem->field(i);
    if (ds::Field* from = list.findField(to.fieldName())) to.setValue(from->value());
  }
  // Posted before AvanzaCopia, which processes events: whatever runs there finds the row finished.
  kbmMem->post();
  f.AvanzaCopia(cxTableView, index);
  if (f.onRowCopied) f.onRowCopied(index);
}

// --- the screen

TRiepAnFrm::TRiepAnFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(QStringLiteral("RiepAnFrm"));
  setWindowTitle(QStringLiteral("Elenco anagrafiche"));
  // The copy table takes its fields from the class of the list itself, since CopiaRiga pairs them
  // by name.
  TRegistryList::AddListFields(KbmMemtbl1);
  KbmMemtbl1.setObjectName(QStringLiteral("KbmMemtbl1"));

  auto* outer = new QVBoxLayout(this);
  auto* panel = new QGridLayout;
  auto label = [&](const QString& t, int r, int c) { panel->addWidget(new QLabel(t), r, c); };
  ComboBoxCog = new QComboBox;
  ComboBoxCog->setObjectName(QStringLiteral("ComboBoxCog"));
  // Position 0 means no filter on the initial; readFilter relies on this entry staying first.
  ComboBoxCog->addItem(QStringLiteral("<Tutti>"));
  for (const char* l : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Y", "L", "M", "N", "O", "P", "Q", "R", "S",
                        "T", "U", "V", "W", "X", "Z"})
    ComboBoxCog->addItem(QString::fromLatin1(l));
  EditProv = new QLineEdit;
  EditProv->setObjectName(QStringLiteral("EditProv"));
  EditProv->setMaxLength(2);
  ComboBoxCat = new QComboBox;
  ComboBoxCat->setObjectName(QStringLiteral("ComboBoxCat"));
  ComboBoxConv = new QComboBox;
  ComboBoxConv->setObjectName(QStringLiteral("ComboBoxConv"));
  ComboBoxStato = new QComboBox;
  ComboBoxStato->setObjectName(QStringLiteral("ComboBoxStato"));
  // The position is the value passed on as filter.stato: 0 "In Cura", 1 "Non in Cura", 2 "Non
  // Paziente", 3 "Tutti". Reordering the texts changes what is asked of the list.
  ComboBoxStato->addItems({QStringLiteral("In Cura"), QStringLiteral("Non in Cura"), QStringLiteral("Non Paziente"),
                           QStringLiteral("Tutti")});
  EditAz = new QLineEdit;
  EditAz->setObjectName(QStringLiteral("EditAz"));
  ComboBoxOp = new QComboBox;
  ComboBoxOp->setObjectName(QStringLiteral("ComboBoxOp"));
  ComboBoxCli = new QComboBox;
  ComboBoxCli->setObjectName(QStringLiteral("ComboBoxCli"));
  // Here too the position is the filter value: 0 for "Clienti", 1 for "Fornitori".
  ComboBoxCli->addItems({QStringLiteral("Clienti"), QStringLiteral("Fornitori")});
  DateTimePicker1 = new QDateEdit(QDate::currentDate());
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker2 = new QDateEdit(QDate::currentDate());
  DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
  DateTimePicker2->setCalendarPopup(true);
  CBData = ui::Named<QCheckBox>("CBData", QStringLiteral("Attiva filtro per data"));
  CBCapoFamiglia = ui::Named<QCheckBox>("CBCapoFamiglia", QStringLiteral("Capo Famiglia"));
  CBDataFatto = ui::Named<QCheckBox>("CBDataFatto", QStringLiteral("Data Ultima Prest Fatta"));
  CBEmail = ui::Named<QCheckBox>("CBEmail", QStringLiteral("Paz con Email"));
  CheckBox1 = ui::Named<QCheckBox>("CheckBox1", QStringLiteral("Filtra"));
  label(QStringLiteral("Cogome inizia con"), 0, 0);
  panel->addWidget(ComboBoxCog, 0, 1);
  label(QStringLiteral("Provincia"), 0, 2);
  panel->addWidget(EditProv, 0, 3);
  label(QStringLiteral("Categoria"), 0, 4);
  panel->addWidget(ComboBoxCat, 0, 5);
  label(QStringLiteral("Convenz."), 0, 6);
  panel->addWidget(ComboBoxConv, 0, 7);
  label(QStringLiteral("Rapporto"), 1, 0);
  panel->addWidget(ComboBoxStato, 1, 1);
  label(QStringLiteral("Azienda"), 1, 2);
  panel->addWidget(EditAz, 1, 3);
  label(QStringLiteral("Dottore"), 1, 4);
  panel->addWidget(ComboBoxOp, 1, 5);
  panel->addWidget(ComboBoxCli, 1, 7);
  label(QStringLiteral("Introdotto dal"), 2, 0);
  panel->addWidget(DateTimePicker1, 2, 1);
  label(QStringLiteral("Al"), 2, 2);
  panel->addWidget(DateTimePicker2, 2, 3);
  panel->addWidget(CBData, 2, 4);
  panel->addWidget(CBCapoFamiglia, 2, 5);
  panel->addWidget(CBDataFatto, 2, 6);
  panel->addWidget(CBEmail, 2, 7);
  outer->addLayout(panel);

  auto* buttons = new QHBoxLayout;
  SpeedButtonSms = ListButton("SpeedButtonSms", QStringLiteral("Invia Sms"), QStringLiteral("Prepare l'elenco degli sms da inviare"));
  SpeedButton4 = ListButton("SpeedButton4", QStringLiteral("Invia email"), QStringLiteral("Prepare l'elenco delle email da inviare"));
  SpeedButton2 = ListButton("SpeedButton2", QStringLiteral("Scelta lettera"),
                            QStringLiteral("Scegli il documento da stampare come lettera circolare"));
  SpeedButton3 = ListButton("SpeedButton3", QStringLiteral("Elimina record"),
                            QStringLiteral("Elimina dall'elenco i record selezionati\n(La seleziona si effettua con i tasto ctrl e shift)"));
  SpeedButton5 = ListButton("SpeedButton5", QStringLiteral("Apri Anagrafica"), QStringLiteral("Cartella clinica del paziente"));
  cxButton1 = ListButton("cxButton1", QStringLiteral("Contatti"),
                         QStringLiteral("Esportazione importazione da e per \nIPhone, Android, Outlook e \napplicativi compatibili vCard"));
  PopupMenuVcard = new QMenu(this);
  PopupMenuVcard->setObjectName(QStringLiteral("PopupMenuVcard"));
  Esporta1 = PopupMenuVcard->addAction(QStringLiteral("Esporta..."));
  Esporta1->setObjectName(QStringLiteral("Esporta1"));
  ImportaVCard1 = PopupMenuVcard->addAction(QStringLiteral("Importa..."));
  ImportaVCard1->setObjectName(QStringLiteral("ImportaVCard1"));
  cxButton1->setMenu(PopupMenuVcard);
  // The button has no click handler of its own; a press opens the menu at once.
  cxButton1->setPopupMode(QToolButton::InstantPopup);
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonSms, SpeedButton4, SpeedButton2, SpeedButton3, SpeedButton5,
                                                    cxButton1, CheckBox1})
    buttons->addWidget(w);
  buttons->addStretch(1);
  outer->addLayout(buttons);

  cxGrid1RiepAn = new ui::TGridView;
  cxGrid1RiepAn->setObjectName(QStringLiteral("cxGrid1RiepAn"));
  cxGrid1RiepAn->setDataSet(&list.dxMemData1,
                            {"Cognome", "Nome", "DataIntro", "Categoria", "Indirizzo", "Citta", "Cap", "Provincia", "Telefono",
                             "TelUfficio", "TelCell", "Sms", "Inviato_da", "Suffisso", "CapoFamiglia", "Email", "CF",
                             "data_di_nascita", "Dottore", "Badge", "sesso", "IDREC", "UltDataFatto", "medico_curante",
                             "ult_data_acconto", "ult_data_fatto", "CONVENZIONATO"});
  SetColumnCaptions(*cxGrid1RiepAn, {{"Citta", QStringLiteral("Città")}, {"Cap", QStringLiteral("CAP")},
                                     {"UltDataFatto", QStringLiteral("Data Ultima Prest Fatta")},
                                     {"ult_data_acconto", QStringLiteral("Ultimo acconto")},
                                     {"ult_data_fatto", QStringLiteral("Ultima prestazione")},
                                     {"DataIntro", QStringLiteral("Data Introd.")}, {"TelUfficio", QStringLiteral("Tel. Ufficio")},
                                     {"TelCell", QStringLiteral("Tel. Cell.")},     {"Inviato_da", QStringLiteral("Inviato da")},
                                     {"CapoFamiglia", QStringLiteral("Capo Famiglia")}, {"CF", QStringLiteral("Cod.Fisc")},
                                     {"data_di_nascita", QStringLiteral("Nato il")}, {"Badge", QStringLiteral("Cod.Pers.")},
                                     {"sesso", QStringLiteral("Sesso")},             {"medico_curante", QStringLiteral("Medico Curante")},
                                     {"CONVENZIONATO", QStringLiteral("Convenzione")}});
  // Applies to the list's own table. The fields of KbmMemtbl1 are left alone, as CopiaRiga has to
  // write them.
  for (int i = 0; i < list.dxMemData1.fieldCount(); ++i) list.dxMemData1.field(i).setReadOnly(true);
  cxGrid1RiepAn->setFooterSummary(QStringLiteral("Cognome"), ui::TGridView::Summary::Count);
  cxGrid1RiepAn->table()->setItemDelegate(new TPatientListDelegate(cxGrid1RiepAn));
  HideColumns(*cxGrid1RiepAn, {"CF", "data_di_nascita", "Badge", "sesso", "IDREC", "UltDataFatto", "medico_curante", "CONVENZIONATO"});
  outer->addWidget(cxGrid1RiepAn, 1);

  TDatiGenForm* form = PeriodForm();
  // An exception from opening this table is swallowed, so the screen still comes up without it.
  if (form) try {
      if (!form->MemLetterERicette->active()) form->MemLetterERicette->open();
    } catch (const std::exception&) {
    }
  cxGrid = {cxGrid1RiepAn, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Richiami"), QString(), QString()};
  InitGridViews(cxGrid1RiepAn, nullptr);
  // Matches the unticked "Filtra" box the screen starts with; CheckBox1Click keeps the two
  // together afterwards.
  cxGrid1RiepAn->setFilterRowVisible(false);
  // Set again after InitGridViews, so these two start hidden whatever that call did to the
  // columns. Avvia later shows or hides UltDataFatto according to CBDataFatto.
  HideColumns(*cxGrid1RiepAn, {"IDREC", "UltDataFatto"});

  // These neutral entries go in before the configured ones because readFilter treats index 0 as no
  // filter. Without a period form they are all that the three boxes hold.
  ComboBoxCat->addItem(QStringLiteral("<Tutte>"));
  ComboBoxConv->addItem(QStringLiteral("<Tutti>"));
  ComboBoxOp->addItem(QString());
  if (form) {
    // The box shows code and description joined by "=", but carries the bare code as item data,
    // and that is what readFilter takes. The same pair goes into list.categorie.
    EachConfigQueryRow(*form, QStringLiteral("select SIGLA, DESCRIZIONE from CATEGORY_AN"), [this](db::Query& q) {
      const QString sigla = q.value(0).asString().trimmed(), descr = q.value(1).asString().trimmed();
      ComboBoxCat->addItem(sigla + QLatin1Char('=') + descr, sigla);
      list.categorie.insert(sigla, descr);
    });
    // No item data here: the visible text itself is the filter value, so it must stay the plain
    // description.
    EachConfigQueryRow(*form, QStringLiteral("select DESCRIZIONE from convenzioni"),
                       [this](db::Query& q) { ComboBoxConv->addItem(q.value(0).asString().trimmed()); });
    EachConfigQueryRow(*form, QStringLiteral("select codice_ente, rag_soc from ANAGRAFICA_ENTE"),
                       [this](db::Query& q) { list.medici.insert(q.value(0).asInteger(), q.value(1).asString().trimmed()); });
    EachConfigRow(form->IBDSOperatori, [this](ds::DataSet& d) {
      // Leaves out operators flagged -1. The return ends the call for this row, not the
      // constructor.
      if (d.fieldByName(QStringLiteral("OP_NO_CLINICO")).asInteger() == -1) return;
      const QString sigla = d.fieldByName(QStringLiteral("SIGLA")).asString().trimmed();
      ComboBoxOp->addItem(sigla + QLatin1Char('=') + d.fieldByName(QStringLiteral("DESCRIZIONE")).asString().trimmed(), sigla);
    });
  }
  lsql = list.Statement();

  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &list.dxMemData1);
  // The base class works through these two pointers, so they must refer to members that live as
  // long as the form.
  frxReport = &frxReport1;
  frxDBDS1 = &list.dxMemData1;
  LoadTemplates(QStringLiteral("Anagrafiche"));

  connect(SpeedButtonSms, &QToolButton::clicked, this, &TRiepAnFrm::SpeedButtonSmsClick);
  connect(SpeedButton4, &QToolButton::clicked, this, &TRiepAnFrm::SpeedButton4Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TRiepAnFrm::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TRiepAnFrm::SpeedButton3Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &TRiepAnFrm::SpeedButton5Click);
  connect(CheckBox1, &QCheckBox::clicked, this, &TRiepAnFrm::CheckBox1Click);
  connect(Esporta1, &QAction::triggered, this, &TRiepAnFrm::Button1Click);
  connect(ImportaVCard1, &QAction::triggered, this, &TRiepAnFrm::ImportaVCard1Click);
  // clicked and activated answer the user, not setChecked or setCurrentIndex, so setting these
  // controls from code starts no load. The filter controls not connected here are read at the next
  // Avvia.
  for (QCheckBox* c : {CBCapoFamiglia, CBData, CBDataFatto}) connect(c, &QCheckBox::clicked, this, &TRiepAnFrm::Avvia);
  for (QComboBox* c : {ComboBoxCog, ComboBoxCat, ComboBoxOp})
    connect(c, &QComboBox::activated, this, &TRiepAnFrm::Avvia);
  connect(EditProv, &QLineEdit::editingFinished, this, &TRiepAnFrm::Avvia);
  // Typing "mi" turns into "MI". setText does not emit textEdited, so the handler does not call
  // itself.
  connect(EditProv, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) EditProv->setText(t.toUpper());
  });
}

TRiepAnFrm::~TRiepAnFrm() {
  // Set before anything else: from here a pending CopiaRiga cancels its row, and FineCopia returns
  // before opening the SMS sending.
  m_closing = true;
  if (m_thread) {
    m_thread->Stop();
    QTimer tick;  // sleeps until an event comes, not spinning beside the stopping thread
    tick.start(10);
    // The worker may be blocked waiting for CopiaRiga on this thread, so a plain wait() here would
    // deadlock. Processing events lets that call finish. m_thread is tested on each turn because
    // FineCopia may run inside the loop and clear it.
    while (m_thread && !m_thread->isFinished())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (m_thread) m_thread->wait();
  }
  ChiudiAttesa();
  Destroy();
}

// Copies the panel into list.filter without loading anything. Boxes with a neutral first entry
// give an empty string at index 0: "<Tutti>" gives "", while "B" at index 2 gives "B".
void TRiepAnFrm::readFilter() {
  TRegistryFilter& f = list.filter;
  f.capoFamiglia = CBCapoFamiglia->isChecked();
  // Upper case is applied again because text set from code does not pass through the textEdited
  // handler.
  f.provincia = EditProv->text().trimmed().toUpper();
  f.iniziale = ComboBoxCog->currentIndex() > 0 ? ComboBoxCog->currentText() : QString();
  f.categoria = ComboBoxCat->currentIndex() > 0 ? ComboBoxCat->currentData().toString() : QString();
  f.convenzione = ComboBoxConv->currentIndex() > 0 ? ComboBoxConv->currentText() : QString();
  f.stato = ComboBoxStato->currentIndex();
  f.dataFatto = CBDataFatto->isChecked();
  f.azienda = EditAz->text();
  f.dottore = ComboBoxOp->currentIndex() > 0 ? ComboBoxOp->currentData().toString() : QString();
  f.perData = CBData->isChecked();
  f.dal = DateTimePicker1->date();
  f.al = DateTimePicker2->date();
  f.soloEmail = CBEmail->isChecked();
  f.cliFor = ComboBoxCli->currentIndex();
}

void TRiepAnFrm::Avvia() {
  if (m_thread) return;  // the copy reads the list's rows
  TDatiGenForm* form = PeriodForm();
  // Done before the form is checked, so without a period form the filter and the column still
  // follow the panel and just the loading is left out.
  readFilter();
  cxGrid1RiepAn->clearSortIndicator();
  HideColumns(*cxGrid1RiepAn, {"UltDataFatto"}, !CBDataFatto->isChecked());
  if (!form) return;
  const std::vector<db::Database*> files = TickedFiles(*form);
  TRiepLoad load(this, form);
  // Both callbacks come from load and must be in place before list.Load, which is the call that
  // uses this load's error and stop handling.
  list.onFileError = load.FileError();
  list.stopRequested = load.Stop();
  list.dxMemData1.disableControls();
  list.Load(files);
  list.dxMemData1.enableControls();
  // list.stopped is read after Load has returned and tells Finish whether the loading was cut
  // short.
  load.Finish(list.stopped);
}

void TRiepAnFrm::PrepareReport() {
  TRiepForm::PrepareReport();
  // Bound again after the base class has prepared the report, and before the variables are filled.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &list.dxMemData1);
  PopolaVariabili();
}

void TRiepAnFrm::SpeedButtonSmsClick() {
  if (m_thread) return;  // one copy at a time
  // With "Filtra" on, the grid may show fewer rows than the list holds, so the visible ones are
  // copied first. CaricaView returns at once and the sending follows from FineCopia. Otherwise the
  // whole list is passed directly.
  if (CheckBox1->isChecked())
    CaricaView(cxGrid1RiepAn, &KbmMemtbl1);
  else
    SendSmsToList(&list.dxMemData1);
}

void TRiepAnFrm::SpeedButton4Click() { ShowSceltaInvio(&list.dxMemData1, this); }

void TRiepAnFrm::SpeedButton2Click() {
  if (TDatiGenForm* form = PeriodForm()) SceltaLettera(*form, this);
}

void TRiepAnFrm::SpeedButton3Click() {
  // Deleting rows during a copy would shift the visible indexes that CopiaRiga still has to
  // resolve.
  if (m_thread) return;
  cxGrid1RiepAn->deleteSelectedRows(false);
}

void TRiepAnFrm::SpeedButton5Click() {
  OpenPatientOfRow(list.dxMemData1);
}

void TRiepAnFrm::CheckBox1Click() {
  cxGrid1RiepAn->setFilterRowVisible(CheckBox1->isChecked());  // hiding it clears the filter
}

// --- the filtered rows' copy

void TRiepAnFrm::CaricaView(ui::TGridView* view, ds::MemDataSet* target) {
  if (m_thread) return;
  // Comes first because it creates m_wait, used two lines below.
  MostraAttesa();
  // The count is fixed here for the whole copy: if the filter leaves 40 of 500 rows, the worker
  // runs index 0 to 39.
  const int rows = view->visibleRowCount();
  m_wait->ProgressBar1->setMaximum(rows);
  auto* t = new TLoadThread(this, view, target, rows);
  // Connected before start so that a very short copy cannot finish unheard. The queued connection
  // brings FineCopia to the main thread, and being connected ahead of deleteLater it gets to join
  // the thread before the object is deleted.
  connect(t, &QThread::finished, this, &TRiepAnFrm::FineCopia, Qt::QueuedConnection);
  connect(t, &QThread::finished, t, &QObject::deleteLater);
  m_thread = t;
  t->start();
}

void TRiepAnFrm::TerminateThread() {
  // Sets a flag and returns without waiting; the thread ends by itself after the row in hand.
  if (m_thread) m_thread->Stop();
}

void TRiepAnFrm::FineCopia() {
  // Read before m_thread is cleared. It is also true when CopiaRiga stopped the copy because a row
  // was no longer there.
  const bool stopped = m_thread && m_thread->Stopping();
  // finished is emitted shortly before the thread has really ended, and a QThread must not be
  // deleted while it runs.
  if (m_thread) m_thread->wait();
  m_thread = nullptr;
  ChiudiAttesa();
  if (m_closing) return;
  KbmMemtbl1.first();
  // A stop does not cancel the sending: the user is warned, then goes on with the rows already
  // copied.
  if (stopped) ui::warning(QStringLiteral("Copia interrotta: l'elenco degli SMS contiene solo le righe copiate prima dell'interruzione."));
  SendSmsToList(&KbmMemtbl1);
}

void TRiepAnFrm::MostraAttesa() {
  // Removes a box still open, so m_wait never loses track of one.
  ChiudiAttesa();
  m_wait = new TWaitAnimateDlg(this, QStringLiteral("Attendere. Preparazione dell'elenco degli SMS in corso."));
  m_wait->ShowProgress(true);
  m_wait->SetAbortable([this] { TerminateThread(); });
  m_wait->show();
  // Paints the box at once, without waiting for the event loop.
  m_wait->repaint();
}

void TRiepAnFrm::ChiudiAttesa() {
  // Makes a call without a box harmless, as when the destructor runs with no copy ever started.
  if (!m_wait) return;
  m_wait->hide();
  delete m_wait;
  m_wait = nullptr;
}

void TRiepAnFrm::AvanzaCopia(ui::TGridView*, int step) {
  if (m_wait) m_wait->ProgressBar1->setValue(step);
  // Lets the wait box repaint and take the abort click. The worker is still blocked on CopiaRiga,
  // so no further row can start meanwhile.
  QCoreApplication::processEvents();
}

// --- vCard

void TRiepAnFrm::ExportCards(const QString& file, bool all) {
  // Works on dataset rows: visible rows are converted one by one, keeping the grid's order, while
  // selectedRows() is passed on as it comes and so must already hold dataset rows.
  ds::MemDataSet& t = list.dxMemData1;
  QList<int> rows;
  if (all) {
    for (int i = 0; i < cxGrid1RiepAn->visibleRowCount(); ++i) rows << cxGrid1RiepAn->datasetRow(i);
  } else {
    rows = cxGrid1RiepAn->selectedRows();
  }
  WriteVCardFile(file, t, rows);
}

void TRiepAnFrm::Button1Click() {
  // Loads the list if there is nothing to export yet. It has to precede the dialog, whose two
  // choices show row counts taken from the grid.
  if (!list.dxMemData1.active() || list.dxMemData1.isEmpty()) Avvia();
  TVcardExportDlg dlg(this);
  dlg.RadioButton1->setText(dlg.RadioButton1->text() + QStringLiteral(" (%1)").arg(cxGrid1RiepAn->visibleRowCount()));
  const int selected = int(cxGrid1RiepAn->selectedRows().size());
  if (selected == 0) {
    // With nothing selected, the choice of all visible rows is the one left.
    dlg.RadioButton2->setEnabled(false);
    dlg.RadioButton1->setChecked(true);
  } else {
    dlg.RadioButton2->setText(dlg.RadioButton2->text() + QStringLiteral(" (%1)").arg(selected));
  }
  if (dlg.exec() != QDialog::Accepted) return;
  dlg.hide();
  QString file = ui::saveFileName(QStringLiteral("Contatti.vcf"), QStringLiteral("*.vcf (*.vcf)"));
  if (file.isEmpty()) return;
  // "Contatti" becomes "Contatti.vcf"; a name with an extension, such as "rubrica.txt", is kept.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".vcf");
  // ExportCards reports failure by throwing, so the closing message appears only after a completed
  // write.
  try {
    ExportCards(file, dlg.RadioButton1->isChecked());
    ui::information(QStringLiteral("Esportazione terminata"));
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

void TRiepAnFrm::ImportaVCard1Click() {
  TDatiGenForm* form = PeriodForm();
  // The import dialog takes the form by reference, so without one the file is not even asked for.
  if (!form) return;
  const QString file = ui::openFileName(QStringLiteral("Contatti.vcf"), QStringLiteral("*.vcf (*.vcf)"));
  if (file.isEmpty()) return;
  TVcardimportDlg dlg(*form, file, this);
  dlg.exec();
}
