/*
 * Lets the user list patient data files, set the options of each, authorise the account and run,
 * stop or save the copy to Google Contacts. Righe, m_conn and the items of ListView1 run in
 * parallel: one index means the same file in all three. An edit changes the TRiga, is written to
 * the file's settings row where it is a stored option, and then refreshes the list. JobJson turns
 * the rows into the job run by a TContactSyncroThread, and FineThread ends the run in the main
 * thread. While Thread is set, no second run starts and the dialog will not close.
 */
#include "ContactSyncDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AgSincronizzaGoogleDlg.h"
#include "ContactSync.h"
#include "FbDatabase.h"
#include "FileCrypt.h"
#include "Folders.h"
#include "GoogleDialogs.h"
#include "Named.h"
#include "Prompter.h"

using namespace gcon;

namespace {
// UTF-8, because some captions contain accented letters, such as "già".
QString K(const char* s) { return QString::fromUtf8(s); }
const char* const kContattiUrl = "https://contacts.google.com/";
QString siNo(bool b) { return b ? K("Si") : K("No"); }
}  // namespace

TContactSyncDlg::TContactSyncDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(K("TContactSyncDlg"));
  setWindowTitle(K("Gestione Contatti con Google"));
  LabelInfo = new QLabel(K("La procedure consente di copiare i dati anagrafici dei pazienti (indirizzi e recapiti) sul proprio "
                           "account dei contatti Google.\r\nIn questo modo si avranno a disposizione sullo Smartphone i "
                           "recapiti dei propri pazienti."),
                         this);
  LabelInfo->setWordWrap(true);
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName(K("ListView1"));
  ListView1->setHeaderLabels({K("File"), K("Sync"), K("Gruppo"), K("Sync Paz")});
  ListView1->setRootIsDecorated(false);
  BtnAggiungi = ui::NamedButton(this, "BtnAggiungi", K("+"), K("Aggiungi un database esistente"));
  BtnElimina = ui::NamedButton(this, "BtnElimina", K("-"), K("Elimina il database da questa sincronia"));
  LabelFFName = new QLabel(this);
  LabelFFName->setObjectName(K("LabelFFName"));
  CheckAbilitata = ui::Named<QCheckBox>("CheckAbilitata", K("Abilitata su questo file"), this);
  EditGruppo = new QLineEdit(this);
  EditGruppo->setObjectName(K("EditGruppo"));
  CheckForza = ui::Named<QCheckBox>("CheckForza", K("Forza Sincronia dei pazienti già sincronizzati"), this);
  CheckInCura = ui::Named<QCheckBox>("CheckInCura", K("Solo Pazienti in Cura"), this);
  BtnMostraLista = ui::NamedButton(this, "BtnMostraLista", K("Mostra Lista Pazienti del file"), QString());
  // The button stays down while the patient grid is shown, and its toggled signal drives
  // MostraPazienti.
  BtnMostraLista->setCheckable(true);
  GridPazienti = new QTableWidget(this);
  GridPazienti->setObjectName(K("GridPazienti"));
  GridPazienti->hide();
  BtnAuth = ui::NamedButton(this, "BtnAuth", K("Richiedi Autorizzazione"), QString());
  BtnAuthMan = ui::NamedButton(this, "BtnAuthMan", K("Autorizzazione Manuale"), QString());
  BtnRevoca = ui::NamedButton(this, "BtnRevoca", K("Revoca"), QString());
  LabelOAuth = new QLabel(this);
  LabelOAuth->setObjectName(K("LabelOAuth"));
  CheckRimuovi = ui::Named<QCheckBox>("CheckRimuovi", K("Rimuovi i Contatti in Google dei file in elenco"), this);
  BtnEsegui = ui::NamedButton(this, "BtnEsegui", K("Esegui Ora"), QString());
  BtnFerma = ui::NamedButton(this, "BtnFerma", K("Ferma"), QString());
  BtnFerma->setEnabled(false);
  LabelSync = new QLabel(this);
  LabelSync->setObjectName(K("LabelSync"));
  LabelSync->hide();
  BtnSalva = ui::NamedButton(this, "BtnSalva", QString(), K("Salva i file per la copia automatica su Google\r\nPer cancellare il file cliccare con il bottone destro "
                       "sul dischetto\r\n\r\nN.b. La lista viene salvata sul  file cripatato GSyncContact.cpd"));
  BtnSalva->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  // The right click arrives as customContextMenuRequested, connected below to MenuSalva.
  BtnSalva->setContextMenuPolicy(Qt::CustomContextMenu);
  MenuSalva = new QMenu(this);
  ActionTestServizio = MenuSalva->addAction(K("Test Come Servizio"));
  QAction* cancella = MenuSalva->addAction(K("Cancella File Sincronia"));
  GroupServizio = new QGroupBox(K("Servizio Automatico"), this);
  auto* sl = new QHBoxLayout(GroupServizio);
  BtnSvcInstalla = ui::NamedButton(GroupServizio, "BtnSvcInstalla", K("Installa"), QString());
  BtnSvcRimuovi = ui::NamedButton(GroupServizio, "BtnSvcRimuovi", K("Rimuovi"), QString());
  BtnSvcAvvia = ui::NamedButton(GroupServizio, "BtnSvcAvvia", K("Avvia"), QString());
  BtnSvcFerma = ui::NamedButton(GroupServizio, "BtnSvcFerma", K("Ferma"), QString());
  for (QPushButton* b : {BtnSvcInstalla, BtnSvcRimuovi, BtnSvcAvvia, BtnSvcFerma}) {
    // The unattended copy runs as an outside service that this installation does not have.
    b->setEnabled(false);
    b->setToolTip(K("Servizio non disponibile in questa installazione: usare \"Test Come Servizio\" dal menu del dischetto"));
    sl->addWidget(b);
  }
  BtnApriContatti = ui::NamedButton(this, "BtnApriContatti", K("Apri Contatti Google"), QString());

  auto* v = new QVBoxLayout(this);
  v->addWidget(LabelInfo);
  auto* files = new QHBoxLayout;
  // The file list and the patient grid share this space; MostraPazienti shows one and hides the
  // other.
  auto* lists = new QVBoxLayout;
  lists->addWidget(ListView1, 1);
  lists->addWidget(GridPazienti, 1);
  files->addLayout(lists, 1);
  auto* fb = new QVBoxLayout;
  fb->addWidget(BtnAggiungi);
  fb->addWidget(BtnElimina);
  fb->addWidget(BtnSalva);
  fb->addStretch();
  files->addLayout(fb);
  v->addLayout(files, 1);
  v->addWidget(LabelFFName);
  auto* opts = new QHBoxLayout;
  opts->addWidget(CheckAbilitata);
  opts->addWidget(new QLabel(K("Gruppo"), this));
  opts->addWidget(EditGruppo, 1);
  v->addLayout(opts);
  auto* opts2 = new QHBoxLayout;
  opts2->addWidget(CheckForza);
  opts2->addWidget(CheckInCura);
  opts2->addWidget(BtnMostraLista);
  v->addLayout(opts2);
  auto* auth = new QHBoxLayout;
  auth->addWidget(BtnAuth);
  auth->addWidget(BtnAuthMan);
  auth->addWidget(BtnRevoca);
  auth->addWidget(LabelOAuth, 1);
  v->addLayout(auth);
  auto* run = new QHBoxLayout;
  run->addWidget(CheckRimuovi);
  run->addWidget(BtnEsegui);
  run->addWidget(BtnFerma);
  run->addWidget(LabelSync, 1);
  v->addLayout(run);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(GroupServizio);
  bottom->addStretch();
  bottom->addWidget(BtnApriContatti);
  v->addLayout(bottom);

  connect(BtnAggiungi, &QPushButton::clicked, this, [this] {
    const QString f = ui::openFileName(QDir(settings::programFolder()).filePath(K("database")),
                                       K("Tutti i file (*.fdb *.gdb);;File Interbase (*.gdb);;File Firebird (*.fdb)"));
    if (!f.isEmpty()) AggiungiFile(f);
  });
  connect(BtnElimina, &QPushButton::clicked, this, [this] {
    const int r = current();
    if (r < 0) return;
    // Row and connection are erased at the same index to keep the lists parallel. Taking the item
    // may change the current one and run SelezionaRiga midway, so the controls are loaded once
    // more when the index has settled. takeTopLevelItem hands the item over, hence the delete.
    Righe.erase(Righe.begin() + r);
    m_conn.erase(m_conn.begin() + r);
    delete ListView1->takeTopLevelItem(r);
    SelezionaRiga(current());
  });
  connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { SelezionaRiga(current()); });
  // clicked and textEdited fire only on user input, so the values SelezionaRiga loads into these
  // controls are not written back to the database. A change to toggled or textChanged would leave
  // m_loading as the only guard.
  connect(CheckAbilitata, &QCheckBox::clicked, this, [this](bool on) { SetAbilitata(on); });
  connect(EditGruppo, &QLineEdit::textEdited, this, [this](const QString& t) { SetGruppo(t); });
  connect(CheckInCura, &QCheckBox::clicked, this, [this](bool on) { SetInCura(on); });
  connect(CheckForza, &QCheckBox::clicked, this, [this](bool on) { SetForza(on); });
  connect(BtnMostraLista, &QPushButton::toggled, this, [this](bool on) { MostraPazienti(on); });
  connect(BtnAuth, &QPushButton::clicked, this, [this] { Autorizza(true, false); });
  connect(BtnAuthMan, &QPushButton::clicked, this, [this] { Autorizza(true, true); });
  connect(BtnRevoca, &QPushButton::clicked, this, [this] { Revoca(); });
  connect(BtnEsegui, &QPushButton::clicked, this, [this] { EseguiOra(); });
  connect(BtnFerma, &QPushButton::clicked, this, [this] { Ferma(); });
  connect(BtnSalva, &QPushButton::clicked, this, [this] { SalvaFile(); });
  connect(BtnSalva, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { MenuSalva->popup(BtnSalva->mapToGlobal(p)); });
  connect(ActionTestServizio, &QAction::triggered, this, [this] { TestComeServizio(); });
  connect(cancella, &QAction::triggered, this, [this] { CancellaFile(); });
  connect(BtnApriContatti, &QPushButton::clicked, this, [] { gcal::ApriIndirizzo(QString::fromLatin1(kContattiUrl)); });

  // The code is taken from the page title, as everything after the first "=": "Success code=a=b"
  // gives "a=b". A title without "=" gives an empty string, which keeps the window open. If the
  // user closes it before a code appears, the result is false.
  AuthWindow = [this](const QString& url, QString& code) {
    QString got;
    gcal::TOAuthWebForm f(AdvGContacts1.Config.Redirect(), url,
                          [&got](const QString& title, bool& close) {
                            got = title.section(QLatin1Char('='), 1);
                            close = !got.isEmpty();
                          },
                          this);
    f.exec();
    code = got;
    return !code.isEmpty();
  };
  // The user opens the address shown in Edit1 and pastes the code into Edit2. Cancelling or
  // leaving the code blank counts as no code.
  ManualAuthWindow = [this](const QString& url, QString& code) {
    gcal::TGoogleAuthDlg d(this);
    d.Edit1->setText(url);
    if (d.exec() != QDialog::Accepted) return false;
    code = d.Edit2->text().trimmed();
    return !code.isEmpty();
  };
  // Tokens are saved before the account's address is asked for, so they are kept even if that
  // request yields nothing.
  AdvGContacts1.OnAccessTokenChanged = [this] {
    AdvGContacts1.SaveTokens();
    const QString email = AdvGContacts1.GetUserInfo();
    AdvGContacts1.SetUserInfo(email);
    connesso = true;
    LabelOAuth->setText(K("Account ") + email);
    LabelOAuth->show();
  };

  // 1. creation
  AdvGContacts1.LoadTokens();
  connesso = AdvGContacts1.Autorizzato();
  // No row is chosen yet, so the controls that belong to a row start empty and disabled.
  SelezionaRiga(-1);
}

// The handler captures this dialog, so it is removed before the wait; the finished call still
// queued then only frees the thread. The wait is needed because a thread started by EseguiOra uses
// the member AdvGContacts1.
TContactSyncDlg::~TContactSyncDlg() {
  if (Thread) {
    Thread->OnTerminate = nullptr;
    Thread->TerminaEAttendi();
  }
}

// Index into Righe and m_conn as well as the list, or -1 without a current item.
int TContactSyncDlg::current() const {
  QTreeWidgetItem* it = ListView1->currentItem();
  return it ? ListView1->indexOfTopLevelItem(it) : -1;
}

// ListaFile is read here and not in the constructor, so the caller can fill it in between. Only
// the first show loads it, and only if no file was added before.
void TContactSyncDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  AggiornaPulsanti();
  if (connesso) LabelOAuth->setText(K("Account ") + AdvGContacts1.UserInfo());
  if (Righe.empty())
    for (const QString& f : ListaFile) AggiungiFile(f);
}

// Reads the settings and counts of one file into Righe[row], which must exist already. Without a
// settings row the TRiga keeps its values. Errors are left to the caller.
void TContactSyncDlg::contaPazienti(int row, db::Database& d) {
  db::Transaction tr(&d);
  tr.start();
  db::Query q(&d, &tr);
  q.setSQL(SqlImpostazioniConteggi());
  q.execute();
  TRiga& r = Righe[size_t(row)];
  if (q.next()) {
    const auto s = [&q](const char* n) { return q.value(QLatin1String(n)).asString(); };
    r.id = q.value(K("ID")).asInteger();
    // The stored flag is inverted: "1" means switched off, while "0", NULL or any other value
    // means enabled. SetAbilitata writes it the same way round.
    r.sync = s("CONTATTI_SYNC") != K("1");
    r.gruppo = s("CONTATTI_GRUPPO");
    // The default name is only set in memory here; SetAbilitata is what writes it to the file.
    if (r.sync && r.gruppo.isEmpty()) r.gruppo = K("Lumetra");
    r.groupId = s("CONTATTI_ETAG");
    r.incura = s("CONTATTI_OPZIONI") == K("1");
    // With 12 patients to copy out of 340 this gives "12 di 340". Both numbers come from the same
    // set, either all patients or only those in care.
    r.syncPaz = r.incura ? s("COUNTSYNCCURA") + K(" di ") + s("COUNTPAZCURA") : s("COUNTSYNC") + K(" di ") + s("COUNTPAZ");
  }
  q.close();
  tr.commit();
}

bool TContactSyncDlg::AggiungiFile(const QString& path) {
  auto d = std::make_unique<db::Database>();
  // The row is added first because contaPazienti fills it by index, and removed again if the file
  // cannot be opened or read. Connection and list item follow only on success, so the three lists
  // stay the same length.
  Righe.push_back(TRiga{path});
  try {
    ApriFilePazienti(*d, path);
    contaPazienti(int(Righe.size()) - 1, *d);
    // Closed but kept in m_conn: scrivi, MostraPazienti and FineThread open it again when they
    // need it.
    d->close();
  } catch (const std::exception&) {
    Righe.pop_back();
    ui::error(K("Il database deve essere aperto prima in Lumetra\r\nperchè va effettuare l'aggiornamento di formato file"));
    return false;
  }
  m_conn.push_back(std::move(d));
  new QTreeWidgetItem(ListView1);
  aggiornaRiga(int(Righe.size()) - 1);
  return true;
}

void TContactSyncDlg::aggiornaRiga(int row) {
  QTreeWidgetItem* it = ListView1->topLevelItem(row);
  if (!it) return;
  const TRiga& r = Righe[size_t(row)];
  it->setText(0, r.path);
  it->setText(1, siNo(r.sync));
  it->setText(2, r.gruppo);
  it->setText(3, r.syncPaz);
}

// Any row outside Righe, such as -1, means no selection. Unchecking BtnMostraLista in that case
// fires toggled and so brings the file list back.
void TContactSyncDlg::SelezionaRiga(int row) {
  m_loading = true;
  const bool on = row >= 0 && row < int(Righe.size());
  for (QWidget* w : std::initializer_list<QWidget*>{CheckAbilitata, EditGruppo, CheckForza, CheckInCura, BtnMostraLista})
    w->setEnabled(on);
  if (on) {
    const TRiga& r = Righe[size_t(row)];
    LabelFFName->setText(r.path);
    CheckAbilitata->setChecked(r.sync);
    EditGruppo->setText(r.gruppo);
    CheckForza->setChecked(r.force);
    CheckInCura->setChecked(r.incura);
  } else {
    LabelFFName->clear();
    CheckAbilitata->setChecked(false);
    EditGruppo->clear();
    CheckForza->setChecked(false);
    CheckInCura->setChecked(false);
    BtnMostraLista->setChecked(false);
  }
  m_loading = false;
  // With the grid open, the patients of the newly chosen file replace the former ones.
  if (BtnMostraLista->isChecked()) MostraPazienti(true);
}

// Commits one settings value at once; there is no separate save for these options. The column name
// is joined into the SQL because a name cannot be a bound parameter, so callers must pass fixed
// column names only. The value and the ID are bound.
void TContactSyncDlg::scrivi(int row, const char* column, const QVariant& value) {
  db::Database& d = *m_conn[size_t(row)];
  try {
    if (!d.connected()) d.open();
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    q.setSQL(K("update impostazioni set ") + QLatin1String(column) + K(" = :V where ID = :ID"));
    q.bind(K("V"), value);
    q.bind(K("ID"), Righe[size_t(row)].id);
    q.execute();
    tr.commit();
    // The in-care option changes which counts are shown, so they are read again after the commit.
    if (qstrcmp(column, "CONTATTI_OPZIONI") == 0) contaPazienti(row, d);
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Enabling a file that has no group also gives it the default name, since a copy looks up or
// creates its group by name. setText does not fire textEdited, so that name is written explicitly.
void TContactSyncDlg::SetAbilitata(bool on) {
  const int row = current();
  if (row < 0 || m_loading) return;
  TRiga& r = Righe[size_t(row)];
  r.sync = on;
  scrivi(row, "CONTATTI_SYNC", on ? K("0") : K("1"));
  if (on && r.gruppo.isEmpty()) {
    r.gruppo = K("Lumetra");
    EditGruppo->setText(r.gruppo);
    scrivi(row, "CONTATTI_GRUPPO", r.gruppo);
  }
  aggiornaRiga(row);
}

// Connected to textEdited, so the name is committed at each change of the text and not when the
// field is left.
void TContactSyncDlg::SetGruppo(const QString& name) {
  const int row = current();
  if (row < 0 || m_loading) return;
  Righe[size_t(row)].gruppo = name;
  scrivi(row, "CONTATTI_GRUPPO", name);
  aggiornaRiga(row);
}

void TContactSyncDlg::SetInCura(bool on) {
  const int row = current();
  if (row < 0 || m_loading) return;
  Righe[size_t(row)].incura = on;
  // Off is stored as NULL; contaPazienti takes only "1" as on. scrivi also renews syncPaz, so the
  // list is refreshed after it.
  scrivi(row, "CONTATTI_OPZIONI", on ? QVariant(K("1")) : QVariant());
  aggiornaRiga(row);
  if (BtnMostraLista->isChecked()) MostraPazienti(true);
}

// Kept in memory only: neither the data file nor the saved job records it. It does change which
// patients the grid lists.
void TContactSyncDlg::SetForza(bool on) {
  const int row = current();
  if (row < 0 || m_loading) return;
  Righe[size_t(row)].force = on;
  aggiornaRiga(row);
  if (BtnMostraLista->isChecked()) MostraPazienti(true);
}

void TContactSyncDlg::MostraPazienti(bool on) {
  GridPazienti->setVisible(on);
  ListView1->setVisible(!on);
  // Emptied before the query, so neither a failed read nor a missing selection leaves another
  // file's patients on view.
  GridPazienti->clear();
  GridPazienti->setRowCount(0);
  const int row = current();
  if (!on || row < 0) return;
  const TRiga& r = Righe[size_t(row)];
  try {
    db::Database& d = *m_conn[size_t(row)];
    if (!d.connected()) d.open();
    db::Transaction tr(&d);
    tr.start();
    db::Query q(&d, &tr);
    // The same query as a copy with these options, so the grid shows the patients the next one
    // would send.
    q.setSQL(SqlPazienti(r.force, r.incura, false));
    q.execute();
    // These serve both as column headers and as field names, so each must also be in the select
    // list of SqlPazienti.
    const QStringList cols{K("COGNOME"), K("NOME"), K("INDIRIZZO"), K("CITTA"), K("PROVINCIA"), K("CAP"), K("TELCELL"),
                           K("TELEFONO"), K("TELUFFICIO"), K("EMAIL"), K("CODFIMEDNET")};
    GridPazienti->setColumnCount(int(cols.size()));
    GridPazienti->setHorizontalHeaderLabels(cols);
    while (q.next()) {
      const int n = GridPazienti->rowCount();
      GridPazienti->insertRow(n);
      for (int c = 0; c < cols.size(); ++c)
        GridPazienti->setItem(n, c, new QTableWidgetItem(q.value(cols[c]).asString()));
    }
    tr.commit();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Tries the cheapest way first: the stored tokens, then a refresh, and only if interattivo a
// sign-in window. The configuration is read again each time, so a client ID added meanwhile is
// picked up. The result is left in connesso, from which the buttons are then set.
bool TContactSyncDlg::Autorizza(bool interattivo, bool manuale) {
  AdvGContacts1.Config = TContactsConfig::Read();
  if (AdvGContacts1.Config.ClientId.isEmpty()) {
    ui::error(K("Please provide a valid application ID for the client component"));
    return false;
  }
  AdvGContacts1.LoadTokens();
  if (AdvGContacts1.TestTokens()) {
    connesso = true;
  } else if (AdvGContacts1.RefreshAccess()) {
    AdvGContacts1.SaveTokens();
    connesso = true;
  } else if (interattivo) {
    QString code;
    const auto window = manuale ? ManualAuthWindow : AuthWindow;
    // The code is exchanged only if the window returned one, so cancelling shows no error message.
    if (window && window(AdvGContacts1.Config.AuthorizationUrl(), code) && !AdvGContacts1.ExchangeCode(code))
      ui::error(K("Autorizzazione non riuscita: ") + AdvGContacts1.LastError);
    connesso = AdvGContacts1.Autorizzato();
  } else {
    connesso = AdvGContacts1.Autorizzato();
  }
  AggiornaPulsanti();
  return connesso;
}

// connesso must be false before AggiornaPulsanti, which reads it to offer the two authorisation
// buttons again.
void TContactSyncDlg::Revoca() {
  AdvGContacts1.ClearTokens();
  connesso = false;
  AdvGContacts1.SetUserInfo(QString());
  LabelOAuth->hide();
  AggiornaPulsanti();
}

void TContactSyncDlg::AggiornaPulsanti() {
  BtnRevoca->setEnabled(connesso);
  BtnAuth->setEnabled(!connesso);
  BtnAuthMan->setEnabled(!connesso);
  BtnEsegui->setEnabled(connesso && !Thread);
  ActionTestServizio->setEnabled(connesso);
}

// Files not enabled are left out, from a removal as well as from a copy. With no enabled file the
// "database" array is empty and the thread has nothing to do.
QString TContactSyncDlg::JobJson(bool rimuovi, bool conForza) const {
  json::Array a = json::Array::New();
  for (const TRiga& r : Righe) {
    if (!r.sync) continue;
    json::Object e = json::Object::New();
    e.set(K("path"), r.path);
    e.set(K("group"), r.gruppo);
    // Left empty on purpose: SincronizzaFile finds the group by name and fills in the id.
    e.set(K("group_id"), QString());
    e.set(K("record_id"), QString::number(r.id));
    e.set(K("force"), conForza && r.force);
    e.set(K("pazincura"), r.incura);
    a.append(e);
  }
  json::Object o = json::Object::New();
  o.set(K("rimuovicontatti"), rimuovi);
  o.set(K("database"), a);
  return json::write(o);
}

// Returns true once the thread is started, not when the copy is done. The Thread test also covers
// a run begun by TestComeServizio, which does not disable this button.
bool TContactSyncDlg::EseguiOra() {
  if (Thread) return false;
  const bool rimuovi = CheckRimuovi->isChecked();
  if (rimuovi && !ui::confirm(K("Sei sicuro di volere eliminare i contatti su Google"), ui::Button::No)) return false;
  // Not interactive: without a usable authorisation the run is given up and no sign-in window
  // opens.
  Autorizza(false);
  if (!connesso) return false;
  m_testServizio = false;
  auto* t = new TContactSyncroThread;
  // The dialog's own client is lent, and OwnsClient stays false, so the dialog must outlive the
  // thread.
  t->AdvGContacts1 = &AdvGContacts1;
  t->labelSync = LabelSync;
  // The options are fixed in this text, so edits made during the run have no effect on it.
  t->JSON = JobJson(rimuovi, true);
  t->OnTerminate = [this] { FineThread(); };
  t->FreeOnTerminate = true;
  Thread = t;
  BtnEsegui->setEnabled(false);
  LabelSync->show();
  t->start();
  BtnFerma->setEnabled(true);
  return true;
}

// Blocks the window until the patient in hand is finished. FineThread runs later from the event
// queue, so Thread is still set on return.
void TContactSyncDlg::Ferma() {
  if (Thread) Thread->TerminaEAttendi();
}

void TContactSyncDlg::FineThread() {
  // Cleared before the messages, because the dialog refuses to close as long as Thread is set.
  Thread = nullptr;
  if (m_testServizio) {
    m_testServizio = false;
    ui::information(K("Test funzionalità Sincronia da servizio Eseguita"));
  } else {
    BtnEsegui->setEnabled(connesso);
    LabelSync->hide();
    BtnFerma->setEnabled(false);
    ui::information(K("Sincronia Contatti Eseguita"));
  }
  // The counts changed with the copy.
  for (int i = 0; i < int(Righe.size()); ++i) {
    // Each file has its own try, so one that cannot be read keeps its old counts while the others
    // are refreshed.
    try {
      db::Database& d = *m_conn[size_t(i)];
      if (!d.connected()) d.open();
      contaPazienti(i, d);
      aggiornaRiga(i);
    } catch (const std::exception&) {
    }
  }
}

// An empty list deletes the job file, so that an earlier list does not go on being copied
// unattended.
void TContactSyncDlg::SalvaFile() {
  const QString file = FileSincronia();
  if (Righe.empty()) {
    QFile::remove(file);
    return;
  }
  try {
    // Saved without removal and without force: a stored force would send every patient again at
    // each unattended run.
    TFileCrypt::ScriviFile(file, JobJson(false, false).toUtf8());
    ui::information(K("il file GSyncContact.cpd per la sincronia automatica è stato creato"));
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
  }
}

// Runs the job file as last saved, not the list on screen, and with a client of its own. The flag
// is set first because FineThread uses it to choose the message.
void TContactSyncDlg::TestComeServizio() {
  if (Thread) return;
  m_testServizio = true;
  TContactSyncroThread* t = nullptr;
  if (!AvviaSincroniaDaFile([this] { FineThread(); }, nullptr, &t)) {
    FineThread();
    return;
  }
  // Setting this after the start is early enough, since the end of the thread is reported through
  // the event loop, which runs only after this method returns.
  Thread = t;
}

void TContactSyncDlg::CancellaFile() {
  QFile::remove(FileSincronia());
  ui::information(K("Il file GSyncContact.cpd con la lista dei file pazienti è stato eliminato"));
}

// Escape comes here without a closeEvent, so the running copy is checked in both places.
void TContactSyncDlg::reject() {
  if (Thread) {
    ui::information(K("Attendere fine processo"));
    return;
  }
  QDialog::reject();
}

void TContactSyncDlg::closeEvent(QCloseEvent* e) {
  if (Thread) {
    ui::information(K("Attendere fine processo"));
    // Ignoring the event keeps the window open; returning before the base class avoids a second
    // message through reject().
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}
