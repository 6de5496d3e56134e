// Section passwords, the permissions that decide whether this workstation
// stores PDFs and signs them, the flags of the chosen template, and the access
// password of a patient data file. Section passwords keep letter case, file
// passwords ignore it; both are stored as hashes only (a clear value of an older
// database is accepted once, then replaced by its hash).
#include "QuorDevice.h"
#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>

#include "Commands.h"
#include "DMClt.h"
#include "RecOp.h"
#include "DMCltFields.h"
#include "DMDialogs.h"
#include "FbDatabase.h"
#include "PasswordHash.h"
#include "Prompter.h"
#include "QsLocale.h"
#include "SectionPassword.h"
#include "SmallDialogs.h"
#include "SqlDataSet.h"
#include "dbNameUtils.h"

bool TDMClt::CanOpenSection(int section) {
  // A missing row: only the sterilisation registers open without one.
  return CheckSectionPassword(*IBPwd, IBDatabaseConfig, IBTransactionConfig, section, section == 14,
                              LoadLocalizedString(45034));
}

bool TDMClt::CanMeSavePdf() {
  const bool clinic = FieldText(IBIMP_CLIN, "NO_GEN_DOC") != QLatin1String("1");
  if (IBFile->active()) return clinic && FieldText(IBFile, "NO_GEN_DOC") != QLatin1String("1");
  return clinic;
}

bool TDMClt::CanMeFirm() {
  if (!IBPost->active()) return false;
  if (!CanMeSavePdf()) return false;
  // A Wacom tablet signs without the practice's signature setting.
  if (FieldText(IBIMP_CLIN, "SIGNED") != QLatin1String("1") && !QuorDevice().UseWacom) return false;
  if (OPAv() && FRecOp.State.contains(TOpState::nofirmadig)) return false;
  if (PostazioneSigla.isEmpty() || !IBPost->locate(QStringLiteral("SIGLA"), PostazioneSigla)) return false;
  return FieldText(IBPost, "ALERT") == QLatin1String("1");
}

void TDMClt::CanReadImpoStampePdf() {
  // Every call starts from "not available": a flag is never left from the template chosen before.
  savePdfReport = -1;
  GeneraClientFirma = -1;
  no_tracedoc = 0;
  Action(cmd::ActionMemorizzaPdf)->setProperty("Tag", -1);
  Action(cmd::ActionStampeFirma)->setProperty("Tag", -1);
  if (!IBIMP_CLIN->active()) return;
  try {
    const bool stampe = IBStampe->active() && !IBStampe->isEmpty();
    if (CanMeSavePdf() && IBStampe->active()) {
      savePdfReport = stampe && FieldText(IBStampe, "SAVEPDF") == QLatin1String("1") ? 1 : 0;
      no_tracedoc = stampe && FieldText(IBStampe, "NO_TRACE") == QLatin1String("1") ? 1 : 0;
    }
    if (CanMeFirm() && IBStampe->active())
      GeneraClientFirma = stampe && !FieldText(IBStampe, "FIRMA").isEmpty() ? 1 : 0;
  } catch (...) {
    // never fails: the flags keep what they could be read as
  }
  Action(cmd::ActionMemorizzaPdf)->setProperty("Tag", savePdfReport);
  Action(cmd::ActionStampeFirma)->setProperty("Tag", GeneraClientFirma);
  ReportActionsUpdate();  // the two switches show the template's flags
}

namespace {

// IMPOSTAZIONI.PASSWD was made for clear text; a hash needs room. Widened once,
// on the file being written.
void widenPasswordColumn(db::Database& database, db::Transaction* tr) {
  db::Query q(&database, tr);
  q.setSQL(QStringLiteral("select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME "
                          "= r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = 'IMPOSTAZIONI' and r.RDB$FIELD_NAME = 'PASSWD'"));
  const QVariant length = q.scalar();
  if (length.isNull() || length.toInt() >= 128) return;
  db::Query alter(&database, tr);
  alter.setSQL(QStringLiteral("alter table IMPOSTAZIONI alter PASSWD type varchar(128)"));
  alter.execute();
  tr->commitRetaining();
}

}  // namespace

void TDMClt::ImpostaPwdDatabase(int index, const QString& fileDB, bool confirm, ds::DataSet* datasetDB) {
  // 1.
  if (confirm && !ui::confirm(LoadLocalizedString(45038))) return;
  // 2, 3. the connection
  std::unique_ptr<db::Database> own;
  db::Database* database = nullptr;
  if (index < 0) {
    own = std::make_unique<db::Database>();
    own->setSqlDialect(1);
    own->setLoginPrompt(false);
    auto* tr = new db::Transaction(own.get());
    tr->setParams({"read_committed", "rec_version", "nowait"});
    tr->setDefaultAction(db::TxAction::CommitRetaining);
    own->setDefaultTransaction(tr);
    SetupDatabaseFromName(*own, fileDB);
    database = own.get();
  } else {
    if (index >= int(listDB.size())) return;
    database = listDB[size_t(index)].get();
  }
  if (database->params().isEmpty()) SetDatabaseParams(*database);
  if (!database->connected()) database->open();
  // 4.
  bool converted = false;
  if (!CheckPatientFileVersion(*database, *IBIMP_CLIN, *IBIntestazioni, converted)) {
    database->close();
    return;
  }
  if (!database->connected()) database->open();
  // 5. IBFile reads that file for the while and goes back where it was
  db::Database* previous = IBFile->database();
  const bool wasOpen = IBFile->active();
  struct Restore {
    ds::SqlDataSet* file;
    db::Database* database;
    bool open;
    ~Restore() {
      try {
        if (file->active()) file->close();
        file->setDatabase(database);
        file->setTransaction(nullptr);
        if (open && database && database->connected()) file->open();
      } catch (...) {
      }
    }
  } restore{IBFile, previous, wasOpen};
  if (IBFile->active()) IBFile->close();
  IBFile->setDatabase(database);
  IBFile->setTransaction(nullptr);
  IBFile->open();
  // 6.
  TPasswordDlg dlg;
  dlg.Prompt->setText(QStringLiteral("Password accesso al file \r\n") + database->databaseName());
  dlg.ShowConfirm(true);
  if (dlg.Execute() != QDialog::Accepted) return;
  // 7. one hash for the file and for its entry in the list, so the opening compares them
  const QString typed = dlg.Password->text();
  const QVariant value = typed.trimmed().isEmpty() ? QVariant() : QVariant(DataFilePasswordHash(typed.trimmed()));
  const QVariant id = IBFile->fieldByName(QStringLiteral("ID")).value();
  IBFile->close();
  db::Transaction* tr = database->defaultTransaction();
  tr->startIfNeeded();
  widenPasswordColumn(*database, tr);
  db::Query q(database, tr);
  q.setSQL(QStringLiteral("update IMPOSTAZIONI set PASSWD = :PASSWD where ID = :ID"));
  q.bind(QStringLiteral("PASSWD"), value);
  q.bind(QStringLiteral("ID"), id);
  q.execute();
  tr->commitRetaining();
  if (datasetDB) {
    datasetDB->edit();
    datasetDB->fieldByName(QStringLiteral("PWDFILE")).setValue(value);
    datasetDB->post();
  }
}

void TDMClt::ActionFilePasswordExecute() {
  // 1. the file-choice dialog comes with the data-file dialogs
  const int index = DMDialogs().ChiudiDatabase();
  if (index < 0 || index >= int(listDB.size())) return;
  // 2.
  db::Database* database = listDB[size_t(index)].get();
  db::Database* previous = IBFile->database();
  const bool wasOpen = IBFile->active();
  if (!database->connected()) database->open();
  if (IBFile->active()) IBFile->close();
  IBFile->setDatabase(database);
  IBFile->setTransaction(nullptr);
  IBFile->open();
  const QString stored = IBFile->fieldByName(QStringLiteral("PASSWD")).asString();
  auto back = [&] {
    IBFile->close();
    IBFile->setDatabase(previous);
    IBFile->setTransaction(nullptr);
    if (wasOpen && previous && previous->connected()) IBFile->open();
  };
  // 3.
  if (stored.trimmed().isEmpty()) {
    back();
    ImpostaPwdDatabase(index, QString(), false, nullptr);
    return;
  }
  // 4.
  TPasswordDlg dlg;
  dlg.Prompt->setText(QStringLiteral("Password accesso al file \r\n") + database->databaseName());
  const bool ok = dlg.Execute() == QDialog::Accepted;
  back();
  if (!ok) return;
  if (!DataFilePasswordMatches(dlg.Password->text(), stored)) {
    ui::showMessage(LoadLocalizedString(45034));
    return;
  }
  ImpostaPwdDatabase(index, QString(), false, nullptr);
}
