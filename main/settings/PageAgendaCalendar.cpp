/*
 * Builds the calendar page and runs its actions: authorisation and remote calendars go through
 * entry points called by name in Lib, while the file list, method and period pass through Sync.
 * The constructor only creates and wires controls; their stored values arrive with Load, which
 * also creates Sync, and until then SaveCalendarSyncSettings does nothing. Most edits end in
 * SaveCalendarSyncSettings, which copies the controls into Sync and writes them out together. The
 * start date takes its own path: FLastSync holds it in UTC, while the chooser and the label work
 * in local time. Button handlers run inside RunGuarded, so the errors they throw travel up to it.
 */
#include "PageAgendaCalendar.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "DMShared.h"
#include "patient/PatientSession.h"
#include "DMDialogs.h"
#include "GoggleSync.h"
#include "LmError.h"
#include "PageAgenda.h"
#include "Prompter.h"
#include "SettingsWidgets.h"
#include "TimeUtils.h"
#include "dbNameUtils.h"
#include "PageTools.h"

using namespace settingsdlg;

// Both references are kept for the life of the widget, so the data module and the agenda page must
// outlive it.
TPageAgendaCalendar::TPageAgendaCalendar(TDMClt& dm, TPageAgenda& page, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_page(page) {
  setObjectName("TabSheetGoogle");
  // dt is both the proposal and the answer. It is written only after OK; on Cancel the function
  // returns false and the caller's value stays as it was.
  ChooseDateTime = [this](QDateTime& dt) {
    QDialog d(this);
    d.setWindowTitle("Seleziona Data");
    auto* e = new QDateTimeEdit(dt, &d);
    e->setCalendarPopup(true);
    auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    auto* l = new QVBoxLayout(&d);
    l->addWidget(e);
    l->addWidget(bb);
    if (d.exec() != QDialog::Accepted) return false;
    dt = e->dateTime();
    return true;
  };

  BtnAuth = MakeButton("BtnAuth", "Richiedi Autorizazzione all'accesso al Calendar", QString(), this);
  LabelManualAuth = MakeButton("LabelManualAuth", "Autorizzazione Manuale", QString(), this);
  LabelManualAuth->setFlat(true);
  BtnCreaAgende = MakeButton("BtnCreaAgende", "Crea Agende Goggle", QString(), this);
  // One handler serves the three buttons and BtnAuthClick tells them apart by pointer. b is
  // captured by value because the loop variable is gone by the time a click arrives.
  for (QPushButton* b : {BtnAuth, LabelManualAuth, BtnCreaAgende})
    connect(b, &QPushButton::clicked, this, [this, b] { RunGuarded([&] { BtnAuthClick(b); }); });
  LabelAuth = new QLabel(this);
  LabelAuth->setObjectName("LabelAuth");
  Label44 = MakeButton("Label44", "Apri Google Calendar", QString(), this);
  Label44->setFlat(true);
  connect(Label44, &QPushButton::clicked, this, [this] { RunGuarded([&] { Label44Click(); }); });

  ListFileSync = new QListWidget(this);
  ListFileSync->setObjectName("ListFileSync");
  ListFileSync->setSelectionMode(QAbstractItemView::ExtendedSelection);
  BtAddGrAg = MakeButton("BtAddGrAg1", "+", QString(), this);
  BtDelGrAg = MakeButton("BtDelGrAg1", "-", QString(), this);
  connect(BtAddGrAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtAddGrAgClick(); }); });
  connect(BtDelGrAg, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtDelGrAgClick(); }); });

  auto* metodo = new QGroupBox("Metodo", this);
  RadioGroupMetodo = new QButtonGroup(this);
  auto* ml = new QVBoxLayout(metodo);
  // The position of a caption is its stored value: the first button gets id 0, the second id 1.
  // Load checks the button with the stored id and the save writes checkedId back, so swapping the
  // captions would change the meaning of settings already stored.
  int id = 0;
  for (const char* t : {"Copia in remoto", "Sincronizza"}) {
    auto* r = new QRadioButton(t, metodo);
    r->setObjectName(QStringLiteral("RadioMetodo%1").arg(id));
    RadioGroupMetodo->addButton(r, id++);
    ml->addWidget(r);
  }
  ComboTimerSync = new QComboBox(this);
  ComboTimerSync->setObjectName("ComboTimerSync");
  ComboTimerSync->setEditable(true);
  ComboTimerSync->addItems({"3", "5", "7", "10", "15"});
  // Set before the signal is connected below, so the default does not trigger a save.
  ComboTimerSync->setCurrentText("5");
  // RadioGroupMetodoClick: method and period are stored at once, not while loading.
  connect(RadioGroupMetodo, &QButtonGroup::idClicked, this, [this] {
    if (!m_page.isLoading) RunGuarded([this] { SaveCalendarSyncSettings(); });
  });
  connect(ComboTimerSync, &QComboBox::currentTextChanged, this, [this] {
    // An editable combo emits this signal while the user types, so entering 15 stores 1 first and
    // then 15. The test on Sync ignores changes made before the first load.
    if (!m_page.isLoading && Sync) RunGuarded([this] { SaveCalendarSyncSettings(); });
  });

  LabelSync = new QLabel(this);
  LabelSync->setObjectName("LabelSync");
  BtnNewSyncDate = MakeButton("BtnNewSyncDate", "..", QString(), this);
  connect(BtnNewSyncDate, &QPushButton::clicked, this, [this] { RunGuarded([&] { BtnNewSyncDateClick(); }); });
  Button21 = MakeButton("Button21", "log", "Cancella la tabella log_google", this);
  connect(Button21, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button21Click(); }); });

  auto* svc = new QGroupBox("Servizio di sincronizzazione", this);
  auto* sl = new QHBoxLayout(svc);
  BtSvcInstall = MakeButton("BtSvcInstall", "Installa", QString(), svc);
  BtSvcUnInstall = MakeButton("BtSvcUnInstall", "Rimuovi", QString(), svc);
  BtnSvcStop = MakeButton("BtnSvcStop", "Ferma", QString(), svc);
  BtnSvcStart = MakeButton("BtnSvcStart", "Avvia", QString(), svc);
  for (QPushButton* b : {BtSvcInstall, BtSvcUnInstall, BtnSvcStop, BtnSvcStart}) {
    b->setEnabled(false);  // the service program is not part of this system
    b->setToolTip("Servizio non disponibile in questa installazione");
    sl->addWidget(b);
  }

  // The frame places it on the registry page (it becomes that page's child).
  Button11 = MakeButton("Button11", "Contatti Google", QString(), this);
  connect(Button11, &QPushButton::clicked, this, [this] { RunGuarded([&] { Button11Click(); }); });

  auto* v = new QVBoxLayout(this);
  auto* auth = new QHBoxLayout;
  auth->addWidget(BtnAuth);
  auth->addWidget(LabelManualAuth);
  auth->addWidget(BtnCreaAgende);
  auth->addWidget(Label44);
  auth->addStretch();
  v->addLayout(auth);
  v->addWidget(LabelAuth);
  auto* files = new QHBoxLayout;
  files->addWidget(ListFileSync, 1);
  auto* fb = new QVBoxLayout;
  fb->addWidget(BtAddGrAg);
  fb->addWidget(BtDelGrAg);
  fb->addStretch();
  files->addLayout(fb);
  v->addLayout(files, 1);
  auto* opts = new QHBoxLayout;
  opts->addWidget(metodo);
  opts->addWidget(new QLabel("Ogni (min)", this));
  opts->addWidget(ComboTimerSync);
  opts->addStretch();
  v->addLayout(opts);
  auto* start = new QHBoxLayout;
  start->addWidget(LabelSync, 1);
  start->addWidget(BtnNewSyncDate);
  start->addWidget(Button21);
  v->addLayout(start);
  v->addWidget(svc);
}

TPageAgendaCalendar::~TPageAgendaCalendar() = default;

// One database name per line, joined with CR LF, the form handed both to Sync and to the
// CreaAgende entry point. Load splits it again; an empty list gives an empty string.
QString TPageAgendaCalendar::fileList() const {
  QStringList l;
  for (int i = 0; i < ListFileSync->count(); ++i) l << ListFileSync->item(i)->text();
  return l.join(QStringLiteral("\r\n"));
}

// An empty authorisation text disables BtnCreaAgende, so remote calendars can be requested only
// once there is one. Before the first load Sync is null and counts as no authorisation.
void TPageAgendaCalendar::showAuth() {
  const QString a = Sync ? Sync->FOAth() : QString();
  LabelAuth->setText(a);
  BtnCreaAgende->setEnabled(!a.isEmpty());
}

// Sync is created once and reused by later calls. The list is cleared first, so that loading again
// does not repeat its entries.
void TPageAgendaCalendar::Load() {
  if (!Sync) Sync = std::make_unique<TGoggleSync>();
  ListFileSync->clear();
  // A run of CR and LF characters counts as one separator and blank lines are dropped:
  // "a\r\n\r\nb" gives the two entries a and b.
  for (const QString& f : Sync->FileList().split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
    ListFileSync->addItem(f);
  // button() returns null for an id that has no radio button; the selection then stays as it is.
  if (QAbstractButton* b = RadioGroupMetodo->button(Sync->MetodoSync())) b->setChecked(true);
  ComboTimerSync->setCurrentText(QString::number(Sync->TimerSync()));
  showAuth();
  // An empty list gets the page's own agenda database and is stored at once. This must come after
  // the method and the period have been set, because the save writes those controls too and would
  // otherwise replace the stored values with the defaults.
  if (ListFileSync->count() == 0) {
    ListFileSync->addItem(m_page.Ag.DatabaseName);
    SaveCalendarSyncSettings();
  }
  const TSyncStart s = SyncStart(m_page.Ag.iniLocal, NowUTC());
  FLastSync = s.utc;
  LabelSync->setText(s.Label());
}

// Writes the whole set every time, not just the control that changed, so the controls must already
// show the stored values when it is called.
void TPageAgendaCalendar::SaveCalendarSyncSettings() {
  if (!Sync) return;  // the agenda page has not loaded yet
  Sync->SetFileList(fileList());
  // checkedId is -1 when no radio button is checked; it is stored as 0.
  Sync->SetMetodoSync(std::max(0, RadioGroupMetodo->checkedId()));
  // Typed text is accepted here: " 7 " is stored as 7, and text that is not a whole number as 0.
  Sync->SetTimerSync(ComboTimerSync->currentText().trimmed().toInt());
  Sync->ScriviFile();
}

void TPageAgendaCalendar::BtnAuthClick(QPushButton* sender) {
  Lib.Load();  // "Impossibile aprire libLMAgGoogle.so" reaches the caller
  if (sender == BtnCreaAgende) {
    // The page's settings are saved before the agenda database is closed. The database stays
    // closed while the library works and is opened again afterwards.
    m_page.SaveAgendaSettings();
    m_page.Ag.Close();
    // The result is kept rather than tested at once: throwing here would skip the reopening below
    // and leave the agenda closed because of a missing entry point.
    const bool found = Lib.Call("CreaAgende", fileList());
    // The library wrote the calendar ids: reread them so that the next save keeps them.
    m_page.Ag.OpenAgendaDatabase();
    if (!found) throw lm::Error(QStringLiteral("Funzione CreaAgende non trovata in  libLMAgGoogle.so"));
    return;
  }
  // The two authorisation buttons differ only in the entry point called; after either one,
  // showAuth asks Sync for the text again and enables or disables BtnCreaAgende to match.
  const char* entry = sender == LabelManualAuth ? "GetManualAuth" : "GetAuth";
  if (!Lib.Call(entry))
    throw lm::Error(QStringLiteral("Funzione %1 non trovata in  libLMAgGoogle.so").arg(QLatin1String(entry)));
  showAuth();
}

void TPageAgendaCalendar::Button11Click() {
  Lib.Load();
  const int files = dmshared::DataFileCount(m_dm);
  // With a negative current index and at least one file, each file is made current in turn and the
  // first one last: three files give 0, 1, 2 and then 0.
  if (dmshared::Patient(m_dm).CurIdFile() < 0 && files > 0) {
    for (int i = 0; i < files; ++i) dmshared::SetCurIdFile(m_dm, i);
    dmshared::SetCurIdFile(m_dm, 0);
  }
  QStringList names;
  for (int i = 0; i < files; ++i)
    // every listed file, connected or not: the contacts window opens each with a connection of its own
    if (db::Database* d = dmshared::DataFile(m_dm, i); d && !d->databaseName().isEmpty()) names << d->databaseName();
  if (!Lib.Call("SyncContattiConfig", names.join(QStringLiteral("\r\n"))))
    throw lm::Error(QStringLiteral("Funzione SyncContattiConfig non trovata in  libLMAgGoogle.so"));
}

// The chooser gets a local copy of FLastSync, so a refusal returns before the settings, the field
// or the label have changed. An accepted date is written to iniLocal first, then kept in UTC, and
// StoreAgendaSettings is called last.
void TPageAgendaCalendar::BtnNewSyncDateClick() {
  QDateTime local = UTCToLocal(FLastSync);
  if (!ChooseDateTime || !ChooseDateTime(local)) return;
  WriteSyncStart(m_page.Ag.iniLocal, local);
  FLastSync = LocalToUTC(local);
  LabelSync->setText(QStringLiteral("Prossima sincronizzazione: dal ") + settingsdlg::SyncDateText(local));
  m_page.Ag.StoreAgendaSettings();
}

// Does nothing while the agenda database is not connected.
void TPageAgendaCalendar::Button21Click() {
  if (!m_page.Ag.Connected()) return;
  db::Transaction& tr = m_page.Ag.IBTransactionAg;
  // Joins the agenda's transaction if it is already running. commitRetaining then commits whatever
  // else is pending in it along with the delete, and keeps the transaction usable for the page's
  // open data.
  tr.startIfNeeded();
  db::Query q(&m_page.Ag.IBDatabaseAg, &tr);
  q.setSQL(QStringLiteral("delete from log_google"));
  q.execute();
  tr.commitRetaining();
  ui::showMessage("log cancellati");
}

void TPageAgendaCalendar::Label44Click() {
  QDesktopServices::openUrl(QUrl(QStringLiteral("https://calendar.google.com/calendar/?hl=it")));
}

// Cancelling the dialog leaves the list and the stored settings untouched. Host, file and protocol
// are merged into one name, since the list holds one string per database.
void TPageAgendaCalendar::BtAddGrAgClick() {
  TDatabaseDlgData d;
  d.hideLoginBoxes = true;
  if (!AskDatabase(d)) return;
  ListFileSync->addItem(BuildDatabaseName(d.host, d.file, d.protocol));
  SaveCalendarSyncSettings();
}

void TPageAgendaCalendar::BtDelGrAgClick() {
  // With nothing selected the whole list is emptied. Otherwise the selected items are deleted, and
  // a QListWidgetItem leaves its list when it is destroyed.
  const QList<QListWidgetItem*> sel = ListFileSync->selectedItems();
  if (sel.isEmpty())
    ListFileSync->clear();
  else
    qDeleteAll(sel);
  // Same rule as in Load: an emptied list falls back to the page's own agenda database before it
  // is stored.
  if (ListFileSync->count() == 0) ListFileSync->addItem(m_page.Ag.DatabaseName);
  SaveCalendarSyncSettings();
}

void TPageAgendaCalendar::PageControl3Change() {
  // The service buttons stay disabled: there is no service to query.
}
