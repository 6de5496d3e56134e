/*
 * Shows and stores the practice's Curanimbus account, the kinds of data sent and the options of
 * the patient area. The shared state is the RecStudio record inside TDMCltWeb: LoadCloudPage fills
 * it from the IBWEBACCOUNT row and then fills the widgets, and the handlers change it and call
 * SaveCuranimbus, which writes the row through writeRow and commits. A log-in brings the practice
 * id that most saves require, and also fills kbmMemCloud, whose options go back to the service and
 * not to the row. While m_guard is 2 the page is setting its own widgets and change handlers must
 * not save; m_loaded holds them back until the first load.
 */
#include "PageCloud.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolBox>
#include <QUrl>
#include <QVBoxLayout>

#include "CloudRules.h"
#include "DMShared.h"
#include "DMCltWeb.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "FieldBinder.h"
#include "QsLocale.h"
#include "DataSetModel.h"
#include "LogFile.h"
#include "MemDataSet.h"
#include "Prompter.h"
#include "SettingsWidgets.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "PageTools.h"

using namespace settingsdlg;

namespace {

// Shown when a save or a removal of the log-in data is tried without a practice id; the id comes
// from the service's answer to a log-in or a recovery.
const char* const kNoPracticeId = "Prima di salvare eseguire un Verifica Stato";
const char* const kServiceHint = "Il servizio di invio dal server non è disponibile su questo sistema";

// Runs one statement inside the configuration transaction without committing it. The savepoint
// statements below depend on this, since a savepoint exists only within its transaction.
void exec(TDMClt& dm, const QString& sql) {
  db::Query q(dmshared::ConfigDatabase(dm), dmshared::ConfigTransaction(dm));
  q.setSQL(sql);
  q.execute();
  q.close();
}

// A flat push button that looks like a link but still has a clicked signal, so it is connected
// like the other buttons.
QPushButton* link(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
  QPushButton* b = MakeButton(name, text, hint, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

TPageCloud::TPageCloud(TDMClt& dm, QWidget* parent) : QWidget(parent), m_dm(dm) {
  setObjectName("TabSheetCloud");
  dxNavBar1 = new QToolBox(this);
  dxNavBar1->setObjectName("dxNavBar1");

  // "Abilitazione"
  auto* abil = new QWidget(dxNavBar1);
  CBAbilita = new QCheckBox("Abilita Curanimbus", abil);
  CBAbilita->setObjectName("CBAbilita");
  BtnServInst = MakeButton("BtnServInst", "Installa", QString::fromUtf8(kServiceHint), abil);
  BtnServDisinst = MakeButton("BtnServDisinst", "Disinstalla", QString::fromUtf8(kServiceHint), abil);
  BtnServStart = MakeButton("BtnServStart", "Avvia", QString::fromUtf8(kServiceHint), abil);
  BtnServStop = MakeButton("BtnServStop", "Ferma", QString::fromUtf8(kServiceHint), abil);
  auto* la = new QVBoxLayout(abil);
  la->addWidget(CBAbilita);
  auto* serv = new QHBoxLayout;
  serv->addWidget(new QLabel("Servizio Curanimbus", abil));
  for (QPushButton* b : {BtnServInst, BtnServDisinst, BtnServStart, BtnServStop}) {
    b->setEnabled(false);  // the server's service program is not part of this system
    serv->addWidget(b);
  }
  la->addLayout(serv);
  la->addStretch();

  // Account
  auto* acc = new QWidget(dxNavBar1);
  EditUser = new QLineEdit(acc);
  EditUser->setObjectName("EditUser");
  // The name is changed only by code: on load, registration, recovery and removal of the log-in
  // data. writeRow reads it back from this widget.
  EditUser->setReadOnly(true);
  cxBtnLogin = MakeButton("cxBtnLogin", "Login", "Verifica Stato", acc);
  LabelReg = link("LabelReg", "Registrati", "Apri graitutamente un nuovo account", acc);
  LabelRecupera = link("LabelRecupera", "Recupera", "Ricevi sulla tua email i dati di login", acc);
  LabelCancLogin = link("LabelCancLogin", "Canc Info Login", QString(), acc);
  LabelChiudiAccount = link("LabelChiudiAccount", "Chiudi Account su Curanimbus",
                            "Rimuovi l'account du Curanimbus cancellando tutti i dati presenti", acc);
  LabelTynyUrl = link("LabelTynyUrl", QString(), "Apri la pagina web dello studio", acc);
  BtnUrl = MakeButton("BtnUrl", "Cambia Nome Url", QString(), acc);
  // Stays disabled until a log-in has returned a web address.
  BtnUrl->setEnabled(false);
  auto* lacc = new QFormLayout(acc);
  lacc->addRow("Username", EditUser);
  auto* accBtns = new QHBoxLayout;
  for (QPushButton* b : {cxBtnLogin, LabelReg, LabelRecupera, LabelCancLogin, LabelChiudiAccount}) accBtns->addWidget(b);
  lacc->addRow(accBtns);
  lacc->addRow("Indirizzo web", LabelTynyUrl);
  lacc->addRow(BtnUrl);

  // Data sent, period and mode
  auto* dati = new QWidget(dxNavBar1);
  GroupDati = new QGroupBox("Informazioni di Lumetra che verrano portate automaticamente sul Cloud", dati);
  GroupDati->setObjectName("GroupDati");
  const char* const sincro[6] = {"Dettaglio Cartella clinica", "Appuntamenti", "Immagini", "Documenti", "Pagamenti ",
                                 "Richiami"};
  auto* lg = new QVBoxLayout(GroupDati);
  // The position in this array is also the position in the stored flag string, so reordering the
  // captions would change the meaning of rows already saved. Object names count from 1: CBSincro1
  // is index 0.
  for (int i = 0; i < 6; ++i) {
    CBSincro[i] = new QCheckBox(QString::fromLatin1(sincro[i]), GroupDati);
    CBSincro[i]->setObjectName(QStringLiteral("CBSincro%1").arg(i + 1));
    lg->addWidget(CBSincro[i]);
    connect(CBSincro[i], &QCheckBox::clicked, this, [this, i] { SaveCuranimbus(CBSincro[i]); });
  }
  SpinEditCloud = new QSpinBox(dati);
  SpinEditCloud->setObjectName("SpinEditCloud");
  // The upper limit is one day in minutes. Zero can be chosen, but SpinEditCloudChange does not
  // save it.
  SpinEditCloud->setRange(0, 1440);
  ComboTipoInvio = new QComboBox(dati);
  ComboTipoInvio->setObjectName("ComboTipoInvio");
  // The item index is the stored TIPOINVIO value: 0 sends from the client, 1 through the server's
  // service. The order must not change.
  ComboTipoInvio->addItems({"Invio immediato dal PC client (raccomdandato)", "Invio tramite servizio dal server"});
  auto* ld = new QFormLayout(dati);
  ld->addRow(GroupDati);
  ld->addRow("Tempo di recupero notifiche messaggi e invio dati (minuti)", SpinEditCloud);
  ld->addRow("Invio dati su Cloud", ComboTipoInvio);

  // Agenda databases watched for confirmations
  auto* ag = new QWidget(dxNavBar1);
  ListAgende = new QListWidget(ag);
  ListAgende->setObjectName("ListAgende");
  SPCloudAdd = MakeButton("SPCloudAdd", "+", "Aggiungi database", ag);
  SpeedButtonDel = MakeButton("SpeedButtonDel", "-", "Rimuovi database", ag);
  auto* lag = new QVBoxLayout(ag);
  lag->addWidget(new QLabel("File Agenda non in apertura automatica per le notifiche conferme appuntamenti", ag));
  lag->addWidget(ListAgende, 1);
  auto* agBtns = new QHBoxLayout;
  agBtns->addWidget(SPCloudAdd);
  agBtns->addWidget(SpeedButtonDel);
  agBtns->addStretch();
  lag->addLayout(agBtns);

  // Patient-area options
  auto* opt = new QWidget(dxNavBar1);
  // The options live in a memory dataset so that the usual binders can edit them. Its fields are
  // defined before the widgets below bind to them by name.
  kbmMemCloud = new ds::MemDataSet(this);
  kbmMemCloud->setObjectName("kbmMemCloud");
  DefineCloudOptions(*kbmMemCloud);
  cxBtnLoginSalva = MakeButton("cxBtnLoginSalva", "Salva", QString(), opt);
  cxBtnLoginSalva->setEnabled(false);
  cxBtnLogin2 = MakeButton("cxBtnLogin2", "Login", "Verifica Stato", opt);
  auto* lo = new QVBoxLayout(opt);
  // Each call adds a box to the page and returns its layout, so the order of the calls is the
  // order on screen.
  auto group = [&](const char* caption) {
    auto* g = new QGroupBox(QString::fromUtf8(caption), opt);
    lo->addWidget(g);
    return new QFormLayout(g);
  };
  QFormLayout* canc = group("Cancellazioni");
  QFormLayout* lim = group("Limiti appuntamenti");
  const char* const numberCaptions[5] = {"ore minime per annullare un appuntamento",
                                         "ore minime per la conferma dell'appuntamento",
                                         "giorni cancellazione appuntamenti", "giorni cancellazione documenti",
                                         "giorni cancellazione messaggi"};
  // Captions and kCloudOptionNumbers run in parallel. The first two are appointment limits, the
  // other three deletion periods: index 1 goes to the limits box, index 2 to the deletions box.
  for (int i = 0; i < 5; ++i) {
    auto* s = new QSpinBox(opt);
    s->setObjectName(QString::fromLatin1(kCloudOptionNumbers[i]));
    s->setRange(0, 32767);
    ds::FieldBinder::bind(s, kbmMemCloud, QString::fromLatin1(kCloudOptionNumbers[i]));
    (i < 2 ? lim : canc)->addRow(QString::fromUtf8(numberCaptions[i]), s);
  }
  QFormLayout* vis = group("Visibile dal paziente");
  QFormLayout* push = group("Notifiche sull'App");
  // One name serves as field, object name and, with spaces for underscores, caption:
  // area_prestazioni reads "area prestazioni". The prefix push_ decides which of the two boxes
  // takes the check box.
  for (const char* f : kCloudOptionFlags) {
    const QString name = QString::fromLatin1(f);
    auto* c = new QCheckBox(QString(name).replace('_', ' '), opt);
    c->setObjectName(name);
    ds::FieldBinder::bind(c, kbmMemCloud, name);
    (name.startsWith("push_") ? push : vis)->addRow(c);
    if (name == QLatin1String("area_prestazioni")) c->setVisible(false);  // received and sent, not shown
  }
  auto* optBtns = new QHBoxLayout;
  optBtns->addWidget(cxBtnLogin2);
  optBtns->addWidget(cxBtnLoginSalva);
  optBtns->addStretch();
  lo->addLayout(optBtns);
  lo->addStretch();
  // The save button follows the state of the memory dataset. The first edit enables it, and only a
  // post disables it, which cxBtnLoginSalvaClick does after the service has accepted the options.
  kbmMemCloud->afterEdit = [this](ds::DataSet&) { cxBtnLoginSalva->setEnabled(true); };   // kbmMemCloudAfterEdit
  kbmMemCloud->afterPost = [this](ds::DataSet&) { cxBtnLoginSalva->setEnabled(false); };  // kbmMemCloudAfterPost

  // The order is fixed by the currentChanged handler below, which tests for 1, the account, and 4,
  // the patient options.
  dxNavBar1->addItem(abil, "Abilitazione");
  dxNavBar1->addItem(acc, "Account Curanimbus");
  dxNavBar1->addItem(dati, "Dati inviati su Cloud");
  dxNavBar1->addItem(ag, "Agende");
  dxNavBar1->addItem(opt, "Opzioni Paziente Web/App");
  dxNavBar1->setCurrentIndex(0);
  auto* l = new QVBoxLayout(this);
  l->addWidget(dxNavBar1);

  // Every handler reports its failure and leaves the dialog open.
  auto guarded = [](auto fn) { return [fn] { RunGuarded(fn); }; };
  // clicked is sent for user actions only, so setChecked during a load or a removal of the log-in
  // data does not save. The same holds for the flag check boxes.
  connect(CBAbilita, &QCheckBox::clicked, this, guarded([this] { SaveCuranimbus(CBAbilita); }));
  connect(cxBtnLogin, &QPushButton::clicked, this, guarded([this] { cxBtnLoginClick(); }));
  connect(cxBtnLogin2, &QPushButton::clicked, this, guarded([this] { cxBtnLoginClick(); }));
  connect(cxBtnLoginSalva, &QPushButton::clicked, this, guarded([this] { cxBtnLoginSalvaClick(); }));
  connect(LabelReg, &QPushButton::clicked, this, guarded([this] { LabelRegClick(); }));
  connect(LabelRecupera, &QPushButton::clicked, this, guarded([this] { LabelRecuperaClick(); }));
  connect(LabelCancLogin, &QPushButton::clicked, this, guarded([this] { LabelCancLoginClick(false); }));
  connect(LabelChiudiAccount, &QPushButton::clicked, this, guarded([this] { LabelCancLoginClick(true); }));
  connect(SPCloudAdd, &QPushButton::clicked, this, guarded([this] { SPCloudAddClick(); }));
  connect(SpeedButtonDel, &QPushButton::clicked, this, guarded([this] { SpeedButtonDelClick(); }));
  // valueChanged also fires when code sets the value, unlike the signals used for the check boxes,
  // so the handler itself has to test the guard.
  connect(SpinEditCloud, &QSpinBox::valueChanged, this, guarded([this] { SpinEditCloudChange(); }));
  // activated reports only a choice by the user. The interval is copied along with the mode
  // because writeRow stores both from the record.
  connect(ComboTipoInvio, &QComboBox::activated, this, guarded([this] {
            if (!m_loaded || m_guard == 2 || !record()) return;
            record()->Time_Sync = SpinEditCloud->value();
            record()->TIPOINVIO = qint16(ComboTipoInvio->currentIndex());
            SaveCuranimbus(ComboTipoInvio);
          }));
  connect(LabelTynyUrl, &QPushButton::clicked, this, guarded([this] { LabelTynyUrlClick(); }));
  connect(BtnUrl, &QPushButton::clicked, this, guarded([this] { BtnUrlClick(); }));
  // dxNavBar1Group4Expanded: the account and the options need the log-in check.
  connect(dxNavBar1, &QToolBox::currentChanged, this, [this, guarded](int i) {
    // m_loginTag becomes 1 after a successful log-in, so opening these pages again does not repeat
    // the call; after a failure it stays 0 and the next switch tries again. Without a user name
    // there is nothing to check.
    if ((i == 1 || i == 4) && m_loaded && m_loginTag == 0 && !EditUser->text().isEmpty())
      guarded([this] { cxBtnLoginClick(); })();
  });
}

// Null when there is no cloud link or the object is of another type, so the handlers test the
// result before using it.
TDMCltWeb* TPageCloud::web() const { return qobject_cast<TDMCltWeb*>(dmshared::CloudLinkObject(m_dm)); }

// Points into the live TDMCltWeb object and is no copy, so a change made through it is what the
// next web call and writeRow will see.
TRecordStudio* TPageCloud::record() const {
  TDMCltWeb* w = web();
  return w ? &w->RecStudio : nullptr;
}

// Reads the stored row into the record, then the record into the widgets. It can be called again,
// since the dataset is reopened and the list cleared first.
void TPageCloud::LoadCloudPage() {
  // Setting the spin box below fires its change signal; with the guard at 2 that does not write
  // the row back. The scope guard lifts it on the early return as well.
  m_guard = 2;
  const auto ready = qScopeGuard([this] {
    m_guard = 1;
    m_loaded = true;
  });
  CBAbilita->setChecked(dmshared::IsAreaWeb(m_dm));
  // Whether this box is enabled doubles as the sign that an account is present, which
  // refreshLoginLabels reads. It starts off and is enabled below if a user name was stored.
  GroupDati->setEnabled(false);
  TDMCltWeb* w = web();
  if (!w) {
    // The cloud link is made by the first settings load; without it nothing can be read or sent.
    WriteLogLine(QStringLiteral("Curanimbus: collegamento cloud non attivo"), QStringLiteral("messaggi"));
    setEnabled(false);
    return;
  }
  TRecordStudio& r = w->RecStudio;
  ds::SqlDataSet* d = w->IBWEBACCOUNT;
  // Closing and reopening reads the row afresh instead of showing what an earlier load had
  // fetched.
  d->close();
  d->open();
  // Without stored credentials the other columns are skipped too, and the widgets are filled from
  // what the record already holds.
  if (!d->isEmpty() && !d->fieldByName("WEBDATI_STUDIO").isNull() &&
      !d->fieldByName("WEBDATI_STUDIO").asBytes().isEmpty()) {
    // Decoding can fail. The user is then told to recover the log-in, and the agenda list,
    // interval, mode and flags are still read below.
    if (const auto dati = DecodeWebDati(d->fieldByName("WEBDATI_STUDIO").asBytes())) {
      EditUser->setText(dati->usr);
      GroupDati->setEnabled(!dati->usr.isEmpty());
      r.LOGIN_STUDIO = dati->usr;
      r.PWD_STUDIO = dati->pwd;
      r.id_web = dati->id;
      r.EMAIL_STUDIO = dati->email;
      r.PIVA_STUDIO = dati->iva;
    } else {
      ui::error(QString::fromUtf8("Le credenziali di Curanimbus memorizzate non sono leggibili: usare \"Recupera\" "
                                  "per ripristinarle"));
    }
    r.objAg = DecodeAgende(d->fieldByName("WEB_AG").asBytes());
    r.Time_Sync = ReadTimeSync(d->fieldByName("WEB_TIME_SYNC").asInteger());
    r.TIPOINVIO = qint16(d->fieldByName("WEB_TIPOINVIO").asInteger());
    r.Sincronizza = ReadSincronizza(d->fieldByName("WEB_SINCRONIZZA").asString());
  }
  // The flags are normalised again here because the block above may have been skipped, leaving the
  // record's own value.
  const QString flags = ReadSincronizza(r.Sincronizza);
  for (int i = 0; i < 6; ++i) CBSincro[i]->setChecked(SincronizzaFlag(flags, i));
  refreshLoginLabels();
  ListAgende->clear();
  // The agenda names are one text with a line break between entries. Empty parts are skipped, so a
  // trailing break adds no blank entry.
  for (const QString& line : r.objAg.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) ListAgende->addItem(line);
  SpinEditCloud->setValue(r.Time_Sync);
  // Values other than 1 are shown as the immediate sending from the client.
  ComboTipoInvio->setCurrentIndex(r.TIPOINVIO == 1 ? 1 : 0);
}

// Reads the enabled state of GroupDati, so it has to be called after that state was set.
void TPageCloud::refreshLoginLabels() {
  const bool on = GroupDati->isEnabled();
  LabelCancLogin->setVisible(on);
  LabelChiudiAccount->setVisible(on);
}

// Stores the account row and commits. The sender decides what is written: CBAbilita changes only
// the enabled flag, other senders write the remaining columns.
void TPageCloud::SaveCuranimbus(QObject* sender) {
  if (m_guard == 2) return;
  TRecordStudio* r = record();
  if (!r) return;
  // Without a practice id only the enabling check box may go on, and only if a user name is
  // present; it then returns silently. Other senders get the message asking for a log-in check.
  if (r->id_web.isEmpty()) {
    if (sender != CBAbilita) {
      ui::showMessage(QString::fromLatin1(kNoPracticeId));
      return;
    }
    if (EditUser->text().isEmpty()) return;
  }
  // Keeps change handlers from starting a second save during this one. The scope guard resets it
  // even if writeRow throws, in which case the commit is not reached.
  m_guard = 2;
  const auto ready = qScopeGuard([this] { m_guard = 1; });
  writeRow(sender);
  // The retaining commit makes the changes permanent but keeps the transaction open, so open
  // datasets stay usable. Other changes pending in the configuration transaction are committed as
  // well.
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  refreshLoginLabels();
}

// Writes the account row without committing. The caller must have checked that the cloud link
// exists, set m_guard to 2, and must commit afterwards.
void TPageCloud::writeRow(QObject* sender) {
  TDMCltWeb* w = web();
  TRecordStudio& r = w->RecStudio;
  ds::SqlDataSet* d = w->IBWEBACCOUNT;
  if (!d->active()) d->open();
  // The previous setting is remembered and put back on every way out, including an exception.
  const bool onCommit = d->commitOnPost();
  d->setCommitOnPost(false);  // the caller commits once
  const auto restore = qScopeGuard([d, onCommit] { d->setCommitOnPost(onCommit); });
  // With no row yet, one is appended and its ID set at once, since only the CBAbilita branch below
  // would set it otherwise. ID carries the enabled flag: 1 on, 0 off.
  if (d->isEmpty()) {
    d->append();
    d->fieldByName("ID").setAsInteger(CBAbilita->isChecked() ? 1 : 0);
  } else {
    d->edit();
  }
  try {
    if (sender == CBAbilita) {
      d->fieldByName("ID").setAsInteger(CBAbilita->isChecked() ? 1 : 0);
      GroupDati->setEnabled(CBAbilita->isChecked());
    } else {
      GroupDati->setEnabled(true);
      const QByteArray ag = EncodeAgende(r.objAg);
      // An empty agenda list is stored as NULL rather than as an empty value.
      if (ag.isEmpty()) d->fieldByName("WEB_AG").clear();
      else d->fieldByName("WEB_AG").setAsBytes(ag);
      // One character per check box, in array order: with only "Appuntamenti" and "Pagamenti"
      // ticked the string is 010010.
      QString flags;
      for (QCheckBox* c : CBSincro) flags += c->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
      r.Sincronizza = flags;
      d->fieldByName("WEB_SINCRONIZZA").setAsString(flags);
      // The user name is taken from the widget and the other four values from the record, so
      // callers must have both up to date before saving.
      d->fieldByName("WEBDATI_STUDIO")
          .setAsBytes(EncodeWebDati({EditUser->text(), r.PWD_STUDIO, r.id_web, r.EMAIL_STUDIO, r.PIVA_STUDIO}));
      d->fieldByName("WEB_TIPOINVIO").setAsInteger(r.TIPOINVIO);
      d->fieldByName("WEB_TIME_SYNC").setAsInteger(r.Time_Sync);
    }
    d->post();
  } catch (...) {
    if (d->isEditing()) d->cancel();  // the row stays as stored
    throw;
  }
}

// Sends the user name and password to the service and takes over the practice data it returns.
// Returns true only when the answer was accepted and carried data. A plain log-in changes memory
// only; the row is written here just for a recovery, while registration saves on its own after a
// true result.
bool TPageCloud::cxBtnLoginClick(bool fromRecupera) {
  TDMCltWeb* w = web();
  if (!w) return false;
  TRecordStudio& r = w->RecStudio;
  json::Object req = json::Object::New();
  req.set(QStringLiteral("usr"), EditUser->text());
  req.set(QStringLiteral("pwd"), r.PWD_STUDIO);
  json::Object answer;
  {
    // The braces limit the wait cursor to the call, so the normal cursor is back before any
    // message appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    answer = w->GetDatiStudio(req);
  }
  const json::Object first = FirstDati(answer);
  // An accepted answer without practice data counts as a failure too and gets its own text; a
  // refusal shows the reason from the service.
  if (!CloudAnswerOk(answer) || !first) {
    ui::showMessage(CloudAnswerOk(answer) ? QStringLiteral("Risposta di Curanimbus senza i dati dello studio")
                                          : CloudRefusal(answer));
    return false;
  }
  setUrl(first.S(QStringLiteral("url_studio_completo")));
  FillCloudOptions(*kbmMemCloud, first);
  // The record is touched only after the answer passed the test, so a failed log-in leaves it as
  // it was. id_web is the value SaveCuranimbus insists on.
  r.LOGIN_STUDIO = first.S(QStringLiteral("user_studio"));
  r.PIVA_STUDIO = first.S(QStringLiteral("piva"));
  r.EMAIL_STUDIO = first.S(QStringLiteral("email"));
  r.id_web = first.S(QStringLiteral("id_web_studio"));
  if (fromRecupera) SaveCuranimbus(LabelRecupera);
  BtnUrl->setEnabled(!m_url.isEmpty());
  // Marks the log-in as done, so switching pages does not repeat it; the two log-in buttons are
  // disabled and hidden for the same reason.
  m_loginTag = 1;
  cxBtnLogin->setEnabled(false);
  cxBtnLogin2->setVisible(false);
  return true;
}

void TPageCloud::setUrl(const QString& url) {
  m_url = url;
  LabelTynyUrl->setText(url);
}

// Sends the options to the service; the account row is not involved.
void TPageCloud::cxBtnLoginSalvaClick() {
  TDMCltWeb* w = web();
  if (!w) return;
  json::Object answer;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    answer = w->SalvaOpzioni(CloudOptionsJson(*kbmMemCloud));
  }
  if (CloudAnswerOk(answer)) {
    // Posting only after acceptance keeps the dataset in edit state on a refusal, so the save
    // button stays enabled and the user can try again.
    if (kbmMemCloud->isEditing()) kbmMemCloud->post();
  } else {
    // The answer may be empty or carry no code; a dash then stands in for the number.
    ui::showMessage(QStringLiteral("Codice n. %1: %2")
                        .arg(answer && answer.has(QStringLiteral("codice")) ? answer.S(QStringLiteral("codice"))
                                                                            : QStringLiteral("-"),
                             CloudRefusal(answer)));
  }
}

void TPageCloud::LabelRegClick() {
  TDMCltWeb* w = web();
  if (!w) return;
  const json::Object typed = w->DialogoRegistraStudio();
  if (!typed) return;
  TRecordStudio& r = w->RecStudio;
  // The record takes the typed values before the calls, because cxBtnLoginClick builds its request
  // from the record's password. A key missing from the dialog's result leaves the old value.
  if (typed.has(QStringLiteral("usr"))) r.LOGIN_STUDIO = typed.S(QStringLiteral("usr"));
  if (typed.has(QStringLiteral("pwd"))) r.PWD_STUDIO = typed.S(QStringLiteral("pwd"));
  const json::Object answer = w->GetDatiStudio(typed);
  if (!CloudAnswerOk(answer)) {
    ui::showMessage(CloudRefusal(answer));
    return;
  }
  // The user name is shown only once the service has accepted the typed data, and it must be set
  // before the log-in, which reads it from this widget.
  EditUser->setText(typed.S(QStringLiteral("usr")));
  // The log-in supplies the practice id, without which the save would be turned down.
  if (cxBtnLoginClick()) SaveCuranimbus(LabelReg);
}

void TPageCloud::LabelRecuperaClick() {
  TDMCltWeb* w = web();
  if (!w) return;
  const json::Object answer = w->RecuperaLogin();
  // An empty result ends the recovery without a message.
  if (!answer || answer.size() == 0) return;
  // The library answers a recovery with the practice data (no "codice"), a refusal with its code.
  if ((answer.has(QStringLiteral("codice")) && !CloudAnswerOk(answer)) || !answer.filled(QStringLiteral("usr"))) {
    ui::showMessage(CloudRefusal(answer));
    return;
  }
  TRecordStudio& r = w->RecStudio;
  // The recovered name and password must be in place before the log-in below, which sends exactly
  // these two.
  EditUser->setText(answer.S(QStringLiteral("usr")));
  r.PWD_STUDIO = answer.S(QStringLiteral("pwd"));
  r.PIVA_STUDIO = answer.S(QStringLiteral("piva"));
  r.EMAIL_STUDIO = answer.S(QStringLiteral("email"));
  r.id_web = answer.S(QStringLiteral("id_web_studio"));
  // With true the log-in also saves the row. If it fails, the recovered values stay in memory and
  // are not stored.
  cxBtnLoginClick(true);
}

// Serves two links. With false it only removes the stored log-in data, after a question; with true
// it first asks the service to close the account, and the stored row is touched only if the
// service agrees.
void TPageCloud::LabelCancLoginClick(bool closeAccount) {
  TDMCltWeb* w = web();
  if (!w) return;
  if (!closeAccount) {
    if (!ui::confirm(QStringLiteral("Cancellare le informazioni di accesso a curanimbus?"))) return;
  } else {
    const json::Object answer = w->CancellaLogin();
    if (!answer) return;
    if (!CloudAnswerOk(answer)) {
      ui::showMessage(CloudRefusal(answer));
      return;
    }
  }
  if (w->RecStudio.id_web.isEmpty()) {
    ui::showMessage(QString::fromLatin1(kNoPracticeId));
    return;
  }
  // Deleting the row and writing it again are one unit: a failing write leaves
  // the row as it was (the other rows pending in the dialog are untouched).
  const QString user = EditUser->text();
  QStringList agende;
  for (int i = 0; i < ListAgende->count(); ++i) agende << ListAgende->item(i)->text();
  const bool enabled = CBAbilita->isChecked();
  ds::SqlDataSet* d = w->IBWEBACCOUNT;
  // Set before the first change to the row, so a rollback to it undoes both the delete and the new
  // write but nothing done earlier in the transaction.
  exec(m_dm, QStringLiteral("SAVEPOINT LM_CLOUD_ROW"));
  m_guard = 2;
  try {
    // Sits inside the try block, so the guard is back at 1 before the catch block runs.
    const auto ready = qScopeGuard([this] { m_guard = 1; });
    if (!d->active()) d->open();
    if (!d->isEmpty()) {
      const bool onCommit = d->commitOnPost();
      // The delete must not commit by itself, or the savepoint could no longer undo it. writeRow
      // switches the commit off again for its own post.
      d->setCommitOnPost(false);
      const auto restore = qScopeGuard([d, onCommit] { d->setCommitOnPost(onCommit); });
      d->remove();
    }
    // These are cleared before writeRow because it reads the user name and the check box: after
    // the removal the new row gets ID 0 and an empty name.
    EditUser->clear();
    ListAgende->clear();
    CBAbilita->setChecked(false);
    writeRow(LabelCancLogin);
    exec(m_dm, QStringLiteral("RELEASE SAVEPOINT LM_CLOUD_ROW ONLY"));
  } catch (...) {
    // Rolling back to a savepoint does not remove it, so it is released separately.
    exec(m_dm, QStringLiteral("ROLLBACK TO SAVEPOINT LM_CLOUD_ROW"));
    exec(m_dm, QStringLiteral("RELEASE SAVEPOINT LM_CLOUD_ROW ONLY"));
    // After the rollback the dataset no longer matches the table, so it is read again before the
    // widgets get their old contents back.
    d->close();
    d->open();
    EditUser->setText(user);
    ListAgende->addItems(agende);
    CBAbilita->setChecked(enabled);
    // Passed on to the guarded wrapper, which reports it; the commit below is not reached.
    throw;
  }
  dmshared::ConfigTransaction(m_dm)->commitRetaining();
  refreshLoginLabels();
}

// Copies the visible list into the record, where writeRow looks for it, so it has to run before
// the save. Two entries a and b become one text with a line break between them. The callers have
// already checked that the record exists.
void TPageCloud::storeAgende() {
  QStringList lines;
  for (int i = 0; i < ListAgende->count(); ++i) lines << ListAgende->item(i)->text();
  record()->objAg = lines.join(QStringLiteral("\r\n"));
}

void TPageCloud::SPCloudAddClick() {
  if (!record()) return;
  TDatabaseDlgData data;
  data.protocol = 0;
  // Cancelling the dialog leaves list and record untouched.
  if (!AskDatabase(data)) return;
  ListAgende->addItem(BuildDatabaseName(data.host, data.file, data.protocol));
  storeAgende();
  SaveCuranimbus(SPCloudAdd);
}

void TPageCloud::SpeedButtonDelClick() {
  if (!record() || !ListAgende->currentItem()) return;
  if (!ui::confirm(LoadLocalizedString(45030).arg(ListAgende->currentItem()->text()))) return;
  // takeItem hands the item over without freeing it, hence the delete.
  delete ListAgende->takeItem(ListAgende->currentRow());
  storeAgende();
  SaveCuranimbus(SpeedButtonDel);
}

void TPageCloud::SpinEditCloudChange() {
  // Ignores changes made before the first load or by the page itself, a value of 0, and a change
  // arriving while an earlier one is still being handled.
  if (!m_loaded || m_guard == 2 || m_spinBusy || SpinEditCloud->value() == 0 || !record()) return;
  // SaveCuranimbus can open a message, and the spin box could change again while that is on
  // screen; the flag stops a nested save.
  m_spinBusy = true;
  const auto done = qScopeGuard([this] { m_spinBusy = false; });
  record()->Time_Sync = SpinEditCloud->value();
  record()->TIPOINVIO = qint16(ComboTipoInvio->currentIndex());
  SaveCuranimbus(SpinEditCloud);
}

void TPageCloud::LabelTynyUrlClick() {
  // The address is empty until a log-in has delivered one, and the click then does nothing.
  if (!m_url.isEmpty()) QDesktopServices::openUrl(QUrl(m_url + QStringLiteral("?studio")));
}

void TPageCloud::BtnUrlClick() {
  TDMCltWeb* w = web();
  if (!w) return;
  const json::Object answer = w->CambiaUrl();
  if (!answer) return;  // nothing typed
  // The library answers a change with the practice data read again (no "codice").
  const bool refused = answer.has(QStringLiteral("codice")) && !CloudAnswerOk(answer);
  // A change counts as successful only if the answer also carries the new address; an answer
  // without it ends in the same message as a refusal.
  if (!refused && answer.filled(QStringLiteral("url_studio_completo")))
    setUrl(answer.S(QStringLiteral("url_studio_completo")));
  else
    ui::showMessage(QStringLiteral("Indirizzo non disponibile:") + CloudRefusal(answer));
}
