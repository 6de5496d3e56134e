/*
 * Builds and runs the practice's management window: a vertical tool bar switches a stack of pages,
 * and the home page logs in to the cloud. The log-in request runs on a worker thread while the
 * cloud queue lock is held; its end comes back to the window's thread, which stores the account,
 * shows its figures and opens the patient pages. The window refuses to close until thread and lock
 * are free. At the end, RegisterManagementWindows installs the functions through which the rest of
 * the program opens this window and its dialogs.
 */
#include "WebClientRegistra.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "Http.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "WebClientLMConfig.h"
#include "WebClientModule.h"
#include "WebClientPazRegistra.h"
#include "WebClientRecupera.h"
#include "WebClientRegistraMsg.h"
#include "WebClientRegistraPaz.h"
#include "WebClientRest.h"
#include "WebClientStudioRegistra.h"
#include "WebClientUtils.h"
#include "Window.h"

namespace {

QPushButton* link(const char* name, const QString& text, const QString& hint, QWidget* parent) {
  auto* b = ui::Named<QPushButton>(name, text, parent);
  b->setToolTip(hint);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QLineEdit* figure(const char* name, QWidget* parent) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  e->setReadOnly(true);
  return e;
}

}  // namespace

// Wraps a slot so that a std::exception ends in an error box instead of escaping into Qt's event
// loop, which does not support exceptions passing through it. The wait cursor is taken off first
// because the failing code may have set it; with no override cursor set the call does nothing.
// Exceptions of other types still pass through.
std::function<void()> Guarded(std::function<void()> fn) {
  return [fn] {
    try {
      fn();
    } catch (const std::exception& e) {
      QApplication::restoreOverrideCursor();
      ui::error(QString::fromUtf8(e.what()));
    }
  };
}

// Gives a null image for a blank address, a failed request, a status other than 200 or data that
// is no picture, so callers need one isNull test. The download is limited to 16 MiB and 30
// seconds, and the call blocks its thread meanwhile.
QImage LoadPictureFromUrl(const QString& url) {
  if (url.trimmed().isEmpty()) return QImage();
  net::Timeouts t;
  t.totalMs = 30000;
  const net::HttpReply r = net::httpGet(url, 16 * 1024 * 1024, t);
  if (!r.ok || r.status != 200) return QImage();
  return QImage::fromData(r.body);
}

TWebClientRegistraDlg::TWebClientRegistraDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WebClientRegistraDlg"));
  setWindowTitle(QStringLiteral("Gestione Curanimbus"));
  // The tables are defined before buildFrame creates the pages and widgets.
  defineTables();
  buildFrame();
  // The error line: written by the host's upload threads too, so the text
  // reaches the label on this window's thread.
  connect(this, &TWebClientRegistraDlg::errorLineText, this, [this](const QString& t) { ShowError(t, false); },
          Qt::QueuedConnection);
  // The error line's function can outlive a window, hence the guarded pointer. The write is
  // counted at once on the calling thread, whereas the label changes later, when the queued signal
  // is delivered; Notice relies on such a count to see that an error came in between.
  QPointer<TWebClientRegistraDlg> self(this);
  SetErrorLine([self](const QString& text) {
    if (!self) return;
    ++self->m_errorWrites;
    emit self->errorLineText(text);
  });
  objPaz = json::Object();
  resize(1100, 720);
}

TWebClientRegistraDlg::~TWebClientRegistraDlg() {
  // Taken out first, so that errors reported from here on no longer go to a window being
  // destroyed.
  SetErrorLine(nullptr);
  if (m_loginThread) {  // closed by its owner while the log-in ran: its end is not handled
    // The worker uses this object's members, so it must have ended before they go. LoginTerminato
    // will not run any more, therefore the thread object is deleted and the lock taken in
    // ActionLoginExecute is released here.
    m_loginThread->wait();
    delete m_loginThread;
    CloudQueueLock().unlock();
  }
}

void TWebClientRegistraDlg::buildFrame() {
  ToolBarNav = new QToolBar(this);
  ToolBarNav->setObjectName(QStringLiteral("ToolBarNav"));
  ToolBarNav->setOrientation(Qt::Vertical);
  ToolBarNav->setToolButtonStyle(Qt::ToolButtonTextOnly);
  NavGroup = new QActionGroup(this);
  // Makes a checkable entry and puts it into both the group, which keeps one entry checked at a
  // time, and the tool bar. Without a hint the caption serves as tool tip.
  auto nav = [this](const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setCheckable(true);
    NavGroup->addAction(a);
    ToolBarNav->addAction(a);
    return a;
  };
  ActionHome = nav("ActionHome", QStringLiteral("HOME"), QStringLiteral("Home"));
  Action2 = nav("Action2", QStringLiteral("PAZIENTI"), QStringLiteral("Pazienti"));
  Action3 = nav("Action3", QStringLiteral("CHAT"), QStringLiteral("Messaggi"));
  Action4 = nav("Action4", QStringLiteral("PROMO"), QStringLiteral("Promozioni"));
  Action5 = nav("Action5", QStringLiteral("NEWS"), QStringLiteral("Notizie"));
  ActionConfigStudio = nav("ActionConfigStudio", QStringLiteral("Configura studio"), QString());
  ActionConfigStudioBack = nav("ActionConfigStudioBack", QStringLiteral("Esci da configura"), QString());
  // Log-in and log-out are not on the tool bar; the home page's single button triggers one or the
  // other.
  ActionLogin = new QAction(QStringLiteral("Login"), this);
  ActionLogin->setObjectName(QStringLiteral("ActionLogin"));
  ActionLogout = new QAction(QStringLiteral("Logout"), this);
  ActionLogout->setObjectName(QStringLiteral("ActionLogout"));

  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  TabSheetHome = new QWidget(PageControl);
  TabSheetHome->setObjectName(QStringLiteral("TabSheetHome"));
  TabSheetStudio = new QWidget(PageControl);
  TabSheetStudio->setObjectName(QStringLiteral("TabSheetStudio"));
  PagePaz = new TWebClientPazPage(this, PageControl);
  TabSheetPaz = PagePaz;
  PageMsg = new TWebClientMsgPage(this, PageControl);
  TabSheetMsg = PageMsg;
  PagePromo = new TWebClientPromoPage(this, false, PageControl);
  TabSheetPromo = PagePromo;
  PageNews = new TWebClientPromoPage(this, true, PageControl);
  TabSheetNews = PageNews;
  // The order matters: the home page must stay at index 0, which is where the start and "Esci da
  // configura" go by number.
  for (QWidget* p : {TabSheetHome, TabSheetStudio, TabSheetPaz, TabSheetMsg, TabSheetPromo, TabSheetNews})
    PageControl->addWidget(p);
  buildHome(TabSheetHome);
  buildStudio(TabSheetStudio);
  TabSheetStudio->setEnabled(false);

  LabelError = new QLabel(QStringLiteral("Linea Errori"), this);
  LabelError->setObjectName(QStringLiteral("LabelError"));
  LabelError->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  LabelError->hide();
  TimerError = new QTimer(this);
  TimerError->setObjectName(QStringLiteral("TimerError"));
  TimerError->setInterval(2000);
  // The timer repeats by nature, so it is stopped on its first tick: a message shown with the
  // timer goes away after 2 seconds, and a further start counts the 2 seconds anew.
  connect(TimerError, &QTimer::timeout, this, [this] {
    TimerError->stop();
    LabelError->hide();
  });
  DBText13 = new QLabel(this);
  DBText13->setObjectName(QStringLiteral("DBText13"));

  auto* body = new QHBoxLayout;
  body->addWidget(ToolBarNav);
  body->addWidget(PageControl, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(DBText13);
  bottom->addStretch();
  bottom->addWidget(LabelError);
  auto* l = new QVBoxLayout(this);
  l->addLayout(body, 1);
  l->addLayout(bottom);

  connect(ActionHome, &QAction::triggered, this, [this] { PageControl->setCurrentWidget(TabSheetHome); });
  connect(Action2, &QAction::triggered, this, [this] { PageControl->setCurrentWidget(TabSheetPaz); });
  connect(Action3, &QAction::triggered, this, [this] { PageControl->setCurrentWidget(TabSheetMsg); });
  connect(Action4, &QAction::triggered, this, [this] { PageControl->setCurrentWidget(TabSheetPromo); });
  connect(Action5, &QAction::triggered, this, [this] { PageControl->setCurrentWidget(TabSheetNews); });
  // Connected after the pages were added, so building the window loads nothing. Later, each switch
  // to messages, promotions or news reads that page again, and the patient page returns to its
  // list. Setting the page that is already current emits no signal and so reloads nothing.
  connect(PageControl, &QStackedWidget::currentChanged, this, [this](int) {
    QWidget* w = PageControl->currentWidget();
    if (w == PageMsg) Guarded([this] { PageMsg->CaricaMessaggi(); })();
    else if (w == PagePromo) Guarded([this] { PagePromo->Carica(); })();
    else if (w == PageNews) Guarded([this] { PageNews->Carica(); })();
    else if (w == PagePaz) PagePaz->ShowList();
  });
  connect(ActionConfigStudio, &QAction::triggered, this, [this] { ShowStudioPage(); });
  connect(ActionConfigStudioBack, &QAction::triggered, this, [this] {
    PageControl->setCurrentIndex(0);
    ActionHome->setChecked(true);
  });
  connect(ActionLogin, &QAction::triggered, this, &TWebClientRegistraDlg::ActionLoginExecute);
  connect(ActionLogout, &QAction::triggered, this, &TWebClientRegistraDlg::ActionLogoutExecute);
  // The button carries one action at a time, so a change of ActionLogin counts only while the
  // button stands for log-in; the next connection does the same for log-out. Otherwise enabling
  // the idle action would also enable the button.
  connect(ActionLogin, &QAction::changed, this, [this] {
    if (cxBtnLogin->property("action").toString() == QLatin1String("login")) cxBtnLogin->setEnabled(ActionLogin->isEnabled());
  });
  connect(ActionLogout, &QAction::changed, this, [this] {
    if (cxBtnLogin->property("action").toString() == QLatin1String("logout")) cxBtnLogin->setEnabled(ActionLogout->isEnabled());
  });
  PageControl->setCurrentIndex(0);
  ActionHome->setChecked(true);
  ActionConfigStudio->setVisible(false);
  // Needs the button made by buildHome and both actions, hence its place at the end.
  setLoggedIn(false);
}

void TWebClientRegistraDlg::buildHome(QWidget* page) {
  Edit1 = new QLineEdit(page);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit2 = new QLineEdit(page);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setEchoMode(QLineEdit::Password);
  cxBtnLogin = new QPushButton(page);
  cxBtnLogin->setObjectName(QStringLiteral("cxBtnLogin"));
  // The "action" property, set by setLoggedIn, decides which action a click triggers. Triggering a
  // disabled action does nothing.
  connect(cxBtnLogin, &QPushButton::clicked, this, [this] {
    (cxBtnLogin->property("action").toString() == QLatin1String("logout") ? ActionLogout : ActionLogin)->trigger();
  });
  LabelRecupera = link("LabelRecupera", QStringLiteral("Recupera"), QStringLiteral("Ricevi sulla tua email i dati di login"), page);
  LabelReg = link("LabelReg", QStringLiteral("Registrati"), QStringLiteral("Apri graitutamente un nuovo account"), page);
  LabelCancLogin = link("LabelCancLogin", QStringLiteral("Canc Info Login"), QStringLiteral("Cancella le informazioni di login"), page);
  LabelTynyUrl = link("LabelTynyUrl", QString(), QStringLiteral("Apri su browser esterno"), page);
  LabelTynyUrl->hide();
  for (int i = 0; i < 3; ++i) {
    LabelLog[i] = link(i == 0 ? "LabelLog" : i == 1 ? "LabelLog1" : "LabelLog2",
                       QStringLiteral("Cancella Log di invio locali"), QString(), page);
    // The three buttons do the same job. The Guarded wrapper turns a database error into a message
    // box.
    connect(LabelLog[i], &QPushButton::clicked, this, Guarded([this] { LabelLogClick(); }));
  }
  LabeledEdit6 = figure("LabeledEdit6", page);
  LabeledEdit7 = figure("LabeledEdit7", page);
  LabeledEdit8 = figure("LabeledEdit8", page);
  LabeledEdit9 = figure("LabeledEdit9", page);
  ButtonEstLm = new QPushButton(QStringLiteral("Opzioni Gestionale"), page);
  ButtonEstLm->setObjectName(QStringLiteral("ButtonEstLm"));
  ButtonEstLm->setToolTip(QStringLiteral("Imposta i dati che il gestionale invia a Curanimbus"));
  connect(LabelRecupera, &QPushButton::clicked, this, Guarded([this] { LabelRecuperaClick(); }));
  connect(LabelReg, &QPushButton::clicked, this, Guarded([this] { LabelRegClick(); }));
  connect(LabelCancLogin, &QPushButton::clicked, this, Guarded([this] { LabelCancLoginClick(); }));
  connect(ButtonEstLm, &QPushButton::clicked, this, Guarded([this] { ButtonEstLmClick(); }));
  connect(LabelTynyUrl, &QPushButton::clicked, this, [this] {
    // The button's caption is the address itself, put there by MostraAccount; while it is empty a
    // click does nothing.
    if (!LabelTynyUrl->text().isEmpty()) QDesktopServices::openUrl(QUrl(LabelTynyUrl->text() + QStringLiteral("?studio")));
  });

  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Username"), Edit1);
  f->addRow(QStringLiteral("Password"), Edit2);
  f->addRow(cxBtnLogin);
  auto* links = new QHBoxLayout;
  for (QPushButton* b : {LabelRecupera, LabelReg, LabelCancLogin}) links->addWidget(b);
  f->addRow(links);
  f->addRow(LabelTynyUrl);
  f->addRow(QStringLiteral("Data di creazione"), LabeledEdit6);
  f->addRow(QStringLiteral("Spazio Disco Max (MB)"), LabeledEdit7);
  f->addRow(QStringLiteral("Spazio Disco Occ (MB)"), LabeledEdit8);
  f->addRow(QStringLiteral("Spazio Disco Rim. (MB)"), LabeledEdit9);
  f->addRow(ButtonEstLm);
  for (QPushButton* b : LabelLog) f->addRow(b);
  auto* box = new QWidget(page);
  box->setLayout(f);
  box->setMaximumWidth(520);
  auto* l = new QVBoxLayout(page);
  l->addWidget(box, 0, Qt::AlignHCenter | Qt::AlignTop);
  l->addStretch();
}

// Switches the home button between its two roles and opens or closes the four page entries. The
// role is written before the enabled state, which is taken from the action that the button now
// stands for. It does not touch the account figures or the current page; MostraAccount and the
// callers see to those.
void TWebClientRegistraDlg::setLoggedIn(bool in) {
  cxBtnLogin->setProperty("action", in ? QStringLiteral("logout") : QStringLiteral("login"));
  cxBtnLogin->setText(in ? QStringLiteral("Logout") : QStringLiteral("Login"));
  cxBtnLogin->setEnabled((in ? ActionLogout : ActionLogin)->isEnabled());
  for (QAction* a : {Action2, Action3, Action4, Action5}) a->setEnabled(in);
}

void TWebClientRegistraDlg::showLoginLinks(bool show) {
  LabelRecupera->setVisible(show);
  LabelRecupera->setEnabled(show);
  LabelReg->setVisible(show);
  LabelReg->setEnabled(show);
}

// Without the timer the text stays until another message replaces it or something hides the line.
void TWebClientRegistraDlg::ShowError(const QString& text, bool withTimer) {
  LabelError->setText(text);
  LabelError->show();
  if (withTimer) TimerError->start();
}

// For a closing message after an operation. When ErrorMark still equals the mark passed in, the
// text is shown for 2 seconds. Otherwise an error was written meanwhile: its text is kept, and
// just the timer is started to remove it.
void TWebClientRegistraDlg::Notice(int mark, const QString& text) {
  if (ErrorMark() == mark) ShowError(text, true);
  else TimerError->start();
}

// Puts a refused reply on the error line as number and text, such as "Codice n. 12: ...", and on
// request in a message box too.
void TWebClientRegistraDlg::refusal(const json::Object& reply, bool withTimer, bool alsoBox) {
  const QString text = QStringLiteral("Codice n. %1: %2")
                           .arg(reply.I(QStringLiteral("codice")))
                           .arg(reply.S(QStringLiteral("response_message")));
  ShowError(text, withTimer);
  if (alsoBox) ui::showMessage(text);
}

void TWebClientRegistraDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Qt sends a show event again after each hide, while the set-up below and the automatic log-in
  // belong to the first one.
  if (m_shown) return;
  m_shown = true;
  if (!RecordStudio().LOGIN_STUDIO.isEmpty()) {
    ActionLogin->setEnabled(true);
    ActionLogout->setEnabled(true);
  }
  const bool withLog = DMWClient().IBLog.tag() == 1;
  for (QPushButton* b : LabelLog) b->setVisible(withLog);
  // The options button makes sense only beside the practice program, so it needs that program's
  // main window, and on this computer.
  const ipc::HWND main = ipc::FindWindow(QStringLiteral("TLumetraeWnd"));
  ButtonEstLm->setVisible(main != 0 && ipc::IsLocalWindow(main));
  // Logs in by itself when the window opens normally. In patient mode the home action is disabled
  // and objPaz is set, so no log-in starts. The zero timer lets the window finish showing first,
  // and the action is tested again because it may have been disabled by then.
  if (ActionHome->isEnabled() && ActionLogin->isEnabled() && ActionLogin->isVisible() && objPaz.isNull())
    QTimer::singleShot(0, this, [this] {
      if (ActionLogin->isEnabled()) ActionLoginExecute();
    });
}

// --- log-in

void TWebClientRegistraDlg::ActionLoginExecute() {
  QString message;
  // With both fields empty the password message is shown, since the second test overwrites the
  // first.
  if (Edit1->text().isEmpty()) message = QStringLiteral("Inserire username");
  if (Edit2->text().isEmpty()) message = QStringLiteral("Inserire password");
  if (!message.isEmpty()) {
    ShowError(message);
    QApplication::beep();
    return;
  }
  // One log-in at a time: a second worker would write the same ObjRetThread.
  if (m_loginThread) return;
  LabelError->hide();
  ActionLogin->setEnabled(false);
  ActionLogout->setEnabled(false);
  LabelRecupera->hide();
  LabelReg->hide();
  LabelCancLogin->hide();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Taken on the window's thread before the worker starts and given back in LoginTerminato, or in
  // the destructor if the window goes first. Each lock must meet exactly one of these two.
  CloudQueueLock().lock();
  // Copied here because widgets may be used only on the window's own thread.
  const QString user = Edit1->text(), pwd = Edit2->text();
  m_loginThread = QThread::create([this, user, pwd] { EseguiLogin(user, pwd); });
  // The signal comes from the worker while the window lives on the main thread, so Qt queues it
  // and LoginTerminato may touch widgets.
  connect(m_loginThread, &QThread::finished, this, &TWebClientRegistraDlg::LoginTerminato);
  m_loginThread->start();
}

// On the worker: only the request and its reply.
void TWebClientRegistraDlg::EseguiLogin(const QString& user, const QString& pwd) {
  json::Object body = json::Object::New();
  body.set(QStringLiteral("user_studio"), user);
  body.set(QStringLiteral("pwd_studio"), pwd);
  // The reply is handed over through this member. No lock is needed, as the window reads it after
  // the thread has finished.
  ObjRetThread = PostJson(QStringLiteral("/studios/login.json"), body);
}

// Back on the window's thread, it first releases the lock and the thread, then the cursor, so that
// FormCloseQuery allows closing again whichever way the reply is judged. Three outcomes follow: no
// answer, accepted, refused. All three enable both actions again, and the two failures bring the
// links back.
void TWebClientRegistraDlg::LoginTerminato() {
  CloudQueueLock().unlock();
  if (m_loginThread) {
    m_loginThread->deleteLater();
    m_loginThread = nullptr;
  }
  const json::Object reply = ObjRetThread;
  // The whole reply is kept as text, not just its data record.
  strConfigStudio = reply ? json::write(reply) : QString();
  QApplication::restoreOverrideCursor();
  // A missing reply, an empty text and the no-answer code are treated alike, as a lost connection,
  // before the code is compared with the success range.
  if (!reply || strConfigStudio.isEmpty() || reply.I(QStringLiteral("codice")) == kCodiceNoAnswer) {
    QApplication::beep();
    ActionLogin->setEnabled(true);
    ActionLogout->setEnabled(true);
    showLoginLinks(true);
    LabelCancLogin->show();
    ShowError(QStringLiteral("Connessione non disponibile"));
    setLoggedIn(false);
    return;
  }
  const qint64 code = reply.I(QStringLiteral("codice"));
  if (code <= 10) {
    ShowError(QStringLiteral("Login effettuato con successo"));
    const json::Object d = FirstDati(reply);
    // The stored account is rewritten only when the user name differs from the one known. This
    // comparison must come before MostraAccount, which sets LOGIN_STUDIO to the new name.
    if (d && d.S(QStringLiteral("user_studio")) != RecordStudio().LOGIN_STUDIO) {
      json::Object account = json::Object::New();
      account.set(QStringLiteral("usr"), d.S(QStringLiteral("user_studio")));
      account.set(QStringLiteral("pwd"), Edit2->text());
      account.set(QStringLiteral("id"), d.S(QStringLiteral("id_web_studio")));
      account.set(QStringLiteral("email"), d.S(QStringLiteral("email")));
      account.set(QStringLiteral("iva"), d.S(QStringLiteral("piva")));
      DMWClient().ScriviDBAccount(account);
    }
    RecordStudio().PWD_STUDIO = Edit2->text();
    // A null object means "logged out" to MostraAccount, so an accepted reply without a data
    // record passes a new empty object instead.
    MostraAccount(d ? d : json::Object::New());
    ActionLogin->setEnabled(true);
    ActionLogout->setEnabled(true);
    setLoggedIn(true);
    // A window opened for configuration stays where it is; otherwise the switch to the patient
    // page follows a good log-in.
    if (!isConfig) {
      Action2->setChecked(true);
      PageControl->setCurrentWidget(TabSheetPaz);
    }
    return;
  }
  ShowError(QStringLiteral("Errore n. %1: %2").arg(code).arg(reply.S(QStringLiteral("response_message"))));
  ActionLogin->setEnabled(true);
  ActionLogout->setEnabled(true);
  showLoginLinks(true);
  LabelCancLogin->show();
  setLoggedIn(false);
  QApplication::beep();
}

// A non-null record shows the logged-in state: fields locked, configuration and address visible,
// figures filled, LOGIN_STUDIO updated. A null one restores the entry form and clears the figures.
// The "action" role of the button is not changed here, so callers pair this with setLoggedIn where
// needed.
void TWebClientRegistraDlg::MostraAccount(const json::Object& d) {
  if (d) {
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setEnabled(false);
    LabelDelAccount->setVisible(true);
    ActionConfigStudio->setVisible(true);
    showLoginLinks(false);
    LabelTynyUrl->setVisible(true);
    QDateTime created;
    // An unreadable creation date leaves the field blank and does not spoil the log-in.
    try {
      created = IsoToDateTime(d.S(QStringLiteral("created")));
    } catch (...) {
    }
    LabeledEdit6->setText(created.isValid() ? QLocale().toString(created.date(), QLocale::ShortFormat) : QString());
    const qint64 max = d.I(QStringLiteral("max_dimensione_files"));
    const qint64 used = d.I(QStringLiteral("dimensione_files"));
    // Bytes to megabytes of 1048576 with two decimals. A maximum of 104857600 and 26214400 used
    // show "100.00", "25.00" and, for the rest, "75.00".
    auto mb = [](qint64 bytes) { return QString::asprintf("%.2f", double(bytes) / 1048576.0); };
    LabeledEdit7->setText(mb(max));
    LabeledEdit8->setText(mb(used));
    LabeledEdit9->setText(mb(max - used));
    const QString url = d.S(QStringLiteral("url_studio_completo"));
    LabelTynyUrl->setText(url);
    LabelTynyUrl1->setText(url);
    RecordStudio().LOGIN_STUDIO = d.S(QStringLiteral("user_studio"));
    return;
  }
  LabelCancLogin->show();
  for (QLineEdit* e : {LabeledEdit6, LabeledEdit7, LabeledEdit8, LabeledEdit9}) e->clear();
  for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setEnabled(true);
  LabelDelAccount->setVisible(false);
  ActionConfigStudio->setVisible(false);
  showLoginLinks(true);
  LabelTynyUrl->setVisible(false);
}

// Readies the window for a single patient. It must run before a patient is opened: changing to the
// patient page makes that page show its list, which would otherwise replace the record.
void TWebClientRegistraDlg::EntraModalitaPaziente() {
  // No log-in: the practice's credentials in memory serve the requests.
  setLoggedIn(true);
  ActionLogin->setEnabled(true);
  ActionLogout->setEnabled(true);
  ActionHome->setEnabled(false);
  ActionHome->setVisible(false);
  PagePaz->ActionRicerca->hide();
  Action2->setChecked(true);
  PageControl->setCurrentWidget(TabSheetPaz);
}

void TWebClientRegistraDlg::ActionLogoutExecute() {
  // The password is saved before the studio data are cleared and put back after, so that the user
  // can log in again without typing it.
  const QString kept = Edit2->text();
  MostraStudio(json::Object());
  Edit2->setText(kept);
  ActionLogin->setEnabled(true);
  ActionLogout->setEnabled(true);
  setLoggedIn(false);
  PageControl->setCurrentWidget(TabSheetHome);
  ActionHome->setChecked(true);
}

void TWebClientRegistraDlg::LabelCancLoginClick() {
  if (!ui::confirm(QStringLiteral("Cancellare le informazioni di login?"))) return;
  DMWClient().CancellaLogin();
  Edit1->clear();
  Edit2->clear();
  MostraAccount(json::Object());
}

void TWebClientRegistraDlg::LabelRegClick() {
  // After a registration the new credentials go into the home fields and take the normal log-in
  // path, which also stores the account.
  TStudioRegistraDlg dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  Edit1->setText(dlg.LabeledEdit1->text());
  Edit2->setText(dlg.LabeledEdit2->text());
  ActionLoginExecute();
}

// Recovers an account in two requests with the same body: the first confirms the three typed
// values, the second logs in to obtain the account's data. Both run on the window's thread under a
// wait cursor, unlike the normal log-in. Nothing is stored unless both succeed.
void TWebClientRegistraDlg::LabelRecuperaClick() {
  TWebClientRecuperaDlg dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  json::Object body = json::Object::New();
  body.set(QStringLiteral("user_studio"), dlg.Edit1->text());
  body.set(QStringLiteral("pwd_studio"), dlg.Edit2->text());
  body.set(QStringLiteral("id_web_studio"), dlg.Edit3->text());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  const json::Object confirmed = PostJson(QStringLiteral("/studios/conferma_account.json"), body);
  const qint64 code = confirmed.I(QStringLiteral("codice"));
  if (code >= 10) {
    // The cursor is restored by hand so that the message box does not open under the wait cursor;
    // dismissing the guard first prevents a second restore on return.
    restore.dismiss();
    QApplication::restoreOverrideCursor();
    ui::showMessage(QStringLiteral("Codice n. %1: %2").arg(code).arg(confirmed.S(QStringLiteral("message"))));
    return;
  }
  Edit1->setText(dlg.Edit1->text());
  Edit2->setText(dlg.Edit2->text());
  const json::Object login = PostJson(QStringLiteral("/studios/login.json"), body);
  const json::Object d = FirstDati(login);
  // The account is stored only from a log-in the cloud accepted.
  if (login.I(QStringLiteral("codice")) > 10 || !d || d.S(QStringLiteral("id_web_studio")).isEmpty()) {
    restore.dismiss();
    QApplication::restoreOverrideCursor();
    ui::showMessage(QStringLiteral("Errore n. %1: %2")
                        .arg(login.I(QStringLiteral("codice")))
                        .arg(login.S(QStringLiteral("response_message"))));
    return;
  }
  json::Object account = json::Object::New();
  account.set(QStringLiteral("usr"), dlg.Edit1->text());
  account.set(QStringLiteral("pwd"), dlg.Edit2->text());
  account.set(QStringLiteral("id"), d.S(QStringLiteral("id_web_studio")));
  account.set(QStringLiteral("email"), d.S(QStringLiteral("email")));
  account.set(QStringLiteral("iva"), d.S(QStringLiteral("piva")));
  DMWClient().ScriviDBAccount(account);
  strConfigStudio = json::write(login);
  MostraStudio(d);
}

void TWebClientRegistraDlg::LabelLogClick() {
  TDMWClient& dm = DMWClient();
  dm.OpenQueue();
  // Removing a row moves the rest up, so the first row is taken again and again until the table is
  // empty.
  while (!dm.IBLog.isEmpty()) {
    dm.IBLog.first();
    dm.IBLog.remove();
  }
  dm.IBTransaction1.commit();
  dm.CloseConfig();
  // The tag is what showEvent reads to decide on these buttons, so a window opened later hides
  // them too.
  dm.IBLog.setTag(0);
  ui::showMessage(QStringLiteral("Log cancellati"));
  for (QPushButton* b : LabelLog) b->hide();
}

void TWebClientRegistraDlg::ButtonEstLmClick() {
  TLMConfigDlg dlg(this);
  dlg.exec();
}

// Closing while the log-in thread runs would destroy members it still uses. The lock test also
// covers other cloud work that holds the queue.
bool TWebClientRegistraDlg::FormCloseQuery() const { return !m_loginThread && !CloudQueueLock().held(); }

void TWebClientRegistraDlg::done(int r) {
  if (!FormCloseQuery()) return;
  QDialog::done(r);
}

// The title bar's close button arrives here, whereas accept, reject and Escape go through done;
// both ask FormCloseQuery. Ignoring the event keeps the window open.
void TWebClientRegistraDlg::closeEvent(QCloseEvent* e) {
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// --- the seams

namespace {
// Becomes null by itself when the modeless window is deleted on closing, which lets the next call
// create a new one.
QPointer<TWebClientRegistraDlg> g_modeless;
}

void RegisterManagementWindows() {
  TWebClientWindows& w = WebClientWindows();
  w.RegistraStudio = [](bool asDialog, bool asConfig) {
    // Runs before the window is shown, because the automatic log-in of showEvent uses the two
    // fields filled here.
    auto prepare = [asConfig](TWebClientRegistraDlg* dlg) {
      dlg->isConfig = asConfig;
      const TRecordStudio& s = RecordStudio();
      if (!s.LOGIN_STUDIO.isEmpty()) {
        dlg->Edit1->setText(s.LOGIN_STUDIO);
        dlg->Edit2->setText(s.PWD_STUDIO);
        dlg->ActionLogin->setVisible(true);
      }
    };
    if (asDialog) {
      TWebClientRegistraDlg dlg(nullptr);
      prepare(&dlg);
      dlg.exec();
      return;
    }
    // A window that is already open is just brought to the front; it keeps its mode and its typed
    // fields, as prepare runs on creation alone.
    if (!g_modeless) {
      g_modeless = new TWebClientRegistraDlg(nullptr);
      g_modeless->setAttribute(Qt::WA_DeleteOnClose);
      prepare(g_modeless);
    }
    g_modeless->show();
    g_modeless->raise();
    g_modeless->activateWindow();
  };
  w.ApriPaziente = [](const json::Object& str, json::Object& result) {
    TWebClientRegistraDlg dlg(nullptr);
    // Set before the window can be shown, so that showEvent does not start a log-in.
    dlg.objPaz = str;
    dlg.EntraModalitaPaziente();
    bool linked = false;
    try {
      // True opens the patient's page in this window; false leads to the registration form below.
      // An exception is shown as a message and leaves result as the caller passed it.
      linked = dlg.PagePaz->ApriPaziente(str);
    } catch (const std::exception& e) {
      QApplication::restoreOverrideCursor();
      ui::error(QString::fromUtf8(e.what()));
      return;
    }
    if (linked) {
      // A record the cloud will not give leaves the window closed (its message was shown).
      if (dlg.PagePaz->CaricaAnagraficaWeb()) dlg.exec();
      return;
    }
    TWebClientPazRegistraFrm frm(&dlg);
    frm.objPaz = str;
    // After the registration form, result is the form's patient, or a null object when the user
    // cancels.
    if (frm.exec() == QDialog::Accepted) result = frm.objPaz;
    else result = json::Object();
  };
  w.DialogoRegistraStudio = [](json::Object& typed) {
    TStudioRegistraDlg dlg(nullptr);
    dlg.Tag = 1;
    // On cancel the caller's object stays untouched; the typed values are handed over only after
    // OK.
    if (dlg.exec() != QDialog::Accepted) return false;
    typed.set(QStringLiteral("usr"), dlg.LabeledEdit1->text());
    typed.set(QStringLiteral("pwd"), dlg.LabeledEdit2->text());
    typed.set(QStringLiteral("email"), dlg.LabeledEdit3->text());
    typed.set(QStringLiteral("iva"), dlg.LabeledEdit4->text());
    return true;
  };
  w.RecuperaDialog = [](bool full, TRecuperaFields& typed) {
    TWebClientRecuperaDlg dlg(nullptr);
    // The short form offers just the three fields, without the request for a new e-mail.
    if (!full) dlg.HideEmailRequest();
    if (dlg.exec() != QDialog::Accepted) return false;
    typed.user = dlg.Edit1->text();
    typed.pwd = dlg.Edit2->text();
    typed.code = dlg.Edit3->text();
    return true;
  };
}
