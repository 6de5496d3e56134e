/*
 * Builds the screen that lists the health expenses of a period and sends them to the Sistema
 * Tessera Sanitaria. Avvia reads the invoices of the ticked data files into records, whose data
 * set feeds the grid, the tabs and the report. ApplyHeading loads the settings of the chosen
 * heading, which decide whether sending is enabled. The sender does the transmission and reports
 * back through callbacks, after which UpdateActions and UpdateTabs work out buttons and tabs anew
 * from m_listOpen, isTS, sender.isRunning and the counters. A list has to be loaded by Avvia
 * before anything can be sent.
 */
#include "SistemaTSFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "GridView.h"
#include "SistemTSDisclDlg.h"
#include "SqlDataSet.h"
#include <QMenu>
#include <QStackedWidget>
#include "LmError.h"
#include "Prompter.h"
#include "SistemaTSLibrary.h"
#include "WaitAnimateDlg.h"

namespace {
QString K(const char* key) { return QString::fromLatin1(key); }
}  // namespace

QString TSistemaTSFrm::SiteName() { return QStringLiteral("www.sistemats.it"); }

// The widgets are built first, then the period and the headings are filled in, and the signals are
// connected last. ApplyHeading already writes to LabelTS1 and updates the actions, so it cannot be
// called before those exist.
TSistemaTSFrm::TSistemaTSFrm(QWidget* parent) : TRiepForm(parent) {
  setObjectName(K("SistemaTSFrm"));
  setWindowTitle(QStringLiteral("Invio Telematico SistemaTS"));
  auto* root = new QVBoxLayout(this);

  auto* headingBar = new QHBoxLayout;
  LabelIntest = new QLabel(QStringLiteral("Intest"), this);
  ComboIntest = new QComboBox(this);
  ComboIntest->setObjectName(K("ComboIntest"));
  headingBar->addWidget(LabelIntest);
  headingBar->addWidget(ComboIntest, 1);
  headingBar->addStretch(2);
  root->addLayout(headingBar);
  buildHeadingBar(headingBar);

  auto* title = new QLabel(QStringLiteral("Trasmissione delle spese sanitarie al Sistema Tessera Sanitaria"), this);
  title->setStyleSheet(QStringLiteral("background:#1f5f8b;color:white;font-weight:bold;padding:4px"));
  root->addWidget(title);

  auto* commandBar = new QFrame(this);
  commandBar->setObjectName(K("PanelComandi"));
  auto* cmd = new QHBoxLayout(commandBar);
  LabelTS1 = new QLabel(commandBar);
  LabelTS1->setObjectName(K("LabelTS1"));
  ActionTSRec = new QAction(QStringLiteral("Invia record selezionato"), this);
  ActionTSRec->setObjectName(K("ActionTSRec"));
  ActionTSRec->setToolTip(QStringLiteral("Invia il record selezionato a ") + SiteName());
  ActionTS = new QAction(QStringLiteral("Invia i record validi"), this);
  ActionTS->setObjectName(K("ActionTS"));
  ActionTS->setToolTip(QStringLiteral("Spedisci tutt i record validi delle spese al SistemaTS"));
  BtnInvioQuorRec = new QToolButton(commandBar);
  BtnInvioQuorRec->setObjectName(K("BtnInvioQuorRec"));
  // With a default action the button takes its text, tooltip and enabled state from the action, so
  // UpdateActions only has to deal with the actions.
  BtnInvioQuorRec->setDefaultAction(ActionTSRec);
  BtnInvioQuor = new QToolButton(commandBar);
  BtnInvioQuor->setObjectName(K("BtnInvioQuor"));
  BtnInvioQuor->setDefaultAction(ActionTS);
  CBRecord = new QComboBox(commandBar);
  CBRecord->setObjectName(K("CBRecord"));
  // The order of the entries is binding: Avvia casts the chosen index to TSChoice.
  CBRecord->addItems({QStringLiteral("Record da Inviare"), QStringLiteral("Tutti i Record"), QStringLiteral("Record Inviati"),
                      QStringLiteral("Record con Warning"), QStringLiteral("Fat Conv Non pagate inviate")});
  CBIntest = new QCheckBox(QStringLiteral("Disab. Filtro Intestazione"), commandBar);
  CBIntest->setObjectName(K("CBIntest"));
  BtnCambioPassword = new QPushButton(QStringLiteral("Cambio Password"), commandBar);
  BtnCambioPassword->setObjectName(K("BtnCambioPassword"));
  BtnCambioPassword->setToolTip(QStringLiteral("Da utilizzare per reimpostare la password scaduta"));
  Creasolorecordsurendivo1 = new QAction(QStringLiteral("Crea solo record su rendivo"), commandBar);
  Creasolorecordsurendivo1->setObjectName(K("Creasolorecordsurendivo1"));
  Creasolorecordsurendivo1->setCheckable(true);
  commandBar->addAction(Creasolorecordsurendivo1);
  // With this policy Qt builds the bar's context menu from the actions added to it, which is the
  // only place where this action can be reached.
  commandBar->setContextMenuPolicy(Qt::ActionsContextMenu);
  ActionModifica = new QAction(QStringLiteral("Modifica"), this);
  ActionModifica->setObjectName(K("ActionModifica"));
  ActionModifica->setToolTip(QStringLiteral("Modifica la linea corrente"));
  ActionAdd = new QAction(QStringLiteral("Nuova Spesa"), this);
  ActionAdd->setObjectName(K("ActionAdd"));
  ActionAdd->setToolTip(QStringLiteral("Agggiungi nuova Spesa Manuale"));
  BtnOpSpesa = new QToolButton(commandBar);
  BtnOpSpesa->setObjectName(K("BtnOpSpesa"));
  BtnOpSpesa->setText(QStringLiteral("Op. Spesa"));
  // In this mode the arrow opens the menu while a click on the button itself emits clicked, which
  // is connected below to ActionModifica.
  BtnOpSpesa->setPopupMode(QToolButton::MenuButtonPopup);
  auto* opMenu = new QMenu(BtnOpSpesa);
  opMenu->addAction(ActionModifica);
  opMenu->addAction(ActionAdd);
  opMenu->setDefaultAction(ActionModifica);
  BtnOpSpesa->setMenu(opMenu);
  connect(BtnOpSpesa, &QToolButton::clicked, ActionModifica, &QAction::trigger);
  ActionMostraWarning = new QAction(QStringLiteral("Mostra Descrizioni Warning"), this);
  ActionMostraWarning->setObjectName(K("ActionMostraWarning"));
  ActionWarningVariazione = new QAction(QStringLiteral("Metti tutti i Warning in invio come variazione"), this);
  ActionWarningVariazione->setObjectName(K("ActionWarningVariazione"));
  BtnOperWarning = new QToolButton(commandBar);
  BtnOperWarning->setObjectName(K("BtnOperWarning"));
  BtnOperWarning->setText(QStringLiteral("Oper. Warning"));
  BtnOperWarning->setToolTip(
      QStringLiteral("Permette di vedere le descrizione sui warning\r\ne di inviarli tutti i variazione"));
  // Any click opens the menu, as this button has no action of its own. It stays hidden until the
  // warnings tab is chosen.
  BtnOperWarning->setPopupMode(QToolButton::InstantPopup);
  auto* warnMenu = new QMenu(BtnOperWarning);
  warnMenu->addAction(ActionMostraWarning);
  warnMenu->addAction(ActionWarningVariazione);
  BtnOperWarning->setMenu(warnMenu);
  BtnOperWarning->hide();
  cmd->addWidget(LabelTS1, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{BtnInvioQuorRec, BtnInvioQuor, CBRecord, CBIntest, BtnOpSpesa,
                                                    BtnOperWarning, BtnCambioPassword})
    cmd->addWidget(w);
  root->addWidget(commandBar);

  PageControl1 = new QTabBar(this);
  PageControl1->setObjectName(K("PageControl1"));
  // The position of a tab is cast to TSList when the tab changes, so the order here must follow
  // that enumeration. UpdateActions also relies on index 0 being the records to send.
  for (const char* t : {"Record da inviare", "Record con errori", "Record Inviati",
                        "Record con Warning (memorizzati ma non accolti)", "Record esclusi"})
    PageControl1->addTab(QString::fromUtf8(t));
  root->addWidget(PageControl1);

  cxGrid1DBTableViewTS = new ui::TGridView(this);
  cxGrid1DBTableViewTS->setObjectName(K("cxGrid1DBTableViewTS"));
  // The fields that the user does not see are part of this list too; their columns are hidden
  // further down, once the grid has been set up.
  cxGrid1DBTableViewTS->setDataSet(
      &records.dxMemData1,
      {"Data", "Numero", "numDocumento", "dataPagamento", "Importo", "tipoSpesa", "Cognome", "Nome", "CFCittadino",
       "flagOperazione", "RimborsoDataDoc", "RimborsoNumDoc", "nFile", "TS_PROTINVIO", "codice_risposta_ts",
       "tipo_risposta_ts", "esito_chiamata_ts", "descrizione_risposta_ts", "inviato", "errore", "ContRec", "ID", "log",
       "convenzione", "importoconv", "importo_fat", "Intestazione", "importoiva"});
  records.dxMemData1.fieldByName(K("CFCittadino")).setDisplayLabel(QStringLiteral("CF"));
  records.dxMemData1.fieldByName(K("flagOperazione")).setDisplayLabel(QStringLiteral("Operazione"));
  records.dxMemData1.fieldByName(K("importoconv")).setDisplayLabel(QStringLiteral("Importo Convenzione"));
  records.dxMemData1.fieldByName(K("importo_fat")).setDisplayLabel(QStringLiteral("Importo Fattura"));
  cxGrid1DBTableViewTS->setFooterSummary(K("Importo"), ui::TGridView::Summary::Sum);
  cxGrid1DBTableViewTS->setFooterSummary(K("Data"), ui::TGridView::Summary::Count);
  // Has to run before the next line, which puts Views into the layout.
  buildViews();
  root->addWidget(Views, 1);

  // The panel is kept out of the layout so that it can float over the grid. Its size is therefore
  // set by hand and its place comes from centreWaitPanel.
  PanelWait = new QFrame(this);
  PanelWait->setObjectName(K("PanelWait"));
  PanelWait->setFrameShape(QFrame::Box);
  PanelWait->setAutoFillBackground(true);
  auto* wl = new QVBoxLayout(PanelWait);
  wl->addWidget(new QLabel(QStringLiteral("Attendere invio in corso...."), PanelWait));
  LabelWaitProgress = new QLabel(PanelWait);
  LabelWaitProgress->setObjectName(K("LabelWaitProgress"));
  wl->addWidget(LabelWaitProgress);
  BtnFerma = new QPushButton(QStringLiteral("Ferma"), PanelWait);
  BtnFerma->setObjectName(K("BtnFerma"));
  wl->addWidget(BtnFerma);
  PanelWait->resize(320, 110);
  PanelWait->hide();

  cxGrid = {cxGrid1DBTableViewTS, nullptr, nullptr};
  dxDBGridReport = {QStringLiteral("Invio Telematico SistemaTS"), QString(), QString()};
  InitGridViews(cxGrid1DBTableViewTS, cxGridDBSpese);
  // This is the state for the first tab; the tab handler below switches multiple selection on for
  // the other lists.
  cxGrid1DBTableViewTS->setMultiSelect(false);
  cxGridDBSpese->setMultiSelect(true);
  cxGridDBEsclusi->setMultiSelect(true);
  for (const char* hidden : {"inviato", "errore", "ContRec", "ID", "log", "convenzione", "importoconv", "importo_fat",
                             "Intestazione", "importoiva"}) {
    const int c = cxGrid1DBTableViewTS->columnOfField(QString::fromLatin1(hidden));
    // A field without a column gives a negative index, which must not reach the header.
    if (c >= 0) cxGrid1DBTableViewTS->header()->setSectionHidden(c, true);
  }

  // Creation: the period from 1 January to today.
  if (TDatiGenForm* form = PeriodForm()) {
    const QDate today = form->Today();
    // Opened on 14 May, the screen proposes 1 January to 14 May of the same year. The proposal
    // thus stays within one year, as Avvia demands.
    form->SetPeriod(QDate(today.year(), 1, 1), today);
    form->RxCheckListBox1ClickCheck();
  }
  loadHeadings();
  // False because nothing has been loaded yet, so there is no list to discard.
  ApplyHeading(false);

  // Report: the record list as "dxMemData1"; a stock template in our format.
  frxReport1.SetDataSet(QStringLiteral("dxMemData1"), &records.dxMemData1);
  frxReport = &frxReport1;
  frxDBDS1 = &records.dxMemData1;
  LoadTemplates(QStringLiteral("SistemaTS"));

  // The signal activated is emitted for a choice made by the user and not when code sets the
  // index, so loadHeadings does not set this off.
  connect(ComboIntest, &QComboBox::activated, this, [this] { ApplyHeading(true); });
  connect(CBRecord, &QComboBox::activated, this, [this] { Avvia(); });
  // The actions are updated before Avvia runs, because Avvia can return early, for instance when
  // the user declines to repeat the query, and sending must be blocked even then.
  connect(CBIntest, &QCheckBox::toggled, this, [this] {
    UpdateActions();
    Avvia();
  });
  connect(ActionTS, &QAction::triggered, this, &TSistemaTSFrm::ActionTSExecute);
  connect(ActionTSRec, &QAction::triggered, this, &TSistemaTSFrm::ActionTSRecExecute);
  connect(BtnCambioPassword, &QPushButton::clicked, this, [this] { sender.ChangePassword(); });
  connect(BtnFerma, &QPushButton::clicked, this, [this] { sender.RequestStop(); });
  connect(Creasolorecordsurendivo1, &QAction::triggered, this, [this] {
    sender.sololog = true;  // on for the life of the screen
    // A second click would untick the checkable action while sololog stays on, so the tick is put
    // back each time.
    Creasolorecordsurendivo1->setChecked(true);
  });
  // The filter is changed first and the cursor then moved to the first record of the new list. The
  // actions follow last, since they depend on the tab and on whether its list is empty.
  connect(PageControl1, &QTabBar::currentChanged, this, [this](int tab) {
    records.SetList(TSList(tab));
    records.dxMemData1.first();
    const TSList list = TSList(tab);
    Views->setCurrentWidget(CurrentView());
    cxGrid1DBTableViewTS->setMultiSelect(list != TSList::ToSend);
    BtnOperWarning->setVisible(list == TSList::Warnings);
    UpdateActions();
  });
  connect(ActionModifica, &QAction::triggered, this, &TSistemaTSFrm::ActionModificaExecute);
  connect(ActionAdd, &QAction::triggered, this, &TSistemaTSFrm::ActionAddExecute);
  connect(ActionMostraWarning, &QAction::triggered, this, &TSistemaTSFrm::MostraDescrizioniWarning);
  connect(ActionWarningVariazione, &QAction::triggered, this, &TSistemaTSFrm::WarningsToVariation);
  // Only a bulk send shows the waiting panel and stops the grid from repainting; a single send
  // just refreshes the actions. The progress text is cleared at the start so that the one from an
  // earlier send does not show.
  sender.onRunning = [this](bool bulk, bool on) {
    if (bulk) {
      if (on) LabelWaitProgress->clear();
      centreWaitPanel();
      PanelWait->setVisible(on);
      PanelWait->raise();
      cxGrid1DBTableViewTS->setUpdatesEnabled(!on);
    }
    UpdateActions();
  };
  sender.onProgress = [this](const QString& text) { LabelWaitProgress->setText(text); };
  sender.onCountsChanged = [this] { UpdateTabs(); };
  UpdateTabs();
  UpdateActions();
}

// The sender's callbacks hold this object and use its widgets, so a send must have ended before
// they are destroyed.
TSistemaTSFrm::~TSistemaTSFrm() { sender.StopAndWait(); }

// Closing is never refused, only delayed until the sender has stopped. The period form is hidden
// along with the screen.
bool TSistemaTSFrm::CloseQuery() {
  // The bulk send finishes the record in hand and writes back what was sent.
  sender.StopAndWait();
  if (TDatiGenForm* form = PeriodForm()) form->hide();
  return true;
}

// ComboIntest and m_headings are filled in step, so an index in one is valid in the other, and
// ApplyHeading depends on that. Without a period form or a configuration database both stay empty.
// If the query fails, the error is shown and the headings read so far are kept.
void TSistemaTSFrm::loadHeadings() {
  m_headings.clear();
  listIntest.clear();
  ComboIntest->clear();
  TDatiGenForm* form = PeriodForm();
  if (!form || !form->IBDatabaseConfig) return;
  try {
    db::Query q(form->IBDatabaseConfig.get(), form->IBTransactionConfig.get());
    q.setSQL(QStringLiteral("select sigla,descrizione,sistemats,ACCOUNT_SISTEMATS from intestazioni"));
    q.execute();
    while (q.next()) {
      // The sigla is trimmed because it later becomes records.headingSigla, where trailing blanks
      // would make it a different key.
      Heading h{q.value(0).asString().trimmed(), q.value(1).asString(), q.value(2).asBytes(), q.value(3).asBytes()};
      listIntest << h.sigla + QLatin1Char('=') + h.descrizione;
      ComboIntest->addItem(h.descrizione);
      m_headings << h;
    }
  } catch (const lm::Error& e) {
    ui::error(e.message());
  }
  if (!m_headings.isEmpty()) ComboIntest->setCurrentIndex(0);
  // With a single heading, or none, there is nothing to choose.
  LabelIntest->setVisible(m_headings.size() > 1);
  ComboIntest->setVisible(m_headings.size() > 1);
}

// Called with byUser false when the screen is created and true when the user picks another
// heading; only the second case discards the loaded records.
void TSistemaTSFrm::ApplyHeading(bool byUser) {
  const int i = ComboIntest->currentIndex();
  // An index outside the list gives an empty Heading, whose empty account leaves sending disabled.
  const Heading h = i >= 0 && i < m_headings.size() ? m_headings[i] : Heading{};
  records.headingSigla = h.sigla;
  records.objSistemaTS = TSistemaTSRecords::ReadSettings(h.sistemats);
  records.objTS = h.account.isEmpty() ? json::Object::New() : TSistemaTSRecords::ReadSettings(h.account);
  // Two conditions must hold: the heading has an account, and that account has "abilita" set.
  isTS = !h.account.isEmpty() && records.objTS.B(K("abilita"));
  if (!isTS) {
    LabelTS1->setText(QStringLiteral("Spedizione a SistemaTS disabilitata. Eseguire la Configurazione dalle impostazioni"));
  } else {
    if (records.objSistemaTS.S(K("piva")).isEmpty())
      ui::warning(QStringLiteral("Attenzione la partita iva non è stata specificata. rivedere la configurazione del sistemaTS"));
    LabelTS1->setText(QStringLiteral("Spedizione a SistemaTS abilitata per ") + records.objTS.S(K("cognome")) + ' ' +
                      records.objTS.S(K("nome")) + ' ' + records.objSistemaTS.S(K("piva")));
  }
  // The records in memory were loaded under the previous heading, so they are dropped. Clearing
  // m_listOpen keeps the send actions off until Avvia has loaded a new list.
  if (byUser) {
    records.Reset();
    records.AdmitAll(false);
    m_listOpen = false;
    UpdateTabs();
  }
  UpdateActions();
}

// Has to be called after every change of the tab, the list, the heading or the running state,
// because the actions do not follow these by themselves.
void TSistemaTSFrm::UpdateActions() {
  ActionModifica->setEnabled(m_listOpen && !records.dxMemData1.isEmpty() && !sender.isRunning);
  ActionAdd->setEnabled(!sender.isRunning);
  // Sending needs an idle sender, a loaded list, an enabled account, the first tab and the heading
  // filter in force. If any of these is absent, both send actions are off.
  const bool on = !sender.isRunning && m_listOpen && isTS && PageControl1->currentIndex() == 0 && !CBIntest->isChecked();
  ActionTS->setEnabled(on);
  ActionTSRec->setEnabled(on);
}

// The tab of the records to send is not in the table, so it keeps its caption and stays visible.
// For the others the counter decides: 3 errors give "Record con errori (3)", while 0 gives the
// plain caption and hides the tab.
void TSistemaTSFrm::UpdateTabs() {
  const struct {
    TSList list;
    int count;
    QString caption, empty;
  } tabs[] = {
      {TSList::Errors, records.CountErr, QStringLiteral("Record con errori (%1)"), QStringLiteral("Record con errori")},
      {TSList::Sent, records.CountInv, QStringLiteral("Record inviati (%1)"), QStringLiteral("Record inviati")},
      {TSList::Warnings, records.CountW, QStringLiteral("Warning (Inviati ma non accolti) (%1)"),
       PageControl1->tabText(int(TSList::Warnings))},
      {TSList::Excluded, records.CountEsclusi, QStringLiteral("Record esclusi (%1)"), QStringLiteral("Record esclusi 0")},
  };
  for (const auto& t : tabs) {
    PageControl1->setTabText(int(t.list), t.count > 0 ? t.caption.arg(t.count) : t.empty);
    // The current tab stays visible even at zero, because QTabBar would otherwise move to another
    // tab and set off the change handler.
    PageControl1->setTabVisible(int(t.list), t.count > 0 || PageControl1->currentIndex() == int(t.list));
  }
}

// The position in the result has to equal the file's index in the period form, so a file without
// an open database still gets an empty entry. If file 1 of 0 to 2 is not open, file 2 remains at
// position 2.
QList<TSDataFile> TSistemaTSFrm::dataFiles() const {
  QList<TSDataFile> files;
  TDatiGenForm* form = PeriodForm();
  for (int i = 0; form && i < form->FileCount(); ++i) {
    db::Database* d = form->FileDatabase(i);
    files << (d ? TSDataFile{d->databaseName(), d->params(), d->sqlDialect()} : TSDataFile{});
  }
  return files;
}

// Checks the period, asks before replacing a loaded list, then reads the ticked files one by one
// and opens the result on the first tab. It does nothing while a send is running, since the send
// works on the same records.
void TSistemaTSFrm::Avvia() {
  TDatiGenForm* form = PeriodForm();
  if (!form) return;
  const QDate d1 = form->From(), d2 = form->To();
  // A period from 20 December to 10 January is refused, however short it is.
  if (d1.year() != d2.year()) {
    ui::error(QStringLiteral("Impossibile eseguire su anni diversi"));
    return;
  }
  if (sender.isRunning) return;
  // The question below is about any loaded record, not just those of the tab on show. Without
  // lifting the filter, an empty first tab would hide the fact that other lists still hold
  // records.
  records.AdmitAll(true);
  const bool empty = records.dxMemData1.isEmpty();
  records.AdmitAll(false);
  if (!empty && !noMsgAvvio &&
      ui::messageDlg(QStringLiteral("La query è stata eseguita. Vuoi eseguirla nuovamente?"), ui::Kind::Confirmation,
                     {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Ok) != ui::Button::Ok)
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PageControl1->setCurrentIndex(0);
  // Period, choice and heading filter must be in records before LoadInvoices is called. A combo
  // without a selection gives -1, which qMax turns into the first choice.
  records.D1In = d1;
  records.D2Fin = d2;
  records.choice = TSChoice(qMax(0, CBRecord->currentIndex()));
  records.headingFilter = !CBIntest->isChecked();
  records.Reset();
  // Keeps the grid from following each added row; it is matched by enableControls after the loop.
  records.dxMemData1.disableControls();
  QStringList failed;
  bool aborted = false;
  // Files are read only with the first entry of the combo selected. With another one the list ends
  // up open but empty.
  if (form->ComboBoxFile->currentIndex() == 0) {
    QList<int> ticked;
    for (int i = 0; i < form->FileCount(); ++i)
      if (form->FileTicked(i)) ticked << i;
    TWaitAnimateDlg wait(this);
    wait.SetAbortable({});
    wait.show();
    for (int n = 0; n < ticked.size() && !aborted; ++n) {
      const int i = ticked[n];
      wait.SetText(QStringLiteral("Lettura file %1 di %2").arg(n + 1).arg(ticked.size()));
      QCoreApplication::processEvents();
      db::Database* d = form->OpenDataFile(i);
      if (!d) continue;  // refused or unreachable: the period form has said why
      int rows = 0;
      // The callback's result tells LoadInvoices whether to stop. Events are processed at every
      // 256th call, so the dialog stays alive and a request to abort is noticed without slowing
      // down each row.
      const bool ok = records.LoadInvoices(*d, i, [&] {
        if (++rows % 256 == 0) QCoreApplication::processEvents();
        return wait.FAbort;
      });
      if (!ok) failed << form->FileCaption(i);
      // Copied from the dialog so that the loop ends before the next file and the warning at the
      // end can still be given once the dialog is gone.
      aborted = wait.FAbort;
    }
    wait.hide();
  }
  records.dxMemData1.enableControls();
  // Set explicitly because choosing tab 0 above emits no signal when it was already the current
  // one.
  records.SetList(TSList::ToSend);
  records.AdmitAll(false);
  records.dxMemData1.first();
  // The list counts as open even after an abort or a failed file, so what was read can be used.
  // The warnings below tell the user that it is incomplete.
  m_listOpen = true;
  // Restored before the warnings, so they do not appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  UpdateTabs();
  UpdateActions();
  if (!failed.isEmpty())
    ui::warning(QStringLiteral("Non è stato possibile leggere le fatture di questi file dati: l'elenco non ne comprende "
                               "le spese.\n") +
                failed.join('\n'));
  if (aborted) ui::warning(QStringLiteral("Lettura interrotta: l'elenco delle spese è incompleto."));
}

// Stops without sending if the library does not load or the user cancels. The file list is handed
// over just before sending, so it reflects the databases open at that moment.
void TSistemaTSFrm::ActionTSRecExecute() {
  if (LoadSistemaTSLibrary() != 1) return;
  sender.recordnoninviati = 0;
  if (ui::messageDlg(QStringLiteral("Effettuare l'invio del record selezionato a ") + SiteName() + '?',
                     ui::Kind::Confirmation, {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Ok) != ui::Button::Ok)
    return;
  sender.SetFiles(dataFiles());
  sender.Send(false);
  UpdateTabs();
}

// Differs from the single send in passing true to Send and in asking a second question when there
// are records with errors. The tabs are not updated here, as the sender calls onCountsChanged.
void TSistemaTSFrm::ActionTSExecute() {
  if (LoadSistemaTSLibrary() != 1) return;
  sender.recordnoninviati = 0;
  const ui::Buttons okCancel{ui::Button::Ok, ui::Button::Cancel};
  if (records.CountErr > 0 &&
      ui::messageDlg(QStringLiteral("Ci sono record con errori vuoi continuare con l'invio?\r\nN.B. i record con errore non "
                                    "verranno inviati."),
                     ui::Kind::Confirmation, okCancel, ui::Button::Ok) != ui::Button::Ok)
    return;
  if (ui::messageDlg(QStringLiteral("Effettuare l'invio a ") + SiteName() + '?', ui::Kind::Confirmation, okCancel,
                     ui::Button::Ok) != ui::Button::Ok)
    return;
  sender.SetFiles(dataFiles());
  sender.Send(true);
}

// The panel sits 30 pixels above the middle. On a screen of 1000 by 600 the panel of 320 by 110
// goes to x = 340 and y = 215.
void TSistemaTSFrm::centreWaitPanel() {
  PanelWait->move((width() - PanelWait->width()) / 2, (height() - PanelWait->height()) / 2 - 30);
}

// No layout moves the waiting panel, so it has to be placed again whenever the size changes, even
// during a send.
void TSistemaTSFrm::resizeEvent(QResizeEvent* e) {
  TRiepForm::resizeEvent(e);
  centreWaitPanel();
}

// Registers a factory and not a screen, so a new one is built with the given parent each time the
// factory is called.
void RegisterSistemaTSScreen() {
  RegisterRiepScreen(27, [](QWidget* p) { return new TSistemaTSFrm(p); });
}
