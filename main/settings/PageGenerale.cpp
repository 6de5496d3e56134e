/*
 * Maintains the list of patient data files and the workstations, and can move the open dialog to
 * another configuration database. Two flags owned by the caller carry the outcome: one says that
 * the file list was touched, the other that a different configuration database was chosen for this
 * run only. Adding and modifying share one routine that asks, checks the database and only then
 * writes the row. Switching the configuration follows a fixed order: close the datasets, end the
 * transaction, reconnect, reopen.
 */
#include "PageGenerale.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include "DMShared.h"
#include "DMDialogs.h"
#include "CheckDelegate.h"
#include "DataSetModel.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SettingsRules.h"
#include "ShortCommandDlg.h"
#include "SettingsWidgets.h"
#include "FbDatabase.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"
#include "PageTools.h"
#include "SecretStore.h"

using namespace settingsdlg;

namespace {

// The workstation's IP cell accepts only a dotted IPv4 address (parts 0 to 255).
class IPv4Delegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Called when the cell editor commits. Returning without calling the base class leaves the old
  // address in the model, so a refused text is not written.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* e = qobject_cast<QLineEdit*>(editor);
    // Another kind of editor gives a null pointer, skips the check and goes straight to the
    // standard handling.
    if (e && !IsValidIPv4(e->text())) {
      ui::error(QString::fromUtf8("Indirizzo IP non valido: quattro numeri da 0 a 255 separati da punti."));
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }
};

// Trims the value so that comparisons such as LOGINPROMPT with "1" also hold for padded columns.
QString text(ds::DataSet* d, const char* field) { return d->fieldByName(QString::fromLatin1(field)).asString().trimmed(); }

}  // namespace

// Both flags are kept as references, so the caller's variables must outlive the page.
TPageGenerale::TPageGenerale(TDMClt& dm, bool& reOpendataset, bool& reOpenconfig, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_reOpendataset(reOpendataset), m_reOpenconfig(reOpenconfig) {
  setObjectName("TabSheetGenerale");
  ModelDb = new ds::DataSetModel(dmshared::IBSQLDB(dm), this);
  ModelDb->setColumns({"HOST", "FILEDB", "FINACTIVE", "IDORDER"});
  for (auto [f, l] : {std::pair{"HOST", "Host"}, {"FILEDB", "File"}, {"FINACTIVE", "Inattivo"}, {"IDORDER", "Ordine"}})
    ModelDb->setColumnLabel(f, l);
  ModelPost = new ds::DataSetModel(dmshared::IBPost(dm), this);
  ModelPost->setColumns({"SIGLA", "DESCRIZIONE", "NETBIOSNAME", "ALERT", "IP"});
  for (auto [f, l] : {std::pair{"SIGLA", "Sigla"}, {"DESCRIZIONE", "Descrizione"}, {"NETBIOSNAME", "Nome di Rete del PC"},
                      {"ALERT", "Abilitato Firma Digitale"}, {"IP", "IP"}})
    ModelPost->setColumnLabel(f, l);
  cxGrid1 = settingsdlg::MakeGrid("cxGrid1", ModelDb, this);
  cxGridPost = settingsdlg::MakeGrid("cxGridPost", ModelPost, this);
  // The switches as check marks, not "0"/"1"; a data file's is changed through "Modifica".
  auto* inactive = new ui::CheckDelegate(cxGrid1);
  inactive->readOnly = true;
  // Delegates are set by position: 2 is FINACTIVE in the setColumns() order above. Inserting a
  // column before it means changing this number too.
  cxGrid1->setItemDelegateForColumn(2, inactive);
  cxGridPost->setItemDelegateForColumn(3, new ui::CheckDelegate(cxGridPost));
  // Counting from 0, ALERT is column 3 and IP is column 4 of the workstation model.
  cxGridPost->setItemDelegateForColumn(4, new IPv4Delegate(cxGridPost));
  cxGridPost->setColumnHidden(4, true);
  connect(cxGrid1, &QTableView::doubleClicked, this, [this] { SpeedButtonModClick(); });

  SpeedButtonAdd = settingsdlg::MakeButton("SpeedButtonAdd", "Aggiungi", "Aggiungi un database esistente", this);
  SpeedButtonNew = settingsdlg::MakeButton("SpeedButtonNew", "Nuovo", "Crea un nuovo database", this);
  SpeedButtonMod = settingsdlg::MakeButton("SpeedButtonMod", "Modifica", "Modifica dati database", this);
  SpeedButtonDel = settingsdlg::MakeButton("SpeedButtonDel", "Elimina", "Elimina il database dall'apertura automatica", this);
  SpeedButton15 = settingsdlg::MakeButton("SpeedButton15", "Comandi brevi", "Comandi brevi per apertura file", this);
  SpeedButtonDbConf =
      settingsdlg::MakeButton("SpeedButtonDbConf", "...", "Scegli il Database di configurazione", this);
  // Wraps a click method so that its exceptions become messages instead of escaping into Qt's
  // event loop. The member pointer is captured by value since the returned lambda outlives this
  // constructor's locals.
  auto guarded = [this](void (TPageGenerale::*f)()) {
    return [this, f] {
      try {
        (this->*f)();
      } catch (const std::exception& e) {
        ui::error(ds::errorText(e));
      }
    };
  };
  connect(SpeedButtonAdd, &QPushButton::clicked, this, guarded(&TPageGenerale::SpeedButtonAddClick));
  connect(SpeedButtonNew, &QPushButton::clicked, this, guarded(&TPageGenerale::SpeedButtonNewClick));
  connect(SpeedButtonMod, &QPushButton::clicked, this, guarded(&TPageGenerale::SpeedButtonModClick));
  connect(SpeedButtonDel, &QPushButton::clicked, this, guarded(&TPageGenerale::SpeedButtonDelClick));
  connect(SpeedButton15, &QPushButton::clicked, this, guarded(&TPageGenerale::SpeedButton15Click));
  connect(SpeedButtonDbConf, &QPushButton::clicked, this, guarded(&TPageGenerale::SpeedButtonDbConfClick));

  // DSDbStateChange: edit or insert of a data-file row, however it starts.
  connect(dmshared::IBSQLDB(dm), &ds::DataSet::stateChanged, this, [this] { DSDbStateChange(); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {SpeedButtonAdd, SpeedButtonNew, SpeedButtonMod, SpeedButtonDel, SpeedButton15, SpeedButtonDbConf}) buttons->addWidget(b);
  buttons->addStretch();
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel("Archivi pazienti aperti automaticamente", this));
  l->addWidget(cxGrid1, 2);
  l->addLayout(buttons);
  l->addWidget(new QLabel("Postazioni", this));
  l->addWidget(cxGridPost, 1);
}

// The flag is only raised here: leaving edit state, even by cancelling, does not lower it again.
void TPageGenerale::DSDbStateChange() {
  const ds::State s = dmshared::IBSQLDB(m_dm)->state();
  if (s == ds::State::Edit || s == ds::State::Insert) m_reOpendataset = true;
}

// Asks for the data, tests the connection and writes last, so a cancelled dialog or a refused file
// leaves no half-edited row behind.
void TPageGenerale::EditDataFileRow(bool isNew) {
  ds::SqlDataSet* d = dmshared::IBSQLDB(m_dm);
  TDatabaseDlgData data;
  // Modifying with an empty list has no row to read and is treated as adding. The same condition
  // is repeated below to choose between append and edit.
  if (isNew || d->isEmpty()) {
    data.protocol = 0;
    data.user = QStringLiteral("SYSDBA");
    data.pwd = QString::fromLatin1(kDefaultDbPassword);
  } else {
    data.host = text(d, "HOST");
    data.remote = !data.host.isEmpty();
    data.file = text(d, "FILEDB");
    data.user = text(d, "UID");
    data.pwd = text(d, "PWD");
    data.login = text(d, "LOGINPROMPT") == QLatin1String("1");
    data.role = text(d, "RUOLO");
    // A null protocol travels as -1 and is written back as null, which keeps it apart from
    // protocol 0: null becomes -1 and then null, while 0 stays 0.
    data.protocol = d->fieldByName("PROTOCOLLO").isNull() ? -1 : d->fieldByName("PROTOCOLLO").asInteger();
    data.pwdfile.clear();  // the stored file password is never shown; left empty it stays
    data.loginfile = text(d, "LOGINFILEPROMPT") == QLatin1String("1");
  }
  if (!AskDatabase(data)) return;
  const QString name = BuildDatabaseName(data.host, data.file, data.protocol);
  // A patient file is recognised by its ANAGRAFICA table. The check uses the typed log-in, so it
  // covers the credentials about to be stored as well as the path.
  if (!DatabaseHasTable(name, data.user, data.pwd, QStringLiteral("ANAGRAFICA"))) {
    ui::showMessage(QString::fromUtf8("il file non è un file pazienti"));
    return;
  }
  if (isNew || d->isEmpty())
    d->append();
  else
    d->edit();
  auto set = [d](const char* f, const QVariant& v) { d->fieldByName(QString::fromLatin1(f)).setValue(v); };
  set("HOST", data.host);
  set("FILEDB", data.file);
  set("UID", data.user);
  set("PWD", data.pwd);
  set("LOGINPROMPT", data.login ? "1" : "0");
  set("RUOLO", data.role);
  set("VISTA", "0");
  set("FINACTIVE", "0");
  set("PROTOCOLLO", data.protocol < 0 ? QVariant() : QVariant(data.protocol));
  // The file's access password is stored as the hash the opening checks.
  if (!data.pwdfile.trimmed().isEmpty()) set("PWDFILE", DataFilePasswordHash(data.pwdfile.trimmed()));
  set("LOGINFILEPROMPT", data.loginfile ? "1" : "0");
  // Until this point the new values exist only in the row buffer.
  d->post();
}

// "Aggiungi" and "Modifica" mark the list as changed whatever the outcome.
void TPageGenerale::SpeedButtonAddClick() {
  m_reOpendataset = true;
  EditDataFileRow(true);
}

// Also run by a double-click on the data file grid.
void TPageGenerale::SpeedButtonModClick() {
  m_reOpendataset = true;
  EditDataFileRow(false);
}

void TPageGenerale::SpeedButtonNewClick() {
  QString file;
  // When no file was created the method ends before a row is appended or the flag is set.
  if (!dmshared::CreaNuovoFile(m_dm, 0, file)) return;
  QString host, protocol, path;
  // The list keeps host, protocol and path in separate columns, so the full name is taken apart;
  // BuildDatabaseName() does the reverse when a row is checked.
  DecomposeDatabaseName(file, host, protocol, path);
  // The new row takes its user and password from the configuration database's own settings, with
  // the usual defaults when the entries are absent.
  auto ini = OpenConfigIni();
  ds::SqlDataSet* d = dmshared::IBSQLDB(m_dm);
  d->append();
  auto set = [d](const char* f, const QVariant& v) { d->fieldByName(QString::fromLatin1(f)).setValue(v); };
  set("FILEDB", path);
  set("HOST", host);
  set("UID", ini->ReadString("Database", "User", "SYSDBA"));
  set("PWD", secrets::ReadIni(*ini, "Database", "pwd", QString::fromLatin1(kDefaultDbPassword)));
  set("LOGINPROMPT", "0");
  set("VISTA", "0");
  set("LOGINFILEPROMPT", "0");
  set("FINACTIVE", "0");
  // A protocol with no index gives a negative number and is stored as null, the convention that
  // EditDataFileRow() reads back.
  const int proto = ProtocolIndex(protocol);
  set("PROTOCOLLO", proto < 0 ? QVariant() : QVariant(proto));
  d->post();
  m_reOpendataset = true;
  // Comes after the post, so the row handed over already belongs to the list and is no longer a
  // pending insert.
  dmshared::ImpostaPwdDatabase(m_dm, -1, file, true, d);
}

void TPageGenerale::SpeedButtonDelClick() {
  ds::SqlDataSet* d = dmshared::IBSQLDB(m_dm);
  if (!d->active() || d->isEmpty()) return;
  // The question names the file of the current row; declining leaves both the row and the flag
  // untouched.
  if (!ui::confirm(LoadLocalizedString(45030).arg(text(d, "FILEDB")))) return;
  d->remove();  // the list entry only; the file stays where it is
  m_reOpendataset = true;
}

void TPageGenerale::SpeedButton15Click() {
  TImpAliasFileDlg dlg(
      dmshared::IBIMP_CLIN(m_dm), dmshared::FtpStore(m_dm).get(), [this] { dmshared::ImpostaServerFtp(m_dm); }, this);
  dlg.exec();
}

// Picks another configuration database, optionally records it in the ini file, and then reconnects
// the running dialog to it in either case.
void TPageGenerale::SpeedButtonDbConfClick() {
  auto ini = OpenConfigIni();
  TDatabaseDlgData data;
  data.host = ini->ReadString("Database", "host");
  // There is no stored remote switch: a non-empty host is what makes the database remote.
  data.remote = !data.host.isEmpty();
  data.file = ini->ReadString("Database", "File", "CONFIG.GDB");  // the name the start-up uses
  data.user = ini->ReadString("Database", "User", "SYSDBA");
  data.pwd = secrets::ReadIni(*ini, "Database", "pwd", QString::fromLatin1(kDefaultDbPassword));
  data.role = ini->ReadString("Database", "ruolo");
  data.protocol = ini->ReadInteger("Database", "protocollo", 0);
  data.hideLoginBoxes = true;
  if (!AskDatabase(data)) return;
  const QString name = BuildDatabaseName(data.host, data.file, data.protocol);
  // CASSA_BANCHE marks a configuration database, as ANAGRAFICA marks a patient file. Refusing here
  // leaves the ini file and the current connection as they are.
  if (!DatabaseHasTable(name, data.user, data.pwd, QStringLiteral("CASSA_BANCHE"))) {
    ui::showMessage(QString::fromUtf8("il file non è un file di configurazione"));
    return;
  }
  // Assumes a choice for this run only. If the user agrees to save it, the flag is lowered again
  // below, because the ini file then names the same database.
  m_reOpenconfig = true;
  // The edit is assigned by the frame after construction and is null until then.
  if (EditDbConfig) EditDbConfig->setText(name);
  if (ui::confirm(LoadLocalizedString(45053).arg(name))) {
    m_reOpenconfig = false;
    ini->WriteString("Database", "host", data.host);
    ini->WriteString("Database", "File", data.file);
    ini->WriteString("Database", "User", data.user);
    secrets::WriteIni(*ini, "Database", "pwd", data.pwd);
    ini->WriteInteger("Database", "protocollo", data.protocol);
    ini->WriteString("Database", "ruolo", data.role);
  }
  // The rest of the dialog works on the chosen database from here on.
  dmshared::IBSQLDB(m_dm)->close();
  // The datasets are closed while their old connection is still open.
  dmshared::IBPost(m_dm)->close();
  db::Database* config = dmshared::ConfigDatabase(m_dm);
  // Committing before the connection closes keeps the changes already posted to the old database.
  if (dmshared::ConfigTransaction(m_dm)->inTransaction()) dmshared::ConfigTransaction(m_dm)->commit();
  config->close();
  config->setDatabaseName(name);
  QStringList params;  // the character set and the rest stay; the log-in is the typed one
  // With "lc_ctype=UTF8" and "user_name=A" in the list, only the first line is kept; the typed
  // user and password are then appended, so no key appears twice.
  for (const QString& line : config->params())
    if (!line.startsWith("user_name=") && !line.startsWith("password=") && !line.startsWith("sql_role_name="))
      params << line;
  params << "user_name=" + data.user << "password=" + data.pwd;
  // An empty role adds no line. As the old role line was filtered out above, the new session does
  // not inherit it.
  if (!data.role.isEmpty()) params << "sql_role_name=" + data.role;
  config->setParams(params);
  config->open();
  // The transaction has to run on the new connection before the two datasets are opened in it.
  dmshared::ConfigTransaction(m_dm)->startIfNeeded();
  // The list shows only rows of view "0", and the parameter must be set before the query is
  // opened.
  dmshared::IBSQLDB(m_dm)->setParam(QStringLiteral("vista"), QStringLiteral("0"));
  dmshared::IBSQLDB(m_dm)->open();
  dmshared::IBPost(m_dm)->open();
}
