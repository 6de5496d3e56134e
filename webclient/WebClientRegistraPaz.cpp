// The patients page: the cloud's patient list, a patient's record and his
// account for the patients' app; the patient mode of the main program.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "DataSetModel.h"
#include "DateEdit.h"
#include "FieldBinder.h"
#include "FiscalCode.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "SmallDialogs.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientPazRegistra.h"
#include "WebClientPazRules.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraPaz.h"
#include "WebClientRest.h"
#include "WebClientSpedisci.h"
#include "WebClientUtils.h"

namespace {

// The name is read as Latin-1, so field names passed here must stay plain ASCII. The value is the
// field's own text form.
QString text(const ds::DataSet& d, const char* f) { return d.fieldByName(QString::fromLatin1(f)).asString(); }

// Works on textEdited, which Qt emits for typing but not for setText(), so the correction below
// does not call itself again. For the same reason a value set by code keeps its case, and callers
// must convert it first.
void forceCase(QLineEdit* e, bool upper) {
  QObject::connect(e, &QLineEdit::textEdited, e, [e, upper](const QString& t) {
    const QString c = upper ? t.toUpper() : t.toLower();
    if (c != t) {
      // setText() moves the cursor to the end, so without this a letter corrected in the middle of
      // a word would throw the user to the end of the field.
      const int pos = e->cursorPosition();
      e->setText(c);
      e->setCursorPosition(pos);
    }
  });
}

}  // namespace

// Builds a read-only grid that selects whole rows and makes the dataset follow the user: a change
// of row in the grid becomes the current record of the model's dataset. The other direction is not
// wired here; a page that moves the dataset from code has to connect it, as buildList() does.
QTableView* ListGrid(QWidget* parent, const char* name, ds::DataSetModel* model) {
  auto* g = ui::Named<QTableView>(name, parent);
  g->setModel(model);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->horizontalHeader()->setStretchLastSection(true);
  // This must come after setModel(), which gives the view its selection model. An invalid index,
  // as when there is no current row any more, is ignored and the dataset stays where it is.
  QObject::connect(g->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                   [model](const QModelIndex& i) { if (i.isValid()) model->setCurrentRow(i.row()); });
  return g;
}

// --- the security password of the patient lists

QToolButton* NewSecurityPasswordButton(QWidget* parent) {
  // The button itself holds the password, in its dynamic property "pwd"; the padlock text is only
  // the visible sign of it. No property yet means no password.
  auto* b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("cxPass"));
  b->setToolTip(QStringLiteral("Password Sicurezza"));
  b->setCheckable(false);
  b->setText(QString::fromUtf8("\U0001F513"));  // unlocked
  return b;
}

// An unset property gives an invalid QVariant, whose string is empty, so callers need just the one
// test for empty.
QString SecurityPassword(const QToolButton* b) { return b->property("pwd").toString(); }

// Works as a toggle. With a password present the click forgets it without asking; with none it
// opens the prompt, and cancelling or confirming an empty text leaves the padlock open. The list
// is not reloaded here, that is left to the caller.
void SecurityPasswordClick(QToolButton* b, QWidget* parent) {
  if (!SecurityPassword(b).isEmpty()) {
    b->setProperty("pwd", QString());
    b->setText(QString::fromUtf8("\U0001F513"));
    return;
  }
  TPasswordDlg dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Introdurre la password"));
  dlg.Prompt->setText(QStringLiteral("Password"));
  if (dlg.Execute() != QDialog::Accepted || dlg.Password->text().isEmpty()) return;
  b->setProperty("pwd", dlg.Password->text());
  b->setText(QString::fromUtf8("\U0001F512"));  // locked
}

// --- the page

TWebClientPazPage::TWebClientPazPage(TWebClientRegistraDlg* owner, QWidget* parent) : QWidget(parent), dlg(owner) {
  setObjectName(QStringLiteral("TabSheetPaz"));
  // The tables are created and defined before any tab is built, because the build methods hand
  // kbmPaz to the model and to the field binders.
  kbmPaz = new ds::MemDataSet(this);
  DefinePatientTable(*kbmPaz);
  defineCicli();
  defineDoc();

  PageControlPaz = new QTabWidget(this);
  PageControlPaz->setObjectName(QStringLiteral("PageControlPaz"));
  // Creates an empty page and appends it, so the order of the calls below is the order of the
  // tabs. The contents come later from the build methods.
  auto tab = [this](const char* name, const QString& caption) {
    auto* w = new QWidget(PageControlPaz);
    w->setObjectName(QString::fromLatin1(name));
    PageControlPaz->addTab(w, caption);
    return w;
  };
  TabLista = tab("TabLista", QStringLiteral("Lista"));
  TabAnagrafica = tab("TabAnagrafica", QStringLiteral("Anagrafica"));
  TabCicli = tab("TabCicli", QStringLiteral("Cicli di Cure"));
  TabDoc = tab("TabDoc", QStringLiteral("Documenti"));
  TabApp = tab("TabApp", QStringLiteral("Appuntamenti"));
  TabPag = tab("TabPag", QStringLiteral("Pagamenti"));
  TabRich = tab("TabRich", QStringLiteral("Richiami"));
  TabChat = tab("TabChat", QStringLiteral("Chat"));
  buildList(TabLista);
  buildRecord(TabAnagrafica);
  buildCicli(TabCicli);
  buildPag(TabPag);
  buildDoc(TabDoc);
  buildApp(TabApp);
  buildRich(TabRich);
  buildChat(TabChat);
  LabelPazFooter = new QLabel(this);
  LabelPazFooter->setObjectName(QStringLiteral("LabelPazFooter"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(PageControlPaz, 1);
  l->addWidget(LabelPazFooter);

  // F2 list, F3 record, F5 documents, F6 appointments, F7 payments, F8 recalls.
  const std::pair<Qt::Key, QWidget*> keys[] = {{Qt::Key_F2, TabLista}, {Qt::Key_F3, TabAnagrafica}, {Qt::Key_F5, TabDoc},
                                               {Qt::Key_F6, TabApp},   {Qt::Key_F7, TabPag},        {Qt::Key_F8, TabRich}};
  for (const auto& [key, page] : keys) {
    auto* s = new QShortcut(QKeySequence(key), this);
    // The keys act only while the focus is on this page or on one of its children, so other pages
    // of the dialog can use the same keys.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    // A plain copy for the lambda to capture, since the structured binding itself cannot be
    // captured portably.
    QWidget* target = page;
    connect(s, &QShortcut::activated, this, [this, target] {
      // Without a patient list the key does nothing, which spares the jump to a tab that
      // pageShown() would send straight back.
      if (kbmPaz->active()) PageControlPaz->setCurrentWidget(target);
    });
  }
  // Connected after the tabs are added: adding the first one makes it current, and the signal
  // would then run pageShown() while the page is still being built.
  connect(PageControlPaz, &QTabWidget::currentChanged, this, [this](int i) { pageShown(i); });

  // Prepares the form for a patient entered by hand. The handlers of kbmPaz that begin with the
  // controlsDisabled() test use it to tell the user's actions from changes made by code:
  // ApriPaziente() and rewrite() work with the controls disabled and must not trigger form changes
  // or a save.
  kbmPaz->onNewRecord = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    m_inserting = true;
    d.fieldByName(QStringLiteral("saveaccount")).setAsBoolean(false);
    d.fieldByName(QStringLiteral("stato")).setAsInteger(0);
    d.fieldByName(QStringLiteral("id_account")).setAsInteger(0);
    // The signals are blocked so that pageShown() does not try to load from the cloud a record
    // which has just been started.
    PageControlPaz->blockSignals(true);
    PageControlPaz->setCurrentWidget(TabAnagrafica);
    PageControlPaz->blockSignals(false);
    PnlAccountExist->hide();
    PnlAccountNo->show();
    // The panel's own save and cancel buttons stay hidden: the account of a new patient is sent
    // together with the record, so only the choice in the combo box is offered.
    showDataPanel(true, true, true, false, true);
    CbCreaAccount->setCurrentIndex(0);
    for (QLineEdit* e : {LabeledUser, LabeledCodFisc, LabeledEmailAccount}) e->clear();
    // Set here directly because setCurrentIndex() does not emit activated(), so
    // CbCreaAccountChange() does not run for the reset of the combo above.
    LabeledPin->setText(RandomDigits(5));
    EditCognome->setFocus();
  };
  // Checks a new patient and copies the account fields, which are not bound to the table, into the
  // record. Records already listed pass without any check. An exception leaves the handler before
  // the account call at the end.
  kbmPaz->beforePost = [this](ds::DataSet& d) {
    if (d.controlsDisabled() || d.state() != ds::State::Insert) return;
    if (text(d, "Cognome").isEmpty()) throw ECloudError(QStringLiteral("Campo cognome obbligatorio"));
    // Index 0 is the entry for creating an account. The choice is kept in "saveaccount", from
    // where SalvaPaziente() and RicevutoIdPaziente() read it after the post.
    const bool save = CbCreaAccount->currentIndex() == 0;
    d.fieldByName(QStringLiteral("saveaccount")).setAsBoolean(save);
    if (!save) return;
    d.fieldByName(QStringLiteral("username")).setAsString(LabeledUser->text());
    d.fieldByName(QStringLiteral("cf_account")).setAsString(LabeledCodFisc->text());
    d.fieldByName(QStringLiteral("email_account")).setAsString(LabeledEmailAccount->text());
    d.fieldByName(QStringLiteral("pwd_account")).setAsString(LabeledPin->text());
    if (LabeledUser->text().isEmpty()) throw ECloudError(QStringLiteral("Campo username obbligatorio"));
    if (LabeledPin->text().isEmpty()) throw ECloudError(QStringLiteral("Campo password obbligatorio"));
    if (LabeledEmailAccount->text().isEmpty()) throw ECloudError(QStringLiteral("Campo email account obbligatorio"));
    if (!IsValidEmailAddress(LabeledEmailAccount->text())) throw ECloudError(QStringLiteral("Email errata"));
    if (LabeledCodFisc->text().isEmpty()) throw ECloudError(QStringLiteral("Campo codice fiscale account obbligatorio"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // Comes last, so it is reached only when username, password, email and fiscal code are filled
    // in and the email has passed its check. The scope guard gives the cursor back even if this
    // call throws.
    DMWClient().CreaPazAccount(d);
  };
  // The save to the cloud hangs on the post, not on the button: whatever posts kbmPaz with
  // controls enabled sends the patient. Code that only wants to change the local row must go
  // through rewrite() or disable the controls itself.
  kbmPaz->afterPost = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    m_inserting = false;
    SalvaPaziente();
  };
  kbmPaz->afterCancel = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    m_inserting = false;
  };
  // A different patient is current now, so the cycles, payments, documents, appointments and
  // recalls still open belong to the previous one and are closed. Loops that move through kbmPaz
  // disable the controls to avoid this work on each row.
  kbmPaz->afterScroll = [this](ds::DataSet& d) {
    if (d.controlsDisabled()) return;
    ClosePatientTables();
    SetAccountPanels();
    LabelPazFooter->setText(text(d, "NomeCompleto"));
  };
  // There is no controlsDisabled() test here: once the patient list is closed the dependent tables
  // must go in any case.
  kbmPaz->afterClose = [this](ds::DataSet&) {
    ClosePatientTables();
    LabelPazFooter->clear();
  };
}

void TWebClientPazPage::buildList(QWidget* page) {
  EditSearch = ui::Named<QLineEdit>("EditSearch", page);
  EditSearch->setToolTip(QStringLiteral("Ricerca per stringa inclusa in username cognome nome"));
  // eventFilter() receives the key releases of this field and turns them into a search in the list
  // or a new request to the cloud.
  EditSearch->installEventFilter(this);
  BtnClearSearch = new QToolButton(page);
  BtnClearSearch->setObjectName(QStringLiteral("BtnClearSearch"));
  BtnClearSearch->setText(QStringLiteral("x"));
  BtnClearSearch->hide();
  ActionRicerca = ui::NamedButton(page, "ActionRicerca", QStringLiteral("Elenco pazienti"));
  BtnNuovoLista = ui::NamedButton(page, "BtnNuovoLista", QStringLiteral("Nuovo Paziente"));
  BtnChiudi = ui::NamedButton(page, "BtnChiudi", QStringLiteral("C"), QStringLiteral("Chiudi Elenco Pazienti"));
  cxPass = NewSecurityPasswordButton(page);
  ModelPaz = new ds::DataSetModel(kbmPaz, this);
  ModelPaz->setColumns({QStringLiteral("Cognome"), QStringLiteral("Nome"), QStringLiteral("data_nascita"),
                        QStringLiteral("username"), QStringLiteral("stato"), QStringLiteral("cf")});
  ModelPaz->setColumnLabel(QStringLiteral("data_nascita"), QStringLiteral("Nato il"));
  ModelPaz->setColumnLabel(QStringLiteral("username"), QStringLiteral("Username"));
  ModelPaz->setColumnLabel(QStringLiteral("stato"), QStringLiteral(" "));
  ModelPaz->setColumnLabel(QStringLiteral("cf"), QStringLiteral("Cod.Fisc."));
  GridPaz = ListGrid(page, "GridPaz", ModelPaz);
  // The way back from dataset to grid: when the current record changes in code the grid follows.
  // The comparison of the rows stops the two connections from answering each other forever, and a
  // row of -1 is left alone.
  connect(ModelPaz, &ds::DataSetModel::currentRowChanged, this, [this](int row) {
    if (row >= 0 && GridPaz->currentIndex().row() != row) GridPaz->setCurrentIndex(ModelPaz->index(row, 0));
  });
  LabelCount = new QLabel(page);
  LabelCount->setObjectName(QStringLiteral("LabelCount"));
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Filtra elenco"), page));
  top->addWidget(EditSearch, 1);
  top->addWidget(BtnClearSearch);
  for (QWidget* w : std::initializer_list<QWidget*>{ActionRicerca, BtnNuovoLista, BtnChiudi, cxPass}) top->addWidget(w);
  auto* l = new QVBoxLayout(page);
  l->addLayout(top);
  l->addWidget(GridPaz, 1);
  l->addWidget(LabelCount);

  connect(EditSearch, &QLineEdit::textChanged, this, [this](const QString& t) { BtnClearSearch->setVisible(!t.isEmpty()); });
  connect(BtnClearSearch, &QToolButton::clicked, this, [this] { EditSearch->clear(); });
  connect(ActionRicerca, &QPushButton::clicked, this, Guarded([this] { Elenco(); }));
  connect(BtnNuovoLista, &QPushButton::clicked, this, Guarded([this] { NuovoPaziente(); }));
  connect(BtnChiudi, &QPushButton::clicked, this, [this] { ChiudiElenco(); });
  connect(cxPass, &QToolButton::clicked, this, Guarded([this] { CxPassClick(); }));
  // The signals are not blocked here, so the change of tab reaches pageShown(), which loads the
  // full record.
  connect(GridPaz, &QTableView::doubleClicked, this, [this] { PageControlPaz->setCurrentWidget(TabAnagrafica); });
}

void TWebClientPazPage::buildRecord(QWidget* page) {
  // Creates an edit and ties it to a field of kbmPaz, so what is typed ends up in the record and a
  // change of patient shows in the form without further code.
  auto bound = [this, page](const char* name, const char* field) {
    QLineEdit* e = ui::Named<QLineEdit>(name, page);
    ds::FieldBinder::bind(e, kbmPaz, QString::fromLatin1(field));
    return e;
  };
  EditCognome = bound("EditCognome", "Cognome");
  EditNome = bound("EditNome", "Nome");
  EditCittaNascita = bound("EditCittaNascita", "citta_nascita");
  EditIndirizzo = bound("EditIndirizzo", "indirizzo");
  EditCitta = bound("EditCitta", "citta");
  EditCap = bound("EditCap", "cap");
  EditProvincia = bound("EditProvincia", "provincia");
  forceCase(EditProvincia, true);
  EditCf = bound("EditCf", "cf");
  forceCase(EditCf, true);
  EditCellulare = bound("EditCellulare", "cellulare");
  EditEmail = bound("EditEmail", "email");
  EditTelefono = bound("EditTelefono", "telefono");
  EditDataNascita = new ui::DateEdit(page);
  EditDataNascita->setObjectName(QStringLiteral("EditDataNascita"));
  ds::FieldBinder::bind(EditDataNascita, kbmPaz, QStringLiteral("data_nascita"));
  ComboStato = new QComboBox(page);
  ComboStato->setObjectName(QStringLiteral("ComboStato"));
  // The item data 0 and 1 are the values of the field "stato"; the hollow and the filled circle
  // are just their display. A new record starts with 0.
  ComboStato->addItem(QString::fromUtf8("\u25CB"), 0);
  ComboStato->addItem(QString::fromUtf8("\u25CF"), 1);
  ds::FieldBinder::bind(ComboStato, kbmPaz, QStringLiteral("stato"));
  ComboSesso = new QComboBox(page);
  ComboSesso->setObjectName(QStringLiteral("ComboSesso"));
  // The empty first entry stands for a sex not given.
  ComboSesso->addItems({QString(), QStringLiteral("M"), QStringLiteral("F")});
  ds::FieldBinder::bind(ComboSesso, kbmPaz, QStringLiteral("sesso"));
  LabelCreato = new QLabel(page);
  LabelModif = new QLabel(page);
  LabelAccesso = new QLabel(page);
  BtnSalva = ui::NamedButton(page, "BtnSalva", QStringLiteral("Salva"), QStringLiteral("Salva dati sul Cloud"));
  BtnAnnulla = ui::NamedButton(page, "BtnAnnulla", QStringLiteral("Annulla"));
  BtnElimina = ui::NamedButton(page, "BtnElimina", QStringLiteral("Elimina"), QStringLiteral("Elimina paziente dal Cloud"));
  BtnNuovo = ui::NamedButton(page, "BtnNuovo", QStringLiteral("Nuovo Paziente"));
  BtnDisassocia = ui::NamedButton(page, "BtnDisassocia", QStringLiteral("Disassocia"), QString::fromUtf8("Disassocia l'anagrafica di Lumetra con l'anagrafica su Curanimbus.\r\n"
                                           "L'anagrafica sul Cloud non verrà eliminata"));
  // Only ApriPaziente() shows this button, because it removes a link that exists just for a
  // patient opened from the main program.
  BtnDisassocia->hide();

  auto* f = new QGridLayout;
  int r = 0;
  // Adds one line with one or two label and field pairs. A null second widget leaves the right
  // half empty, and the row counter advances once in both cases.
  auto row = [&](const QString& a, QWidget* wa, const QString& b, QWidget* wb) {
    f->addWidget(new QLabel(a, page), r, 0);
    f->addWidget(wa, r, 1);
    if (wb) {
      f->addWidget(new QLabel(b, page), r, 2);
      f->addWidget(wb, r, 3);
    }
    ++r;
  };
  row(QStringLiteral("Cognome"), EditCognome, QStringLiteral("Nome"), EditNome);
  row(QStringLiteral("Data di Nascita"), EditDataNascita, QStringLiteral("Stato"), ComboStato);
  row(QString::fromUtf8("Città nascita"), EditCittaNascita, QStringLiteral("Sesso"), ComboSesso);
  row(QStringLiteral("Indirizzo"), EditIndirizzo, QString::fromUtf8("Città"), EditCitta);
  row(QStringLiteral("Cap"), EditCap, QStringLiteral("Provincia"), EditProvincia);
  row(QStringLiteral("Codice Fiscale"), EditCf, QStringLiteral("Cellulare"), EditCellulare);
  row(QStringLiteral("Email"), EditEmail, QStringLiteral("Telefono"), EditTelefono);
  auto* stamps = new QHBoxLayout;
  for (QLabel* lb : {LabelCreato, LabelModif, LabelAccesso}) stamps->addWidget(lb);
  auto* actions = new QHBoxLayout;
  for (QPushButton* b : {BtnSalva, BtnAnnulla, BtnElimina, BtnNuovo, BtnDisassocia}) actions->addWidget(b);
  actions->addStretch();

  // the linked account
  PnlAccountExist = new QGroupBox(QStringLiteral("Account collegato all'anagrafica"), page);
  PnlAccountExist->setObjectName(QStringLiteral("PnlAccountExist"));
  // A flat button looks like a label but can be clicked: on the username it offers to delete the
  // account, on the fiscal code and on the web id it copies the text.
  LabelUsername = ui::NamedButton(PnlAccountExist, "LabelUsername", QString());
  LabelUsername->setFlat(true);
  LabelEmailAccount = new QLabel(PnlAccountExist);
  LabelEmailAccount->setObjectName(QStringLiteral("LabelEmailAccount"));
  LabelCfAccount = ui::NamedButton(PnlAccountExist, "LabelCfAccount", QString());
  LabelCfAccount->setFlat(true);
  LabelIdWeb = ui::NamedButton(PnlAccountExist, "LabelIdWeb", QString());
  LabelIdWeb->setFlat(true);
  LabelIdWeb->setStyleSheet(QStringLiteral("color: grey"));
  BtnEmailReg = ui::NamedButton(PnlAccountExist, "BtnEmailReg", QStringLiteral("Email Reg"), QStringLiteral("Invia al titolare dell'account i dati per il login"));
  BtnScollega = ui::NamedButton(PnlAccountExist, "BtnScollega", QStringLiteral("Scollega"), QStringLiteral("Scollega l'anagrafica dall'account"));
  auto* fe = new QFormLayout(PnlAccountExist);
  fe->addRow(QStringLiteral("Username"), LabelUsername);
  fe->addRow(QStringLiteral("Email"), LabelEmailAccount);
  fe->addRow(QStringLiteral("CF"), LabelCfAccount);
  fe->addRow(LabelIdWeb);
  auto* be = new QHBoxLayout;
  be->addWidget(BtnEmailReg);
  be->addWidget(BtnScollega);
  fe->addRow(be);

  PnlAccountNo = new QGroupBox(QStringLiteral("Nessun account collegato all'anagrafica"), page);
  PnlAccountNo->setObjectName(QStringLiteral("PnlAccountNo"));
  BtnCollega = ui::NamedButton(PnlAccountNo, "BtnCollega", QStringLiteral("Collega"), QStringLiteral("Collega un'account esistente"));
  BtnCreaNuovo = ui::NamedButton(PnlAccountNo, "BtnCreaNuovo", QStringLiteral("Crea Nuovo"), QStringLiteral("Crea un Nuovo Account"));
  PanelDatiAccount = new QWidget(PnlAccountNo);
  PanelDatiAccount->setObjectName(QStringLiteral("PanelDatiAccount"));
  LabeledUser = ui::Named<QLineEdit>("LabeledUser", PanelDatiAccount);
  forceCase(LabeledUser, false);
  LabeledCodFisc = ui::Named<QLineEdit>("LabeledCodFisc", PanelDatiAccount);
  // An Italian fiscal code has 16 characters. The limit also cuts longer text set by code.
  LabeledCodFisc->setMaxLength(16);
  forceCase(LabeledCodFisc, true);
  LabeledEmailAccount = ui::Named<QLineEdit>("LabeledEmailAccount", PanelDatiAccount);
  LabeledPin = ui::Named<QLineEdit>("LabeledPin", PanelDatiAccount);
  LabeledPin->setToolTip(QStringLiteral("Password provvisoria"));
  // Must not be shorter than the number of digits asked of RandomDigits(), otherwise the proposed
  // password would be cut.
  LabeledPin->setMaxLength(5);
  BtnAccSalva = ui::NamedButton(PanelDatiAccount, "BtnAccSalva", QStringLiteral("Salva"), QStringLiteral("Salva Account"));
  BtnAccAnnulla = ui::NamedButton(PanelDatiAccount, "BtnAccAnnulla", QStringLiteral("Annulla"));
  // The code tests the index and not the text: 0 creates the account, 1 does not. Entries added or
  // moved here must respect that.
  CbCreaAccount = new QComboBox(PanelDatiAccount);
  CbCreaAccount->setObjectName(QStringLiteral("CbCreaAccount"));
  CbCreaAccount->addItems({QStringLiteral("Crea un nuovo account per l'accesso del cliente"),
                           QStringLiteral("Non creare account per il cliente")});
  auto* fd = new QFormLayout(PanelDatiAccount);
  fd->addRow(CbCreaAccount);
  fd->addRow(QStringLiteral("Username"), LabeledUser);
  fd->addRow(QStringLiteral("Codice Fiscale"), LabeledCodFisc);
  fd->addRow(QStringLiteral("Email"), LabeledEmailAccount);
  fd->addRow(QStringLiteral("Pass. Provv."), LabeledPin);
  auto* bd = new QHBoxLayout;
  bd->addWidget(BtnAccSalva);
  bd->addWidget(BtnAccAnnulla);
  fd->addRow(bd);
  auto* ln = new QVBoxLayout(PnlAccountNo);
  auto* bn = new QHBoxLayout;
  bn->addWidget(BtnCollega);
  bn->addWidget(BtnCreaNuovo);
  bn->addStretch();
  ln->addLayout(bn);
  ln->addWidget(PanelDatiAccount);
  // Stays hidden until showDataPanel() opens it for one of its three uses: a new patient, a new
  // account, or the link to an existing one.
  PanelDatiAccount->hide();

  auto* left = new QVBoxLayout;
  left->addLayout(f);
  left->addLayout(stamps);
  left->addLayout(actions);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(PnlAccountExist);
  right->addWidget(PnlAccountNo);
  right->addStretch();
  auto* l = new QHBoxLayout(page);
  l->addLayout(left, 3);
  l->addLayout(right, 2);

  // Leaving a name field of a new patient.
  const std::pair<QLineEdit*, const char*> names[] = {{EditCognome, "Cognome"},
                                                      {EditNome, "Nome"},
                                                      {EditCittaNascita, "citta_nascita"},
                                                      {EditIndirizzo, "indirizzo"},
                                                      {EditCitta, "citta"}};
  for (const auto& [e, field] : names) {
    QLineEdit* edit = e;
    const char* name = field;
    connect(edit, &QLineEdit::editingFinished, this, Guarded([this, edit, name] { LeaveNameField(edit, name); }));
  }
  // The test accepts an edit as well as an insert, so correcting the birth date of an existing
  // patient recalculates his fiscal code too, while the name fields do so for a new patient only.
  connect(EditDataNascita, &QDateEdit::editingFinished, this, Guarded([this] {
            if (kbmPaz->isEditing()) AggiornaCodiceFiscale();
          }));
  // activated() comes from a choice of the user, not from the binder showing another record, so
  // moving through the list does not recalculate anything.
  connect(ComboSesso, qOverload<int>(&QComboBox::activated), this, Guarded([this] {
            if (kbmPaz->isEditing()) AggiornaCodiceFiscale();
          }));
  for (QLineEdit* e : {EditCf, EditCellulare, EditEmail}) {
    QLineEdit* edit = e;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { LeaveAccountCopy(edit); });
  }
  connect(CbCreaAccount, qOverload<int>(&QComboBox::activated), this, [this] { CbCreaAccountChange(); });
  connect(BtnSalva, &QPushButton::clicked, this, Guarded([this] { Salva(); }));
  connect(BtnAnnulla, &QPushButton::clicked, this, Guarded([this] { Annulla(); }));
  connect(BtnElimina, &QPushButton::clicked, this, Guarded([this] { Elimina(); }));
  connect(BtnNuovo, &QPushButton::clicked, this, Guarded([this] { NuovoPaziente(); }));
  connect(BtnDisassocia, &QPushButton::clicked, this, Guarded([this] { DisassociaClick(); }));
  connect(BtnCreaNuovo, &QPushButton::clicked, this, [this] { CreaNuovoClick(); });
  connect(BtnCollega, &QPushButton::clicked, this, [this] { CollegaClick(); });
  connect(BtnAccAnnulla, &QPushButton::clicked, this, [this] { AccountAnnullaClick(); });
  connect(BtnAccSalva, &QPushButton::clicked, this, Guarded([this] { AccountSalvaClick(); }));
  connect(BtnScollega, &QPushButton::clicked, this, Guarded([this] { ScollegaClick(); }));
  connect(BtnEmailReg, &QPushButton::clicked, this, Guarded([this] { EmailRegClick(); }));
  connect(LabelUsername, &QPushButton::clicked, this, Guarded([this] { DeleteAccountClick(); }));
  connect(LabelCfAccount, &QPushButton::clicked, this, [this] { CopyClick(LabelCfAccount->text()); });
  connect(LabelIdWeb, &QPushButton::clicked, this, [this] { CopyClick(LabelIdWeb->text()); });
}

// Serves two widgets: a double click on the text of a cycle, and the keys released in the search
// field. The key events are passed on afterwards, while the double click ends here.
bool TWebClientPazPage::eventFilter(QObject* o, QEvent* e) {
  // The test for null is needed because the search field has its filter installed in buildList(),
  // before the tab of the cycles is built. Mouse events of a text area arrive at its viewport,
  // hence the comparison with that.
  if (MemoCiclo && o == MemoCiclo->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    Guarded([this] { TestoClick(); })();
    return true;
  }
  if (o == EditSearch && e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    // At the release of the key the field already contains the typed character, so the text can be
    // used as it is.
    BtnClearSearch->setVisible(!EditSearch->text().isEmpty());
    // Enter asks the cloud for the list with the text as its filter. Other keys only look through
    // the rows already loaded, and do nothing if the list is closed or the field is empty.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      Guarded([this] { Elenco(); })();
    } else if (kbmPaz->active() && !EditSearch->text().isEmpty()) {
      CercaNellaLista(EditSearch->text());
    }
  }
  return QWidget::eventFilter(o, e);
}

// Empty in three cases: table closed, no row, or a patient the cloud has not given an id yet.
// Callers take an empty result as "not on the cloud".
QString TWebClientPazPage::IdWebPaz() const {
  return kbmPaz->active() && !kbmPaz->isEmpty() ? text(*kbmPaz, "id_web") : QString();
}

// Changes the current row without side effects: with the controls disabled the handlers of kbmPaz
// return at once, so this post does not send the patient again. An edit already open is reused and
// posted together with the changes of fill().
void TWebClientPazPage::rewrite(ds::DataSet& d, const std::function<void()>& fill) {
  d.disableControls();
  const auto enable = qScopeGuard([&d] { d.enableControls(); });
  if (!d.isEditing()) d.edit();
  fill();
  d.post();
}

// Wires save, cancel and delete for one of the tables of a patient. The callbacks supply what
// differs: deletion() builds the request, queue() sends it, and the last two run around the local
// removal and may be empty.
void TWebClientPazPage::bindNavigator(ds::MemDataSet* t, QPushButton* salva, QPushButton* annulla, QPushButton* elimina,
                                      const QString& question, std::function<json::Object()> deletion,
                                      std::function<void(json::Object, json::Object&)> queue,
                                      std::function<void()> beforeRemove, std::function<void()> afterRemove) {
  connect(salva, &QPushButton::clicked, this, Guarded([t] {
            if (t->isEditing()) t->post();
          }));
  connect(annulla, &QPushButton::clicked, this, [t] {
    if (t->isEditing()) t->cancel();
  });
  // Everything is captured by value, because the parameters are gone by the time the button is
  // clicked. A row still being inserted is simply cancelled, with no question and nothing sent.
  connect(elimina, &QPushButton::clicked, this, Guarded([=, this] {
            if (!t->active() || t->isEmpty()) return;
            if (t->state() == ds::State::Insert) {
              t->cancel();
              return;
            }
            // A null object means there is nothing to delete on the cloud; then the question and
            // the request are skipped and only the local row goes.
            json::Object o = deletion();
            if (o) {
              if (!ui::confirm(question, ui::Button::No)) return;
              o.set(QStringLiteral("delete"), true);
              const int mark = dlg->ErrorMark();
              json::Object result;
              queue(o, result);
              dlg->Notice(mark, QStringLiteral("Cancellazione effettuata"));
            }
            if (beforeRemove) beforeRemove();
            // The tag is 1 just while remove() runs, which marks this removal for handlers of the
            // table. The guard sets it back to 0 even if remove() throws.
            t->setTag(1);
            {
              const auto untag = qScopeGuard([t] { t->setTag(0); });
              t->remove();
            }
            if (afterRemove) afterRemove();
          }));
}

void TWebClientPazPage::ShowList() {
  if (PageControlPaz->currentWidget() == TabLista) EditSearch->setFocus();
}

// --- listing and searching

void TWebClientPazPage::Elenco() {
  // Closing first runs afterClose, which also closes the tables of the previous patient and clears
  // the footer. Then the table is opened again and emptied, to start from no rows.
  kbmPaz->close();
  kbmPaz->open();
  kbmPaz->emptyTable();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Without this, afterScroll would close tables and refill the account panels for each row that
  // arrives.
  kbmPaz->disableControls();
  json::Object reply;
  {
    // The order matters: first() runs while the handlers are still silent, then the controls come
    // back. It all happens on an exception too, so the table and the cursor are not left blocked.
    const auto done = qScopeGuard([this] {
      kbmPaz->first();
      kbmPaz->enableControls();
      QApplication::restoreOverrideCursor();
    });
    const QString pwd = SecurityPassword(cxPass);
    reply = TSpedisci::ElencoPazientiWeb(*kbmPaz, EditSearch->text(), pwd);
  }
  if (!SecurityPassword(cxPass).isEmpty() && reply.I(QStringLiteral("pwd")) == 1) {
    // The cloud did not take the security password: the padlock opens again.
    cxPass->setText(QString::fromUtf8("\U0001F513"));
  }
  LabelCount->setText(QString::number(kbmPaz->recordCount()));
  // Done by hand because afterScroll was silent during the loading. An empty list shows the panel
  // for no account and an empty footer.
  SetAccountPanels();
  LabelPazFooter->setText(kbmPaz->isEmpty() ? QString() : text(*kbmPaz, "NomeCompleto"));
}

// The visible columns from left to right; the first row whose shown text
// begins with the typed text (without regard to case) becomes current.
void TWebClientPazPage::CercaNellaLista(const QString& typed) {
  while (ModelPaz->canFetchMore({})) ModelPaz->fetchMore({});
  // Counted after fetching the remaining rows, since the model delivers them in portions and a row
  // not fetched yet would not be found.
  const int rows = ModelPaz->rowCount();
  const int cols = ModelPaz->columnCount();
  // The column is the outer loop, so a match in a column further left wins over one in a higher
  // row. Typing "ma" finds the surname "Mancini" in row 40 before the first name "Maria" in row 2.
  // With no match the current row stays.
  for (int c = 0; c < cols; ++c) {
    if (GridPaz->isColumnHidden(c)) continue;
    for (int r = 0; r < rows; ++r) {
      const QString shown = ModelPaz->data(ModelPaz->index(r, c), Qt::DisplayRole).toString();
      if (shown.startsWith(typed, Qt::CaseInsensitive)) {
        // Through the connection made in ListGrid() this also moves the dataset, so the account
        // panels and the footer follow the search.
        GridPaz->setCurrentIndex(ModelPaz->index(r, c));
        return;
      }
    }
  }
}

// The list is requested again whatever the outcome of the click, also when the prompt was
// cancelled, because what the cloud returns may depend on the password.
void TWebClientPazPage::CxPassClick() {
  SecurityPasswordClick(cxPass, this);
  Elenco();
}

void TWebClientPazPage::ChiudiElenco() {
  // The handler for afterClose takes care of the dependent tables and the footer; only the count
  // is left to clear.
  kbmPaz->close();
  LabelCount->clear();
}

// Called whenever the current patient changes or disappears. The tables are filled again when
// their tab is next shown.
void TWebClientPazPage::ClosePatientTables() {
  for (ds::MemDataSet* t : {kbmCicli, kbmPag, kbmDoc, kbmApp, kbmRich})
    if (t) t->close();
  if (ComboBoxCart) ComboBoxCart->clear();
}

// Loads the content of a tab at the moment it is shown, for the current patient. Code that changes
// tab without wanting a load blocks the signals of PageControlPaz.
void TWebClientPazPage::pageShown(int index) {
  QWidget* page = PageControlPaz->widget(index);
  if (page == TabLista) {
    EditSearch->setFocus();
    return;
  }
  if (!kbmPaz->active()) {
    // The sub-pages need a patient list.
    PageControlPaz->blockSignals(true);
    // Going back with the signals blocked keeps this method from being entered a second time from
    // inside itself.
    PageControlPaz->setCurrentWidget(TabLista);
    PageControlPaz->blockSignals(false);
    return;
  }
  // Runs the loader at once through Guarded(), as the button connections do; it does not connect
  // anything.
  auto guarded = [](std::function<void()> fn) { Guarded(std::move(fn))(); };
  // A record in edit is not loaded again, as that would replace what the user has typed and not
  // saved yet.
  if (page == TabAnagrafica && !kbmPaz->isEditing()) guarded([this] { CaricaAnagraficaWeb(); });
  else if (page == TabCicli) guarded([this] { CaricaCicli(); });
  else if (page == TabPag) guarded([this] { CaricaPagamenti(); });
  else if (page == TabDoc) guarded([this] { CaricaDocumenti(); });
  else if (page == TabApp) guarded([this] { CaricaAppuntamenti(); });
  else if (page == TabRich) guarded([this] { CaricaRichiami(); });
  else if (page == TabChat) guarded([this] { CaricaChat(); });
}

// --- the record

bool TWebClientPazPage::CaricaAnagraficaWeb() {
  // Fetches the complete record of the current patient into kbmPaz. The result is false both for a
  // patient without web id, silently, and for an error of the cloud, after the message.
  const QString idWeb = IdWebPaz();
  if (idWeb.isEmpty()) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // DoRecAn() works on the current row; with the handlers silent its changes are neither checked
  // nor sent back to the cloud as a save.
  kbmPaz->disableControls();
  json::Object reply;
  {
    const auto done = qScopeGuard([this] {
      kbmPaz->enableControls();
      if (kbmCicli) kbmCicli->close();
      QApplication::restoreOverrideCursor();
    });
    reply = TSpedisci::DoRecAn(*kbmPaz, idWeb);
  }
  const qint64 code = reply.I(QStringLiteral("codice"));
  // In the replies handled on this page a "codice" above 10 is a refusal: 10 still passes here, 11
  // shows the message and ends.
  if (code > 10) {
    ui::showMessage(QStringLiteral("Errore n. %1: %2\r\nRimuovere il paziente dal cloud e poi Rimetterelo")
                        .arg(code)
                        .arg(reply.S(QStringLiteral("response_message"))));
    return false;
  }
  SetAccountPanels();
  // A missing or invalid time gives an empty string, so the label keeps just its caption.
  const auto stamp = [this](const char* f) {
    const QDateTime t = kbmPaz->fieldByName(QString::fromLatin1(f)).asDateTime();
    return t.isValid() ? QLocale().toString(t, QLocale::ShortFormat) : QString();
  };
  LabelCreato->setText(QStringLiteral("Creato ") + stamp("created"));
  LabelModif->setText(QStringLiteral("Modif.  ") + stamp("modified"));
  LabelAccesso->setText(QStringLiteral("Ultimo accesso ") + stamp("ultimo_accesso"));
  return true;
}

void TWebClientPazPage::NuovoPaziente() {
  // A patient can be entered without asking for the list first; the table then holds just the new
  // row.
  if (!kbmPaz->active()) kbmPaz->open();
  // An edit still open is thrown away without a question. This has to happen before append(), so
  // that the old record is not posted, and so saved, along the way.
  if (kbmPaz->isEditing()) kbmPaz->cancel();
  kbmPaz->append();
}

void TWebClientPazPage::LeaveNameField(QLineEdit* e, const char* field) {
  // Names of existing patients are left as they were written; the capitals and the proposals are
  // for new patients only.
  if (kbmPaz->state() != ds::State::Insert) return;
  const QString typed = e->text();
  const QString capital = CapitalizeWords(typed);
  // Written only when different, so that leaving a field without changes does not touch the
  // record.
  if (capital != text(*kbmPaz, field)) kbmPaz->fieldByName(QString::fromLatin1(field)).setAsString(capital);
  if (e->text() != capital) e->setText(capital);
  // The username is proposed again each time one of the five fields is left, and replaces what the
  // account field contained, including a mobile number put there by LeaveAccountCopy().
  if (CbCreaAccount->currentIndex() == 0)
    LabeledUser->setText(NewPatientUserName(text(*kbmPaz, "Cognome"), text(*kbmPaz, "Nome")));
  AggiornaCodiceFiscale();
}

void TWebClientPazPage::LeaveAccountCopy(QLineEdit* e) {
  // Copies only for a new patient with an account to create, and an emptied field does not erase
  // the value in the account.
  if (kbmPaz->state() != ds::State::Insert || e->text().isEmpty() || CbCreaAccount->currentIndex() != 0) return;
  // The mobile number becomes the username in place of the one made from the names. It is lowered
  // here because forceCase() does not see text set by code.
  if (e == EditCf) LabeledCodFisc->setText(e->text());
  else if (e == EditCellulare) LabeledUser->setText(e->text().toLower());
  else if (e == EditEmail) LabeledEmailAccount->setText(e->text());
}

void TWebClientPazPage::CbCreaAccountChange() {
  // Choosing not to create an account empties the password; choosing to create one again gives a
  // new random one, not the previous.
  LabeledPin->setText(CbCreaAccount->currentIndex() == 0 ? RandomDigits(5) : QString());
}

void TWebClientPazPage::AggiornaCodiceFiscale() {
  // Recalculates the code only when surname, name, town of birth and a valid birth date are all
  // present. A missing sex does not stop it. With too little data the code already in the record
  // is kept.
  const QString surname = text(*kbmPaz, "Cognome"), name = text(*kbmPaz, "Nome"), town = text(*kbmPaz, "citta_nascita");
  const QDate birth = kbmPaz->fieldByName(QStringLiteral("data_nascita")).asDate();
  if (surname.isEmpty() || name.isEmpty() || town.isEmpty() || !birth.isValid()) return;
  // The calculation needs the code of the town, not its name; a town that is not found ends here
  // without a message.
  const QString code = DMWClient().CodiceComune(town);
  if (code.isEmpty()) return;
  const QString cf = ComputeFiscalCode(surname, name, text(*kbmPaz, "sesso"), code, birth);
  // A result that is not 16 characters long is not a usable code and is dropped. The comparison
  // avoids putting an unchanged record into edit.
  if (cf == text(*kbmPaz, "cf") || cf.size() != 16) return;
  if (!kbmPaz->isEditing()) kbmPaz->edit();
  kbmPaz->fieldByName(QStringLiteral("cf")).setAsString(cf);
  // The account follows the personal code only while the patient is new and an account is wanted;
  // otherwise the account field belongs to the separate link or creation steps.
  if (kbmPaz->state() == ds::State::Insert && CbCreaAccount->currentIndex() == 0) LabeledCodFisc->setText(cf);
}

void TWebClientPazPage::Salva() {
  // The post does the rest: beforePost checks, afterPost calls SalvaPaziente(). With no edit open
  // nothing is sent.
  if (kbmPaz->isEditing()) kbmPaz->post();
}

void TWebClientPazPage::SalvaPaziente() {
  // Sends the row just posted. It reads the table, not the form, so it must run after the post;
  // afterPost is the place that calls it.
  const ds::DataSet& d = *kbmPaz;
  json::Object o = json::Object::New();
  o.set(QStringLiteral("cognome"), text(d, "Cognome"));
  o.set(QStringLiteral("nome"), text(d, "Nome"));
  o.set(QStringLiteral("stato"), d.fieldByName(QStringLiteral("stato")).asInteger());
  const QDate birth = d.fieldByName(QStringLiteral("data_nascita")).asDate();
  // An invalid date is left out of the message altogether, while empty texts below are sent as
  // empty.
  if (birth.isValid()) o.set(QStringLiteral("data_nascita"), DateToIso(birth));
  for (const char* k : {"citta_nascita", "sesso", "indirizzo", "citta", "cap", "provincia", "telefono", "cellulare", "email",
                        "cf", "id_web"})
    o.set(QString::fromLatin1(k), text(d, k));
  // A patient without web id is new to the cloud, and the id comes with the reply. The callback
  // holds a QPointer because the reply may arrive when the page has already been destroyed.
  if (text(d, "id_web").isEmpty()) {
    QPointer<TWebClientPazPage> self(this);
    o.setProcedure(QStringLiteral("salvametodo"), [self](const json::Object&, const json::Object& reply, json::Object&) {
      if (self) self->RicevutoIdPaziente(reply);
    });
  }
  const bool save = d.fieldByName(QStringLiteral("saveaccount")).asBoolean();
  o.set(QStringLiteral("saveaccount"), save);
  if (save)
    for (const char* k : {"pwd_account", "cf_account", "email_account", "username"}) o.set(QString::fromLatin1(k), text(d, k));
  // In patient mode the request also carries the data file and the client number the dialog was
  // opened with, taken from the object given to ApriPaziente().
  if (patientMode) {
    o.set(QStringLiteral("db_path"), objPaz.S(QStringLiteral("db_path")));
    o.set(QStringLiteral("codice_cliente"), objPaz.I(QStringLiteral("codice_cliente")));
  }
  // Taken before the operation starts, since Notice() receives it together with the text for a
  // good outcome.
  const int mark = dlg->ErrorMark();
  json::Object result;
  TIWebClientCreaLog ops;
  ops.CreaLogPaziente(o, result);
  dlg->Notice(mark, QStringLiteral("Salvataggio effettuato"));
  // Opened for a single patient, the dialog has done its work with the save and closes.
  if (patientMode) dlg->accept();
}

void TWebClientPazPage::RicevutoIdPaziente(const json::Object& reply) {
  // The reply is for a row that had no id. If the list was closed or emptied in the meantime, or
  // the current row already has an id, it is ignored, so an existing id is not overwritten.
  if (!kbmPaz->active() || kbmPaz->isEmpty() || !IdWebPaz().isEmpty()) return;
  const QString idWeb = FirstDati(reply).S(QStringLiteral("id_web"));
  const bool save = kbmPaz->fieldByName(QStringLiteral("saveaccount")).asBoolean();
  // Posting through rewrite() is essential here: a normal post would call SalvaPaziente() again
  // for the same patient.
  rewrite(*kbmPaz, [&] {
    kbmPaz->fieldByName(QStringLiteral("id_web")).setAsString(idWeb);
    // -1 marks an account created but whose real number is not known yet; a later load of the
    // record can replace it.
    if (save) kbmPaz->fieldByName(QStringLiteral("id_account")).setAsInteger(-1);
  });
  if (save) {
    // The panels are switched by hand because SetAccountPanels() counts only numbers above 0 as
    // linked and would show the panel for no account.
    PnlAccountExist->show();
    PnlAccountNo->hide();
    PanelDatiAccount->hide();
  }
}

void TWebClientPazPage::Annulla() {
  if (kbmPaz->isEditing()) kbmPaz->cancel();
  // Cancelling the only row, a patient entered without a list, leaves an open table with nothing
  // in it. It is closed, so the other tabs are refused again, and the user goes back to the list.
  if (kbmPaz->active() && kbmPaz->isEmpty()) {
    kbmPaz->close();
    PageControlPaz->setCurrentWidget(TabLista);
  }
  AccountAnnullaClick();
}

void TWebClientPazPage::Elimina() {
  if (!kbmPaz->active() || kbmPaz->isEmpty()) return;
  // A patient not posted yet exists only here, so cancelling the insert is enough.
  if (kbmPaz->isEditing() && kbmPaz->state() == ds::State::Insert) {
    kbmPaz->cancel();
    return;
  }
  const QString idWeb = IdWebPaz();
  // A row without web id skips the question and the request and is removed only from the list.
  if (!idWeb.isEmpty()) {
    if (!ui::confirm(QStringLiteral("Eliminare il paziente e tutti i suoi dati dal Cloud?"), ui::Button::No)) return;
    json::Object o = json::Object::New();
    o.set(QStringLiteral("id_web"), idWeb);
    o.set(QStringLiteral("delete"), true);
    if (patientMode) {
      o.set(QStringLiteral("db_path"), objPaz.S(QStringLiteral("db_path")));
      o.set(QStringLiteral("codice_cliente"), objPaz.I(QStringLiteral("codice_cliente")));
    }
    const int mark = dlg->ErrorMark();
    json::Object result;
    TIWebClientCreaLog ops;
    ops.CreaLogPaziente(o, result);
    dlg->Notice(mark, QStringLiteral("Cancellazione effettuata"));
  }
  // The removal moves to another row; with the handlers silent that is not treated as a move by
  // the user, and the steps of afterScroll that are needed follow below.
  kbmPaz->disableControls();
  {
    const auto enable = qScopeGuard([this] { kbmPaz->enableControls(); });
    kbmPaz->remove();
  }
  ClosePatientTables();
  SetAccountPanels();
  LabelCount->setText(QString::number(kbmPaz->recordCount()));
}

// --- the account

void TWebClientPazPage::SetAccountPanels() {
  // Linked means a number above 0. Both 0, no account, and -1, the mark set by
  // RicevutoIdPaziente(), show the other panel.
  const bool linked = kbmPaz->active() && !kbmPaz->isEmpty() && kbmPaz->fieldByName(QStringLiteral("id_account")).asInteger() > 0;
  PnlAccountExist->setVisible(linked);
  PnlAccountNo->setVisible(!linked);
  if (kbmPaz->active() && !kbmPaz->isEmpty()) {
    LabelUsername->setText(text(*kbmPaz, "username"));
    LabelEmailAccount->setText(text(*kbmPaz, "email_account"));
    LabelCfAccount->setText(text(*kbmPaz, "cf_account"));
    LabelIdWeb->setText(text(*kbmPaz, "id_web"));
  }
}

// Arranges one panel for its different uses. AccountSalvaClick() later reads the visibility of the
// username to know whether it is creating or linking, so that flag decides more than the look.
void TWebClientPazPage::showDataPanel(bool user, bool email, bool pin, bool buttons, bool choice) {
  PanelDatiAccount->show();
  LabeledUser->setVisible(user);
  LabeledEmailAccount->setVisible(email);
  LabeledPin->setVisible(pin);
  // The fiscal code is the key by which the cloud looks for an account, so it is needed in every
  // use.
  LabeledCodFisc->setVisible(true);
  BtnAccSalva->setVisible(buttons);
  BtnAccAnnulla->setVisible(buttons);
  CbCreaAccount->setVisible(choice);
  // The cast relies on buildRecord() giving this panel a QFormLayout; another layout there would
  // break it.
  auto* form = static_cast<QFormLayout*>(PanelDatiAccount->layout());
  // A form layout does not hide a label with its field, so it is done here. isVisibleTo() is used
  // because isVisible() would be false while the tab or the dialog is not on screen.
  for (QWidget* w : {static_cast<QWidget*>(LabeledUser), static_cast<QWidget*>(LabeledEmailAccount), static_cast<QWidget*>(LabeledPin)})
    if (QWidget* label = form->labelForField(w)) label->setVisible(w->isVisibleTo(PanelDatiAccount));
}

void TWebClientPazPage::CreaNuovoClick() {
  if (!kbmPaz->active() || kbmPaz->isEmpty()) return;
  // The panel's own buttons are shown this time: the patient is already listed and the account is
  // saved by itself, without posting the record.
  showDataPanel(true, true, true, true, false);
  LabeledCodFisc->setText(text(*kbmPaz, "cf"));
  LabeledEmailAccount->setText(text(*kbmPaz, "email"));
  LabeledPin->setText(RandomDigits(5));
  LabeledUser->setText(ProposedUserName(text(*kbmPaz, "cellulare"), text(*kbmPaz, "Cognome"), text(*kbmPaz, "Nome")));
  LabeledUser->setFocus();
}

void TWebClientPazPage::CollegaClick() {
  if (!kbmPaz->active() || kbmPaz->isEmpty()) return;
  // To link, only the fiscal code is asked. Hiding the username is what tells AccountSalvaClick()
  // that this is a link and not a creation.
  showDataPanel(false, false, false, true, false);
  for (QLineEdit* e : {LabeledUser, LabeledCodFisc, LabeledEmailAccount, LabeledPin}) e->clear();
  LabeledCodFisc->setFocus();
}

void TWebClientPazPage::AccountAnnullaClick() {
  // Also called after a successful save, so the temporary password does not stay in the form.
  for (QLineEdit* e : {LabeledUser, LabeledCodFisc, LabeledEmailAccount, LabeledPin}) e->clear();
  SetAccountPanels();
  PanelDatiAccount->hide();
}

void TWebClientPazPage::AccountSalvaClick() {
  // Creates or links an account in steps: check the input, look for an account with this fiscal
  // code, add it if creating, then link it to the patient. Each failure ends the method before the
  // next step.
  const bool creating = LabeledUser->isVisibleTo(PanelDatiAccount);
  // Puts the cursor in the field at fault and throws, so the lines after a call are not reached.
  auto refuse = [](QLineEdit* e, const QString& message) {
    e->setFocus();
    throw ECloudError(message);
  };
  const QString cf = LabeledCodFisc->text();
  if (cf.isEmpty()) refuse(LabeledCodFisc, QStringLiteral("Inserire il codice fiscale"));
  if (creating) {
    if (LabeledUser->text().isEmpty()) refuse(LabeledUser, QStringLiteral("Inserire il nome utente"));
    if (LabeledEmailAccount->text().isEmpty()) refuse(LabeledEmailAccount, QStringLiteral("Inserire l'email dell'account"));
    if (LabeledPin->text().isEmpty()) refuse(LabeledPin, QStringLiteral("Inserire la password provvisoria"));
    if (LabeledUser->text() == LabeledEmailAccount->text())
      refuse(LabeledUser, QStringLiteral("Username deve essere diverso dall'email"));
  }
  // The wait cursor lasts for the request only, and is gone before any message or question
  // appears.
  auto post = [](const QString& path, const json::Object& body) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    return PostJson(path, body);
  };
  json::Object body = StudioBody();
  body.set(QStringLiteral("cf"), cf);
  const json::Object check = post(QStringLiteral("/accounts/verifica_account.json"), body);
  if (creating) {
    // The same check is read in opposite ways: when creating, a code below 10 means the account
    // exists and stops the work; when linking, a code above 10 means it was not found. So 5 stops
    // a creation, 11 stops a link.
    if (check.I(QStringLiteral("codice")) < 10) {
      ui::showMessage(QString::fromUtf8("Account non creato perchè già esistente con il codice fiscale ") + cf);
      return;
    }
    // The same object is extended from step to step, so the later requests still carry the studio
    // data and the fiscal code.
    body.set(QStringLiteral("username"), LabeledUser->text());
    body.set(QStringLiteral("password"), LabeledPin->text());
    body.set(QStringLiteral("email"), LabeledEmailAccount->text());
    const json::Object added = post(QStringLiteral("/accounts/add.json"), body);
    if (added.I(QStringLiteral("codice")) > 10) {
      ui::showMessage(QStringLiteral("Username ") + LabeledUser->text() + QString::fromUtf8(" già in uso."));
      return;
    }
  } else {
    if (check.I(QStringLiteral("codice")) > 10) {
      ui::showMessage(QStringLiteral("Account non trovato con il codice fiscale ") + cf);
      return;
    }
    // The email of the account found is shown so that the user can recognise its owner before
    // linking.
    const QString email = FirstDati(check).S(QStringLiteral("email"));
    if (!ui::confirm(QStringLiteral("Associa il paziente all'account di ") + email + QStringLiteral("?"))) return;
  }
  body.set(QStringLiteral("id_web_paz"), IdWebPaz());
  // Both ways meet here. The account exists by now, so a refusal at this point leaves a new
  // account created but not linked to the patient.
  const json::Object linked = post(QStringLiteral("/accounts/associa.json"), body);
  if (linked.I(QStringLiteral("codice")) > 10) {
    ui::showMessage(QStringLiteral("Errore nell'associazione dell'account.\r\n") + linked.S(QStringLiteral("response_message")));
    return;
  }
  // The record is read again to get the account data and the pin from the cloud. It must come
  // before the line below, which redraws the panels from the record.
  CaricaAnagraficaWeb();
  AccountAnnullaClick();
  const QString pin = text(*kbmPaz, "pin");
  if (!pin.isEmpty())
    ui::showMessage(QString::fromUtf8("Il pin per abilitare il paziente su Curanimbus è: ") + pin +
                    QString::fromUtf8("\r\nIl pin è stato inviato all'email ") + text(*kbmPaz, "email_account"));
}

void TWebClientPazPage::ScollegaClick() {
  // -1 is refused as well as 0: without a real account number there is no link to remove.
  if (!kbmPaz->active() || kbmPaz->isEmpty() || kbmPaz->fieldByName(QStringLiteral("id_account")).asInteger() <= 0) return;
  if (!ui::confirm(QStringLiteral("Scollega l'anagrafica dall'account ") + text(*kbmPaz, "username") + QStringLiteral("?")))
    return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  json::Object reply;
  {
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = TSpedisci::DoScollegaAccount(IdWebPaz());
  }
  // A refusal (an unreachable cloud answers 500) leaves the link as it was.
  if (reply.I(QStringLiteral("codice")) > 10) {
    ui::showMessage(QStringLiteral("Codice n. %1: %2").arg(reply.I(QStringLiteral("codice"))).arg(reply.S(QStringLiteral("response_message"))));
    return;
  }
  // The cloud has already removed the link; the local row is aligned with it without sending the
  // patient again or loading him anew.
  rewrite(*kbmPaz, [this] {
    kbmPaz->fieldByName(QStringLiteral("id_account")).setAsInteger(0);
    kbmPaz->fieldByName(QStringLiteral("username")).setAsString(QString());
    kbmPaz->fieldByName(QStringLiteral("email_account")).setAsString(QString());
  });
  // The handlers were silent during the rewrite, so the panels have to be updated explicitly.
  SetAccountPanels();
}

void TWebClientPazPage::EmailRegClick() {
  // The request identifies the account by its username, so that is what is tested here, even
  // though the message speaks of the email.
  const QString user = kbmPaz->active() && !kbmPaz->isEmpty() ? text(*kbmPaz, "username") : QString();
  if (user.trimmed().isEmpty()) throw ECloudError(QStringLiteral("Email non presente"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  json::Object reply;
  {
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    reply = TSpedisci::DoInviaEmilReg(user);
  }
  if (reply.I(QStringLiteral("codice")) > 10) {
    ui::showMessage(QStringLiteral("Codice n. %1: %2").arg(reply.I(QStringLiteral("codice"))).arg(reply.S(QStringLiteral("response_message"))));
    return;
  }
  ui::showMessage(QStringLiteral("Email inviata"));
}

void TWebClientPazPage::DeleteAccountClick() {
  // The request needs the password of the account; a record without it ends here with no message.
  if (!kbmPaz->active() || kbmPaz->isEmpty() || text(*kbmPaz, "pwd_account").isEmpty()) return;
  if (!ui::confirm(QStringLiteral("Cancellare l'account?"))) return;
  json::Object body = json::Object::New();
  body.set(QStringLiteral("username"), text(*kbmPaz, "username"));
  body.set(QStringLiteral("password"), text(*kbmPaz, "pwd_account"));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard stays until the end of the method, so the wait cursor covers the request but not the
  // question before it.
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  PostJson(QStringLiteral("/accounts/delete_account.json"), body);
}

void TWebClientPazPage::CopyClick(const QString& value) {
  if (value.isEmpty()) return;
  QApplication::clipboard()->setText(value);
  ui::showMessage(value + QStringLiteral("copiato negli Appunti"));
}

// --- patient mode

bool TWebClientPazPage::ApriPaziente(const json::Object& patient) {
  // Prepares the page for the one patient chosen in the main program. Mode and object are stored
  // first and remain set even when the result is false, which means the patient has no web id in
  // his file.
  patientMode = true;
  objPaz = patient;
  TDMWClient& dm = DMWClient();
  dm.OpenPatientFile(patient.S(QStringLiteral("db_path")), patient.I(QStringLiteral("codice_cliente")));
  const QString idWeb = dm.IBAnWeb.isEmpty() ? QString() : dm.IBAnWeb.fieldByName(QStringLiteral("ID_WEB")).asString();
  if (idWeb.isEmpty()) return false;
  kbmPaz->close();
  kbmPaz->open();
  kbmPaz->emptyTable();
  // The row made here is only a carrier for the web id. With the handlers active it would open the
  // form for a new patient, be refused for the missing surname, or be sent to the cloud as a save.
  kbmPaz->disableControls();
  {
    const auto enable = qScopeGuard([this] { kbmPaz->enableControls(); });
    kbmPaz->append();
    kbmPaz->fieldByName(QStringLiteral("id_web")).setAsString(idWeb);
    kbmPaz->post();
  }
  // With the signals blocked no load starts from here; the record still has only its web id when
  // the method returns.
  PageControlPaz->blockSignals(true);
  PageControlPaz->setCurrentWidget(TabAnagrafica);
  PageControlPaz->blockSignals(false);
  // New patients make no sense in this mode; removing the link with the main program takes its
  // place.
  BtnNuovo->hide();
  BtnDisassocia->show();
  return true;
}

void TWebClientPazPage::DisassociaClick() {
  TDMWClient& dm = DMWClient();
  // The link is a row of the patient's own file, opened by ApriPaziente(). If that table is not
  // open there is nothing to undo.
  if (!dm.IBAnWeb.active()) return;
  if (!ui::confirm(QStringLiteral("Dissasociare il paziente Lumetra dall'anagrafica sul Cloud?"))) return;
  if (!dm.IBAnWeb.isEmpty()) {
    // Only the local link is deleted and committed; the record on the cloud is not touched. The
    // retaining commit saves the change while keeping the transaction open.
    dm.IBAnWeb.remove();
    dm.IBTransactionPaz.commitRetaining();
  }
  // Closes the dialog even if there was no row to delete, because without the link the patient
  // shown no longer belongs to this mode.
  dlg->accept();
}
