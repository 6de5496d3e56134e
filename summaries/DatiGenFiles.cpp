// The data files of the period form: the practice's list (table DB, view 0), files
// added by hand ("A", "B", "Apri File"), removal, the password check before a
// file's first query, and the accounting archive database.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "DataFilePassword.h"
#include "DatabaseDlg.h"
#include "DatiGenForm.h"
#include "FbDatabase.h"
#include "Folders.h"
#include "IniFile.h"
#include "Prompter.h"
#include "ShortCommands.h"
#include "SqlDataSet.h"
#include "SecretStore.h"

namespace {
// Used only for files added with commitRetaining. Firebird then reads the latest committed record
// version, and a lock conflict fails at once instead of waiting.
const QStringList kFileParams = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                 QStringLiteral("nowait")};
}  // namespace

// Turns every standard exception of the connection into false, so a caller can skip the file or
// give up without its own try block. An inactive record is refused before the database is touched,
// and an open connection is closed before the new settings are applied.
bool TDatiGenForm::ConnectDataFile(db::Database& database, const TRecDatabase& rec) {
  if (rec.inactive) return false;
  try {
    if (database.connected()) database.close();
    return ConnectFromRecDatabase(database, rec, false);
  } catch (const std::exception&) {
    return false;
  }
}

// Row i of the list and m_files[i] are the same file, so both grow at the end together; FileTicked
// and OpenDataFile rely on that. The list's signals are held back here, so a caller that wants the
// status text renewed calls RxCheckListBox1ClickCheck itself, as AddDataFile does.
void TDatiGenForm::addEntry(std::unique_ptr<TDataFile> file) {
  auto* item = new QListWidgetItem(file->database->databaseName());
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Checked);
  m_files.push_back(std::move(file));
  const QSignalBlocker quiet(RxCheckListBox1);
  RxCheckListBox1->addItem(item);
}

void TDatiGenForm::listDataFiles() {
  // IBSQLDB must already be open on its view, which OpenConfigurationData sees to. The flag
  // columns count as set only when their text is exactly "1", and an empty HOST makes the file a
  // local one.
  for (IBSQLDB->first(); !IBSQLDB->eof(); IBSQLDB->next()) {
    auto text = [this](const char* c) { return IBSQLDB->fieldByName(QString::fromLatin1(c)).asString(); };
    TRecDatabase rec;
    rec.host = text("HOST");
    rec.protoc = qint16(text("PROTOCOLLO").toInt());
    rec.fgdb = text("FILEDB");
    rec.user = text("UID");
    rec.pwd = text("PWD");
    rec.login = text("LOGINPROMPT") == QLatin1String("1");
    rec.role = text("RUOLO");
    rec.loginfile = text("LOGINFILEPROMPT") == QLatin1String("1");
    rec.pwdfile = text("PWDFILE");
    rec.local = rec.host.isEmpty();
    rec.inactive = text("FINACTIVE") == QLatin1String("1");
    auto file = std::make_unique<TDataFile>();
    file->database = std::make_unique<db::Database>();
    file->transaction = std::make_unique<db::Transaction>(file->database.get());
    file->database->setDefaultTransaction(file->transaction.get());
    // The unfinished entry is freed by its unique_ptr, so list rows are numbered by the files that
    // connected, not by the rows of the table.
    if (!ConnectDataFile(*file->database, rec)) continue;  // left out silently
    file->rec = rec;
    // The listed password is only stored here. OpenDataFile hands it to CheckDataFilePassword when
    // the file is first needed, so building the list asks nothing.
    file->knownPassword = rec.pwdfile;
    addEntry(std::move(file));
  }
}

int TDatiGenForm::FileCount() const { return int(m_files.size()); }
// The row must exist: unlike FileDatabase, this and the two tick methods do not check the index.
QString TDatiGenForm::FileCaption(int i) const { return RxCheckListBox1->item(i)->text(); }
bool TDatiGenForm::FileTicked(int i) const { return RxCheckListBox1->item(i)->checkState() == Qt::Checked; }
void TDatiGenForm::SetFileTicked(int i, bool on) { RxCheckListBox1->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
// Gives the connection as it stands, with neither the tick and password checks nor the opening
// that OpenDataFile does.
db::Database* TDatiGenForm::FileDatabase(int i) const {
  return i >= 0 && i < FileCount() ? m_files[size_t(i)]->database.get() : nullptr;
}

// Returns null for a bad index, an unticked file, a refused password or a failed opening, so
// callers must expect it. Once the password has matched, passwordChecked stays set and later calls
// go straight to the connection.
db::Database* TDatiGenForm::OpenDataFile(int i) {
  if (i < 0 || i >= FileCount() || !FileTicked(i)) return nullptr;
  TDataFile& f = *m_files[size_t(i)];
  if (!f.passwordChecked) {
    bool ok = false;
    try {
      ok = CheckDataFilePassword(*f.database, f.knownPassword);
    } catch (const std::exception& e) {
      // ok stays false after a database error, so the file is unticked just as it is after a wrong
      // password.
      ui::error(QString::fromUtf8(e.what()));
    }
    if (!ok) {
      // Unticked and unread: anyone past the section password would read it otherwise.
      SetFileTicked(i, false);
      return nullptr;
    }
    f.passwordChecked = true;
  }
  // CheckDataFilePassword disconnects on every way out, so a file that has just passed is closed
  // at this point and has to be opened again.
  try {
    if (!f.database->connected()) f.database->open();
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return nullptr;
  }
  return f.database.get();
}

// Connects, checks the password and only then adds the entry; a failure at either step returns
// false and the local unique_ptr frees everything built so far. The list therefore never shows a
// hand-added file whose password was not accepted.
bool TDatiGenForm::AddDataFile(const TRecDatabase& rec, const QString& typedPassword, bool commitRetaining) {
  auto file = std::make_unique<TDataFile>();
  file->database = std::make_unique<db::Database>();
  file->transaction = std::make_unique<db::Transaction>(file->database.get());
  // The "+" and "B" buttons ask for this, the advanced dialog does not. With CommitRetaining as
  // the default action, the transaction's context survives the commit.
  if (commitRetaining) {
    file->transaction->setDefaultAction(db::TxAction::CommitRetaining);
    file->transaction->setParams(kFileParams);
  }
  file->database->setDefaultTransaction(file->transaction.get());
  if (!ConnectDataFile(*file->database, rec)) return false;
  try {
    if (!CheckDataFilePassword(*file->database, typedPassword)) return false;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
  file->rec = rec;
  file->knownPassword = typedPassword;
  // Already checked above, so OpenDataFile will not ask the user a second time.
  file->passwordChecked = true;
  addEntry(std::move(file));
  QCoreApplication::processEvents();
  // addEntry kept the list silent, so the status text is renewed by hand.
  RxCheckListBox1ClickCheck();
  return true;
}

// Builds the record for a file of which only host, protocol and path are known; user and password
// come from the Database section of the configuration file. An empty host marks the file as local.
TRecDatabase TDatiGenForm::recordFromConfig(const QString& host, int protocol, const QString& file) const {
  auto ini = OpenConfigIni();
  TRecDatabase rec;
  rec.host = host;
  rec.protoc = qint16(protocol);
  rec.fgdb = file;
  rec.user = ini->ReadString(QStringLiteral("Database"), QStringLiteral("User"), QStringLiteral("SYSDBA"));
  rec.pwd = secrets::ReadIni(*ini, QStringLiteral("Database"), QStringLiteral("pwd"), QString::fromLatin1(kDefaultDbPassword));
  rec.local = host.isEmpty();
  rec.loginfile = true;
  return rec;
}

void TDatiGenForm::ApriFileAvanzatoClick() {
  TOpenDatabaseDlg dlg(this);
  dlg.CheckBoxLogin->hide();
  dlg.CheckBoxFileLogin->hide();
  dlg.ButtonIp->hide();
  dlg.ButtonTest->hide();
  dlg.Button1->hide();
  dlg.Button2->hide();
  // Called with an empty host and path just to obtain the configured user and password as the
  // dialog's starting values.
  const TRecDatabase defaults = recordFromConfig({}, 0, {});
  dlg.EditUt->setText(defaults.user);
  dlg.EditPwd->setText(defaults.pwd);
  // RunDatabaseDialog, when set, stands in for the modal exec and must return the same QDialog
  // result codes.
  const int r = RunDatabaseDialog ? RunDatabaseDialog(dlg) : dlg.exec();
  if (r != QDialog::Accepted) return;
  TRecDatabase rec;
  rec.host = dlg.EditHost->text().trimmed();
  // A negative index becomes 0: -1 gives protocol 0, while 2 stays 2.
  rec.protoc = qint16(qMax(0, dlg.ProtocolIndex()));
  rec.fgdb = dlg.EditFile->text().trimmed();
  rec.user = dlg.EditUt->text();
  rec.pwd = dlg.EditPwd->text();
  rec.login = dlg.CheckBoxLogin->isChecked();
  rec.role = dlg.EditRole->text();
  rec.pwdfile = dlg.EditPwdFile->text();
  rec.local = rec.host.isEmpty();
  rec.loginfile = true;
  AddDataFile(rec, rec.pwdfile, false);
}

void TDatiGenForm::ImpostaServerFtp(net::FtpClient& client) {
  // Closed and reopened so that the FTP settings come from a fresh read, not from rows fetched
  // earlier.
  IB_IMPIMG->close();
  IB_IMPIMG->open();
  ApplyImageStoreFtp(*IB_IMPIMG, client);
  IB_IMPIMG->close();
}

bool TDatiGenForm::ApriFileBreve(QStringList& list) {
  const QString name = IBImpClin->active() ? IBImpClin->fieldByName(QStringLiteral("ALIASP")).asString().trimmed() : QString();
  // Stays null for an ordinary file name; only a name recognised as FTP gets a client, set up just
  // before the load.
  net::FtpClient* ftp = nullptr;
  if (IsFtpShortCommandName(name)) {
    ImpostaServerFtp(IdFTP1);
    ftp = &IdFTP1;
  }
  QString mismatch;
  try {
    const TShortCommandLoad r = LoadShortCommands(name, ftp, list, &mismatch);
    // A host mismatch is the one unsuccessful result explained to the user here; other results
    // that are not Loaded return false without a message.
    if (r == TShortCommandLoad::HostMismatch) {
      ui::showMessage(mismatch);
      return false;
    }
    return r == TShortCommandLoad::Loaded;
  } catch (const std::exception& e) {
    ui::error(QString::fromUtf8(e.what()));
    return false;
  }
}

void TDatiGenForm::ApriFileBreveClick() {
  try {
    // Read afresh: the list's name may have changed since the start.
    IBImpClin->close();
    IBImpClin->open();
  } catch (const std::exception&) {
  }
  const QString name = IBImpClin->active() ? IBImpClin->fieldByName(QStringLiteral("ALIASP")).asString().trimmed() : QString();
  // Checked before the command is asked for, so the user does not type one in vain. An empty name
  // gets a message, a list file that does not exist ends the action silently, and an FTP name
  // skips both tests.
  if (!IsFtpShortCommandName(name)) {
    if (name.isEmpty()) {
      ui::showMessage(QStringLiteral("Comandi brevi non impostati"));
      return;
    }
    if (!QFileInfo(settings::nativePath(name)).isFile()) return;
  }
  QString command;
  if (!ui::inputQuery(QStringLiteral("Comando breve per apertura file"), QStringLiteral("Comando"), command)) return;
  QStringList list;
  if (!ApriFileBreve(list)) return;
  const QString full = ShortCommandValue(list, command.trimmed());
  if (full.isEmpty()) {
    ui::showMessage(QStringLiteral("Comando breve \"%1\" non trovato").arg(command.trimmed()));
    return;
  }
  QString host, protocol, file;
  DecomposeDatabaseName(full, host, protocol, file);
  // Gives the protocol number the record stores: "SPX" becomes 2, "NamedPipe" 1, and any other
  // text, including an empty one, 0.
  const int prot = protocol == QLatin1String("SPX") ? 2 : protocol == QLatin1String("NamedPipe") ? 1 : 0;
  // No password is known for a file opened by command, so the empty one is passed and
  // CheckDataFilePassword asks if the file needs it.
  AddDataFile(recordFromConfig(host, prot, file), QString(), true);
}

void TDatiGenForm::ApriFileClick() {
  auto ini = OpenConfigIni();
  const QString start = DatabaseFolderOf(ini->ReadString(QStringLiteral("Database"), QStringLiteral("File")));
  const QString chosen = ui::openFileName(
      start, QStringLiteral("Tutti i file (*.fdb *.gdb);;File Interbase (*.gdb);;File Firebird (*.fdb)"));
  if (chosen.isEmpty()) return;
  QString file, host;
  // Separates a server name from the path, because recordFromConfig treats the file as local only
  // when the host is empty.
  SplitUncPath(chosen, file, host);
  AddDataFile(recordFromConfig(host, 0, file), QString(), true);
}

void TDatiGenForm::RimuoviFileClick() {
  const int i = RxCheckListBox1->currentRow();
  // currentRow is -1 when no row is current, in which case nothing is removed.
  if (i < 0 || i >= FileCount()) return;
  // takeItem hands over ownership of the item, so it must be deleted here. The same index is then
  // erased from m_files to keep rows and files aligned, which also destroys that file's database
  // and transaction objects.
  delete RxCheckListBox1->takeItem(i);
  m_files.erase(m_files.begin() + i);
  RxCheckListBox1ClickCheck();
}

// ---- accounting archive

db::Database& TDatiGenForm::ArchiveDatabase() {
  // The connection is opened on first need, and the column check runs only when this method has
  // just opened it. Database errors reach the caller.
  if (!IBDatabaseArch->connected()) {
    IBDatabaseArch->open();
    IBDatabaseArchAfterConnect();
  }
  return *IBDatabaseArch;
}

void TDatiGenForm::IBDatabaseArchAfterConnect() {
  db::Transaction& tr = *IBTransactionArch;
  tr.startIfNeeded();
  try {
    db::Query probe(IBDatabaseArch.get(), &tr);
    // Only whether the statement runs matters, not its rows: it fails when CONTAB has no STUDISETT
    // column. Success commits and leaves the archive's structure alone.
    probe.setSQL(QStringLiteral("select STUDISETT from contab where autoid=0"));
    probe.execute();
    probe.close();
    tr.commit();
    return;
  } catch (const db::Error&) {
    tr.rollback();
  }
  // An archive made before the sector-study column: brought up to the data files' form.
  tr.start();
  // Runs one structure statement in the current transaction. Parameter checking is off so that the
  // text goes to the server without a search for named parameters.
  auto run = [&](const char* sql) {
    db::Query q(IBDatabaseArch.get(), &tr);
    q.setParamCheck(false);
    q.setSQL(QString::fromLatin1(sql));
    q.execute();
  };
  run("ALTER TABLE CONTAB add STUDISETT Varchar(3)");
  run("ALTER TABLE DETTAGLIOFAT ADD STUDISETT VARCHAR(3)");
  // A Firebird domain holds one CHECK constraint, so the old one must go before the new one can be
  // added. The commit after it makes the removal and the new columns effective before the second
  // group of statements.
  run("alter domain BOOL DROP CONSTRAINT");
  tr.commit();
  tr.start();
  run("ALTER TABLE CONTAB ALTER CONTO TYPE VARCHAR(6)");
  // Besides '1' and '0' the domain now admits '2' and null.
  run("alter domain BOOL ADD CHECK (VALUE IN ('1','0','2') or Value is null)");
  tr.commit();
}
