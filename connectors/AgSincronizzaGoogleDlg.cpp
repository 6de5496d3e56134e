/*
 * Runs the calendar synchronisation dialogs: each one loads the agendas of the selected database
 * into a check list, saves the ticks as a flag string and hands long work to a TAgSyncroThread.
 * Both hold the open settings in m_sync and the combo index they belong to in m_loaded. Before a
 * worker or a pairing starts, edits are saved and m_sync is released, because that work uses the
 * same settings; CaricaDatabase reads them back afterwards. The main window hides in the tray
 * while it works and FineThread decides whether it closes or returns. A small third dialog picks
 * the date and time for the next start.
 */
#include "AgSincronizzaGoogleDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "AgSyncroThread.h"
#include "CalendarSync.h"
#include "GoogleCalendar.h"
#include "Json.h"
#include "Named.h"
#include "Prompter.h"
#include "TimeUtils.h"

namespace gcal {

const char* const kGoogleCalendarUrl = "https://calendar.google.com/calendar/";
const char* const kGuidaUrl = "https://www.lumetra.it/guida/sincronia-google-calendar";

std::function<void(const QString&)> ApriIndirizzo = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

bool ConfigurazioneValida(const TSyncGoogle& s) {
  if (s.Config.Valid()) return true;
  ui::error(QStringLiteral("Configurazione di Google Calendar incompleta: indicare client_id nella sezione "
                           "[Google Calendar] di config.ini"));
  return false;
}

QString JsonListaDatabase(const QStringList& paths) {
  json::Array a = json::Array::New();
  for (const QString& p : paths) {
    json::Object e = json::Object::New();
    e.set(QStringLiteral("path"), p);
    a.append(e);
  }
  json::Object o = json::Object::New();
  o.set(QStringLiteral("database"), a);
  return json::write(o);
}

// Comparison ignores case and the first spelling wins: with C:/a.db open and a list holding the
// lines c:/A.db and D:/b.db, the result is C:/a.db, D:/b.db.
QStringList ListaDatabaseSincronia(const QString& fileOpen, const QString& listaFile) {
  QStringList out;
  const auto add = [&](const QString& p) {
    const QString t = p.trimmed();
    if (!t.isEmpty() && !out.contains(t, Qt::CaseInsensitive)) out << t;
  };
  add(fileOpen);
  // Splitting on runs of CR and LF accepts both Windows and Unix line ends; lines holding only
  // blanks are dropped later by the trim in add.
  for (const QString& l : listaFile.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) add(l);
  return out;
}

}  // namespace gcal

namespace {

// Settings section shared by the writes below and by the read of the temporary file in
// ScegliDataInizio, so both sides must use the same name.
const QString kLogin = QStringLiteral("LoginGoogle");

// The engine of one database's settings, opened with the login of config.ini.
std::unique_ptr<gcal::TSyncGoogle> leggiDatabase(const QString& path) {
  auto s = std::make_unique<gcal::TSyncGoogle>();
  // The path goes through the JSON form and back so that the parser supplies the user and password
  // that go with it.
  const QList<gcal::TSyncDatabase> l = gcal::ParseDatabaseList(gcal::JsonListaDatabase({path}));
  // The empty test must come first, since l[0] is not valid on an empty list.
  if (l.isEmpty() || !s->leggiImpostazioni(path, l[0].user, l[0].password)) {
    ui::error(QStringLiteral("Impossibile leggere le impostazione del file ") + path);
    return nullptr;
  }
  return s;
}

// Row i of the list stands for entry i of FCalendarList and for character i of FDefaultCheck.
// stringaFlag writes the flags back by row, so the rows must keep this order.
void riempiAgende(QListWidget* list, const gcal::TSyncGoogle& s) {
  list->clear();
  for (int i = 0; i < s.FCalendarList.Count(); ++i) {
    auto* it = new QListWidgetItem(s.FCalendarList.At(i)->Fsummary, list);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // A flag string shorter than the calendar list leaves the extra rows unticked: with "10" and
    // three agendas, only the first is ticked.
    it->setCheckState(i < s.FDefaultCheck.size() && s.FDefaultCheck[i] == QLatin1Char('1') ? Qt::Checked : Qt::Unchecked);
  }
}

// The databases offered, the first one selected (without the change signal).
void riempiDatabase(QComboBox* combo, const QStringList& paths) {
  // The callers load index 0 themselves afterwards; an unblocked signal would make the dialogs
  // load the same database twice.
  const QSignalBlocker block(combo);
  combo->addItems(paths);
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

// The agendas of the database at index, or none (the list left empty).
std::unique_ptr<gcal::TSyncGoogle> caricaAgende(const QComboBox* combo, QListWidget* list, int index) {
  // Filling the rows would otherwise emit itemChanged, whose handler sets isDirtyChek as if the
  // user had edited the list.
  const QSignalBlocker block(list);
  list->clear();
  if (index < 0 || index >= combo->count()) return nullptr;
  auto s = leggiDatabase(combo->itemText(index));
  if (s) riempiAgende(list, *s);
  return s;
}

// One character per row, in row order: three agendas with the first and third ticked give "101".
QString stringaFlag(const QListWidget* list) {
  QString f;
  for (int i = 0; i < list->count(); ++i) f += list->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
  return f;
}

// The flag string (and, when given, the method) written and saved; false with the message shown.
bool salvaFlag(gcal::TSyncGoogle& s, const QListWidget* list, int metodo, const QString& path) {
  try {
    s.ScriviImpostazione(kLogin, QStringLiteral("defaultCheck"), stringaFlag(list));
    // A negative metodo leaves the stored method alone, for the dialog that has no method choice.
    // The spelling of the key is part of the stored settings and must not be changed on its own.
    if (metodo >= 0) s.ScriviImpostazione(kLogin, QStringLiteral("DefaulSyncMethod"), QString::number(metodo));
    s.SalvaImpostazioni(false, false);
    return true;
  } catch (const std::exception&) {
    ui::error(QStringLiteral("Impossibile leggere le impostazione del file ") + path);
    return false;
  }
}

QPushButton* bottone(const char* name, const QString& text, const QString& hint, QWidget* parent, bool flat = false) {
  auto* b = ui::Named<QPushButton>(name, text, parent);
  if (!hint.isEmpty()) b->setToolTip(hint);
  b->setFlat(flat);
  return b;
}

}  // namespace

// ------------------------------------------------------------------ TselectDataDlg

TselectDataDlg::TselectDataDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TselectDataDlg"));
  setWindowTitle(QStringLiteral("Seleziona Data"));
  DateTimePicker1 = new QDateTimeEdit(QDateTime::currentDateTime(), this);
  DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
  DateTimePicker1->setCalendarPopup(true);
  DateTimePicker1->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  OKBtn = bottone("OKBtn", QStringLiteral("OK"), QString(), this);
  OKBtn->setDefault(true);
  CancelBtn = bottone("CancelBtn", QStringLiteral("Annulla"), QString(), this);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DateTimePicker1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  v->addLayout(b);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// ------------------------------------------------------------------ TAgSincronizzaGoggleDlg

TAgSincronizzaGoggleDlg::TAgSincronizzaGoggleDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TAgSincronizzaGoggleDlg"));
  setWindowTitle(QStringLiteral("Sincronia con Google Calendar"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);

  SpeedButton3 = bottone("SpeedButton3", QStringLiteral("Google Calendar"), QStringLiteral("Apri Google Calendar"), this);
  SpeedButton1 = bottone("SpeedButton1", QStringLiteral("Avvia"), QStringLiteral("Avvia la sincronizzazione con Google Calendar"), this);
  SpeedButton2 = bottone("SpeedButton2", QStringLiteral("Esci"), QStringLiteral("Esci e chiudi"), this);
  Label6 = new QLabel(QStringLiteral("Agende da Sincronizzare"), this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label9 = bottone("Label9", QStringLiteral("Guida on line."), QString(), this, true);
  ComboBoxGr = new QComboBox(this);
  ComboBoxGr->setObjectName(QStringLiteral("ComboBoxGr"));
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  PopupMenu1 = new QMenu(this);
  QAction* associa = PopupMenu1->addAction(QStringLiteral("Associa ad agenda Google"));
  auto* metodo = new QGroupBox(QStringLiteral("Metodo"), this);
  RadioGroupMetodo = new QButtonGroup(this);
  auto* ml = new QVBoxLayout(metodo);
  // The ids follow the order of the texts, so "Copia in remoto" is 0 and "Sincronizza" is 1.
  // CaricaDatabase and AvviaSincronia depend on these numbers, so a reordering here would swap the
  // methods.
  int id = 0;
  for (const char* t : {"Copia in remoto", "Sincronizza"}) {
    auto* r = new QRadioButton(QString::fromUtf8(t), metodo);
    r->setObjectName(QStringLiteral("RadioMetodo%1").arg(id));
    RadioGroupMetodo->addButton(r, id++);
    ml->addWidget(r);
  }
  Label14 = bottone("Label14", QStringLiteral("Ultima Sincronizzazione:"), QString(), this, true);
  BtnCreaAg = bottone("BtnCreaAg", QStringLiteral("Crea Agende su Google"), QStringLiteral("Crea su Google le agende da sincronizzare"), this);
  BtnDeleteAg = bottone("BtnDeleteAg", QStringLiteral("Cancella Agende Google"),
                        QStringLiteral("Cancella le agende su Google e sbianca le informazioni di sincrinizzazione delle agende"), this);
  BtnAuth = bottone("BtnAuth", QStringLiteral("Richiedi Autorizzazione"),
                    QStringLiteral("Richiedi l'autorizzazione all'accesso al Google Calendar"), this);
  LabelUtenteMan = bottone("LabelUtenteMan", QStringLiteral("Autorizzazione manuale:"),
                           QStringLiteral("da utilizzare quando il browser impedisce la richiesta di autorizzazione automatica"), this, true);
  LabelRevoce = bottone("LabelRevoce", QStringLiteral("Revoca"),
                        QStringLiteral("Togli a questo pc l'autorizzazione ad accedere ai dati di google calendar"), this, true);
  LabelOAuth = new QLabel(QStringLiteral("Autrorizzazione da richiedere"), this);
  LabelOAuth->setObjectName(QStringLiteral("LabelOAuth"));

  TextTrayIcon1 = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_BrowserReload), this);
  TextTrayIcon1->setObjectName(QStringLiteral("TextTrayIcon1"));
  TrayMenu = new QMenu(this);
  QAction* mostraA = TrayMenu->addAction(QStringLiteral("Mostra"));
  TrayMenu->setDefaultAction(mostraA);
  QAction* esciA = TrayMenu->addAction(QStringLiteral("Esci"));
  TextTrayIcon1->setContextMenu(TrayMenu);
  m_anim = new QTimer(this);
  m_anim->setInterval(250);

  auto* v = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(SpeedButton3);
  top->addWidget(SpeedButton1);
  top->addWidget(SpeedButton2);
  top->addStretch();
  top->addWidget(Label9);
  v->addLayout(top);
  v->addWidget(Label6);
  v->addWidget(ComboBoxGr);
  v->addWidget(CheckListBox1, 1);
  v->addWidget(metodo);
  v->addWidget(Label14);
  auto* cal = new QHBoxLayout;
  cal->addWidget(BtnCreaAg);
  cal->addWidget(BtnDeleteAg);
  v->addLayout(cal);
  auto* auth = new QHBoxLayout;
  auth->addWidget(BtnAuth);
  auth->addWidget(LabelUtenteMan);
  auth->addWidget(LabelRevoce);
  v->addLayout(auth);
  v->addWidget(LabelOAuth);

  connect(SpeedButton3, &QPushButton::clicked, this, [] { gcal::ApriIndirizzo(QString::fromLatin1(gcal::kGoogleCalendarUrl)); });
  connect(Label9, &QPushButton::clicked, this, [] { gcal::ApriIndirizzo(QString::fromLatin1(gcal::kGuidaUrl)); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] {
    // Saving has to come first, because AvviaSincronia releases m_sync and SalvaSelezione does
    // nothing without it.
    SalvaSelezione();
    AvviaSincronia();
  });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { Esci(); });
  connect(ComboBoxGr, &QComboBox::currentIndexChanged, this, [this](int i) {
    // Choosing the database already loaded must not reload it, which would discard unsaved ticks.
    if (i == m_loaded) return;
    // The old database is saved while m_loaded and m_sync still belong to it; CaricaDatabase
    // replaces both.
    SalvaSelezione();
    CaricaDatabase(i);
  });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { isDirtyChek = true; });
  connect(CheckListBox1, &QListWidget::itemDoubleClicked, this, [this] { Associa(); });
  connect(CheckListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (CheckListBox1->currentItem()) PopupMenu1->popup(CheckListBox1->viewport()->mapToGlobal(p));
  });
  connect(associa, &QAction::triggered, this, [this] { Associa(); });
  connect(RadioGroupMetodo, &QButtonGroup::idClicked, this, [this] { isDirtyChek = true; });
  connect(Label14, &QPushButton::clicked, this, [this] { ScegliDataInizio(); });
  connect(BtnCreaAg, &QPushButton::clicked, this, [this] { CreaAgende(true); });
  connect(BtnDeleteAg, &QPushButton::clicked, this, [this] { CreaAgende(false); });
  connect(BtnAuth, &QPushButton::clicked, this, [this] { Autorizza(false); });
  connect(LabelUtenteMan, &QPushButton::clicked, this, [this] { Autorizza(true); });
  connect(LabelRevoce, &QPushButton::clicked, this, [this] { Revoca(); });
  connect(TextTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick) mostra();
    else if (r == QSystemTrayIcon::Trigger) TrayMenu->popup(QCursor::pos());
  });
  connect(mostraA, &QAction::triggered, this, [this] { mostra(); });
  // Calls close() and not Esci(), so it also works during a run: closeEvent then stops the worker,
  // where Esci would refuse.
  connect(esciA, &QAction::triggered, this, [this] { close(); });
  connect(m_anim, &QTimer::timeout, this, [this] {
    static const QStyle::StandardPixmap frames[] = {QStyle::SP_BrowserReload, QStyle::SP_ArrowRight, QStyle::SP_ArrowDown,
                                                    QStyle::SP_ArrowLeft, QStyle::SP_ArrowUp};
    // The divisor must equal the number of entries in frames. Frame 0 is the resting icon, so the
    // first tick after a start shows frame 1, and after frame 4 the cycle returns to 0.
    m_frame = (m_frame + 1) % 5;
    TextTrayIcon1->setIcon(style()->standardIcon(frames[m_frame]));
  });

  // On cancel dt keeps the value it came with and the result is false, so the caller stores
  // nothing.
  ChooseDateTime = [this](QDateTime& dt) {
    TselectDataDlg d(this);
    d.DateTimePicker1->setDateTime(dt);
    if (d.exec() != QDialog::Accepted) return false;
    dt = d.DateTimePicker1->dateTime();
    return true;
  };

  // 1. creation
  iscreate = true;
  isDirtyChek = isDirty = false;
  leggiToken();
  AggiornaPulsanti();
  TextTrayIcon1->hide();
}

TAgSincronizzaGoggleDlg::~TAgSincronizzaGoggleDlg() {
  // The worker has no parent and outlives this window unless stopped. Its end handler captures
  // this, so it is cleared before the wait; otherwise the queued end notification could call into
  // a destroyed dialog.
  if (SyncroThread) {
    SyncroThread->OnTerminate = nullptr;
    SyncroThread->TerminaEAttendi();
  }
}

void TAgSincronizzaGoggleDlg::leggiToken() {
  // A short-lived engine reads just the login, independent of m_sync and of the selected database.
  // A non-empty authorisation code is what counts as connected.
  gcal::TSyncGoogle s;
  s.leggiImpostazioniLogin();
  connesso = !s.FAuthorizationCode.isEmpty();
  LabelOAuth->setText(connesso ? QStringLiteral("Autorizzazione per ") + s.FUtente : QStringLiteral("Autrorizzazione da richiedere"));
}

void TAgSincronizzaGoggleDlg::AggiornaPulsanti() {
  // The two groups are always opposite: work and revocation need an authorisation, while
  // requesting one is offered only without it. FineThread also relies on this to re-enable the
  // buttons that CreaAgende switched off.
  for (QPushButton* b : {SpeedButton1, BtnCreaAg, BtnDeleteAg, LabelRevoce}) b->setEnabled(connesso);
  for (QPushButton* b : {BtnAuth, LabelUtenteMan}) b->setEnabled(!connesso);
}

void TAgSincronizzaGoggleDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // show() in mostra raises this event again after every trip to the tray, so the combo is filled
  // only the first time. The host must therefore set flpFileOpen and flpListaFile before the first
  // show.
  if (!iscreate) return;
  iscreate = false;
  riempiDatabase(ComboBoxGr, gcal::ListaDatabaseSincronia(flpFileOpen, flpListaFile));
  if (ComboBoxGr->count() > 0) CaricaDatabase(0);
}

bool TAgSincronizzaGoggleDlg::CaricaDatabase(int index) {
  // The previous engine is released before the next settings are opened. If loading fails, m_sync
  // stays null, which makes SalvaSelezione and ScegliDataInizio do nothing for this index.
  m_sync.reset();
  m_loaded = index;
  isDirtyChek = false;
  Label14->setText(QStringLiteral("Ultima Sincronizzazione:"));
  m_sync = caricaAgende(ComboBoxGr, CheckListBox1, index);
  if (!m_sync) return false;
  // Any stored method other than 0 selects "Sincronizza". setChecked does not emit idClicked, so
  // the loaded choice is not marked as an edit.
  if (QAbstractButton* b = RadioGroupMetodo->button(m_sync->FDefaulSyncMethod == 0 ? 0 : 1)) b->setChecked(true);
  Label14->setText(QStringLiteral("Ultima Sincronizzazione: ") + m_sync->FReadSync);
  return true;
}

void TAgSincronizzaGoggleDlg::SalvaSelezione() {
  if (!m_sync || !isDirtyChek) return;
  // checkedId() is -1 when no button is checked, which salvaFlag would take as "do not write the
  // method"; max turns it into 0. When saving fails the dirty mark stays, so a later call tries
  // again.
  if (salvaFlag(*m_sync, CheckListBox1, std::max(0, RadioGroupMetodo->checkedId()), ComboBoxGr->itemText(m_loaded)))
    isDirtyChek = false;
}

void TAgSincronizzaGoggleDlg::nascondi() {
  // Without a system tray the window stays in sight: it is the only way back.
  if (QSystemTrayIcon::isSystemTrayAvailable()) hide();
  TextTrayIcon1->show();
}

void TAgSincronizzaGoggleDlg::mostra() {
  show();
  raise();
  TextTrayIcon1->hide();
}

void TAgSincronizzaGoggleDlg::animazione(bool on) {
  if (on) {
    m_anim->start();
  } else {
    m_anim->stop();
    // Resets the cycle so that the counter agrees with the resting icon set below.
    m_frame = 0;
    TextTrayIcon1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  }
}

bool TAgSincronizzaGoggleDlg::avviaThread(TAgSyncroThread* t) {
  // Everything is set before Avvia, because the worker may already be running when that returns.
  // From then on the thread deletes itself after its end handler, and the QPointer in SyncroThread
  // does not own it.
  t->BalloonHint = TextTrayIcon1;
  t->FreeOnTerminate = true;
  t->OnTerminate = [this] { FineThread(); };
  SyncroThread = t;
  if (t->Avvia()) return true;
  // The sign-in failed: nothing runs, nothing will end; back to normal at once.
  SyncroThread = nullptr;
  // The thread never started, so its finished signal will not come and FreeOnTerminate cannot
  // release it; it is deleted by hand.
  delete t;
  animazione(false);
  TrayTag = 0;
  BtnCreaAgTag = 0;
  AggiornaPulsanti();
  mostra();
  return false;
}

void TAgSincronizzaGoggleDlg::AvviaSincronia() {
  nascondi();
  TrayTag = 0;
  animazione(true);
  TextTrayIcon1->showMessage(QStringLiteral("Sincronia con Google"), QStringLiteral("Attendere..."),
                             QSystemTrayIcon::Information, 10000);
  // With a worker already active the call only hides the window and shows the notice; a second run
  // is never started beside it.
  if (SyncroThread) return;
  QStringList all;
  // The run covers every database in the combo, not just the selected one.
  for (int i = 0; i < ComboBoxGr->count(); ++i) all << ComboBoxGr->itemText(i);
  auto* t = new TAgSyncroThread(true);
  t->JSON = gcal::JsonListaDatabase(all);
  // The shown method decides the run: "Copia in remoto" only sends the agendas' changes.
  t->OnlyCopy = RadioGroupMetodo->checkedId() == 0;
  // The settings of the selected database are read again after the run.
  m_sync.reset();
  // After a failed sign-in avviaThread has already restored the window and the buttons; what
  // remains is to reopen the settings released above.
  if (avviaThread(t)) TextTrayIcon1->setToolTip(QStringLiteral("Sincronia con Google - Attendere..."));
  else CaricaDatabase(m_loaded);
}

void TAgSincronizzaGoggleDlg::FineThread() {
  isDirty = true;
  SyncroThread = nullptr;
  animazione(false);
  // An ordinary synchronisation ends by closing the window, which also triggers OnClose. A
  // creation or removal continues below and leaves the window usable.
  if (TrayTag == 0) {
    close();
    return;
  }
  // Remembered before the tag is cleared, because the question about starting a synchronisation
  // comes only after a creation and after the reload.
  const bool creazione = BtnCreaAgTag == 1;
  BtnCreaAgTag = 0;
  // CreaAgende disabled both buttons for its run; AggiornaPulsanti enables them again according to
  // connesso.
  if (!BtnCreaAg->isEnabled() && !BtnDeleteAg->isEnabled()) {
    AggiornaPulsanti();
    QApplication::beep();
    ui::information(QStringLiteral("Operazione terminata"));
  }
  TrayTag = 0;
  // m_sync was released for the run, so the list and the label are rebuilt from what the worker
  // left in the settings.
  CaricaDatabase(m_loaded);
  if (creazione && ui::confirm(QStringLiteral("Vuoi avviare la sincronia?"))) {
    AvviaSincronia();
    return;
  }
  mostra();
}

void TAgSincronizzaGoggleDlg::CreaAgende(bool crea) {
  if (SyncroThread) return;
  const QString q = crea ? QStringLiteral("Vuoi creare le nuove agende su Calendar di Google")
                         : QStringLiteral("Vuoi eliminare le agende di Google gestite da Lumetra?");
  if (ui::messageDlg(q, ui::Kind::Information, {ui::Button::Ok, ui::Button::Cancel}, ui::Button::Ok) != ui::Button::Ok)
    return;
  nascondi();
  TrayTag = 1;
  animazione(true);
  TextTrayIcon1->showMessage(QStringLiteral("Creazione Agende"), QStringLiteral("Attendere..."), QSystemTrayIcon::Information,
                             10000);
  // The ticks must be in the settings before the worker opens them, and before m_sync is released
  // below.
  SalvaSelezione();
  QStringList all;
  for (int i = 0; i < ComboBoxGr->count(); ++i) all << ComboBoxGr->itemText(i);
  BtnCreaAg->setEnabled(false);
  BtnDeleteAg->setEnabled(false);
  // Only a creation sets this tag, so after a removal FineThread does not offer a synchronisation.
  if (crea) BtnCreaAgTag = 1;
  auto* t = new TAgSyncroThread(true);
  t->JSON = gcal::JsonListaDatabase(all);
  t->OnlyCrea = crea;
  t->DeleteAgGoogle = !crea;
  if (!crea) Label14->setText(QString());
  m_sync.reset();
  if (!avviaThread(t)) CaricaDatabase(m_loaded);
}

void TAgSincronizzaGoggleDlg::Associa() {
  QListWidgetItem* it = CheckListBox1->currentItem();
  if (!it || m_loaded < 0) return;
  SalvaSelezione();
  const QString path = ComboBoxGr->itemText(m_loaded);
  m_sync.reset();  // the pairing writes the same settings
  nascondi();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // This object is never started as a thread: doAssocia does its work on the calling thread and
  // returns when the pairing is over, hence the wait cursor around it.
  TAgSyncroThread t;
  t.JSON = gcal::JsonListaDatabase({path});
  t.doAssocia(it->text());
  QApplication::restoreOverrideCursor();
  mostra();
  CaricaDatabase(m_loaded);
}

void TAgSincronizzaGoggleDlg::Autorizza(bool manuale) {
  nascondi();
  {
    // The inner block ends this engine before leggiToken reads the login again with one of its
    // own.
    gcal::TSyncGoogle s;
    if (TAgSyncroThread::PreparaSync) TAgSyncroThread::PreparaSync(s);
    if (gcal::ConfigurazioneValida(s)) manuale ? s.getManualAuthCode() : s.getAuthCode();
  }
  leggiToken();
  AggiornaPulsanti();
  mostra();
}

void TAgSincronizzaGoggleDlg::Revoca() {
  nascondi();
  {
    gcal::TSyncGoogle s;
    s.Revoca();
  }
  // The label and connesso are set directly here, without reading the login again as Autorizza
  // does.
  LabelOAuth->setText(QStringLiteral("Autorizzazione da richiedere"));
  connesso = false;
  AggiornaPulsanti();
  mostra();
}

void TAgSincronizzaGoggleDlg::ScegliDataInizio() {
  // Without loaded settings there is nowhere to store the date; this is also the state after a run
  // has released m_sync.
  if (!m_sync) return;
  nascondi();
  QDateTime local = QDateTime::currentDateTime();
  if (ChooseDateTime && ChooseDateTime(local)) {
    // The temporary file serves as a converter: WriteLastSync2 puts the moment into it in its
    // stored form, and the text is then read back and copied into the database's settings. The
    // stored moment is UTC, while the label shows the local time chosen.
    settings::IniFile tmp;
    agenda::WriteLastSync2(tmp, LocalToUTC(local));
    try {
      m_sync->ScriviImpostazione(kLogin, QStringLiteral("LastSync2"), tmp.ReadString(kLogin, QStringLiteral("LastSync2")));
      m_sync->ScriviImpostazione(kLogin, QStringLiteral("ForceDate"), QStringLiteral("1"));
      m_sync->SalvaImpostazioni(false, true);
      Label14->setText(QStringLiteral("Prossima sincronizzazione: dal ") + agenda::SyncDateText(local));
    } catch (const std::exception&) {
      ui::error(QStringLiteral("Impossibile leggere le impostazione del file ") + ComboBoxGr->itemText(m_loaded));
    }
  }
  mostra();
}

void TAgSincronizzaGoggleDlg::Esci() {
  if (SyncroThread) {
    ui::information(QStringLiteral("Attendere la fine del thread o chiudere con la X Rossa"));
    return;
  }
  close();
}

void TAgSincronizzaGoggleDlg::closeEvent(QCloseEvent* e) {
  // Closing during a run stops it and blocks here until the worker has finished. The member is
  // cleared first so that the rest of the window sees no active run.
  if (SyncroThread) {
    TAgSyncroThread* t = SyncroThread;
    SyncroThread = nullptr;
    t->OnTerminate = nullptr;  // detached: its end no longer reaches this window
    t->TerminaEAttendi();
  }
  animazione(false);
  SalvaSelezione();
  TextTrayIcon1->hide();
  e->accept();
  QDialog::closeEvent(e);
  if (OnClose) {
    // The handler is copied and the member cleared before the call, so the host is notified once
    // even if close comes again. Nothing of the dialog is touched after f(), which leaves the host
    // free to dispose of it there.
    auto f = OnClose;
    OnClose = nullptr;
    f();
  }
}

// ------------------------------------------------------------------ TCreaAgaGoogleDlg

TCreaAgaGoogleDlg::TCreaAgaGoogleDlg(const QString& ag, QWidget* parent) : QDialog(parent), objAg(ag) {
  setObjectName(QStringLiteral("TCreaAgaGoogleDlg"));
  setWindowTitle(QStringLiteral("Seleziona Agende da Sincronizzare"));
  ComboBoxGr = new QComboBox(this);
  ComboBoxGr->setObjectName(QStringLiteral("ComboBoxGr"));
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  OKBtn = bottone("OKBtn", QStringLiteral("OK"), QString(), this);
  OKBtn->setDefault(true);
  CancelBtn = bottone("CancelBtn", QStringLiteral("Annulla"), QString(), this);
  auto* v = new QVBoxLayout(this);
  v->addWidget(ComboBoxGr);
  v->addWidget(CheckListBox1, 1);
  auto* b = new QHBoxLayout;
  b->addStretch();
  b->addWidget(OKBtn);
  b->addWidget(CancelBtn);
  v->addLayout(b);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OK(); });
  connect(CancelBtn, &QPushButton::clicked, this, &TCreaAgaGoogleDlg::reject);
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { isDirtyChek = true; });
  connect(ComboBoxGr, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i == m_loaded) return;
    SalvaSelezione();
    CaricaDatabase(i);
  });
}

TCreaAgaGoogleDlg::~TCreaAgaGoogleDlg() {
  if (Thread) {
    Thread->OnTerminate = nullptr;
    Thread->TerminaEAttendi();
  }
}

void TCreaAgaGoogleDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The combo doubles as the "already filled" mark, so showing the dialog again keeps the
  // selection and any edits.
  if (ComboBoxGr->count() > 0) return;
  isDirtyChek = false;
  QStringList paths;
  for (const gcal::TSyncDatabase& d : gcal::ParseDatabaseList(objAg)) paths << d.path;
  riempiDatabase(ComboBoxGr, paths);
  if (ComboBoxGr->count() > 0) CaricaDatabase(0);
}

bool TCreaAgaGoogleDlg::CaricaDatabase(int index) {
  m_sync.reset();
  // Set even when loading fails, so that choosing another entry still counts as a change and
  // triggers a new load.
  m_loaded = index;
  isDirtyChek = false;
  m_sync = caricaAgende(ComboBoxGr, CheckListBox1, index);
  return bool(m_sync);
}

void TCreaAgaGoogleDlg::SalvaSelezione() {
  if (!m_sync || !isDirtyChek) return;
  // The -1 keeps the stored method, since this dialog edits only the ticks.
  if (salvaFlag(*m_sync, CheckListBox1, -1, ComboBoxGr->itemText(m_loaded))) isDirtyChek = false;
}

void TCreaAgaGoogleDlg::OK() {
  // A second click while the worker runs would start another creation and push a second wait
  // cursor. Each pass sets the cursor once, and it is restored either in the end handler or on a
  // failed start.
  if (Thread) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SalvaSelezione();
  m_sync.reset();  // the run writes the calendar ids into the same settings
  auto* t = new TAgSyncroThread(true);
  t->OnlyCrea = true;
  t->FreeOnTerminate = true;
  t->JSON = objAg;
  t->OnTerminate = [this] {
    // Cleared before done(), because reject and closeEvent refuse to act while Thread is set.
    Thread = nullptr;
    QApplication::restoreOverrideCursor();
    done(QDialog::Accepted);
  };
  Thread = t;
  // A failed sign-in leaves the dialog open with its settings reloaded, so the user can try again;
  // the end handler will not run in this case.
  if (!t->Avvia()) {
    Thread = nullptr;
    delete t;
    QApplication::restoreOverrideCursor();
    CaricaDatabase(m_loaded);
  }
}

void TCreaAgaGoogleDlg::reject() {
  // Escape and the cancel button both arrive here. Outside a run, cancelling still saves the
  // ticks: it skips the creation, not the edits.
  if (Thread) return;  // not while the calendars are being made
  SalvaSelezione();
  QDialog::reject();
}

void TCreaAgaGoogleDlg::closeEvent(QCloseEvent* e) {
  if (Thread) {
    e->ignore();
    return;
  }
  // The base handler calls reject() for a visible dialog, so closing from the title bar saves the
  // ticks as well.
  QDialog::closeEvent(e);
}
