/*
 * Drives the patient registration dialog around a single memory table, kbmPaz, which plays two
 * roles: it holds the one row typed on page 1, or the list of cloud patients shown on page 2.
 * keepPrepared and restorePrepared swap between the two, with m_listShown telling which one is in
 * the table. ButtonWebClick is the hub: associating writes the local link row and then informs the
 * cloud, while a new patient first passes a check for homonyms and then goes to registerNew.
 * Personal data is read from the open patient file through registry, and the results go back to
 * the caller in objPaz.
 */
#include "WebClientPazRegistra.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "DMWebClient.h"
#include "DataSetModel.h"
#include "FieldBinder.h"
#include "IniFile.h"
#include "MemDataSet.h"
#include "Named.h"
#include "Prompter.h"
#include "RecordStudio.h"
#include "SmallDialogs.h"
#include "WebClientCreaLog.h"
#include "WebClientModule.h"
#include "WebClientPazRules.h"
#include "WebClientRegistra.h"
#include "WebClientRegistraPaz.h"
#include "WebClientRest.h"
#include "WebClientSpedisci.h"
#include "WebClientUtils.h"
#include "Folders.h"

namespace {

// The fields of the typed row that survive a list. keepPrepared saves the values by position and
// restorePrepared reads them back in this same order, so a field added here is covered by both.
const char* const kPreparedFields[] = {"username", "cf_account", "email_account", "pwd_account", "stato", "saveaccount"};

QString iniPath() { return settings::programFolder() + QStringLiteral("/config.ini"); }

// Creates a named edit tied to one column, so what is typed lands in the current row of the table
// and the code reads the row, not the edit.
QLineEdit* boundEdit(QWidget* parent, const char* name, ds::DataSet* d, const char* field) {
  auto* e = ui::Named<QLineEdit>(name, parent);
  ds::FieldBinder::bind(e, d, QString::fromLatin1(field));
  return e;
}

}  // namespace

// Builds the widgets first, then loads the saved options, and connects the signals last, so that
// filling the controls sets off none of the handlers.
TWebClientPazRegistraFrm::TWebClientPazRegistraFrm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WebClientPazRegistraFrm"));
  setWindowTitle(QStringLiteral("Registrazione Paziente sul Cloud"));
  kbmPaz = new ds::MemDataSet(this);
  DefinePatientTable(*kbmPaz);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  TabSheet1 = new QWidget(PageControl1);
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget(PageControl1);
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Nuovo paziente su Cloud"));
  PageControl1->addTab(TabSheet2, QStringLiteral("Paziente esistente su cloud"));

  // page 1
  Label1 = new QLabel(TabSheet1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  ComboBox1 = new QComboBox(TabSheet1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Crea un nuovo Account per il paziente"),
                       QStringLiteral("Associa ad un Account esistente (inserire solo il codice fiscale)"),
                       QStringLiteral("Non associare l'anagrafica a nessun Account")});
  EditUsername = boundEdit(TabSheet1, "EditUsername", kbmPaz, "username");
  EditCf = boundEdit(TabSheet1, "EditCf", kbmPaz, "cf_account");
  EditEmail = boundEdit(TabSheet1, "EditEmail", kbmPaz, "email_account");
  EditPwd = boundEdit(TabSheet1, "EditPwd", kbmPaz, "pwd_account");
  // textEdited is emitted for typing only, not for setText, so writing the lower-case text back
  // does not call this handler again.
  for (QLineEdit* e : {EditUsername, EditEmail})
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
      if (t != t.toLower()) e->setText(t.toLower());
    });
  // The codice fiscale is kept in capitals in the same way.
  connect(EditCf, &QLineEdit::textEdited, EditCf, [this](const QString& t) {
    if (t != t.toUpper()) EditCf->setText(t.toUpper());
  });
  CBEmail = new QCheckBox(QStringLiteral("Invia email con i dati i registrazione"), TabSheet1);
  CBEmail->setObjectName(QStringLiteral("CBEmail"));
  CBStampa = new QCheckBox(QStringLiteral("Stampa dati di login"), TabSheet1);
  CBStampa->setObjectName(QStringLiteral("CBStampa"));
  auto* f = new QFormLayout;
  f->addRow(ComboBox1);
  f->addRow(QStringLiteral("Username"), EditUsername);
  f->addRow(QStringLiteral("Codice Fiscale"), EditCf);
  f->addRow(QStringLiteral("Email"), EditEmail);
  f->addRow(QStringLiteral("Password provvisoria"), EditPwd);
  f->addRow(CBEmail);
  f->addRow(CBStampa);
  auto* l1 = new QVBoxLayout(TabSheet1);
  l1->addWidget(Label1);
  l1->addLayout(f);
  l1->addStretch();

  // page 2
  Label2 = new QLabel(TabSheet2);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setFont(bold);
  Edit1 = new QLineEdit(TabSheet2);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setToolTip(QStringLiteral("Cognome di ricerca"));
  cxButton1 = new QPushButton(QStringLiteral("Cerca"), TabSheet2);
  cxButton1->setObjectName(QStringLiteral("cxButton1"));
  cxButton1->setToolTip(QStringLiteral("Avvia ricerca"));
  cxPass = NewSecurityPasswordButton(TabSheet2);
  ModelPaz = new ds::DataSetModel(kbmPaz, this);
  ModelPaz->setColumns({QStringLiteral("Cognome"), QStringLiteral("Nome"), QStringLiteral("data_nascita"),
                        QStringLiteral("username"), QStringLiteral("stato")});
  ModelPaz->setColumnLabel(QStringLiteral("data_nascita"), QStringLiteral("Nato il"));
  ModelPaz->setColumnLabel(QStringLiteral("username"), QStringLiteral("Username"));
  ModelPaz->setColumnLabel(QStringLiteral("stato"), QStringLiteral(" "));
  GridPaz = ListGrid(TabSheet2, "GridPaz", ModelPaz);
  LabelVuota = new QLabel(QStringLiteral("Lista pazienti vuota"), TabSheet2);
  LabelVuota->setObjectName(QStringLiteral("LabelVuota"));
  auto* search = new QHBoxLayout;
  search->addWidget(Edit1, 1);
  search->addWidget(cxButton1);
  search->addWidget(cxPass);
  auto* l2 = new QVBoxLayout(TabSheet2);
  l2->addWidget(Label2);
  l2->addLayout(search);
  l2->addWidget(GridPaz, 1);
  l2->addWidget(LabelVuota);

  BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  ButtonWeb = new QPushButton(QStringLiteral("Nuovo Paziente"), this);
  ButtonWeb->setObjectName(QStringLiteral("ButtonWeb"));
  ButtonWeb->setToolTip(QStringLiteral("Crea un nuovo paziente sul Cloud"));
  BtnAssocia = new QPushButton(QStringLiteral("Associa Paziente"), this);
  BtnAssocia->setObjectName(QStringLiteral("BtnAssocia"));
  BtnAssocia->setToolTip(QStringLiteral("Associa paziente sul Cloud"));
  // Stays off until page 2 has had a list, since the association needs a listed patient with a
  // cloud id.
  BtnAssocia->setEnabled(false);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  for (QPushButton* b : {BtnAnnulla, ButtonWeb, BtnAssocia}) bottom->addWidget(b);
  auto* l = new QVBoxLayout(this);
  l->addWidget(PageControl1, 1);
  l->addLayout(bottom);

  // FormCreate: the options of [web]
  isload = true;
  {
    // Without an entry in the ini file the email option starts on and the print option off.
    settings::IniFile ini(iniPath());
    CBEmail->setChecked(ini.ReadBool(QStringLiteral("web"), QStringLiteral("pazemail"), true));
    CBStampa->setChecked(ini.ReadBool(QStringLiteral("web"), QStringLiteral("pazstampa"), false));
  }
  // From here on RadioButton2Click writes the options; while isload is set it returns at once.
  isload = false;

  connect(CBEmail, &QCheckBox::toggled, this, [this] { RadioButton2Click(); });
  connect(CBStampa, &QCheckBox::toggled, this, [this] { RadioButton2Click(); });
  // activated comes only from a choice by the user, so a change of index made by code would not
  // run ComboBox1CloseUp.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { ComboBox1CloseUp(); });
  // Going back to page 1 prepares a new row, because the table may hold the list of page 2 by
  // then.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 0) Guarded([this] { PreparaNuovo(); })();
  });
  connect(cxPass, &QToolButton::clicked, this, Guarded([this] { cxPassClick(); }));
  connect(cxButton1, &QPushButton::clicked, this, Guarded([this] { Cerca(); }));
  connect(Edit1, &QLineEdit::returnPressed, this, Guarded([this] { Cerca(); }));
  connect(GridPaz, &QTableView::doubleClicked, this, Guarded([this] { ButtonWebClick(false); }));
  connect(ButtonWeb, &QPushButton::clicked, this, Guarded([this] { ButtonWebClick(false); }));
  connect(BtnAssocia, &QPushButton::clicked, this, Guarded([this] { ButtonWebClick(true); }));
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  resize(640, 480);
}

// Qt sends a show event every time the dialog appears again, but the preparation must run once
// only: m_shown lets just the first one through.
void TWebClientPazRegistraFrm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (m_shown) return;
  m_shown = true;
  Guarded([this] { FormShow(); })();
}

// Reads a column of the open patient file. With the file closed or empty it gives an empty string,
// so callers handle a missing patient just like a blank column.
QString TWebClientPazRegistraFrm::registry(const char* column) const {
  ds::SqlDataSet& an = DMWClient().IBAn;
  if (!an.active() || an.isEmpty()) return QString();
  return an.fieldByName(QString::fromLatin1(column)).asString();
}

// Needs objPaz filled in before the dialog is shown. The patient file is opened again only if the
// current row belongs to another patient or there is none, so a file already standing on the right
// patient is left as it is.
void TWebClientPazRegistraFrm::FormShow() {
  TDMWClient& dm = DMWClient();
  if (!dm.IBAn.active() || dm.IBAn.isEmpty() ||
      dm.IBAn.fieldByName(QStringLiteral("CODICE_CLIENTE")).asInt64() != objPaz.I(QStringLiteral("codice_cliente")))
    dm.OpenPatientFile(objPaz.S(QStringLiteral("db_path")), objPaz.I(QStringLiteral("codice_cliente")));
  const QString who = registry("NOME") + QLatin1Char(' ') + registry("COGNOME");
  Label1->setText(QStringLiteral("Salva %1 anche su Curanimbus\r\n\r\nAccount paziente per l'accesso via App").arg(who));
  Label2->setText(QString::fromUtf8("%1 è già Curanimbus\r\n\r\nAssocia l'anagrafica di Lumetra all'Account").arg(who));
  PageControl1->setCurrentIndex(0);
  // If page 1 was already current, setCurrentIndex emitted no signal and the row has to be
  // prepared here. If the page did change, the signal has prepared it and the table is no longer
  // empty.
  if (!kbmPaz->active() || kbmPaz->isEmpty()) PreparaNuovo();
}

// Replaces whatever the table holds with one row proposed from the patient file. A row set aside
// by keepPrepared is dropped too, so restorePrepared has nothing to bring back afterwards.
void TWebClientPazRegistraFrm::PreparaNuovo() {
  BtnAssocia->setEnabled(false);
  m_listShown = false;
  m_prepared.clear();
  if (!kbmPaz->active()) kbmPaz->open();
  kbmPaz->emptyTable();
  kbmPaz->append();
  // The username proposed is the mobile number when there is one, otherwise surname and name. The
  // five random digits just meet the minimum length that registerNew asks of a password. The row
  // gets no id_web, which is why it cannot be associated.
  auto set = [this](const char* f, const QVariant& v) { kbmPaz->fieldByName(QString::fromLatin1(f)).setValue(v); };
  set("username", ProposedUserName(registry("TELCELL"), registry("COGNOME"), registry("NOME")));
  set("cf_account", registry("CF"));
  set("email_account", registry("EMAIL"));
  set("stato", 0);
  set("saveaccount", ComboBox1->currentIndex() != 2);
  set("pwd_account", RandomDigits(5));
  kbmPaz->post();
  LabelVuota->setVisible(false);
}

// Only the first choice creates an account, so only then can username, password and email be
// typed; the codice fiscale stays editable throughout. The third choice, index 2, also clears
// saveaccount in the row.
void TWebClientPazRegistraFrm::ComboBox1CloseUp() {
  const bool create = ComboBox1->currentIndex() == 0;
  for (QLineEdit* e : {EditUsername, EditPwd, EditEmail}) e->setEnabled(create);
  if (kbmPaz->active() && !kbmPaz->isEmpty()) {
    // Typing in a bound edit may have opened the row for editing already, so edit is called only
    // when needed.
    if (!kbmPaz->isEditing()) kbmPaz->edit();
    kbmPaz->fieldByName(QStringLiteral("saveaccount")).setAsBoolean(ComboBox1->currentIndex() != 2);
    kbmPaz->post();
  }
}

// Saves both options at each toggle, whichever box changed.
void TWebClientPazRegistraFrm::RadioButton2Click() {
  if (isload) return;
  settings::IniFile ini(iniPath());
  ini.WriteBool(QStringLiteral("web"), QStringLiteral("pazemail"), CBEmail->isChecked());
  ini.WriteBool(QStringLiteral("web"), QStringLiteral("pazstampa"), CBStampa->isChecked());
}

void TWebClientPazRegistraFrm::cxPassClick() {
  SecurityPasswordClick(cxPass, this);
  if (PageControl1->currentIndex() == 0) PreparaNuovo();
}

// Fills page 2 with the cloud patients that match the text in Edit1. The typed row is set aside
// first, because the list takes over the table.
void TWebClientPazRegistraFrm::Cerca() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The guard also runs when the request throws, so the wait cursor cannot stay on. It enables the
  // association even for an empty list; ButtonWebClick then refuses a press with no patient
  // selected.
  const auto done = qScopeGuard([this] {
    kbmPaz->first();
    QApplication::restoreOverrideCursor();
    BtnAssocia->setEnabled(true);
    LabelVuota->setVisible(kbmPaz->isEmpty());
  });
  if (!kbmPaz->active()) kbmPaz->open();
  // Has to come before emptyTable, since it reads the row that is about to be removed.
  keepPrepared();
  kbmPaz->emptyTable();
  TSpedisci::ElencoPazientiWeb(*kbmPaz, Edit1->text(), SecurityPassword(cxPass));
}

// Loads the homonyms that came with the answer of the check, with no further request. The caller
// must have called keepPrepared already, as the table is emptied at once.
void TWebClientPazRegistraFrm::fillFromDati(const json::Array& dati) {
  kbmPaz->emptyTable();
  // A null array gives an empty list, and null entries are skipped.
  for (int i = 0; dati && i < dati.size(); ++i) {
    const json::Object p = dati.objectAt(i);
    if (!p) continue;
    kbmPaz->append();
    kbmPaz->fieldByName(QStringLiteral("Nome")).setAsString(p.S(QStringLiteral("nome")));
    kbmPaz->fieldByName(QStringLiteral("Cognome")).setAsString(p.S(QStringLiteral("cognome")));
    kbmPaz->fieldByName(QStringLiteral("stato")).setAsInteger(int(p.I(QStringLiteral("stato"))));
    // A date that is missing or cannot be read leaves the column empty; the patient is still
    // listed, which matters more than the date.
    if (p.filled(QStringLiteral("data_nascita"))) {
      try {
        const QDateTime d = IsoToDateTime(p.S(QStringLiteral("data_nascita")));
        if (d.isValid()) kbmPaz->fieldByName(QStringLiteral("data_nascita")).setAsDate(d.date());
      } catch (const std::exception&) {
      }
    }
    // These keys have the same name in the answer and in the table.
    for (const char* k : {"username", "id_web", "cf"})
      kbmPaz->fieldByName(QString::fromLatin1(k)).setAsString(p.S(QString::fromLatin1(k)));
    kbmPaz->post();
  }
  kbmPaz->first();
  LabelVuota->setVisible(kbmPaz->isEmpty());
}

// Gathers the patient for the cloud from two sources: the personal data comes from the patient
// file, while username, stato and the account fields come from the current row of kbmPaz. The
// right row must therefore be current before the call.
json::Object TWebClientPazRegistraFrm::patientObject() {
  json::Object o = json::Object::New();
  o.set(QStringLiteral("cognome"), registry("COGNOME"));
  o.set(QStringLiteral("nome"), registry("NOME"));
  o.set(QStringLiteral("username"), kbmPaz->fieldByName(QStringLiteral("username")).asString());
  o.set(QStringLiteral("email"), registry("EMAIL"));
  const QDate birth = DMWClient().IBAn.active() && !DMWClient().IBAn.isEmpty()
                          ? DMWClient().IBAn.fieldByName(QStringLiteral("DATA_DI_NASCITA")).asDate()
                          : QDate();
  // An empty or invalid birth date is left out of the object instead of being sent blank.
  if (birth.isValid()) o.set(QStringLiteral("data_nascita"), DateToIso(birth));
  o.set(QStringLiteral("stato"), kbmPaz->fieldByName(QStringLiteral("stato")).asInteger());
  o.set(QStringLiteral("citta_nascita"), registry("NATO_A"));
  // The column name is the key in capitals, as in "cap" and CAP. The temporary byte array lives
  // until the whole call ends, so the pointer passed to registry stays valid.
  for (const char* k : {"sesso", "indirizzo", "citta", "cap", "provincia", "telefono"})
    o.set(QString::fromLatin1(k), registry(QString::fromLatin1(k).toUpper().toLatin1().constData()));
  o.set(QStringLiteral("cellulare"), registry("TELCELL"));
  o.set(QStringLiteral("cf"), registry("CF"));
  o.set(QStringLiteral("codice_cliente"), objPaz.I(QStringLiteral("codice_cliente")));
  o.set(QStringLiteral("db_path"), objPaz.S(QStringLiteral("db_path")));
  o.set(QStringLiteral("invia_email"), CBEmail->isChecked());
  const bool save = kbmPaz->fieldByName(QStringLiteral("saveaccount")).asBoolean();
  o.set(QStringLiteral("saveaccount"), save);
  // The account's codice fiscale travels only with a request to save the account, so the third
  // choice of ComboBox1 sends none.
  if (save) o.set(QStringLiteral("cf_account"), kbmPaz->fieldByName(QStringLiteral("cf_account")).asString());
  return o;
}

// With associa set it links the patient to the selected cloud row; otherwise it registers a new
// one. Both paths end in CreaLogPaziente, which takes the object built by patientObject.
void TWebClientPazRegistraFrm::ButtonWebClick(bool associa) {
  // Closes an edit still open, so that the reads below and the steps that empty the table find the
  // last text typed.
  if (kbmPaz->isEditing()) kbmPaz->post();
  auto field = [this](const char* f) { return kbmPaz->fieldByName(QString::fromLatin1(f)).asString(); };
  auto fillOut = [&] {
    // Login data is printed for a new registration only, so an association turns the flag off
    // whatever the box says.
    objPaz.set(QStringLiteral("stampa"), associa ? false : CBStampa->isChecked());
    objPaz.set(QStringLiteral("usr"), field("username"));
    objPaz.set(QStringLiteral("pwd"), field("pwd_account"));
    objPaz.set(QStringLiteral("email"), field("email_account"));
  };
  TIWebClientCreaLog ops;
  if (associa) {
    fillOut();
    // The row prepared on page 1 has no id_web, so pressing the button while it is current ends
    // here too.
    if (!kbmPaz->active() || kbmPaz->isEmpty() || field("id_web").isEmpty())
      throw ECloudError(QStringLiteral("Selezionare un paziente"));
    TDMWClient& dm = DMWClient();
    // Copied now because it is compared with the id in the cloud's reply further down.
    const QString idWeb = field("id_web");
    // The link row is written in place when the patient file already has one
    // (without a cloud id): never a second row for the patient.
    if (dm.IBAnWeb.isEmpty()) dm.IBAnWeb.append();
    else dm.IBAnWeb.edit();
    dm.IBAnWeb.fieldByName(QStringLiteral("CODICE_CLIENTE")).setAsInt64(objPaz.I(QStringLiteral("codice_cliente")));
    dm.IBAnWeb.fieldByName(QStringLiteral("ID_WEB")).setAsString(idWeb);
    dm.IBAnWeb.fieldByName(QStringLiteral("STATO")).setAsInteger(kbmPaz->fieldByName(QStringLiteral("stato")).asInteger());
    const QString user = field("username");
    // A missing username is stored as a single space, so the column is not left empty.
    dm.IBAnWeb.fieldByName(QStringLiteral("USERNAME")).setAsString(user.isEmpty() ? QStringLiteral(" ") : user);
    dm.IBAnWeb.post();
    // The link is committed before the cloud is told, so it stays in the patient file even if the
    // sending below fails. A retaining commit keeps the transaction usable for the second write.
    dm.IBTransactionPaz.commitRetaining();
    const bool sameCf = BtnAssocia->property("Tag").toInt() == 1;
    // The list came from the codice fiscale match and the row already carries this studio's id, so
    // the local link is enough and nothing is sent.
    if (sameCf && field("id_web_studio") == RecordStudio().id_web) {
      accept();
      return;
    }
    json::Object o = patientObject();
    // These three serve a new registration; the object for an association goes out without them.
    for (const char* k : {"codice_cliente", "db_path", "invia_email"}) o.remove(QString::fromLatin1(k));
    o.set(QStringLiteral("username"), user);
    o.set(QStringLiteral("stato"), kbmPaz->fieldByName(QStringLiteral("stato")).asInteger());
    o.set(QStringLiteral("saveaccount"), true);
    // Set here in any case, because patientObject adds cf_account only when the row has
    // saveaccount set. After a codice fiscale match the patient file's own value is used.
    o.set(QStringLiteral("cf_account"), sameCf ? registry("CF") : field("cf_account"));
    json::Object result;
    ops.CreaLogPaziente(o, result);
    const json::Object reply = result ? result.O(QStringLiteral("0")) : json::Object();
    const QString newId = FirstDati(reply).S(QStringLiteral("id_web"));
    // A codice below 10 together with a message counts as accepted. The cloud may reply with
    // another id: if the link was written with "A1" and the reply says "B7", the row is changed to
    // "B7". An empty or equal id leaves it alone.
    if (reply && reply.I(QStringLiteral("codice")) < 10 && reply.filled(QStringLiteral("response_message")) &&
        !newId.isEmpty() && newId != idWeb) {
      dm.IBAnWeb.edit();
      dm.IBAnWeb.fieldByName(QStringLiteral("ID_WEB")).setAsString(newId);
      dm.IBAnWeb.post();
      dm.IBTransactionPaz.commitRetaining();
    }
    accept();
    return;
  }

  // "Nuovo Paziente"
  if (m_queued) {
    // Patient rows of the queue are found by nothing this form has: a second
    // queueing would put the patient on the cloud twice.
    ui::showMessage(QString::fromUtf8("Il paziente è già in coda per l'invio a Curanimbus."));
    return;
  }
  // These values may come from a listed patient when page 2 holds a list; registerNew writes usr,
  // pwd and email again from the restored row.
  fillOut();
  // The check runs once for each dialog. The flag is set before the request, so the next press
  // goes straight to registerNew, which is how the user confirms after looking at the homonyms.
  if (!isverificaonomini) {
    isverificaonomini = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    json::Object answer;
    {
      // The inner block ends the wait cursor before any message box opens.
      const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
      answer = DMWClient().verificaOmonini();
    }
    const qint64 code = answer.I(QStringLiteral("codice"));
    const QString cf = registry("CF");
    // Code 2 means that an account with this codice fiscale exists, and the list is then fetched
    // by that value. With no codice fiscale in the patient file there is nothing to search for,
    // and the registration goes on.
    if (code == 2 && !cf.isEmpty()) {
      if (!kbmPaz->active()) kbmPaz->open();
      keepPrepared();
      kbmPaz->emptyTable();
      TSpedisci::ElencoPazientiWeb(*kbmPaz, cf, SecurityPassword(cxPass));
      kbmPaz->first();
      LabelVuota->setVisible(kbmPaz->isEmpty());
      PageControl1->blockSignals(true);
      PageControl1->setCurrentIndex(1);
      PageControl1->blockSignals(false);
      ui::showMessage(QString::fromUtf8("Un Account con lo stesso codice fiscale del Paziente esiste già.\r\n"
                                        "Verificare e cliccare su Associa per confermare"));
      BtnAssocia->setEnabled(true);
      // Tells the association path that the list was opened by the codice fiscale match.
      BtnAssocia->setProperty("Tag", 1);
      ButtonWeb->setEnabled(false);
      return;
    }
    // With code 5 the homonyms are inside the answer itself. ButtonWeb stays enabled here, unlike
    // after code 2, because the user may still decide that the patient is a new one.
    if (code == 5) {
      keepPrepared();
      PageControl1->blockSignals(true);
      PageControl1->setCurrentIndex(1);
      PageControl1->blockSignals(false);
      fillFromDati(answer.A(QStringLiteral("dati")));
      ui::showMessage(QStringLiteral("Esitono degli onomini. Verificare la lista prima di confermare nuovamente"));
      BtnAssocia->setEnabled(true);
      return;
    }
  }
  // Reached with any other code, or on a press after the check has been made.
  registerNew();
}

// The list of homonyms takes the table's place: the row typed on page 1 is
// kept, so that a second "Nuovo Paziente" registers what was typed rather
// than the listed patient under the cursor.
void TWebClientPazRegistraFrm::keepPrepared() {
  // A second search finds list rows in the table, and saving again would replace the typed values
  // with those of a listed patient.
  if (m_listShown) return;
  m_listShown = true;
  m_prepared.clear();
  for (const char* f : kPreparedFields) m_prepared << kbmPaz->fieldByName(QString::fromLatin1(f)).value();
}

void TWebClientPazRegistraFrm::restorePrepared() {
  // With no list shown the table still holds the typed row, and emptying it would lose that row.
  if (!m_listShown) return;
  m_listShown = false;
  kbmPaz->emptyTable();
  // The row is a new one, so columns outside kPreparedFields, such as id_web, come back empty and
  // nothing of a listed patient is left in it.
  kbmPaz->append();
  int i = 0;
  for (const char* f : kPreparedFields) kbmPaz->fieldByName(QString::fromLatin1(f)).setValue(m_prepared.value(i++));
  kbmPaz->post();
  m_prepared.clear();
}

// Brings back the typed row, checks it, creates the account if one is wanted and then queues the
// patient. A failed check throws before anything has been sent, so the user can correct the row
// and press again.
void TWebClientPazRegistraFrm::registerNew() {
  restorePrepared();
  auto field = [this](const char* f) { return kbmPaz->fieldByName(QString::fromLatin1(f)).asString(); };
  TDMWClient& dm = DMWClient();
  const int choice = ComboBox1->currentIndex();
  // A new account needs all four fields, an existing one only its codice fiscale, and no account
  // needs none. A password of "1234" is refused, "12345" passes.
  if (choice == 0) {
    const QString pwd = field("pwd_account");
    if (field("username").isEmpty()) throw ECloudError(QStringLiteral("Inserire lo username"));
    if (field("cf_account").isEmpty()) throw ECloudError(QStringLiteral("Inserire il codice fiscale"));
    if (field("email_account").isEmpty()) throw ECloudError(QStringLiteral("Inserire l'email"));
    if (pwd.isEmpty()) throw ECloudError(QStringLiteral("Inserire una password"));
    if (pwd.size() < 5) throw ECloudError(QStringLiteral("Inserire una password di almeno 5 Caratteri"));
  } else if (choice == 1) {
    if (field("cf_account").isEmpty()) throw ECloudError(QStringLiteral("Inserire il codice fiscale"));
  }
  kbmPaz->edit();
  // Taken from the choice again, so the row agrees with the combo box whatever it held before.
  kbmPaz->fieldByName(QStringLiteral("saveaccount")).setAsBoolean(choice != 2);
  kbmPaz->post();
  if (choice != 2) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    dm.CreaPazAccount(*kbmPaz);
    // Posts an edit the call may have left open, so the reads below see a settled row.
    if (kbmPaz->isEditing()) kbmPaz->post();
  }
  // Read after the account step, so the caller gets the values the row holds once that step is
  // done.
  objPaz.set(QStringLiteral("usr"), field("username"));
  objPaz.set(QStringLiteral("pwd"), field("pwd_account"));
  objPaz.set(QStringLiteral("email"), field("email_account"));
  const json::Object o = patientObject();
  json::Object result;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    TIWebClientCreaLog ops;
    ops.CreaLogPaziente(o, result);
  }
  // Set only after the queueing has returned: if it throws, the user can try again, and if it
  // succeeds, later presses are stopped in ButtonWebClick.
  m_queued = true;
  // With a TIPOINVIO other than 0 the sending waits for the next synchronisation, so there is no
  // reply to examine.
  if (RecordStudio().TIPOINVIO != 0) {
    ui::showMessage(QStringLiteral("Il paziente verrà registrato alla prossima sincronizzazione"));
    accept();
    return;
  }
  const json::Object reply = result ? result.O(QStringLiteral("0")) : json::Object();
  if (!reply) {
    // The cloud did not answer the ping: nothing was sent and the patient
    // stays in the queue for the next send.
    ui::showMessage(QString::fromUtf8("Server Curanimbus non raggiungibile: il paziente è in coda e verrà "
                                      "registrato al prossimo invio"));
    accept();
    return;
  }
  // Same test as for an association: a codice below 10 and a message present.
  if (reply.I(QStringLiteral("codice")) < 10 && reply.filled(QStringLiteral("response_message"))) {
    accept();
    return;
  }
  // On a refusal the dialog stays open with the cloud's code and message on view, and m_queued
  // keeps a new press from queueing the patient again.
  ui::showMessage(QStringLiteral("Codice n. %1: %2")
                      .arg(reply.I(QStringLiteral("codice")))
                      .arg(reply.S(QStringLiteral("response_message"))));
}
